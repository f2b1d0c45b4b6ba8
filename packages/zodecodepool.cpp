/*
 * Runs tasks on worker threads that share one queue under one mutex. enqueue() adds a task and
 * wakes a worker, work() takes tasks from the front, and wait() and stop() sleep until
 * m_unfinished falls to 0.
 */
#include "packages/zodecodepool.h"

#include <system_error>

ZoDecodePool::ZoDecodePool(unsigned threads)
{
    if (threads == 0)
        threads = 1;
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            m_threads.emplace_back(&ZoDecodePool::work, this);
        } catch (const std::system_error &) {
            if (m_threads.empty())
                throw;
            break; // fewer threads do the same work
        }
    }
}

ZoDecodePool::~ZoDecodePool()
{
    stop();
}

void ZoDecodePool::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
        ++m_unfinished;
    }
    m_queued.notify_one();
}

void ZoDecodePool::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_unfinished == 0; });
}

void ZoDecodePool::stop()
{
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_unfinished == 0; });
        // Written under the mutex, so a worker cannot test it and then miss the wake-up.
        m_running = false;
    }
    m_queued.notify_all();
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void ZoDecodePool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return !m_queue.empty() || !m_running; });
        if (m_queue.empty())
            return;
        std::function<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        // Tasks run unlocked, so workers overlap and a task can itself enqueue; m_unfinished still
        // counts it until it returns.
        lock.unlock();
        task();
        lock.lock();
        if (--m_unfinished == 0)
            m_idle.notify_all();
    }
}
