/*
 * Checks that a request sent through InstallHelperClient ends in exactly one signal, finished or
 * cancelled, and never inside the call that made it. Most tests talk to a helper process run by
 * TestInstallHelper; the last two use FakeInstallHelper, which answers with bytes chosen by the
 * test. Outcomes collects the signals of one client as a string such as "cf", so number and order
 * are compared together. The stub setup is placed once in initTestCase(), while the helper is
 * started by the tests that need it and stopped again in cleanup().
 */
#include "base/installhelperclient.h"
#include "tests/support/fakeinstallhelper.h"
#include "tests/support/testinstallhelper.h"
#include "tests/support/testsupport.h"

#include "platform/codesignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using testsupport::FakeInstallHelper;
using testsupport::TestInstallHelper;

// Lets a call on the client stand in a column of test data, so a row can hold the request itself.
Q_DECLARE_METATYPE(std::function<void(InstallHelperClient &)>)

namespace {

using Request = std::function<void(InstallHelperClient &)>;

// Signals of one client, in order: "f" for finished, "c" for cancelled.
class Outcomes : public QObject
{
public:
    // The connections use this object as context and end with it. Being declared after its client
    // in the tests, it is destroyed before the client.
    explicit Outcomes(InstallHelperClient &client)
    {
        connect(&client, &InstallHelperClient::finished, this, [this] { text += QLatin1Char('f'); });
        connect(&client, &InstallHelperClient::cancelled, this, [this] { text += QLatin1Char('c'); });
    }
    // Runs the event loop until that many signals have come in total since construction, not since
    // the last wait. It may return with more than count, so the tests compare the whole text
    // afterwards.
    bool waitFor(qsizetype count)
    {
        return QTest::qWaitFor([&] { return text.size() >= count; }, 30000);
    }
    QString text;
};

} // namespace

class tst_InstallHelperClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void eachRequestEndsOnce_data();
    void eachRequestEndsOnce();
    void cancelledSetupEndsOnce();
    void cancelWithoutSetupLeavesOthersAlone();
    void helperEndingEndsOutstandingRequests();
    void helperNotThereThenStarted();
    void refusedProgram();
    void destroyedWithRequestOutstanding();
    void resultsFromTheWire_data();
    void resultsFromTheWire();
    void resultInPieces();

private:
    TestInstallHelper m_helper;
    // Path of the stub setup, placed once and shared by all tests. It lies below the scratch root,
    // so a test that reset the root would take it away from those after it.
    QString m_stub;
};

// A folder the helper makes: below the default VST2 folder.
static QString markerFolder()
{
    return testsupport::testRoot() + QStringLiteral("/opt/common/VST2/marker");
}

void tst_InstallHelperClient::initTestCase()
{
    testsupport::resetTestRoot();
    QVERIFY2(m_helper.prepare(), qPrintable(m_helper.error()));
    m_stub = testsupport::testRoot() + QStringLiteral("/downloads/setup");
    QVERIFY(m_helper.placeStub(m_stub));
}

void tst_InstallHelperClient::init()
{
    // Several tests wait for exactly one recorded run as a sign that their setup has started. A
    // record left by an earlier test would satisfy that wait too soon.
    QFile::remove(m_helper.recordFile());
}

void tst_InstallHelperClient::cleanup()
{
    m_helper.stop();
}

void tst_InstallHelperClient::eachRequestEndsOnce_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("outcome");
    const QString root = m_helper.allowedRoots().at(1);
    // Copied to a local so that the lambdas capture it by value. They run long after this function
    // has returned.
    const QString stub = m_stub;
    QTest::newRow("writefile") << Request([root](InstallHelperClient &c) {
        c.writeFile(root + QStringLiteral("/a/b.json"), "{}");
    }) << "f";
    // A path outside the allowed roots still gets an answer: the refusal arrives as cancelled, and
    // the client is not left waiting.
    QTest::newRow("writefile outside") << Request([](InstallHelperClient &c) {
        c.writeFile(QStringLiteral("/etc/x"), "{}");
    }) << "c";
    QTest::newRow("deletefile missing") << Request([root](InstallHelperClient &c) {
        c.deleteFile(root + QStringLiteral("/none"));
    }) << "c";
    QTest::newRow("createdir") << Request([root](InstallHelperClient &c) {
        c.createDirectory(root + QStringLiteral("/d"));
    }) << "f";
    QTest::newRow("writevksreg") << Request([](InstallHelperClient &c) {
        c.writeVKSReg(QStringLiteral("XQJ-A"), QStringLiteral("v"), QStringLiteral("c"), QStringLiteral("1"));
    }) << "f";
    QTest::newRow("deletevksreg refused")
        << Request([](InstallHelperClient &c) { c.deleteVKSReg(QStringLiteral("A")); }) << "c";
    QTest::newRow("setup exits 0") << Request([stub](InstallHelperClient &c) {
        c.runInstall(stub, TestInstallHelper::setupSwitches());
    }) << "f";
    // The setup did run here, but a nonzero exit code counts as cancelled, just as a program that
    // cannot be started does in the next row.
    QTest::newRow("setup exits 1") << Request([stub](InstallHelperClient &c) {
        c.runInstall(stub, TestInstallHelper::setupSwitches(QStringLiteral("EXIT=1")));
    }) << "c";
    QTest::newRow("setup cannot start") << Request([](InstallHelperClient &c) {
        c.runInstall(QStringLiteral("/none"), TestInstallHelper::setupSwitches());
    }) << "c";
}

void tst_InstallHelperClient::eachRequestEndsOnce()
{
    QFETCH(Request, request);
    QFETCH(QString, outcome);
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));

    InstallHelperClient client;
    Outcomes outcomes(client);
    request(client);
    // No event loop has run since the call, so a signal seen here could have come only from inside
    // it.
    QVERIFY(outcomes.text.isEmpty()); // never inside the call
    QVERIFY(outcomes.waitFor(1));
    // A second request behind it: had the first produced two results, both would show now.
    client.createDirectory(markerFolder());
    QVERIFY(outcomes.waitFor(2));
    // A row with outcome "c" must give "cf". Had the first request ended twice, the text would
    // begin with "cc" instead.
    QCOMPARE(outcomes.text, outcome + QLatin1Char('f'));
}

void tst_InstallHelperClient::cancelledSetupEndsOnce()
{
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
    InstallHelperClient client;
    Outcomes outcomes(client);
    client.runInstall(m_stub, TestInstallHelper::setupSwitches(QStringLiteral("SLEEP=120000")));
    // The setup must be running before it is cancelled; otherwise the test would cover a request
    // still on its way. SLEEP=120000 outlasts the 30 s of waitFor(), so a result in time comes
    // from the cancel.
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 1, 20000);
    client.cancelInstall();
    QVERIFY(outcomes.waitFor(1));
    client.createDirectory(markerFolder());
    QVERIFY(outcomes.waitFor(2));
    // runInstall() and cancelInstall() together yield a single "c": the cancel ends the setup's
    // request and adds no result of its own.
    QCOMPARE(outcomes.text, QStringLiteral("cf"));
}

void tst_InstallHelperClient::cancelWithoutSetupLeavesOthersAlone()
{
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
    InstallHelperClient running;
    Outcomes runningOutcomes(running);
    running.runInstall(m_stub, TestInstallHelper::setupSwitches(QStringLiteral("SLEEP=1500")));
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 1, 20000);

    InstallHelperClient idle;
    Outcomes idleOutcomes(idle);
    // This client has no setup, yet its cancel is answered with one "c". The setup of the other
    // client must run on and end in "f", so a cancel reaches no further than the client that sent
    // it.
    idle.cancelInstall();
    QVERIFY(idleOutcomes.waitFor(1));
    QCOMPARE(idleOutcomes.text, QStringLiteral("c"));
    QVERIFY(runningOutcomes.waitFor(1));
    QCOMPARE(runningOutcomes.text, QStringLiteral("f"));
}

void tst_InstallHelperClient::helperEndingEndsOutstandingRequests()
{
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
    InstallHelperClient client;
    Outcomes outcomes(client);
    client.runInstall(m_stub, TestInstallHelper::setupSwitches(QStringLiteral("SLEEP=120000")));
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 1, 20000);
    // Called without a client object, while a request of another connection is still open. That
    // client learns of it from the helper going away and must end its request itself.
    InstallHelperClient::closeHelper();
    QVERIFY(outcomes.waitFor(1));
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    QVERIFY(m_helper.process().state() == QProcess::NotRunning || m_helper.process().waitForFinished(20000));
    QCOMPARE(m_helper.process().exitCode(), 0);
    // Leaves time for a second signal, which could follow if both the lost connection and a late
    // result ended the request.
    QTest::qWait(200);
    QCOMPARE(outcomes.text, QStringLiteral("c"));
    // The helper had been reached before it closed. That is a different case from never getting a
    // connection, for which the flag stands.
    QVERIFY(!client.helperUnreachable());
}

void tst_InstallHelperClient::helperNotThereThenStarted()
{
    // Without the socket there is nothing to connect to. closeHelper() must then return quickly
    // and not wait for a helper that is not there.
    QFile::remove(m_helper.socketPath());
    QElapsedTimer clock;
    clock.start();
    InstallHelperClient::closeHelper();
    QVERIFY(clock.elapsed() < 900);

    InstallHelperClient client;
    Outcomes outcomes(client);
    QCoreApplication::processEvents();
    QVERIFY(outcomes.text.isEmpty()); // nothing asked, nothing to end
    // The request cannot be delivered, but still ends in one "c". The flag checked below tells the
    // caller that the cause was the missing helper and not a refusal.
    client.deleteFile(QStringLiteral("/nothing"));
    QVERIFY(outcomes.waitFor(1));
    QCOMPARE(outcomes.text, QStringLiteral("c"));
    QVERIFY(client.helperUnreachable());

    // The helper comes up later (the user took his time with the password): found on the next request.
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
    // The same client object connects anew for this request, and its success clears the flag. A
    // client that gave up after the first failure would need replacing.
    client.createDirectory(markerFolder() + QStringLiteral("/later"));
    QVERIFY(outcomes.waitFor(2));
    QCOMPARE(outcomes.text, QStringLiteral("cf"));
    QVERIFY(!client.helperUnreachable());
}

void tst_InstallHelperClient::refusedProgram()
{
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
    const QString signature = platform::signatureFilePath(QCoreApplication::applicationFilePath());
    // The helper checks the program at the other end of the connection, which is this test. With
    // its signature file moved away, the test itself becomes the refused client.
    QVERIFY(QFile::rename(signature, signature + QStringLiteral(".away")));
    InstallHelperClient client;
    Outcomes outcomes(client);
    client.createDirectory(testsupport::testRoot() + QStringLiteral("/refused"));
    // Kept in a variable because a failing QVERIFY would return at once, leaving the signature
    // away and having the helper refuse the tests that follow. The file goes back first, then the
    // result is judged.
    const bool ended = outcomes.waitFor(1);
    QVERIFY(QFile::rename(signature + QStringLiteral(".away"), signature));
    QVERIFY(ended);
    QCOMPARE(outcomes.text, QStringLiteral("c"));
    QVERIFY(!QFileInfo::exists(testsupport::testRoot() + QStringLiteral("/refused")));
    // Ties the refusal to the verification: a "c" alone could also mean a helper that failed for
    // another reason.
    QVERIFY(m_helper.log().contains(QLatin1String("Client verification failed for PID")));
}

void tst_InstallHelperClient::destroyedWithRequestOutstanding()
{
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
    {
        // The inner block destroys the client while its setup is still running, so the helper
        // later has a result for a connection that is gone.
        InstallHelperClient client;
        client.runInstall(m_stub, TestInstallHelper::setupSwitches(QStringLiteral("SLEEP=500")));
        QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 1, 20000);
    }
    // The helper serves on; its result for the gone client goes nowhere.
    InstallHelperClient other;
    Outcomes outcomes(other);
    other.runInstall(m_stub, TestInstallHelper::setupSwitches());
    QVERIFY(outcomes.waitFor(1));
    QCOMPARE(outcomes.text, QStringLiteral("f"));
    // The helper must survive its attempt to answer the vanished client, as the result for the
    // second client already suggests.
    QCOMPARE(m_helper.process().state(), QProcess::Running);
}

void tst_InstallHelperClient::resultsFromTheWire_data()
{
    QTest::addColumn<QByteArray>("reply"); // written for every request
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("outcome");
    // A result is a four-byte number with the high byte first. 1 means finished; the other values
    // tried here, 0, 2, 3 and ffffffff, end as cancelled.
    QTest::newRow("1") << QByteArray::fromHex("00000001") << 1 << "f";
    QTest::newRow("3 counts as cancelled") << QByteArray::fromHex("00000003") << 1 << "c";
    QTest::newRow("0 counts as cancelled") << QByteArray::fromHex("00000000") << 1 << "c";
    QTest::newRow("another value") << QByteArray::fromHex("ffffffff") << 1 << "c";
    // Both requests leave in one write, so the fake answers both at once: four results, two asked for.
    QTest::newRow("two at once, two outstanding") << QByteArray::fromHex("0000000100000002") << 2 << "fc";
    // One request is answered with two results. The first ends it and the second has no request to
    // belong to, so it is dropped and the text stays "f".
    QTest::newRow("a result nobody asked for") << QByteArray::fromHex("0000000100000001") << 1 << "f";
}

void tst_InstallHelperClient::resultsFromTheWire()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, requests);
    QFETCH(QString, outcome);
    FakeInstallHelper fake;
    fake.setReplyBytes(reply);
    QVERIFY(fake.listen());
    InstallHelperClient client;
    Outcomes outcomes(client);
    for (int i = 0; i < requests; ++i)
        client.deleteFile(QStringLiteral("/x"));
    QVERIFY(outcomes.waitFor(outcome.size()));
    // Time for surplus results to show up; waitFor() returned as soon as the expected number was
    // there.
    QTest::qWait(100);
    QCOMPARE(outcomes.text, outcome);
}

void tst_InstallHelperClient::resultInPieces()
{
    FakeInstallHelper fake;
    // Half of a four-byte result. The other half, 0001, follows by hand below and completes
    // 00000001, which is finished.
    fake.setReplyBytes(QByteArray::fromHex("0000"));
    QVERIFY(fake.listen());
    InstallHelperClient client;
    Outcomes outcomes(client);
    QSignalSpy received(&fake, &FakeInstallHelper::requestReceived);
    client.deleteFile(QStringLiteral("/x"));
    // Once the fake has the request it has a connection to answer on, so lastClient() can be used
    // further down. The wait after it lets the two bytes arrive.
    QVERIFY(received.wait());
    QTest::qWait(100);
    QVERIFY(outcomes.text.isEmpty()); // half a result is no result
    fake.lastClient()->write(QByteArray::fromHex("0001"));
    QVERIFY(outcomes.waitFor(1));
    QCOMPARE(outcomes.text, QStringLiteral("f"));
}

QTEST_GUILESS_MAIN(tst_InstallHelperClient)
#include "tst_installhelperclient.moc"
