#pragma once

#include "common/affine_task.h"
#include "common/main_thread_executor.h"
#include "common/transport/brokerendpoint.h"
#include "common/transport/wireformat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace xqj::common::transport {

// One entry of the peer directory: a peer's id and the description it announced.
struct PeerInfo
{
    std::uint64_t id = 0;
    Bytes description;

    bool operator==(const PeerInfo &) const = default;
};

// Holds one handler registration; destroying it removes the handler (once). Harmless after
// the peer is gone.
class TransportSubscription
{
public:
    explicit TransportSubscription(std::function<void()> unsubscribe);
    ~TransportSubscription();

    TransportSubscription(const TransportSubscription &) = delete;
    TransportSubscription &operator=(const TransportSubscription &) = delete;

private:
    std::function<void()> m_unsubscribe;
};

// One participant of the local message transport. It links to the broker that the
// configuration names, registers (Hello) and announces its topic on every connection, lists
// the other peers, sends requests and waits for their answers, answers requests, and hands
// every unsolicited message to one message handler (messages that come while there is none
// are kept, at most MaxBufferedMessages).
//
// Everything runs on the executor's thread: connection events are posted there, and the
// operations are lazy tasks bound to the executor. Failures are return values: false, an
// empty list, no answer, a null subscription. A stop request on the task that runs an
// operation ends its waits without an answer.
class TransportPeer
{
public:
    using MessageHandler = std::function<void(const TransportMessage &)>;
    using PeersChangedHandler = std::function<void()>;

    static constexpr std::int64_t HelloTimeoutMs = 5000;
    static constexpr std::int64_t AnnounceTimeoutMs = 5000;
    static constexpr std::int64_t ReadyTimeoutMs = 10000;
    static constexpr std::int64_t ListPeersStepTimeoutMs = 500;
    static constexpr std::int64_t ListPeersTimeoutMs = 5000;
    static constexpr std::size_t MaxBufferedMessages = 64;

    // Starts linking to the broker at once. With a configuration for which no endpoint can be
    // made, the peer is stopped from the start and every operation fails at once.
    TransportPeer(const TransportBackendConfig &config, affine::main_thread_executor executor);
    // Stops the peer.
    ~TransportPeer();

    TransportPeer(const TransportPeer &) = delete;
    TransportPeer &operator=(const TransportPeer &) = delete;

    // Stops for good: the link is closed, every pending request and wait ends without an
    // answer and every task of the peer has finished before this returns. Repeated calls do
    // nothing. May be called from any thread that may pump the executor.
    void stop();

    // The one message handler; null when there already is one, the handler is empty or the
    // peer is stopped. Messages kept until now are handed to it at once, oldest first.
    std::unique_ptr<TransportSubscription> onMessage(MessageHandler handler);
    // Called when the peer becomes ready, the broker reports a change of the peer directory,
    // or the connection drops. Null when the handler is empty or the peer is stopped.
    std::unique_ptr<TransportSubscription> onPeersChanged(PeersChangedHandler handler);

    // Makes the topic (at most MaxDescription bytes) this peer's description and announces it,
    // now and on every later connection; true when the broker confirmed the announcement.
    affine::affine_task<bool> registerTopic(Bytes topic);
    // The announced peers other than this one, by ascending id; empty when listing failed.
    affine::affine_task<std::vector<PeerInfo>> peers();
    // Sends a request (its id is assigned here) and waits for the answer of that peer; none on
    // any failure, time-out or a broker error. A peer id below 1 is refused.
    affine::affine_task<std::optional<TransportMessage>> request(std::int64_t peer, Message message,
                                                                 std::int64_t timeoutMs);
    // Sends a message to a peer or to every peer (AllPeers) without waiting for an answer. A
    // message without id gets one. True when the link took it.
    affine::affine_task<bool> reply(std::int64_t peer, Message message);

    // This peer's id.
    std::uint64_t id() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace xqj::common::transport
