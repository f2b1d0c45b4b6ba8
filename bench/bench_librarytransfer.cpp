// Moving and copying a library with the library task beside the commands a user would type:
// "mv" of the library's files into the new folder on one file system and across file systems,
// and "cp -r" of the folder. Two shapes of the same size: 16 large files and 1,000 small ones.
// Before every timed run everything is written back and the page cache is dropped; the two
// sides take turns going first; the command's program is loaded once before its clock starts.
// Each figure is the median of the rounds.
//
//   bench_librarytransfer [folder] [rounds] [MiB] [only]
//
// folder (default /var/tmp/orv-bench-library) lies on a disk; the second file system is a tmpfs
// mounted for the run (root), else /dev/shm. rounds defaults to 5, MiB (each shape) to 2048;
// only, when given, keeps the rows whose shape and name hold that text.
// Dropping the cache needs root; without it the figures are warm-cache figures.
#include "tasks/installers/libraryuninstaller.h"
#include "tests/support/otherfilesystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

bool dropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return ok;
}

void run(const QString &program, const QStringList &arguments)
{
    if (QProcess::execute(program, arguments) != 0)
        qFatal("%s failed", qPrintable(program));
}

// Writes count files of the given size (random bytes, so nothing compresses or dedups).
QStringList makeLibrary(const QString &folder, int count, qint64 bytes)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList names;
    std::vector<char> block(size_t(std::min<qint64>(bytes, 4 << 20)));
    QFile random(QStringLiteral("/dev/urandom"));
    if (!random.open(QIODevice::ReadOnly) || random.read(block.data(), qint64(block.size())) != qint64(block.size()))
        qFatal("no random bytes");
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("volume%1.kavolume").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        block[0] = char(i);
        block[1] = char(i >> 8);
        for (qint64 left = bytes; left > 0;) {
            const qint64 n = std::min<qint64>(left, qint64(block.size()));
            file.write(block.data(), n);
            left -= n;
        }
        names.append(name);
    }
    return names;
}

double ours(LibraryUninstaller::Mode mode, const QString &source, const QString &destination, const QStringList &files)
{
    LibraryUninstaller task;
    task.setMode(mode);
    task.setSource(source);
    task.setDestination(destination);
    task.setFiles(files);
    QEventLoop loop;
    QObject::connect(&task, &DownloadWrapper::finished, &loop, &QEventLoop::quit);
    QObject::connect(&task, &DownloadWrapper::cancelled, &loop, [&] { qFatal("%s", qPrintable(task.statusText())); });
    QElapsedTimer timer;
    timer.start();
    task.start();
    loop.exec();
    return double(timer.nsecsElapsed()) / 1e9;
}

double reference(const QString &program, const QStringList &arguments)
{
    // The command's own program is loaded before the clock starts, as ours is.
    QProcess warm;
    warm.setStandardOutputFile(QProcess::nullDevice());
    warm.start(program, {QStringLiteral("--version")});
    warm.waitForFinished();
    QElapsedTimer timer;
    timer.start();
    run(program, arguments);
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString base = args.value(1, QStringLiteral("/var/tmp/orv-bench-library"));
    const int rounds = args.value(2, QStringLiteral("5")).toInt();
    const qint64 mebibytes = args.value(3, QStringLiteral("2048")).toLongLong();
    const QString only = args.value(4);
    QDir().mkpath(base);
    testsupport::OtherFileSystem other(base, mebibytes * 3 + 64);
    if (!other.isValid())
        qFatal("no second file system: %s", qPrintable(other.error()));
    const bool cold = dropCaches();
    std::printf("%s, %d rounds, %lld MiB per shape, second file system at %s\n",
                cold ? "page cache dropped before each run" : "WARM cache (not root)", rounds,
                static_cast<long long>(mebibytes), qPrintable(other.path()));
    std::printf("%-34s %10s %10s %7s\n", "row", "ours s", "command s", "ratio");

    struct Shape
    {
        const char *name;
        int count;
    };
    const Shape shapes[] = {{"16 large files", 16}, {"1,000 small files", 1000}};
    for (const Shape &shape : shapes) {
        const QString source = base + QStringLiteral("/Library");
        const qint64 bytes = mebibytes * 1024 * 1024 / shape.count;
        const QStringList files = makeLibrary(source, shape.count, bytes);

        struct Row
        {
            const char *name;
            bool otherFs;
            bool copy;
        };
        const Row rows[] = {{"move, one file system", false, false},
                            {"move, across file systems", true, false},
                            {"copy, one file system", false, true}};
        for (const Row &row : rows) {
            if (!QString::fromLatin1(QByteArray(shape.name) + ' ' + row.name).contains(only))
                continue;
            const QString destination = (row.otherFs ? other.path() : base) + QStringLiteral("/Moved");
            const QString target = destination + QStringLiteral("/Library");
            std::vector<double> mine;
            std::vector<double> theirs;
            for (int round = 0; round < rounds * 2; ++round) {
                // Each side goes first in every other pair of rounds.
                const bool oursNow = (round % 2 == 0) == (round / 2 % 2 == 0);
                QDir(destination).removeRecursively();
                QDir().mkpath(destination);
                const bool mvReference = !oursNow && !row.copy;
                if (mvReference)
                    QDir().mkpath(target);
                dropCaches();
                if (oursNow) {
                    mine.push_back(ours(row.copy ? LibraryUninstaller::CopyMode : LibraryUninstaller::MoveMode, source,
                                        destination, files));
                } else if (row.copy) {
                    theirs.push_back(reference(QStringLiteral("cp"), {QStringLiteral("-r"), source, target}));
                } else {
                    QStringList arguments{QStringLiteral("-t"), target};
                    for (const QString &file : files)
                        arguments << source + QLatin1Char('/') + file;
                    theirs.push_back(reference(QStringLiteral("mv"), arguments));
                }
                // The library goes back to where it was (not timed).
                if (!row.copy) {
                    QDir().mkpath(source);
                    QStringList back{QStringLiteral("-t"), source};
                    for (const QString &file : files)
                        back << target + QLatin1Char('/') + file;
                    run(QStringLiteral("mv"), back);
                }
                QDir(destination).removeRecursively();
            }
            const double a = median(mine);
            const double b = median(theirs);
            std::printf("%-18s %-15s %10.3f %10.3f %7.2f\n", shape.name, row.name, a, b, a / b);
            std::fflush(stdout);
        }
        QDir(source).removeRecursively();
    }
    return 0;
}
