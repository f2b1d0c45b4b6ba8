#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads that run queued tasks in first-in first-out order; one pool per
// ZO decode. Tasks must not throw.
class ZoDecodePool
{
public:
    // Starts up to threads threads (at least one). Throws std::system_error when not even one
    // thread can be started.
    explicit ZoDecodePool(unsigned threads);
    ~ZoDecodePool(); // stop()
    ZoDecodePool(const ZoDecodePool &) = delete;
    ZoDecodePool &operator=(const ZoDecodePool &) = delete;

    void enqueue(std::function<void()> task);
    // Returns once every queued task has run.
    void wait();
    // Runs what is queued, then ends the threads.
    void stop();

    std::size_t threadCount() const { return m_threads.size(); }

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_unfinished = 0;
    bool m_running = true;
    std::vector<std::thread> m_threads;
};
