#pragma once

#include "common/affine_task.h"
#include "common/scoped_task_operation.h"

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace affine {

// A scope of spawned tasks. A task spawned under a scope runs as a new child scope; a scope can
// be cancelled (a stop request to every task in it, cooperative) and joined (waits for every
// task and rethrows the first error, on every later join as well). Owners cancel and join a
// scope before releasing it: destroying a scope whose work is not done ends the process.
class task_control
{
public:
    task_control() = default;
    explicit task_control(std::shared_ptr<scoped_operation> operation);
    ~task_control();

    task_control(const task_control &) = delete;
    task_control &operator=(const task_control &) = delete;

    void cancel(bool force = false);
    void join(bool pump = false);
    bool done();

    void add_child(const std::shared_ptr<task_control> &child);
    void remove_child(const std::shared_ptr<task_control> &child);

private:
    std::mutex m_mutex;
    bool m_cancelled = false;
    bool m_forced = false;
    std::exception_ptr m_first_error;
    std::shared_ptr<scoped_operation> m_operation;
    std::vector<std::shared_ptr<task_control>> m_children;
};

// Starts the task under a new child scope of scope and returns that child.
template<typename T>
std::shared_ptr<task_control> spawn(affine_task<T> task, task_control &scope)
{
    if (!task.valid())
        throw std::invalid_argument("spawn requires a valid affine_task");
    if (!task.handle().promise().executor)
        throw std::invalid_argument("spawn requires a task scheduled on an executor");
    auto operation = std::make_shared<scoped_task_operation<main_thread_executor>>(std::move(task));
    auto child = std::make_shared<task_control>(operation);
    scope.add_child(child);
    try {
        operation->start();
    } catch (...) {
        scope.remove_child(child);
        operation->discard();
        throw;
    }
    return child;
}

} // namespace affine
