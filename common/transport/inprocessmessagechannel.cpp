/*
 * Carries messages between two ends in memory. Both ends share one Pipe whose arrays are indexed
 * by side: send() appends to the other side's queue and receive() takes from its own. One mutex
 * guards the pipe, and wakeups run after it is released, since the woken side may call straight
 * back in.
 */
#include "common/transport/inprocessmessagechannel.h"

namespace xqj::common::transport {

InProcessMessageChannel::Pair InProcessMessageChannel::makePair()
{
    auto pipe = std::make_shared<Pipe>();
    return {std::unique_ptr<InProcessMessageChannel>(new InProcessMessageChannel(pipe, 0)),
            std::unique_ptr<InProcessMessageChannel>(new InProcessMessageChannel(pipe, 1))};
}

InProcessMessageChannel::InProcessMessageChannel(std::shared_ptr<Pipe> pipe, int side)
    : m_pipe(std::move(pipe))
    , m_side(side)
{}

InProcessMessageChannel::~InProcessMessageChannel()
{
    std::unique_lock lock(m_pipe->mutex);
    m_pipe->open[m_side] = false;
    m_pipe->wakeup[m_side].reset();
    wakeOther(lock);
}

// Returns with the lock released, so callers must not touch the pipe afterwards. The local copy
// keeps the callback alive if the other end resets it meanwhile.
void InProcessMessageChannel::wakeOther(std::unique_lock<std::mutex> &lock)
{
    const std::shared_ptr<const Wakeup> w = m_pipe->wakeup[1 - m_side];
    lock.unlock();
    if (w && *w)
        (*w)();
}

bool InProcessMessageChannel::send(const Message &message)
{
    const int other = 1 - m_side;
    std::unique_lock lock(m_pipe->mutex);
    // Only payload bytes count: with 4194300 queued, a payload of 4 still fits and one of 5 is
    // refused.
    if (!m_pipe->open[0] || !m_pipe->open[1] || message.payload.size() > MaxPayload
        || m_pipe->queue[other].size() >= MaxQueuedMessages
        || m_pipe->bytes[other] + message.payload.size() > MaxQueuedBytes)
        return false;
    m_pipe->queue[other].push_back(message);
    m_pipe->bytes[other] += message.payload.size();
    wakeOther(lock);
    return true;
}

bool InProcessMessageChannel::receive(Message &message)
{
    std::lock_guard lock(m_pipe->mutex);
    auto &queue = m_pipe->queue[m_side];
    // Open ends are not checked, so messages queued before the sender was destroyed can still be
    // read.
    if (queue.empty())
        return false;
    message = std::move(queue.front());
    queue.pop_front();
    m_pipe->bytes[m_side] -= message.payload.size();
    return true;
}

bool InProcessMessageChannel::isOpen() const
{
    std::lock_guard lock(m_pipe->mutex);
    return m_pipe->open[0] && m_pipe->open[1];
}

void InProcessMessageChannel::setWakeup(Wakeup wakeup)
{
    auto shared = std::make_shared<const Wakeup>(std::move(wakeup));
    std::lock_guard lock(m_pipe->mutex);
    m_pipe->wakeup[m_side] = std::move(shared);
}

} // namespace xqj::common::transport
