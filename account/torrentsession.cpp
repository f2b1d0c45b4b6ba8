#include "account/torrentsession.h"

#include "account/requestpacing.h"
#include "account/torrentevents.h"

#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

#include <algorithm>
#include <thread>

TorrentSession::TorrentSession() = default;

TorrentSession::~TorrentSession()
{
    // The session's destructor waits for its threads; none of them notifies afterwards.
    if (m_events)
        m_events->detach();
    m_session.reset();
    m_events.reset();
}

libtorrent::session *TorrentSession::session()
{
    if (!m_session)
        create();
    return m_session.get();
}

TorrentEvents *TorrentSession::events()
{
    if (!m_session)
        create();
    return m_events.get();
}

void TorrentSession::create()
{
    m_session = std::make_unique<libtorrent::session>();
    libtorrent::settings_pack pack = m_session->get_settings();
    using sp = libtorrent::settings_pack;
    const int hardwareThreads = int(std::thread::hardware_concurrency());
    pack.set_int(sp::active_seeds, 0);
    pack.set_int(sp::seed_time_limit, 0);
    pack.set_bool(sp::announce_to_all_trackers, false);
    pack.set_bool(sp::announce_to_all_tiers, false);
    pack.set_bool(sp::rate_limit_ip_overhead, true);
    pack.set_int(sp::hashing_threads, std::max(1, hardwareThreads - 1));
    pack.set_int(sp::in_enc_policy, sp::pe_forced);
    pack.set_int(sp::out_enc_policy, sp::pe_forced);
    pack.set_int(sp::allowed_enc_level, sp::pe_rc4);
    pack.set_bool(sp::prefer_rc4, true);
    pack.set_bool(sp::enable_dht, false);
    pack.set_bool(sp::seeding_outgoing_connections, false);
    pack.set_bool(sp::anonymous_mode, true);
    // Peers over TCP only. Over uTP, seeders built on libutp stalled for a minute and more
    // whenever a burst of their datagrams was lost in a full receive buffer.
    pack.set_bool(sp::enable_outgoing_utp, false);
    pack.set_bool(sp::enable_incoming_utp, false);
    // The tasks learn of finished, failed and removed torrents from the session's alerts.
    pack.set_int(sp::alert_mask, TorrentEvents::alertMask());
    m_session->apply_settings(std::move(pack));
    RequestPacing::install(*m_session);
    m_events = std::make_unique<TorrentEvents>(*m_session);

    libtorrent::settings_pack unchoke;
    unchoke.set_int(sp::unchoke_slots_limit, 0);
    m_session->apply_settings(std::move(unchoke));
    // libtorrent 2.0 has no "local_upload_rate_limit" (local peer limits are gone);
    // that setting is left out.
}
