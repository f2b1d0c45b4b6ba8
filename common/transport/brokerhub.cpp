/*
 * Plays the broker for a set of client channels: it admits peers, keeps their directory and
 * forwards their messages. Work happens in pump(), which reads each channel, lets handle() answer
 * or route the message into outboxes, flushes those and then sweeps out closed clients. A client
 * has id 0 until its Hello is accepted, and after that it may speak under that id alone. Directory
 * changes raise a version number, which drives the change notices and lets a listing peer notice
 * that its listing is stale.
 */
#include "common/transport/brokerhub.h"

#include <algorithm>

namespace xqj::common::transport {

namespace {

// How soon to try again when a channel refused what waits for it.
constexpr std::int64_t BacklogRetryMs = 2;

Message control(std::uint32_t tag, Bytes payload = {})
{
    Message m;
    m.tag = tag;
    m.payload = std::move(payload);
    return m;
}

} // namespace

BrokerHub::BrokerHub(std::uint64_t payloadLimit, Wakeup wakeup, Wakeup messageWakeup)
    : m_payloadLimit(payloadLimit)
    , m_wakeup(std::make_shared<const Wakeup>(std::move(wakeup)))
    , m_messageWakeup(std::make_shared<const Wakeup>(std::move(messageWakeup)))
{}

BrokerHub::~BrokerHub() = default;

void BrokerHub::add(std::unique_ptr<MessageChannel> channel, std::int64_t now)
{
    // A refused channel is destroyed on return. Closed clients count towards the limit until the
    // next sweep.
    if (!channel || m_clients.size() >= MaxClients)
        return;
    if (*m_wakeup)
        channel->setWakeup(*m_wakeup);
    if (*m_messageWakeup)
        channel->setMessageWakeup(*m_messageWakeup);
    auto client = std::make_unique<Client>();
    client->channel = std::move(channel);
    client->deadline = now + HelloDeadlineMs;
    m_clients.push_back(std::move(client));
}

void BrokerHub::pump(std::int64_t now, std::vector<std::unique_ptr<MessageChannel>> *closedChannels)
{
    const std::uint64_t versionBefore = m_version;
    // Cleared on each pump, so nextDeadline() reflects the latest round.
    m_moreToRead = false;
    for (const auto &owned : m_clients) {
        Client &client = *owned;
        if (client.closed)
            continue;
        flush(client);
        std::size_t received = 0;
        Message message;
        // The cap keeps one busy channel from starving the others. handle() may close the client,
        // hence the test before each receive.
        while (!client.closed && received < MaxReceivePerPump && client.channel->receive(message)) {
            ++received;
            handle(client, std::move(message));
        }
        // Reaching the cap may mean messages are left, and nextDeadline() then asks for another
        // pump at once.
        if (received == MaxReceivePerPump)
            m_moreToRead = true;
        if (!client.closed) {
            // A client without an id is judged by its Hello deadline, a registered one by whether
            // its channel is still open.
            if (client.id != 0 ? !client.channel->isOpen() : now >= client.deadline)
                close(client);
        }
    }

    // What was routed to clients whose turn had passed goes out now, not a pump later.
    for (const auto &owned : m_clients) {
        if (!owned->closed)
            flush(*owned);
    }

    // Remove the closed clients in one sweep; the others keep their order.
    std::vector<std::unique_ptr<Client>> removed;
    for (auto &owned : m_clients) {
        // The move leaves a null pointer behind, which the erase below removes.
        if (owned->closed)
            removed.push_back(std::move(owned));
    }
    std::erase(m_clients, nullptr);
    for (const auto &client : removed) {
        if (client->id != 0) {
            // m_byId holds plain pointers to the clients, so the entry must go before
            // removed.clear() frees them.
            m_byId.erase(client->id);
            unregisterPeer(client->id);
        }
        if (closedChannels)
            closedChannels->push_back(std::move(client->channel));
    }
    removed.clear();

    // Compared after the sweep so that departures count too. However many changes one pump makes,
    // each registered client gets a single pending notice.
    if (m_version != versionBefore) {
        for (const auto &client : m_clients) {
            if (client->id != 0)
                client->noticePending = true;
        }
    }
}

// Returns 0 when no timed work is waiting. With now = 1000, a backlog asks for 1002 and an
// unregistered client's deadline may be 1500; the earlier, 1002, wins.
std::int64_t BrokerHub::nextDeadline(std::int64_t now) const
{
    if (m_moreToRead)
        return now;
    std::int64_t next = 0;
    auto consider = [&next](std::int64_t t) { next = next == 0 ? t : std::min(next, t); };
    for (const auto &client : m_clients) {
        if (!client->outbox.empty() || client->noticePending)
            consider(now + BacklogRetryMs);
        if (client->id == 0)
            consider(client->deadline);
    }
    return next;
}

void BrokerHub::flush(Client &client)
{
    // Stops at the first refused message and leaves it in front, so the order is kept for the next
    // attempt.
    while (!client.outbox.empty() && client.channel->send(client.outbox.front()))
        client.outbox.pop_front();
    // The notice bypasses the outbox and takes no room in it; if refused, the flag stays set and a
    // later flush tries again.
    if (client.noticePending) {
        const Message notice = wrapEnvelope(control(PeersChanged), std::int64_t(client.id), BrokerPeerId);
        if (client.channel->send(notice))
            client.noticePending = false;
    }
}

void BrokerHub::close(Client &client)
{
    // Only marks the client: callers still hold references to it and pump() may be iterating over
    // m_clients, so the removal waits for the sweep.
    client.closed = true;
}

void BrokerHub::enqueue(Client &client, Message &&message)
{
    // A client that does not drain its outbox is closed rather than left with a gap in its
    // messages.
    if (client.outbox.size() >= MaxOutbox) {
        close(client);
        return;
    }
    client.outbox.push_back(std::move(message));
}

void BrokerHub::reply(Client &client, const Message &request, std::uint64_t requester, Message answer)
{
    // An answer has no id of its own, as nobody replies to it; replyTo carries the request's id so
    // the requester can match the two.
    answer.id = 0;
    answer.replyTo = request.id;
    enqueue(client, wrapEnvelope(std::move(answer), std::int64_t(requester), BrokerPeerId));
}

bool BrokerHub::registerPeer(std::uint64_t id)
{
    // Id 0 marks a client without a Hello, so it cannot be a peer's id. An id in use is refused
    // until its holder has been swept out.
    if (id < 2 || m_directory.size() >= MaxPeers || m_directory.count(id))
        return false;
    m_directory.emplace(id, DirectoryEntry{});
    ++m_version;
    return true;
}

void BrokerHub::unregisterPeer(std::uint64_t id)
{
    if (m_directory.erase(id))
        ++m_version;
}

void BrokerHub::handle(Client &client, Message &&message)
{
    if (message.payload.size() > m_payloadLimit) {
        close(client);
        return;
    }
    const std::optional<EnvelopeHeader> envelope = peekEnvelope(message);
    if (!envelope) {
        close(client);
        return;
    }
    if (client.id == 0) {
        // The first message must be a bare Hello: a request to the broker with an id and nothing
        // after the envelope. Anything else closes the channel without an answer.
        const bool hello = message.tag == Hello && envelope->destination == std::int64_t(BrokerPeerId)
            && message.replyTo == 0 && message.id != 0 && message.payload.size() == EnvelopeSize;
        if (!hello || !registerPeer(envelope->source)) {
            close(client);
            return;
        }
        client.id = envelope->source;
        m_byId[client.id] = &client;
        reply(client, message, client.id, control(Hello));
        return;
    }
    // Keeps a registered peer from speaking under another's id; route() relies on this when it
    // forwards the envelope unchanged.
    if (envelope->source != client.id) {
        close(client);
        return;
    }
    if (envelope->destination == std::int64_t(BrokerPeerId)) {
        // The broker takes requests only, and without an id its answer could not be matched.
        if (message.replyTo != 0 || message.id == 0) {
            close(client);
            return;
        }
        handleControl(client, message, envelope->source);
        return;
    }
    route(client, std::move(message), envelope->destination);
}

void BrokerHub::handleControl(Client &client, const Message &message, std::uint64_t source)
{
    // handle() has already found an envelope in the payload, so the subtraction cannot wrap.
    const std::uint8_t *inner = message.payload.data() + EnvelopeSize;
    const std::size_t innerSize = message.payload.size() - EnvelopeSize;
    switch (message.tag) {
    case Announce: {
        if (innerSize > MaxDescription)
            break;
        // The Hello created this entry. A repeated Announce replaces the description and raises
        // the version again.
        DirectoryEntry &entry = m_directory[client.id];
        entry.description.assign(inner, inner + innerSize);
        entry.announced = true;
        ++m_version;
        reply(client, message, source, control(Announce));
        return;
    }
    case ListPeers: {
        if (innerSize != ListPeersRequestSize)
            break;
        // Listing returns one peer per request, the next id above the cursor. With 5, 7 and 9
        // announced and 7 asking, cursor 0 gives 5, cursor 5 skips 7 and gives 9, and cursor 9
        // gives id 0, the end.
        const std::uint64_t expected = readLe64(inner);
        const std::uint64_t cursor = readLe64(inner + 8);
        const DirectoryEntry *next = nullptr;
        std::uint64_t nextId = 0;
        // An expected version of 0 accepts any. On a mismatch the answer also has id 0, but the
        // version sent with it differs from the expected one, which tells the requester to start
        // over.
        if (expected == 0 || expected == m_version) {
            for (auto it = m_directory.upper_bound(cursor); it != m_directory.end(); ++it) {
                if (it->second.announced && it->first != client.id) {
                    nextId = it->first;
                    next = &it->second;
                    break;
                }
            }
        }
        Bytes payload;
        appendLe64(payload, m_version);
        appendLe64(payload, nextId);
        if (next)
            payload.insert(payload.end(), next->description.begin(), next->description.end());
        reply(client, message, source, control(ListPeers, std::move(payload)));
        return;
    }
    default:
        // A second Hello, or a tag the broker does not know.
        break;
    }
    reply(client, message, source, control(BrokerError));
}

void BrokerHub::route(Client &sender, Message &&message, std::int64_t destination)
{
    // The message already carries the envelope a recipient must see: its source was checked
    // to be the sender's id, and the destination stays. So it is passed on as it came.
    const std::uint64_t requestId = message.id;
    // This and the id are read before the message may be moved away below.
    const bool isReply = message.replyTo != 0;
    bool delivered = false;
    if (destination == AllPeers) {
        for (const auto &client : m_clients) {
            // A broadcast skips its sender and clients not yet admitted; each recipient gets its
            // own copy.
            if (client.get() != &sender && client->id != 0 && !client->closed) {
                enqueue(*client, Message(message));
                delivered = true;
            }
        }
    } else {
        const auto it = m_byId.find(std::uint64_t(destination));
        if (it != m_byId.end() && !it->second->closed) {
            enqueue(*it->second, std::move(message));
            delivered = true;
        }
    }
    // Only a request to a single peer is answered with an error. A lost reply or a broadcast
    // without recipients is dropped silently.
    if (!delivered && !isReply && destination != AllPeers) {
        Message request;
        request.id = requestId;
        reply(sender, request, sender.id, control(BrokerError));
    }
}

} // namespace xqj::common::transport
