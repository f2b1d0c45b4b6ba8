#pragma once

#include "common/inplacefunction.h"

#include <atomic>
#include <functional>
#include <memory>

namespace xqj::utils {

// Coalesces update requests from any thread into at most one posted job at a time: schedule()
// posts a job that runs the update function on the post function's thread, unless a job is
// already pending. A schedule() made while the update runs posts the next job.
class AsyncUpdater
{
public:
    using Job = InplaceFunction<32, 8>;
    using PostFunction = std::function<bool(Job)>;

    // Without a post function, jobs go to the main thread through the dispatcher's lock-free
    // ring, always queued (never run inside schedule()).
    explicit AsyncUpdater(std::function<void()> update, PostFunction post = {});
    ~AsyncUpdater();

    AsyncUpdater(const AsyncUpdater &) = delete;
    AsyncUpdater &operator=(const AsyncUpdater &) = delete;

    // True when a job is pending or was posted; false when the post function refused it. An
    // exception of the post function propagates. A job that runs after the updater was
    // destroyed does nothing.
    bool schedule();

private:
    struct State
    {
        std::function<void()> update;
        std::atomic<bool> pending{false};
    };

    std::shared_ptr<State> m_state;
    PostFunction m_post;
};

} // namespace xqj::utils
