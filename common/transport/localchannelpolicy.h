#pragma once

#include "common/transport/wireformat.h"

#include <functional>
#include <memory>
#include <optional>

namespace xqj::common::security {
class CodeIdentity;
}

namespace xqj::common::transport {

struct HandshakeResult
{
    bool authenticated = false; // the handshake is complete; messages may flow
    std::optional<Bytes> reply; // a handshake payload to send back, at most MaxHandshakePayload
};

// The handshake and the acceptance of the peer of one channel; one object per channel, used
// at creation and then only on the channel's reader thread.
class LocalChannelPolicy
{
public:
    virtual ~LocalChannelPolicy() = default;
    // The payload of the first handshake packet this side sends (may be empty).
    virtual Bytes initialHandshake() = 0;
    // Whether the peer process is acceptable; asked before every received packet.
    virtual bool verifyPeer(const security::CodeIdentity &identity) = 0;
    // A received handshake payload (without its 0x00); none rejects the channel.
    virtual std::optional<HandshakeResult> onHandshake(const Bytes &payload) = 0;
    // Whether a received message may be queued.
    virtual bool allowMessage(const Message &message) = 0;
};

using PolicyFactory = std::function<std::unique_ptr<LocalChannelPolicy>()>;
using PeerVerifier = std::function<bool(const security::CodeIdentity &)>;

} // namespace xqj::common::transport
