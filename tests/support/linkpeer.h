#pragma once

#include "common/transport/transportlink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The smallest peer on top of a transport link, for tests and benchmarks: registers its id
// with Hello on every connection, sends messages in envelopes and keeps what arrives. Its
// events run where the link posts them (by default the main thread's event loop).
class LinkPeer
{
public:
    using Message = xqj::common::transport::Message;
    using TransportMessage = xqj::common::transport::TransportMessage;
    using ConnectionEvent = xqj::common::transport::ConnectionEvent;

    explicit LinkPeer(std::unique_ptr<xqj::common::transport::BrokerEndpoint> endpoint,
                      std::uint64_t payloadSize = 65536, xqj::utils::AsyncUpdater::PostFunction post = {});
    ~LinkPeer();

    std::uint64_t id() const { return m_id; }
    std::uint64_t generation() const { return m_generation; }
    // The broker answered this connection's Hello.
    bool registered() const { return m_registered; }

    // Sends a message to a peer (or AllPeers, or the broker) with a fresh id unless one is set.
    bool sendTo(std::int64_t destination, Message message);
    // Answers every message from another peer that is not itself a reply with its payload.
    void setEcho(bool echo) { m_echo = echo; }
    // Called for every routed message after it was recorded.
    void setOnMessage(std::function<void(const TransportMessage &)> handler) { m_onMessage = std::move(handler); }

    std::vector<TransportMessage> received;
    std::vector<ConnectionEvent> events;
    int unparsed = 0;

    xqj::common::transport::TransportLink &link() { return *m_link; }

private:
    void onEvent(ConnectionEvent event, std::uint64_t generation, Message message);

    std::uint64_t m_id;
    std::uint64_t m_generation = 0;
    std::uint64_t m_nextId = 0;
    std::uint64_t m_helloId = 0;
    bool m_registered = false;
    bool m_echo = false;
    std::function<void(const TransportMessage &)> m_onMessage;
    std::unique_ptr<xqj::common::transport::TransportLink> m_link;
};
