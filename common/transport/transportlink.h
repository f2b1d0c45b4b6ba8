#pragma once

#include "common/asyncupdater.h"
#include "common/transport/brokerendpoint.h"
#include "common/transport/wireformat.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace xqj::common::transport {

class Worker;
struct Connection;

// What a link reports to its owner.
enum class ConnectionEvent : int {
    Connected = 0,       // the channel to the broker opened; the generation went up by one
    MessageReceived = 1, // one received message
    Disconnected = 2,    // a connected channel was dropped
    TimerFired = 3,      // the timer set with setTimer() became due
};

using EventCallback = std::function<void(ConnectionEvent, std::uint64_t generation, Message message)>;

// Keeps one transport peer linked to its broker. Every link of the process is served by one
// worker thread, which follows or claims the endpoint's lease, runs the broker hub while this
// link owns the lease, opens and reopens the channel to the broker and moves messages between
// the channel and the link's queues. Events reach the owner through the post function (by
// default the main thread), at most one delivery job at a time, at most 16 events per job.
// Messages skip the worker where it is free: one that arrives on an open pipe channel is queued
// and posted by the channel's own thread, and the hub of the link that hosts the broker routes
// a message on the thread that hands it over (the sender's, or a client channel's). All of it
// runs under the worker's lock; the post function may thus be called from those threads too.
//
// The worker sleeps until something happens: a send, a timer, a packet or a new channel, or
// the next deadline (heartbeat, connect attempt, handshake time-out). With no broker to reach,
// connect attempts back off from 5 ms up to once a second.
class TransportLink
{
public:
    enum Role : int {
        Peer = 0,       // connects to the broker and may become it
        BrokerOnly = 1, // only serves as the broker; never connects as a client
    };

    static constexpr std::uint64_t PayloadOverhead = 32;
    static constexpr std::size_t MaxOutbox = 64;
    static constexpr std::size_t MaxEvents = 64;
    static constexpr int EventsPerDelivery = 16;
    static constexpr std::int64_t OpenTimeoutMs = 1000;
    static constexpr std::int64_t ConnectIntervalMs = 1000;
    static constexpr std::int64_t HeartbeatIntervalMs = 1000;
    static constexpr std::int64_t StaleLeaseMs = 5000;
    static constexpr std::int64_t FirstRetryMs = 5;

    // The payload limit of the link is payloadSize - PayloadOverhead. Throws
    // std::invalid_argument without an endpoint, and the error of starting the worker thread.
    TransportLink(std::unique_ptr<BrokerEndpoint> endpoint, Role role, EventCallback onEvent, std::uint64_t payloadSize,
                  utils::AsyncUpdater::PostFunction post = {});
    // Closes the link.
    ~TransportLink();

    TransportLink(const TransportLink &) = delete;
    TransportLink &operator=(const TransportLink &) = delete;

    // Queues a message for the broker. False, and the message dropped, when its payload
    // exceeds the payload limit, the generation is not the current one (0 never is), the link
    // is not connected, or MaxOutbox messages wait.
    bool send(std::uint64_t generation, Message message);
    // Asks for a TimerFired at `deadlineMs` (nowMs() time); 0 cancels.
    void setTimer(std::int64_t deadlineMs);
    // Drops the channel of that generation at the next tick (the link then reconnects).
    void requestReset(std::uint64_t generation);
    // Stops serving the link: what waits in the outbox is handed to the channel, then the
    // channel is closed and the broker role given up. No event is delivered afterwards. May be
    // called from the event callback.
    void close();

    // The id this link uses to claim the broker role.
    std::uint64_t leaseId() const;
    // Events waiting for delivery to the owner.
    std::size_t queuedEvents() const;

private:
    std::shared_ptr<Worker> m_worker;
    std::shared_ptr<Connection> m_connection;
};

// A fresh node id: the process id in the low 32 bits, a random number with bit 0 set and bit
// 31 clear in the high 32 bits; so never 0 or 1.
std::uint64_t makeNodeId();

} // namespace xqj::common::transport
