#pragma once

#include "common/transport/wireformat.h"

#include <functional>
#include <memory>
#include <string_view>

namespace xqj::common::security {
class CodeIdentity;
}

namespace xqj::common::transport {

// Why a byte connection ended.
enum class DisconnectReason : int {
    Closed = 0,            // the peer closed it, a read failed, or close() was called
    IoFailed = 1,          // waiting for a client or a write failed
    ProtocolViolation = 2, // a packet length above MaxPacketBody arrived
    PeerRejected = 3,      // the peer check failed
};

// What a connection reports; each member may be empty. All three run on the connection's
// reader thread and must not close their own connection.
struct Callbacks
{
    // One received packet body that passed the peer check.
    std::function<void(Bytes)> onPacket;
    // Once, when the connection ends without close() having been called.
    std::function<void(DisconnectReason)> onDisconnect;
    // Asked before each packet is handed on; false rejects the peer and ends the connection.
    std::function<bool(const security::CodeIdentity &)> verifyPeer;
};

// One byte connection that carries length-prefixed packets.
class LocalConnection
{
public:
    virtual ~LocalConnection() = default;
    // Queues one packet body; false when refused (closed, too large, queue full). Never blocks.
    virtual bool send(Bytes body) = 0;
    virtual bool isConnected() const = 0;
    // Ends the connection; no onDisconnect follows. Joins the connection's threads, so it must
    // not be called from its callbacks.
    virtual void close() = 0;
};

class LocalConnectionListener
{
public:
    virtual ~LocalConnectionListener() = default;
    virtual void stop() = 0;
};

// Builds the connection of one accepted client with the given callbacks.
using ConnectionFactory = std::function<std::unique_ptr<LocalConnection>(Callbacks)>;
using AcceptCallback = std::function<void(ConnectionFactory)>;

// Throws std::invalid_argument unless the id is a non-empty text of ASCII letters, digits,
// ".", "_" and "-".
void checkEndpointId(std::string_view endpointId);

} // namespace xqj::common::transport
