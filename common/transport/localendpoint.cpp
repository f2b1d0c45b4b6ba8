/*
 * Lets processes agree on one broker by who manages to listen at a shared pipe name. lease()
 * reports the broker, claim() tries to become it, and connect() reaches it through memory or the
 * pipe. Accepted channels gather in m_accepted until takeAccepted() empties it, and the wakeup, if
 * set, is called as each one arrives. A failed listen in claim() turns lease() to the outside
 * broker, and a failed pipe connection in connect() turns it back.
 */
#include "common/transport/localendpoint.h"

#include "common/transport/inprocessmessagechannel.h"
#include "common/transport/localchannel.h"
#include "common/transport/transportclock.h"

#include <utility>

namespace xqj::common::transport {

LocalEndpoint::LocalEndpoint(std::string endpointId, bool canHost, PeerVerifier verifier, PolicyFactory policyFactory)
    : m_endpointId(std::move(endpointId))
    , m_canHost(canHost)
    , m_verifier(std::move(verifier))
    , m_policyFactory(std::move(policyFactory))
{}

LocalEndpoint::~LocalEndpoint()
{
    // The listener's callbacks capture this and use m_mutex, m_accepted and m_wakeup, which are
    // declared after m_listener and would be destroyed before it, so it stops first.
    if (m_listener)
        m_listener->stop();
    m_listener.reset();
}

Lease LocalEndpoint::lease()
{
    if (!m_canHost || m_hostedElsewhere)
        return {BrokerPeerId, nowMs(), true};
    std::lock_guard lock(m_mutex);
    // Id 0 means this endpoint does not hold the role: after a successful claim(0, 7) the lease
    // names 7, and 0 again once the listener has failed.
    return {m_listenerFailed ? 0 : m_claimedId, nowMs(), true};
}

bool LocalEndpoint::claim(std::uint64_t expected, std::uint64_t own)
{
    if (!m_canHost)
        return false;
    auto accept = [this](std::unique_ptr<LocalMessageChannel> channel) {
        std::shared_ptr<const Wakeup> wake;
        {
            std::lock_guard lock(m_mutex);
            if (m_accepted.size() >= MaxPendingChannels)
                return; // the channel is dropped on leaving, after the lock
            m_accepted.push_back(std::move(channel));
            // The wakeup is copied under the lock but called after it, so it may call
            // takeAccepted() without deadlocking on m_mutex.
            wake = m_wakeup;
        }
        if (wake && *wake)
            (*wake)();
    };
    auto failed = [this] {
        std::shared_ptr<const Wakeup> wake;
        {
            std::lock_guard lock(m_mutex);
            m_listenerFailed = true;
            wake = m_wakeup;
        }
        if (wake && *wake)
            (*wake)();
    };
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    try {
        m_listener = listenLocal(m_endpointId, accept, m_verifier, m_policyFactory, failed);
    } catch (const std::runtime_error &) {
        // Most likely another process listens there: follow it as the broker.
        m_hostedElsewhere = true;
        throw;
    }
    std::lock_guard lock(m_mutex);
    m_claimedId = own;
    m_listenerFailed = false;
    return true;
}

void LocalEndpoint::heartbeat(std::uint64_t) {}

void LocalEndpoint::release(std::uint64_t own)
{
    if (own == 0 || own != m_claimedId)
        return;
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    // Declared before the lock and so destroyed after its release: the channels are torn down
    // without m_mutex held.
    std::vector<std::unique_ptr<MessageChannel>> dropped;
    std::lock_guard lock(m_mutex);
    m_claimedId = 0;
    dropped.swap(m_accepted);
}

std::unique_ptr<MessageChannel> LocalEndpoint::connect(std::uint64_t owner)
{
    // m_claimedId is 0 while nothing is claimed, so owner 0 must not count as a match.
    if (owner != 0 && owner == m_claimedId) {
        // The broker is this endpoint itself: an in-memory channel instead of a trip through
        // its own pipe (there is no other process to check, nor a handshake to make).
        auto pair = InProcessMessageChannel::makePair();
        std::shared_ptr<const Wakeup> wake;
        {
            std::lock_guard lock(m_mutex);
            if (m_listenerFailed || m_accepted.size() >= MaxPendingChannels)
                return nullptr;
            m_accepted.push_back(std::move(pair.second));
            wake = m_wakeup;
        }
        if (wake && *wake)
            (*wake)();
        return std::move(pair.first);
    }
    try {
        return connectLocal(m_endpointId, false, m_verifier, m_policyFactory);
    } catch (...) {
        // The broker we followed is gone: try to take the role over at the next claim.
        m_hostedElsewhere = false;
        throw;
    }
}

std::vector<std::unique_ptr<MessageChannel>> LocalEndpoint::takeAccepted(std::uint64_t)
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_accepted, {});
}

void LocalEndpoint::setWakeup(Wakeup wakeup)
{
    // A callback that already copied the old pointer keeps that function alive until its call
    // returns.
    auto shared = std::make_shared<const Wakeup>(std::move(wakeup));
    std::lock_guard lock(m_mutex);
    m_wakeup = std::move(shared);
}

} // namespace xqj::common::transport
