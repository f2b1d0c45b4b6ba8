#include "common/security/codeidentity.h"
#include "common/transport/localendpoint.h"
#include "tests/common/transporthostprocess.h"
#include "tests/support/codesigning.h"
#include "tests/support/linkpeer.h"
#include "tests/support/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace xqj::common::transport;
using testsupport::TestSigningAuthority;

namespace {

std::string uniqueId(const char *what)
{
    static std::atomic<int> counter{0};
    return std::string("orv-test.processes.") + what + "." + std::to_string(::getpid()) + "."
        + std::to_string(++counter);
}

} // namespace

// Peers in separate processes, meeting at a broker hub that one of them hosts at a pipe.
class tst_TransportProcesses : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void peersExchangeMessagesThroughAHubInAnotherProcess_data();
    void peersExchangeMessagesThroughAHubInAnotherProcess();
    void hostingPeerFollowsARunningHubAndTakesOverWhenItEnds();
    void answersToABusyPeerAreKeptInOrder();

private:
    PeerVerifier brokerVerifier() const;
    QString m_signedHost;
    QString m_unsignedHost;
    std::unique_ptr<TestSigningAuthority> m_authority;
};

void tst_TransportProcesses::initTestCase()
{
    testsupport::resetTestRoot();
    const QString root = testsupport::testRoot();
    m_authority = std::make_unique<TestSigningAuthority>(root + QStringLiteral("/ca"));
    QVERIFY2(m_authority->isValid(), qPrintable(m_authority->error()));
    QVERIFY(m_authority->addSigner(QStringLiteral("maker"), QStringLiteral("/CN=XQJ")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/signed")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/unsigned")));
    m_signedHost = root + QStringLiteral("/signed/OrvaneMarquelAuthHelper");
    m_unsignedHost = root + QStringLiteral("/unsigned/OrvaneMarquelAuthHelper");
    QVERIFY(m_authority->copySigned(QStringLiteral(ORV_TRANSPORTHOST), m_signedHost, QStringLiteral("maker")));
    QVERIFY(m_authority->copySigned(QStringLiteral(ORV_TRANSPORTHOST), m_unsignedHost, QString()));
}

PeerVerifier tst_TransportProcesses::brokerVerifier() const
{
    xqj::common::security::CodeSignatureRequirement requirement;
    requirement.signerName = u"XQJ";
    requirement.executableName = u"OrvaneMarquelAuthHelper";
    requirement.trustAnchorFile = QFile::encodeName(m_authority->trustAnchorFile()).toStdString();
    return
        [requirement](const xqj::common::security::CodeIdentity &identity) { return identity.satisfies(requirement); };
}

void tst_TransportProcesses::peersExchangeMessagesThroughAHubInAnotherProcess_data()
{
    QTest::addColumn<bool>("signedHub");
    QTest::newRow("hub signed by the maker") << true;
    QTest::newRow("unsigned hub") << false;
}

void tst_TransportProcesses::peersExchangeMessagesThroughAHubInAnotherProcess()
{
    QFETCH(bool, signedHub);
    const std::string id = uniqueId("hub");
    TransportHostProcess hub(signedHub ? m_signedHost : m_unsignedHost);
    QString hubPeer;
    QVERIFY(hub.start(QStringLiteral("hub"), QString::fromStdString(id), &hubPeer));
    // A third process, a plain peer of the same hub.
    TransportHostProcess other;
    QString otherPeer;
    QVERIFY(other.start(QStringLiteral("peer"), QString::fromStdString(id), &otherPeer));

    auto rejections = std::make_shared<std::atomic<int>>(0);
    PeerVerifier verifier = [check = brokerVerifier(),
                             rejections](const xqj::common::security::CodeIdentity &identity) {
        const bool accepted = check(identity);
        if (!accepted)
            ++*rejections;
        return accepted;
    };
    LinkPeer peer(std::make_unique<LocalEndpoint>(id, false, verifier, nullptr));
    if (!signedHub) {
        // The hub's first packet is refused on every attempt: the channel never opens.
        QTRY_VERIFY_WITH_TIMEOUT(*rejections >= 2, 20000);
        QCOMPARE(peer.events.size(), std::size_t(0));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(peer.registered(), 20000);
    for (const QString &target : {hubPeer, otherPeer}) {
        const std::uint64_t to = target.toULongLong();
        QVERIFY(to > 1);
        const std::uint64_t request = 4000 + to % 1000;
        QVERIFY(peer.sendTo(std::int64_t(to), {makeTag("PING"), request, 0, Bytes(3000, 'q')}));
        QTRY_VERIFY_WITH_TIMEOUT(!peer.received.empty() && peer.received.back().replyTo == request, 20000);
        QCOMPARE(peer.received.back().source, to);
        QCOMPARE(peer.received.back().payload, Bytes(3000, 'q'));
    }
    // A request to a peer that is not there is answered by the hub.
    QVERIFY(peer.sendTo(999999, {makeTag("PING"), 77, 0, {}}));
    QTRY_VERIFY_WITH_TIMEOUT(!peer.received.empty() && peer.received.back().replyTo == 77, 20000);
    QCOMPARE(peer.received.back().tag, quint32(BrokerError));
    QVERIFY(other.stop());
    QVERIFY(hub.stop());
    QTRY_VERIFY_WITH_TIMEOUT(!peer.registered(), 20000);
}

void tst_TransportProcesses::hostingPeerFollowsARunningHubAndTakesOverWhenItEnds()
{
    const std::string id = uniqueId("takeover");
    TransportHostProcess hub;
    QString hubPeer;
    QVERIFY(hub.start(QStringLiteral("hub"), QString::fromStdString(id), &hubPeer));
    // This peer could host too; the name is taken, so it follows the hub in the other process.
    LinkPeer peer(std::make_unique<LocalEndpoint>(id, true, nullptr, nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(peer.registered(), 20000);
    QVERIFY(peer.sendTo(std::int64_t(hubPeer.toULongLong()), {makeTag("PING"), 9, 0, {}}));
    QTRY_VERIFY_WITH_TIMEOUT(!peer.received.empty() && peer.received.back().replyTo == 9, 20000);

    QVERIFY(hub.stop());
    // The hub is gone: this peer takes the name over and hosts the next hub itself.
    QTRY_VERIFY_WITH_TIMEOUT(!peer.registered(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(peer.registered(), 20000);
    TransportHostProcess follower;
    QString followerPeer;
    QVERIFY(follower.start(QStringLiteral("peer"), QString::fromStdString(id), &followerPeer));
    QVERIFY(peer.sendTo(std::int64_t(followerPeer.toULongLong()), {makeTag("PING"), 10, 0, {}}));
    QTRY_VERIFY_WITH_TIMEOUT(!peer.received.empty() && peer.received.back().replyTo == 10, 20000);
}

// While the peer's thread is busy, the answers wait in its link (64 events, the rest in the
// channel) instead of overflowing the channel, and arrive complete and in order afterwards.
void tst_TransportProcesses::answersToABusyPeerAreKeptInOrder()
{
    const std::string id = uniqueId("busy");
    TransportHostProcess hub;
    QString hubPeer;
    QVERIFY(hub.start(QStringLiteral("hub"), QString::fromStdString(id), &hubPeer));
    LinkPeer peer(std::make_unique<LocalEndpoint>(id, false, nullptr, nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(peer.registered(), 20000);
    peer.received.clear();

    constexpr int Requests = 100;
    const std::int64_t to = std::int64_t(hubPeer.toULongLong());
    for (int i = 0; i < Requests; ++i)
        QVERIFY(peer.sendTo(to, {makeTag("PING"), std::uint64_t(5000 + i), 0, Bytes(16, 'b')}));
    // Busy: no event is handled here until the link holds as many events as it takes.
    const QDeadlineTimer deadline(20000);
    while (peer.link().queuedEvents() < TransportLink::MaxEvents && !deadline.hasExpired())
        QThread::msleep(2);
    QCOMPARE(peer.link().queuedEvents(), std::size_t(TransportLink::MaxEvents));

    // The broker's notice of this peer's own registration may come after the list was cleared.
    const auto answers = [&] {
        std::vector<std::uint64_t> replies;
        for (const LinkPeer::TransportMessage &m : peer.received) {
            if (m.source == std::uint64_t(to))
                replies.push_back(m.replyTo);
        }
        return replies;
    };
    QTRY_COMPARE_WITH_TIMEOUT(answers().size(), std::size_t(Requests), 20000);
    const std::vector<std::uint64_t> replies = answers();
    for (int i = 0; i < Requests; ++i)
        QCOMPARE(replies[std::size_t(i)], std::uint64_t(5000 + i));
    QCOMPARE(std::count(peer.events.begin(), peer.events.end(), ConnectionEvent::Disconnected), 0);
    QVERIFY(peer.registered());
}

QTEST_GUILESS_MAIN(tst_TransportProcesses)
#include "tst_transportprocesses.moc"
