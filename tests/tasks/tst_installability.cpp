// Whether a product or the catalogue's selection can be installed, downloaded, removed, moved
// or copied: the answers and refusal texts of the checks, with folders on fake drives of exact
// free space, and the bulk action over the selection.
#include "base/texthelpers.h"
#include "tasks/queue/storageobject.h"
#include "tests/tasks/catalogfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace catalogfixture;

namespace {

// The texts are compared whole, so a change of wording in the checks has to be made here as well.
const QString invalidInstall = QStringLiteral(
    "The selected installation location is not valid. Please select a different one.");
const QString invalidDownload = QStringLiteral(
    "The selected download location is not valid. Please select a different one.");
const QString noDownloadSpace = QStringLiteral(
    "Not enough space for the download. Please check your download location.");

} // namespace

// Each test builds products in the fixture's model, sets the free space and folders, and asks the
// model. singleProduct() compares the answer for one product, bulkCheck() the status, count and
// sizes for the selection, bulkFollowsFreeSpaceWhileOpen() when that check runs again, and
// bulkAction() the tasks it queues. The data functions describe a row by flags that the test
// functions turn into setters, so a new flag needs a change in both.
class TstInstallability : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every data row, and cleanup() after it, so products and folders of
    // one row do not reach the next.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void singleProduct_data();
    void singleProduct();
    void bulkCheck_data();
    void bulkCheck();
    void bulkFollowsFreeSpaceWhileOpen();
    void bulkAction_data();
    void bulkAction();

private:
    Fixture f;
};

void TstInstallability::singleProduct_data()
{
    // A comma-separated list of flags, each applied on its own in singleProduct(), so
    // "badDownload,lossless" combines two changes. An empty string leaves the product as built
    // there.
    QTest::addColumn<QString>("setup"); // what differs from a selected, not installed library
    QTest::addColumn<bool>("downloadOnly");
    QTest::addColumn<qint64>("freeA"); // the drive of the download and content folders
    QTest::addColumn<qint64>("freeB");
    // Empty means that the action is possible, "-1" means refused without a text to show, and
    // anything else is the refusal text.
    QTest::addColumn<QString>("answer");

    // QtTest checks the type of each cell against its column at run time. The zeros are written
    // 0LL to match qint64, and plain string literals are stored as QString.
    const auto row = [](const char *tag) -> QTestData & { return QTest::newRow(tag); };
    // 10 GB to download, 30 GB to install.
    row("fits on one drive") << "" << false << 41 * GB << 0LL << "";
    // Download and installation share the drive, so 10 and 30 GB add up to 40 GB: 41 GB is enough
    // in the row above and 39 GB is not. Either part alone would fit. The shortfall is reported
    // with the download text.
    row("one drive asks for the sum") << "" << false << 39 * GB << 0LL << noDownloadSpace;
    row("no product") << "none" << false << 100 * GB << 0LL << "-1";
    row("busy") << "busy" << false << 100 * GB << 0LL << "-1";
    row("fully installed") << "fully" << false << 100 * GB << 0LL << "-1";
    // The "ignore" flag becomes the third argument of the check and lifts the refusal for an
    // installed product. An available update does the same in the next row without it.
    row("fully installed, asked anyway") << "fully,ignore" << false << 100 * GB << 0LL << "";
    row("fully installed update") << "fully,update" << false << 100 * GB << 0LL << "";
    row("install folder missing") << "badInstall" << false << 100 * GB << 0LL << invalidInstall;
    // Nothing is installed by a mere download, so the install folder is not looked at, although
    // the same folder is refused in the row above.
    row("install folder missing, download only") << "badInstall" << true << 100 * GB << 0LL << "";
    row("download folder missing") << "badDownload" << false << 100 * GB << 0LL << invalidDownload;
    // Lossless content does not use the download folder, so a missing one is no obstacle.
    row("download folder missing, lossless") << "badDownload,lossless" << false << 100 * GB << 0LL << "";
    row("nothing selected") << "unselected" << false << 100 * GB << 0LL << "At least one component has to be selected.";
    row("software without a build for this system")
        << "software" << false << 100 * GB << 0LL
        << "The system does not meet the minimum requirements to install this software. Please check the archive for "
           "alternative downloads.";
    // The build matters for installing alone; downloading the same software is allowed.
    row("software without a build, download only") << "software" << true << 100 * GB << 0LL << "";
    row("library for a newer system") << "oldSystem" << false << 100 * GB << 0LL
                                      << "The system does not meet the minimum requirements to install this library.";
    // Each drive is measured against its own part: 11 GB on the first covers the 10 GB download,
    // but 29 GB on the second falls short of the 30 GB to install. With 31 GB there, the next row
    // passes.
    row("two drives, install does not fit")
        << "otherDrive" << false << 11 * GB << 29 * GB
        << "Not enough space for the installation. Please check your install location.";
    row("two drives, both fit") << "otherDrive" << false << 11 * GB << 31 * GB << "";
    // 31 GB would be too little for the sum of 40 GB. The row passes because the 10 GB download
    // falls away and 30 GB of installation remain; the lossless row after it works out the same
    // way.
    row("local source needs no download") << "local" << false << 31 * GB << 0LL << "";
    row("lossless needs nothing in the download folder") << "lossless" << false << 31 * GB << 0LL << "";
    // The 1 GB on the first drive could not take the 10 GB download. The row passes because those
    // 10 GB are measured against the content folder, which has 11 GB free.
    row("lossless download only checks the content folder") << "lossless,otherDrive" << true << 1 * GB << 11 * GB << "";
    // Now the content folder has 9 GB for the 10 GB. Since that folder is the one that is short,
    // the refusal names the install location even though the request is a download.
    row("lossless download only, content folder full")
        << "lossless,otherDrive" << true << 100 * GB << 9 * GB
        << "Not enough space for the installation. Please check your install location.";
}

void TstInstallability::singleProduct()
{
    QFETCH(QString, setup);
    QFETCH(bool, downloadOnly);
    QFETCH(qint64, freeA);
    QFETCH(qint64, freeB);
    QFETCH(QString, answer);
    // Skipping empty parts turns an empty setup into an empty list, so none of the flags below
    // applies.
    const QStringList flags = setup.split(QLatin1Char(','), Qt::SkipEmptyParts);
    f.setFree(freeA, freeB);

    ProductObject *p = f.product(QStringLiteral("p"), QStringLiteral("Strings"),
                                 flags.contains(QLatin1String("software")) ? ProductType::Software
                                                                           : ProductType::KALibrary);
    p->setEnabled(flags.contains(QLatin1String("unselected")) ? 0 : 1);
    // The two components add up to the 10 GB download (4 + 6) and 30 GB installation (20 + 10)
    // that the rows reckon with. Splitting them shows that the check sums over the components.
    ComponentObject *a = f.component(p, QStringLiteral("c1"), QStringLiteral("A"));
    a->setSelectedDownloadBytes(4 * GB);
    a->setSelectedInstallBytes(20 * GB);
    ComponentObject *b = f.component(p, QStringLiteral("c2"), QStringLiteral("B"));
    b->setSelectedDownloadBytes(6 * GB);
    b->setSelectedInstallBytes(10 * GB);
    // Gives software an existing folder to go to, so that the missing build is the reason for the
    // refusal. Unlike in the bulk tests, no component is marked as the latest build.
    if (flags.contains(QLatin1String("software")))
        f.model->applicationLocation()->setPathUrl(QUrl::fromLocalFile(f.content));
    if (flags.contains(QLatin1String("busy")))
        p->setDownloadStatus(StatusCodes::Downloading);
    if (flags.contains(QLatin1String("fully")))
        p->setFullyInstalled(true);
    if (flags.contains(QLatin1String("update")))
        p->setStatus(StatusCodes::Update);
    // This folder is never created here, so the path is well formed but leads nowhere.
    if (flags.contains(QLatin1String("badInstall")))
        p->setLocation(f.driveA + QStringLiteral("/missing"));
    if (flags.contains(QLatin1String("badDownload")))
        f.model->downloadLocation()->setPathUrl(QUrl::fromLocalFile(f.driveA + QStringLiteral("/missing")));
    if (flags.contains(QLatin1String("lossless")))
        p->setIsLosslessContent(true);
    // The refusal is tested with the flag on the product together with a component that has no
    // download ID. The second component keeps its own.
    if (flags.contains(QLatin1String("oldSystem"))) {
        p->setOsVersionInsufficient(true);
        a->setDownloadID(QString());
    }
    if (flags.contains(QLatin1String("otherDrive")))
        p->setLocation(f.other);
    // Both components need a local source. With one of them left out, its share of the download
    // would still count.
    if (flags.contains(QLatin1String("local"))) {
        a->setLocalSource(f.driveB);
        b->setLocalSource(f.driveB);
    }

    // The product exists in either case; the "none" row merely asks about a null pointer.
    ProductObject *asked = flags.contains(QLatin1String("none")) ? nullptr : p;
    QCOMPARE(f.model->checkProductInstallable(asked, downloadOnly, flags.contains(QLatin1String("ignore"))), answer);
}

void TstInstallability::bulkCheck_data()
{
    // The task numbers are 0 for install, 1 for download, 2 for uninstall, 3 for move and 4 for
    // copy.
    QTest::addColumn<int>("bulkTask");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("freeA");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("count");
    // Three whole numbers in a fixed order. For an installation "3,5,3" stands for 2 + 1 GB to
    // download, 5 GB for the library and 3 GB for the software.
    QTest::addColumn<QString>("sizes"); // GB to download, for libraries, for software

    // Selected: a library (2 GB download, 5 GB install, 8 GB installed) and a software
    // product (1 GB download, 3 GB install, 4 GB installed); a busy product is not selected.
    const auto row = [](const char *tag) -> QTestData & { return QTest::newRow(tag); };
    row("install") << 0 << "" << 100 * GB << ""
                   << "2 products selected"
                   << "3,5,3";
    // A download leaves nothing installed, so both install sizes are zero while the download size
    // stays as it was.
    row("download only") << 1 << "" << 100 * GB << ""
                         << "2 products selected"
                         << "3,0,0";
    // The sizes are the installed 8 and 4 GB and not the 5 and 3 GB of a new installation. Space
    // is freed here, so a full drive is no reason to refuse.
    row("uninstall frees the installed sizes") << 2 << "" << 0LL << ""
                                               << "2 products selected"
                                               << "0,8,4";
    // Moving applies to the library alone. The software product still counts as selected but adds
    // nothing to the sizes.
    row("move") << 3 << "" << 100 * GB << ""
                << "2 products selected"
                << "0,8,0";
    row("one selected") << 4 << "librariesOnly" << 100 * GB << ""
                        << "1 product selected"
                        << "0,8,0";
    // The 3 GB to download and the 5 GB for the library each fit into the free space, but their
    // sum of 8 GB does not. This fails if the two are checked separately on a shared drive.
    row("one drive holds download and libraries")
        << 0 << "" << 7 * GB + 500 * 1000 * 1000
        << "Not enough space for the installation of the selected library products. Please check your content location."
        << "2 products selected"
        << "3,5,3";
    // The second drive has 2 GB free in all rows of this test, less than the 3 GB the software
    // needs. The ample space on the first drive must not hide that.
    row("software does not fit") << 0 << "appsOnB" << 100 * GB
                                 << "Not enough space for the installation of  the selected sofware products. Please "
                                    "check your applications location."
                                 << "2 products selected"
                                 << "3,5,3";
    row("download folder missing") << 1 << "badDownload" << 100 * GB << invalidDownload << "2 products selected"
                                   << "3,0,0";
    row("content folder missing") << 3 << "badContent" << 100 * GB << invalidInstall << "2 products selected"
                                  << "0,8,0";
    // The missing download folder alone would give its own text. With nothing selected, the status
    // has to ask for a selection first.
    row("nothing selected wins over an earlier failure")
        << 0 << "badDownload,none" << 100 * GB << "At least one product has to be selected."
        << "0 products selected"
        << "0,0,0";
}

void TstInstallability::bulkCheck()
{
    QFETCH(int, bulkTask);
    QFETCH(QString, setup);
    QFETCH(qint64, freeA);
    QFETCH(QString, status);
    QFETCH(QString, count);
    QFETCH(QString, sizes);
    const QStringList flags = setup.split(QLatin1Char(','), Qt::SkipEmptyParts);
    f.setFree(freeA, 2 * GB);

    ProductObject *lib = f.product(QStringLiteral("l"), QStringLiteral("Strings"), ProductType::KALibrary,
                                   StatusCodes::Installed);
    // The 8 GB are the installed size, which uninstall, move and copy report. The sizes for
    // download and installation are set separately further down.
    f.component(lib, QStringLiteral("l1"), QStringLiteral("Core"), StatusCodes::Installed, {{true, {}, {}, 0, 8 * GB}});
    ProductObject *soft = f.product(QStringLiteral("s"), QStringLiteral("Synth"), ProductType::Software,
                                    StatusCodes::Installed);
    ComponentObject *build = f.component(soft, QStringLiteral("s1"), QStringLiteral("Synth 2"), StatusCodes::Installed,
                                         {{true, {}, {}, 0, 4 * GB}});
    build->setIsLatestBuild(true);
    // Enabled like a selected product, but downloading already, so it must stay out of the count
    // and the sums. Its 50 GB are large enough to show up at once if it were included: 53 GB
    // instead of 3.
    ProductObject *busy = f.product(QStringLiteral("b"), QStringLiteral("Busy"));
    f.component(busy, QStringLiteral("b1"), QStringLiteral("Core"))->setSelectedDownloadBytes(50 * GB);
    busy->setEnabled(1);
    busy->setDownloadStatus(StatusCodes::Downloading);
    // The counterpart to the busy product: free to act on but not enabled. It carries the same 50
    // GB to give itself away.
    ProductObject *unselected = f.product(QStringLiteral("u"), QStringLiteral("Other"));
    f.component(unselected, QStringLiteral("u1"), QStringLiteral("Core"))->setSelectedDownloadBytes(50 * GB);
    unselected->setEnabled(0);
    for (ProductObject *p : {lib, soft})
        p->updateInstalledSelection();
    auto *libComp = qobject_cast<ComponentObject *>(lib->components()->get(0));
    // The sizes are set after updateInstalledSelection() on purpose, so the test works with these
    // round numbers whatever that call derives from the installed files.
    libComp->setSelectedDownloadBytes(2 * GB);
    libComp->setSelectedInstallBytes(5 * GB);
    build->setSelectedDownloadBytes(1 * GB);
    build->setSelectedInstallBytes(3 * GB);
    lib->setEnabled(flags.contains(QLatin1String("none")) ? 0 : 1);
    // The software is enabled with 2 where the library has 1. Both count as selected, so the check
    // must treat any value but 0 as a selection and not compare with 1.
    soft->setEnabled(flags.contains(QLatin1String("none")) || flags.contains(QLatin1String("librariesOnly")) ? 0 : 2);
    if (flags.contains(QLatin1String("appsOnB")))
        f.model->applicationLocation()->setPathUrl(QUrl::fromLocalFile(f.other));
    if (flags.contains(QLatin1String("badDownload")))
        f.model->downloadLocation()->setPathUrl(QUrl::fromLocalFile(f.driveA + QStringLiteral("/missing")));
    if (flags.contains(QLatin1String("badContent")))
        f.model->libraryLocation()->setPathUrl(QUrl::fromLocalFile(f.driveA + QStringLiteral("/missing")));

    f.model->setBulkTask(bulkTask);
    // Attached after setBulkTask(), so that a signal from setting the task is not mistaken for one
    // from the check.
    QSignalSpy statusChanged(f.model, &DownloadModel::bulkStatusChanged);
    f.model->checkBulkTaskPossible();
    // One check gives one signal, also in the rows where the status is an empty text.
    QCOMPARE(statusChanged.size(), 1);
    QCOMPARE(f.model->bulkStatus(), status);
    QCOMPARE(f.model->bulkSelectedCount(), count);
    QStringList expected;
    for (const QString &gb : sizes.split(QLatin1Char(',')))
        expected.append(formatDataSize(gb.toLongLong() * GB));
    QCOMPARE(QStringList({f.model->bulkDownloadSizeNeeded(), f.model->bulkInstallSizeNeededLibs(),
                          f.model->bulkInstallSizeNeededSoft()}),
             expected);
}

void TstInstallability::bulkFollowsFreeSpaceWhileOpen()
{
    // The count signal serves as a counter of checks. It comes with each check even though nothing
    // is selected here and the text stays the same.
    QSignalSpy checked(f.model, &DownloadModel::bulkSelectedCountChanged);
    f.model->connectBulkTaskPossible(true);
    // The signals are emitted by hand, so the test needs no real change of free space. Two folders
    // report, and each must lead to a check of its own.
    emit f.model->libraryLocation()->freeSpaceStringChanged();
    emit f.model->downloadLocation()->freeSpaceStringChanged();
    QCOMPARE(checked.size(), 2);
    // If the connection were doubled, the single signal that follows would raise the counter from
    // 2 to 4 instead of 3.
    f.model->connectBulkTaskPossible(true); // not twice
    emit f.model->applicationLocation()->freeSpaceStringChanged();
    QCOMPARE(checked.size(), 3);
    f.model->connectBulkTaskPossible(false);
    // The same signal led to a check earlier in this test. After disconnecting, the counter has to
    // stay at 3.
    emit f.model->libraryLocation()->freeSpaceStringChanged();
    QCOMPARE(checked.size(), 3);
}

void TstInstallability::bulkAction_data()
{
    QTest::addColumn<int>("bulkTask");
    // The order is part of the expectation: tasks are queued in the order in which the products
    // were added. The product "u" is enabled in none of the rows and must not appear in them.
    QTest::addColumn<QStringList>("queued"); // origin and product per task
    QTest::newRow("install") << 0
                             << QStringList{QStringLiteral("torrent l"), QStringLiteral("http s"),
                                            QStringLiteral("http n")};
    QTest::newRow("download") << 1
                              << QStringList{QStringLiteral("torrent l"), QStringLiteral("http s"),
                                             QStringLiteral("http n")};
    // Uninstalling has a task of its own for each of the three product types, while installing
    // sends two of them down the same way.
    QTest::newRow("uninstall") << 2
                               << QStringList{QStringLiteral("lib-uninstall l"), QStringLiteral("soft-uninstall s"),
                                              QStringLiteral("vks-uninstall n")};
    // Software and the third product are selected as well, but moving and copying apply to the
    // library alone, so they are passed over without a task.
    QTest::newRow("move") << 3 << QStringList{QStringLiteral("move l")};
    QTest::newRow("copy") << 4 << QStringList{QStringLiteral("copy l")};
}

void TstInstallability::bulkAction()
{
    QFETCH(int, bulkTask);
    QFETCH(QStringList, queued);
    // Tasks 0 and 1 start from products that are not installed, the others from installed ones.
    // Without the matching state there would be nothing to install or remove.
    const bool install = bulkTask < 2;
    const StatusCodes::Value state = install ? StatusCodes::NotInstalled : StatusCodes::Installed;
    ProductObject *lib = f.product(QStringLiteral("l"), QStringLiteral("Strings"), ProductType::TALPack, state);
    // The library lies outside the content folder, so the destination checked below can be told
    // apart from the place it is in now.
    lib->setLocation(f.other + QStringLiteral("/Strings"));
    f.component(lib, QStringLiteral("l1"), QStringLiteral("Core"), state);
    ProductObject *soft = f.product(QStringLiteral("s"), QStringLiteral("Synth"), ProductType::Software, state);
    f.component(soft, QStringLiteral("s1"), QStringLiteral("Synth 2"), state)->setIsLatestBuild(true);
    ProductObject *vks = f.product(QStringLiteral("n"), QStringLiteral("Brass VKS"), ProductType::XQJVKS, state);
    f.component(vks, QStringLiteral("n1"), QStringLiteral("Core"), state);
    ProductObject *unselected = f.product(QStringLiteral("u"), QStringLiteral("Other"), ProductType::KALibrary, state);
    f.component(unselected, QStringLiteral("u1"), QStringLiteral("Core"), state);
    for (ProductObject *p : {lib, soft, vks})
        p->setEnabled(1);
    unselected->setEnabled(0);

    f.model->setBulkTask(bulkTask);
    // The fixture's factory records each request, and the test reads that list instead of waiting
    // for tasks to run.
    f.model->startBulkTask();
    QStringList got;
    // as_const() keeps the range loop from detaching the Qt container, which would copy the list.
    for (const TaskRequest &r : std::as_const(f.factory->requests)) {
        const char *kind = "";
        switch (r.origin) {
        case TaskOrigin::TorrentDownload: kind = "torrent"; break;
        case TaskOrigin::FileDownload: kind = "http"; break;
        case TaskOrigin::LibUninstall: kind = "lib-uninstall"; break;
        case TaskOrigin::SoftUninstall: kind = "soft-uninstall"; break;
        case TaskOrigin::VKSUninstall: kind = "vks-uninstall"; break;
        case TaskOrigin::LibMove: kind = "move"; break;
        case TaskOrigin::LibCopy: kind = "copy"; break;
        // A kind of task that none of the rows expects gets a label that matches no entry, so it
        // fails the comparison at the end and shows up in its output.
        default: kind = "other"; break;
        }
        got.append(QLatin1String(kind) + QLatin1Char(' ') + r.product->productID());
        // Install and download queue the same kinds of task, so this flag is what tells them
        // apart.
        if (install)
            QCOMPARE(r.downloadOnly, bulkTask == 1);
        // Both must go to the content folder and not to the location stored in the product.
        if (r.origin == TaskOrigin::LibMove || r.origin == TaskOrigin::LibCopy)
            QCOMPARE(r.destination, f.content);
    }
    // Comparing the lists as a whole covers the kinds, the products, the order and the absence of
    // further tasks in one step.
    QCOMPARE(got, queued);
}

// A QCoreApplication is enough because the model is used directly, without any window.
QTEST_GUILESS_MAIN(TstInstallability)
#include "tst_installability.moc"
