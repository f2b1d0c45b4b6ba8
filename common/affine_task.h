#pragma once

#include "common/continuation_hop.h"
#include "common/main_thread_executor.h"
#include "common/mainthreadexecutor.h"
#include "common/task_state.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace affine {

template<typename T = void>
class affine_task;

namespace detail {
struct promise_base;
}

// co_await affine::get_stop_token() inside a task yields the task's own stop token.
struct get_stop_token_t
{
    bool await_ready() const noexcept { return false; }
    template<typename P>
    bool await_suspend(std::coroutine_handle<P> self) noexcept
    {
        static_assert(std::is_base_of_v<detail::promise_base, P>, "only affine tasks have a stop token");
        token = self.promise().state->stop_source().get_token();
        return false;
    }
    std::stop_token await_resume() noexcept { return std::move(token); }
    std::stop_token token;
};
inline get_stop_token_t get_stop_token()
{
    return {};
}

namespace detail {

[[noreturn]] void throw_not_scheduled();
[[noreturn]] void throw_rejected_coroutine();
[[noreturn]] void throw_rejected_continuation();
[[noreturn]] void throw_without_value();

template<typename T>
class task_awaiter;

// What every task's promise holds, whatever its result type.
struct promise_base
{
    std::shared_ptr<task_state> state = std::make_shared<task_state>();
    std::optional<main_thread_executor> executor{std::in_place, xqj::async::MainThreadExecutor()};
    std::coroutine_handle<> continuation;
    bool executor_explicit = false;

    struct final_awaiter
    {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> self) noexcept;
        void await_resume() noexcept {}
        promise_base *promise;
    };

    std::suspend_always initial_suspend() noexcept { return {}; }
    final_awaiter final_suspend() noexcept { return {this}; }
    void unhandled_exception() noexcept { state->record_error(std::current_exception()); }
};

template<typename T>
struct promise : promise_base
{
    std::optional<T> result;

    affine_task<T> get_return_object();

    template<typename V>
    void return_value(V &&value)
    {
        result.emplace(std::forward<V>(value));
    }
};

template<>
struct promise<void> : promise_base
{
    bool result = false;

    affine_task<void> get_return_object();
    void return_void() noexcept { result = true; }
};

} // namespace detail

// Awaitables used inside tasks should have constructors: g++ 12 destroys a braced aggregate
// temporary twice when it is the direct operand of co_await.
//
// A lazy coroutine task bound to an executor: calling the coroutine runs nothing; the body
// starts when the task is awaited or spawned, and every step of it runs through its executor.
// Awaiting yields the task's value or rethrows its exception, and the awaiting coroutine always
// continues on its own executor. Move-only; empty after a move or once handed over.
template<typename T>
class [[nodiscard]] affine_task
{
public:
    using promise_type = detail::promise<T>;
    using handle_type = std::coroutine_handle<promise_type>;
    using value_type = T;

    affine_task() noexcept = default;
    explicit affine_task(handle_type handle) noexcept
        : m_handle(handle)
    {}
    affine_task(affine_task &&other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {}
    affine_task &operator=(affine_task &&other) noexcept
    {
        if (this != &other) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    affine_task(const affine_task &) = delete;
    affine_task &operator=(const affine_task &) = delete;
    ~affine_task()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool valid() const noexcept { return bool(m_handle); }
    explicit operator bool() const noexcept { return valid(); }

    handle_type handle() const noexcept { return m_handle; }
    // Gives up the frame; the caller becomes its owner.
    handle_type release() noexcept { return std::exchange(m_handle, {}); }

    // Awaiting hands the frame to the awaiter.
    detail::task_awaiter<T> operator co_await() &&noexcept { return detail::task_awaiter<T>(release()); }
    detail::task_awaiter<T> operator co_await() &noexcept { return detail::task_awaiter<T>(release()); }

private:
    handle_type m_handle;
};

// Binds the task to the executor: it keeps this executor even when awaited from another one.
template<typename T>
affine_task<T> schedule_on(affine_task<T> task, const main_thread_executor &executor)
{
    if (task.valid()) {
        auto &p = task.handle().promise();
        p.executor = executor;
        p.executor_explicit = true;
    }
    return task;
}

namespace detail {

template<typename T>
affine_task<T> promise<T>::get_return_object()
{
    return affine_task<T>(std::coroutine_handle<promise<T>>::from_promise(*this));
}

inline affine_task<void> promise<void>::get_return_object()
{
    return affine_task<void>(std::coroutine_handle<promise<void>>::from_promise(*this));
}

// Awaits one task from inside another: starts it (directly when on its executor), and resumes
// the awaiting coroutine on the awaiting coroutine's executor through a continuation hop.
template<typename T>
class task_awaiter
{
public:
    using handle_type = std::coroutine_handle<promise<T>>;

    explicit task_awaiter(handle_type frame) noexcept
        : m_frame(frame)
    {}
    task_awaiter(task_awaiter &&other) noexcept
        : m_frame(std::exchange(other.m_frame, {}))
        , m_executor(std::move(other.m_executor))
        , m_token(std::move(other.m_token))
        , m_hop(std::move(other.m_hop))
    {}
    task_awaiter(const task_awaiter &) = delete;
    task_awaiter &operator=(const task_awaiter &) = delete;
    task_awaiter &operator=(task_awaiter &&) = delete;
    ~task_awaiter()
    {
        m_hop.reset();
        if (m_frame)
            m_frame.destroy();
    }

    bool await_ready() const { return !m_frame || m_frame.promise().state->is_done(); }

    template<typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting)
    {
        static_assert(std::is_base_of_v<promise_base, P>, "affine tasks are awaited from affine tasks");
        promise_base &a = awaiting.promise();
        promise<T> &p = m_frame.promise();
        // An unbound task runs on the awaiting task's executor.
        if (!p.executor_explicit)
            p.executor = a.executor;
        m_executor = a.executor;
        m_token = a.state->stop_source().get_token();

        m_hop.reset();
        if (!m_executor)
            throw_not_scheduled();
        m_hop = continuation_hop::make(*m_executor, awaiting);
        p.state->inherit_stop_token(m_token);
        p.continuation = m_hop.handle();
        if (!p.executor)
            throw_not_scheduled();
        if (p.executor->is_owner_thread())
            return m_frame;
        if (!p.executor->schedule(m_frame))
            throw_rejected_continuation();
        // The awaited task may already have finished and resumed us on another thread: touch
        // nothing of this awaiter from here on.
        return std::noop_coroutine();
    }

    T await_resume()
    {
        if (!m_frame) {
            if constexpr (std::is_void_v<T>)
                return;
            else
                throw_without_value();
        }
        promise<T> &p = m_frame.promise();
        const task_outcome outcome = p.state->outcome();
        const std::exception_ptr error = p.state->error();
        if constexpr (std::is_void_v<T>) {
            const bool has_value = p.result;
            std::exchange(m_frame, {}).destroy();
            m_hop.reset();
            check(outcome, error, has_value);
        } else {
            std::optional<T> value = std::move(p.result);
            std::exchange(m_frame, {}).destroy();
            m_hop.reset();
            check(outcome, error, value.has_value());
            return std::move(*value);
        }
    }

private:
    static void check(task_outcome outcome, const std::exception_ptr &error, bool has_value)
    {
        if (outcome == task_outcome::Cancelled)
            throw operation_cancelled();
        if (error)
            std::rethrow_exception(error);
        if (!has_value)
            throw_without_value();
    }

    handle_type m_frame;
    std::optional<main_thread_executor> m_executor;
    std::stop_token m_token;
    continuation_hop m_hop;
};

} // namespace detail

} // namespace affine
