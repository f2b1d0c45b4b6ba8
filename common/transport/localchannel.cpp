/*
 * Turns a pipe connection that delivers packets into a channel of whole messages. An Inbox, shared
 * by the Channel and the connection's callbacks, holds the state: incoming packets go through
 * onPacket to handlePacket, which settles the handshake and then queues decoded messages for
 * receive(). Outgoing messages skip the queue and go straight to the connection. The connection is
 * built with its callbacks before attach() hands it to the channel, so the Inbox must cope with
 * packets that arrive while it has no connection yet. Once set, failed and closed are not cleared,
 * so such a channel cannot be reused.
 */
#include "common/transport/localchannel.h"

#include "common/security/codeidentity.h"
#include "common/transport/pipelistener.h"
#include "common/transport/pipetransport.h"
#include "common/transport/transporterrors.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace xqj::common::transport {

namespace {

// The state a channel shares with the callbacks of its connection.
struct Inbox
{
    // Null without a factory. Set before the callbacks exist and not replaced afterwards, which
    // lets verifyPeer read it without the mutex.
    std::unique_ptr<LocalChannelPolicy> policy;
    Bytes firstPacket;

    std::mutex mutex;
    // Signalled when a message leaves a full queue, or the channel closes, for a waiting reader.
    std::condition_variable room;
    // Owned by Channel::m_connection; null before attach() and after close().
    LocalConnection *connection = nullptr;
    // A handshake reply produced before attach(), which sends it after firstPacket.
    std::optional<Bytes> storedReply;
    std::deque<Message> queue;
    std::size_t queuedBytes = 0;
    bool authenticated = false;
    bool failed = false;
    bool closed = false;
    bool readerWaiting = false;
    std::shared_ptr<const Wakeup> wakeup;
    std::shared_ptr<const Wakeup> messageWakeup;

    void onPacket(Bytes packet);
    void onDisconnect();
    // Under the mutex, after a message was taken or the channel closed.
    void madeRoom();

private:
    // Under the mutex (released while it waits for room); throws the handshake texts.
    void handlePacket(std::unique_lock<std::mutex> &lock, Bytes &packet);
    bool fits(std::size_t payloadSize) const;
    void notify(std::unique_lock<std::mutex> &lock, bool onlyQueued = false);
};

// Releases the lock before calling, since the callback may call receive() or isOpen(), which take
// the same mutex. messageWakeup is used only for a plain new message; when it is unset or empty,
// wakeup stands in.
void Inbox::notify(std::unique_lock<std::mutex> &lock, bool onlyQueued)
{
    const std::shared_ptr<const Wakeup> w = onlyQueued && messageWakeup && *messageWakeup ? messageWakeup : wakeup;
    lock.unlock();
    if (w && *w)
        (*w)();
}

void Inbox::onPacket(Bytes packet)
{
    std::unique_lock lock(mutex);
    if (closed || failed)
        return;
    const bool wasAuthenticated = authenticated;
    // Taken before a possible wait for room: if the queue held 64, the owner took one and this
    // message refilled it to 64, it did not grow and the general wakeup runs.
    const std::size_t queued = queue.size();
    try {
        handlePacket(lock, packet);
    } catch (...) {
        failed = true;
    }
    // A message of an open channel changes nothing but the queue.
    notify(lock, wasAuthenticated && authenticated && !failed && queue.size() > queued);
}

void Inbox::onDisconnect()
{
    std::unique_lock lock(mutex);
    // Messages already queued stay readable, because receive() checks closed and not failed.
    failed = true;
    notify(lock);
}

void Inbox::madeRoom()
{
    if (readerWaiting)
        room.notify_all();
}

bool Inbox::fits(std::size_t payloadSize) const
{
    // An exact fit is allowed: 4194000 bytes queued plus 304 gives the limit of 4194304, while 305
    // would not fit.
    return queue.size() < MaxQueuedMessages && queuedBytes + payloadSize <= MaxQueuedBytes;
}

void Inbox::handlePacket(std::unique_lock<std::mutex> &lock, Bytes &packet)
{
    if (policy && !packet.empty() && packet[0] == HandshakeMarker) {
        // Once authenticated, a further handshake packet is a violation, so the policy's verdict
        // cannot be reopened.
        if (authenticated || packet.size() > MaxHandshakePacket)
            throw std::runtime_error(errors::UnexpectedHandshake);
        const Bytes payload(packet.begin() + 1, packet.end());
        const std::optional<HandshakeResult> result = policy->onHandshake(payload);
        if (!result)
            throw std::runtime_error(errors::HandshakeRejected);
        if (result->reply) {
            Bytes reply = wrapHandshake(*result->reply);
            if (connection) {
                if (!connection->send(std::move(reply)))
                    throw std::runtime_error(errors::HandshakeSendFailed);
            } else {
                // There is room for one reply only: a second one before attach() fails the
                // channel.
                if (storedReply)
                    throw std::runtime_error(errors::HandshakeReplyOverflow);
                storedReply = std::move(reply);
            }
        }
        // May stay false, so a handshake can take several packets.
        authenticated = result->authenticated;
        return;
    }
    // Without a policy the peer's first empty packet is the whole handshake; anything else before
    // it yields no message below and fails the channel.
    if (!policy && packet.empty() && !authenticated) {
        authenticated = true;
        return;
    }
    std::optional<Message> message = authenticated ? decodeMessage(packet) : std::nullopt;
    if (!message || (policy && !policy->allowMessage(*message))) {
        failed = true;
        return;
    }
    if (!fits(message->payload.size())) {
        // The owner takes messages under a lock that another thread may hold for a moment: a
        // burst is held back here (and in the pipe behind it) before it counts as an overflow.
        readerWaiting = true;
        room.wait_for(lock, std::chrono::milliseconds(FullInboxWaitMs),
                      [&] { return closed || failed || fits(message->payload.size()); });
        readerWaiting = false;
        // close() may have ended the wait; the message is then discarded rather than queued.
        if (closed || failed)
            return;
        if (!fits(message->payload.size())) {
            failed = true;
            return;
        }
    }
    queuedBytes += message->payload.size();
    queue.push_back(std::move(*message));
}

Callbacks callbacksFor(const std::shared_ptr<Inbox> &inbox, PeerVerifier verifier)
{
    Callbacks callbacks;
    // Each callback shares ownership of the inbox, so a late packet finds it alive. The inbox
    // points back to the connection with a raw pointer, so no ownership cycle arises.
    callbacks.onPacket = [inbox](Bytes packet) { inbox->onPacket(std::move(packet)); };
    callbacks.onDisconnect = [inbox](DisconnectReason) { inbox->onDisconnect(); };
    if (verifier || inbox->policy) {
        callbacks.verifyPeer = [inbox, verifier = std::move(verifier)](const security::CodeIdentity &identity) {
            // Both must agree, and the policy is not asked when the verifier refuses.
            return (!verifier || verifier(identity)) && (!inbox->policy || inbox->policy->verifyPeer(identity));
        };
    }
    return callbacks;
}

std::shared_ptr<Inbox> makeInbox(const PolicyFactory &factory)
{
    auto inbox = std::make_shared<Inbox>();
    if (factory) {
        inbox->policy = factory();
        if (!inbox->policy)
            throw std::runtime_error(errors::NoPolicy);
        inbox->firstPacket = wrapHandshake(inbox->policy->initialHandshake());
    }
    return inbox;
}

class Channel final : public LocalMessageChannel
{
public:
    explicit Channel(std::shared_ptr<Inbox> inbox)
        : m_inbox(std::move(inbox))
    {}

    ~Channel() override
    {
        close();
        m_connection.reset();
    }

    void attach(std::unique_ptr<LocalConnection> connection)
    {
        m_connection = std::move(connection);
        // Held across both sends: a packet arriving now blocks in onPacket until the first packet
        // was sent, so no handshake reply can overtake it.
        std::unique_lock lock(m_inbox->mutex);
        m_inbox->connection = m_connection.get();
        bool ok = m_connection->send(m_inbox->firstPacket);
        if (ok && m_inbox->storedReply)
            ok = m_connection->send(std::move(*m_inbox->storedReply));
        m_inbox->storedReply.reset();
        if (!ok)
            m_inbox->failed = true;
    }

    bool send(const Message &message) override
    {
        if (message.payload.size() > MaxPayload)
            return false;
        LocalConnection *connection = nullptr;
        {
            std::lock_guard lock(m_inbox->mutex);
            if (!m_inbox->authenticated || m_inbox->closed || m_inbox->failed || !m_inbox->connection
                || !m_inbox->connection->isConnected())
                return false;
            connection = m_inbox->connection;
        }
        // Sent outside the mutex so that incoming packets can still be queued. The pointer stays
        // valid during a concurrent close(), since the object is freed only in the destructor.
        return connection->send(encodeMessage(message));
    }

    bool receive(Message &message) override
    {
        std::lock_guard lock(m_inbox->mutex);
        if (m_inbox->queue.empty() || m_inbox->closed)
            return false;
        message = std::move(m_inbox->queue.front());
        m_inbox->queue.pop_front();
        m_inbox->queuedBytes -= message.payload.size();
        m_inbox->madeRoom();
        return true;
    }

    bool isOpen() const override
    {
        std::lock_guard lock(m_inbox->mutex);
        // False also while the handshake is still running, and possibly with messages left to
        // receive.
        return m_inbox->authenticated && !m_inbox->closed && !m_inbox->failed && m_inbox->connection
            && m_inbox->connection->isConnected();
    }

    void setWakeup(Wakeup wakeup) override
    {
        auto shared = std::make_shared<const Wakeup>(std::move(wakeup));
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->wakeup = std::move(shared);
    }

    void setMessageWakeup(Wakeup wakeup) override
    {
        auto shared = std::make_shared<const Wakeup>(std::move(wakeup));
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->messageWakeup = std::move(shared);
    }

    void close() override
    {
        LocalConnection *connection = nullptr;
        {
            std::lock_guard lock(m_inbox->mutex);
            m_inbox->closed = true;
            connection = m_inbox->connection;
            // Ends a wait in handlePacket at once; otherwise closing could last up to
            // FullInboxWaitMs.
            m_inbox->madeRoom();
        }
        // Outside the inbox mutex: the reader thread may be waiting for it, and this joins it.
        if (connection)
            connection->close();
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->connection = nullptr;
        m_inbox->queue.clear();
        m_inbox->queuedBytes = 0;
    }

private:
    std::shared_ptr<Inbox> m_inbox;
    std::unique_ptr<LocalConnection> m_connection;
};

class Listener final : public LocalMessageListener
{
public:
    Listener(std::string_view endpointId, AcceptCallback accept, std::function<void()> onFailed)
        : m_listener(endpointId, std::move(accept), std::move(onFailed))
    {}
    void stop() override { m_listener.stop(); }
    bool failed() const override { return m_listener.failed(); }

private:
    PipeListener m_listener;
};

} // namespace

std::unique_ptr<LocalMessageChannel> connectLocal(std::string_view endpointId, bool serverMode, PeerVerifier verifier,
                                                  PolicyFactory policyFactory)
{
    std::shared_ptr<Inbox> inbox = makeInbox(policyFactory);
    auto channel = std::make_unique<Channel>(inbox);
    // If opening the pipe throws, the channel is destroyed with no connection attached, and its
    // close() has nothing to shut.
    auto connection = std::make_unique<PipeTransport>(
        endpointId, serverMode ? PipeTransport::Mode::Server : PipeTransport::Mode::Client,
        callbacksFor(inbox, std::move(verifier)));
    channel->attach(std::move(connection));
    return channel;
}

std::unique_ptr<LocalMessageListener> listenLocal(std::string_view endpointId, ChannelAcceptCallback accept,
                                                  PeerVerifier verifier, PolicyFactory policyFactory,
                                                  std::function<void()> onFailed)
{
    if (!accept)
        throw std::invalid_argument(errors::NoAcceptCallback);
    AcceptCallback acceptFor = [accept = std::move(accept), verifier = std::move(verifier),
                                policyFactory = std::move(policyFactory)](ConnectionFactory factory) {
        // Runs for every accepted client, so each gets an inbox of its own and a separate call of
        // the policy factory.
        std::shared_ptr<Inbox> inbox = makeInbox(policyFactory);
        auto channel = std::make_unique<Channel>(inbox);
        channel->attach(factory(callbacksFor(inbox, verifier)));
        // The peer's handshake may not have arrived yet, so isOpen() can still be false here.
        accept(std::move(channel));
    };
    return std::make_unique<Listener>(endpointId, std::move(acceptFor), std::move(onFailed));
}

} // namespace xqj::common::transport
