/*
 * Keeps each scheduled callback in a shared record that both the posted list and a dispatched
 * closure refer to; the claimed flag decides which side runs it. Pumping takes records newest
 * first, from local before posted. Once dispatching stops, new and unclaimed records go to local,
 * which only pumping empties. drain_mutex is held while callbacks run and is taken before
 * queue_mutex, which guards the two lists and the dispatching state.
 */
#include "common/main_thread_executor.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace affine {

namespace {

using record_ptr = std::shared_ptr<main_thread_executor::callback_record>;

// The executor state whose callbacks this thread is running at the moment.
thread_local const main_thread_executor::state *current_executor = nullptr;

// A pumping thread re-checks its predicate at least this often, so a predicate that becomes
// true without any callback of this executor (work completed on another path) cannot strand it.
constexpr auto PredicateRecheck = std::chrono::milliseconds(20);

// The caller holds queue_mutex. A record that a pump or stop_dispatching has already taken out is
// simply not found.
void remove_record(std::vector<record_ptr> &queue, const record_ptr &record)
{
    const auto it = std::find(queue.begin(), queue.end(), record);
    if (it != queue.end())
        queue.erase(it);
}

// Under queue_mutex: the next callback to run, newest first.
record_ptr take_next(main_thread_executor::state &s)
{
    // Local records have no closure that would still run them, so claimed is not tested here.
    // Those moved over by stop_dispatching already have it set and would be lost by such a test.
    if (!s.local.empty()) {
        record_ptr r = std::move(s.local.back());
        s.local.pop_back();
        return r;
    }
    while (!s.posted.empty()) {
        record_ptr r = std::move(s.posted.back());
        s.posted.pop_back();
        // A true result means the dispatched closure got there first; the record is dropped and
        // the search goes on.
        if (!r->claimed.exchange(true))
            return r;
    }
    return nullptr;
}

bool has_work(const main_thread_executor::state &s)
{
    if (!s.local.empty())
        return true;
    // A closure claims its record before removing it from posted, so a claimed record may still be
    // listed. Counting it would wake a pump that finds nothing to run.
    return std::any_of(s.posted.begin(), s.posted.end(), [](const record_ptr &r) { return !r->claimed.load(); });
}

// Restores the previous value rather than null, so a drain nested inside another executor's
// callback leaves the outer one marked as current.
struct current_executor_scope
{
    explicit current_executor_scope(const main_thread_executor::state *s)
        : previous(current_executor)
    {
        current_executor = s;
    }
    ~current_executor_scope() { current_executor = previous; }
    const main_thread_executor::state *previous;
};

} // namespace

main_thread_executor::main_thread_executor(owner_test is_owner_thread, dispatch_function dispatch,
                                           wait_hook_function wait_hook)
    : m_state(std::make_shared<state>())
{
    m_state->is_owner_thread = std::move(is_owner_thread);
    m_state->dispatch = std::move(dispatch);
    m_state->wait_hook = std::move(wait_hook);
}

bool main_thread_executor::is_owner_thread() const
{
    if (!m_state->is_owner_thread)
        throw std::bad_function_call();
    return m_state->is_owner_thread() || current_executor == m_state.get();
}

// The queued callback holds only the bare handle, so the coroutine frame must stay alive until it
// is resumed.
bool main_thread_executor::schedule(std::coroutine_handle<> handle) const
{
    return schedule_callback([handle] { handle.resume(); });
}

// Returns false, with the record withdrawn, when there is no dispatch function or it throws. After
// stop_dispatching it returns true, but the callback then waits for a thread to pump.
bool main_thread_executor::schedule_callback(callback cb) const
{
    auto record = std::make_shared<callback_record>(std::move(cb));
    state &s = *m_state;
    dispatch_function dispatch;
    {
        // The flag is tested and the record added under one lock; otherwise stop_dispatching could
        // sweep posted in between and miss the record.
        std::unique_lock lock(s.queue_mutex);
        if (!s.dispatching) {
            s.local.push_back(record);
            lock.unlock();
            s.queue_cv.notify_all();
            return true;
        }
        // Copied because stop_dispatching may empty the member, and called after unlocking because
        // a dispatch that runs the callback inline locks queue_mutex again.
        dispatch = s.dispatch;
        s.posted.push_back(record);
    }
    s.queue_cv.notify_all();

    auto withdraw = [&] {
        std::lock_guard lock(s.queue_mutex);
        remove_record(s.posted, record);
    };
    if (!dispatch) {
        withdraw();
        return false;
    }
    try {
        dispatch([st = m_state, record] {
            std::lock_guard drainLock(st->drain_mutex);
            // Already set when a pump ran the callback or stop_dispatching moved it to local; the
            // closure then has nothing to do.
            if (record->claimed.exchange(true))
                return;
            {
                std::lock_guard lock(st->queue_mutex);
                remove_record(st->posted, record);
            }
            // Wakes pumping threads whose predicate this callback may have made true, also when
            // the callback throws.
            struct notify_on_exit
            {
                state &s;
                ~notify_on_exit()
                {
                    {
                        // The empty critical section waits out a pump that has just tested its
                        // condition but is not yet asleep, so the notification cannot fall into
                        // that gap.
                        std::lock_guard lock(s.queue_mutex);
                    }
                    s.queue_cv.notify_all();
                }
            } notify{*st};
            callback fn = record->fn;
            fn();
        });
    } catch (...) {
        withdraw();
        return false;
    }
    return true;
}

// queue_mutex is released before each callback, so callbacks can schedule more work, which this
// same loop then picks up. An exception from a callback leaves the remaining records queued.
void main_thread_executor::drain_queued() const
{
    state &s = *m_state;
    std::lock_guard drainLock(s.drain_mutex);
    current_executor_scope scope(&s);
    for (;;) {
        record_ptr record;
        {
            std::lock_guard lock(s.queue_mutex);
            record = take_next(s);
        }
        if (!record)
            return;
        callback fn = record->fn;
        record.reset();
        fn();
    }
}

void main_thread_executor::drain(bool force) const
{
    if (!force && !is_owner_thread())
        throw std::logic_error("main_thread_executor must drain on its owner thread");
    drain_queued();
}

void main_thread_executor::run_until(const std::function<bool()> &predicate, bool force) const
{
    if (!force && !is_owner_thread())
        throw std::logic_error("main_thread_executor must be pumped on its owner thread");
    state &s = *m_state;
    for (;;) {
        if (predicate())
            return;
        drain_queued();
        // Tested again because the callbacks just drained may have made it true, which saves a
        // wait.
        if (predicate())
            return;
        wait_hook_function hook;
        {
            std::lock_guard lock(s.queue_mutex);
            if (s.dispatching)
                hook = s.wait_hook;
        }
        if (hook) {
            // Called without queue_mutex, since the condition locks that non-recursive mutex
            // itself.
            hook([&] {
                if (predicate())
                    return true;
                std::lock_guard lock(s.queue_mutex);
                return has_work(s);
            });
        } else {
            std::unique_lock lock(s.queue_mutex);
            // Here the predicate runs with queue_mutex held, so it must not schedule on this
            // executor.
            s.queue_cv.wait_for(lock, PredicateRecheck, [&] { return predicate() || has_work(s); });
        }
    }
}

void main_thread_executor::stop_dispatching() const
{
    state &s = *m_state;
    dispatch_function dropped;
    {
        std::lock_guard lock(s.queue_mutex);
        if (!s.dispatching)
            return;
        s.dispatching = false;
        // With A claimed and B unclaimed in posted, only B moves to local. A is left to the
        // closure that claimed it, while B's closure will later find the flag set and return.
        for (record_ptr &r : s.posted) {
            if (!r->claimed.exchange(true))
                s.local.push_back(std::move(r));
        }
        s.posted.clear();
        // Moved out so that the function and its captures are destroyed after the mutex is
        // released.
        dropped = std::move(s.dispatch);
        s.dispatch = nullptr;
    }
    s.queue_cv.notify_all();
}

} // namespace affine
