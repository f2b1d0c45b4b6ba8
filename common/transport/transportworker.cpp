#include "common/transport/transportworker.h"

#include "common/transport/transportclock.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>

#include <pthread.h>

namespace xqj::common::transport {

namespace {

// How soon to look again when a channel refused what waits for it, or a delivery job could
// not be posted.
constexpr std::int64_t BacklogRetryMs = 2;

void consider(std::int64_t &next, std::int64_t deadline)
{
    if (deadline != 0)
        next = next == 0 ? deadline : std::min(next, deadline);
}

// The connection whose hub this thread is running right now, under the worker's mutex. What
// the hub hands to that connection's own channel is taken by the same thread right after, so
// the wake-ups of that channel pair would only send the worker looking for nothing.
thread_local const Connection *t_routingFor = nullptr;

struct RoutingFor
{
    explicit RoutingFor(const Connection &c)
        : previous(t_routingFor)
    {
        t_routingFor = &c;
    }
    ~RoutingFor() { t_routingFor = previous; }
    RoutingFor(const RoutingFor &) = delete;
    RoutingFor &operator=(const RoutingFor &) = delete;
    const Connection *previous;
};

bool isBrokerNotice(const Message &message)
{
    if (message.tag != PeersChanged || message.replyTo != 0)
        return false;
    const auto envelope = peekEnvelope(message);
    return envelope && envelope->source == BrokerPeerId;
}

} // namespace

std::shared_ptr<Worker> Worker::instance()
{
    static std::mutex mutex;
    static std::weak_ptr<Worker> current;
    std::lock_guard lock(mutex);
    std::shared_ptr<Worker> worker = current.lock();
    if (!worker) {
        worker = std::make_shared<Worker>();
        current = worker;
    }
    return worker;
}

Worker::Worker() = default;

Worker::~Worker()
{
    // Every link removed itself, which stopped the thread; this only covers a failed start.
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake->wake();
        m_thread.join();
    }
}

Wakeup Worker::wakeup() const
{
    return [signal = m_wake] { signal->wake(); };
}

void Worker::add(const std::shared_ptr<Connection> &connection, utils::AsyncUpdater::PostFunction post)
{
    std::unique_lock lock(m_mutex);
    m_stopped.wait(lock, [this] { return !m_stopping; });
    std::weak_ptr<Worker> weakWorker = weak_from_this();
    std::weak_ptr<Connection> weakConnection = connection;
    connection->updater = std::make_shared<utils::AsyncUpdater>(
        [weakWorker, weakConnection] {
            const auto worker = weakWorker.lock();
            const auto c = weakConnection.lock();
            if (worker && c)
                worker->drain(*c);
        },
        std::move(post));
    connection->endpoint->setWakeup(wakeup());
    m_connections.push_back(connection);
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (...) {
            m_connections.pop_back();
            connection->updater.reset();
            throw;
        }
    }
    lock.unlock();
    m_wake->wake();
}

void Worker::remove(const std::shared_ptr<Connection> &connection)
{
    std::lock_guard dispatch(m_dispatchMutex);
    std::unique_lock lock(m_mutex);
    Connection &c = *connection;
    if (c.removed)
        return;
    c.removed = true;
    if (c.connected) {
        while (!c.outbox.empty() && c.channel->send(c.outbox.front()))
            c.outbox.pop_front();
    }
    c.callback.reset();
    c.updater.reset();
    disconnect(c);
    c.events.clear();
    c.hub.reset();
    m_closedChannels.clear();
    c.endpoint->release(c.leaseId);
    std::erase(m_connections, connection);
    if (!m_connections.empty())
        return;

    m_stop = true;
    m_stopping = true;
    lock.unlock();
    m_wake->wake();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // a link closed from a post function that ran on the worker itself
    else if (m_thread.joinable())
        m_thread.join();
    lock.lock();
    m_stop = false;
    m_stopping = false;
    m_stopped.notify_all();
}

bool Worker::send(Connection &c, std::uint64_t generation, Message message)
{
    std::shared_ptr<utils::AsyncUpdater> due;
    bool look = true;
    {
        std::lock_guard lock(m_mutex);
        if (message.payload.size() > c.payloadLimit || generation == 0 || generation != c.generation || !c.connected
            || c.outbox.size() >= TransportLink::MaxOutbox)
            return false;
        // Nothing waits ahead of it: hand it to the channel right here (channels never block),
        // which spares a hand-over to the worker thread on every message.
        const bool ownHub = c.hub && c.currentBroker == c.leaseId;
        std::optional<RoutingFor> routing;
        if (ownHub)
            routing.emplace(c);
        if (c.outbox.empty() && c.channel && c.channel->send(message)) {
            // When the broker is this link's own hub, it routes the message right away too.
            if (!ownHub)
                return true;
            look = pumpHub(c, nowMs(), due);
        } else {
            c.outbox.push_back(std::move(message));
        }
    }
    if (due && !post(due))
        look = true;
    if (look)
        m_wake->wake();
    return true;
}

void Worker::setTimer(Connection &c, std::int64_t deadlineMs)
{
    {
        std::lock_guard lock(m_mutex);
        c.timerDeadline = deadlineMs;
    }
    m_wake->wake();
}

void Worker::requestReset(Connection &c, std::uint64_t generation)
{
    {
        std::lock_guard lock(m_mutex);
        if (generation != c.generation)
            return;
        c.resetRequested = true;
    }
    m_wake->wake();
}

std::size_t Worker::queuedEvents(Connection &c)
{
    std::lock_guard lock(m_mutex);
    return c.events.size();
}

void Worker::run()
{
    ::pthread_setname_np(::pthread_self(), ThreadName);
    std::unique_lock lock(m_mutex);
    std::vector<std::shared_ptr<utils::AsyncUpdater>> due;
    while (!m_stop) {
        m_closedChannels.clear();
        const std::int64_t now = nowMs();
        std::int64_t next = 0;
        for (const auto &c : m_connections)
            consider(next, tick(*c, now));
        due.clear();
        for (const auto &c : m_connections) {
            if ((!c->events.empty() || c->timerFired) && c->updater)
                due.push_back(c->updater);
        }
        // Posting happens outside the lock: a post function may do more than queue.
        lock.unlock();
        for (const auto &updater : due) {
            if (!post(updater))
                consider(next, now + BacklogRetryMs);
        }
        due.clear();
        m_wake->wait(next);
        lock.lock();
    }
}

std::int64_t Worker::tick(Connection &c, std::int64_t now)
{
    std::int64_t next = 0;
    try {
        if (c.resetRequested) {
            c.resetRequested = false;
            disconnect(c);
        }
        Lease lease = c.endpoint->lease();
        const bool stale = lease.heartbeat <= now && now - lease.heartbeat > TransportLink::StaleLeaseMs;
        if (lease.owner == 0 || !lease.active || stale) {
            if (c.endpoint->claim(lease.owner, c.leaseId))
                lease = c.endpoint->lease();
        }
        if (lease.owner == c.leaseId) {
            if (!c.hub)
                c.hub = std::make_unique<BrokerHub>(c.payloadLimit, ownWakeup(c), hubMessageWakeup(c));
            if (now >= c.nextHeartbeat) {
                c.endpoint->heartbeat(c.leaseId);
                c.nextHeartbeat = now + TransportLink::HeartbeatIntervalMs;
            }
            consider(next, c.nextHeartbeat);
            for (auto &channel : c.endpoint->takeAccepted(c.leaseId))
                c.hub->add(std::move(channel), now);
            if (c.endpoint->lease().owner == c.leaseId) {
                const RoutingFor routing(c); // tickClient() below takes what it routes to c
                c.hub->pump(now);
            }
            consider(next, c.hub->nextDeadline(now));
        } else {
            c.hub.reset();
            // A broker that stops its heartbeat can be replaced once its lease went stale.
            if (lease.owner != 0 && lease.active && lease.heartbeat <= now)
                consider(next, lease.heartbeat + TransportLink::StaleLeaseMs + 1);
        }
        if (c.role != TransportLink::BrokerOnly)
            tickClient(c, lease, now, next);
    } catch (...) {
        // The broker cannot be reached or the role cannot be taken: try again after a delay
        // that doubles up to the connect interval, instead of on every tick. Whatever was
        // thrown, the worker thread goes on serving the other links.
        disconnect(c);
        c.nextConnectTime = now + c.retryDelay;
        consider(next, c.nextConnectTime);
        c.retryDelay = std::min(c.retryDelay * 2, TransportLink::ConnectIntervalMs);
    }
    if (c.timerDeadline != 0) {
        if (now >= c.timerDeadline) {
            c.timerFired = true;
            c.timerDeadline = 0;
        } else {
            consider(next, c.timerDeadline);
        }
    }
    return next;
}

void Worker::tickClient(Connection &c, const Lease &lease, std::int64_t now, std::int64_t &next)
{
    if (lease.owner == c.currentBroker && lease.active) {
        if (c.connected && !c.channel->isOpen())
            disconnect(c);
    } else {
        disconnect(c);
    }
    if (lease.owner != c.currentBroker) {
        c.nextConnectTime = 0;
        c.retryDelay = TransportLink::FirstRetryMs;
    }
    c.currentBroker = lease.owner;

    if (!c.channel && lease.owner != 0 && lease.active && c.events.size() < TransportLink::MaxEvents) {
        if (now < c.nextConnectTime) {
            consider(next, c.nextConnectTime);
        } else {
            // A failed attempt throws: the tick's handler retries after a growing delay.
            std::unique_ptr<MessageChannel> channel = c.endpoint->connect(lease.owner);
            if (channel) {
                // To its own hub the channel is memory, filled only by whoever runs the hub.
                channel->setWakeup(lease.owner == c.leaseId ? ownWakeup(c) : wakeup());
                channel->setMessageWakeup(deliveryWakeup(c));
                c.channel = std::move(channel);
            }
            c.connectTime = now;
            c.nextConnectTime = now + TransportLink::ConnectIntervalMs;
            c.retryDelay = TransportLink::FirstRetryMs;
            if (!c.channel)
                consider(next, c.nextConnectTime);
        }
    }
    if (c.channel && !c.connected && c.channel->isOpen()) {
        c.connected = true;
        ++c.generation;
        queueEvent(c, ConnectionEvent::Connected);
    }
    if (c.connected) {
        while (!c.outbox.empty() && c.channel->send(c.outbox.front()))
            c.outbox.pop_front();
        if (!c.outbox.empty())
            consider(next, now + BacklogRetryMs);
        if (receive(c) == TransportLink::MaxEvents)
            consider(next, now);
    } else if (c.channel) {
        if (now - c.connectTime > TransportLink::OpenTimeoutMs) {
            // The channel must open, handshake included, in time.
            disconnect(c);
            consider(next, std::max(now, c.nextConnectTime));
        } else {
            consider(next, c.connectTime + TransportLink::OpenTimeoutMs + 1);
        }
    }
}

std::size_t Worker::receive(Connection &c)
{
    std::size_t received = 0;
    Message message;
    while (c.events.size() < TransportLink::MaxEvents && received < TransportLink::MaxEvents
           && c.channel->receive(message)) {
        ++received;
        queueEvent(c, ConnectionEvent::MessageReceived, std::move(message));
    }
    return received;
}

Wakeup Worker::deliveryWakeup(Connection &c)
{
    return [worker = weak_from_this(), connection = c.weak_from_this()] {
        if (const std::shared_ptr<Worker> w = worker.lock())
            w->deliverFromChannel(connection);
    };
}

void Worker::deliverFromChannel(const std::weak_ptr<Connection> &connection)
{
    // On the channel's thread, after a message arrived on an open channel: when the worker is
    // free, the message goes to the events here and the delivery is posted from here, which
    // spares the worker a wake-up and the message a stop on its way.
    const std::shared_ptr<Connection> c = connection.lock();
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !c || c->removed || !c->connected || !c->channel) {
        if (lock.owns_lock())
            lock.unlock();
        m_wake->wake();
        return;
    }
    receive(*c);
    const std::shared_ptr<utils::AsyncUpdater> due = c->events.empty() ? nullptr : c->updater;
    lock.unlock();
    if (due && !post(due))
        m_wake->wake();
}

Wakeup Worker::ownWakeup(const Connection &c) const
{
    return [signal = m_wake, connection = &c] {
        if (t_routingFor != connection)
            signal->wake();
    };
}

Wakeup Worker::hubMessageWakeup(Connection &c)
{
    return [worker = weak_from_this(), connection = c.weak_from_this()] {
        if (const std::shared_ptr<Worker> w = worker.lock())
            w->pumpFromChannel(connection);
    };
}

void Worker::pumpFromChannel(const std::weak_ptr<Connection> &connection)
{
    // On a client channel's thread, after it queued a message for the hub. When the worker is
    // busy, it routes the message itself.
    const std::shared_ptr<Connection> c = connection.lock();
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !c || c->removed || !c->hub) {
        if (lock.owns_lock())
            lock.unlock();
        m_wake->wake();
        return;
    }
    std::shared_ptr<utils::AsyncUpdater> due;
    bool look = false;
    {
        const RoutingFor routing(*c);
        look = pumpHub(*c, nowMs(), due);
    }
    lock.unlock();
    if (due && !post(due))
        look = true;
    if (look)
        m_wake->wake();
}

bool Worker::pumpHub(Connection &c, std::int64_t now, std::shared_ptr<utils::AsyncUpdater> &due)
{
    // Channels closed here may belong to the calling thread: the worker destroys them.
    c.hub->pump(now, &m_closedChannels);
    if (c.connected && c.channel && c.currentBroker == c.leaseId)
        receive(c);
    if ((!c.events.empty() || c.timerFired) && c.updater)
        due = c.updater;
    const std::int64_t next = c.hub->nextDeadline(now);
    return !m_closedChannels.empty() || (next != 0 && next <= now + BacklogRetryMs);
}

bool Worker::post(const std::shared_ptr<utils::AsyncUpdater> &updater)
{
    try {
        return updater->schedule();
    } catch (const std::exception &e) {
        spdlog::warn("Transport events could not be posted: {}", e.what());
        return false;
    }
}

void Worker::disconnect(Connection &c)
{
    c.outbox.clear();
    c.channel.reset();
    if (c.connected)
        queueEvent(c, ConnectionEvent::Disconnected);
    c.connected = false;
    c.noticeQueued = false;
}

void Worker::queueEvent(Connection &c, ConnectionEvent kind, Message message)
{
    if (!c.callback)
        return;
    const bool notice = kind == ConnectionEvent::MessageReceived && isBrokerNotice(message);
    if (notice) {
        if (c.noticeQueued)
            return;
        c.noticeQueued = true;
    }
    c.events.push_back({kind, c.generation, std::move(message), notice});
}

void Worker::drain(Connection &c)
{
    std::lock_guard dispatch(m_dispatchMutex);
    int taken = 0;
    for (;;) {
        std::shared_ptr<const EventCallback> callback;
        Connection::Event event{ConnectionEvent::TimerFired, 0, {}, false};
        bool last = false;
        {
            std::lock_guard lock(m_mutex);
            callback = c.callback;
            if (!callback)
                return;
            // Messages that reached an open channel since the worker last looked: they come
            // after every event queued so far, as the worker would have queued them.
            if (c.events.empty() && c.connected && c.channel && taken < TransportLink::EventsPerDelivery)
                receive(c);
            if (taken < TransportLink::EventsPerDelivery && !c.events.empty()) {
                event = std::move(c.events.front());
                c.events.pop_front();
                if (event.notice && event.generation == c.generation)
                    c.noticeQueued = false;
                ++taken;
            } else if (c.timerFired) {
                c.timerFired = false;
                event.generation = c.generation;
                last = true;
            } else {
                break;
            }
        }
        (*callback)(event.kind, event.generation, std::move(event.message));
        if (last)
            break;
    }
    // Whatever is left goes out with the next job, which the worker's next tick posts. A job
    // that ran dry leaves the worker asleep.
    bool leftover = taken >= TransportLink::EventsPerDelivery;
    {
        std::lock_guard lock(m_mutex);
        leftover = leftover || !c.events.empty() || c.timerFired;
    }
    if (leftover)
        m_wake->wake();
}

} // namespace xqj::common::transport
