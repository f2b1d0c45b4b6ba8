#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

// A fixed-size pool of named worker threads with a first-in first-out queue. A task is a
// callable without arguments returning an unsigned 64-bit number; enqueue() hands back a
// future for it, which also carries an exception that ended the task.
class ThreadPool
{
public:
    // Starts threadCount workers (at least one) at once. Each names itself (threadName, or
    // "ThreadPool" when empty) and takes the priority level of platform/threads.h.
    ThreadPool(std::size_t threadCount, int priorityLevel, const std::string &threadName = {});
    // Stops the pool.
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    // Throws std::runtime_error "enqueue on stopped ThreadPool" once the pool was stopped.
    std::future<std::uint64_t> enqueue(std::function<std::uint64_t()> task);

    // No queued task starts any more; running ones end; every worker is joined. Tasks still
    // queued are dropped: waiting for their futures throws std::future_error (broken promise).
    // Idempotent. Called from one of the pool's own workers it throws std::system_error
    // (resource deadlock) instead of joining that worker.
    void stop();

    std::size_t threadCount() const { return m_workers.size(); }

private:
    void work(int priorityLevel, std::string name);

    std::vector<std::thread> m_workers;
    std::queue<std::function<void()>> m_tasks;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
