/*
 * Runs a BrokerHub over in-process channels, with the test supplying the time, so each pump() is
 * one step of the hub. A TestPeer holds one end of a channel and wraps what it sends in an
 * envelope. The hub holds the other end, registers the peer at its Hello, then routes its messages
 * or answers them itself. Joining and leaving change a versioned directory and cause PeersChanged
 * notices, which settle() drains so that they are not counted with the messages under test.
 */
#include "common/transport/brokerhub.h"
#include "common/transport/inprocessmessagechannel.h"

#include <QTest>

#include <memory>
#include <optional>

using namespace xqj::common::transport;

namespace {

// The limit of 8160 bytes includes the envelope, so the largest content a peer can send is
// PayloadLimit - EnvelopeSize.
constexpr std::uint64_t PayloadLimit = 8192 - 32;

// One peer's end of a channel to the hub under test.
struct TestPeer
{
    std::uint64_t id = 0;
    std::unique_ptr<InProcessMessageChannel> end;
    // Incremented before use, so the first automatic id is 101. The ids that tests pick
    // themselves, such as 42 or 77, stay below that and do not collide.
    std::uint64_t nextId = 100;

    // messageId and source are optional so that a test can send a 0 or a false source on purpose.
    // Left out, they become the next automatic id and the peer's own id.
    bool send(std::int64_t destination, std::uint32_t tag, Bytes payload = {}, std::uint64_t replyTo = 0,
              std::optional<std::uint64_t> messageId = {}, std::optional<std::uint64_t> source = {})
    {
        Message m{tag, messageId ? *messageId : ++nextId, replyTo, std::move(payload)};
        return end->send(wrapEnvelope(std::move(m), destination, source ? *source : id));
    }

    // Empties the channel. Whatever does not parse as an envelope is dropped without a trace, so
    // the counts taken from the result cover enveloped messages only.
    std::vector<TransportMessage> take()
    {
        std::vector<TransportMessage> out;
        Message m;
        while (end->receive(m)) {
            // m is moved from here and filled anew by the next receive().
            auto routed = parseEnvelope(std::move(m));
            if (routed)
                out.push_back(std::move(*routed));
        }
        return out;
    }

    bool open() const { return end->isOpen(); }
};

// Two little-endian 64-bit numbers, 16 bytes in all: the directory version the asker expects, then
// the id after which to continue.
Bytes listRequest(std::uint64_t expected, std::uint64_t cursor)
{
    Bytes out;
    appendLe64(out, expected);
    appendLe64(out, cursor);
    return out;
}

} // namespace

class tst_BrokerHub : public QObject
{
    Q_OBJECT
private slots:
    void helloRegistersAndIsAnsweredByTheBroker();
    void clientWithoutHelloIsClosedAtItsDeadline();
    void protocolViolationsCloseOnlyTheSender_data();
    void protocolViolationsCloseOnlyTheSender();
    void controlRequestsAnswerBrokerError_data();
    void controlRequestsAnswerBrokerError();
    void routesToOnePeerOrEveryOther();
    void unknownDestinationGetsBrokerErrorUnlessReplyOrBroadcast();
    void listPeersWalksTheAnnouncedPeersOfOneVersion();
    void removalTellsEveryOtherPeerOnce();
    void fullOutboxClosesTheSlowRecipientNotTheSender();

    // Qt Test calls this before each test function and each data row, so neither clients nor the
    // directory version carry over.
    void init() { m_hub = std::make_unique<BrokerHub>(PayloadLimit); }

private:
    TestPeer connect(std::uint64_t id, bool hello = true);
    // Pumps until nothing moves any more and empties what the peers received.
    void settle(std::initializer_list<TestPeer *> peers);
    std::unique_ptr<BrokerHub> m_hub;
    // Stays the same throughout. A test that needs a later time passes m_now plus an offset to
    // pump().
    std::int64_t m_now = 1000000;
};

// Without hello the hub has a client but no registered peer. With it, the new peer's answer and
// notice are drained here, while peers that joined earlier still hold a PeersChanged and need a
// settle() of their own.
TestPeer tst_BrokerHub::connect(std::uint64_t id, bool hello)
{
    auto pair = InProcessMessageChannel::makePair();
    m_hub->add(std::move(pair.second), m_now);
    TestPeer peer{id, std::move(pair.first)};
    if (hello) {
        peer.send(1, Hello);
        settle({&peer});
    }
    return peer;
}

// Three rounds are one more than the two that the tests give a request and its answer. The time
// stays at m_now, so no deadline passes meanwhile.
void tst_BrokerHub::settle(std::initializer_list<TestPeer *> peers)
{
    for (int i = 0; i < 3; ++i)
        m_hub->pump(m_now);
    for (TestPeer *p : peers)
        p->take();
}

void tst_BrokerHub::helloRegistersAndIsAnsweredByTheBroker()
{
    TestPeer peer = connect(7, false);
    const std::uint64_t before = m_hub->directoryVersion();
    QVERIFY(peer.send(1, Hello, {}, 0, 42));
    m_hub->pump(m_now);
    m_hub->pump(m_now);
    const auto answers = peer.take();
    // The answer, then the notice of the directory change the registration made.
    QCOMPARE(answers.size(), std::size_t(2));
    QCOMPARE(answers[1].tag, quint32(PeersChanged));
    QCOMPARE(answers[0].tag, quint32(Hello));
    // The answer has no id of its own. The 42 in replyTo is what ties it to the request.
    QCOMPARE(answers[0].id, quint64(0));
    QCOMPARE(answers[0].replyTo, quint64(42));
    QCOMPARE(answers[0].source, BrokerPeerId);
    QCOMPARE(answers[0].destination, std::int64_t(7));
    QVERIFY(answers[0].payload.empty());
    QCOMPARE(m_hub->directoryVersion(), before + 1);
    QVERIFY(peer.open());
}

void tst_BrokerHub::clientWithoutHelloIsClosedAtItsDeadline()
{
    TestPeer silent = connect(0, false);
    m_hub->pump(m_now + BrokerHub::HelloDeadlineMs - 1);
    QVERIFY(silent.open());
    // An absolute time on the scale of m_now, not the time left.
    QCOMPARE(m_hub->nextDeadline(m_now), m_now + BrokerHub::HelloDeadlineMs);
    // The deadline itself is already too late: one millisecond earlier the client was still open.
    m_hub->pump(m_now + BrokerHub::HelloDeadlineMs);
    QVERIFY(!silent.open());
    QCOMPARE(m_hub->clientCount(), std::size_t(0));
}

void tst_BrokerHub::protocolViolationsCloseOnlyTheSender_data()
{
    // Selects the case in the test's switch. Numbers below 6 are violations by an unregistered
    // client, those from 6 on need a Hello first, so a new row's number has to fall on the right
    // side.
    QTest::addColumn<int>("violation");
    QTest::newRow("message before Hello") << 0;
    QTest::newRow("Hello with reply id") << 1;
    QTest::newRow("Hello without id") << 2;
    QTest::newRow("Hello with payload") << 3;
    QTest::newRow("Hello for id 1") << 4;
    QTest::newRow("Hello for a taken id") << 5;
    QTest::newRow("no envelope") << 6;
    QTest::newRow("source not the registered id") << 7;
    QTest::newRow("control message that is a reply") << 8;
    QTest::newRow("control message without id") << 9;
    QTest::newRow("payload above the limit") << 10;
}

void tst_BrokerHub::protocolViolationsCloseOnlyTheSender()
{
    QFETCH(int, violation);
    // Has id 2, which the DATA cases use as their destination and case 5 tries to take a second
    // time.
    TestPeer bystander = connect(2);
    const bool needsHello = violation >= 6;
    TestPeer peer = connect(violation == 4 ? 1 : violation == 5 ? 2 : 3, needsHello);
    switch (violation) {
    case 0: peer.send(2, makeTag("DATA")); break;
    case 1: peer.send(1, Hello, {}, 5); break;
    case 2: peer.send(1, Hello, {}, 0, 0); break;
    case 3: peer.send(1, Hello, {1}); break;
    case 4:
    case 5: peer.send(1, Hello); break;
    // Goes straight to the channel, past wrapEnvelope(), so 30 zero bytes stand where the envelope
    // belongs.
    case 6: peer.end->send({makeTag("DATA"), 1, 0, Bytes(30, 0)}); break;
    // The envelope claims source 9 while the channel is registered as 3.
    case 7: peer.send(2, makeTag("DATA"), {}, 0, {}, 9); break;
    case 8: peer.send(1, Announce, {}, 3); break;
    case 9: peer.send(1, Announce, {}, 0, 0); break;
    // With its envelope this comes to PayloadLimit + 1, or 8161 bytes: the smallest size that is
    // too large.
    case 10: peer.send(2, makeTag("DATA"), Bytes(PayloadLimit - EnvelopeSize + 1)); break;
    }
    m_hub->pump(m_now);
    m_hub->pump(m_now);
    QVERIFY(!peer.open());
    QVERIFY(bystander.open());
    // From case 6 on the peer did register, so the bystander rightly holds a PeersChanged and
    // cannot be checked for silence.
    if (!needsHello)
        QVERIFY(bystander.take().empty()); // it never was in the directory
}

// Unlike the violations above, these requests cost the peer an error answer but not its channel.
// The sizes sit next to the accepted ones: 128 bytes for a description, 16 for ListPeers.
void tst_BrokerHub::controlRequestsAnswerBrokerError_data()
{
    QTest::addColumn<quint32>("tag");
    QTest::addColumn<int>("payloadSize");
    QTest::newRow("second Hello") << quint32(Hello) << 0;
    QTest::newRow("description of 129 bytes") << quint32(Announce) << 129;
    QTest::newRow("ListPeers of 15 bytes") << quint32(ListPeers) << 15;
    QTest::newRow("ListPeers of 17 bytes") << quint32(ListPeers) << 17;
    QTest::newRow("PeersChanged from a peer") << quint32(PeersChanged) << 0;
    QTest::newRow("unknown tag") << makeTag("WHAT") << 0;
}

void tst_BrokerHub::controlRequestsAnswerBrokerError()
{
    QFETCH(quint32, tag);
    QFETCH(int, payloadSize);
    TestPeer peer = connect(5);
    // The id must not be 0, since a control message without an id would close the channel instead
    // of being answered.
    QVERIFY(peer.send(1, tag, Bytes(std::size_t(payloadSize)), 0, 77));
    m_hub->pump(m_now);
    m_hub->pump(m_now);
    const auto answers = peer.take();
    QCOMPARE(answers.size(), std::size_t(1));
    QCOMPARE(answers[0].tag, quint32(BrokerError));
    QCOMPARE(answers[0].replyTo, quint64(77));
    QCOMPARE(answers[0].source, BrokerPeerId);
    QVERIFY(peer.open());
}

void tst_BrokerHub::routesToOnePeerOrEveryOther()
{
    TestPeer a = connect(2), b = connect(3), c = connect(4);
    // Each later arrival sent a notice to the peers before it: a has two waiting and b one.
    settle({&a, &b, &c});

    QVERIFY(a.send(3, makeTag("PING"), {'x'}, 0, 11));
    m_hub->pump(m_now);
    m_hub->pump(m_now);
    auto atB = b.take();
    QCOMPARE(atB.size(), std::size_t(1));
    QCOMPARE(atB[0].source, quint64(2));
    QCOMPARE(atB[0].destination, std::int64_t(3));
    QCOMPARE(atB[0].id, quint64(11));
    QCOMPARE(atB[0].payload, Bytes{'x'});
    QVERIFY(c.take().empty());
    QVERIFY(a.take().empty());

    // The hub leaves the destination at AllPeers instead of filling in each recipient's id, so a
    // recipient can tell a broadcast from a direct message. The sender gets no copy.
    QVERIFY(b.send(AllPeers, makeTag("NEWS"), {'n'}));
    m_hub->pump(m_now);
    m_hub->pump(m_now);
    for (TestPeer *p : {&a, &c}) {
        const auto got = p->take();
        QCOMPARE(got.size(), std::size_t(1));
        QCOMPARE(got[0].destination, AllPeers);
        QCOMPARE(got[0].source, quint64(3));
    }
    QVERIFY(b.take().empty());
}

void tst_BrokerHub::unknownDestinationGetsBrokerErrorUnlessReplyOrBroadcast()
{
    TestPeer alone = connect(2);
    QVERIFY(alone.send(99, makeTag("PING"), {}, 0, 21)); // a request to nobody
    QVERIFY(alone.send(99, makeTag("PONG"), {}, 5));     // a reply to nobody
    QVERIFY(alone.send(AllPeers, makeTag("NEWS")));      // a broadcast with nobody else
    m_hub->pump(m_now);
    m_hub->pump(m_now);
    const auto answers = alone.take();
    // Three undeliverable messages, one error: replyTo 21 shows that it belongs to the request.
    // The reply and the broadcast vanish silently.
    QCOMPARE(answers.size(), std::size_t(1));
    QCOMPARE(answers[0].tag, quint32(BrokerError));
    QCOMPARE(answers[0].replyTo, quint64(21));
    QVERIFY(alone.open());
}

void tst_BrokerHub::listPeersWalksTheAnnouncedPeersOfOneVersion()
{
    TestPeer asker = connect(9);
    TestPeer quiet = connect(4);
    // Joined out of order, 3 after 9 and 4, while the walk below still expects 3 before 12: peers
    // are listed by id, not by arrival.
    TestPeer first = connect(3), second = connect(12);
    QVERIFY(first.send(1, Announce, {'t', '1'}));
    QVERIFY(second.send(1, Announce, Bytes(128, 'd')));
    QVERIFY(asker.send(1, Announce, {'m', 'e'}));
    settle({&asker, &quiet, &first, &second});
    // Read after settle(), when the three announcements have been handled. Every answer below must
    // carry this number, even the one to a request with an old version.
    const std::uint64_t version = m_hub->directoryVersion();

    struct Step
    {
        // next is the id of the peer described and serves as the cursor of the following request;
        // 0 ends the walk. An expected version of 0 starts a walk without knowing the current one.
        std::uint64_t expected, cursor, next;
        Bytes description;
    };
    const std::vector<Step> walk = {
        {0, 0, 3, {'t', '1'}}, // unannounced 4 and the asker 9 are skipped
        {version, 3, 12, Bytes(128, 'd')},
        {version, 12, 0, {}},
        {version - 1, 0, 0, {}}, // an old version lists nothing
    };
    for (const Step &step : walk) {
        QVERIFY(asker.send(1, ListPeers, listRequest(step.expected, step.cursor), 0, 50));
        m_hub->pump(m_now);
        m_hub->pump(m_now);
        const auto answers = asker.take();
        QCOMPARE(answers.size(), std::size_t(1));
        QCOMPARE(answers[0].tag, quint32(ListPeers));
        QCOMPARE(answers[0].replyTo, quint64(50));
        const Bytes &p = answers[0].payload;
        // The answer starts with the version and the next id, 8 bytes each, so a shorter one must
        // stop here before the reads below run past its end.
        QVERIFY(p.size() >= 16);
        QCOMPARE(readLe64(p.data()), version);
        QCOMPARE(readLe64(p.data() + 8), step.next);
        QCOMPARE(Bytes(p.begin() + 16, p.end()), step.description);
    }
    Q_UNUSED(quiet);
}

void tst_BrokerHub::removalTellsEveryOtherPeerOnce()
{
    TestPeer a = connect(2), b = connect(3);
    // Held by pointer so that the peer can be destroyed in the middle of the test.
    auto leaver = std::make_unique<TestPeer>(connect(4));
    settle({&a, &b});
    leaver.reset(); // its channel closes
    // Still the old version although the channel is closed: the hub notices the departure in the
    // next pump().
    const std::uint64_t before = m_hub->directoryVersion();
    m_hub->pump(m_now);
    QCOMPARE(m_hub->clientCount(), std::size_t(2));
    QCOMPARE(m_hub->directoryVersion(), before + 1);
    // More rounds than delivery needs, so a repeated notice would show up in the count of 1.
    for (int i = 0; i < 3; ++i)
        m_hub->pump(m_now);
    for (TestPeer *p : {&a, &b}) {
        const auto got = p->take();
        QCOMPARE(got.size(), std::size_t(1));
        QCOMPARE(got[0].tag, quint32(PeersChanged));
        QCOMPARE(got[0].id, quint64(0));
        QCOMPARE(got[0].replyTo, quint64(0));
        QCOMPARE(got[0].source, BrokerPeerId);
        // Each notice is addressed to its recipient by id, unlike a peer's broadcast, which keeps
        // AllPeers.
        QCOMPARE(got[0].destination, std::int64_t(p->id));
    }
}

void tst_BrokerHub::fullOutboxClosesTheSlowRecipientNotTheSender()
{
    TestPeer sender = connect(2), slow = connect(3);
    settle({&sender, &slow});
    // The slow peer never reads: its channel takes 64, then its outbox at the hub 64 more.
    for (int round = 0; round < 3; ++round) {
        // 50 fit into the sender's own channel, which the pumps empty again before the next round.
        // After two rounds the slow peer has 64 in its channel and 36 in the outbox; the third
        // brings the total to 150, above the 128 that fit.
        for (int i = 0; i < 50; ++i)
            QVERIFY(sender.send(3, makeTag("DATA"), {'d'}));
        m_hub->pump(m_now);
        m_hub->pump(m_now);
    }
    QVERIFY(!slow.open());
    QVERIFY(sender.open());
    QCOMPARE(m_hub->clientCount(), std::size_t(1));
}

// No application object is created, so nothing in these tests may depend on an event loop.
QTEST_APPLESS_MAIN(tst_BrokerHub)
#include "tst_brokerhub.moc"
