#include "common/task_state.h"

#include <utility>

namespace affine {

void task_state::complete(std::exception_ptr error)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_done)
            return;
        if (error)
            m_error = std::move(error);
        m_outcome = m_error ? task_outcome::Failed : task_outcome::Value;
        m_done = true;
    }
    m_cv.notify_all();
}

void task_state::record_error(std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    if (!m_done && !m_error)
        m_error = std::move(error);
}

void task_state::inherit_stop_token(std::stop_token token)
{
    // The link is made and the old one dropped outside the mutex: registering on a token that
    // already has a stop request runs the stop callbacks at once, and those may reach code that
    // takes other locks.
    std::unique_ptr<link> fresh;
    if (token.stop_possible()) {
        fresh = std::make_unique<link>(std::move(token), [source = m_stop_source]() mutable { source.request_stop(); });
    }
    std::unique_ptr<link> old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_parent_link, std::move(fresh));
    }
}

bool task_state::is_done()
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

void task_state::wait_done()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_done; });
}

task_outcome task_state::outcome()
{
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

std::exception_ptr task_state::error()
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace affine
