#pragma once

#include "common/asyncupdater.h"
#include "common/transport/brokerhub.h"
#include "common/transport/transportlink.h"
#include "common/transport/wakesignal.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace xqj::common::transport {

// One link's state. Everything but the constants is guarded by the worker's mutex.
struct Connection : std::enable_shared_from_this<Connection>
{
    struct Event
    {
        ConnectionEvent kind;
        std::uint64_t generation;
        Message message;
        bool notice;
    };

    std::unique_ptr<BrokerEndpoint> endpoint;
    TransportLink::Role role = TransportLink::Peer;
    std::uint64_t payloadLimit = 0;
    std::uint64_t leaseId = 0;

    std::shared_ptr<const EventCallback> callback;
    std::shared_ptr<utils::AsyncUpdater> updater;
    std::unique_ptr<BrokerHub> hub;
    std::unique_ptr<MessageChannel> channel;
    std::deque<Message> outbox;
    std::deque<Event> events;

    std::uint64_t currentBroker = 0;
    std::uint64_t generation = 0;
    std::int64_t connectTime = 0;
    std::int64_t nextHeartbeat = 0;
    std::int64_t nextConnectTime = 0;
    std::int64_t timerDeadline = 0;
    std::int64_t retryDelay = TransportLink::FirstRetryMs;
    bool connected = false;
    bool resetRequested = false;
    bool timerFired = false;
    bool noticeQueued = false;
    bool removed = false;
};

// The process's transport thread: ticks every connection, sleeps until woken or until the
// earliest deadline of any of them. Lives while a link holds it.
class Worker : public std::enable_shared_from_this<Worker>
{
public:
    // The name of the worker thread, as the system shows it.
    static constexpr char ThreadName[] = "xqj-transport";

    static std::shared_ptr<Worker> instance();

    Worker();
    ~Worker();

    void add(const std::shared_ptr<Connection> &connection, utils::AsyncUpdater::PostFunction post);
    void remove(const std::shared_ptr<Connection> &connection);

    bool send(Connection &connection, std::uint64_t generation, Message message);
    void setTimer(Connection &connection, std::int64_t deadlineMs);
    void requestReset(Connection &connection, std::uint64_t generation);
    std::size_t queuedEvents(Connection &connection);

    // A function that wakes this worker from any thread; it stays safe after the worker went.
    Wakeup wakeup() const;

private:
    void run();
    // Under m_mutex. Returns the connection's next deadline (0 = none).
    std::int64_t tick(Connection &c, std::int64_t now);
    void tickClient(Connection &c, const Lease &lease, std::int64_t now, std::int64_t &next);
    // Under m_mutex: moves what the open channel holds into the events, as far as they take it.
    std::size_t receive(Connection &c);
    // Under m_mutex: the channel's wake-up for a message, which takes it into the events and
    // posts the delivery at once on the channel's thread when the worker is free.
    Wakeup deliveryWakeup(Connection &c);
    void deliverFromChannel(const std::weak_ptr<Connection> &connection);
    // The wake-up of c's hub and of c's channel to its own hub: the worker's, except while this
    // thread runs c's hub and takes what it routes to c itself.
    Wakeup ownWakeup(const Connection &c) const;
    // Under m_mutex: the wake-up for a message to c's hub, which routes it at once on the
    // channel's thread when the worker is free.
    Wakeup hubMessageWakeup(Connection &c);
    void pumpFromChannel(const std::weak_ptr<Connection> &connection);
    // Under m_mutex: one pass of c's hub away from the worker's tick; what the hub routed to c's
    // own channel goes to c's events. Sets `due` when a delivery job is wanted; returns whether
    // the worker should look (closed clients to release, a backlog).
    bool pumpHub(Connection &c, std::int64_t now, std::shared_ptr<utils::AsyncUpdater> &due);
    // Schedules a delivery job outside m_mutex; false when it could not be posted.
    static bool post(const std::shared_ptr<utils::AsyncUpdater> &updater);
    void disconnect(Connection &c);
    void queueEvent(Connection &c, ConnectionEvent kind, Message message = {});
    void drain(Connection &c);

    std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::recursive_mutex m_dispatchMutex;
    const std::shared_ptr<WakeSignal> m_wake = std::make_shared<WakeSignal>();
    std::vector<std::shared_ptr<Connection>> m_connections;
    // Channels of hub clients closed away from the worker thread; the worker destroys them.
    std::vector<std::unique_ptr<MessageChannel>> m_closedChannels;
    std::thread m_thread;
    bool m_stop = false;
    bool m_stopping = false;
};

} // namespace xqj::common::transport
