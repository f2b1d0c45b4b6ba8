#pragma once

#include "common/main_thread_executor.h"

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// An executor whose dispatched jobs wait in a queue until the test runs them; its owner is the
// thread that created it (or another one set by the test).
struct ManualExecutor
{
    ManualExecutor()
        : executor([this] { return std::this_thread::get_id() == owner(); },
                   [this](affine::main_thread_executor::callback job) {
                       std::lock_guard lock(mutex);
                       jobs.push_back(std::move(job));
                       ++dispatched;
                   })
    {}

    std::thread::id owner()
    {
        std::lock_guard lock(mutex);
        return ownerId;
    }
    void setOwner(std::thread::id id)
    {
        std::lock_guard lock(mutex);
        ownerId = id;
    }

    // Runs the dispatched jobs in order, also those queued while running; returns how many ran.
    int runJobs()
    {
        int ran = 0;
        for (;;) {
            affine::main_thread_executor::callback job;
            {
                std::lock_guard lock(mutex);
                if (jobs.empty())
                    return ran;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
            ++ran;
        }
    }

    int pending()
    {
        std::lock_guard lock(mutex);
        return int(jobs.size());
    }

    std::mutex mutex;
    std::thread::id ownerId = std::this_thread::get_id();
    std::deque<affine::main_thread_executor::callback> jobs;
    int dispatched = 0;
    affine::main_thread_executor executor;
};
