// The transport peer among other peers of one process (an in-process domain): registration,
// the peer directory, requests and answers, kept messages, resets and stopping.
#include "common/transport/inprocessendpoint.h"
#include "common/transport/transportpeer.h"
#include "tests/support/linkpeer.h"
#include "tests/support/taskrunner.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <string>

#include <unistd.h>

using namespace xqj::common::transport;

namespace {

std::string uniqueName(const char *what)
{
    // The process id keeps test programs running at the same time apart, which matters for the
    // endpoint that is not in-process; the counter separates calls within one program. For process
    // 4321, a first call with "list" gives peer-test.list.4321.1.
    static int counter = 0;
    return std::string("peer-test.") + what + "." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// Peers made with the same domain name meet each other, so every test takes a fresh name and hands
// it to all of its peers.
TransportBackendConfig domainConfig(const std::string &domain)
{
    TransportBackendConfig config;
    config.kind = TransportBackendConfig::InProcess;
    config.domainName = domain;
    config.payloadSize = 65536;
    return config;
}

Bytes bytesOf(const char *text)
{
    // The terminating zero is not copied, so "right" becomes 5 bytes, and the text ends at its
    // first zero byte.
    return Bytes(text, text + std::strlen(text));
}

Message tagged(std::uint32_t tag, Bytes payload = {})
{
    // Only tag and payload are set. The peer supplies the id when it sends, which the addressing
    // test checks.
    Message message;
    message.tag = tag;
    message.payload = std::move(payload);
    return message;
}

const std::uint32_t kPing = makeTag("PING");
const std::uint32_t kNote = makeTag("NOTE");

} // namespace

// Tasks are started through a TaskRunner, whose result is an optional that stays empty until the
// task has finished. For request() there is a second optional inside: the outer one says that the
// wait is over, the inner one whether an answer came. The checks below depend on keeping the two
// apart.
class tst_TransportPeer : public QObject
{
    Q_OBJECT
private slots:
    void stoppedPeerFailsAtOnce();
    void peersListsAnnouncedOthersByAscendingId();
    void topicLength_data();
    void topicLength();
    void messagesBeforeTheHandlerAreKept();
    void unhandledMessages_data();
    void unhandledMessages();
    void answerFromAnotherPeerIsIgnored();
    void addressing();
    void stopEndsWaitsInBoundedTime();

private:
    // Waits until the peer is registered, announcing the topic.
    static bool announce(TaskRunner &runner, TransportPeer &peer, const char *topic)
    {
        // False can mean either that the time ran out or that the topic was refused. The result is
        // read only after has_value(), since dereferencing an empty optional is undefined.
        const auto done = runner.start(peer.registerTopic(bytesOf(topic)));
        return QTest::qWaitFor([&] { return done->has_value(); }, 20000) && **done;
    }
};

void tst_TransportPeer::stoppedPeerFailsAtOnce()
{
    TaskRunner runner;
    TransportBackendConfig config = domainConfig(uniqueName("stopped"));
    // A payload size of 0 leaves the peer without an endpoint, so it counts as stopped from the
    // start, without a call to stop().
    config.payloadSize = 0; // no endpoint for this
    auto peer = std::make_unique<TransportPeer>(config, runner.executor());
    QVERIFY(!peer->onMessage([](const TransportMessage &) {}));
    QVERIFY(!peer->onPeersChanged([] {}));
    // No waiting: every answer is there as soon as the task ran.
    const auto topic = runner.start(peer->registerTopic(bytesOf("t")));
    const auto list = runner.start(peer->peers());
    const auto answer = runner.start(peer->request(2, tagged(kPing), 60000));
    const auto sent = runner.start(peer->reply(2, tagged(kPing)));
    QCOMPARE(*topic, std::optional<bool>(false));
    QVERIFY(list->has_value() && (*list)->empty());
    // The request is over although it was given 60 seconds, and it holds no answer.
    QVERIFY(answer->has_value() && !answer->value());
    QCOMPARE(*sent, std::optional<bool>(false));

    // A subscription that outlives its peer does nothing when it goes.
    TransportPeer live(domainConfig(uniqueName("live")), runner.executor());
    auto subscription = live.onPeersChanged([] {});
    QVERIFY(subscription);
    peer.reset();
    // Stopped before the subscription is let go, so that letting go has to cope with a peer that
    // is no longer running.
    live.stop();
    subscription.reset();
}

void tst_TransportPeer::peersListsAnnouncedOthersByAscendingId()
{
    TaskRunner runner;
    const std::string domain = uniqueName("list");
    std::vector<std::unique_ptr<TransportPeer>> announced;
    // Each peer is registered before the next one is created, so all three topics are in the
    // directory when the list is asked for.
    for (int i = 0; i < 3; ++i) {
        announced.push_back(std::make_unique<TransportPeer>(domainConfig(domain), runner.executor()));
        QVERIFY(announce(runner, *announced.back(), ("topic-" + std::to_string(i)).c_str()));
    }
    // Registered without a topic: not in the directory.
    LinkPeer silent(makeInProcessEndpoint(domain));
    // Its absence from the list proves something only if it is registered by then.
    QTRY_VERIFY_WITH_TIMEOUT(silent.registered(), 20000);

    const auto list = runner.start(announced[1]->peers());
    QTRY_VERIFY_WITH_TIMEOUT(list->has_value(), 20000);
    std::vector<PeerInfo> expected;
    // The asking peer, number 1, is not in its own list, so only 0 and 2 are expected.
    for (int i : {0, 2})
        expected.push_back({announced[i]->id(), bytesOf(("topic-" + std::to_string(i)).c_str())});
    // Sorted by the ids actually given, so the test does not rely on ids following the order of
    // creation.
    std::sort(expected.begin(), expected.end(), [](const PeerInfo &a, const PeerInfo &b) { return a.id < b.id; });
    QCOMPARE(**list, expected);
}

void tst_TransportPeer::topicLength_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announced");
    // The limit is inclusive: 128 bytes are announced, and one more makes registerTopic() answer
    // false.
    QTest::newRow("128 bytes") << 128 << true;
    QTest::newRow("129 bytes") << 129 << false;
}

void tst_TransportPeer::topicLength()
{
    QFETCH(int, size);
    QFETCH(bool, announced);
    TaskRunner runner;
    const std::string domain = uniqueName("topic");
    TransportPeer peer(domainConfig(domain), runner.executor());
    TransportPeer lister(domainConfig(domain), runner.executor());
    // The lister is registered first, so that its view of the directory can be asked for whichever
    // way the topic under test goes.
    QVERIFY(announce(runner, lister, "lister"));

    const Bytes topic(std::size_t(size), 'x');
    const auto done = runner.start(peer.registerTopic(topic));
    QTRY_VERIFY_WITH_TIMEOUT(done->has_value(), 20000);
    QCOMPARE(**done, announced);
    const auto list = runner.start(lister.peers());
    QTRY_VERIFY_WITH_TIMEOUT(list->has_value(), 20000);
    // Both the id and the whole topic must match, so in the first row a topic that arrived
    // shortened would not count as listed.
    const bool listed = std::find((*list)->begin(), (*list)->end(), PeerInfo{peer.id(), topic}) != (*list)->end();
    QCOMPARE(listed, announced);
}

void tst_TransportPeer::messagesBeforeTheHandlerAreKept()
{
    TaskRunner runner;
    const std::string domain = uniqueName("kept");
    TransportPeer peer(domainConfig(domain), runner.executor());
    LinkPeer sender(makeInProcessEndpoint(domain));
    // Lets the sender answer the PING below, which serves as a marker behind the three notes.
    sender.setEcho(true);
    QVERIFY(announce(runner, peer, "kept"));
    QTRY_VERIFY_WITH_TIMEOUT(sender.registered(), 20000);

    for (std::uint8_t i = 1; i <= 3; ++i)
        QVERIFY(sender.sendTo(std::int64_t(peer.id()), tagged(kNote, {i})));
    // The echo comes the same way after them: once it is in, so are they.
    const auto echo = runner.start(peer.request(std::int64_t(sender.id()), tagged(kPing), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(echo->has_value(), 20000);
    QVERIFY(echo->value());

    std::vector<std::uint8_t> seen;
    // The kept messages are handed over inside onMessage() itself: seen is compared right after
    // it, with no event loop run in between. The echo is not among them, because it went to the
    // request that waited for it.
    auto first = peer.onMessage([&](const TransportMessage &message) { seen.push_back(message.payload.at(0)); });
    QVERIFY(first);
    QCOMPARE(seen, (std::vector<std::uint8_t>{1, 2, 3}));
    // Only one handler at a time: while the first is held, a second one gets an empty
    // subscription.
    QVERIFY(!peer.onMessage([](const TransportMessage &) {}));

    // Frees the place for another handler. Message 4 then reaches only the new one, so seen stays
    // at 3 entries.
    first.reset();
    std::vector<std::uint8_t> later;
    auto second = peer.onMessage([&](const TransportMessage &message) { later.push_back(message.payload.at(0)); });
    QVERIFY(second);
    QVERIFY(sender.sendTo(std::int64_t(peer.id()), tagged(kNote, {4})));
    QTRY_COMPARE_WITH_TIMEOUT(later, std::vector<std::uint8_t>{4}, 20000);
    QCOMPARE(seen.size(), std::size_t(3));
}

void tst_TransportPeer::unhandledMessages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("reset");
    // The two rows sit on either side of the limit: 64 messages may wait for a handler, and one
    // more costs the connection.
    QTest::newRow("64 are kept") << 64 << false;
    QTest::newRow("the 65th resets the link") << 65 << true;
}

void tst_TransportPeer::unhandledMessages()
{
    QFETCH(int, count);
    QFETCH(bool, reset);
    TaskRunner runner;
    const std::string domain = uniqueName("unhandled");
    TransportPeer peer(domainConfig(domain), runner.executor());
    TransportPeer lister(domainConfig(domain), runner.executor());
    LinkPeer sender(makeInProcessEndpoint(domain));
    sender.setEcho(true);
    int changes = 0;
    // Registered before announcing, so the counter also sees changes from start-up. That is why
    // the test later compares with a value taken after things have settled.
    auto changed = peer.onPeersChanged([&] { ++changes; });
    QVERIFY(announce(runner, peer, "unhandled"));
    QVERIFY(announce(runner, lister, "lister"));
    QTRY_VERIFY_WITH_TIMEOUT(sender.registered(), 20000);
    // After a round trip no directory notice is still on its way.
    auto echo = runner.start(peer.request(std::int64_t(sender.id()), tagged(kPing), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(echo->has_value() && echo->value(), 20000);

    // Taken after the round trip, so a late notice from start-up cannot pass for one of the two
    // changes that the reset brings.
    const int before = changes;
    for (int i = 0; i < count; ++i)
        QVERIFY(sender.sendTo(std::int64_t(peer.id()), tagged(kNote, {std::uint8_t(i)})));
    // Without this wait the next request could go out on the connection that is about to be
    // dropped.
    if (reset) {
        // Dropped, then registered again.
        QTRY_VERIFY_WITH_TIMEOUT(changes >= before + 2, 20000);
    }
    // With 64 messages this shows that the connection survived and that all of them are in, as the
    // echo comes behind them. With 65 it shows that the new connection works.
    echo = runner.start(peer.request(std::int64_t(sender.id()), tagged(kPing), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(echo->has_value(), 20000);
    QVERIFY(echo->value());

    int delivered = 0;
    auto handler = peer.onMessage([&](const TransportMessage &) { ++delivered; });
    // After a reset none is delivered, not even the 64 that had fitted: what was kept goes with
    // the old connection.
    QCOMPARE(delivered, reset ? 0 : count);

    // The new connection announced the topic again.
    const auto list = runner.start(lister.peers());
    QTRY_VERIFY_WITH_TIMEOUT(list->has_value(), 20000);
    // The test announced the topic only once, so after a reset its presence here means that the
    // peer repeated it by itself. The sender has no topic and is not listed.
    QCOMPARE(**list, (std::vector<PeerInfo>{PeerInfo{peer.id(), bytesOf("unhandled")}}));
}

void tst_TransportPeer::answerFromAnotherPeerIsIgnored()
{
    TaskRunner runner;
    const std::string domain = uniqueName("answer");
    TransportPeer peer(domainConfig(domain), runner.executor());
    LinkPeer asked(makeInProcessEndpoint(domain));
    LinkPeer other(makeInProcessEndpoint(domain));
    other.setEcho(true);
    QVERIFY(announce(runner, peer, "asker"));
    QTRY_VERIFY_WITH_TIMEOUT(asked.registered() && other.registered(), 20000);

    // The long limit keeps the request open while the wrong answer arrives, so a time-out cannot
    // be what ends it.
    const auto answer = runner.start(peer.request(std::int64_t(asked.id()), tagged(kPing), 60000));
    // (The broker's directory notices arrive there too.)
    const auto isPing = [](const TransportMessage &message) { return message.tag == kPing; };
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(asked.received.begin(), asked.received.end(), isPing), 20000);
    // Copied rather than referenced: more messages may arrive in asked.received during the waits
    // below, and a growing container can move its elements.
    const TransportMessage request = *std::find_if(asked.received.begin(), asked.received.end(), isPing);

    // Someone else answers that request; then a round trip to it proves its answer arrived.
    QVERIFY(other.sendTo(std::int64_t(peer.id()), {kPing, 0, request.id, bytesOf("wrong")}));
    const auto echo = runner.start(peer.request(std::int64_t(other.id()), tagged(kPing), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(echo->has_value(), 20000);
    QVERIFY(echo->value());
    // The outer optional is still empty: an answer with the right request id but the wrong source
    // has neither completed the request nor ended it.
    QVERIFY(!answer->has_value());

    // Carries the same request id as the wrong answer did, so the sender is what makes the
    // difference.
    QVERIFY(asked.sendTo(std::int64_t(peer.id()), {kPing, 0, request.id, bytesOf("right")}));
    QTRY_VERIFY_WITH_TIMEOUT(answer->has_value(), 20000);
    QVERIFY(answer->value());
    QCOMPARE(answer->value()->payload, bytesOf("right"));
    QCOMPARE(answer->value()->source, asked.id());
}

void tst_TransportPeer::addressing()
{
    TaskRunner runner;
    const std::string domain = uniqueName("addressing");
    TransportPeer peer(domainConfig(domain), runner.executor());
    LinkPeer silent(makeInProcessEndpoint(domain));
    QVERIFY(announce(runner, peer, "addressing"));
    QTRY_VERIFY_WITH_TIMEOUT(silent.registered(), 20000);

    // A peer that is not there: the broker's error ends the wait long before its time-out.
    const auto missing = runner.start(peer.request(999999, tagged(kPing), 60000));
    // Nobody answers in time 0; every peer (-1) is no peer to ask; 0 is nobody.
    const auto noTime = runner.start(peer.request(std::int64_t(silent.id()), tagged(kPing), 0));
    // Given 60 seconds although the wait below allows 20, so it passes only if the request is
    // turned down instead of timing out. The one to the missing peer works the same way.
    const auto toAll = runner.start(peer.request(AllPeers, tagged(kPing), 60000));
    const auto toNobody = runner.start(peer.reply(0, tagged(kNote)));
    QTRY_VERIFY_WITH_TIMEOUT(missing->has_value() && noTime->has_value() && toAll->has_value(), 20000);
    QVERIFY(!missing->value() && !noTime->value() && !toAll->value());
    QCOMPARE(*toNobody, std::optional<bool>(false));

    // A message to every other peer is accepted, and it gets an id.
    const std::size_t before = silent.received.size();
    const auto broadcast = runner.start(peer.reply(AllPeers, tagged(kNote, bytesOf("all"))));
    QTRY_VERIFY_WITH_TIMEOUT(broadcast->has_value(), 20000);
    QVERIFY(**broadcast);
    // Searches only what came after the count was taken, and asks for the iterators anew on every
    // call, because the container may grow between two polls.
    const auto note = [&] {
        return std::find_if(silent.received.begin() + qsizetype(before), silent.received.end(),
                            [](const TransportMessage &message) { return message.tag == kNote; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(note() != silent.received.end(), 20000);
    QCOMPARE(note()->destination, AllPeers);
    QCOMPARE(note()->source, peer.id());
    // tagged() left the id unset, so the value seen here was given by the sending peer.
    QVERIFY(note()->id != 0);
}

void tst_TransportPeer::stopEndsWaitsInBoundedTime()
{
    TaskRunner runner;
    const std::string domain = uniqueName("stop");
    TransportPeer peer(domainConfig(domain), runner.executor());
    LinkPeer silent(makeInProcessEndpoint(domain));
    QVERIFY(announce(runner, peer, "stopping"));
    QTRY_VERIFY_WITH_TIMEOUT(silent.registered(), 20000);
    // A peer whose broker does not run: it waits to become ready.
    TransportBackendConfig nowhere;
    // Nobody hosts at this endpoint id, so the peer cannot register and its peers() call stays in
    // the wait for a connection. The other peer is stopped in a different state, registered and
    // waiting for an answer.
    nowhere.kind = TransportBackendConfig::Local;
    nowhere.endpointId = uniqueName("nobroker");
    nowhere.payloadSize = 8192;
    TransportPeer lonely(nowhere, runner.executor());

    const auto answer = runner.start(peer.request(std::int64_t(silent.id()), tagged(kPing), 60000));
    const auto list = runner.start(lonely.peers());
    // Once the PING has reached the silent peer, the request is known to be waiting for an answer
    // and no longer to be sent.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(silent.received.begin(), silent.received.end(),
                                         [](const TransportMessage &message) { return message.tag == kPing; }),
                             20000);
    QVERIFY(!answer->has_value() && !list->has_value());

    // Covers both stop() calls together. The requests were given 60 seconds, so staying under 5
    // shows that stopping ended the waits.
    QElapsedTimer clock;
    clock.start();
    peer.stop();
    lonely.stop();
    // Both waits ended without an answer before stop() returned, long before their limits.
    QVERIFY(answer->has_value() && !answer->value());
    // An interrupted peers() gives an empty list, the same result as from a peer that was stopped
    // all along.
    QVERIFY(list->has_value() && (*list)->empty());
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // A stopped peer takes no handler, just like one that had no endpoint to begin with.
    QVERIFY(!peer.onMessage([](const TransportMessage &) {}));
}

QTEST_GUILESS_MAIN(tst_TransportPeer)
#include "tst_transportpeer.moc"
