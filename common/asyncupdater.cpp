/*
 * Merges bursts of update requests through one atomic flag: the caller that turns it on posts a
 * job, and the job turns it off.
 */
#include "common/asyncupdater.h"

#include "common/dispatchmain.h"

namespace xqj::utils {

AsyncUpdater::AsyncUpdater(std::function<void()> update, PostFunction post)
    : m_state(std::make_shared<State>())
    , m_post(std::move(post))
{
    m_state->update = std::move(update);
    if (!m_post) {
        m_post = [dispatcher = DispatchMain::instance()](Job job) { return dispatcher->tryPost(std::move(job), true); };
    }
}

AsyncUpdater::~AsyncUpdater() = default;

bool AsyncUpdater::schedule()
{
    if (m_state->pending.exchange(true))
        return true;
    Job job([weak = std::weak_ptr<State>(m_state)] {
        const std::shared_ptr<State> state = weak.lock();
        // The flag is cleared before the update runs; clearing it afterwards would lose a request
        // made meanwhile.
        if (state && state->pending.exchange(false) && state->update)
            state->update();
    });
    bool posted = false;
    try {
        posted = m_post(std::move(job));
    } catch (...) {
        // Left set, the flag would make later calls report a pending job that does not exist.
        m_state->pending = false;
        throw;
    }
    if (!posted)
        m_state->pending = false;
    return posted;
}

} // namespace xqj::utils
