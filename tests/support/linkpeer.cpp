/*
 * Runs one peer over a transport link: a new connection triggers a Hello, and the matching reply
 * from the broker marks the peer registered. Outgoing messages are wrapped with this peer's id and
 * sent under the current generation. Incoming ones must carry that generation; they are then
 * unwrapped, echoed if wanted, recorded and passed to the handler.
 */
#include "tests/support/linkpeer.h"

using namespace xqj::common::transport;

LinkPeer::LinkPeer(std::unique_ptr<BrokerEndpoint> endpoint, std::uint64_t payloadSize,
                   xqj::utils::AsyncUpdater::PostFunction post)
    : m_id(makeNodeId())
{
    m_link = std::make_unique<TransportLink>(
        std::move(endpoint), TransportLink::Peer,
        [this](ConnectionEvent event, std::uint64_t generation, Message message) {
            onEvent(event, generation, std::move(message));
        },
        payloadSize, std::move(post));
}

LinkPeer::~LinkPeer()
{
    // The link's callback captures this, so the link goes while the members that callback uses
    // still exist.
    m_link.reset();
}

bool LinkPeer::sendTo(std::int64_t destination, Message message)
{
    // Counting up first keeps 0 free to mean "no id"; a reply without an id stays without one.
    if (message.id == 0 && message.replyTo == 0)
        message.id = ++m_nextId;
    return m_link->send(m_generation, wrapEnvelope(std::move(message), destination, m_id));
}

void LinkPeer::onEvent(ConnectionEvent event, std::uint64_t generation, Message message)
{
    events.push_back(event);
    switch (event) {
    case ConnectionEvent::Connected: {
        m_generation = generation;
        m_registered = false;
        Message hello;
        hello.tag = Hello;
        hello.id = m_helloId = ++m_nextId;
        sendTo(std::int64_t(BrokerPeerId), std::move(hello));
        return;
    }
    case ConnectionEvent::Disconnected:
        // A late disconnect of an older connection must not reset the newer one.
        if (generation == m_generation) {
            m_generation = 0;
            m_registered = false;
        }
        return;
    case ConnectionEvent::TimerFired: return;
    case ConnectionEvent::MessageReceived: break;
    }
    if (generation != m_generation)
        return;
    std::optional<TransportMessage> routed = parseEnvelope(std::move(message));
    if (!routed) {
        ++unparsed;
        return;
    }
    if (routed->source == BrokerPeerId && routed->tag == Hello && routed->replyTo == m_helloId)
        m_registered = true;
    // Replies are not echoed, otherwise two echoing peers would answer each other forever.
    if (m_echo && routed->source != BrokerPeerId && routed->replyTo == 0) {
        Message answer;
        answer.tag = routed->tag;
        answer.replyTo = routed->id;
        answer.id = ++m_nextId;
        answer.payload = routed->payload;
        sendTo(std::int64_t(routed->source), std::move(answer));
    }
    received.push_back(*routed);
    if (m_onMessage)
        m_onMessage(received.back());
}
