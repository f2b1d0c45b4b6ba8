// Files and folders dropped on the window: the scan, what is handed to the catalogue, and
// the one background job behind the busy popup.
#include "app/backend.h"
#include "app/droppedfiles.h"
#include "app/supportsnapshot.h"
#include "base/constants.h"
#include "base/pathhelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/downloadwrapper.h"
#include "tasks/queue/storageobject.h"
#include "tests/support/testinstallhelper.h"
#include "tests/support/testsupport.h"
#include "tests/tasks/vksfixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <atomic>

namespace {

// Base of the fixture tree. urls() and writeFile() put it before their relative names and
// relativeSorted() takes it off again, so the test tables can use short names such as "lib/sub".
QString root()
{
    return testsupport::testRoot() + QStringLiteral("/drop");
}

// Missing parent folders are made first, and an existing file is overwritten, as WriteOnly
// truncates. A failed open ends the whole run through qFatal(), because every later result would
// rest on an incomplete tree.
void writeFile(const QString &relative, const QByteArray &content = "x")
{
    const QString path = root() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

// The number makes each descriptor recognisable after it has gone through the catalogue. For n = 3
// the product GUID ends in "000000000003" (padded to twelve decimal digits), the title is
// "Library_3" and the one volume is "V3.zovolume".
QByteArray descriptor(int n)
{
    const QJsonObject file{
        {"title", "a"}, {"file", QStringLiteral("V%1.zovolume").arg(n)}, {"contentVersion", 1}, {"installedSize", 100}};
    return QJsonDocument(
               QJsonObject{
                   {"type", "zo"},
                   {"version", 3},
                   {"productGuid", QStringLiteral("dddddddd-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))},
                   {"componentGuid", QStringLiteral("eeeeeeee-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))},
                   {"update", false},
                   {"title", QStringLiteral("Library_%1").arg(n)},
                   {"description", "Main"},
                   {"files", QJsonArray{file}}})
        .toJson();
}

// Must build the same text as the "productGuid" value in descriptor(), since the drop test
// compares the catalogue's product IDs with it.
QString productGuid(int n)
{
    return QStringLiteral("dddddddd-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// QFile::link() fails if the folder of the new link is missing or its name is taken, so the files
// around a link must be written first. A failing QVERIFY here marks the test as failed but leaves
// only this helper; makeTree() goes on with its next line.
void link(const QString &target, const QString &relative)
{
    QVERIFY(QFile::link(target, root() + QLatin1Char('/') + relative));
}

// The fixture: a library folder with every kind, letter cases, a folder named like a
// descriptor, a link back up the tree and a link to a folder elsewhere.
void makeTree()
{
    // The descriptor numbers 1 to 7 each belong to one file, so a product ID found later tells
    // which file it was read from.
    writeFile(QStringLiteral("lib/package.info"), descriptor(1));
    writeFile(QStringLiteral("lib/package.xqjinfo"), descriptor(2));
    writeFile(QStringLiteral("lib/other.xqjinfo"), descriptor(3));
    writeFile(QStringLiteral("lib/Sounds.xqjdownload"));
    writeFile(QStringLiteral("lib/readme.txt"));
    writeFile(QStringLiteral("lib/setup.exe"));
    // Upper-case names below a dropped folder: the scan lists them, but sortDroppedFiles() puts
    // them in no list. Products 4 and 5 must therefore not appear after "lib" is dropped.
    writeFile(QStringLiteral("lib/sub/PACKAGE.INFO"), descriptor(4));
    writeFile(QStringLiteral("lib/sub/Extra.XQJINFO"), descriptor(5));
    writeFile(QStringLiteral("lib/sub/pads.xqjvks"));
    // A folder that would match by its name alone. It is empty and must not turn up in any scan
    // result, so the scan has to tell files from folders.
    QDir().mkpath(root() + QStringLiteral("/lib/folder.xqjinfo"));
    writeFile(QStringLiteral("elsewhere/package.info"), descriptor(6));
    // Following this link from "lib" leads to "lib" again. Without a record of the folders already
    // walked, the scan would go round through "lib/sub/up/sub/up" and so on.
    link(root() + QStringLiteral("/lib"), QStringLiteral("lib/sub/up"));
    link(root() + QStringLiteral("/elsewhere"), QStringLiteral("lib/linked"));
    // A second name for "lib/package.info", at the top level, used to check that two paths to one
    // file count as one.
    link(root() + QStringLiteral("/lib/package.info"), QStringLiteral("alias.xqjinfo"));
    writeFile(QStringLiteral("single.xqjdownload"));
    // Differs from the file above only in letter case, so the fixture needs a case-sensitive file
    // system; elsewhere both calls would write one file.
    writeFile(QStringLiteral("Single.XQJDOWNLOAD"));
    writeFile(QStringLiteral("PACKAGE.INFO"), descriptor(7));
}

// An entry that contains "://" is used as a URL as it stands, which lets a table hold a web
// address beside local names. The others become file URLs below root(); they need not exist.
QList<QUrl> urls(const QStringList &relative)
{
    QList<QUrl> list;
    for (const QString &path : relative)
        list.append(path.contains(QLatin1String("://")) ? QUrl(path)
                                                        : QUrl::fromLocalFile(root() + QLatin1Char('/') + path));
    return list;
}

// Sorting makes the comparison independent of the order in which the scan meets the files. QString
// sorts by code value, capitals before small letters, so the expected lists must have
// "lib/Sounds.xqjdownload" before "lib/linked/package.info". A path outside root() replaces the
// whole result with one "outside: " entry, which makes the comparison fail and shows the path.
QStringList relativeSorted(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths) {
        if (!path.startsWith(root() + QLatin1Char('/')))
            return {QStringLiteral("outside: ") + path};
        result.append(path.mid(root().size() + 1));
    }
    result.sort();
    return result;
}

} // namespace

class tst_DroppedFiles : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the file browser that shows the desktop.
    void openedUrl(const QUrl &url) { opened.append(url); }

private:
    // URLs caught by openedUrl() during the current test; init() empties the list, so a test can
    // check its exact size.
    QList<QUrl> opened;

private slots:
    // Qt Test calls this before each test function and before each data row, so no row sees files
    // or opened URLs of an earlier one. The URL handler is called by its name, which is why
    // openedUrl() has to be a slot that the meta-object system can find.
    void init()
    {
        testsupport::resetTestRoot();
        makeTree();
        opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
    }

    // The handler is registered for the whole process and points to this object. Qt Test runs
    // cleanup() after a failed test too, so the registration does not outlive the test that needed
    // it.
    void cleanup() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void scan_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("found");
        using L = QStringList;
        // Any letter case in a folder; a link loop is walked once; a folder reached through a
        // link is searched; a file reached twice is listed once.
        const L library{"lib/Sounds.xqjdownload", "lib/linked/package.info", "lib/other.xqjinfo",
                        "lib/package.info",       "lib/package.xqjinfo",     "lib/sub/Extra.XQJINFO",
                        "lib/sub/PACKAGE.INFO",   "lib/sub/pads.xqjvks"};
        // Eight files remain: "readme.txt", "setup.exe" and the folder "folder.xqjinfo" are left
        // out, and the link "lib/sub/up" adds nothing because "lib" is already being walked. The
        // file in "elsewhere" is listed under the path by which it was reached,
        // "lib/linked/package.info".
        QTest::newRow("folder") << L{"lib"} << library;
        // A trailing slash must neither double the separator in the results nor make the folder
        // count as a different one.
        QTest::newRow("folder with slash") << L{"lib/"} << library;
        // The file is taken on its own first and then met again inside the folder; it must stay a
        // single entry.
        QTest::newRow("file and its folder") << L{"lib/package.info", "lib"} << library;
        QTest::newRow("same file twice") << L{"single.xqjdownload", "single.xqjdownload"} << L{"single.xqjdownload"};
        // Both names lead to one file, and the path dropped first is the one kept. That is why the
        // alias is expected and not the link's target.
        QTest::newRow("file through a link") << L{"alias.xqjinfo", "lib/package.info"} << L{"alias.xqjinfo"};
        // Files dropped on their own follow a stricter rule than files found in a folder: the
        // letter case must match. "Extra.XQJINFO" is found through its folder, while
        // "Single.XQJDOWNLOAD" dropped directly is ignored.
        QTest::newRow("single file, exact names only")
            << L{"Single.XQJDOWNLOAD", "PACKAGE.INFO", "lib/setup.exe"} << L{};
        // A path that does not exist and a URL that is not a local file are passed over, and the
        // result is simply empty.
        QTest::newRow("missing and foreign") << L{"nowhere", "https://example.org/package.info"} << L{};
        // Here "lib" itself was not dropped, so the link "lib/sub/up" leads to a folder not yet
        // walked and its four files are listed through the link. Below it, "sub" and "linked" add
        // nothing, as "lib/sub" and "elsewhere" were already walked. That gives 1 + 3 + 4 = 8
        // paths.
        QTest::newRow("two folders") << L{"elsewhere", "lib/sub"}
                                     << L{"elsewhere/package.info",        "lib/sub/Extra.XQJINFO",
                                          "lib/sub/PACKAGE.INFO",          "lib/sub/pads.xqjvks",
                                          "lib/sub/up/Sounds.xqjdownload", "lib/sub/up/other.xqjinfo",
                                          "lib/sub/up/package.info",       "lib/sub/up/package.xqjinfo"};
    }

    // No cancel callback is given, so each walk here runs to its end.
    void scan()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, found);
        QCOMPARE(relativeSorted(app::scanDroppedPaths(urls(dropped))), found);
    }

    // Second stage of a drop: the scan's paths are split into three lists by kind. The first row
    // also fixes that both descriptor names are accepted and keep their order.
    void sortByExactName_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("torrents");
        QTest::addColumn<QStringList>("vks");
        QTest::addColumn<QStringList>("descriptors");
        using L = QStringList;
        QTest::newRow("kinds") << L{"/a/x.xqjdownload", "/a/y.xqjvks", "/a/package.info", "/b/package.xqjinfo"}
                               << L{"/a/x.xqjdownload"} << L{"/a/y.xqjvks"}
                               << L{"/a/package.info", "/b/package.xqjinfo"};
        // All four names match a kind when letter case and the "package" base name are
        // disregarded, yet none may enter a list. This is the step that holds back what the wider
        // folder search lets through.
        QTest::newRow("not handed over") << L{"/a/PACKAGE.INFO", "/a/other.xqjinfo", "/a/X.XQJDOWNLOAD", "/a/y.XQJVKS"}
                                         << L{} << L{} << L{};
    }

    // The paths in the table are made up, so the sorting has to go by the names alone and must not
    // look at the disk.
    void sortByExactName()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, torrents);
        QFETCH(QStringList, vks);
        QFETCH(QStringList, descriptors);
        const app::DroppedFiles sorted = app::sortDroppedFiles(paths);
        QCOMPARE(sorted.torrentFiles, torrents);
        QCOMPARE(sorted.vksArchives, vks);
        QCOMPARE(sorted.descriptors, descriptors);
    }

    // The walk looks at its cancel flag while it goes, not only at the end.
    void scanStopsWhenCancelled()
    {
        // Forty folders with one descriptor each, so the number of results shows how far the walk
        // got.
        for (int i = 0; i < 40; ++i)
            writeFile(QStringLiteral("many/%1/package.info").arg(i));
        // The callback answers false five times and true from the sixth call on, when the counter
        // reaches 6.
        int asked = 0;
        const QStringList found = app::scanDroppedPaths(urls({QStringLiteral("many")}),
                                                        [&asked] { return ++asked > 5; });
        // The bound is loose on purpose of the rule checked: the walk may ask more or less often
        // per folder, but it must stop long before all 40 files are found.
        QVERIFY2(found.size() < 10, qPrintable(QString::number(found.size())));
        // Counter-check without a cancel callback: the same tree does yield 40, so the small
        // number above comes from the cancel.
        QCOMPARE(app::scanDroppedPaths(urls({QStringLiteral("many")})).size(), 40);
    }

    // Only the descriptors named exactly "package.info" or "package.xqjinfo" reach the catalogue,
    // each once, behind the busy popup.
    void dropHandsDescriptorsToTheCatalogue()
    {
        Backend backend;
        // The spies have to be connected before openFile(), because the busy popup is requested
        // inside that call, before the event loop runs again.
        QSignalSpy busy(&backend, &Backend::openBusyPopup);
        QSignalSpy closed(&backend, &Backend::closeBusyPopup);
        QSignalSpy tab(backend.productModel(), &ProductModel::openNotInstalledTab);
        // The descriptor is dropped both by itself and through its folder, so a missing duplicate
        // check would show here as well.
        backend.openFile(urls({QStringLiteral("lib/package.info"), QStringLiteral("lib")}));
        QCOMPARE(busy.size(), 1);
        QCOMPARE(
            busy.first().first().toString(),
            QStringLiteral(
                "Scanning content... This can take several minutes!\nIMPORTANT: Do not interrupt the scan process."));
        // Still busy right after the call: the scan runs in the background and its end has not yet
        // been handled on this thread.
        QVERIFY(backend.backgroundJobBusy());
        // wait() succeeds only for a signal that arrives while it waits, and it runs the event
        // loop through which the job's end is delivered.
        QVERIFY(closed.wait(10000));
        QStringList ids;
        // Lower case on both sides makes the comparison independent of the case in which the
        // catalogue keeps its IDs.
        for (QObject *object : backend.productModel()->products()->objects())
            ids.append(qobject_cast<ProductObject *>(object)->productID().toLower());
        // Number 6 is the descriptor in "elsewhere", reached through "lib/linked". Numbers 3, 4
        // and 5 are missing because their files are not named exactly "package.info" or
        // "package.xqjinfo".
        ids.sort();
        // From "lib/package.info" (also under "lib/linked") and "lib/package.xqjinfo".
        QCOMPARE(ids, QStringList({productGuid(1), productGuid(2), productGuid(6)}));
        // Three products came in, but the tab is asked for once per drop, not once per product.
        QCOMPARE(tab.size(), 1);
        QVERIFY(!backend.backgroundJobBusy());
    }

    // A dropped VKS package to its end: the drop makes its product, the user selects and
    // installs it, and the task list installs it from the ".zip" copy of the dropped file
    // through the install helper (a second process in its test mode): the content files, the
    // description file and the registry values are in place. The user's file stays.
    void droppedVksPackageInstalls()
    {
        // Declared before the backend, so it is destroyed after it: the helper object is still
        // there while the backend shuts down.
        testsupport::TestInstallHelper helper;
        QVERIFY2(helper.prepare(), qPrintable(helper.error()));
        QVERIFY2(helper.start(), qPrintable(helper.error()));
        vksfixture::Package package;
        package.info[QStringLiteral("type")] = QStringLiteral("xqjvks");
        package.info[QStringLiteral("version")] = 3;
        package.info[QStringLiteral("productGuid")] = QStringLiteral("ffffffff-0000-4000-8000-000000000001");
        package.info[QStringLiteral("componentGuid")] = QStringLiteral("ffffffff-0000-4000-8000-000000000002");
        package.info[QStringLiteral("title")] = QStringLiteral("Strings");
        package.info[QStringLiteral("description")] = QStringLiteral("Strings_Content");
        package.info[QStringLiteral("files")] = QJsonArray{
            QJsonObject{{"title", "Content"}, {"file", "Samples"}, {"installedSize", 70000}}};
        const QString dropped = root() + QStringLiteral("/vks/Strings.xqjvks");
        QVERIFY(vksfixture::makeArchive(dropped, package));
        // Read before the drop, so the comparison at the end covers scanning, copying and
        // installing together.
        const QByteArray droppedBytes = testsupport::readFileBytes(dropped);
        const QString library = testsupport::testRoot() + QStringLiteral("/Library");
        const QString vst2 = testsupport::testRoot() + QStringLiteral("/VST2");
        QVERIFY(QDir().mkpath(library) && QDir().mkpath(vst2));

        Backend backend;
        DownloadModel *tasks = backend.downloadModel();
        // Both target folders must be set before the install begins; the expected content path
        // further down is built from the library folder.
        tasks->libraryLocation()->setPathUrl(QUrl::fromLocalFile(library));
        tasks->setVst2LocationPath(vst2);
        QSignalSpy detail(backend.productModel(), &ProductModel::openDetailViewFromPackageDrop);
        QSignalSpy closed(&backend, &Backend::closeBusyPopup);
        backend.openFile(urls({QStringLiteral("vks/Strings.xqjvks")}));
        QVERIFY(closed.wait(30000));
        QCOMPARE(detail.size(), 1);
        // The signal carries the product as a QObject pointer inside a QVariant, so it is unpacked
        // first and then cast; either step failing gives null, which the next line catches.
        auto *product = qobject_cast<ProductObject *>(detail.first().first().value<QObject *>());
        QVERIFY(product);
        QCOMPARE(product->productType(), ProductType::XQJVKS);
        auto *component = qobject_cast<ComponentObject *>(product->components()->get(0));
        QVERIFY(component);
        // "Strings.xqjvks" has become "Strings.zip" already at this point, before any install was
        // asked for. From here on the component refers to the copy and not to the file the user
        // dropped.
        QVERIFY2(component->localSource().endsWith(QLatin1String("/Strings.zip")),
                 qPrintable(component->localSource()));
        QVERIFY(QFileInfo(component->localSource()).isFile());

        // The product page selects the product; its main button installs it.
        product->setEnabled(2);
        // An empty text is required before installLibrary() is called; any other text makes the
        // test fail here and is printed by the comparison.
        QCOMPARE(tasks->checkProductInstallable(product, false, false), QString());
        tasks->installLibrary(product, false);
        // The package has one component, so exactly one entry may appear in the task list.
        QCOMPARE(tasks->downloads()->size(), 1);
        auto *install = qobject_cast<DownloadWrapper *>(tasks->downloads()->get(0));
        QCOMPARE(install->downloadType(), DownloadType::VKSInstall);
        // Cancelled also ends the wait, so an install that stops that way fails at once on the
        // status text below instead of using up the 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(install->downloadStatus() == StatusCodes::Finished
                                     || install->downloadStatus() == StatusCodes::Cancelled,
                                 30000);
        QCOMPARE(install->statusText(), QStringLiteral("Finished!"));

        const QString content = library + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder;
        const QMap<QString, QByteArray> files = vksfixture::contentFiles();
        // Two files in different folders, one of them two levels deep, compared byte for byte: the
        // folder structure must survive the unpacking.
        for (const QString &name :
             {QStringLiteral("Instruments/Strings.nki"), QStringLiteral("Samples/Long/violins.zcw")})
            QCOMPARE(testsupport::readFileBytes(content + QLatin1Char('/') + name), files.value(name));
        // The description file belongs in a folder of its own, apart from the content in the
        // library.
        QCOMPARE(testsupport::readFileBytes(joinPath(vksServiceHubPath(), package.descriptionName)),
                 package.description);
        // The registry entries are read back under "XQJ-Strings". The version "1.2.0" is the
        // content's and not the descriptor's format number 3 set above.
        QCOMPARE(readContentDir(QStringLiteral("XQJ-Strings")), content);
        QCOMPARE(readContentVersion(QStringLiteral("XQJ-Strings")), QStringLiteral("1.2.0"));
        QCOMPARE(component->location(), content);

        // The user's file is as it was; the copies and unpacked folders are gone.
        QCOMPARE(testsupport::readFileBytes(dropped), droppedBytes);
        QCOMPARE(testsupport::filesBelow(downloadCachePath() + QStringLiteral("dropped")), QStringList());
    }

    // Cancel: the scan's result is dropped, the catalogue is not touched, the popup is left
    // to QML.
    void cancelledDropHandsNothingOver()
    {
        Backend backend;
        QSignalSpy closed(&backend, &Backend::closeBusyPopup);
        QSignalSpy message(backend.productModel(), &ProductModel::openCustomPopup);
        backend.openFile(urls({QStringLiteral("lib")}));
        // Called before the event loop has run again, so the scan's end cannot have been handled
        // yet, however fast the scan was.
        backend.cancelScanThread();
        // Cancelling only asks the job to stop. The backend counts as busy until the job has
        // really ended, and the event loop must run for that.
        QTRY_VERIFY_WITH_TIMEOUT(!backend.backgroundJobBusy(), 10000);
        // A drop after it runs again.
        backend.openFile(urls({QStringLiteral("lib/readme.txt")}));
        QVERIFY(closed.wait(10000));
        // One close in total, and it belongs to the second drop: the cancelled one must not emit
        // the signal.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(backend.productModel()->products()->size(), 0);
        // The second drop held nothing usable: the catalogue says so, once.
        QCOMPARE(message.size(), 1);
    }

    // A drop while the support archive is made waits for it, without blocking the main thread;
    // then each job shows its own popup.
    void dropWaitsForTheSupportArchive()
    {
        Backend backend;
        // Starts without a permit, so the archive job blocks in acquire() until the test releases
        // it. This keeps the job running for as long as the test needs, without timing guesses.
        QSemaphore release;
        // Written in the archive job and read in the slot on the main thread, hence atomic.
        std::atomic_bool archiveDone{false};
        const QString archive = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).first()
            + QStringLiteral("/support.zip");
        // Replaces the real archive work. The lambda holds references to local variables, so the
        // job has to finish before the test function returns.
        backend.setSupportArchiveJob([&](const app::SupportSnapshot &) {
            release.acquire();
            archiveDone = true;
            return QStringList{archive};
        });
        // One list for both signals records their order, which two separate spies could not show.
        // Eight characters are enough to tell the popups apart: "Creating" and "Scanning".
        QStringList events;
        connect(&backend, &Backend::openBusyPopup, this, [&](const QString &text) { events << text.left(8); });
        // If the popup closed while the archive job was still held, "closed early" would appear
        // and break the comparison.
        connect(&backend, &Backend::closeBusyPopup, this,
                [&] { events << (archiveDone ? QStringLiteral("closed") : QStringLiteral("closed early")); });

        backend.createTroubleShootZip();
        // The drop arrives while the archive job holds the one background slot, so it must be kept
        // and started later.
        backend.openFile(urls({QStringLiteral("lib/package.xqjinfo")}));
        // Both calls returned while the archive job is held: the main thread never waited.
        QCOMPARE(events, QStringList({"Creating"}));
        QVERIFY(backend.backgroundJobBusy());
        release.release();
        // Waits for the number of events first and then compares the order, so a wrong order is
        // reported as a readable list.
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, 10000);
        QCOMPARE(events, QStringList({"Creating", "closed", "Scanning", "closed"}));
        // The folder that holds the archive is opened, not the archive itself, and only once
        // although two jobs ran.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first(),
                 QUrl::fromLocalFile(QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).first()));
        // Shows that the waiting drop was really carried out: "lib/package.xqjinfo" gives one
        // product.
        QCOMPARE(backend.productModel()->products()->size(), 1);
    }

    // Cancel during the support archive: the desktop is not opened and a waiting drop is dropped.
    void cancelledArchiveOpensNothing()
    {
        Backend backend;
        QSemaphore release;
        backend.setSupportArchiveJob([&](const app::SupportSnapshot &) {
            release.acquire();
            return QStringList{QStringLiteral("/support.zip")};
        });
        QSignalSpy closed(&backend, &Backend::closeBusyPopup);
        backend.createTroubleShootZip();
        backend.openFile(urls({QStringLiteral("lib/package.xqjinfo")}));
        // Cancelled while the job is certainly still held; only then is it released, so it can end
        // and hand back its list of files. That list must have no effect.
        backend.cancelScanThread();
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!backend.backgroundJobBusy(), 10000);
        // No close signal from either job: the archive was cancelled and the waiting drop never
        // started.
        QCOMPARE(closed.size(), 0);
        QVERIFY(opened.isEmpty());
        QCOMPARE(backend.productModel()->products()->size(), 0);
    }
};

// The desktop services used here belong to Qt Gui, so the test needs more than a plain core
// application. The .moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(tst_DroppedFiles)
#include "tst_droppedfiles.moc"
