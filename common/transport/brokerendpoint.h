#pragma once

#include "common/transport/localchannelpolicy.h"
#include "common/transport/messagechannel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xqj::common::transport {

// How a transport peer reaches its broker.
struct TransportBackendConfig
{
    enum Kind : std::int32_t {
        InProcess = 0, // peers of one process meet in a named domain
        Local = 2,     // processes of one user meet at a named pipe
    };

    std::int32_t kind = InProcess;
    std::string domainName;        // InProcess
    std::uint64_t payloadSize = 0; // message budget in bytes, MinPayloadSize to MaxPayload
    std::string endpointId;        // Local: the pipe's endpoint id
    PeerVerifier peerVerifier;     // Local only: extra check of the peer process
    PolicyFactory policyFactory;   // Local only: the handshake policy of each channel
};

inline constexpr std::uint64_t MinPayloadSize = 256;

// Who the broker is now.
struct Lease
{
    std::uint64_t owner = 0;    // peer id of the broker; 0 = none
    std::int64_t heartbeat = 0; // the owner's last heartbeat, nowMs()
    bool active = false;
};

// Where the peers of one broker meet: the lease of the broker role, and the channels between
// peers and the broker. Used from the transport's worker thread.
class BrokerEndpoint
{
public:
    static constexpr std::size_t MaxPendingChannels = 2048;

    virtual ~BrokerEndpoint() = default;
    virtual Lease lease() = 0;
    // Becomes the broker when the lease's owner is still `expected`.
    virtual bool claim(std::uint64_t expected, std::uint64_t own) = 0;
    virtual void heartbeat(std::uint64_t own) = 0;
    virtual void release(std::uint64_t own) = 0;
    // A channel to the broker `owner`, or none.
    virtual std::unique_ptr<MessageChannel> connect(std::uint64_t owner) = 0;
    // The channels peers opened to the broker `own` since the last call, in order.
    virtual std::vector<std::unique_ptr<MessageChannel>> takeAccepted(std::uint64_t own) = 0;
    // Where to signal that a channel was opened to this broker (from any thread).
    virtual void setWakeup(Wakeup wakeup) = 0;
};

// The endpoint a configuration describes, or none for a configuration that is not valid (a
// payload size out of range, a verifier or policy for a kind other than Local, an unknown
// kind). A Local endpoint without `canHost` treats an outside broker as the owner, peer id 1.
std::unique_ptr<BrokerEndpoint> makeEndpoint(const TransportBackendConfig &config, bool canHost);

} // namespace xqj::common::transport
