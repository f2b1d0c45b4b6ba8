// Installing a copy package against the same work done by "cp" followed by a CRC-32 pass
// over the copies. Usage: bench_copypackage [folder] [MiB] [rounds]; folder defaults to
// /dev/shm/orv-bench (pass a folder on a disk to measure the disk).
#include "packages/packagefactory.h"
#include "packages/package.h"
#include "tests/support/packagegenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>

#include <atomic>
#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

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
    QObject::connect(opened.get(), &Package::finished, opened.get(), [&] { finished = true; ended.release(); }, Qt::DirectConnection);
    QObject::connect(opened.get(), &Package::aborted, opened.get(), [&] { ended.release(); }, Qt::DirectConnection);
    QObject::connect(opened.get(), &Package::logText, opened.get(),
                     [](const QString &line) { std::printf("%s\n", qPrintable(line)); }, Qt::DirectConnection);
    if (!opened->install(target, all))
        qFatal("install did not start");
    ended.acquire();
    opened.reset();
    if (!finished)
        qFatal("install failed");
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString root = args.size() > 1 ? args[1] : QStringLiteral("/dev/shm/orv-bench");
    const qint64 mib = args.size() > 2 ? args[2].toLongLong() : 2048;
    const int rounds = args.size() > 3 ? args[3].toInt() : 3;
    QDir(root).removeRecursively();

    testsupport::CopyPackageSpec spec;
    spec.sizes.assign(16, mib * 1024 * 1024 / 16);
    const auto package = testsupport::writeCopyPackage(root + QStringLiteral("/package"), spec);
    const double bytes = double(mib) * 1024 * 1024;
    std::printf("copy package of %lld MiB in %s, %d rounds\n", static_cast<long long>(mib), qPrintable(root), rounds);

    double bestReference = 1e30, bestInstall = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const QString target = root + QStringLiteral("/target");
        const double reference = referenceRun(package, target);
        QDir(target).removeRecursively();
        ::sync();
        const double install = installRun(package, target);
        QDir(target).removeRecursively();
        ::sync();
        std::printf("round %d: cp + CRC pass %.0f MiB/s, install %.0f MiB/s\n", round + 1,
                    bytes / reference / 1048576, bytes / install / 1048576);
        bestReference = std::min(bestReference, reference);
        bestInstall = std::min(bestInstall, install);
    }
    std::printf("best: cp + CRC pass %.0f MiB/s, install %.0f MiB/s, ratio %.2f\n",
                bytes / bestReference / 1048576, bytes / bestInstall / 1048576, bestReference / bestInstall);
    QDir(root).removeRecursively();
    return 0;
}
