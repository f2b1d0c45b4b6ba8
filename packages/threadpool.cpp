/*
 * Runs queued tasks on a fixed set of threads. enqueue wraps a task with its future and wakes one
 * worker; m_mutex guards the queue and the stop flag, which all workers share.
 */
#include "packages/threadpool.h"

#include "platform/threads.h"

#include <stdexcept>
#include <system_error>

ThreadPool::ThreadPool(std::size_t threadCount, int priorityLevel, const std::string &threadName)
{
    if (threadCount == 0)
        threadCount = 1;
    m_workers.reserve(threadCount);
    try {
        for (std::size_t i = 0; i < threadCount; ++i)
            m_workers.emplace_back(&ThreadPool::work, this, priorityLevel, threadName);
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread ends the program, so workers already started are joined here.
        stop();
        throw;
    }
}

ThreadPool::~ThreadPool()
{
    try {
        stop();
    } catch (const std::system_error &) {
        // Destroyed on one of its own workers: that worker is left to end by itself.
        for (std::thread &worker : m_workers)
            if (worker.joinable())
                worker.detach();
    }
}

void ThreadPool::work(int priorityLevel, std::string name)
{
    platform::setCurrentThreadName(name.empty() ? std::string("ThreadPool") : name);
    platform::setCurrentThreadPriority(priorityLevel);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            // Checked before the queue is used, so stopping wins over waiting tasks.
            if (m_stop)
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop();
        }
        // Runs without the lock, so a task may itself call enqueue. Its exceptions go into the
        // future, not out of the worker.
        task();
    }
}

std::future<std::uint64_t> ThreadPool::enqueue(std::function<std::uint64_t()> task)
{
    // std::function needs a copyable callable and a packaged_task can only be moved, hence the
    // shared pointer.
    auto packaged = std::make_shared<std::packaged_task<std::uint64_t()>>(std::move(task));
    std::future<std::uint64_t> result = packaged->get_future();
    {
        std::lock_guard lock(m_mutex);
        // Tested under the lock that stop() holds while emptying the queue, so no task can slip in
        // afterwards.
        if (m_stop)
            throw std::runtime_error("enqueue on stopped ThreadPool");
        m_tasks.emplace([packaged] { (*packaged)(); });
    }
    m_wake.notify_one();
    return result;
}

void ThreadPool::stop()
{
    // Tasks are swapped out under the lock but destroyed after it, since destructors of what they
    // captured may run then.
    std::queue<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        dropped.swap(m_tasks);
    }
    m_wake.notify_all();
    // Dropping the queued tasks breaks their promises.
    dropped = {};
    const std::thread::id self = std::this_thread::get_id();
    bool calledFromWorker = false;
    for (std::thread &worker : m_workers) {
        if (!worker.joinable())
            continue;
        if (worker.get_id() == self) {
            calledFromWorker = true;
            // The other workers are still joined before the exception is thrown.
            continue;
        }
        worker.join();
    }
    if (calledFromWorker)
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
}
