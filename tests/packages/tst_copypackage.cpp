/*
 * Runs whole installs on real files: a test generates a source folder with a descriptor, opens it,
 * attaches a recorder, calls install() and waits for the end signal, then compares the signals and
 * the files on disk. The recorder has to be attached before install(), or early signals are lost.
 * Tests that count signals mostly destroy the package first, which joins the worker, so that a
 * late second signal would be seen too. Named pipes hold a copy at a known point, and a child
 * process with a file-size limit stands in for a full disk. The tests share one folder tree, which
 * is reset before each of them.
 */
#include "packages/copypackage.h"
#include "packages/packagefactory.h"
#include "packages/talpackage.h"
#include "tests/packages/packagerecorder.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/testsupport.h"

#include "base/globalsettings.h"
#include "base/playersettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::CopyPackageSpec;
using testsupport::GeneratedPackage;

namespace {

// Takes ownership of the pointer from openPackage(). A null result ends the whole test program
// through qFatal, so callers use the package without a check.
std::unique_ptr<Package> open(const QString &descriptor)
{
    std::unique_ptr<Package> package(openPackage(descriptor.toUtf8().constData()));
    if (!package)
        qFatal("package did not open");
    return package;
}

// install() takes positions in components(), so selecting everything means the set 0 to size - 1,
// which is {0, 1, 2, 3} for the four default files.
QSet<int> all(Package &package)
{
    QSet<int> set;
    for (int i = 0; i < int(package.components().size()); ++i)
        set.insert(i);
    return set;
}

// Looks through subfolders as well, since a copy may leave its temporary file in any destination
// folder. A folder that does not exist counts as having none, so this can be asked about a target
// that was not created.
bool hasTempFile(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return false;
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.fileName() == QLatin1String("__installtmp00"))
            return true;
        if (info.isDir() && hasTempFile(info.filePath()))
            return true;
    }
    return false;
}

// Blocks while the pipe is full and goes on after a partial write. For 200000 bytes the full
// chunks of 65536 cover 196608 and the last write has 3392. An error, such as a reader that has
// closed its end, stops it silently; callers judge the outcome by the package's signals.
void writeAllTo(int fd, qint64 size)
{
    const QByteArray chunk(64 * 1024, 'x');
    for (qint64 left = size; left > 0;) {
        const ssize_t n = ::write(fd, chunk.constData(), size_t(qMin<qint64>(left, chunk.size())));
        if (n <= 0)
            return;
        left -= n;
    }
}

} // namespace

// Copy packages (Corvanel content and TAL room packs) installing through the shared contract:
// one end signal per install, a log line before every abort, progress within 0..1.
class TestCopyPackage : public QObject
{
    Q_OBJECT

    QString root() const { return testsupport::testRoot(); }
    // Not created by the set-up: an install has to make it, unless the test does so first.
    QString target() const { return root() + QStringLiteral("/library"); }

    // The default sizes cover a small file, an empty one, one that is no multiple of 64 KiB, and 1
    // MiB. Sources go to a folder beside the target, so checks on the target see installed files
    // only.
    GeneratedPackage generate(const QString &type, std::vector<qint64> sizes = {4096, 0, 70000, 1 << 20},
                              quint64 seed = 7)
    {
        CopyPackageSpec spec;
        spec.type = type;
        spec.sizes = std::move(sizes);
        spec.seed = seed;
        return testsupport::writeCopyPackage(root() + QStringLiteral("/download"), spec);
    }

    // Shared rows for the tests that must hold for both package types; each _data() slot that
    // calls this makes its test run twice.
    void addTypes()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("corvanel") << QStringLiteral("corvanel");
        QTest::newRow("roompack") << QStringLiteral("roompack");
    }

    // A package whose single entry's source is a FIFO this test feeds.
    QString fifoPackage(const QString &type)
    {
        GeneratedPackage generated = generate(type, {1});
        QJsonObject descriptor = generated.descriptor;
        // The entry claims 8 MiB, far more than the tests feed before they cancel or delete, so
        // the copy is still unfinished at that point. The checksum of 0 is a placeholder for a
        // file that is not meant to complete.
        descriptor[QStringLiteral("files")] = QJsonArray{
            QJsonObject{{QStringLiteral("file"), QStringLiteral("stream.dat")},
                        {QStringLiteral("checksum"), 0},
                        {QStringLiteral("installedSize"), 8 << 20}}};
        testsupport::writeDescriptor(generated.descriptorPath, descriptor);
        const QString fifo = generated.folder + QStringLiteral("/stream.dat");
        if (::mkfifo(fifo.toUtf8().constData(), 0600) != 0)
            qFatal("mkfifo failed");
        return generated.descriptorPath;
    }

private slots:
    // Writing to a pipe whose reader has gone raises SIGPIPE, which would kill the test program.
    // Ignored, the write returns an error instead and writeAllTo() stops.
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    // Runs before each test function and each data row, so no row sees files that an earlier one
    // installed.
    void init() { testsupport::resetTestRoot(); }

    void installsEveryFile_data() { addTypes(); }
    void installsEveryFile()
    {
        QFETCH(QString, type);
        const GeneratedPackage generated = generate(type);
        auto package = open(generated.descriptorPath);
        QCOMPARE(package->typeName(), type);
        QCOMPARE(package->progress(), 0.0);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), all(*package)));
        // Checked without waiting, so the text must be right as soon as install() returns, however
        // far the worker has got.
        QCOMPARE(package->statusText(), QStringLiteral("Installing"));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        package.reset(); // joins the worker
        // The worker has been joined, so the list is complete: a successful install emits no log
        // line and just one end signal.
        QCOMPARE(recorder.events(), QStringList{QStringLiteral("finished")});

        const QString folder = target() + QLatin1Char('/')
            + (type == QLatin1String("roompack") ? "Orvane TAL Pro" : "Orvane Corvanel");
        for (const auto &file : generated.files) {
            const QString installed = folder + QLatin1Char('/') + file.file;
            QCOMPARE(QFileInfo(installed).size(), file.size);
            QCOMPARE(testsupport::fileCrc32(installed), file.crc);
        }
        QVERIFY(!hasTempFile(folder));
    }

    void listsCreatedFoldersAndFiles()
    {
        const GeneratedPackage generated = generate(QStringLiteral("corvanel"));
        // The target exists beforehand, so it must be missing from the list of created folders
        // below.
        QDir().mkpath(target());
        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        // The trailing slash must not show up as a double slash in the listed paths.
        QVERIFY(package->install(target() + QLatin1Char('/'), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        QCOMPARE(package->progress(), 1.0);
        const QString folder = target() + QStringLiteral("/Orvane Corvanel");
        // The order is that of creation: a folder comes directly before the first file placed in
        // it, so "Sub" stands between data_001 and data_002 and not at the start.
        const QStringList expected{folder,
                                   folder + QStringLiteral("/data_000.corvanel"),
                                   folder + QStringLiteral("/data_001.corvanel"),
                                   folder + QStringLiteral("/Sub"),
                                   folder + QStringLiteral("/Sub/data_002.corvanel"),
                                   folder + QStringLiteral("/data_003.corvanel")};
        QCOMPARE(package->installedFiles(), expected);

        // Again into the existing folder: existing files are replaced, existing folders not listed.
        QFile::resize(folder + QStringLiteral("/data_000.corvanel"), 3);
        auto again = open(generated.descriptorPath);
        PackageRecorder second(again.get());
        // Only component 0 is selected, so the list must hold that one file even though the others
        // are on disk from the first run.
        QVERIFY(again->install(target(), {0}));
        QCOMPARE(second.waitForEnd(), QStringLiteral("finished"));
        QCOMPARE(again->installedFiles(), QStringList{folder + QStringLiteral("/data_000.corvanel")});
        QCOMPARE(QFileInfo(folder + QStringLiteral("/data_000.corvanel")).size(), qint64(4096));
    }

    // A link named like the temporary file in a destination folder (a shared library folder)
    // is never written through: its target stays as it was, and every installed file is a
    // regular file of its own.
    void temporaryNameTakenByLink_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file outside") << false;
        QTest::newRow("dangling link") << true;
    }

    void temporaryNameTakenByLink()
    {
        QFETCH(bool, dangling);
        const GeneratedPackage generated = generate(QStringLiteral("corvanel"));
        const QString outside = root() + QStringLiteral("/outside/victim.dat");
        QDir().mkpath(QFileInfo(outside).path());
        if (!dangling) {
            QFile victim(outside);
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("someone else's file");
        }
        const QString folder = target() + QStringLiteral("/Orvane Corvanel");
        // data_002 is installed into "Sub" and the other files into the folder above it, so both
        // folders need the link for each copy to meet one.
        for (const QString &dir : {folder, QString(folder + QStringLiteral("/Sub"))}) {
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(QFile::link(outside, dir + QStringLiteral("/__installtmp00")));
        }

        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        package.reset();

        // Opening a dangling link for writing would create the file it points to, so the outside
        // file must still be absent. In the other case its old content must be intact.
        if (dangling) {
            QVERIFY(!QFileInfo::exists(outside));
        } else {
            QFile victim(outside);
            QVERIFY(victim.open(QIODevice::ReadOnly));
            QCOMPARE(victim.readAll(), QByteArray("someone else's file"));
        }
        for (const auto &file : generated.files) {
            const QString installed = folder + QLatin1Char('/') + file.file;
            struct stat info;
            // lstat looks at the entry itself. Plain stat would follow a link and report its
            // target as a regular file, hiding the failure this test is after.
            QCOMPARE(::lstat(installed.toUtf8().constData(), &info), 0);
            QVERIFY2(S_ISREG(info.st_mode), qPrintable(installed));
            QCOMPARE(testsupport::fileCrc32(installed), file.crc);
        }
        QVERIFY(!hasTempFile(folder));
    }

    void emptySelectionAndCancelBeforeInstall_data() { addTypes(); }
    void emptySelectionAndCancelBeforeInstall()
    {
        QFETCH(QString, type);
        const GeneratedPackage generated = generate(type);
        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        // An empty selection is a valid install: it starts, has nothing to copy and ends with
        // "finished".
        QVERIFY(package->install(target(), {}));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        QCOMPARE(package->progress(), 0.0); // nothing selected: 0, not NaN

        auto other = open(generated.descriptorPath);
        PackageRecorder second(other.get());
        // A cancel with no install running changes the status text but does not carry over: the
        // install that follows runs to its normal end.
        other->cancel();
        QCOMPARE(other->statusText(), QStringLiteral("Canceling"));
        QVERIFY(other->install(target(), {1, 2}));
        QCOMPARE(second.waitForEnd(), QStringLiteral("finished"));
        other.reset();
        QCOMPARE(second.endCount(), 1);
    }

    // A descriptor may give the same 32 bits as a signed or an unsigned number: -1 and 4294967295
    // both stand for 0xFFFFFFFF and must both match. An empty file has the CRC-32 0. The CRC-32 of
    // "abc" is 0x352441C2, so an expected 1 fails.
    void checksumSpellings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QJsonValue>("checksum");
        QTest::addColumn<QString>("end");
        // Four bytes 0xFF have the CRC-32 0xFFFFFFFF.
        const QByteArray allOnes(4, '\xff');
        QTest::newRow("empty file, 0") << QByteArray() << QJsonValue(0) << "finished";
        QTest::newRow("all bits, -1") << allOnes << QJsonValue(-1) << "finished";
        QTest::newRow("all bits, 4294967295") << allOnes << QJsonValue(4294967295.0) << "finished";
        QTest::newRow("mismatch") << QByteArray("abc") << QJsonValue(1) << "aborted";
    }

    void checksumSpellings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QJsonValue, checksum);
        QFETCH(QString, end);
        // The generated package just supplies a valid descriptor and folder; its file list is then
        // replaced by the single entry under test.
        GeneratedPackage generated = generate(QStringLiteral("corvanel"), {1});
        QFile data(generated.folder + QStringLiteral("/one.dat"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(bytes);
        data.close();
        QJsonObject descriptor = generated.descriptor;
        descriptor[QStringLiteral("files")] = QJsonArray{
            QJsonObject{{QStringLiteral("file"), QStringLiteral("one.dat")},
                        {QStringLiteral("checksum"), checksum},
                        {QStringLiteral("installedSize"), bytes.size()}}};
        // QJson writes 4294967295.0 as 4294967295.
        testsupport::writeDescriptor(generated.descriptorPath, descriptor);
        const QString destination = target() + QStringLiteral("/Orvane Corvanel/one.dat");
        // An older file already sits at the destination. A good install must replace it, and one
        // with a wrong checksum must leave it untouched, which shows that data is checked before
        // it takes the final name.
        QDir().mkpath(QFileInfo(destination).path());
        QFile previous(destination);
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("previous");
        previous.close();

        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), {0}));
        QCOMPARE(recorder.waitForEnd(), end);
        package.reset();
        // Also holds for the rows that finish, because a list without "aborted" passes.
        QVERIFY(recorder.logBeforeAborted());
        QVERIFY(!hasTempFile(target()));
        QFile result(destination);
        QVERIFY(result.open(QIODevice::ReadOnly));
        if (end == QLatin1String("finished")) {
            QCOMPARE(result.readAll(), bytes);
        } else {
            QCOMPARE(recorder.lastLog(), QStringLiteral("Checksum failed for file: one.dat"));
            QCOMPARE(result.readAll(), QByteArray("previous"));
        }
    }

    void missingSourceInTheMiddle_data() { addTypes(); }
    void missingSourceInTheMiddle()
    {
        QFETCH(QString, type);
        const GeneratedPackage generated = generate(type);
        // Removed before the package is opened, since the availability of components is looked at
        // right after opening. Index 2 of 0 to 3 leaves files on both sides of the gap.
        QVERIFY(QFile::remove(generated.folder + QLatin1Char('/') + generated.files[2].file));
        auto package = open(generated.descriptorPath);
        QVERIFY(!package->components()[2].available);
        QVERIFY(package->components()[1].available);
        PackageRecorder recorder(package.get());
        // The unavailable component is selected as well. install() still returns true, and the
        // failure comes later as a signal from the worker.
        QVERIFY(package->install(target(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("aborted"));
        package.reset();
        QVERIFY(recorder.logBeforeAborted());
        QCOMPARE(recorder.endCount(), 1);
        QCOMPARE(recorder.lastLog(),
                 QStringLiteral("Could not open file for reading: ") + generated.folder + QLatin1Char('/')
                     + generated.files[2].file);
        const QString folder = target() + QLatin1Char('/')
            + (type == QLatin1String("roompack") ? "Orvane TAL Pro" : "Orvane Corvanel");
        // An abort does not undo finished work: the file before the gap stays installed, while the
        // one after it is not reached.
        QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + generated.files[1].file));
        QVERIFY(!QFileInfo::exists(folder + QLatin1Char('/') + generated.files[3].file));
        QVERIFY(!hasTempFile(folder));
    }

    void refusesUnusableTargets()
    {
        const GeneratedPackage generated = generate(QStringLiteral("corvanel"));
        // Below a regular file no folder can be made.
        QFile blocker(root() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        // Here install() itself fails: it returns false, and the log line and "aborted" have
        // already been emitted by then, so the events are read without waiting.
        QVERIFY(!package->install(blocker.fileName(), all(*package)));
        QCOMPARE(recorder.events(),
                 (QStringList{QStringLiteral("log:Could not create directory: ") + blocker.fileName()
                                  + QStringLiteral("/Orvane Corvanel"),
                              QStringLiteral("aborted")}));

        // An install folder name assigned after opening is checked too.
        for (const QString &name : {QStringLiteral(".."), QStringLiteral("a/b"), QString()}) {
            auto named = open(generated.descriptorPath);
            PackageRecorder refused(named.get());
            named->installFolderName = name;
            QVERIFY(!named->install(target(), all(*named)));
            QCOMPARE(refused.events().last(), QStringLiteral("aborted"));
            QCOMPARE(refused.endCount(), 1);
        }
        // Checked after all three refusals: a bad name is rejected before any folder is created.
        QVERIFY(!QFileInfo::exists(target()));
    }

    // Cancel while a file is in progress: the source is a FIFO the test feeds, so the worker is
    // known to be inside the copy loop when the request comes.
    void cancelDuringCopy_data() { addTypes(); }
    void cancelDuringCopy()
    {
        QFETCH(QString, type);
        const QString descriptor = fifoPackage(type);
        auto package = open(descriptor);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), {0}));
        // Opening a pipe for writing blocks until someone opens it for reading. It must therefore
        // follow install(), and its return shows that the source has been opened.
        const int writer = ::open((QFileInfo(descriptor).path() + QStringLiteral("/stream.dat")).toUtf8().constData(),
                                  O_WRONLY);
        QVERIFY(writer >= 0);
        writeAllTo(writer, 1 << 20);
        // Progress is polled because the worker updates it in its own time. With 1 MiB fed out of
        // a claimed 8 MiB it has to lie between 0 and 1.
        QTRY_VERIFY_WITH_TIMEOUT(package->progress() > 0.0, 10000);
        QVERIFY(package->progress() < 1.0);
        package->cancel();
        writeAllTo(writer, 1); // wakes a worker waiting for data
        // The writing end stays open until the end signal has come. Closed earlier, the pipe would
        // look like a source that ended too soon, and the copy could fail instead of being
        // cancelled.
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("cancelled"));
        ::close(writer);
        package.reset();
        // A cancel also writes a log line first, and nothing may follow the end signal.
        QCOMPARE(recorder.events(), (QStringList{QStringLiteral("log:cancelled"), QStringLiteral("cancelled")}));
        QVERIFY(!hasTempFile(target()));
    }

    // Sources are read ahead of the copy, but a pipe among them is never waited for: an
    // install that ends before reaching it ends at once.
    void pipeAheadIsNotWaitedFor()
    {
        // A first file large enough for the look-ahead to reach the pipe while it is copied.
        GeneratedPackage generated = generate(QStringLiteral("corvanel"), {8 << 20});
        QJsonObject descriptor = generated.descriptor;
        QJsonArray files = descriptor[QStringLiteral("files")].toArray();
        QJsonObject bad = files[0].toObject();
        // Flipping the lowest bit gives a value that is sure to differ from the real CRC, 6
        // becoming 7 for example. The first file therefore fails and the install ends before the
        // pipe's turn comes.
        bad[QStringLiteral("checksum")] = qint64(generated.files[0].crc ^ 1u);
        files[0] = bad;
        files.append(QJsonObject{{QStringLiteral("file"), QStringLiteral("stream.dat")},
                                 {QStringLiteral("checksum"), 0},
                                 {QStringLiteral("installedSize"), 1 << 20}});
        descriptor[QStringLiteral("files")] = files;
        testsupport::writeDescriptor(generated.descriptorPath, descriptor);
        const QByteArray fifo = (generated.folder + QStringLiteral("/stream.dat")).toUtf8();
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);

        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("aborted"));
        std::atomic<bool> gone{false};
        // The destructor waits for the worker and would hang if a read-ahead were stuck on the
        // pipe. Run in a second thread, the hang becomes a failure after 10 seconds instead of
        // blocking the test program.
        std::thread deleter([&] {
            package.reset();
            gone = true;
        });
        const bool ended = QTest::qWaitFor([&] { return gone.load(); }, 10000);
        if (!ended) {
            // Release the blocked reader so that the test can end.
            const int writer = ::open(fifo.constData(), O_WRONLY);
            ::close(writer);
        }
        // Comes before QVERIFY, which returns from the function on failure: destroying a thread
        // that was not joined would terminate the program.
        deleter.join();
        QVERIFY(ended);
        QCOMPARE(recorder.lastLog(), QStringLiteral("Checksum failed for file: data_000.corvanel"));
    }

    // Deleting the package while its worker copies: the destructor cancels and waits.
    void deleteDuringCopy()
    {
        const QString descriptor = fifoPackage(QStringLiteral("corvanel"));
        auto package = open(descriptor);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), {0}));
        const int writer = ::open((QFileInfo(descriptor).path() + QStringLiteral("/stream.dat")).toUtf8().constData(),
                                  O_WRONLY);
        QVERIFY(writer >= 0);
        writeAllTo(writer, 200000);
        QTRY_VERIFY_WITH_TIMEOUT(package->progress() > 0.0, 10000);
        // The destructor waits for a worker that may itself be blocked reading the pipe, so it
        // runs in a second thread while this one supplies the byte that wakes the reader.
        std::thread deleter([&package] { package.reset(); });
        writeAllTo(writer, 1);
        ::close(writer);
        deleter.join();
        QCOMPARE(recorder.endCount(), 1);
        // The deletion and the closing of the pipe race with each other, so both a cancelled and a
        // failed copy are accepted, but there must be exactly one end signal.
        QVERIFY(recorder.events().last() == QLatin1String("cancelled")
                || recorder.events().last() == QLatin1String("aborted"));
        QVERIFY(!hasTempFile(target()));
    }

    // A full disk: the child process may write at most 256 KiB per file.
    void fullDisk()
    {
        // The first file, of 1000 bytes, fits under the limit of 262144, and the second, of
        // 1048576, exceeds it, so the failure comes in the middle of the install.
        const GeneratedPackage generated = generate(QStringLiteral("corvanel"), {1000, 1 << 20});
        // The limit holds for a whole process and its lowered hard value cannot normally be raised
        // again, so it is set in a child. The child leaves through _exit, which skips the exit
        // handlers and buffered output copied from the parent.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Going over the limit raises SIGXFSZ, which kills the process by default. Ignored,
            // the write fails with an error that the package can report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{256 * 1024, 256 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // Exit code 1 means that the signals or log were not as expected, 2 that the number of
            // end signals was wrong, and 0 success.
            int status = 1;
            {
                std::unique_ptr<Package> package(openPackage(generated.descriptorPath.toUtf8().constData()));
                PackageRecorder recorder(package.get());
                if (package->install(target(), {0, 1}) && recorder.waitForEnd() == QLatin1String("aborted")
                    && recorder.lastLog() == QLatin1String("Could not write data") && recorder.logBeforeAborted())
                    status = 0;
                package.reset();
                if (recorder.endCount() != 1)
                    status = 2;
            }
            ::_exit(status);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // False if a signal killed the child; only after a normal exit does the exit code mean
        // anything.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(QFileInfo::exists(target() + QStringLiteral("/Orvane Corvanel/data_000.corvanel")));
        QVERIFY(!QFileInfo::exists(target() + QStringLiteral("/Orvane Corvanel/data_001.corvanel")));
        QVERIFY(!hasTempFile(target()));
    }

    // A source that fails on read (a folder) ends the copy with an error instead of looping.
    void readErrorEndsCopy()
    {
        GeneratedPackage generated = generate(QStringLiteral("corvanel"), {1});
        QJsonObject descriptor = generated.descriptor;
        descriptor[QStringLiteral("files")] = QJsonArray{
            QJsonObject{{QStringLiteral("file"), QStringLiteral("folder.dat")},
                        {QStringLiteral("checksum"), 0},
                        {QStringLiteral("installedSize"), 10}}};
        testsupport::writeDescriptor(generated.descriptorPath, descriptor);
        QDir().mkpath(generated.folder + QStringLiteral("/folder.dat"));
        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), {0}));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("aborted"));
        // The message tells that reading failed and not opening: on Unix a folder can be opened
        // for reading, but read() on it gives an error.
        QVERIFY(recorder.lastLog().startsWith(QStringLiteral("Could not read file: ")));
        QVERIFY(!hasTempFile(target()));
    }

    void contentFolders()
    {
        const GeneratedPackage rooms = generate(QStringLiteral("roompack"));
        auto tal = open(rooms.descriptorPath);
        // With no folder registered, a room pack still reports one default folder, and
        // lastInstallDir() must agree with it.
        const QStringList folders = tal->contentFolders();
        QCOMPARE(folders.size(), 1);
        QVERIFY(folders.first().endsWith(QStringLiteral("/XQJ/Orvane TAL Pro")));
        QCOMPARE(tal->lastInstallDir(), folders.first());
        QFile talFile(root() + QStringLiteral("/room.tal"));
        QVERIFY(talFile.open(QIODevice::WriteOnly));
        talFile.close();
        QVERIFY(registerTalRoomPackFolder(root())); // the player-folder registration's key
        // The registered folder takes the place of the default one and is not added to it.
        QCOMPARE(tal->contentFolders(), QStringList{root()});
        const QString settings = GlobalSettings::filePathFor(false, QStringLiteral("XQJ"),
                                                             QStringLiteral("Orvane TAL Pro"));
        const QByteArray before = [&] {
            QFile f(settings);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // For room packs this call must change nothing in the settings: the file is compared byte
        // for byte before and after.
        tal->registerContentFolder(target());
        const QByteArray after = [&] {
            QFile f(settings);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QCOMPARE(after, before);
        QCOMPARE(tal->productNames(),
                 (QStringList{QStringLiteral("Orvane TAL Pro"), QStringLiteral("Orvane TAL Pro 24")}));

        const GeneratedPackage content = testsupport::writeCopyPackage(root() + QStringLiteral("/c"));
        auto corvanel = open(content.descriptorPath);
        // Unlike a room pack, Corvanel content has no default folder, so the list is empty until
        // one is registered.
        QVERIFY(corvanel->contentFolders().isEmpty());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, corvanel->registerContentFolder(root() + QStringLiteral("/none")));
        corvanel->registerContentFolder(root());
        // Only the existing folder is listed: the registration that threw left no entry behind.
        QCOMPARE(corvanel->contentFolders(), QStringList{root()});
    }
};

// Runs the tests with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestCopyPackage)
#include "tst_copypackage.moc"
