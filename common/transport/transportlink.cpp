/*
 * Builds the shared Connection record of a link, registers it with the worker and passes nearly
 * every later call on together with that record. The link keeps nothing but the two shared
 * pointers, so queues, timers and channel state are reached through the worker.
 */
#include "common/transport/transportlink.h"

#include "common/transport/transportworker.h"

#include <random>
#include <stdexcept>

#include <unistd.h>

namespace xqj::common::transport {

TransportLink::TransportLink(std::unique_ptr<BrokerEndpoint> endpoint, Role role, EventCallback onEvent,
                             std::uint64_t payloadSize, utils::AsyncUpdater::PostFunction post)
{
    if (!endpoint)
        throw std::invalid_argument("A transport link needs an endpoint");
    auto connection = std::make_shared<Connection>();
    connection->endpoint = std::move(endpoint);
    connection->role = role;
    // Guards an unsigned subtraction: a payloadSize of 4096 gives a limit of 4064, while 20 gives
    // 0 instead of wrapping round to a huge limit.
    connection->payloadLimit = payloadSize > PayloadOverhead ? payloadSize - PayloadOverhead : 0;
    connection->leaseId = makeNodeId();
    if (onEvent)
        connection->callback = std::make_shared<const EventCallback>(std::move(onEvent));
    m_worker = Worker::instance();
    m_worker->add(connection, std::move(post));
    m_connection = std::move(connection);
}

TransportLink::~TransportLink()
{
    close();
}

bool TransportLink::send(std::uint64_t generation, Message message)
{
    return m_worker->send(*m_connection, generation, std::move(message));
}

void TransportLink::setTimer(std::int64_t deadlineMs)
{
    m_worker->setTimer(*m_connection, deadlineMs);
}

void TransportLink::requestReset(std::uint64_t generation)
{
    m_worker->requestReset(*m_connection, generation);
}

void TransportLink::close()
{
    m_worker->remove(m_connection);
}

std::uint64_t TransportLink::leaseId() const
{
    return m_connection->leaseId;
}

std::size_t TransportLink::queuedEvents() const
{
    return m_worker->queuedEvents(*m_connection);
}

std::uint64_t makeNodeId()
{
    std::random_device random;
    // Clearing bit 31 keeps the whole id positive when it is cast to std::int64_t for use as a
    // peer address. A random 0x80000000 becomes 1 here, so process 4242 would get the id
    // 0x100001092.
    const std::uint64_t high = (std::uint64_t(random()) | 1u) & 0x7fffffffu;
    return high << 32 | std::uint32_t(::getpid());
}

} // namespace xqj::common::transport
