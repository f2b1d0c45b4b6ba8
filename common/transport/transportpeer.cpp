/*
 * Runs one peer on top of a TransportLink: it registers with the broker on each new connection,
 * matches answers to requests and hands other messages to a subscriber. Link events enter through
 * onEvent() and update the shared State under its mutex, while the public calls run as coroutines
 * on the executor and take the same mutex in short sections. A coroutine that has to wait parks a
 * PeerReply in State; an answer, the link's single timer, a disconnect or stop() completes it. A
 * request first waits for the broker registration done by connectTask().
 */
#include "common/transport/transportpeer.h"

#include "common/task_control.h"
#include "common/transport/peerreply_p.h"
#include "common/transport/transportclock.h"
#include "common/transport/transportlink.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

namespace xqj::common::transport {

using detail::completeReply;
using detail::PeerReply;
using detail::PeerReplyAwaiter;

namespace {

// A request waiting for its answer, keyed by message id in pendingReplies. Only a message from
// expectedPeer, or an error from the broker, may settle it before the deadline.
struct PendingReply
{
    std::uint64_t expectedPeer = 0;
    std::int64_t deadline = 0;
    std::shared_ptr<PeerReply> reply;
};

// A coroutine waiting for registration with the broker. Unlike a PendingReply it survives a
// disconnect, so a later connection can still satisfy it before its deadline.
struct ReadyWaiter
{
    std::int64_t deadline = 0;
    std::shared_ptr<PeerReply> reply;
};

} // namespace

// State is held by shared_ptr because coroutines and running callbacks can outlast the
// TransportPeer. The mutex is recursive since handlers are called with it held and may call back
// into the peer on the same thread. No coroutine may hold it across a co_await.
struct TransportPeer::State : std::enable_shared_from_this<TransportPeer::State>
{
    explicit State(affine::main_thread_executor executor)
        : executor(std::move(executor))
    {}

    // Guards every member below except `stopped`.
    std::recursive_mutex mutex;
    const std::uint64_t peerId = makeNodeId();
    std::atomic<bool> stopped{false};
    // 0 means no connection. Otherwise it is the generation of the last Connected event, and other
    // generations' messages and disconnects are ignored.
    std::uint64_t generation = 0;
    // Not reset on reconnect, so an id is not reused and a late answer to an old request cannot
    // match a new one.
    std::uint64_t nextMessageId = 0;
    std::uint64_t nextSubscriptionId = 0;
    // True only after connectTask() has got its answers from the broker; a connection with a
    // nonzero generation may thus still be not ready.
    bool ready = false;
    // The last topic given to registerTopic(), kept across disconnects so that each new connection
    // can announce it again.
    std::optional<Bytes> description;
    std::unordered_map<std::uint64_t, PendingReply> pendingReplies;
    std::list<ReadyWaiter> readyWaiters;
    std::map<std::uint64_t, PeersChangedHandler> peersChangedHandlers;
    // Holds at most one handler, since onMessage() refuses a second.
    std::map<std::uint64_t, MessageHandler> messageHandlers;
    std::deque<TransportMessage> bufferedMessages;
    affine::main_thread_executor executor;
    const std::shared_ptr<affine::task_control> tasks = std::make_shared<affine::task_control>();
    // The connect tasks spawned into `tasks`; finished ones are let go after each event.
    std::vector<std::shared_ptr<affine::task_control>> connectTasks;
    std::unique_ptr<TransportLink> link;

    void start(const TransportBackendConfig &config);
    void stop();
    void onEvent(ConnectionEvent event, std::uint64_t eventGeneration, Message message);
    void handleEvent(ConnectionEvent event, std::uint64_t eventGeneration, Message message);
    void route(std::uint64_t eventGeneration, Message message);
    void rearmTimer();
    void callPeersChanged();
    void dropFinishedConnectTasks();
};

namespace {

using StatePtr = std::shared_ptr<TransportPeer::State>;

Message makeMessage(std::uint32_t tag, Bytes payload = {})
{
    Message message;
    message.tag = tag;
    message.payload = std::move(payload);
    return message;
}

// The peer's own request: sends the message with a fresh id and waits for the answer of
// `destination`, at most `timeoutMs`.
affine::affine_task<std::optional<TransportMessage>> sendRequest(StatePtr s, std::int64_t destination, Message message,
                                                                 std::int64_t timeoutMs)
{
    const std::stop_token token = co_await affine::get_stop_token();
    auto reply = std::make_shared<PeerReply>();
    std::uint64_t id = 0;
    {
        std::lock_guard lock(s->mutex);
        if (s->stopped || !s->link || s->generation == 0 || destination < 1 || token.stop_requested())
            co_return std::nullopt;
        // Incrementing first makes the smallest id 1, which leaves a replyTo of 0 free to mean
        // that a message answers nothing.
        id = ++s->nextMessageId;
        message.id = id;
        message.replyTo = 0;
        const std::int64_t now = nowMs();
        // The entry is stored before sending, so an answer finds it. A timeout below 1 is due at
        // once: at time 10000, a timeout of 500 gives deadline 10500, and 0 or -5 gives 10000.
        s->pendingReplies[id] = PendingReply{std::uint64_t(destination), timeoutMs < 1 ? now : now + timeoutMs, reply};
        // A refused send completes the reply right away, so the co_await below ends without
        // waiting for the deadline.
        if (!s->link->send(s->generation, wrapEnvelope(std::move(message), destination, s->peerId)))
            completeReply(reply, std::nullopt);
        s->rearmTimer();
    }
    std::optional<TransportMessage> answer = co_await PeerReplyAwaiter(reply);
    {
        std::lock_guard lock(s->mutex);
        // The entry may be gone already, removed by route(), a disconnect or stop(); erasing by id
        // is then harmless. After a timeout it is still there, and this is what removes it.
        s->pendingReplies.erase(id);
        s->rearmTimer();
    }
    co_return answer;
}

// Whether the peer is (or becomes, within ReadyTimeoutMs) registered with its broker.
affine::affine_task<bool> waitUntilReady(StatePtr s)
{
    const std::stop_token token = co_await affine::get_stop_token();
    auto reply = std::make_shared<PeerReply>();
    {
        std::lock_guard lock(s->mutex);
        if (s->stopped || token.stop_requested())
            co_return false;
        // A true result is only a snapshot. The connection may drop before the caller goes on,
        // which is why sendRequest() and replyTask() check the state again.
        if (s->ready)
            co_return true;
        s->readyWaiters.push_back(ReadyWaiter{nowMs() + TransportPeer::ReadyTimeoutMs, reply});
        s->rearmTimer();
    }
    // A message, even an empty one, means that registration succeeded; nullopt means time-out or
    // stop.
    const bool becameReady = (co_await PeerReplyAwaiter(reply)).has_value();
    {
        std::lock_guard lock(s->mutex);
        s->readyWaiters.remove_if([&](const ReadyWaiter &w) { return w.reply == reply; });
        s->rearmTimer();
    }
    co_return becameReady;
}

// Registers with the broker on a new connection and announces the description.
affine::affine_task<void> connectTask(StatePtr s, std::uint64_t generation)
{
    // Hello has to be answered before anything else is sent, and ready stays false until the
    // announcement is answered too. Callers in waitUntilReady() therefore cannot get ahead of the
    // registration.
    std::optional<TransportMessage> answer = co_await sendRequest(s, std::int64_t(BrokerPeerId), makeMessage(Hello),
                                                                  TransportPeer::HelloTimeoutMs);
    if (answer) {
        std::optional<Bytes> description;
        {
            std::lock_guard lock(s->mutex);
            description = s->description;
        }
        if (description)
            answer = co_await sendRequest(s, std::int64_t(BrokerPeerId), makeMessage(Announce, std::move(*description)),
                                          TransportPeer::AnnounceTimeoutMs);
    }
    std::lock_guard lock(s->mutex);
    // sendRequest() uses whatever generation is current, so after a quick reconnect this task may
    // be outdated. Only the task of the current generation may mark the peer ready or reset the
    // channel.
    if (s->stopped || s->generation != generation)
        co_return;
    if (!answer) {
        // The reset makes the link reconnect, and the next Connected event starts a fresh connect
        // task, so failed registration is retried without a loop here.
        if (s->link)
            s->link->requestReset(generation);
        co_return;
    }
    s->ready = true;
    // The list is emptied before the waiters are completed, so the loop runs over a private copy
    // and rearmTimer() no longer counts their deadlines.
    std::list<ReadyWaiter> waiters = std::exchange(s->readyWaiters, {});
    for (const ReadyWaiter &waiter : waiters)
        completeReply(waiter.reply, TransportMessage{});
    s->rearmTimer();
    s->callPeersChanged();
}

affine::affine_task<bool> registerTopicTask(StatePtr s, Bytes topic)
{
    const std::stop_token token = co_await affine::get_stop_token();
    {
        std::lock_guard lock(s->mutex);
        if (topic.size() > MaxDescription || s->stopped || token.stop_requested())
            co_return false;
        // Stored before waiting, so a connect task that has yet to read it, or a later reconnect,
        // announces it as well. It stays stored even when this call returns false.
        s->description = topic;
    }
    const bool isReady = co_await waitUntilReady(s);
    if (!isReady)
        co_return false;
    const std::optional<TransportMessage> answer = co_await sendRequest(
        s, std::int64_t(BrokerPeerId), makeMessage(Announce, std::move(topic)), TransportPeer::AnnounceTimeoutMs);
    co_return answer.has_value();
}

// Walks the broker's directory one peer per request. Each answer holds a version and a peer id as
// little-endian 64-bit numbers, then the peer's description. With peers 7 and 9 at version 3, the
// requests (0,0), (3,7) and (3,9) bring (3,7), (3,9) and (3,0), where id 0 ends the list. Failure
// also gives an empty list, never a partial one.
affine::affine_task<std::vector<PeerInfo>> peersTask(StatePtr s)
{
    const bool isReady = co_await waitUntilReady(s);
    if (!isReady)
        co_return std::vector<PeerInfo>{};
    std::uint64_t version = 0;
    std::uint64_t cursor = 0;
    std::vector<PeerInfo> list;
    const std::int64_t deadline = nowMs() + TransportPeer::ListPeersTimeoutMs;
    // Bounds the restarts when the directory keeps changing. It is tested only between steps, so a
    // step begun just before the deadline may still run for its own time-out.
    while (nowMs() < deadline) {
        Bytes payload;
        appendLe64(payload, version);
        appendLe64(payload, cursor);
        const std::optional<TransportMessage> answer = co_await sendRequest(s, std::int64_t(BrokerPeerId),
                                                                            makeMessage(ListPeers, std::move(payload)),
                                                                            TransportPeer::ListPeersStepTimeoutMs);
        if (!answer || answer->payload.size() < ListPeersRequestSize)
            co_return std::vector<PeerInfo>{};
        const std::uint64_t answeredVersion = readLe64(answer->payload.data());
        const std::uint64_t nextId = readLe64(answer->payload.data() + 8);
        // A version of 0 marks the first step, which accepts any version. Entries of two versions
        // are never mixed: if the answer says 4 after 3, the list is thrown away.
        if (version != 0 && version != answeredVersion) {
            // The directory changed while it was listed: start again.
            version = 0;
            cursor = 0;
            list.clear();
            continue;
        }
        if (nextId == 0)
            co_return list;
        version = answeredVersion;
        cursor = nextId;
        list.push_back(PeerInfo{nextId, Bytes(answer->payload.begin() + ListPeersRequestSize, answer->payload.end())});
    }
    co_return std::vector<PeerInfo>{};
}

// The wait for registration is not counted in timeoutMs, so a call can take up to ReadyTimeoutMs
// and then timeoutMs on top.
affine::affine_task<std::optional<TransportMessage>> requestTask(StatePtr s, std::int64_t peer, Message message,
                                                                 std::int64_t timeoutMs)
{
    // Every co_await here stands alone in its statement: g++ 12 loses the coroutine when one is
    // the operand of `co_return` or an `if` condition.
    std::optional<TransportMessage> answer;
    const bool isReady = co_await waitUntilReady(s);
    if (isReady)
        answer = co_await sendRequest(s, peer, std::move(message), timeoutMs);
    co_return answer;
}

// Unlike a request, this does not wait for registration but fails at once when the peer is not
// ready. The caller's replyTo is left as it is, and true means that the link queued the message,
// not that it arrived.
affine::affine_task<bool> replyTask(StatePtr s, std::int64_t peer, Message message)
{
    const std::stop_token token = co_await affine::get_stop_token();
    std::lock_guard lock(s->mutex);
    if (s->stopped || !s->ready || !s->link || token.stop_requested() || (peer < 1 && peer != AllPeers))
        co_return false;
    if (message.id == 0)
        message.id = ++s->nextMessageId;
    co_return s->link->send(s->generation, wrapEnvelope(std::move(message), peer, s->peerId));
}

} // namespace

void TransportPeer::State::start(const TransportBackendConfig &config)
{
    std::unique_ptr<BrokerEndpoint> endpoint = makeEndpoint(config, false);
    if (!endpoint) {
        stopped = true;
        return;
    }
    // The link belongs to State, so a strong pointer in its callback would form a cycle and keep
    // both alive. This call needs a shared_ptr owner, hence start() is separate from the
    // constructor.
    const std::weak_ptr<State> weak = weak_from_this();
    auto onEventFn = [weak](ConnectionEvent event, std::uint64_t eventGeneration, Message message) {
        if (const std::shared_ptr<State> s = weak.lock())
            s->onEvent(event, eventGeneration, std::move(message));
    };
    auto post = [executor = executor](utils::AsyncUpdater::Job job) {
        // Holding the job through a shared_ptr lets the lambda be copied without copying the job.
        auto shared = std::make_shared<utils::AsyncUpdater::Job>(std::move(job));
        return executor.schedule_callback([shared] { (*shared)(); });
    };
    // Under the mutex: the first event must find the link in place.
    std::lock_guard lock(mutex);
    try {
        link = std::make_unique<TransportLink>(std::move(endpoint), TransportLink::Peer, std::move(onEventFn),
                                               config.payloadSize, std::move(post));
    } catch (const std::exception &e) {
        spdlog::warn("Transport peer could not start: {}", e.what());
        // A peer that failed to start acts like a stopped one: its calls return failure values and
        // stop() finds nothing to do.
        stopped = true;
    }
}

void TransportPeer::State::onEvent(ConnectionEvent event, std::uint64_t eventGeneration, Message message)
{
    if (stopped)
        return;
    // The stopped test is repeated in handleEvent() because stop() may have run while this thread
    // waited for the mutex.
    std::lock_guard lock(mutex);
    handleEvent(event, eventGeneration, std::move(message));
    if (!stopped)
        dropFinishedConnectTasks();
}

void TransportPeer::State::handleEvent(ConnectionEvent event, std::uint64_t eventGeneration, Message message)
{
    if (stopped)
        return;
    switch (event) {
    // Handled before the generation test, because deadlines of ready waiters must also expire
    // while there is no connection.
    case ConnectionEvent::TimerFired: {
        const std::int64_t now = nowMs();
        // Replies are gathered first and completed after both loops, so nothing set off by a
        // completion can change a container while it is being walked.
        std::vector<std::shared_ptr<PeerReply>> due;
        for (const auto &[id, pending] : pendingReplies) {
            if (pending.deadline <= now)
                due.push_back(pending.reply);
        }
        for (auto it = readyWaiters.begin(); it != readyWaiters.end();) {
            if (it->deadline <= now) {
                due.push_back(it->reply);
                it = readyWaiters.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto &reply : due)
            completeReply(reply, std::nullopt);
        rearmTimer();
        return;
    }
    case ConnectionEvent::Connected: {
        // The new generation has to be taken over here, as the test below would reject it. The
        // peer is not ready until the spawned task finishes.
        generation = eventGeneration;
        try {
            connectTasks.push_back(
                affine::spawn(affine::schedule_on(connectTask(shared_from_this(), eventGeneration), executor), *tasks));
        } catch (const std::exception &e) {
            spdlog::warn("Transport peer could not register: {}", e.what());
            if (link)
                link->requestReset(eventGeneration);
        }
        return;
    }
    default: break;
    }
    // Drops what belongs to another connection: once generation 4 is current, a late message or
    // disconnect of 3 has no effect.
    if (eventGeneration != generation)
        return;
    if (event == ConnectionEvent::Disconnected) {
        generation = 0;
        ready = false;
        // Answers cannot arrive on a lost connection, so open requests fail now instead of at
        // their deadlines. Ready waiters are left alone for the next connection.
        auto pending = std::exchange(pendingReplies, {});
        for (const auto &[id, entry] : pending)
            completeReply(entry.reply, std::nullopt);
        bufferedMessages.clear();
        rearmTimer();
        callPeersChanged();
        return;
    }
    if (event == ConnectionEvent::MessageReceived)
        route(eventGeneration, std::move(message));
}

// Sorts a message in a fixed order: answers, broker notices, then messages for the subscriber. One
// that cannot be parsed or is addressed elsewhere resets the channel.
void TransportPeer::State::route(std::uint64_t eventGeneration, Message message)
{
    std::optional<TransportMessage> routed = parseEnvelope(std::move(message));
    if (!routed || (routed->destination != std::int64_t(peerId) && routed->destination != AllPeers)) {
        if (link)
            link->requestReset(eventGeneration);
        return;
    }
    if (routed->replyTo != 0) {
        const auto it = pendingReplies.find(routed->replyTo);
        // Normal for an answer that comes after its request gave up; it is dropped and does not
        // reach the message handler.
        if (it == pendingReplies.end())
            return;
        // The broker may fail a request sent to another peer, so this test has to come before the
        // comparison with expectedPeer.
        if (routed->source == BrokerPeerId && routed->tag == BrokerError) {
            const std::shared_ptr<PeerReply> reply = it->second.reply;
            pendingReplies.erase(it);
            completeReply(reply, std::nullopt);
            return;
        }
        // An answer from anyone but the peer asked is not the answer.
        if (routed->source != it->second.expectedPeer)
            return;
        const std::shared_ptr<PeerReply> reply = it->second.reply;
        pendingReplies.erase(it);
        completeReply(reply, std::move(*routed));
        return;
    }
    if (routed->source == BrokerPeerId) {
        if (routed->tag == PeersChanged)
            callPeersChanged();
        return;
    }
    if (!messageHandlers.empty()) {
        // Calling through a copy lets a handler unsubscribe itself without breaking the loop or
        // destroying the function being run.
        const auto handlers = messageHandlers;
        for (const auto &[id, handler] : handlers)
            handler(TransportMessage(*routed));
        return;
    }
    // With no subscriber, messages wait here for onMessage(). When the buffer is full the new one
    // is dropped and the channel reset; the disconnect that follows empties the buffer.
    if (bufferedMessages.size() >= MaxBufferedMessages) {
        if (link)
            link->requestReset(eventGeneration);
        return;
    }
    bufferedMessages.push_back(std::move(*routed));
}

// Points the link's one timer at the earliest open deadline, so it must run after each change to
// the two waiting lists. Completed replies are skipped: with 1000 completed and 4000 open it sets
// 4000, where 1000 would fire again at once. With nothing open it passes 0, which cancels.
void TransportPeer::State::rearmTimer()
{
    if (!link)
        return;
    std::int64_t earliest = 0;
    auto consider = [&earliest](std::int64_t deadline, const std::shared_ptr<PeerReply> &reply) {
        if ((earliest == 0 || deadline < earliest) && !reply->isCompleted())
            earliest = deadline;
    };
    for (const auto &[id, pending] : pendingReplies)
        consider(pending.deadline, pending.reply);
    for (const ReadyWaiter &waiter : readyWaiters)
        consider(waiter.deadline, waiter.reply);
    link->setTimer(earliest);
}

// Called with the mutex held. The copy lets handlers subscribe or unsubscribe meanwhile; one
// removed during the round may still get this call.
void TransportPeer::State::callPeersChanged()
{
    const auto handlers = peersChangedHandlers;
    for (const auto &[id, handler] : handlers)
        handler();
}

// Each reconnect adds a task, so without this both connectTasks and the children of `tasks` would
// grow for as long as the peer lives.
void TransportPeer::State::dropFinishedConnectTasks()
{
    std::erase_if(connectTasks, [this](const std::shared_ptr<affine::task_control> &task) {
        if (!task->done())
            return false;
        tasks->remove_child(task);
        return true;
    });
}

void TransportPeer::State::stop()
{
    // Only the first caller does the work; a second one returns at once, possibly before the first
    // has finished.
    if (stopped.exchange(true))
        return;
    // The link is moved out under the mutex but destroyed without it, since the delivery being
    // waited for may itself need the mutex to finish.
    std::unique_ptr<TransportLink> closing;
    {
        std::lock_guard lock(mutex);
        closing = std::move(link);
    }
    // Closing waits for an event delivery running on another thread; no event comes after it.
    closing.reset();

    std::vector<std::shared_ptr<PeerReply>> open;
    // The handlers are swapped into locals, so they are destroyed when the function returns, after
    // the mutex is released.
    std::map<std::uint64_t, PeersChangedHandler> peersHandlers;
    std::map<std::uint64_t, MessageHandler> handlers;
    {
        std::lock_guard lock(mutex);
        ready = false;
        peersHandlers.swap(peersChangedHandlers);
        handlers.swap(messageHandlers);
        tasks->cancel(false);
        for (const auto &[id, pending] : std::exchange(pendingReplies, {}))
            open.push_back(pending.reply);
        for (const ReadyWaiter &waiter : std::exchange(readyWaiters, {}))
            open.push_back(waiter.reply);
    }
    // This must come before the join: tasks suspended on these replies could otherwise not finish.
    // They wake to find the peer stopped and start no new request.
    for (const auto &reply : open)
        completeReply(reply, std::nullopt);
    try {
        tasks->join(true);
    } catch (const std::exception &e) {
        spdlog::warn("Transport peer task failed: {}", e.what());
    } catch (...) {
        spdlog::warn("Transport peer task failed");
    }
    executor.drain(true);
    std::lock_guard lock(mutex);
    connectTasks.clear();
}

TransportSubscription::TransportSubscription(std::function<void()> unsubscribe)
    : m_unsubscribe(std::move(unsubscribe))
{}

TransportSubscription::~TransportSubscription()
{
    // The function is taken out of the member before it runs.
    if (m_unsubscribe)
        std::exchange(m_unsubscribe, {})();
}

TransportPeer::TransportPeer(const TransportBackendConfig &config, affine::main_thread_executor executor)
    : m_state(std::make_shared<State>(std::move(executor)))
{
    m_state->start(config);
}

TransportPeer::~TransportPeer()
{
    stop();
}

void TransportPeer::stop()
{
    m_state->stop();
}

std::uint64_t TransportPeer::id() const
{
    return m_state->peerId;
}

std::unique_ptr<TransportSubscription> TransportPeer::onMessage(MessageHandler handler)
{
    std::lock_guard lock(m_state->mutex);
    if (!handler || m_state->stopped || !m_state->messageHandlers.empty())
        return nullptr;
    const std::uint64_t id = ++m_state->nextSubscriptionId;
    const MessageHandler &stored = m_state->messageHandlers.emplace(id, std::move(handler)).first->second;
    // A copy, because a handler that calls stop() empties the map and would leave `stored`
    // dangling.
    const MessageHandler call = stored;
    // Delivers the backlog in order of arrival with the mutex held, so a newer message cannot
    // overtake it. Each message is removed before its call.
    while (!m_state->bufferedMessages.empty()) {
        TransportMessage message = std::move(m_state->bufferedMessages.front());
        m_state->bufferedMessages.pop_front();
        call(message);
    }
    // The weak pointer lets a subscription outlive the peer. As handlers run under the same mutex,
    // unsubscribing from another thread waits for a call in progress.
    return std::make_unique<TransportSubscription>([weak = std::weak_ptr<State>(m_state), id] {
        if (const auto s = weak.lock()) {
            std::lock_guard lock(s->mutex);
            s->messageHandlers.erase(id);
        }
    });
}

// Takes any number of handlers and does not call a new one until the next change.
std::unique_ptr<TransportSubscription> TransportPeer::onPeersChanged(PeersChangedHandler handler)
{
    std::lock_guard lock(m_state->mutex);
    if (!handler || m_state->stopped)
        return nullptr;
    const std::uint64_t id = ++m_state->nextSubscriptionId;
    m_state->peersChangedHandlers.emplace(id, std::move(handler));
    return std::make_unique<TransportSubscription>([weak = std::weak_ptr<State>(m_state), id] {
        if (const auto s = weak.lock()) {
            std::lock_guard lock(s->mutex);
            s->peersChangedHandlers.erase(id);
        }
    });
}

affine::affine_task<bool> TransportPeer::registerTopic(Bytes topic)
{
    // The coroutine takes the shared state by value, here and in the calls below, so it stays
    // valid if the TransportPeer is destroyed first.
    return affine::schedule_on(registerTopicTask(m_state, std::move(topic)), m_state->executor);
}

affine::affine_task<std::vector<PeerInfo>> TransportPeer::peers()
{
    return affine::schedule_on(peersTask(m_state), m_state->executor);
}

affine::affine_task<std::optional<TransportMessage>> TransportPeer::request(std::int64_t peer, Message message,
                                                                            std::int64_t timeoutMs)
{
    return affine::schedule_on(requestTask(m_state, peer, std::move(message), timeoutMs), m_state->executor);
}

affine::affine_task<bool> TransportPeer::reply(std::int64_t peer, Message message)
{
    return affine::schedule_on(replyTask(m_state, peer, std::move(message)), m_state->executor);
}

} // namespace xqj::common::transport
