/*
 * Runs the token exchange as coroutines on one executor, all spawned into a shared task control so
 * that the destructor can end them together. Registration starts in the constructor; after that,
 * messages lead to replies and peer changes lead to updates. At most one update run counts at a
 * time: pushToken cancels the previous one, and the run that is not replaced reports to the
 * pending completion. The token is fetched through the getter for each reply or update and is not
 * stored here.
 */
#include "account/mqtokenprovider.h"

#include "common/task_control.h"

#include <spdlog/spdlog.h>

#include <utility>

using namespace xqj::common::transport;

namespace {

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

MQTokenProvider::MQTokenProvider(const TransportBackendConfig &config, TokenGetter getter,
                                 affine::main_thread_executor executor)
    : m_getter(std::move(getter))
    , m_executor(std::move(executor))
    , m_peer(config, m_executor)
    , m_tasks(std::make_shared<affine::task_control>())
{
    m_messageSubscription = m_peer.onMessage([this](const TransportMessage &message) { onTransportMessage(message); });
    m_peersSubscription = m_peer.onPeersChanged([this] { onTransportPeersChanged(); });
    spawnTask(registerProvider());
}

MQTokenProvider::~MQTokenProvider()
{
    // The subscriptions go first so that no message or peer change can start another task. The
    // tasks use this object's members, so they are cancelled and joined before any member is
    // destroyed.
    m_messageSubscription.reset();
    m_peersSubscription.reset();
    m_tasks->cancel(false);
    m_peer.stop();
    m_tasks->cancel(true);
    try {
        m_tasks->join(true);
    } catch (...) {
        // Each task logs its own failures.
    }
    // A completion still waiting is dropped without being called.
    m_pendingCompletion = nullptr;
}

std::shared_ptr<affine::task_control> MQTokenProvider::spawnTask(affine::affine_task<void> task)
{
    // Finished tasks are removed from both the list and the parent control, which keeps either
    // from growing with every message.
    std::erase_if(m_spawned, [this](const std::shared_ptr<affine::task_control> &child) {
        if (!child->done())
            return false;
        m_tasks->remove_child(child);
        return true;
    });
    try {
        m_spawned.push_back(affine::spawn(affine::schedule_on(std::move(task), m_executor), *m_tasks));
        return m_spawned.back();
    } catch (const std::exception &e) {
        spdlog::warn("Raduziver token provider could not start a task: {}", e.what());
        // Callers must accept null: pushToken tests m_updateTask before cancelling it.
        return nullptr;
    }
}

affine::affine_task<void> MQTokenProvider::registerProvider()
{
    try {
        // The peer announces the topic again on every later connection.
        (void)co_await m_peer.registerTopic(bytesOf(ProviderTopic));
    } catch (const std::exception &e) {
        spdlog::warn("Raduziver token provider registration failed: {}", e.what());
    }
}

void MQTokenProvider::onTransportMessage(const TransportMessage &message)
{
    // A message with a replyTo is an answer to an earlier one, so it is not taken as a new
    // request.
    if (message.tag == TokenRequestTag && message.replyTo == 0)
        spawnTask(replyToTokenRequest(message));
}

// The request is taken by value because the coroutine can outlive the reference that the message
// handler was given.
affine::affine_task<void> MQTokenProvider::replyToTokenRequest(TransportMessage request)
{
    try {
        const std::string token = m_getter();
        Message answer;
        answer.tag = TokenReplyTag;
        answer.replyTo = request.id;
        answer.payload = bytesOf(token);
        (void)co_await m_peer.reply(std::int64_t(request.source), std::move(answer));
    } catch (const std::exception &e) {
        spdlog::warn("Raduziver token provider reply failed: {}", e.what());
    }
}

void MQTokenProvider::onTransportPeersChanged()
{
    // No completion is passed, so one that is already pending stays in place and is served by this
    // newer run.
    pushToken();
}

void MQTokenProvider::pushToken(Completion completion)
{
    // For example, pushToken(done) followed by a peer change cancels the first run, and the second
    // one calls done.
    if (completion)
        m_pendingCompletion = std::move(completion);
    if (m_updateTask)
        m_updateTask->cancel(false);
    m_updateTask = spawnTask(sendTokenUpdate());
}

affine::affine_task<void> MQTokenProvider::sendTokenUpdate()
{
    const std::stop_token stop = co_await affine::get_stop_token();
    bool delivered = false;
    try {
        const std::vector<PeerInfo> peers = co_await m_peer.peers();
        // A stopped run leaves without touching the completion, which now belongs to its
        // successor.
        if (stop.stop_requested())
            co_return;
        const std::string token = m_getter();
        const Bytes consumerTopic = bytesOf(ConsumerTopic);
        // Consumers are asked one after another, so three that stay silent can hold the run for
        // about 1.5 seconds at 500 ms each.
        for (const PeerInfo &peer : peers) {
            if (peer.description != consumerTopic)
                continue;
            Message update;
            update.tag = TokenUpdateTag;
            update.payload = bytesOf(token);
            const std::optional<TransportMessage> answer = co_await m_peer.request(
                std::int64_t(peer.id), std::move(update), ConsumerTimeoutMs);
            // A newer update (or the end of the provider) took over: it reports, not this one.
            if (stop.stop_requested())
                co_return;
            // An acknowledgement carries the update tag and an empty payload. One is enough for
            // delivered, but acknowledging an empty token, as after signing out, does not count.
            if (answer && answer->tag == TokenUpdateTag && answer->payload.empty())
                delivered = delivered || !token.empty();
            else
                spdlog::warn("Raduziver token update was not acknowledged");
        }
    } catch (const affine::detail::operation_cancelled &) {
        co_return;
    } catch (const std::exception &e) {
        spdlog::warn("Raduziver token update failed: {}", e.what());
    }
    if (stop.stop_requested())
        co_return;
    // The member is emptied before the call, so the completion runs once and may itself call
    // pushToken with a new one. An ordinary failure also ends up here, with whatever was delivered
    // until then.
    if (Completion completion = std::exchange(m_pendingCompletion, nullptr))
        completion(delivered);
}
