// Installing a copy package against the same work done by "cp -r" followed by a CRC-32 pass
// over the copies, for two shapes of the same size: many small files (1,024 of 2 MiB) and a
// few large ones (16 of 128 MiB). Before every timed run the target is removed, everything is
// written back and the page cache is dropped, so both sides read their sources from the disk;
// the two sides take turns going first. Each figure is the median of the rounds.
//
//   bench_copypackage [folder] [rounds] [MiB]
//
// folder defaults to /var/tmp/orv-bench (on a disk; /dev/shm measures memory only), rounds to
// 5 and MiB (the size of each shape) to 2048. Dropping the cache needs root; without it the
// figures are warm-cache figures, and the program says so.
#include "packages/package.h"
#include "packages/packagefactory.h"
#include "tests/support/packagegenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

struct Shape
{
    const char *name;
    int files;
};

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

double referenceRun(const testsupport::GeneratedPackage &package, const QString &target)
{
    QDir().mkpath(target);
    QElapsedTimer timer;
    timer.start();
    QStringList arguments{QStringLiteral("-r")};
    for (const QString &entry : QDir(package.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != QLatin1String("package.xqjinfo"))
            arguments << package.folder + QLatin1Char('/') + entry;
    arguments << target;
    if (QProcess::execute(QStringLiteral("cp"), arguments) != 0)
        qFatal("cp failed");
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    for (const auto &file : package.files) {
        const int fd = ::open((target + QLatin1Char('/') + file.file).toUtf8().constData(), O_RDONLY);
        uLong crc = crc32_z(0, Z_NULL, 0);
        for (ssize_t n; (n = ::read(fd, buffer.get(), 1 << 20)) > 0;)
            crc = crc32_z(crc, reinterpret_cast<const Bytef *>(buffer.get()), size_t(n));
        ::close(fd);
        if (quint32(crc) != file.crc)
            qFatal("reference copy differs");
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double installRun(const testsupport::GeneratedPackage &package, const QString &target)
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<Package> opened(openPackage(package.descriptorPath.toUtf8().constData()));
    QSet<int> all;
    for (int i = 0; i < int(package.files.size()); ++i)
        all.insert(i);
    std::atomic<bool> finished{false};
    QSemaphore ended;
    QObject::connect(
        opened.get(), &Package::finished, opened.get(),
        [&] {
            finished = true;
            ended.release();
        },
        Qt::DirectConnection);
    QObject::connect(
        opened.get(), &Package::aborted, opened.get(), [&] { ended.release(); }, Qt::DirectConnection);
    QObject::connect(
        opened.get(), &Package::logText, opened.get(),
        [](const QString &line) { std::printf("%s\n", qPrintable(line)); }, Qt::DirectConnection);
    if (!opened->install(target, all))
        qFatal("install did not start");
    ended.acquire();
    opened.reset();
    if (!finished)
        qFatal("install failed");
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString root = args.size() > 1 ? args[1] : QStringLiteral("/var/tmp/orv-bench");
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    const qint64 mib = args.size() > 3 ? args[3].toLongLong() : 2048;
    QDir(root).removeRecursively();

    const bool cold = dropCaches();
    if (!cold)
        std::printf("cannot drop the page cache (not root?): warm-cache figures follow\n");
    const double bytes = double(mib) * 1024 * 1024;
    const Shape shapes[] = {{"1,024 small files", 1024}, {"16 large files", 16}};
    for (const Shape &shape : shapes) {
        testsupport::CopyPackageSpec spec;
        spec.sizes.assign(size_t(shape.files), mib * 1024 * 1024 / shape.files);
        const QString folder = root + QStringLiteral("/package");
        const auto package = testsupport::writeCopyPackage(folder, spec);
        std::printf("%s of %.1f MiB (%lld MiB in all) in %s, %d rounds, page cache %s before each run\n", shape.name,
                    double(spec.sizes.front()) / 1048576, static_cast<long long>(mib), qPrintable(root), rounds,
                    cold ? "dropped" : "kept");
        std::fflush(stdout);

        std::vector<double> references, installs;
        const QString target = root + QStringLiteral("/target");
        const auto fresh = [&] {
            QDir(target).removeRecursively();
            dropCaches();
        };
        for (int round = 0; round < rounds; ++round) {
            double reference = 0, install = 0;
            if (round % 2 == 0) {
                fresh();
                reference = referenceRun(package, target);
                fresh();
                install = installRun(package, target);
            } else {
                fresh();
                install = installRun(package, target);
                fresh();
                reference = referenceRun(package, target);
            }
            references.push_back(reference);
            installs.push_back(install);
            std::printf("  round %d: cp -r + CRC pass %.0f MiB/s, install %.0f MiB/s\n", round + 1,
                        bytes / reference / 1048576, bytes / install / 1048576);
            std::fflush(stdout);
        }
        const double reference = median(references), install = median(installs);
        std::printf("  median: cp -r + CRC pass %.0f MiB/s (%.2f s), install %.0f MiB/s (%.2f s), install speed / pair "
                    "speed %.2f\n",
                    bytes / reference / 1048576, reference, bytes / install / 1048576, install, reference / install);
        std::fflush(stdout);
        QDir(target).removeRecursively();
        QDir(folder).removeRecursively();
    }
    QDir(root).removeRecursively();
    return 0;
}
