/*
 * Drives the library install task against package folders on disk and checks the end signal it
 * gives, its status text, the files left in the library and package folders, and the location
 * written to the product. A new product, component and empty root are set up for every test, and
 * makeTask() points a task at them. run() starts that task, turns the event loop until it ends and
 * reduces the outcome to one word. Tests that must choose the moment and manner of the end inject
 * a FakePackage through setPackageOpener(); others write a real package with the test support code
 * and often damage or rename parts of it first.
 */
#include "tasks/installers/libraryinstaller.h"

#include "base/constants.h"
#include "base/playersettings.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "packages/package.h"
#include "packages/talpackage.h"
#include "tasks/queue/downloadmodel.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/testsupport.h"
#include "tests/support/zopackagegenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>

namespace {

// A package the test ends by hand: it records the install it was asked for and emits the
// end signal the test chooses, from a thread of its own as a real package does.
class FakePackage : public Package
{
public:
    double progress() override { return 0.5; }
    double stepValue() override { return 0; }
    double elapsedSeconds() override { return 0; }
    QString sourceFolder() override { return {}; }
    // Returning true without emitting anything leaves the task running, so the test decides
    // through end() when the package is over.
    bool install(const QString &target, const QSet<int> &chosen) override
    {
        installTarget = target;
        installChosen = chosen;
        ++installCount;
        return true;
    }
    // Only counts the call. A test that stops the task must still call end("cancelled"), or the
    // task gets no end signal from this package.
    void cancel() override { ++cancelCount; }
    QString statusText() override { return {}; }
    QStringList contentFolders() override { return {}; }
    void registerContentFolder(const QString &) override {}
    QString lastInstallDir() override { return {}; }
    QStringList installedFiles() override { return files; }
    std::vector<PackageComponent> components() override { return parts; }
    QString typeName() override { return QStringLiteral("corvanel"); }

    // Any name other than "finished" or "cancelled" counts as an abort. The join means the emits
    // are done when this returns, but slots of objects living in the test thread are queued under
    // Qt's default connection type and run only when the event loop turns, as it does in run().
    void end(const QString &signal)
    {
        std::thread([this, signal] {
            if (signal == QLatin1String("finished")) {
                emit finished();
            } else if (signal == QLatin1String("cancelled")) {
                // The text goes out before the end signal because the task is expected to show it
                // afterwards: endMatrix looks for "Error: cancelled".
                emit logText(QStringLiteral("cancelled"));
                emit cancelled();
            } else {
                emit logText(QStringLiteral("Could not write data"));
                emit aborted();
            }
        }).join();
    }

    QString installTarget;
    QSet<int> installChosen;
    int installCount = 0;
    int cancelCount = 0;
    // Full paths the package claims to have installed, folders included. The clean-up after a
    // failed install is tested against this list, so it must match what the test really writes.
    QStringList files;
    std::vector<PackageComponent> parts;
};

// Creates missing parent folders and replaces the content of an existing file, since WriteOnly
// truncates. Tests use it both to lay out folders and to play the part of a package writing its
// files.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A QVERIFY here would only return from this helper and let the test go on without its file,
    // so a failed open ends the whole run.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

} // namespace

// The library install task: source checks, the install folder, update clean-up, the end jobs
// for each way a package ends, and the lossless path.
class TestLibraryInstaller : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProductObject> m_product;
    // Never deleted by this class: init() hands it to the product's component list and makes a new
    // one for each test and each data row.
    ComponentObject *m_component = nullptr;

    QString root() const { return testsupport::testRoot(); }
    // The package has a folder of its own, so a test can tell by the existence of this one path
    // whether the task deleted the package.
    QString downloads() const { return root() + QStringLiteral("/downloads/pkg"); }
    QString library() const { return root() + QStringLiteral("/library"); }

    // The source need not exist and may be empty, which the refusals use. Tests that need another
    // destination, a file list or a package opener set them on the returned task before run().
    std::unique_ptr<LibraryInstaller> makeTask(const QString &source)
    {
        auto task = std::make_unique<LibraryInstaller>();
        task->setProduct(m_product.get());
        task->setComponent(m_component);
        task->setSource(source);
        task->setDestination(library());
        return task;
    }

    // Runs the task to its end; the name of the end signal.
    static QString run(LibraryInstaller &task, const std::function<void()> &whileRunning = {})
    {
        // Both spies must exist before start(), because a task that refuses its source may end
        // inside that call and the signal would be missed.
        QSignalSpy finished(&task, &DownloadWrapper::finished);
        QSignalSpy cancelled(&task, &DownloadWrapper::cancelled);
        task.start();
        // A task that already ended in start() skips the callback, so checks placed in it do not
        // run. Tests using it therefore also check the returned word or what is on disk.
        if (whileRunning && task.running())
            whileRunning();
        // Waits up to 20 seconds while processing events, which also delivers the signals queued
        // from a package's thread.
        if (!QTest::qWaitFor([&] { return finished.size() + cancelled.size() > 0; }, 20000))
            return QStringLiteral("timeout");
        QTest::qWait(20); // nothing further may arrive
        // Exactly one end signal is the rule: finished plus cancelled, or the same one twice,
        // gives "several" and fails the caller's comparison.
        if (finished.size() + cancelled.size() != 1)
            return QStringLiteral("several");
        return finished.size() ? QStringLiteral("finished") : QStringLiteral("cancelled");
    }

private slots:
    void init()
    {
        // Folders of an earlier test or row would spoil the checks on what exists, so the root is
        // reset before anything else.
        testsupport::resetTestRoot();
        m_product = std::make_unique<ProductObject>();
        // The install folder is derived from this name: "Grand Piano" becomes "Grand Piano
        // Library" below the destination, a path many tests spell out.
        m_product->setName(QStringLiteral("Grand Piano"));
        m_product->setProductID(QStringLiteral("8f2b1c4e-0d6a-4e55-9a57-3c1f0e7b9d21"));
        m_product->setProductType(ProductType::TALPack);
        m_component = new ComponentObject();
        m_component->setCompID(QStringLiteral("1d9e7a30-5b4c-4c8e-8f11-6a2d9b0c4e77"));
        m_product->components()->add(m_component);
    }

    // Tasks are locals of the test functions, so they are gone before the product they point to is
    // released here.
    void cleanup() { m_product.reset(); }

    void cleanFolderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        // The colon and angle brackets vanish without a replacement while the spaces stay, so no
        // double spaces arise in this example.
        QTest::newRow("punctuation") << QStringLiteral("Piano: Grand <Studio>") << QStringLiteral("Piano Grand Studio");
        // Between a and b stand the eleven characters that are dropped: both guillemets, both
        // angle brackets, colon, double quote, backslash, slash, bar, question mark and asterisk.
        QTest::newRow("all eleven") << QStringLiteral("a\u00bb\u00ab<>:\"\\/|?*b") << QStringLiteral("ab");
        // Lower-case u and o umlauts are spelled out as "ue" and "oe".
        QTest::newRow("umlauts") << QStringLiteral("M\u00fcller K\u00f6ln") << QStringLiteral("Mueller Koeln");
        // The a umlauts, the capital umlauts and the sharp s pass through unchanged, so the
        // spelling out must not be widened to them.
        QTest::newRow("kept") << QStringLiteral("\u00c4\u00e4\u00d6\u00dc\u00df")
                              << QStringLiteral("\u00c4\u00e4\u00d6\u00dc\u00df");
    }

    void cleanFolderNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        // No product or source is set: cleaning a name, the pending text and the task type must
        // work on a task that has only been constructed.
        LibraryInstaller task;
        QCOMPARE(task.getCleanInstallFolder(name), clean);
        QCOMPARE(task.statusText(), QStringLiteral("Install pending..."));
        QCOMPARE(task.downloadType(), DownloadType::LibInstall);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<QString>("status");
        // The plain string literals in these rows land in QString columns, because QTestData turns
        // a const char pointer into a QString.
        QTest::newRow("no source") << QString() << QByteArray() << "Error: Source files missing";
        // The file name makes the difference here: endMatrix stores the same "{}" bytes as
        // package.xqjinfo and gets past this check.
        QTest::newRow("not a descriptor")
            << "/data.bin" << QByteArray("{}") << "Error: Source does not contain XQJ content to install";
        // Three byte-order mark bytes before the JSON are enough for the source not to count as a
        // package, with the same message as a wrong file.
        QTest::newRow("byte-order mark") << "/package.xqjinfo"
                                         << QByteArray("\xEF\xBB\xBF{\"type\":\"corvanel\",\"version\":1}")
                                         << "Error: Source does not contain XQJ content to install";
        // This descriptor is recognised by type and version, and then fails on the first field it
        // lacks, which the message names.
        QTest::newRow("malformed") << "/package.info" << QByteArray("{\"type\":\"corvanel\",\"version\":1}")
                                   << "Error: missing field: 'id'";
        // The empty descriptor column keeps refusals() from creating the file, so the path has a
        // valid name but nothing behind it.
        QTest::newRow("missing") << "/none/package.info" << QByteArray() << "Error: Package file does not exist";
        // The fields around it are filled in so that the path "../x", which leads out of the
        // package folder, is what gets the descriptor rejected.
        QTest::newRow("unsafe path")
            << "/package.info"
            << QByteArray("{\"type\":\"corvanel\",\"version\":1,\"id\":\"i\",\"title\":\"t\",\"description\":\"d\","
                          "\"created\":\"c\",\"files\":[{\"checksum\":0,\"file\":\"../x\",\"installedSize\":1}]}")
            << "Error: invalid package format";
    }

    void refusals()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, descriptor);
        QFETCH(QString, status);
        const QString path = source.isEmpty() ? QString() : downloads() + source;
        // Rows without bytes must leave the disk untouched, otherwise "missing" would find a file.
        if (!descriptor.isEmpty())
            touch(path, descriptor);
        auto task = makeTask(path);
        // A refusal has no end signal of its own: it arrives as cancelled, and only the status
        // text tells the reason.
        QCOMPARE(run(*task), QStringLiteral("cancelled"));
        QCOMPARE(task->statusText(), status);
        QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
        QVERIFY(!task->running());
        task->stop(); // no second end
    }

    // Every way a package ends, with a downloaded and with the user's own package folder.
    void endMatrix_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("local");
        // Three ends times two kinds of source give six rows, named for example "aborted, local".
        for (const char *end : {"finished", "cancelled", "aborted"}) {
            QTest::newRow(QByteArray(end).append(", download").constData()) << QString::fromUtf8(end) << false;
            QTest::newRow(QByteArray(end).append(", local").constData()) << QString::fromUtf8(end) << true;
        }
    }

    void endMatrix()
    {
        QFETCH(QString, end);
        QFETCH(bool, local);
        const QString descriptor = downloads() + QStringLiteral("/package.xqjinfo");
        // The content does not matter, since the opener set below ignores the bytes and returns
        // the fake.
        touch(descriptor, "{}");
        touch(downloads() + QStringLiteral("/a.tal"));
        // Naming the folder as the component's local source marks it as the user's own, which the
        // task must not delete.
        if (local)
            m_component->setLocalSource(downloads());
        const QString folder = library() + QStringLiteral("/Grand Piano Library");

        // The test never deletes the fake and uses it only up to the end of the callback, as the
        // task receives it through the opener.
        auto *fake = new FakePackage;
        // Three parts so that selection can be traced: b has its first flag off, and c is named in
        // the file list set on the task below.
        fake->parts = {
            PackageComponent{QStringLiteral("a"), QStringLiteral("a.tal"), QStringLiteral("a"), true, true, 1, 1},
            PackageComponent{QStringLiteral("b"), QStringLiteral("b.tal"), QStringLiteral("b"), false, true, 1, 1},
            PackageComponent{QStringLiteral("c"), QStringLiteral("c.tal"), QStringLiteral("c"), true, true, 1, 1}};
        // The folder itself is listed with its file, so the clean-up has to remove the file before
        // the folder can go.
        fake->files = {folder, folder + QStringLiteral("/a.tal")};
        auto task = makeTask(descriptor);
        // Files in this list are left out of the install, not picked for it; excludedComponents
        // relies on the same rule.
        task->setFileList({QStringLiteral("c.tal")});
        task->setPackageOpener([fake](const QByteArray &) { return fake; });
        const QString result = run(*task, [&] {
            // A failing QCOMPARE returns from this callback only. The fake is then never ended and
            // run() reports "timeout" after its full wait.
            QCOMPARE(fake->installCount, 1);
            // The package gets the library root as target and the product's folder name
            // separately, through installFolder().
            QCOMPARE(fake->installTarget, library());
            // Indexes into parts: 1 drops out through its flag and 2 through the file list, which
            // leaves index 0.
            QCOMPARE(fake->installChosen, QSet<int>{0});
            QCOMPARE(fake->installFolder(), QStringLiteral("Grand Piano Library"));
            QCOMPARE(task->statusText(), QStringLiteral("Installing..."));
            touch(folder + QStringLiteral("/a.tal")); // what the package wrote
            if (end == QLatin1String("cancelled")) {
                task->stop();
                // The stop must reach the package at once and only once. The task itself ends
                // later, when the package answers with its own signal.
                QCOMPARE(fake->cancelCount, 1);
            }
            fake->end(end);
        });
        // An aborted package also ends the task as cancelled; status text and retryPossible() tell
        // the two apart.
        QCOMPARE(result, end == QLatin1String("finished") ? QStringLiteral("finished") : QStringLiteral("cancelled"));
        // A downloaded folder survives only an abort, so that the install can be tried again.
        // After a finish or a cancel it is deleted, while a local one stays in all cases.
        const bool packageKept = local || end == QLatin1String("aborted");
        QCOMPARE(QFileInfo::exists(downloads()), packageKept);
        if (end == QLatin1String("finished")) {
            QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
            QCOMPARE(task->progress(), 1.0);
            QCOMPARE(m_product->location(), folder);
            // Either place is accepted, because the folder may be the current room pack folder or
            // one of the further folders on record.
            QVERIFY(TALPackage::roomPackFolder() == folder || readTalRoomPackFolders().contains(folder));
            QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.tal")));
        } else {
            QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
            QVERIFY(!QFileInfo::exists(folder)); // its files deleted, then the empty folder
            QCOMPARE(task->retryPossible(), end == QLatin1String("aborted"));
            QCOMPARE(task->statusText(),
                     end == QLatin1String("aborted") ? QStringLiteral("Error: Could not write data")
                                                     : QStringLiteral("Error: cancelled"));
            // A failed first install must leave the product without a location, or it would point
            // at a folder that was just removed.
            QVERIFY(m_product->location().isEmpty());
        }
    }

    // A real copy package from a downloaded folder whose files still carry ".__tmp".
    void installsDownloadedPackage()
    {
        testsupport::CopyPackageSpec spec;
        spec.type = QStringLiteral("roompack");
        const auto generated = testsupport::writeCopyPackage(downloads(), spec);
        // Gives every package file the temporary suffix. The descriptor still lists the plain
        // names, so the install works only if the task restores them first.
        for (const auto &file : generated.files) {
            const QString path = downloads() + QLatin1Char('/') + file.file;
            QVERIFY(QFile::rename(path, path + QStringLiteral(".__tmp")));
        }
        m_component->setIsBetaComp(true);
        // The catalogue lists the package's files: once installed the product is Installed.
        m_component->setLicenseStatus(true);
        auto *content = new SubComponentObject;
        QStringList names;
        for (const auto &file : generated.files)
            names.append(file.file);
        // The status check at the end depends on this list: the names must match the files that
        // really arrive in the install folder.
        content->setInstalledFileNames(names);
        m_component->subComponents()->add(content);
        // An older descriptor already sits in the beta cache under the component's ID; the install
        // has to overwrite it, which the last check reads back.
        touch(betaCachePath() + m_component->compID() + QStringLiteral(".xqjinfo"), "old");
        auto task = makeTask(generated.descriptorPath);
        QCOMPARE(run(*task), QStringLiteral("finished"));
        const QString folder = library() + QStringLiteral("/Grand Piano Library");
        for (const auto &file : generated.files)
            QCOMPARE(testsupport::fileCrc32(folder + QLatin1Char('/') + file.file), file.crc);
        QVERIFY(!QFileInfo::exists(downloads()));
        QCOMPARE(m_product->location(), folder);
        bool databaseOk = false;
        // The location must be stored under the product ID in the database as well, not just set
        // on the object in memory.
        QCOMPARE(readProductDatabase(&databaseOk).value(m_product->productID()).toString(), folder);
        QVERIFY(databaseOk);
        QCOMPARE(m_product->status(), StatusCodes::Installed);
        QFile beta(betaCachePath() + m_component->compID() + QStringLiteral(".xqjinfo"));
        QVERIFY(beta.open(QIODevice::ReadOnly));
        QVERIFY(beta.readAll().contains("\"roompack\""));
    }

    // An installed product updated in place: the update lists' content files go first.
    void updatesInPlace()
    {
        const QString folder = library() + QStringLiteral("/Existing");
        touch(folder + QStringLiteral("/old.tal"));
        touch(folder + QStringLiteral("/notes.txt"));
        touch(folder + QStringLiteral("/keep.tal"));
        // The trailing slash is deliberate input: the task must still find "Existing" as the
        // folder and the library as its parent.
        m_product->setLocation(folder + QLatin1Char('/'));
        m_product->setStatus(StatusCodes::Update);
        m_component->setKind(1);
        auto *sub = new SubComponentObject;
        sub->setInstalled(true);
        // Both names are on the update list, but only old.tal is removed, since notes.txt is not a
        // content file. keep.tal is content but not listed, so it stays too.
        sub->setInstalledFileNamesUpdate({QStringLiteral("old.tal"), QStringLiteral("notes.txt")});
        m_component->subComponents()->add(sub);
        testsupport::CopyPackageSpec spec;
        spec.type = QStringLiteral("roompack");
        // One file of 10 bytes, which the generator names data_000.tal.
        spec.sizes = {10};
        const auto generated = testsupport::writeCopyPackage(downloads(), spec);
        auto task = makeTask(generated.descriptorPath);
        // An update goes where the product already is. This destination must be ignored and
        // replaced by the parent of the product's folder, as checked after the run.
        task->setDestination(QStringLiteral("/elsewhere"));
        QCOMPARE(run(*task), QStringLiteral("finished"));
        QCOMPARE(task->destination(), library());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/old.tal")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/keep.tal")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/data_000.tal")));
    }

    // The user's own package folder: only the files directly in it get their names back, and
    // no such rename replaces a file of the user's.
    void temporaryNamesInUserSource()
    {
        testsupport::CopyPackageSpec spec;
        spec.type = QStringLiteral("roompack");
        spec.sizes = {100, 200, 300, 400}; // data_000, data_001, Sub/data_002, data_003
        const auto generated = testsupport::writeCopyPackage(downloads(), spec);
        m_component->setLocalSource(downloads());
        const QString source = downloads() + QLatin1Char('/');
        // The real data_000.tal exists next to this leftover. Renaming it would put "stale" over a
        // good file, and the checksum loop would notice.
        touch(source + QStringLiteral("data_000.tal.__tmp"), "stale");
        // Lies in a subfolder, where no names are restored in a user's folder.
        touch(source + QStringLiteral("Sub/data_002.tal.__tmp"), "stale");
        // The one file present only under its temporary name and directly in the folder, so it is
        // the one that must be renamed.
        QVERIFY(QFile::rename(source + QStringLiteral("data_003.tal"), source + QStringLiteral("data_003.tal.__tmp")));

        auto task = makeTask(generated.descriptorPath);
        QCOMPARE(run(*task), QStringLiteral("finished"));
        const QString folder = library() + QStringLiteral("/Grand Piano Library/");
        // Checks both sides: the user's files still have their original content, and the installed
        // copies match them.
        for (const auto &file : generated.files) {
            QCOMPARE(testsupport::fileCrc32(source + file.file), file.crc);
            QCOMPARE(testsupport::fileCrc32(folder + file.file), file.crc);
        }
        QVERIFY(QFileInfo::exists(source + QStringLiteral("data_000.tal.__tmp")));
        QVERIFY(QFileInfo::exists(source + QStringLiteral("Sub/data_002.tal.__tmp")));
        QVERIFY(!QFileInfo::exists(source + QStringLiteral("data_003.tal.__tmp")));
    }

    // A cancelled update in place removes what the install added and keeps every file that
    // existed before, also one the install had already replaced (in its new form).
    void cancelledUpdateKeepsReplacedFiles()
    {
        const QString folder = library() + QStringLiteral("/Existing");
        touch(folder + QStringLiteral("/a.tal"), "old a");
        touch(folder + QStringLiteral("/notes.txt"), "mine");
        m_product->setLocation(folder);
        // The status together with a set location makes this an update in place rather than a
        // first install.
        m_product->setStatus(StatusCodes::Update);
        const QString descriptor = downloads() + QStringLiteral("/package.xqjinfo");
        touch(descriptor, "{}");
        auto *fake = new FakePackage;
        fake->parts = {
            PackageComponent{QStringLiteral("a"), QStringLiteral("a.tal"), QStringLiteral("a"), true, true, 1, 1}};
        // Folders are listed before what they contain. Since the whole Sub tree must be gone
        // afterwards, removal cannot simply follow the list from front to back.
        fake->files = {folder + QStringLiteral("/a.tal"), folder + QStringLiteral("/b.tal"),
                       folder + QStringLiteral("/Sub"), folder + QStringLiteral("/Sub/Deeper"),
                       folder + QStringLiteral("/Sub/Deeper/c.tal")};
        auto task = makeTask(descriptor);
        task->setPackageOpener([fake](const QByteArray &) { return fake; });
        const QString result = run(*task, [&] {
            // Plays the install: a.tal existed and is overwritten, while b.tal and the Sub tree
            // are new. The task has to know which was which from before the install began.
            touch(folder + QStringLiteral("/a.tal"), "new a");
            touch(folder + QStringLiteral("/b.tal"));
            touch(folder + QStringLiteral("/Sub/Deeper/c.tal"));
            task->stop();
            fake->end(QStringLiteral("cancelled"));
        });
        QCOMPARE(result, QStringLiteral("cancelled"));
        QFile replaced(folder + QStringLiteral("/a.tal"));
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QCOMPARE(replaced.readAll(), QByteArray("new a"));
        // This file is not in the package's list and so must not be touched by the clean-up.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/b.tal")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Sub")));
        QVERIFY(!QFileInfo::exists(downloads()));
    }

    // A real copy package failing in the middle of an update in place (a checksum mismatch
    // on its last file): the files it replaced stay, the ones it added go. A subfolder may be
    // a link to a folder on another drive: what was there before stays as well.
    void failedUpdateKeepsReplacedFiles_data()
    {
        QTest::addColumn<bool>("linkedSub");
        QTest::newRow("plain folder") << false;
        QTest::newRow("subfolder linked elsewhere") << true;
    }

    void failedUpdateKeepsReplacedFiles()
    {
        QFETCH(bool, linkedSub);
        const QString folder = library() + QStringLiteral("/Existing");
        // Files 0 and 3 exist beforehand and file 1 does not; file 2 exists only in the linked
        // row. Each case has its own expected result below.
        touch(folder + QStringLiteral("/data_000.tal"), "old 0");
        touch(folder + QStringLiteral("/data_003.tal"), "old 3");
        const QString elsewhere = root() + QStringLiteral("/other drive/Sub");
        if (linkedSub) {
            touch(elsewhere + QStringLiteral("/data_002.tal"), "old 2");
            touch(elsewhere + QStringLiteral("/mine.txt"), "the user's");
            // The library's Sub then leads to the folder elsewhere, so data_002.tal counts as an
            // existing file although it lies outside the library.
            QVERIFY(QFile::link(elsewhere, folder + QStringLiteral("/Sub")));
        }
        m_product->setLocation(folder + QLatin1Char('/'));
        m_product->setStatus(StatusCodes::Update);
        testsupport::CopyPackageSpec spec;
        spec.type = QStringLiteral("roompack");
        spec.sizes = {100, 200, 300, 400}; // data_000, data_001, Sub/data_002, data_003
        auto generated = testsupport::writeCopyPackage(downloads(), spec);
        // toArray() and toObject() return copies, so the changed entry has to be put back into the
        // array, the array into the descriptor, and the descriptor onto the disk.
        QJsonArray files = generated.descriptor.value(QStringLiteral("files")).toArray();
        QJsonObject last = files[3].toObject();
        // Flipping the lowest bit always gives a value different from the true checksum. The
        // qint64 keeps large 32-bit values positive in the JSON number.
        last[QStringLiteral("checksum")] = qint64(generated.files[3].crc ^ 1u);
        files[3] = last;
        generated.descriptor[QStringLiteral("files")] = files;
        testsupport::writeDescriptor(generated.descriptorPath, generated.descriptor);

        auto task = makeTask(generated.descriptorPath);
        QCOMPARE(run(*task), QStringLiteral("cancelled"));
        QCOMPARE(task->statusText(), QStringLiteral("Error: Checksum failed for file: data_003.tal"));
        // Replaced before the failure on the last file, so it stays in its new form; bringing back
        // "old 0" is not expected.
        QCOMPARE(testsupport::fileCrc32(folder + QStringLiteral("/data_000.tal")), generated.files[0].crc);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/data_001.tal")));
        if (linkedSub) {
            // The clean-up must remove neither the link nor the folder behind it, as both were
            // there before.
            QVERIFY(QFileInfo(folder + QStringLiteral("/Sub")).isSymLink());
            QCOMPARE(testsupport::fileCrc32(elsewhere + QStringLiteral("/data_002.tal")), generated.files[2].crc);
            QCOMPARE(testsupport::readFileBytes(elsewhere + QStringLiteral("/mine.txt")), QByteArray("the user's"));
        } else {
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Sub")));
        }
        QFile old(folder + QStringLiteral("/data_003.tal"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The mismatch has to be found before the old file is replaced: the failing file keeps its
        // previous content.
        QCOMPARE(old.readAll(), QByteArray("old 3"));
        QVERIFY(task->retryPossible());
        QVERIFY(QFileInfo::exists(generated.descriptorPath));
    }

    // A ZO library updated in place: the stale file of the update list goes only once the new
    // files are in; a damaged package leaves every file of the library as it was.
    void updatesZoLibraryInPlace_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("sound package") << false;
        QTest::newRow("damaged package") << true;
    }

    void updatesZoLibraryInPlace()
    {
        QFETCH(bool, damaged);
        const QString folder = library() + QStringLiteral("/Existing");
        touch(folder + QStringLiteral("/old.zovolume"), "old");
        // Eight bytes long, which is the size the damaged row expects to find again after the run.
        touch(folder + QStringLiteral("/data_000.zovolume"), "previous");
        m_product->setProductType(ProductType::ZOLibrary);
        m_product->setLocation(folder);
        m_product->setStatus(StatusCodes::Update);
        m_component->setKind(1);
        auto *sub = new SubComponentObject;
        sub->setInstalled(true);
        // data_000.zovolume is both on the update list and in the new package, so deleting listed
        // files after the install must leave out those just installed.
        sub->setInstalledFileNamesUpdate({QStringLiteral("old.zovolume"), QStringLiteral("data_000.zovolume")});
        m_component->subComponents()->add(sub);
        testsupport::ZoPackageSpec spec;
        spec.files = {testsupport::ZoFileSpec{{5000}}, testsupport::ZoFileSpec{{5000}}};
        const auto generated = testsupport::writeZoPackage(downloads(), spec);
        if (damaged) {
            QFile stored(downloads() + QStringLiteral("/data_001.zst"));
            QVERIFY(stored.open(QIODevice::ReadWrite));
            QByteArray bytes = stored.readAll();
            // Changes one bit and keeps the size, so the damage shows only when the content is
            // checked.
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
            // readAll() left the position at the end; without going back the bytes would be
            // appended instead of overwritten.
            stored.seek(0);
            stored.write(bytes);
        }
        auto task = makeTask(generated.descriptorPath);
        QCOMPARE(run(*task), damaged ? QStringLiteral("cancelled") : QStringLiteral("finished"));
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/old.zovolume")), damaged);
        // The damage is in the second file, yet the first must also keep its old version: new
        // files go in only when the whole package has proved good.
        QCOMPARE(QFileInfo(folder + QStringLiteral("/data_000.zovolume")).size(),
                 damaged ? qint64(8) : generated.files[0].installedSize);
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/data_001.zovolume")), !damaged);
        // A damaged package is kept on disk, while one that was installed is deleted.
        QCOMPARE(QFileInfo::exists(downloads()), damaged);
        if (damaged)
            QVERIFY2(task->statusText().startsWith(QStringLiteral("Error: ")), qPrintable(task->statusText()));
    }

    void excludedComponents()
    {
        testsupport::CopyPackageSpec spec;
        spec.sizes = {10};
        const auto generated = testsupport::writeCopyPackage(downloads(), spec);
        auto task = makeTask(generated.descriptorPath);
        // The package's only file is left out, so nothing remains to install. This gives the same
        // message as an empty source, and the package is kept.
        task->setFileList({generated.files[0].file});
        QCOMPARE(run(*task), QStringLiteral("cancelled"));
        QCOMPARE(task->statusText(), QStringLiteral("Error: Source files missing"));
        QVERIFY(QFileInfo::exists(generated.descriptorPath));
    }

    void lossless_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("download") << false;
        QTest::newRow("local") << true;
    }

    void lossless()
    {
        QFETCH(bool, local);
        m_product->setIsLosslessContent(true);
        // No opener is set and the descriptor is an empty object, yet the task finishes: this path
        // copies or moves content files without needing a valid package.
        touch(downloads() + QStringLiteral("/package.info"), "{}");
        // The temporary suffix must be dropped on the way, as the file is expected in the library
        // as one.kavolume.
        touch(downloads() + QStringLiteral("/one.kavolume.__tmp"), "1");
        touch(downloads() + QStringLiteral("/two.tal"), "2");
        // Not a content file, so it must not reach the library. In the download row it disappears
        // along with the package folder.
        touch(downloads() + QStringLiteral("/readme.txt"), "3");
        if (local)
            m_component->setLocalSource(downloads());
        auto task = makeTask(downloads() + QStringLiteral("/package.info"));
        // A stop while the files are being transferred does not turn the result into cancelled:
        // the task still ends as finished.
        QCOMPARE(run(*task, [&] { task->stop(); }), QStringLiteral("finished"));
        const QString folder = library() + QStringLiteral("/Grand Piano Library");
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/one.kavolume")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/two.tal")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/readme.txt")));
        // The user's own files are copied and stay; those of a download are gone from the source
        // afterwards.
        QCOMPARE(QFileInfo::exists(downloads() + QStringLiteral("/two.tal")), local);
        QCOMPARE(QFileInfo::exists(downloads()), local);
        QCOMPARE(m_product->location(), folder);
    }

    // The package folder is never deleted when it holds the install folder.
    void losslessKeepsFolderHoldingTheInstall()
    {
        m_product->setIsLosslessContent(true);
        touch(downloads() + QStringLiteral("/package.info"), "{}");
        touch(downloads() + QStringLiteral("/two.tal"), "2");
        auto task = makeTask(downloads() + QStringLiteral("/package.info"));
        // Puts the install folder inside the package folder. The deletion seen in the download row
        // of lossless would here take the new library with it.
        task->setDestination(downloads() + QStringLiteral("/lib"));
        QCOMPARE(run(*task), QStringLiteral("finished"));
        QVERIFY(QFileInfo::exists(downloads() + QStringLiteral("/lib/Grand Piano Library/two.tal")));
    }

    void stopBeforeStart()
    {
        LibraryInstaller task;
        QSignalSpy cancelled(&task, &DownloadWrapper::cancelled);
        task.stop();
        task.stop();
        // The event loop has not turned since the stops, so the signal must come from within
        // stop() itself, and the second call must add nothing.
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(task.downloadStatus(), StatusCodes::Cancelled);
    }

    // A finished install task in the install lane of the task list.
    void runsInInstallLane()
    {
        testsupport::CopyPackageSpec spec;
        spec.type = QStringLiteral("roompack");
        const auto generated = testsupport::writeCopyPackage(downloads(), spec);
        // Passes on just the two paths of the request; product and component are given to
        // addLibInstall() below.
        struct Factory : TaskFactory
        {
            DownloadWrapper *createTask(const TaskRequest &request) override
            {
                auto *task = new LibraryInstaller;
                task->setSource(request.downloadPath);
                task->setDestination(request.installPath);
                return task;
            }
        };
        DownloadModel model(nullptr);
        // The factory has to be in place before addLibInstall(), which needs it to create this
        // task.
        model.parts().factories.setTaskFactory(std::make_unique<Factory>());
        QSignalSpy installed(&model, &DownloadModel::libInstalledUninstalled);
        model.addLibInstall(-1, m_product.get(), m_component, generated.descriptorPath, library(), false);
        // wait() sees only signals that arrive after it is called. The size check covers one
        // already emitted during addLibInstall().
        QVERIFY(installed.wait(20000) || installed.size() == 1);
        QCOMPARE(m_product->location(), library() + QStringLiteral("/Grand Piano Library"));
    }
};

// No GUI is needed, but an application object is: waiting, queued signals from package threads and
// the spies' wait() depend on its event loop.
QTEST_GUILESS_MAIN(TestLibraryInstaller)
#include "tst_libraryinstaller.moc"
