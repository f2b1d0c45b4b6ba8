// The drive read-speed test beside fio doing the same work: a test file of the given size
// written, then 64 KiB reads at random 64 KiB-aligned offsets without the page cache for one
// second. Both report MiB per second; the figures should agree, and the wall time (writing
// the file included) shows what a registration costs per drive. Before every run the page
// cache is dropped; the two sides take turns going first. Each figure is the median of the
// rounds.
//
//   bench_drivereadspeed [folder] [rounds] [MiB]
//
// folder defaults to /var/tmp/orv-bench-readspeed (on a disk; tmpfs allows no direct reads),
// rounds to 5 and MiB to 512, the size the program uses. Dropping the cache needs root;
// without it the program says so.
#include "packages/drivereadspeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kReadSize = 65536;
constexpr double kMiB = 1024.0 * 1024.0;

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

struct Run
{
    double mibPerSecond = 0;
    double wallSeconds = 0;
};

Run ownRun(const QString &folder, qint64 fileSize)
{
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.mibPerSecond = readSpeedTest(folder, kReadSize, fileSize);
    run.wallSeconds = double(timer.nsecsElapsed()) / 1e9;
    return run;
}

Run fioRun(const QString &folder, qint64 fileSize)
{
    const QString file = folder + QStringLiteral("/__fioprobe");
    QElapsedTimer timer;
    timer.start();
    QProcess fio;
    fio.start(QStringLiteral("fio"),
              {QStringLiteral("--name=readspeed"), QStringLiteral("--filename=") + file,
               QStringLiteral("--rw=randread"), QStringLiteral("--bs=64k"), QStringLiteral("--direct=1"),
               QStringLiteral("--ioengine=psync"), QStringLiteral("--size=%1").arg(fileSize),
               QStringLiteral("--runtime=1"), QStringLiteral("--time_based"), QStringLiteral("--number_ios=10000"),
               QStringLiteral("--output-format=json")});
    fio.waitForFinished(-1);
    Run run;
    run.wallSeconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(file);
    const QJsonObject read = QJsonDocument::fromJson(fio.readAllStandardOutput())
                                 .object()
                                 .value(QLatin1String("jobs"))
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(QLatin1String("read"))
                                 .toObject();
    run.mibPerSecond = read.value(QLatin1String("bw_bytes")).toDouble() / kMiB;
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args.at(1) : QStringLiteral("/var/tmp/orv-bench-readspeed");
    const int rounds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;
    const qint64 fileSize = (args.size() > 3 ? std::max(1LL, args.at(3).toLongLong()) : 512LL) << 20;
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    if (QProcess::execute(QStringLiteral("fio"), {QStringLiteral("--version")}) != 0) {
        std::fprintf(stderr, "fio is missing (scripts/install-deps installs it)\n");
        return 1;
    }

    std::vector<double> ownSpeed, ownWall, fioSpeed, fioWall;
    bool cold = true;
    for (int round = 0; round < rounds; ++round) {
        const auto measureOwn = [&] {
            cold = dropCaches() && cold;
            const Run run = ownRun(folder, fileSize);
            ownSpeed.push_back(run.mibPerSecond);
            ownWall.push_back(run.wallSeconds);
        };
        const auto measureFio = [&] {
            cold = dropCaches() && cold;
            const Run run = fioRun(folder, fileSize);
            fioSpeed.push_back(run.mibPerSecond);
            fioWall.push_back(run.wallSeconds);
        };
        if (round % 2 == 0) {
            measureOwn();
            measureFio();
        } else {
            measureFio();
            measureOwn();
        }
    }
    QDir(folder).rmdir(folder);

    std::printf("%s, %lld MiB test file, 64 KiB random reads, %d rounds%s\n", qPrintable(folder), fileSize >> 20,
                rounds, cold ? "" : " (page cache NOT dropped: not root)");
    std::printf("%-14s %14s %14s\n", "", "MiB/s (median)", "wall s (median)");
    std::printf("%-14s %14.1f %14.2f\n", "readSpeedTest", median(ownSpeed), median(ownWall));
    std::printf("%-14s %14.1f %14.2f\n", "fio", median(fioSpeed), median(fioWall));
    return 0;
}
