#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace xqj::common::transport {

// A latched wake-up for one waiting thread: wake() from any thread ends the current or the
// next wait. Its mutex is taken by nothing else, so waking never waits for other locks.
class WakeSignal
{
public:
    void wake();
    // Waits until woken or until `deadlineMs` (nowMs() time; 0 = no deadline), then clears
    // the wake-up.
    void wait(std::int64_t deadlineMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_pending = false;
};

} // namespace xqj::common::transport
