#pragma once

#include <libtorrent/settings_pack.hpp>

#include <string>

namespace swarm {

// A session of the loopback swarm: listening on 127.0.0.1 at the port, no peer discovery or
// port mapping, several peers from one address, encryption offered both ways.
inline lt::settings_pack loopbackPack(const std::string &port)
{
    using sp = lt::settings_pack;
    lt::settings_pack pack;
    pack.set_str(sp::listen_interfaces, "127.0.0.1:" + port);
    pack.set_bool(sp::enable_dht, false);
    pack.set_bool(sp::enable_lsd, false);
    pack.set_bool(sp::enable_upnp, false);
    pack.set_bool(sp::enable_natpmp, false);
    pack.set_bool(sp::allow_multiple_connections_per_ip, true);
    pack.set_int(sp::in_enc_policy, sp::pe_enabled);
    pack.set_int(sp::out_enc_policy, sp::pe_enabled);
    pack.set_int(sp::allowed_enc_level, sp::pe_both);
    return pack;
}

} // namespace swarm
