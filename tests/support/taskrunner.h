#pragma once

#include "common/affine_task.h"
#include "common/mainthreadexecutor.h"
#include "common/task_control.h"

#include <memory>
#include <optional>

// Runs coroutine tasks on the main thread's executor for a test and keeps their results, so
// the test can wait for them with QTRY_*. Whatever still runs is cancelled and joined when the
// runner goes.
class TaskRunner
{
public:
    ~TaskRunner()
    {
        m_scope.cancel();
        m_scope.join(true);
    }

    // Starts the task; the result appears once it has finished.
    template<typename T>
    std::shared_ptr<std::optional<T>> start(affine::affine_task<T> task)
    {
        auto result = std::make_shared<std::optional<T>>();
        affine::spawn(affine::schedule_on(keep(std::move(task), result), m_executor), m_scope);
        return result;
    }

    const xqj::async::MainThreadExecutor &executor() const { return m_executor; }

private:
    template<typename T>
    static affine::affine_task<void> keep(affine::affine_task<T> task, std::shared_ptr<std::optional<T>> result)
    {
        *result = co_await std::move(task);
    }

    xqj::async::MainThreadExecutor m_executor;
    affine::task_control m_scope;
};
