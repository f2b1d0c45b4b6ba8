#pragma once

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace affine {

// Runs callbacks and coroutine resumptions on one owner thread. A callback gets there either
// through the dispatch function (normally a post to the owner's event loop) or because a thread
// pumps the executor with drain() or run_until(); whichever comes first runs it, exactly once.
// Copies share one state.
class main_thread_executor
{
public:
    using callback = std::function<void()>;
    using owner_test = std::function<bool()>;
    using dispatch_function = std::function<void(callback)>;
    using wait_condition = std::function<bool()>;
    using wait_hook_function = std::function<void(const wait_condition &)>;

    struct callback_record
    {
        explicit callback_record(callback c)
            : fn(std::move(c))
        {}
        callback fn;
        std::atomic<bool> claimed{false};
    };

    struct state
    {
        std::recursive_mutex drain_mutex;
        owner_test is_owner_thread;
        dispatch_function dispatch;
        wait_hook_function wait_hook;
        bool dispatching = true;
        std::mutex queue_mutex;
        std::condition_variable queue_cv;
        std::vector<std::shared_ptr<callback_record>> posted;
        std::vector<std::shared_ptr<callback_record>> local;
    };

    main_thread_executor(owner_test is_owner_thread, dispatch_function dispatch, wait_hook_function wait_hook = {});

    // True on the owner thread, or inside a drain of this executor on any thread.
    bool is_owner_thread() const;

    bool schedule(std::coroutine_handle<> handle) const;
    bool schedule_callback(callback cb) const;

    // Runs every queued callback now, on the calling thread.
    void drain(bool force = false) const;
    // Pumps the executor on the calling thread until the predicate holds.
    void run_until(const std::function<bool()> &predicate, bool force = false) const;
    // Ends dispatching for good; queued callbacks stay for pumping.
    void stop_dispatching() const;

    bool same_as(const main_thread_executor &other) const { return m_state == other.m_state; }

private:
    void drain_queued() const;

    std::shared_ptr<state> m_state;
};

} // namespace affine
