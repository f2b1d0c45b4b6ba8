/*
 * Checks the endpoints through which peers find each other, and the lease that says who may be
 * reached. In-process endpoints of one name share a domain: a peer claims the lease by naming the
 * owner it last saw, others connect to that owner, and the owner collects the far ends with
 * takeAccepted(). The tests use plain numbers as peer ids, with 0 for no owner, and see a change
 * made through one endpoint at once through another. The last test turns to LocalEndpoint, where
 * an outside broker holds the lease and claims are refused.
 */
#include "common/security/codeidentity.h"
#include "common/transport/brokerendpoint.h"
#include "common/transport/inprocessendpoint.h"
#include "common/transport/inprocessmessagechannel.h"
#include "common/transport/localendpoint.h"
#include "platform/localpipe.h"

#include <QDir>
#include <QTest>

#include <unistd.h>

using namespace xqj::common::transport;

namespace {

// Accepts everything. It exists so that a configuration can carry a policy factory; the in-process
// row that has one must be refused.
struct NoPolicy final : LocalChannelPolicy
{
    Bytes initialHandshake() override { return {}; }
    bool verifyPeer(const xqj::common::security::CodeIdentity &) override { return true; }
    std::optional<HandshakeResult> onHandshake(const Bytes &) override { return HandshakeResult{true, {}}; }
    bool allowMessage(const Message &) override { return true; }
};

} // namespace

class tst_Endpoints : public QObject
{
    Q_OBJECT
private slots:
    void configurationsThatBuildNoEndpoint_data();
    void configurationsThatBuildNoEndpoint();
    void endpointsOfOneNameShareADomainWhileOneLives();
    void claimIsACompareAndSet();
    void connectReachesOnlyTheCurrentOwner();
    void releaseClosesThePendingChannels();
    void inProcessChannelLimits();
    void localEndpointWithoutHostingFollowsTheOutsideBroker();
};

void tst_Endpoints::configurationsThatBuildNoEndpoint_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint64>("payloadSize");
    QTest::addColumn<bool>("verifier");
    QTest::addColumn<bool>("policy");
    QTest::addColumn<bool>("builds");
    // The rows come in pairs around a limit: 256 is the smallest payload size accepted in-process
    // and 1048576 the largest accepted for the local kind. Kind 0 is in-process and kind 2 is
    // local; 1 and 3 build nothing.
    QTest::newRow("in-process 256") << 0 << quint64(256) << false << false << true;
    QTest::newRow("in-process 255") << 0 << quint64(255) << false << false << false;
    QTest::newRow("local 1048576") << 2 << quint64(1048576) << true << true << true;
    QTest::newRow("local 1048577") << 2 << quint64(1048577) << false << false << false;
    // This size is fine on its own, so in this row and the next the refusal can only come from the
    // policy or the verifier, which an in-process endpoint does not take.
    QTest::newRow("in-process with policy") << 0 << quint64(8192) << false << true << false;
    QTest::newRow("in-process with verifier") << 0 << quint64(8192) << true << false << false;
    QTest::newRow("kind 1") << 1 << quint64(8192) << false << false << false;
    QTest::newRow("kind 3") << 3 << quint64(8192) << false << false << false;
}

void tst_Endpoints::configurationsThatBuildNoEndpoint()
{
    QFETCH(int, kind);
    QFETCH(quint64, payloadSize);
    QFETCH(bool, verifier);
    QFETCH(bool, policy);
    QFETCH(bool, builds);
    TransportBackendConfig config;
    config.kind = kind;
    config.domainName = "orv-test.config";
    config.endpointId = "orv-test.config";
    config.payloadSize = payloadSize;
    if (verifier)
        config.peerVerifier = [](const xqj::common::security::CodeIdentity &) { return true; };
    if (policy)
        config.policyFactory = [] { return std::make_unique<NoPolicy>(); };
    // A refused configuration gives a null endpoint, not an exception.
    QCOMPARE(makeEndpoint(config, false) != nullptr, builds);
}

void tst_Endpoints::endpointsOfOneNameShareADomainWhileOneLives()
{
    auto a = makeInProcessEndpoint("orv-test.shared");
    auto b = makeInProcessEndpoint("orv-test.shared");
    auto other = makeInProcessEndpoint("orv-test.other");
    QVERIFY(a->sharesDomainWith(*b));
    QVERIFY(!a->sharesDomainWith(*other));
    // The first argument is the owner the caller believes in, the second the new one; 0 means that
    // nobody holds the lease.
    QVERIFY(a->claim(0, 42));
    QCOMPARE(b->lease().owner, quint64(42));
    QVERIFY(b->lease().active);
    // Each endpoint keeps the shared domain alive, so both have to go before the claim by 42 is
    // forgotten.
    a.reset();
    b.reset();
    // Both gone: the name starts over with a fresh domain.
    auto fresh = makeInProcessEndpoint("orv-test.shared");
    QCOMPARE(fresh->lease().owner, quint64(0));
    QVERIFY(!fresh->lease().active);
}

void tst_Endpoints::claimIsACompareAndSet()
{
    auto a = makeInProcessEndpoint("orv-test.claim");
    auto b = makeInProcessEndpoint("orv-test.claim");
    QVERIFY(a->claim(0, 10));
    // The caller still believes in owner 0 while it is 10 by now, so the claim returns false and
    // leaves the lease alone.
    QVERIFY(!b->claim(0, 11)); // it saw an old owner
    QCOMPARE(a->lease().owner, quint64(10));
    QVERIFY(b->claim(10, 11)); // taking over a lease it saw
    QCOMPARE(a->lease().owner, quint64(11));
    a->heartbeat(10); // not the owner: changes nothing
    a->release(10);
    QCOMPARE(a->lease().owner, quint64(11));
}

void tst_Endpoints::connectReachesOnlyTheCurrentOwner()
{
    auto owner = makeInProcessEndpoint("orv-test.connect");
    auto peer = makeInProcessEndpoint("orv-test.connect");
    // Nobody has claimed the lease yet, so there is no one to connect to and the result is null.
    QVERIFY(!peer->connect(0));
    QVERIFY(owner->claim(0, 10));
    auto channel = peer->connect(10);
    QVERIFY(channel);
    // The connection made two ends: the caller got one, and the other waited here for owner 10.
    // Taking it empties the list, which is why the second call finds nothing.
    auto accepted = owner->takeAccepted(10);
    QCOMPARE(accepted.size(), std::size_t(1));
    QVERIFY(owner->takeAccepted(10).empty());
    QVERIFY(channel->isOpen());
    QVERIFY(channel->send({makeTag("PING"), 1, 0, {'p'}}));
    Message got;
    // A single receive without waiting is enough, since an in-process send has delivered the
    // message by the time it returns.
    QVERIFY(accepted[0]->receive(got));
    QCOMPARE(got.payload, Bytes{'p'});
    // The lease moves on: the former owner is no longer reachable.
    QVERIFY(peer->claim(10, 20));
    QVERIFY(!peer->connect(10));
    QVERIFY(peer->takeAccepted(10).empty());
}

void tst_Endpoints::releaseClosesThePendingChannels()
{
    auto owner = makeInProcessEndpoint("orv-test.release");
    auto peer = makeInProcessEndpoint("orv-test.release");
    QVERIFY(owner->claim(0, 10));
    auto channel = peer->connect(10);
    QVERIFY(channel->isOpen());
    // The far end was never taken with takeAccepted(). Without the close, the caller would keep an
    // open channel that nobody will ever read.
    owner->release(10);
    QVERIFY(!channel->isOpen());
    QCOMPARE(owner->lease().owner, quint64(0));
    QVERIFY(!owner->lease().active);
}

void tst_Endpoints::inProcessChannelLimits()
{
    auto [a, b] = InProcessMessageChannel::makePair();
    QVERIFY(!a->send({1, 1, 0, Bytes(MaxPayload + 1)}));
    // One direction holds 64 messages. The 65th is refused although all of them are empty, so the
    // count limits independently of the bytes.
    for (int i = 0; i < 64; ++i)
        QVERIFY(a->send({1, 1, 0, {}}));
    QVERIFY(!a->send({1, 1, 0, {}}));
    Message m;
    // Drains the direction first, otherwise the full message count would hide the byte limit
    // tested next.
    while (b->receive(m)) {}
    // Four largest payloads are the byte limit of one direction.
    for (int i = 0; i < 4; ++i)
        QVERIFY(a->send({1, 1, 0, Bytes(MaxPayload)}));
    // Only 4 of 64 places are used here, so it is the single extra byte that is refused.
    QVERIFY(!a->send({1, 1, 0, Bytes(1)}));
    QVERIFY(b->send({1, 1, 0, Bytes(1)})); // the other direction has its own
    // A closed end: sending fails, what arrived stays readable.
    b.reset();
    QVERIFY(!a->isOpen());
    QVERIFY(!a->send({1, 1, 0, {}}));
    // This is the one-byte message that b sent before it was destroyed.
    QVERIFY(a->receive(m));
}

void tst_Endpoints::localEndpointWithoutHostingFollowsTheOutsideBroker()
{
    // The process id keeps test runs that go on at the same time from sharing a pipe name.
    const std::string id = "orv-test.follow." + std::to_string(::getpid());
    LocalEndpoint endpoint(id, false, nullptr, nullptr);
    const Lease lease = endpoint.lease();
    QCOMPARE(lease.owner, BrokerPeerId);
    QVERIFY(lease.active);
    // Even naming the current owner correctly does not win the lease, and neither does naming
    // none: without hosting, it stays with the broker.
    QVERIFY(!endpoint.claim(lease.owner, 55));
    QVERIFY(!endpoint.claim(0, 55));
    QCOMPARE(endpoint.lease().owner, BrokerPeerId);
    // Asking for the lease and trying to claim it must not leave a socket file behind, as that
    // would mean the endpoint had begun to listen.
    QVERIFY(!QFile::exists(QString::fromStdString(platform::pipeFolder() + "/" + id + ".sock")));
    // Nobody listens: connecting fails with the pipe's error.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, endpoint.connect(1));
}

QTEST_APPLESS_MAIN(tst_Endpoints)
#include "tst_endpoints.moc"
