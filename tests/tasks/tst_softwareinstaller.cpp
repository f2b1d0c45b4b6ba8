/*
 * Runs SoftwareInstaller against a separate helper process that starts stub setups and records the
 * arguments of each run. The helper is prepared once for the whole class; init() restarts it when
 * a test has left it stopped and deletes the record, so that a test reads its own runs alone. Most
 * tests place a stub with downloadedSetup(), hand it to one task and compare how the task ended
 * with what the helper recorded. The last test goes through DownloadModel instead, where the model
 * and the factory build the tasks.
 */
#include "catalogue/productobject.h"
#include "platform/codesignature.h"
#include "tasks/installers/installtaskfactory.h"
#include "tasks/installers/softwareinstaller.h"
#include "tasks/queue/downloadmodel.h"
#include "tests/support/testinstallhelper.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using testsupport::TestInstallHelper;

namespace {

// Runs a task to its end; the signals it emitted, "f" finished, "c" cancelled.
QString runToEnd(SoftwareInstaller &task)
{
    // One letter is added per signal, so a task that ends twice gives "ff" or "fc" and fails the
    // comparison with a single letter.
    QString ends;
    QObject::connect(&task, &DownloadWrapper::finished, &task, [&ends] { ends += QLatin1Char('f'); });
    QObject::connect(&task, &DownloadWrapper::cancelled, &task, [&ends] { ends += QLatin1Char('c'); });
    task.start();
    // The wait runs the event loop, which the answers of the helper need. The text returned on
    // timeout matches no expected value, so the failure message tells a hang from a wrong end.
    if (!QTest::qWaitFor([&] { return !ends.isEmpty(); }, 30000))
        return QStringLiteral("no end");
    QTest::qWait(200); // a second end would come now
    return ends;
}

} // namespace

class tst_SoftwareInstaller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void switches();
    void setups_data();
    void setups();
    void uninstallerNamesShowWhileRunning_data();
    void uninstallerNamesShowWhileRunning();
    void stopEndsOnce();
    void quotedUninstallCommandIsRunAndKept();
    void withoutHelper();
    void throughTheTaskList();

private:
    QString downloadedSetup(const QString &name, const QString &signer = QStringLiteral("setup"));

    // One helper serves all tests. A test that stops it may leave it so, because init() starts it
    // again.
    TestInstallHelper m_helper;
};

void tst_SoftwareInstaller::initTestCase()
{
    // A failed check in initTestCase() makes QTest skip every test function, so no test runs
    // against a helper that could not be prepared.
    testsupport::resetTestRoot();
    QVERIFY2(m_helper.prepare(), qPrintable(m_helper.error()));
}

void tst_SoftwareInstaller::init()
{
    // QTest calls init() before each data row too, so recordedRuns() starts empty for every row of
    // setups().
    QFile::remove(m_helper.recordFile());
    if (m_helper.process().state() != QProcess::Running)
        QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
}

// Places a stub setup under the scratch downloads folder, signed as the given signer. Returns its
// path, or an empty string when the stub could not be placed.
QString tst_SoftwareInstaller::downloadedSetup(const QString &name, const QString &signer)
{
    const QString path = testsupport::testRoot() + QStringLiteral("/home/Downloads/") + name;
    return m_helper.placeStub(path, signer) ? path : QString();
}

void tst_SoftwareInstaller::switches()
{
    // The folder name has a space, so the quotes in the expected switch matter. The path goes in
    // with a trailing slash and must come out without it.
    const QString vst = testsupport::testRoot() + QStringLiteral("/Common Files/VST2");
    QVERIFY(QDir().mkpath(vst));
    QCOMPARE(SoftwareInstaller::setupArguments(vst + QStringLiteral("/")),
             (QStringList{QStringLiteral("/SP-"), QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                          QStringLiteral("/VST64DIR=\"") + vst + QLatin1Char('"'), QStringLiteral("/NORESTART"),
                          QStringLiteral("/FORCECLOSEAPPLICATIONS")}));
    // The uninstaller gets neither /SP- nor /FORCECLOSEAPPLICATIONS.
    QCOMPARE(SoftwareInstaller::uninstallArguments(),
             (QStringList{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                          QStringLiteral("/NORESTART")}));
    // The update of the program itself uses /SILENT where a product setup uses /VERYSILENT, and it
    // alone adds /NOCANCEL.
    QCOMPARE(SoftwareInstaller::selfUpdateArguments(),
             (QStringList{QStringLiteral("/SP-"), QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                          QStringLiteral("/NORESTART"), QStringLiteral("/FORCECLOSEAPPLICATIONS"),
                          QStringLiteral("/NOCANCEL")}));

    SoftwareInstaller task;
    QCOMPARE(task.statusText(), QStringLiteral("Install pending..."));
    QCOMPARE(task.downloadType(), DownloadType::SoftInstall);
}

void tst_SoftwareInstaller::setups_data()
{
    QTest::addColumn<QString>("signer");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<QString>("text");
    // Tells a setup that ran and failed from one the helper refused: both end in "c", but only the
    // first leaves a recorded run.
    QTest::addColumn<bool>("ran");

    const QStringList uninstall = SoftwareInstaller::uninstallArguments();
    QTest::newRow("exits 0") << "setup" << TestInstallHelper::setupSwitches(QStringLiteral("VST Plugins")) << "f"
                             << "Finished!" << true;
    // Not reported as success: the setup said it failed.
    QTest::newRow("exits 1") << "setup" << TestInstallHelper::setupSwitches(QStringLiteral("EXIT=1")) << "c"
                             << "Cancelled!" << true;
    QTest::newRow("unsigned") << "" << uninstall << "c"
                              << "Cancelled!" << false;
    QTest::newRow("other signer") << "other" << uninstall << "c"
                                  << "Cancelled!" << false;
    // The signer must match exactly; a difference in letter case alone is enough for a refusal.
    QTest::newRow("signer in other case") << "lowercase" << uninstall << "c"
                                          << "Cancelled!" << false;
    // The helper runs setups alone, not other programs of the maker.
    QTest::newRow("a program of the maker, not a setup") << "maker" << uninstall << "c"
                                                         << "Cancelled!" << false;
}

void tst_SoftwareInstaller::setups()
{
    QFETCH(QString, signer);
    QFETCH(QStringList, arguments);
    QFETCH(QString, ends);
    QFETCH(QString, text);
    QFETCH(bool, ran);

    const QString setup = downloadedSetup(QStringLiteral("Setup"), signer);
    QVERIFY(!setup.isEmpty());
    SoftwareInstaller task;
    task.setSource(setup);
    task.setArguments(arguments);
    QCOMPARE(runToEnd(task), ends);
    QCOMPARE(task.statusText(), text);
    // The one letter in "ends" decides both the status and the progress: "f" means Finished and
    // 1.0, "c" means Cancelled and progress back at 0.0.
    QCOMPARE(task.downloadStatus(), ends == QLatin1String("f") ? StatusCodes::Finished : StatusCodes::Cancelled);
    QCOMPARE(task.progress(), ends == QLatin1String("f") ? 1.0 : 0.0);
    QVERIFY(!task.running());
    // Compares the whole record, so a second run, a changed argument or a changed order fails as
    // well as a missing run.
    QCOMPARE(m_helper.recordedRuns(), ran ? QList<QStringList>{arguments} : QList<QStringList>{});
    // The downloaded setup and its signature are gone at either end.
    QVERIFY(!QFile::exists(setup));
    QVERIFY(!QFile::exists(platform::signatureFilePath(setup)));
}

void tst_SoftwareInstaller::uninstallerNamesShowWhileRunning_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("unins") << "unins000"
                           << "Uninstalling...";
    // The text is chosen by the file name, and the match is case-sensitive: "unins000" shows as an
    // uninstall, "UNINS000" as an install.
    QTest::newRow("other letter case") << "UNINS000"
                                       << "Installing...";
}

void tst_SoftwareInstaller::uninstallerNamesShowWhileRunning()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    SoftwareInstaller task;
    task.setSource(downloadedSetup(name));
    task.setArguments(TestInstallHelper::setupSwitches(QStringLiteral("SLEEP=300")));
    // The spies must exist before start(), because "started" is emitted inside that call: the
    // count is already 1 before the event loop has run.
    QSignalSpy started(&task, &DownloadWrapper::started);
    QSignalSpy finished(&task, &DownloadWrapper::finished);
    task.start();
    QCOMPARE(started.size(), 1);
    QVERIFY(task.running());
    QCOMPARE(task.statusText(), text);
    // Waits for the end so that neither the task nor its setup is still at work when the next test
    // clears the record.
    QVERIFY(finished.wait(30000));
}

void tst_SoftwareInstaller::stopEndsOnce()
{
    SoftwareInstaller task;
    task.setSource(downloadedSetup(QStringLiteral("Setup")));
    // The long sleep keeps the setup running until stop() is called, so the end seen below cannot
    // be the setup finishing by itself.
    task.setArguments(TestInstallHelper::setupSwitches(QStringLiteral("SLEEP=120000")));
    QSignalSpy cancelled(&task, &DownloadWrapper::cancelled);
    QSignalSpy finished(&task, &DownloadWrapper::finished);
    task.start();
    // A recorded run proves that the helper has started the setup; stop() then meets a running
    // setup, not a request still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 1, 20000);
    task.stop();
    QVERIFY(!task.retryPossible());
    QVERIFY(task.running()); // until the helper's answer
    QVERIFY(cancelled.wait(30000));
    // Leaves time for a second "cancelled" or a late "finished", which the two counts below would
    // show.
    QTest::qWait(300);
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(task.statusText(), QStringLiteral("Cancelled!"));
    QVERIFY(!task.running());
    QVERIFY(!QFile::exists(task.source()));
}

void tst_SoftwareInstaller::quotedUninstallCommandIsRunAndKept()
{
    const QString uninstaller = downloadedSetup(QStringLiteral("unins000"));
    SoftwareInstaller task;
    // The quotes are part of the source, in the form an uninstall string has. The task must still
    // find the program to run, but unlike the plain path in setups() the file stays on disk after
    // a successful end.
    task.setSource(QLatin1Char('"') + uninstaller + QLatin1Char('"'));
    task.setArguments(SoftwareInstaller::uninstallArguments());
    QCOMPARE(runToEnd(task), QStringLiteral("f"));
    QCOMPARE(m_helper.recordedRuns(), QList<QStringList>{SoftwareInstaller::uninstallArguments()});
    // A quoted command names no file: nothing is deleted.
    QVERIFY(QFile::exists(uninstaller));
}

void tst_SoftwareInstaller::withoutHelper()
{
    // With the process stopped and its socket file gone, the task finds nothing to connect to. It
    // must then end as cancelled, with a text that names the cause in place of "Cancelled!".
    m_helper.stop();
    QFile::remove(m_helper.socketPath());
    SoftwareInstaller task;
    task.setSource(downloadedSetup(QStringLiteral("Setup")));
    QCOMPARE(runToEnd(task), QStringLiteral("c"));
    QCOMPARE(task.statusText(), QStringLiteral("Helper app could not be started!"));
    QCOMPARE(task.downloadStatus(), StatusCodes::Cancelled);
}

void tst_SoftwareInstaller::throughTheTaskList()
{
    DownloadModel model(nullptr);
    // The model makes its tasks through this factory; the casts to SoftwareInstaller below depend
    // on it.
    model.parts().factories.setTaskFactory(std::make_unique<InstallTaskFactory>());
    // The default VST2 folder: the helper makes folders there (and below the allowed roots) alone.
    const QString vst = testsupport::testRoot() + QStringLiteral("/opt/common/VST2");
    // Removed first, so that the isDir() check after addSoftInstall() proves that the call itself
    // made the folder.
    QDir(vst).removeRecursively();
    model.setVst2LocationPath(vst);

    QObject catalogue;
    // The catalogue object is the parent and deletes the product at the end of the test.
    auto *product = new ProductObject(&catalogue);
    product->setProductID(QStringLiteral("dddddddd-0000-4000-8000-000000000001"));
    product->setName(QStringLiteral("Orbit Synth"));
    product->setProductType(ProductType::Software);

    // A downloaded setup: the missing VST2 folder is made through the helper first.
    const QString setup = downloadedSetup(QStringLiteral("Orbit Setup"));
    model.addSoftInstall(-1, product, nullptr, setup, testsupport::testRoot() + QStringLiteral("/opt"));
    QVERIFY(QFileInfo(vst).isDir());
    QCOMPARE(model.downloads()->size(), 1);
    auto *install = qobject_cast<SoftwareInstaller *>(model.downloads()->get(0));
    QVERIFY(install);
    // The install must end before the removal is added, so that the record holds the setup run at
    // index 0 and the uninstaller at index 1.
    QTRY_COMPARE_WITH_TIMEOUT(install->downloadStatus(), StatusCodes::Finished, 30000);
    QCOMPARE(m_helper.recordedRuns(), QList<QStringList>{SoftwareInstaller::setupArguments(vst)});
    // Checks the switch itself: the comparison above would also pass if setupArguments() left the
    // folder out on both sides.
    QVERIFY(m_helper.recordedRuns().value(0).contains(QStringLiteral("/VST64DIR=\"") + vst + QLatin1Char('"')));

    // Its uninstaller, as the uninstall entry names it.
    const QString uninstaller = downloadedSetup(QStringLiteral("unins000"));
    product->setUninstallString(QLatin1Char('"') + uninstaller + QLatin1Char('"'));
    model.addSoftUninstall(product, false);
    QCOMPARE(model.downloads()->size(), 2);
    auto *removal = qobject_cast<SoftwareInstaller *>(model.downloads()->get(1));
    QVERIFY(removal);
    QCOMPARE(removal->downloadType(), DownloadType::RemoveProduct);
    QTRY_COMPARE_WITH_TIMEOUT(removal->downloadStatus(), StatusCodes::Finished, 30000);
    // value() gives an empty list when there was no second run, so a missing run fails the
    // comparison and does not crash the test.
    QCOMPARE(m_helper.recordedRuns().value(1), SoftwareInstaller::uninstallArguments());

    // Without a product no row is added.
    model.addSoftUninstall(nullptr, false);
    QCOMPARE(model.downloads()->size(), 2);
}

QTEST_GUILESS_MAIN(tst_SoftwareInstaller)
#include "tst_softwareinstaller.moc"
