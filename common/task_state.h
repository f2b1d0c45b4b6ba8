#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>

namespace affine {

enum class task_outcome : std::int32_t { Pending = 0, Value = 1, Failed = 2, Cancelled = 3 };

namespace detail {

class operation_cancelled : public std::runtime_error
{
public:
    operation_cancelled()
        : std::runtime_error("affine operation was cancelled")
    {}
};

} // namespace detail

// Completion record of one task, shared by its promise, its awaiter and the operation that
// runs it.
class task_state
{
public:
    // Only the first call has effect: stores the error (or keeps one recorded before), sets the
    // outcome and done, and wakes every waiter.
    void complete(std::exception_ptr error);
    // Keeps an error that left the task's body, for complete() at the task's end.
    void record_error(std::exception_ptr error);
    // A stop request on the token becomes a stop request on this task.
    void inherit_stop_token(std::stop_token token);

    bool is_done();
    void wait_done();
    task_outcome outcome();
    std::exception_ptr error();

    std::stop_source &stop_source() { return m_stop_source; }

private:
    using link = std::stop_callback<std::function<void()>>;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    task_outcome m_outcome = task_outcome::Pending;
    std::exception_ptr m_error;
    std::stop_source m_stop_source;
    std::unique_ptr<link> m_parent_link;
};

} // namespace affine
