// Installing a generated ZO package against the same work done by the standard tools on the
// package's unscrambled twin: one "zstd -dc | flac -d" pipeline per file, run in parallel by
// "xargs -P N". Page caches are dropped before every timed run (needs root), the two sides
// take turns within each round, and medians are reported.
//
// Usage: bench_zopackage [folder] [MiB] [rounds] [jobs]. The folder (default
// /var/tmp/orv-bench-zo) must lie on a disk; the package is kept there and reused when it
// already has the asked size. jobs defaults to the number of hardware threads.
#include "packages/package.h"
#include "packages/packagefactory.h"
#include "tests/support/zopackagegenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// PCM size of one generated file. main divides the asked size by it: 1536 MiB gives 48 files, and
// a size below 32 still gives one.
constexpr qint64 kFileMiB = 32;

// The sync comes first because the kernel drops only clean pages: data still waiting to be written
// would stay cached. When the control file cannot be opened, a warning is printed and the run goes
// on.
void dropCaches()
{
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!control.open(QIODevice::WriteOnly) || control.write("3\n") != 2)
        std::printf("warning: caches not dropped (not root?)\n");
}

// Sorts its own copy, so the caller's values keep the order of the rounds. Needs at least one
// value; an even count gives the mean of the middle two, as 1, 2, 4, 9 give 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double toolsRun(const QString &plain, const QString &target, int jobs)
{
    QDir().mkpath(target);
    // xargs puts each listed name in place of {}, so a.zst is decoded to a.zst.raw in the target.
    // The closing sync belongs to the timed script: the figure includes bringing the output to the
    // disk, as installRun's does with its own sync.
    const QString script = QStringLiteral("cd '%1' && ls *.zst | xargs -P %2 -I{} sh -c "
                                          "'zstd -q -dc \"{}\" | flac -d -s -f --force-raw-format --endian=little "
                                          "--sign=signed -o \"%3/{}.raw\" -'; sync")
                               .arg(plain)
                               .arg(jobs)
                               .arg(target);
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), script}) != 0)
        qFatal("the tools failed");
    return double(timer.nsecsElapsed()) / 1e9;
}

double installRun(const QString &descriptor, const QString &target)
{
    // Started before the package is opened, so reading the descriptor counts as part of the
    // install.
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<Package> package(openPackage(descriptor.toUtf8().constData()));
    QSet<int> all;
    for (int i = 0; i < int(package->components().size()); ++i)
        all.insert(i);
    std::atomic<bool> finished{false};
    QSemaphore ended;
    // Direct connections are needed: this thread blocks in ended.acquire() without an event loop,
    // so a queued slot would never run. finished is set before the release, so it can be trusted
    // once acquire() returns.
    QObject::connect(
        package.get(), &Package::finished, package.get(),
        [&] {
            finished = true;
            ended.release();
        },
        Qt::DirectConnection);
    QObject::connect(
        package.get(), &Package::aborted, package.get(), [&] { ended.release(); }, Qt::DirectConnection);
    QObject::connect(
        package.get(), &Package::logText, package.get(),
        [](const QString &line) { std::printf("%s\n", qPrintable(line)); }, Qt::DirectConnection);
    if (!package->install(target, all))
        qFatal("install did not start");
    // The package is destroyed right after the wait, while finished and ended still exist. They
    // are declared after it, so at the end of the scope they would go first and leave the lambdas
    // with dangling references.
    ended.acquire();
    package.reset();
    if (!finished)
        qFatal("install failed");
    ::sync();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString root = args.size() > 1 ? args[1] : QStringLiteral("/var/tmp/orv-bench-zo");
    const qint64 mib = args.size() > 2 ? args[2].toLongLong() : 1536;
    const int rounds = args.size() > 3 ? args[3].toInt() : 5;
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of 1.
    // The value reaches only the tools side.
    const int jobs = args.size() > 4 ? args[4].toInt() : int(std::max(1u, std::thread::hardware_concurrency()));

    const QString packageFolder = root + QStringLiteral("/package");
    const QString plain = root + QStringLiteral("/plain");
    const QString descriptor = packageFolder + QStringLiteral("/package.xqjinfo");
    const QString stamp = root + QStringLiteral("/size");
    QFile stampFile(stamp);
    // The stamp is written after the package, so an interrupted generation leaves none and the
    // next run starts again. A missing stamp or another size deletes the whole root folder first,
    // whatever it holds.
    if (!stampFile.open(QIODevice::ReadOnly) || stampFile.readAll().toLongLong() != mib) {
        QDir(root).removeRecursively();
        testsupport::ZoPackageSpec spec;
        spec.files.assign(size_t(std::max<qint64>(1, mib / kFileMiB)),
                          testsupport::ZoFileSpec{{kFileMiB * 1024 * 1024 / 4}});
        spec.plainTwinFolder = plain;
        QElapsedTimer timer;
        timer.start();
        testsupport::writeZoPackage(packageFolder, spec);
        QFile out(stamp);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::number(mib)) <= 0)
            qFatal("cannot write %s", qPrintable(stamp));
        std::printf("generated %lld MiB of PCM in %.1f s\n", static_cast<long long>(mib),
                    double(timer.elapsed()) / 1000);
    }
    const double bytes = double(mib) * 1024 * 1024;
    std::printf("ZO package of %lld MiB PCM in %s, %d rounds, %d jobs\n", static_cast<long long>(mib), qPrintable(root),
                rounds, jobs);

    std::vector<double> tools, install;
    const QString target = root + QStringLiteral("/target");
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool toolsFirst = round % 2 == 0;
            QDir(target).removeRecursively();
            dropCaches();
            // Even rounds begin with the tools, odd ones with the install: the order over two
            // rounds is tools, install, install, tools.
            if ((side == 0) == toolsFirst)
                tools.push_back(toolsRun(plain, target, jobs));
            else
                install.push_back(installRun(descriptor, target));
        }
        QDir(target).removeRecursively();
        std::printf("round %d: tools %.2f s, install %.2f s\n", round + 1, tools.back(), install.back());
    }
    const double t = median(tools), i = median(install);
    std::printf("median: tools %.2f s (%.0f MiB/s), install %.2f s (%.0f MiB/s), install/tools %.2f\n", t,
                bytes / t / 1048576, i, bytes / i / 1048576, i / t);
    return 0;
}
