// The Dorico resources against the test double: the archive downloaded once, unpacked and
// copied into every Dorico version folder with the install log, merged selections, the id
// order, missing ids, the one-time rebuild and failed downloads.
#include "base/constants.h"
#include "base/settingskeys.h"
#include "tasks/dorico/doricodata.h"
#include "tasks/dorico/doricoinstaller.h"
#include "tests/tasks/doricofixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace doricofixture;

namespace {

// loadedModel() files its metadata records under this key and also adds it as an installed
// product, so both calls have to use the same value.
const QString kKey = dorico::productGroups().at(0).at(0);
const QString kArchive = fakeservice::FakeService::doricoArchivePath();

// A and B ship the same relative path, shared/slot1.pluginstate, with different bytes, so the
// content found after a copy shows which id supplied it. The common file lies two folders deep,
// but kCommon expects it directly in DefaultLibraryAdditions, which means its subfolders are
// dropped on the way. Nothing is packed for C, although loadedModel() offers a record for it.
QMap<QString, QByteArray> archiveFiles()
{
    return {
        {"XQJ_Dorico_Resources/A/EndpointConfigs/XQJ A/endpointconfig.xml", "<a/>"},
        {"XQJ_Dorico_Resources/A/EndpointConfigs/shared/slot1.pluginstate", "from A"},
        {"XQJ_Dorico_Resources/B/EndpointConfigs/XQJ B/endpointconfig.xml", "<b/>"},
        {"XQJ_Dorico_Resources/B/EndpointConfigs/shared/slot1.pluginstate", "from B"},
        {"XQJ_Dorico_Resources/xqj-dorico-common-resources/deep/er/XQJ Common.doricolib", "common"},
    };
}

// No separator is put between the base path and the version, so this relies on
// steinbergAppDataPath() ending with a slash.
QString versionFile(const QString &version, const QString &relative)
{
    return steinbergAppDataPath() + version + QLatin1Char('/') + relative;
}

// Each log entry is a path on its own line. Skipping empty parts drops the empty string that the
// final newline would otherwise add, so the list size equals the number of logged files.
QStringList logLines()
{
    const QString text = QString::fromUtf8(testsupport::readFileBytes(doricoInstallLogPath()));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The paths one id (or the common folder) writes, in every version.
QStringList targets(const QStringList &relatives)
{
    QStringList list;
    // Paths are grouped by file and follow the order of doricoVersionNames() within each group.
    // Tests that expect several files sort both sides first;
    // missingIdStillGetsTheCommonFilesOnce() has a single file and compares the order as it is.
    for (const QString &relative : relatives) {
        for (const QString &version : doricoVersionNames())
            list.append(versionFile(version, relative));
    }
    return list;
}

const QStringList kFilesA{"EndpointConfigs/XQJ A/endpointconfig.xml", "EndpointConfigs/shared/slot1.pluginstate"};
const QStringList kFilesB{"EndpointConfigs/XQJ B/endpointconfig.xml", "EndpointConfigs/shared/slot1.pluginstate"};
const QStringList kCommon{"DefaultLibraryAdditions/XQJ Common.doricolib"};

// Falls back to the default while nothing is stored. The rebuild tests read 1 before the resources
// are in place and 3 afterwards, and that step is what marks the rebuild as done.
int resourceVersion()
{
    return QSettings().value(settingskeys::doricoResourceVersion, settingskeys::defaultDoricoResourceVersion).toInt();
}

} // namespace

// The slots share one Fixture, whose service is started once and reset before every test. Most
// tests create a model or an installer, trigger a copy, and then wait in the event loop for
// finished or cancelled before they look at the version folders, the install log and the number of
// archive requests.
class TestDoricoResources : public QObject
{
    Q_OBJECT

    Fixture fx;

    // QVERIFY returns without a value and so cannot be used in a function with a result. A failed
    // load is reported as a null pointer instead, and callers check it before they use the model.
    std::unique_ptr<DoricoModel> loadedModel()
    {
        fx.service->setDoricoMetadata(kKey, QJsonArray{record("A", 1), record("B", 2), record("C", 3)});
        fx.addProduct(kKey, StatusCodes::Installed);
        auto model = fx.makeModel();
        if (!Fixture::load(*model))
            return nullptr;
        return model;
    }

    // The selection and the preset name are set on the model first because saveDoricoPreset()
    // takes neither as an argument. A successful save is also what starts the resource installer,
    // or extends the list of a running one.
    static bool save(DoricoModel &model, const QString &name, const QStringList &selected)
    {
        select(model, selected);
        model.setCurrentDoricoPreset(name);
        return model.saveDoricoPreset();
    }

private slots:
    void initTestCase() { fx.start(); }
    // Qt Test runs this before each test function and again before each data row, so every row
    // starts with a complete archive on the service. Tests that need another archive replace it
    // afterwards.
    void init()
    {
        fx.reset();
        fx.service->setDoricoArchive(fakeservice::FakeService::makeZip(archiveFiles()));
        QVERIFY(!fx.service->doricoArchive().isEmpty());
    }

    void saveInstallsTheSelectedResources()
    {
        auto model = loadedModel();
        QVERIFY(model);
        QVERIFY(save(*model, "XQJ One", {"A"}));
        DoricoInstaller *installer = model->resourceInstaller();
        QVERIFY(installer);
        QCOMPARE(installer->downloadType(), DownloadType::DoricoInstall);
        QVERIFY(installer->running());
        // Attaching the spy after the save is early enough: the installer was just seen running,
        // and its end arrives through the event loop that wait() spins.
        QSignalSpy finished(installer, &DownloadWrapper::finished);
        QVERIFY(finished.wait(10000));
        QVERIFY(!installer->running());

        for (const QString &version : doricoVersionNames()) {
            QCOMPARE(testsupport::readFileBytes(versionFile(version, kFilesA.at(0))), QByteArray("<a/>"));
            QCOMPARE(testsupport::readFileBytes(versionFile(version, kFilesA.at(1))), QByteArray("from A"));
            QCOMPARE(testsupport::readFileBytes(versionFile(version, kCommon.at(0))), QByteArray("common"));
            // B is in the same archive but was not selected, so unpacking everything must not lead
            // to copying everything.
            QVERIFY(!QFileInfo::exists(versionFile(version, kFilesB.at(0))));
        }
        // Two files of A and one common file, each once per version. Both lists are sorted because
        // the order of copying is not part of this check.
        QStringList expected = targets(kFilesA) + targets(kCommon);
        QStringList logged = logLines();
        expected.sort();
        logged.sort();
        QCOMPARE(logged, expected);
        // Fetched once, without the access token.
        QCOMPARE(fx.service->server().count(kArchive), 1);
        QVERIFY(!fx.service->server().requests().constLast().hasHeader("Authorization"));

        // A second save in the same run uses the unpacked archive at once.
        QVERIFY(save(*model, "XQJ Two", {"B"}));
        // No wait here: the copy has to be complete when the save returns, since the archive is
        // already unpacked and nothing is left to download.
        QVERIFY(!installer->running());
        QCOMPARE(fx.service->server().count(kArchive), 1);
        QCOMPARE(testsupport::readFileBytes(versionFile("Dorico 6", kFilesB.at(0))), QByteArray("<b/>"));
    }

    // Entries of the archive beside its resources folder reach no other file of the download
    // cache, and nothing of the unpacking stays behind.
    void archiveReachesOnlyItsOwnFolder()
    {
        // This file has the same name as an archive entry added below, so an unpack straight into
        // the cache folder would overwrite it.
        testsupport::writeFileBytes(downloadCachePath() + "setup.bin", "mine");
        QMap<QString, QByteArray> files = archiveFiles();
        files.insert("setup.bin", "from the archive");
        files.insert("cache/other.json", "from the archive");
        fx.service->setDoricoArchive(fakeservice::FakeService::makeZip(files));
        auto model = loadedModel();
        QVERIFY(model);
        QVERIFY(save(*model, "XQJ One", {"A"}));
        QSignalSpy finished(model->resourceInstaller(), &DownloadWrapper::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(testsupport::readFileBytes(versionFile("Dorico 5", kFilesA.at(1))), QByteArray("from A"));
        QCOMPARE(testsupport::readFileBytes(downloadCachePath() + "setup.bin"), QByteArray("mine"));
        // Hidden entries are listed as well, so a hidden temporary file or folder left by the
        // unpacking would fail the comparison.
        QStringList cache = QDir(downloadCachePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // The downloaded zip may stay or go; removeOne() does nothing when the name is absent, so
        // both outcomes pass.
        cache.removeOne(QStringLiteral("XQJ_Dorico_Resources.zip"));
        cache.sort();
        QCOMPARE(cache, (QStringList{QStringLiteral("XQJ_Dorico_Resources"), QStringLiteral("setup.bin")}));
    }

    void twoSavesDuringOneDownloadCopyTheUnion()
    {
        auto model = loadedModel();
        QVERIFY(model);
        QVERIFY(save(*model, "XQJ One", {"A"}));
        // The event loop has not run since the first save, so its download is still open and B has
        // to join the list of the running installer.
        QVERIFY(save(*model, "XQJ Two", {"B"}));
        DoricoInstaller *installer = model->resourceInstaller();
        QCOMPARE(installer->resourceList(), QStringList({"A", "B"}));
        QSignalSpy finished(installer, &DownloadWrapper::finished);
        QVERIFY(finished.wait(10000));
        // Gives a second finished signal time to arrive; without this pause the count of one could
        // be read too early to mean anything.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(fx.service->server().count(kArchive), 1);
        QCOMPARE(testsupport::readFileBytes(versionFile("Dorico 4", kFilesB.at(0))), QByteArray("<b/>"));
        QCOMPARE(testsupport::readFileBytes(versionFile("Dorico 4", kFilesA.at(0))), QByteArray("<a/>"));
        // Every written file once, the common ones too.
        const QStringList logged = logLines();
        // A set drops repeated paths, so equal sizes mean that no path was logged twice.
        QCOMPARE(logged.size(), QSet<QString>(logged.begin(), logged.end()).size());
        // The three are A's own file, B's own file and the shared slot file, which counts once
        // although both ids ship it. The one added is the common file.
        QCOMPARE(logged.size(), (3 + 1) * doricoVersionNames().size());
    }

    void earlierIdWins_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("A first") << QStringList{"A", "B"} << QByteArray("from A");
        // B is listed again after A. If a later id could overwrite, the outcome would still be B,
        // but the first row rules that out by keeping A's file over B's.
        QTest::newRow("B first") << QStringList{"B", "A", "B"} << QByteArray("from B");
    }

    void earlierIdWins()
    {
        QFETCH(QStringList, ids);
        QFETCH(QByteArray, kept);
        DoricoInstaller installer(fx.api.get());
        QSignalSpy finished(&installer, &DownloadWrapper::finished);
        // The list has to be set before start(), which works through the ids in this order; the
        // first id that ships a path keeps it.
        installer.setResourceList(ids);
        installer.start();
        QVERIFY(finished.wait(10000));
        for (const QString &version : doricoVersionNames())
            QCOMPARE(testsupport::readFileBytes(versionFile(version, kFilesA.at(1))), kept);
    }

    void missingIdStillGetsTheCommonFilesOnce()
    {
        // A folder where a file should go: that copy fails, is not logged, and harms nothing.
        QDir().mkpath(versionFile("Dorico 5", kCommon.at(0)));
        DoricoInstaller installer(fx.api.get());
        QSignalSpy finished(&installer, &DownloadWrapper::finished);
        // Neither id exists in the archive. The common files must still be copied, and once rather
        // than once per id, as the exact log comparison below shows.
        installer.setResourceList({"Z", "Y"});
        installer.start();
        QVERIFY(finished.wait(10000));
        QStringList expected = targets(kCommon);
        expected.removeAll(versionFile("Dorico 5", kCommon.at(0)));
        QCOMPARE(logLines(), expected);
        QVERIFY(!QFileInfo::exists(versionFile("Dorico 4", kFilesA.at(0))));
        QVERIFY(QFileInfo(versionFile("Dorico 5", kCommon.at(0))).isDir());

        // An empty list copies nothing.
        QFile::remove(doricoInstallLogPath());
        installer.setResourceList({});
        installer.start();
        // The second finished signal is expected without waiting, so with an empty list start()
        // must emit it before returning.
        QCOMPARE(finished.count(), 2);
        QVERIFY(!QFileInfo::exists(doricoInstallLogPath()));
    }

    void rebuildWithoutPresetsCleansUpOnce()
    {
        // Four files for four cases: one named in the install log, two older ones that are not in
        // the log but must be recognised by their paths, and one foreign file inside an older
        // folder that must survive.
        const QString logged = versionFile("Dorico 5", "EndpointConfigs/Old/endpointconfig.xml");
        const QString legacy = versionFile("Dorico 4", "EndpointConfigs/XQJ Kalrion Horns/slot2.pluginstate");
        const QString legacyLib = versionFile("Dorico 3.5",
                                              "DefaultLibraryAdditions/XQJ Kalrion Harp/XQJ Kalrion Harp.doricolib");
        const QString mine = versionFile("Dorico 4", "EndpointConfigs/XQJ Kalrion Horns/mine.txt");
        for (const QString &path : {logged, legacy, legacyLib, mine})
            testsupport::writeFileBytes(path, "x");
        testsupport::writeFileBytes(doricoInstallLogPath(), (logged + "\n").toUtf8());
        auto model = fx.makeModel();
        model->rebuildDoricoResources();
        QVERIFY(!QFileInfo::exists(logged));
        // Emptied folders are removed along with their files. The Kalrion Horns folder stays
        // because mine.txt is still in it.
        QVERIFY(!QFileInfo::exists(QFileInfo(logged).path()));
        QVERIFY(!QFileInfo::exists(legacy));
        QVERIFY(!QFileInfo::exists(QFileInfo(legacyLib).path()));
        QVERIFY(QFileInfo::exists(mine));
        QVERIFY(!QFileInfo::exists(doricoInstallLogPath()));
        // With no presets there is nothing to fetch, so the new version is stored before the call
        // returns, and neither an installer nor a request comes about.
        QCOMPARE(resourceVersion(), 3);
        QVERIFY(!model->resourceInstaller());
        QCOMPARE(fx.service->server().count(kArchive), 0);

        // Done once: a later rebuild, in this run or the next, leaves everything alone.
        testsupport::writeFileBytes(legacy, "x");
        model->rebuildDoricoResources();
        // A new model stands for the next program start and knows the rebuild is done from the
        // stored version alone.
        auto nextRun = fx.makeModel();
        nextRun->rebuildDoricoResources();
        QVERIFY(QFileInfo::exists(legacy));
    }

    // Every preset's selection, of the presets in subfolders too.
    void rebuildInstallsEveryPresetsResources()
    {
        testsupport::writeFileBytes(dorico::presetFilePath("XQJ One"), R"({"selectedEndpoints": ["A"]})");
        testsupport::writeFileBytes(doricoPresetsPath() + "older/XQJ Two.json", R"({"selectedEndpoints": ["B", "A"]})");
        auto model = fx.makeModel();
        model->rebuildDoricoResources();
        DoricoInstaller *installer = model->resourceInstaller();
        QVERIFY(installer);
        // The selections are joined preset by preset and repeats are kept: A from the first, then
        // B and A from the second. The installer has to cope with such duplicates.
        QCOMPARE(installer->resourceList(), QStringList({"A", "B", "A"}));
        QCOMPARE(resourceVersion(), 1); // not before the resources are in place
        QSignalSpy finished(installer, &DownloadWrapper::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(resourceVersion(), 3);
        QCOMPARE(testsupport::readFileBytes(versionFile("Dorico 6", kFilesA.at(0))), QByteArray("<a/>"));
        QCOMPARE(testsupport::readFileBytes(versionFile("Dorico 6", kFilesB.at(0))), QByteArray("<b/>"));
        // A comes before B in the joined list, so A's version of the shared file is the one kept.
        QCOMPARE(testsupport::readFileBytes(versionFile("Dorico 6", kFilesA.at(1))), QByteArray("from A"));
    }

    void failedDownloadLeavesTheRebuildForLater_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::newRow("not found") << QByteArray();
        // The data begins like a zip file but is not a usable archive, so the download itself
        // succeeds and the failure has to be noticed while unpacking.
        QTest::newRow("not a zip") << QByteArray("PK\x03\x04 broken archive");
    }

    void failedDownloadLeavesTheRebuildForLater()
    {
        QFETCH(QByteArray, archive);
        fx.service->setDoricoArchive(archive);
        testsupport::writeFileBytes(dorico::presetFilePath("XQJ One"), R"({"selectedEndpoints": ["A"]})");
        auto model = fx.makeModel();
        model->rebuildDoricoResources();
        DoricoInstaller *installer = model->resourceInstaller();
        QSignalSpy cancelled(installer, &DownloadWrapper::cancelled);
        QVERIFY(cancelled.wait(10000));
        QVERIFY(!installer->running());
        // The old version number is what makes the next start try again; storing 3 here would
        // leave the preset without its resources for good.
        QCOMPARE(resourceVersion(), 1);
        // Neither a half-unpacked folder nor a partial copy may remain. A leftover resources
        // folder could be taken for a finished unpack by the next run.
        QVERIFY(!QFileInfo::exists(DoricoInstaller::resourcesFolder()));
        QVERIFY(!QFileInfo::exists(steinbergAppDataPath() + "Dorico 5/EndpointConfigs"));

        // The next run tries again and succeeds.
        fx.service->setDoricoArchive(fakeservice::FakeService::makeZip(archiveFiles()));
        // The preset written above is still on disk, because init() does not run in the middle of
        // a test, so the new model finds the same selection.
        auto nextRun = fx.makeModel();
        nextRun->rebuildDoricoResources();
        QSignalSpy finished(nextRun->resourceInstaller(), &DownloadWrapper::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(resourceVersion(), 3);
        QVERIFY(QFileInfo::exists(versionFile("Dorico 5", kFilesA.at(0))));
    }
};

// The tests need an event loop for timers and network traffic but no windows, so a core
// application is enough. The moc include that follows is required because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestDoricoResources)
#include "tst_doricoresources.moc"
