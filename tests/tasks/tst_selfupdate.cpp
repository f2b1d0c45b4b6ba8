// The program's update: the decision after the discovery document, and the whole road against
// the test double of the maker's service with a stub setup run by the install helper.
#include "account/apixqj.h"
#include "account/clientupdatecheck.h"
#include "account/clientupdater.h"
#include "platform/codesignature.h"
#include "platform/systemfolders.h"
#include "tasks/installers/softwareinstaller.h"
#include "tasks/queue/clientupdatetasks.h"
#include "tasks/transfers/filedownload.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/testinstallhelper.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using fakeservice::FakeService;
using testsupport::TestInstallHelper;

namespace {

// Records what the update would start.
class RecordingUpdater : public ClientUpdater
{
public:
    // Hands out a plain object, which lets the decision test tell the idle progress from that of a
    // started update by pointer alone.
    QObject *idleProgress(QObject *parent) override { return new QObject(parent); }
    // Starts nothing: it notes the arguments and returns a new object as the progress of the
    // update.
    QObject *startUpdate(APIXQJ *api, const QString &url, const QString &fileName, const QString &downloadName,
                         const QString &folder) override
    {
        calls.append({url, fileName, downloadName, folder});
        return new QObject(api);
    }
    // One entry per started update, in the order url, file name, display name, folder.
    QList<QStringList> calls;
};

// Returns empty bytes when the file cannot be opened; initTestCase checks for that, so a missing
// stub or signature stops the run early.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_SelfUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readableVersions_data();
    void readableVersions();
    void decision_data();
    void decision();
    void updatesItself();
    void failedUpdateKeepsTheProgramRunning_data();
    void failedUpdateKeepsTheProgramRunning();
    void removeClientUpdateFile();

private:
    void publish(const QString &latest, const QString &minimumOs = QStringLiteral("10.0.17763"));
    int openIdRequests() const;

    // The helper object lives for the whole run, but its process is started by the tests that need
    // it and stopped in cleanup. The service and the API object are made anew for each test.
    TestInstallHelper m_helper;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<APIXQJ> m_api;
    QByteArray m_setup;
    QByteArray m_signature;
    QByteArray m_foreignSignature;
};

// Prepares the stub setup once, with two signatures for the same bytes: the one made by placeStub
// and one by another signer.
void tst_SelfUpdate::initTestCase()
{
    testsupport::resetTestRoot();
    QVERIFY2(m_helper.prepare(), qPrintable(m_helper.error()));
    const QString stub = testsupport::testRoot() + QStringLiteral("/published/setup");
    QVERIFY(m_helper.placeStub(stub));
    m_setup = readFile(stub);
    // The first signature has to be read before the stub is signed again, because the second
    // signing writes to the same signature file.
    m_signature = readFile(platform::signatureFilePath(stub));
    QVERIFY(m_helper.authority().sign(stub, QStringLiteral("other")));
    m_foreignSignature = readFile(platform::signatureFilePath(stub));
    QVERIFY(!m_setup.isEmpty() && !m_signature.isEmpty() && !m_foreignSignature.isEmpty());
}

void tst_SelfUpdate::init()
{
    // Removes the runs recorded by an earlier test, so recordedRuns() counts those of the current
    // one.
    QFile::remove(m_helper.recordFile());
    // The decision test changes the application version, so it is set back before each test.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.0.81"));
    m_service = std::make_unique<FakeService>();
    QVERIFY(m_service->start());
    // The address has to be in the environment before APIXQJ is constructed on the next line.
    qputenv("ORV_API_HOST", m_service->baseUrl().toUtf8());
    m_api = std::make_unique<APIXQJ>();
}

void tst_SelfUpdate::cleanup()
{
    // The API object goes first, while the service it talks to still exists.
    m_api.reset();
    m_service.reset();
    m_helper.stop();
    // Without this the exit code set by one failure row would carry over to later tests.
    qunsetenv("ORV_SETUP_STUB_EXIT");
}

// Starts from the service's current discovery document and replaces just the two update values, so
// its other entries, such as the endpoints, stay valid.
void tst_SelfUpdate::publish(const QString &latest, const QString &minimumOs)
{
    QJsonObject doc = m_service->discoveryDocument();
    doc.insert(QStringLiteral("oaLatestVersionReadable"), latest);
    doc.insert(QStringLiteral("oaMinWinVersion"), minimumOs);
    m_service->setDiscoveryDocument(doc);
}

// Counts the requests for the OpenID document. It is the step after the discovery document, so 0
// means the sign-in stopped for the update and 1 that it went on once.
int tst_SelfUpdate::openIdRequests() const
{
    int count = 0;
    for (const fakeservice::Request &request : m_service->server().requests())
        count += request.path == FakeService::openIdPath() ? 1 : 0;
    return count;
}

void tst_SelfUpdate::readableVersions_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("readable");
    QTest::newRow("four parts") << "2.5.0.81"
                                << "2.5.81";
    QTest::newRow("three parts") << "2.5.81"
                                 << "2.5.81";
    QTest::newRow("two parts") << "2.5"
                               << "2.5";
    QTest::newRow("none") << ""
                          << "";
    // Text without a number gives an empty result, the same as no version at all.
    QTest::newRow("no number") << "beta"
                               << "";
}

void tst_SelfUpdate::readableVersions()
{
    QFETCH(QString, version);
    QFETCH(QString, readable);
    QCOMPARE(ClientUpdateCheck::readableVersion(version), readable);
}

void tst_SelfUpdate::decision_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("minimumOs");
    QTest::addColumn<bool>("update");
    // The running version has four parts and the published one three. Compared as they stand, 81
    // would beat 0 in the third place and an update would be offered endlessly.
    QTest::newRow("same version, file form") << "2.5.0.81"
                                             << "2.5.81"
                                             << "10.0.17763" << false;
    QTest::newRow("newer") << "2.5.0.81"
                           << "2.5.82"
                           << "10.0.17763" << true;
    QTest::newRow("three parts, newer") << "2.5.81"
                                        << "2.5.82"
                                        << "10.0.17763" << true;
    QTest::newRow("three parts, same") << "2.5.81"
                                       << "2.5.81"
                                       << "10.0.17763" << false;
    // The parts are compared from the left: 4 is below 5, so the larger 99 at the end does not
    // make this version newer.
    QTest::newRow("older") << "2.5.0.81"
                           << "2.4.99"
                           << "10.0.17763" << false;
    // The published version is newer, but it needs a system version above the running one, so the
    // update is not offered.
    QTest::newRow("system too old") << "2.5.0.81"
                                    << "2.5.82"
                                    << "99.0" << false;
    QTest::newRow("nothing published") << "2.5.0.81"
                                       << ""
                                       << "10.0.17763" << false;
}

// Checks one decision twice, first without an updater and then with a recording one, and compares
// signals, progress object and start arguments with the expected outcome.
void tst_SelfUpdate::decision()
{
    QFETCH(QString, running);
    QFETCH(QString, latest);
    QFETCH(QString, minimumOs);
    QFETCH(bool, update);
    QCoreApplication::setApplicationVersion(running);
    publish(latest, minimumOs);
    // The result is false even in the rows with a newer version, because no updater has been set
    // yet.
    QVERIFY(!m_api->parseDiscoveryDoc(QJsonDocument(m_service->discoveryDocument()).toJson()));

    // Without the task side nothing can start.
    QVERIFY(!m_api->checkClientUpdateAvailable());

    auto updater = std::make_unique<RecordingUpdater>();
    // Ownership moves to the API object on the next line. The raw pointer stays usable as long as
    // that object keeps the updater.
    RecordingUpdater *calls = updater.get();
    m_api->parts().update.setUpdater(std::move(updater));
    // Asked for before the check, so that the idle progress object can be compared with the one in
    // place after a start.
    QObject *idle = m_api->clientUpdateProgress();
    QVERIFY(idle);
    // Both spies are created after the updater is set, so they count just what the check itself
    // emits.
    QSignalSpy available(m_api.get(), &APIXQJ::clientUpdateAvailable);
    QSignalSpy progressChanged(m_api.get(), &APIXQJ::clientUpdateProgressChanged);
    QCOMPARE(m_api->checkClientUpdateAvailable(), update);
    QCOMPARE(available.size(), update ? 1 : 0);
    QCOMPARE(progressChanged.size(), update ? 1 : 0);
    QCOMPARE(calls->calls.size(), update ? 1 : 0);
    if (update) {
        QCOMPARE(calls->calls.first(),
                 (QStringList{m_service->dataServiceEndpoint() + QStringLiteral("/download/oa?os=linux"),
                              QStringLiteral("OA_Client_Update"),
                              QStringLiteral("Updating Orvane Raduziver to Version: ") + latest,
                              platform::specialFolder(platform::SpecialFolder::Downloads)}));
        // A started update has to replace the idle progress object with the one returned by
        // startUpdate.
        QVERIFY(m_api->clientUpdateProgress() != idle);
    }
}

// The successful road: discovery document, download of setup and signature, run through the
// helper, then the request to quit. The quit callback just sets a flag, so the test process lives
// on to check the result.
void tst_SelfUpdate::updatesItself()
{
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
    // Version and setup are published before the discovery document is requested, since that
    // request sets off the whole chain.
    publish(QStringLiteral("2.5.82"));
    m_service->setClientUpdate(m_setup, m_signature);
    bool quit = false;
    m_api->parts().update.setUpdater(std::make_unique<ClientUpdateTasks>([&quit] { quit = true; }));
    QSignalSpy available(m_api.get(), &APIXQJ::clientUpdateAvailable);
    QSignalSpy failed(m_api.get(), &APIXQJ::clientUpdateFailed);

    m_api->getDiscoveryDoc();
    QTRY_VERIFY_WITH_TIMEOUT(quit, 60000);
    QCOMPARE(available.size(), 1);
    QCOMPARE(failed.size(), 0);
    // After the start the progress object is the download itself, and it has to outlast the
    // finished update for these checks.
    auto *download = qobject_cast<FileDownload *>(m_api->clientUpdateProgress());
    QVERIFY(download);
    QCOMPARE(download->downloadName(), QStringLiteral("Updating Orvane Raduziver to Version: 2.5.82"));
    QCOMPARE(download->progress(), 1.0);

    // The helper ran the setup with its six switches, then was closed; the chain stopped.
    QCOMPARE(m_helper.recordedRuns(), QList<QStringList>{SoftwareInstaller::selfUpdateArguments()});
    // The helper's process ends on its own time after the quit request, so its state is polled.
    // Exit code 0 tells an orderly close from a crash.
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.process().state(), QProcess::NotRunning, 20000);
    QCOMPARE(m_helper.process().exitCode(), 0);
    QCOMPARE(openIdRequests(), 0);
    // The downloaded setup is removed once it has run.
    QVERIFY(!QFile::exists(download->filePath()));
}

void tst_SelfUpdate::failedUpdateKeepsTheProgramRunning_data()
{
    // Each row breaks one link of the chain: the setup's run, its signature, a published file or
    // the connection to the helper.
    QTest::addColumn<QString>("fault");
    QTest::newRow("setup exits 1") << "exit";
    QTest::newRow("signed by someone else") << "foreign";
    QTest::newRow("no signature published") << "nosignature";
    QTest::newRow("no setup published") << "nosetup";
    QTest::newRow("no install helper") << "nohelper";
}

// Whatever breaks, the outcome has to be the same: one failure signal, no quit, a sign-in that
// goes on, and no setup file left behind.
void tst_SelfUpdate::failedUpdateKeepsTheProgramRunning()
{
    QFETCH(QString, fault);
    // Set before the helper is started, because a child process takes over its environment at the
    // start.
    if (fault == QLatin1String("exit"))
        qputenv("ORV_SETUP_STUB_EXIT", "1");
    // The helper is not started in this row, and a socket file left by an earlier test is removed,
    // so there is nothing to connect to.
    if (fault == QLatin1String("nohelper"))
        QFile::remove(m_helper.socketPath());
    else
        QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
    publish(QStringLiteral("2.5.82"));
    // Empty bytes stand for a file that is not published. In the "foreign" row the signature fits
    // the setup's bytes but comes from the wrong signer.
    m_service->setClientUpdate(fault == QLatin1String("nosetup") ? QByteArray() : m_setup,
                               fault == QLatin1String("foreign")           ? m_foreignSignature
                                   : fault == QLatin1String("nosignature") ? QByteArray()
                                                                           : m_signature);
    bool quit = false;
    m_api->parts().update.setUpdater(std::make_unique<ClientUpdateTasks>([&quit] { quit = true; }));
    QSignalSpy failed(m_api.get(), &APIXQJ::clientUpdateFailed);

    m_api->getDiscoveryDoc();
    QVERIFY(failed.wait(60000));
    // The sign-in goes on with the running version.
    QTRY_COMPARE_WITH_TIMEOUT(openIdRequests(), 1, 20000);
    // Leaves time for a second failure signal or a late quit to show before the counts are
    // checked.
    QTest::qWait(200);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!quit);
    // The setup ran just in the "exit" row. In the others the chain has to stop before anything is
    // executed, above all when the signature is foreign or missing.
    QCOMPARE(m_helper.recordedRuns().size(), fault == QLatin1String("exit") ? 1 : 0);
    // A failed update must not close the helper, since the program that uses it keeps running.
    if (fault != QLatin1String("nohelper"))
        QCOMPARE(m_helper.process().state(), QProcess::Running);
    const QString file = QDir(platform::specialFolder(platform::SpecialFolder::Downloads))
                             .filePath(QStringLiteral("OA_Client_Update"));
    QVERIFY(!QFile::exists(file));
}

void tst_SelfUpdate::removeClientUpdateFile()
{
    const QString folder = platform::specialFolder(platform::SpecialFolder::Downloads);
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/OA_Client_Update");
    m_api->removeClientUpdateFile(); // nothing there: nothing happens
    // Empty files are enough, as the removal goes by name and not by content.
    QFile setup(file);
    QVERIFY(setup.open(QIODevice::WriteOnly));
    setup.close();
    QFile signature(file + QStringLiteral(".sig"));
    QVERIFY(signature.open(QIODevice::WriteOnly));
    signature.close();
    // One call has to remove both the setup and its signature beside it.
    m_api->removeClientUpdateFile();
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(file + QStringLiteral(".sig")));
}

QTEST_GUILESS_MAIN(tst_SelfUpdate)
#include "tst_selfupdate.moc"
