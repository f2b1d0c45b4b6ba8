/*
 * Holds the parts of the task machinery that do not depend on the result type: the throw helpers
 * and the step that ends a task and passes control to its awaiter.
 */
#include "common/affine_task.h"

namespace affine::detail {

void throw_not_scheduled()
{
    throw std::logic_error("affine_task is not scheduled on an executor");
}

void throw_rejected_coroutine()
{
    throw std::runtime_error("affine_task executor rejected coroutine");
}

void throw_rejected_continuation()
{
    throw std::runtime_error("affine_task executor rejected continuation");
}

void throw_without_value()
{
    throw std::logic_error("affine task completed without a value");
}

std::coroutine_handle<> promise_base::final_awaiter::await_suspend(std::coroutine_handle<>) noexcept
{
    // Everything needed is copied before completing: once done is visible, the frame's owner
    // may destroy it from another thread.
    const std::shared_ptr<task_state> state = promise->state;
    const std::coroutine_handle<> continuation = promise->continuation;
    const std::optional<main_thread_executor> executor = promise->executor;
    // Any exception was already recorded by unhandled_exception(), so null is passed here.
    state->complete(nullptr);
    if (!continuation)
        return std::noop_coroutine();
    if (!executor)
        std::terminate();
    // On the right thread, returning the handle resumes the awaiter directly, without a trip
    // through the queue or a deeper stack.
    if (executor->is_owner_thread())
        return continuation;
    if (!executor->schedule(continuation))
        std::terminate();
    return std::noop_coroutine();
}

} // namespace affine::detail
