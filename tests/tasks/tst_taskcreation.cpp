// The factory slots of the task list: what each one asks the kind factory for (source,
// destination, file list, own settings), and what the list makes of it (name, claims of free
// space, row, the product's download state); the setup switches; the operations on dropped
// files. Kinds are fake tasks that record their request.
#include "base/pathhelpers.h"
#include "catalogue/catalogueconfig.h"
#include "tasks/installers/softwareinstaller.h"
#include "tasks/queue/storagemanagement.h"
#include "tests/tasks/catalogfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace catalogfixture;

namespace {

// One value for each DownloadModel call that factoryTable() can make. The rows carry them as int,
// and the switch there casts them back.
enum Slot { FileDl, TorrentDl, LibInst, VksInst, SoftInst, SoftUninst, VksUninst, LibUninst, LibMove, LibCopy };

// Gives null when the object is not a FakeTask.
FakeTask *fake(QObject *object)
{
    return qobject_cast<FakeTask *>(object);
}

// Delivers queued calls and pending deletions without an event loop. Deferred deletions have to be
// asked for by type, as a plain sendPostedEvents() may leave them waiting. The rounds are repeated
// because a delivered event can post another one.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Makes the parent folders first. A failed check marks the test as failed but returns from this
// helper only.
void writeFile(const QString &path, const QByteArray &data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TstTaskCreation : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.setUp(); }
    // Runs after every test and data row. Once the fixture is gone no fake task may be left, so a
    // task that the model forgets to delete fails the test that made it.
    void cleanup()
    {
        f.tearDown();
        QCOMPARE(FakeTask::liveCount(), 0);
    }

    void factoryTable_data();
    void factoryTable();
    void installTakesTheDownloadsRow();
    void setupSwitches_data();
    void setupSwitches();
    void vksUninstallTakesTheLastDescription();
    void extraVolumesOfOneComponent();
    void trumpetVolumes();
    void downloadFileNamesArePlain_data();
    void downloadFileNamesArePlain();
    void claimsOfOneComponentStaySeparate();
    void droppedSetupRunsAtOnceFromACopy();
    void droppedMetainfoFile_data();
    void droppedMetainfoFile();
    void droppedVksArchiveIsCopiedNotRenamed();

private:
    // Set up anew for each row by init(), so the requests and claims of one row never reach the
    // next.
    Fixture f;
};

// A row gives the call, the states it starts from and what must come out. The folder and id keys
// are resolved in factoryTable(), because QTest calls this function before init() has set up the
// fixture with its paths.
void TstTaskCreation::factoryTable_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("productType");
    QTest::addColumn<int>("productStatus");
    QTest::addColumn<int>("compStatus");
    QTest::addColumn<bool>("downloadOnly");
    QTest::addColumn<bool>("otherOS");
    QTest::addColumn<bool>("reInstall");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");      // "id:" a file id, "@loc" the product's location
    QTest::addColumn<QString>("destination"); // "@dl", "@content", "@other" folders
    QTest::addColumn<QStringList>("fileList");
    QTest::addColumn<QString>("fileName");
    // Bytes claimed on each drive while the new task still waits: 2 GB is the selected install
    // size of the component, 3 GB the size of its installed part.
    QTest::addColumn<qint64>("claimedOnA");
    QTest::addColumn<qint64>("claimedOnB");
    QTest::addColumn<int>("downloadStatus");
    // Whether the component itself points to the new task, as opposed to the product alone.
    QTest::addColumn<bool>("infoOnComponent");

    const int kl = ProductType::KALibrary, sw = ProductType::Software, vks = ProductType::XQJVKS;
    const int ni = StatusCodes::NotInstalled, up = StatusCodes::Update, in = StatusCodes::Installed;
    // The names starting with "skip" are the lists set on the component; "a" belongs to its
    // installed part and "b" to the missing one. The name in a row therefore tells where the model
    // took its list from.
    const QStringList selection{QStringLiteral("skip.zcw")};
    const QStringList notInstalledTorrent{QStringLiteral("b.zcw")};
    const QStringList notInstalledFiles{QStringLiteral("b.nkx")};
    const QStringList installedFiles{QStringLiteral("a.nkx")};
    const QStringList allInstalled{QStringLiteral("a.nkx")};
    // The written return type keeps the reference, so that the values streamed in reach the row
    // QTest made.
    const auto row = [](const char *tag) -> QTestData & { return QTest::newRow(tag); };

    // The file name is built from the component name, and the component's own download file name
    // is not used for a setup. The 2 GB claimed are for the later install.
    row("setup download") << int(FileDl) << sw << ni << ni << false << false << false << "Download: Synth"
                          << "id:c1-dl"
                          << "@dl" << QStringList() << "Core.exe" << 2 * GB << 0LL << int(StatusCodes::Downloading)
                          << false;
    // The setup for the other system has its own file id and the ending .zip. It is only
    // downloaded, so nothing is claimed for an install.
    row("setup for the other system") << int(FileDl) << sw << ni << ni << true << true << false << "Download: Synth"
                                      << "id:c1-mac"
                                      << "@dl" << QStringList() << "Core.zip" << 0LL << 0LL
                                      << int(StatusCodes::Downloading) << false;
    // This kind does use the component's own download file name, and the component points to the
    // task.
    row("vks download") << int(FileDl) << vks << ni << ni << false << false << false << "Download: Synth"
                        << "id:c1-dl"
                        << "@dl" << QStringList() << "Brass Pack.xqjvks" << 2 * GB << 0LL
                        << int(StatusCodes::Downloading) << true;
    // An update changes the task name and the product's state, but the setup still comes from the
    // ordinary file id; compare the torrent update below, which takes the update id.
    row("component update download") << int(FileDl) << sw << up << up << false << false << false
                                     << "Update Download: Synth"
                                     << "id:c1-dl"
                                     << "@dl" << QStringList() << "Core.exe" << 2 * GB << 0LL
                                     << int(StatusCodes::Updating) << false;
    row("torrent") << int(TorrentDl) << kl << ni << ni << false << false << false << "Download: Synth - Core"
                   << "id:c1-dl"
                   << "@dl" << selection << QString() << 2 * GB << 0LL << int(StatusCodes::Downloading) << true;
    // Download only means the whole torrent: no file list is passed and no install space is
    // claimed.
    row("torrent download only") << int(TorrentDl) << kl << ni << ni << true << false << false
                                 << "Download: Synth - Core"
                                 << "id:c1-dl"
                                 << "@dl" << QStringList() << QString() << 0LL << 0LL << int(StatusCodes::Downloading)
                                 << true;
    // A re-install ignores the list set on the component and asks for the parts that are not
    // installed.
    row("torrent re-install") << int(TorrentDl) << kl << in << in << false << false << true << "Download: Synth - Core"
                              << "id:c1-dl"
                              << "@dl" << notInstalledTorrent << QString() << 2 * GB << 0LL
                              << int(StatusCodes::Downloading) << true;
    row("torrent update") << int(TorrentDl) << kl << up << up << false << false << false
                          << "Update Download: Synth - Core"
                          << "id:c1-up"
                          << "@dl" << selection << QString() << 2 * GB << 0LL << int(StatusCodes::Updating) << true;
    row("library install") << int(LibInst) << kl << ni << ni << false << false << false << "Install: Synth - Core"
                           << "/pkg"
                           << "@content" << QStringList{QStringLiteral("skip.nkx")} << QString() << 2 * GB << 0LL
                           << int(StatusCodes::Installing) << true;
    // As with the torrent, only the missing part is installed again, here named by its installed
    // file and not by its archive.
    row("library re-install") << int(LibInst) << kl << in << in << false << false << true << "Install: Synth - Core"
                              << "/pkg"
                              << "@content" << notInstalledFiles << QString() << 2 * GB << 0LL
                              << int(StatusCodes::Installing) << true;
    row("library update") << int(LibInst) << kl << up << up << false << false << false << "Update: Synth - Core"
                          << "/pkg"
                          << "@content" << QStringList{QStringLiteral("skip.nkx")} << QString() << 2 * GB << 0LL
                          << int(StatusCodes::Updating) << true;
    row("vks install") << int(VksInst) << vks << ni << ni << false << false << false << "Install: Synth - Core"
                       << "/pkg"
                       << "@content" << QStringList{QStringLiteral("skip.nkx")} << QString() << 2 * GB << 0LL
                       << int(StatusCodes::Installing) << true;
    row("setup install") << int(SoftInst) << sw << ni << ni << false << false << false << "Install: Synth"
                         << "/pkg"
                         << "@content" << QStringList() << QString() << 2 * GB << 0LL << int(StatusCodes::Installing)
                         << false;
    // The source is the product's uninstall string. Removals have no destination and claim no
    // space.
    row("software removal") << int(SoftUninst) << sw << in << in << false << false << false << "Uninstall: Synth"
                            << "unins000"
                            << "" << QStringList() << QString() << 0LL << 0LL << int(StatusCodes::Uninstalling)
                            << false;
    // The source is the location of the component; the library removal below uses the location of
    // the product.
    row("vks removal") << int(VksUninst) << vks << in << in << false << false << false << "Uninstall: Synth - Core"
                       << "/vks/Core"
                       << "" << installedFiles << QString() << 0LL << 0LL << int(StatusCodes::Uninstalling) << false;
    row("library removal") << int(LibUninst) << kl << in << in << false << false << false << "Uninstall: Synth - Core"
                           << "@loc"
                           << "" << allInstalled << QString() << 0LL << 0LL << int(StatusCodes::Uninstalling) << false;
    // The claim is on the target drive only: 3 GB for the installed part "a", nothing for "b" and
    // nothing on the drive the files leave.
    row("move to another drive") << int(LibMove) << kl << in << in << false << false << false << "Move: Synth"
                                 << "@loc"
                                 << "@other" << allInstalled << QString() << 0LL << 3 * GB << int(StatusCodes::Moving)
                                 << false;
    row("copy") << int(LibCopy) << kl << in << in << false << false << false << "Copy: Synth"
                << "@loc"
                << "@other" << allInstalled << QString() << 0LL << 3 * GB << int(StatusCodes::Copying) << false;
}

void TstTaskCreation::factoryTable()
{
    QFETCH(int, slot);
    QFETCH(int, productType);
    QFETCH(int, productStatus);
    QFETCH(int, compStatus);
    QFETCH(bool, downloadOnly);
    QFETCH(bool, otherOS);
    QFETCH(bool, reInstall);
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QStringList, fileList);
    QFETCH(QString, fileName);
    QFETCH(qint64, claimedOnA);
    QFETCH(qint64, claimedOnB);
    QFETCH(int, downloadStatus);
    QFETCH(bool, infoOnComponent);

    ProductObject *p = f.product(QStringLiteral("p1"), QStringLiteral("Synth"), ProductType::Value(productType),
                                 StatusCodes::Value(productStatus));
    const QString location = f.content + QStringLiteral("/Synth");
    if (productStatus != StatusCodes::NotInstalled)
        p->setLocation(location);
    p->setUninstallString(QStringLiteral("unins000"));
    // The first part is installed and the second is not. Re-install rows must pick "b"; removals,
    // moves and copies must pick "a".
    ComponentObject *c = f.component(p, QStringLiteral("c1"), QStringLiteral("Core"), StatusCodes::Value(compStatus),
                                     {{true, {QStringLiteral("a.nkx")}, {QStringLiteral("a.zcw")}, 1 * GB, 3 * GB},
                                      {false, {QStringLiteral("b.nkx")}, {QStringLiteral("b.zcw")}, 1 * GB, 3 * GB}});
    c->setDownloadIDOtherOS(QStringLiteral("c1-mac"));
    c->setUpdateID(QStringLiteral("c1-up"));
    c->setDownloadFileName(QStringLiteral("Brass Pack.xqjvks"));
    c->setLocation(QStringLiteral("/vks/Core"));
    // The selected sizes differ from each other and from the 3 GB of a part, so a claimed figure
    // shows which size was used.
    c->setSelectedDownloadBytes(1 * GB);
    c->setSelectedInstallBytes(2 * GB);
    c->setUpdateFiles({QStringLiteral("skip.zcw")});
    c->setInstallFiles({QStringLiteral("skip.nkx")});
    if (productStatus != StatusCodes::NotInstalled)
        p->updateInstalledSelection();
    // A task that holds each lane, so that the new one waits and claims only at creation.
    f.model->parts().factories.addTask([] {
        TaskRequest r;
        r.origin = TaskOrigin::FileDownload;
        return r;
    }());
    f.model->parts().factories.addTask([] {
        TaskRequest r;
        r.origin = TaskOrigin::LibInstall;
        return r;
    }());
    // Counts the two tasks that hold the lanes, so that the check after the switch sees the new
    // request alone.
    const int before = f.factory->requests.size();

    switch (Slot(slot)) {
    case FileDl: f.model->addFileDownload(p, c, f.downloads, f.content, downloadOnly, otherOS, reInstall); break;
    case TorrentDl: f.model->addTorrentDownload(p, c, f.downloads, f.content, downloadOnly, reInstall); break;
    // Row -1 means that there is no download to take over, so the install is appended.
    case LibInst: f.model->addLibInstall(-1, p, c, QStringLiteral("/pkg"), f.content, reInstall); break;
    case VksInst: f.model->addVKSInstall(-1, p, c, QStringLiteral("/pkg"), f.content, reInstall); break;
    case SoftInst: f.model->addSoftInstall(-1, p, c, QStringLiteral("/pkg"), f.content); break;
    case SoftUninst: f.model->addSoftUninstall(p, false); break;
    case VksUninst: f.model->addVKSUninstall(p, c); break;
    case LibUninst: f.model->addLibUninstall(p, c); break;
    case LibMove: f.model->addLibMove(p, f.other); break;
    case LibCopy: f.model->addLibCopy(p, f.other); break;
    }

    QCOMPARE(f.factory->requests.size(), before + 1);
    const TaskRequest r = f.factory->requests.last();
    // Turns a key of the table into the folder of this run. Other values, such as "/pkg" or an
    // empty destination, stand for themselves.
    const auto folder = [&](const QString &key) {
        if (key == QLatin1String("@dl"))
            return f.downloads;
        if (key == QLatin1String("@content"))
            return f.content;
        if (key == QLatin1String("@other"))
            return f.other;
        if (key == QLatin1String("@loc"))
            return location;
        return key;
    };
    // A source such as "id:c1-dl" must arrive as the file id "c1-dl", with the plain source left
    // empty. The two are never both set.
    if (source.startsWith(QLatin1String("id:"))) {
        QCOMPARE(r.sourceFileId, source.mid(3));
        QVERIFY(r.source.isEmpty());
    } else {
        QCOMPARE(r.source, folder(source));
    }
    QCOMPARE(r.destination, folder(destination));
    QCOMPARE(r.fileList, fileList);
    QCOMPARE(r.fileName, fileName);

    // The new task is the last row, after the two that hold the lanes.
    DownloadWrapper *task = f.task(f.model->downloads()->size() - 1);
    QVERIFY(task);
    QCOMPARE(task->downloadName(), name);
    // The lane is taken, so the task must wait. This is what limits the claims to those made at
    // creation.
    QVERIFY(task->queued());
    QCOMPARE(task->product(), p);
    StorageManagement *storage = &f.model->parts().storage;
    QCOMPARE(storage->reservedBytes(f.driveA), claimedOnA);
    QCOMPARE(storage->reservedBytes(f.driveB), claimedOnB);
    QCOMPARE(int(p->downloadStatus()), downloadStatus);
    // Compared as a truth value, so the rows with false prove that the component was left alone.
    QCOMPARE(c->downloadInfo() == task, infoOnComponent);
    QCOMPARE(c->downloadActive(), infoOnComponent);
    const bool removal = slot == SoftUninst || slot == LibUninst;
    if (removal)
        QCOMPARE(task->downloadType(), DownloadType::RemoveProduct);
    // The mode tells the three library operations apart: 0 copies, 1 moves and 2 deletes.
    if (slot == LibUninst || slot == LibMove || slot == LibCopy)
        QCOMPARE(int(r.filesMode), slot == LibUninst ? 2 : slot == LibMove ? 1 : 0);
    if (slot == SoftUninst)
        QCOMPARE(r.arguments, SoftwareInstaller::uninstallArguments());
}

void TstTaskCreation::installTakesTheDownloadsRow()
{
    ProductObject *p = f.product(QStringLiteral("p1"), QStringLiteral("Synth"));
    ComponentObject *c = f.component(p, QStringLiteral("c1"), QStringLiteral("Core"));
    // Four downloads fill rows 0 to 3, so the install below takes over the last of them.
    for (int i = 0; i < 4; ++i)
        f.model->addTorrentDownload(p, c, f.downloads, f.content, true, false);
    // A QPointer turns null when its object is deleted, which is how the test sees the replaced
    // download go.
    QPointer<DownloadWrapper> replaced = f.task(3);
    // Given a row, the install replaces the task there and the count stays at 4. With -1 it is
    // appended as the fifth.
    f.model->addLibInstall(3, p, c, QStringLiteral("/pkg"), f.content, false);
    QCOMPARE(f.model->downloads()->size(), 4);
    QCOMPARE(f.task(3)->downloadType(), DownloadType::LibInstall);
    // The deletion of the replaced task is deferred, so the pointer is checked only after the
    // events have been delivered.
    settle();
    QVERIFY(replaced.isNull());
    f.model->addLibInstall(-1, p, c, QStringLiteral("/pkg"), f.content, false);
    QCOMPARE(f.model->downloads()->size(), 5);
    QCOMPARE(f.task(4)->downloadType(), DownloadType::LibInstall);
}

void TstTaskCreation::setupSwitches_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("passed");
    QTest::newRow("plain") << QStringLiteral("Common Files/VST2") << true;
    // Put between quotes, this name would end the folder argument early and add a /DIR switch of
    // its own. The folder switch must be left out altogether.
    QTest::newRow("a quote in the name") << QStringLiteral("VST2\" /DIR=\"x") << false;
}

void TstTaskCreation::setupSwitches()
{
    QFETCH(QString, folder);
    QFETCH(bool, passed);
    const QString vst = f.applications + QLatin1Char('/') + folder;
    QVERIFY(QDir().mkpath(vst));
    f.model->setVst2LocationPath(vst);
    ProductObject *p = f.product(QStringLiteral("p1"), QStringLiteral("Synth"), ProductType::Software);
    f.model->addSoftInstall(-1, p, nullptr, QStringLiteral("/pkg/setup"), f.applications);
    QStringList expected{QStringLiteral("/SP-"), QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES")};
    // QFileInfo resolves the folder, so the switch names the real path even when the scratch root
    // is reached through a link.
    if (passed)
        expected << QStringLiteral("/VST64DIR=\"") + QDir::toNativeSeparators(QFileInfo(vst).canonicalFilePath())
                + QLatin1Char('"');
    // The folder switch belongs between the two groups, and the comparison checks this order as
    // well.
    expected << QStringLiteral("/NORESTART") << QStringLiteral("/FORCECLOSEAPPLICATIONS");
    QCOMPARE(f.factory->requests.last().arguments, expected);
    // The request carries the folder as it was set, even when the switch was left out.
    QCOMPARE(f.factory->requests.last().vst2Location, vst);
}

void TstTaskCreation::vksUninstallTakesTheLastDescription()
{
    ProductObject *p = f.product(QStringLiteral("n1"), QStringLiteral("Brass"), ProductType::XQJVKS,
                                 StatusCodes::Installed);
    // Only the second part is not installed, so its file must be missing from the list. The others
    // are joined in the order of the parts.
    ComponentObject *c = f.component(
        p, QStringLiteral("c1"), QStringLiteral("Core"), StatusCodes::Installed,
        {{true, {QStringLiteral("Brass"), QStringLiteral("first.xml")}},
         {false, {QStringLiteral("skipped.xml")}},
         {true, {QStringLiteral("second.xml"), QStringLiteral("Brass.previews"), QStringLiteral("x.XML")}}});
    f.model->addVKSUninstall(p, c);
    const TaskRequest r = f.factory->requests.last();
    QCOMPARE(r.fileList,
             (QStringList{QStringLiteral("Brass"), QStringLiteral("first.xml"), QStringLiteral("second.xml"),
                          QStringLiteral("Brass.previews"), QStringLiteral("x.XML")}));
    // The last listed name that ends in ".xml" wins: "second.xml" comes after "first.xml", and
    // "x.XML" is no match because the ending is case-sensitive.
    QCOMPARE(r.descriptionFileName, QStringLiteral("second.xml"));
    // Without a product nothing is made.
    f.model->addVKSUninstall(nullptr, c);
    f.model->addLibUninstall(nullptr, c);
    f.model->addLibMove(nullptr, f.other);
    f.model->addLibCopy(nullptr, f.other);
    f.model->addSoftUninstall(nullptr, false);
    // Still only the one request made above, so none of the five calls without a product reached
    // the factory.
    QCOMPARE(f.factory->requests.size(), 1);
}

void TstTaskCreation::extraVolumesOfOneComponent()
{
    const catalogue::CatalogueConfig &config = catalogue::config();
    // Product and component take the ids from the configuration. The second component shares the
    // product but not the component id, so it shows that the extra names belong to one component
    // and not to the whole product.
    ProductObject *p = f.product(config.extraVolumesProductGuid, QStringLiteral("Strings"), ProductType::KALibrary,
                                 StatusCodes::Installed);
    ComponentObject *special = f.component(p, config.extraVolumesComponentGuid, QStringLiteral("Patches"),
                                           StatusCodes::Installed, {{true, {QStringLiteral("p.kavolume")}}});
    ComponentObject *plain = f.component(p, QStringLiteral("c2"), QStringLiteral("Core"), StatusCodes::Installed,
                                         {{true, {QStringLiteral("c.kavolume")}}});
    p->updateInstalledSelection();
    f.model->addLibUninstall(p, special);
    f.model->addLibUninstall(p, plain);
    // Makes sure that there are extra names at all; with an empty list the next comparison would
    // prove nothing.
    QCOMPARE(config.extraVolumeNames.size(), 3);
    QCOMPARE(f.factory->requests.at(0).fileList, QStringList{QStringLiteral("p.kavolume")} + config.extraVolumeNames);
    QCOMPARE(f.factory->requests.at(1).fileList, QStringList{QStringLiteral("c.kavolume")});
}

void TstTaskCreation::trumpetVolumes()
{
    const catalogue::CatalogueConfig &config = catalogue::config();
    QCOMPARE(config.trumpetVolumeNames.size(), 30);
    const QString folder = f.content + QStringLiteral("/Brass");
    QVERIFY(QDir().mkpath(folder));
    // The folder exists but holds none of the volumes, so no task is made.
    f.model->addQTNTrumpetsUninstall(folder);
    QCOMPARE(f.model->downloads()->size(), 0);

    // A single volume is enough, wherever it stands in the list. Index 7 is neither the first name
    // nor the last.
    writeFile(joinPath(folder, config.trumpetVolumeNames.at(7)));
    f.model->addQTNTrumpetsUninstall(folder);
    QCOMPARE(f.model->downloads()->size(), 1);
    const TaskRequest r = f.factory->requests.last();
    QCOMPARE(r.origin, TaskOrigin::QTNTrumpetsUninstall);
    QCOMPARE(r.source, folder);
    // The request names all 30 volumes although only one exists on disk.
    QCOMPARE(r.fileList, config.trumpetVolumeNames);
    QCOMPARE(int(r.filesMode), int(LibraryFilesMode::Delete));
    DownloadWrapper *task = f.task(0);
    // There is no product behind this task, so its name comes from the configuration.
    QCOMPARE(task->downloadName(), QStringLiteral("Uninstall: ") + config.trumpetProductName);
    QCOMPARE(task->downloadType(), DownloadType::RemoveProduct);
    QVERIFY(task->running()); // the install lane was free
    QVERIFY(!task->product());
}

void TstTaskCreation::downloadFileNamesArePlain_data()
{
    QTest::addColumn<QString>("serviceName");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << QStringLiteral("Brass.xqjvks") << QStringLiteral("Brass.xqjvks");
    // Only the part after the last separator is kept, so the file cannot land outside the download
    // folder.
    QTest::newRow("parent steps") << QStringLiteral("../../.config/autostart/x.xqjvks") << QStringLiteral("x.xqjvks");
    QTest::newRow("backslashes") << QStringLiteral("..\\..\\x.xqjvks") << QStringLiteral("x.xqjvks");
    // A name that is only a parent step has no usable last part and becomes empty.
    QTest::newRow("only a parent step") << QStringLiteral("..") << QString();
    QTest::newRow("empty") << QString() << QString();
    // Not cut down to "x.xqjvks": a name with a drive prefix is dropped as a whole.
    QTest::newRow("drive prefix") << QStringLiteral("C:x.xqjvks") << QString();
}

void TstTaskCreation::downloadFileNamesArePlain()
{
    QFETCH(QString, serviceName);
    QFETCH(QString, fileName);
    ProductObject *p = f.product(QStringLiteral("n1"), QStringLiteral("Brass"), ProductType::XQJVKS);
    ComponentObject *c = f.component(p, QStringLiteral("c1"), QStringLiteral("Core"));
    c->setDownloadFileName(serviceName);
    // The name is checked when the task is created, so the request already carries the result.
    f.model->addFileDownload(p, c, f.downloads, f.content, false, false, false);
    // An empty name lets the server name the file (a name that is checked the same way).
    QCOMPARE(f.factory->requests.last().fileName, fileName);
}

void TstTaskCreation::claimsOfOneComponentStaySeparate()
{
    StorageManagement *storage = &f.model->parts().storage;
    ProductObject *p = f.product(QStringLiteral("p1"), QStringLiteral("Synth"));
    ComponentObject *c = f.component(p, QStringLiteral("c1"), QStringLiteral("Core"));
    c->setSelectedDownloadBytes(1 * GB);
    c->setSelectedInstallBytes(2 * GB);
    // A running task in the install lane keeps the installs waiting.
    f.model->parts().factories.addTask([] {
        TaskRequest r;
        r.origin = TaskOrigin::LibInstall;
        return r;
    }());
    f.model->addTorrentDownload(p, c, f.downloads, f.content, false, false);
    auto *download = fake(f.task(1));
    // Nothing holds the download lane, so this task starts at once and its own bytes are claimed
    // too: 1 GB to download + 2 GB to install = 3 GB.
    QVERIFY(download->running());
    QCOMPARE(storage->reservedBytes(f.driveA), 3 * GB);
    f.model->addLibInstall(-1, p, c, QStringLiteral("/local"), f.content, false);
    // The waiting install adds a claim of its own and does not replace the one the download holds
    // for the same component: 3 + 2 = 5 GB.
    QCOMPARE(storage->reservedBytes(f.driveA), 5 * GB);

    // The download ends in failure: its claims go, the waiting install's stays.
    download->fail(QStringLiteral("gone"));
    settle();
    // The failed download gives back both of its claims: 5 - 3 = 2 GB.
    QCOMPARE(storage->reservedBytes(f.driveA), 2 * GB);
    auto *install = fake(f.task(2));
    QVERIFY(install->queued());
    // The component must point to the waiting install and stay active; the end of the download may
    // not clear what belongs to the newer task.
    QCOMPARE(c->downloadInfo(), install);
    QVERIFY(c->downloadActive());

    // Removing the install from the list releases its own claim.
    f.model->removeDownloadFromList(install->objectID());
    QCOMPARE(storage->reservedBytes(f.driveA), 0);
}

void TstTaskCreation::droppedSetupRunsAtOnceFromACopy()
{
    // Lies outside the download folder, like a file of the user, and has a signature file beside
    // it that has to be copied along.
    const QString setup = f.driveB + QStringLiteral("/mine/Setup.exe");
    writeFile(setup, "MZ");
    writeFile(setup + QStringLiteral(".sig"), "sig");
    // Holds the install lane. The dropped setup must run all the same, which shows that it does
    // not wait in that lane.
    f.model->parts().factories.addTask([] {
        TaskRequest r;
        r.origin = TaskOrigin::LibInstall;
        return r;
    }());
    QSignalSpy opened(f.model, &DownloadModel::openDownloadProgressView);
    f.model->installSoftwareFile(setup);
    QCOMPARE(f.model->downloads()->size(), 2);
    auto *task = fake(f.task(1));
    QVERIFY(task->running());
    QVERIFY(!task->queued());
    QCOMPARE(task->downloadName(), QStringLiteral("Setup.exe"));
    QCOMPARE(task->destination(), f.applications);
    const QString copy = f.factory->requests.last().source;
    // The task works on a copy, so whatever it does to its source leaves the user's file alone.
    QVERIFY(copy != setup);
    QVERIFY(QFile::exists(copy));
    QVERIFY(QFile::exists(copy + QStringLiteral(".sig")));
    QVERIFY(QFile::exists(setup));
    QCOMPARE(opened.size(), 1);
    // The task ends with no handler of the list: the install lane still belongs to the first.
    task->finish();
    settle();
    // The first task still runs, so the end of the dropped setup did not release a lane it never
    // held.
    QVERIFY(fake(f.task(0))->running());

    // A file that does not exist adds no row.
    f.model->installSoftwareFile(f.driveB + QStringLiteral("/missing.exe"));
    QCOMPARE(f.model->downloads()->size(), 2);
}

void TstTaskCreation::droppedMetainfoFile_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("result");
    QTest::newRow("finished") << QStringLiteral("finish") << true;
    QTest::newRow("failed") << QStringLiteral("fail") << false;
    QTest::newRow("cancelled by the user") << QStringLiteral("cancel") << false;
    QTest::newRow("every task cancelled") << QStringLiteral("cancelAll") << false;
    QTest::newRow("no answer in time") << QStringLiteral("timeout") << false;
}

void TstTaskCreation::droppedMetainfoFile()
{
    QFETCH(QString, end);
    QFETCH(bool, result);
    const QString metainfo = f.driveB + QStringLiteral("/mine/Strings.xqjdownload");
    writeFile(metainfo, "d8:announce0:e");
    f.factory->resultFile = f.downloads + QStringLiteral("/Strings/package.xqjinfo");
    // Only the timeout row gets a short limit. In the others the limit is so long that the end
    // chosen by the row comes first.
    f.model->parts().dropped.setDropOperationTimeout(end == QLatin1String("timeout") ? 200 : 60000);
    // runTorrentFile() returns only when the operation has ended, so the end has to be queued
    // beforehand. The timer fires in the event loop that runs inside the call.
    QTimer::singleShot(0, f.model, [this, end] {
        // The task never enters the download list, so it is found as a child of the model.
        auto *task = f.model->findChild<FakeTask *>();
        QVERIFY(task);
        QVERIFY(task->running());
        // The timeout row matches no branch and leaves the task running.
        if (end == QLatin1String("finish"))
            task->finish();
        else if (end == QLatin1String("fail"))
            task->fail(QStringLiteral("no peers"));
        else if (end == QLatin1String("cancel"))
            f.model->parts().dropped.cancelDropOperation();
        else if (end == QLatin1String("cancelAll"))
            f.model->cancelAllDownloads();
    });
    const QString info = f.model->runTorrentFile(metainfo);
    // The path of the info file comes back only after a finish; the other ends give an empty
    // string.
    QCOMPARE(info, result ? f.factory->resultFile : QString());
    const TaskRequest r = f.factory->requests.last();
    QVERIFY(r.infoOnly);
    QCOMPARE(r.destination, f.downloads);
    // The type is optional in the request, so it is tested for a value before it is read.
    QVERIFY(r.downloadType && *r.downloadType == DownloadType::LibDownload);
    // The source is a copy. It is gone when the call returns, while the user's file stays.
    QVERIFY(r.source != metainfo);
    QCOMPARE(f.model->downloads()->size(), 0);
    QVERIFY(QFile::exists(metainfo));
    QVERIFY(!QFile::exists(r.source));
    // The task is stopped where needed and goes.
    settle();
    // Tasks that had not ended by themselves are stopped first, so their deletion can come later
    // than settle() and is waited for.
    QTRY_COMPARE(FakeTask::liveCount(), 0);
}

void TstTaskCreation::droppedVksArchiveIsCopiedNotRenamed()
{
    const QString archive = f.driveB + QStringLiteral("/mine/Brass.xqjvks");
    writeFile(archive, "PK");
    // Cleared so that the path returned below can only be the one set on the task itself.
    f.factory->resultFile.clear();
    // As with the metainfo file, the call waits in an event loop, and the timer ends the task from
    // inside it.
    QTimer::singleShot(0, f.model, [this] {
        auto *task = f.model->findChild<FakeTask *>();
        QVERIFY(task);
        task->setFilePath(QStringLiteral("/unpacked/Brass.xqjinfo"));
        task->finish();
    });
    QCOMPARE(f.model->unpackVksFile(archive), QStringLiteral("/unpacked/Brass.xqjinfo"));
    const TaskRequest r = f.factory->requests.last();
    QCOMPARE(r.origin, TaskOrigin::VKSInstall);
    QVERIFY(r.infoOnly);
    // The archive is handed over under a .zip name. That name belongs to the copy; no renamed file
    // may appear next to the user's archive.
    QVERIFY(r.source.endsWith(QLatin1String("/Brass.zip")));
    // Unlike the copy of a metainfo file, this one is still there after the call.
    QVERIFY(QFile::exists(r.source));
    QVERIFY(QFile::exists(archive));
    QVERIFY(!QFile::exists(f.driveB + QStringLiteral("/mine/Brass.zip")));
    settle();
}

// The tests need an event loop but no windows, so the core application is enough. The include
// below it is required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TstTaskCreation)
#include "tst_taskcreation.moc"
