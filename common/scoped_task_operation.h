/*
 * Takes over a task's coroutine frame, starts it on its executor and waits for it to finish. start
 * resumes or schedules the frame, and wait either pumps the executor or blocks on the shared task
 * state, then rethrows the task's error. The executor is reached through the promise, which lives
 * in the frame, so the frame must exist for as long as any of these run.
 */
#pragma once

#include "common/affine_task.h"
#include "common/scoped_operation.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace affine {

// Runs one affine_task as the operation of a scope; owns the task's frame.
template<typename Executor = main_thread_executor>
class scoped_task_operation final : public scoped_operation
{
    static_assert(std::is_same_v<Executor, main_thread_executor>,
                  "tasks hold their executor as a main_thread_executor");

public:
    template<typename T>
    explicit scoped_task_operation(affine_task<T> task)
    {
        // An empty task leaves all members null: start, wait and detach_executor then do nothing,
        // and done reports true.
        auto handle = task.release();
        if (handle) {
            m_frame = handle;
            m_promise = &handle.promise();
            m_state = m_promise->state;
        }
    }

    ~scoped_task_operation() override { discard(); }

    // Starts the task: at once on the calling thread when it is on the task's executor,
    // otherwise through the executor's queue.
    void start() override
    {
        if (!m_frame)
            return;
        if (!m_promise->executor)
            detail::throw_not_scheduled();
        if (m_promise->executor->is_owner_thread()) {
            m_frame.resume();
            return;
        }
        // A refused schedule means the frame will never be resumed, so it is reported here instead
        // of leaving wait to hang.
        if (!m_promise->executor->schedule(m_frame))
            detail::throw_rejected_coroutine();
    }

    void request_stop() override
    {
        if (m_state)
            m_state->stop_source().request_stop();
    }

    void detach_executor() noexcept override
    {
        if (!m_frame)
            return;
        if (!m_promise->executor)
            detail::throw_not_scheduled(); // noexcept: ends the process
        m_promise->executor->stop_dispatching();
    }

    // With pump set, the calling thread runs the executor's work whatever thread it is. Otherwise
    // it pumps only on the owner thread and blocks elsewhere.
    void wait(bool pump) override
    {
        if (!m_frame)
            return;
        const std::shared_ptr<task_state> state = m_state;
        auto is_done = [state] { return state->is_done(); };
        while (!state->is_done()) {
            if (!m_promise->executor)
                detail::throw_not_scheduled();
            const main_thread_executor &executor = *m_promise->executor;
            if (pump)
                executor.run_until(is_done, true);
            else if (executor.is_owner_thread())
                executor.run_until(is_done, false);
            else
                state->wait_done();
        }
        // The task may finish with callbacks still queued, so they are run before any error is
        // rethrown.
        if (pump) {
            if (!m_promise->executor)
                detail::throw_not_scheduled();
            m_promise->executor->drain(true);
        } else if (m_promise->executor && m_promise->executor->is_owner_thread()) {
            m_promise->executor->drain(false);
        }
        if (std::exception_ptr error = state->error())
            std::rethrow_exception(error);
    }

    bool done() override { return !m_frame || m_state->is_done(); }

    // Destroys a task that was never started.
    void discard() noexcept
    {
        if (m_frame) {
            // The handle is cleared first, so a second call does nothing. The promise is part of
            // the destroyed frame, so its pointer is dropped as well.
            std::exchange(m_frame, {}).destroy();
            m_promise = nullptr;
        }
    }

private:
    std::coroutine_handle<> m_frame;
    detail::promise_base *m_promise = nullptr;
    // Shared ownership lets the state outlive the frame.
    std::shared_ptr<task_state> m_state;
};

} // namespace affine
