/*
 * Keeps a wake-up in a flag under the mutex, so one sent before the wait starts still ends that
 * wait.
 */
#include "common/transport/wakesignal.h"

#include <chrono>

namespace xqj::common::transport {

void WakeSignal::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_cv.notify_one();
}

void WakeSignal::wait(std::int64_t deadlineMs)
{
    std::unique_lock lock(m_mutex);
    if (deadlineMs == 0) {
        m_cv.wait(lock, [this] { return m_pending; });
    } else {
        // The deadline is a point on the steady clock, not a duration from now.
        const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(deadlineMs)};
        m_cv.wait_until(lock, deadline, [this] { return m_pending; });
    }
    m_pending = false;
}

} // namespace xqj::common::transport
