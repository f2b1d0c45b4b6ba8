/*
 * Lets peers of one process meet by name and agree on one owner. makeInProcessEndpoint looks the
 * name up in a process-wide registry, so endpoints of an equal name share one Domain, whose mutex
 * guards the lease, the waiting channels and the owner's wakeup. A peer reads lease(), then calls
 * claim() with the owner it saw, and the winner renews its time with heartbeat(). Others call
 * connect(), which queues one end of a channel pair for the owner's takeAccepted(). The wakeup
 * must be set before claiming, since claim() copies it into the domain.
 */
#include "common/transport/inprocessendpoint.h"

#include "common/transport/inprocessmessagechannel.h"
#include "common/transport/transportclock.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace xqj::common::transport {

struct Domain
{
    std::mutex mutex;
    std::uint64_t owner = 0;
    std::int64_t heartbeat = 0;
    bool active = false;
    std::vector<std::unique_ptr<MessageChannel>> pending;
    // The copy claim() took; a later setWakeup() reaches the domain only with the next claim.
    std::shared_ptr<const Wakeup> ownerWakeup;
};

namespace {

struct Fnv1a
{
    std::size_t operator()(const std::string &name) const noexcept
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (const unsigned char c : name) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        return std::size_t(hash);
    }
};

struct Registry
{
    std::mutex mutex;
    // Weak, so the registry keeps no domain alive; an expired entry stays until the next new
    // domain is made.
    std::unordered_map<std::string, std::weak_ptr<Domain>, Fnv1a> domains{8};
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

std::unique_ptr<InProcessEndpoint> makeInProcessEndpoint(const std::string &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.domains.find(name);
    std::shared_ptr<Domain> domain = it != r.domains.end() ? it->second.lock() : nullptr;
    if (!domain) {
        // Forget the names of domains that are gone, so the table does not grow without end.
        std::erase_if(r.domains, [](const auto &entry) { return entry.second.expired(); });
        domain = std::make_shared<Domain>();
        r.domains[name] = domain;
    }
    return std::make_unique<InProcessEndpoint>(std::move(domain));
}

InProcessEndpoint::InProcessEndpoint(std::shared_ptr<Domain> domain)
    : m_domain(std::move(domain))
{}

InProcessEndpoint::~InProcessEndpoint() = default;

Lease InProcessEndpoint::lease()
{
    std::lock_guard lock(m_domain->mutex);
    return {m_domain->owner, m_domain->heartbeat, m_domain->active};
}

bool InProcessEndpoint::claim(std::uint64_t expected, std::uint64_t own)
{
    // Declared before the lock so that it is destroyed after the unlock: a dropped channel's
    // destructor wakes its other end, whose callback could come back for this mutex.
    std::vector<std::unique_ptr<MessageChannel>> dropped;
    std::lock_guard lock(m_domain->mutex);
    // When two peers both read owner 7, claim(7, 8) succeeds and a following claim(7, 9) finds 8
    // and fails.
    if (m_domain->owner != expected)
        return false;
    m_domain->owner = own;
    m_domain->heartbeat = nowMs();
    m_domain->active = true;
    m_domain->ownerWakeup = m_wakeup;
    dropped.swap(m_domain->pending);
    return true;
}

void InProcessEndpoint::heartbeat(std::uint64_t own)
{
    std::lock_guard lock(m_domain->mutex);
    if (m_domain->owner == own)
        m_domain->heartbeat = nowMs();
}

void InProcessEndpoint::release(std::uint64_t own)
{
    std::vector<std::unique_ptr<MessageChannel>> dropped;
    std::lock_guard lock(m_domain->mutex);
    if (m_domain->owner != own)
        return;
    m_domain->owner = 0;
    m_domain->heartbeat = 0;
    m_domain->active = false;
    m_domain->ownerWakeup.reset();
    dropped.swap(m_domain->pending);
}

std::unique_ptr<MessageChannel> InProcessEndpoint::connect(std::uint64_t owner)
{
    std::shared_ptr<const Wakeup> wake;
    std::unique_ptr<MessageChannel> mine;
    {
        std::lock_guard lock(m_domain->mutex);
        // Owner 0 means unclaimed. An outdated owner id is refused too, so a channel is not queued
        // for a peer that lost the lease.
        if (owner == 0 || owner != m_domain->owner || m_domain->pending.size() >= MaxPendingChannels)
            return nullptr;
        auto pair = InProcessMessageChannel::makePair();
        m_domain->pending.push_back(std::move(pair.second));
        mine = std::move(pair.first);
        wake = m_domain->ownerWakeup;
    }
    // Called without the mutex, because the callback may go straight to takeAccepted(), which
    // locks it.
    if (wake && *wake)
        (*wake)();
    return mine;
}

std::vector<std::unique_ptr<MessageChannel>> InProcessEndpoint::takeAccepted(std::uint64_t own)
{
    std::lock_guard lock(m_domain->mutex);
    if (m_domain->owner != own)
        return {};
    return std::exchange(m_domain->pending, {});
}

void InProcessEndpoint::setWakeup(Wakeup wakeup)
{
    // Recorded in the domain when this endpoint claims it.
    m_wakeup = std::make_shared<const Wakeup>(std::move(wakeup));
}

} // namespace xqj::common::transport
