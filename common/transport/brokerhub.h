#pragma once

#include "common/transport/messagechannel.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace xqj::common::transport {

// The broker of an endpoint: takes the channels peers opened to it, registers each peer's id
// (Hello), keeps the directory of peers and their descriptions (Announce, ListPeers), routes
// every other message to its destination and tells every peer when the directory changed
// (PeersChanged). A protocol violation closes only the offending client. No lock of its own:
// it runs under the transport worker's mutex, on the worker thread or on the thread of a
// client's channel that found the worker free.
class BrokerHub
{
public:
    static constexpr std::size_t MaxClients = 2048;
    static constexpr std::size_t MaxPeers = 2048;
    static constexpr std::size_t MaxOutbox = 64;
    static constexpr std::size_t MaxReceivePerPump = 64;
    static constexpr std::int64_t HelloDeadlineMs = 10000;

    // `payloadLimit`: the largest message payload, envelope included; larger ones close their
    // sender. `wakeup` goes to every client's channel, and `messageWakeup`, where given, as the
    // channel's wake-up for a message.
    BrokerHub(std::uint64_t payloadLimit, Wakeup wakeup = {}, Wakeup messageWakeup = {});
    ~BrokerHub();

    BrokerHub(const BrokerHub &) = delete;
    BrokerHub &operator=(const BrokerHub &) = delete;

    // Takes a channel a peer opened; dropped when empty or when MaxClients are connected. The
    // peer must register within HelloDeadlineMs.
    void add(std::unique_ptr<MessageChannel> channel, std::int64_t now);

    // One pass over every client: send what waits, read what arrived, apply the rules. The
    // channels of clients closed on the way are destroyed, or handed to `closedChannels` when
    // given (a channel's own thread must not destroy it).
    void pump(std::int64_t now, std::vector<std::unique_ptr<MessageChannel>> *closedChannels = nullptr);

    // When the hub needs the next pump even if no channel has news: now when a client had more
    // to read, soon when messages wait to be sent, else the first registration deadline; 0 = never.
    std::int64_t nextDeadline(std::int64_t now) const;

    std::uint64_t directoryVersion() const { return m_version; }
    std::size_t clientCount() const { return m_clients.size(); }

private:
    struct Client
    {
        std::unique_ptr<MessageChannel> channel;
        std::uint64_t id = 0; // 0 until Hello succeeded
        std::deque<Message> outbox;
        std::int64_t deadline = 0;
        bool closed = false;
        bool noticePending = false;
    };

    struct DirectoryEntry
    {
        bool announced = false;
        Bytes description;
    };

    // Hands what waits for the client to its channel while it takes it.
    void flush(Client &client);
    void handle(Client &client, Message &&message);
    void handleControl(Client &client, const Message &message, std::uint64_t source);
    void route(Client &sender, Message &&message, std::int64_t destination);
    void enqueue(Client &client, Message &&message);
    void reply(Client &client, const Message &request, std::uint64_t requester, Message answer);
    void close(Client &client);
    bool registerPeer(std::uint64_t id);
    void unregisterPeer(std::uint64_t id);

    const std::uint64_t m_payloadLimit;
    const std::shared_ptr<const Wakeup> m_wakeup;
    const std::shared_ptr<const Wakeup> m_messageWakeup;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::unordered_map<std::uint64_t, Client *> m_byId;
    std::map<std::uint64_t, DirectoryEntry> m_directory;
    std::uint64_t m_version = 1;
    bool m_moreToRead = false;
};

} // namespace xqj::common::transport
