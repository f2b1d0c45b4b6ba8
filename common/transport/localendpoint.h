#pragma once

#include "common/transport/brokerendpoint.h"

#include <mutex>
#include <string>

namespace xqj::common::transport {

class LocalMessageListener;

// The processes of one user meet at a named pipe. Without hosting, the broker is an outside
// program: the lease always names it (peer id 1, active, fresh) and peers only connect.
// With hosting, claiming the lease means listening at the pipe. When another process already
// listens there, the lease names that outside broker until connecting to it fails, and then
// the role is claimed again; a listener that stopped accepting gives the role up the same way.
// While this endpoint hosts, its own peer reaches the hub through memory, not through the pipe.
class LocalEndpoint final : public BrokerEndpoint
{
public:
    LocalEndpoint(std::string endpointId, bool canHost, PeerVerifier verifier, PolicyFactory policyFactory);
    ~LocalEndpoint() override;

    Lease lease() override;
    bool claim(std::uint64_t expected, std::uint64_t own) override;
    void heartbeat(std::uint64_t own) override;
    void release(std::uint64_t own) override;
    std::unique_ptr<MessageChannel> connect(std::uint64_t owner) override;
    std::vector<std::unique_ptr<MessageChannel>> takeAccepted(std::uint64_t own) override;
    void setWakeup(Wakeup wakeup) override;

private:
    const std::string m_endpointId;
    const bool m_canHost;
    const PeerVerifier m_verifier;
    const PolicyFactory m_policyFactory;

    std::unique_ptr<LocalMessageListener> m_listener;
    std::uint64_t m_claimedId = 0;
    bool m_hostedElsewhere = false;

    // Guards what the listener's thread touches.
    std::mutex m_mutex;
    std::vector<std::unique_ptr<MessageChannel>> m_accepted;
    bool m_listenerFailed = false;
    std::shared_ptr<const Wakeup> m_wakeup;
};

} // namespace xqj::common::transport
