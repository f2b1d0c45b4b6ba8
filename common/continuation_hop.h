#pragma once

#include "common/main_thread_executor.h"

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace affine {

// A small coroutine that, when resumed, resumes a waiting coroutine on that coroutine's own
// executor: at once when the resuming thread is on it, otherwise through the executor's queue.
// Whoever created the hop owns its frame.
class continuation_hop
{
public:
    struct promise_type
    {
        promise_type(const main_thread_executor &executor, std::coroutine_handle<> target)
            : executor(executor)
            , target(target)
        {}

        struct final_awaiter
        {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept
            {
                // Copies first: once the target runs elsewhere, this frame may be destroyed.
                promise_type &p = self.promise();
                p.finished = true;
                const main_thread_executor executor = p.executor;
                const std::coroutine_handle<> target = p.target;
                if (executor.is_owner_thread())
                    return target;
                if (!executor.schedule(target))
                    std::terminate();
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };

        continuation_hop get_return_object()
        {
            return continuation_hop(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        final_awaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }

        main_thread_executor executor;
        std::coroutine_handle<> target;
        bool finished = false;
    };

    // A hop, suspended, that resumes target on executor.
    static continuation_hop make(const main_thread_executor &executor, std::coroutine_handle<> target) { co_return; }

    continuation_hop() = default;
    continuation_hop(continuation_hop &&other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {}
    continuation_hop &operator=(continuation_hop &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~continuation_hop() { reset(); }

    std::coroutine_handle<> handle() const { return m_handle; }
    bool finished() const { return m_handle && m_handle.promise().finished; }
    explicit operator bool() const { return bool(m_handle); }

    void reset()
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }

private:
    explicit continuation_hop(std::coroutine_handle<promise_type> handle)
        : m_handle(handle)
    {}

    std::coroutine_handle<promise_type> m_handle;
};

} // namespace affine
