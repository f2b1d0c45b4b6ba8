#pragma once

#include "common/affine_task.h"
#include "common/transport/wireformat.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace xqj::common::transport::detail {

// One awaited answer, shared by the operation that waits and whoever completes it (an
// answer, a time-out, a disconnection, a stop request or the end of the peer).
struct PeerReply
{
    std::mutex mutex;
    bool completed = false;
    std::optional<TransportMessage> answer;
    // The suspended operation and the executor it runs on; none while nobody waits.
    std::coroutine_handle<> waiter;
    std::optional<affine::main_thread_executor> executor;

    bool isCompleted()
    {
        std::lock_guard lock(mutex);
        return completed;
    }
};

// Completes the reply once; later calls do nothing. The waiting operation is resumed through
// its executor's queue, never inside the caller, so completing is safe in the middle of event
// handling and from the thread of a stop request.
inline void completeReply(const std::shared_ptr<PeerReply> &reply, std::optional<TransportMessage> answer)
{
    std::coroutine_handle<> waiter;
    std::optional<affine::main_thread_executor> executor;
    {
        std::lock_guard lock(reply->mutex);
        if (reply->completed)
            return;
        reply->completed = true;
        reply->answer = std::move(answer);
        waiter = std::exchange(reply->waiter, {});
        executor = std::move(reply->executor);
        reply->executor.reset();
    }
    if (!waiter)
        return;
    if (!executor || !executor->schedule(waiter))
        waiter.resume();
}

// co_await inside an affine task: the reply's answer (or none). A stop request on the task
// completes the reply without an answer.
class PeerReplyAwaiter
{
public:
    explicit PeerReplyAwaiter(std::shared_ptr<PeerReply> reply)
        : m_reply(std::move(reply))
    {}
    PeerReplyAwaiter(const PeerReplyAwaiter &) = delete;
    PeerReplyAwaiter &operator=(const PeerReplyAwaiter &) = delete;

    bool await_ready() const noexcept { return false; }

    template<typename P>
    bool await_suspend(std::coroutine_handle<P> awaiting)
    {
        static_assert(std::is_base_of_v<affine::detail::promise_base, P>, "awaited from affine tasks only");
        affine::detail::promise_base &promise = awaiting.promise();
        const std::stop_token token = promise.state->stop_source().get_token();
        if (token.stop_requested())
            completeReply(m_reply, std::nullopt);
        else
            m_onStop.emplace(token, std::function<void()>([reply = m_reply] { completeReply(reply, std::nullopt); }));
        std::lock_guard lock(m_reply->mutex);
        if (m_reply->completed)
            return false;
        m_reply->waiter = awaiting;
        m_reply->executor = promise.executor;
        return true;
    }

    std::optional<TransportMessage> await_resume()
    {
        m_onStop.reset();
        std::lock_guard lock(m_reply->mutex);
        return std::move(m_reply->answer);
    }

private:
    std::shared_ptr<PeerReply> m_reply;
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};

} // namespace xqj::common::transport::detail
