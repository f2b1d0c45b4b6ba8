// Rebuilding a generated ZONext package with 1, 2, 4 and N threads, side by side with the same
// work done by the standard tools: "zstd -d" of every skeleton, then "flac -d" of every sample
// source in parallel (xargs -P with the same thread count) into raw files. Caches are dropped
// before every run (as root); the written files stay in the page cache on both sides. Usage: bench_zonext [folder]
// [MiB] [rounds]; the folder defaults to /var/tmp/orv-bench-zonext, the package to 1536 MiB of installed files, 3
// rounds.
#include "packages/package.h"
#include "packages/packagefactory.h"
#include "packages/zonextpackage.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/zonextgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Before every run, outside the timed part; ORV_BENCH_WARM=1 keeps the caches (decoding alone).
void dropCaches()
{
    ::sync();
    // The sync above comes first because the kernel drops only clean pages; data still waiting to
    // be written would stay cached. It runs in warm mode too.
    if (qEnvironmentVariableIntValue("ORV_BENCH_WARM") == 1)
        return;
    // Opening fails without root rights; the run then goes on with whatever is cached.
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    // The value 3 drops the page cache as well as cached directory entries and inodes.
    if (control.open(QIODevice::WriteOnly))
        control.write("3\n");
}

// Writes every index entry's source as a file of its own, for the reference pipeline.
QStringList extractSources(const testsupport::GeneratedZONextPackage &package, const QString &folder)
{
    QDir().mkpath(folder);
    QStringList names;
    for (size_t f = 0; f < package.files.size(); ++f) {
        QFile index(package.files[f].index);
        if (!index.open(QIODevice::ReadOnly))
            qFatal("cannot read the index");
        const QByteArray bytes = index.readAll();
        // The index starts with a 32-bit little-endian count, and the entries follow at byte 4.
        const qint32 count = qFromLittleEndian<qint32>(bytes.constData());
        qint64 at = 4;
        for (qint32 k = 0; k < count; ++k) {
            // An entry is 13 bytes skipped here, a 32-bit length and then the source itself. The
            // first entry thus has its length at byte 17 and its data at 21; with 100 bytes of
            // data the next begins at 121.
            const qint32 length = qFromLittleEndian<qint32>(bytes.constData() + at + 13);
            // The file number and entry number together keep the names unique, as all sources
            // share one folder.
            const QString name = QStringLiteral("%1/f%2_%3.flac").arg(folder).arg(f).arg(k);
            QFile out(name);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes.constData() + at + 17, length) != length)
                qFatal("cannot write a source");
            names << name;
            at += 17 + length;
        }
    }
    return names;
}

// Builds one shell script, runs it and returns its wall time in seconds, the start of the shell
// included. Old output is removed before the clock starts.
double referenceRun(const testsupport::GeneratedZONextPackage &package, const QString &listFile, const QString &out,
                    int threads)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QStringList script;
    // The skeletons are unpacked one after another whatever the thread count; only the flac step
    // below runs in parallel.
    for (size_t f = 0; f < package.files.size(); ++f)
        script << QStringLiteral("zstd -d -q -f '%1' -o '%2/file%3'").arg(package.files[f].skeleton, out).arg(f);
    // Each flac process gets up to eight sources, with at most the given number of processes at a
    // time. The slash closing the prefix puts the output inside the folder.
    script << QStringLiteral("xargs -a '%1' -P %2 -n 8 flac -d -s -f --force-raw-format --endian=little "
                             "--sign=signed --output-prefix='%3/'")
                  .arg(listFile)
                  .arg(threads)
                  .arg(out);
    dropCaches();
    QElapsedTimer timer;
    timer.start();
    // With set -e the script stops at the first command that fails, so a failed zstd is not hidden
    // by a later success.
    if (QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral("-c"), QStringLiteral("set -e; ") + script.join(QStringLiteral("; "))})
        != 0)
        qFatal("the reference pipeline failed");
    return double(timer.nsecsElapsed()) / 1e9;
}

// Installs all files of the package into an emptied target and returns the seconds from opening
// the package to its destruction. The optional check comes after the time is taken.
double installRun(const testsupport::GeneratedZONextPackage &package, const QString &target, int threads, bool check)
{
    QDir(target).removeRecursively();
    dropCaches();
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<Package> opened(openPackage(package.descriptorPath.toUtf8().constData()));
    auto *zonext = qobject_cast<ZONextPackage *>(opened.get());
    zonext->setWorkerThreads(threads);
    QSet<int> all;
    for (int i = 0; i < int(package.files.size()); ++i)
        all.insert(i);
    // All three outcomes release the semaphore, and this flag tells success from an abort or a
    // cancel.
    std::atomic<bool> finished{false};
    QSemaphore ended;
    // The direct connection runs the slot in the emitting thread. This thread blocks on the
    // semaphore and runs no event loop, so a queued slot would not be called and the wait would
    // not end.
    QObject::connect(
        zonext, &Package::finished, zonext,
        [&] {
            // Set before the release, so that the waiting thread finds it set once acquire()
            // returns.
            finished = true;
            ended.release();
        },
        Qt::DirectConnection);
    QObject::connect(
        zonext, &Package::aborted, zonext, [&] { ended.release(); }, Qt::DirectConnection);
    QObject::connect(
        zonext, &Package::cancelled, zonext, [&] { ended.release(); }, Qt::DirectConnection);
    QObject::connect(
        zonext, &Package::logText, zonext, [](const QString &line) { std::printf("%s\n", qPrintable(line)); },
        Qt::DirectConnection);
    if (!zonext->install(target, all))
        qFatal("install did not start");
    ended.acquire();
    // Destroying the package here counts its teardown in the time. It also happens while the
    // locals captured by the slots still exist.
    opened.reset();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!finished)
        qFatal("install failed");
    if (check) {
        // The installed files lie in a folder named after the title in the descriptor, below the
        // target.
        const QString folder = target + QLatin1Char('/') + package.descriptor.value(QStringLiteral("title")).toString();
        for (const auto &file : package.files)
            if (testsupport::fileCrc32(folder + QLatin1Char('/') + file.file) != file.crc)
                qFatal("installed file differs from the expected one");
    }
    return seconds;
}

// For an even count this takes the upper of the middle two: 1, 2, 3, 4 gives 3. There must be at
// least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString root = args.size() > 1 ? args[1] : QStringLiteral("/var/tmp/orv-bench-zonext");
    const qint64 mib = args.size() > 2 ? args[2].toLongLong() : 1536;
    const int rounds = args.size() > 3 ? args[3].toInt() : 3;
    // hardware_concurrency() may return 0 when the number is unknown; one thread is assumed then.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    // The folder is deleted with all it holds, here and again at the end, so it must be one used
    // for nothing else.
    QDir(root).removeRecursively();

    // FLAC sources only (the flac tool reads no RIFF and nothing scrambled), 16 and 24 bit.
    testsupport::ZONextPackageSpec spec;
    spec.files.clear();
    const int fileCount = 12;
    // The default of 1536 MiB gives each of the 12 files 128 MiB.
    const qint64 perFile = mib * 1024 * 1024 / fileCount;
    // A fixed start value, so the same size argument asks for the same mix of samples each time.
    quint64 state = 12345;
    for (int f = 0; f < fileCount; ++f) {
        testsupport::ZONextFileSpec file;
        file.file = QStringLiteral("Volume%1.kavolume").arg(f + 1);
        qint64 bytes = file.headerBytes;
        // Samples are added until the estimate reaches the target, so a file may exceed it by part
        // of its last sample.
        while (bytes < perFile) {
            testsupport::ZONextSampleSpec sample;
            // A linear congruential generator; the unsigned product wraps modulo 2^64 by design.
            // The choices below take different bit ranges of the state: about one sample in four
            // has 24 bits, one in five is mono, and lengths run from 100000 to 399999 frames.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            sample.source = (state >> 40) % 4 == 0 ? testsupport::SampleSource::Flac24
                                                   : testsupport::SampleSource::Flac16;
            sample.channels = (state >> 50) % 5 == 0 ? 1 : 2;
            sample.frames = 100000 + qint64((state >> 20) % 300000);
            sample.fmtSize = 18;
            file.samples.push_back(sample);
            // Estimates the uncompressed size: 100000 stereo frames of 16 bits count as 400000
            // bytes, plus 200 for what surrounds the samples.
            bytes += sample.frames * sample.channels * (sample.source == testsupport::SampleSource::Flac24 ? 3 : 2)
                + 200;
        }
        spec.files.push_back(file);
    }
    std::printf("generating %lld MiB of installed files in %s ...\n", static_cast<long long>(mib), qPrintable(root));
    std::fflush(stdout);
    const auto package = testsupport::writeZONextPackage(root + QStringLiteral("/package"), spec);
    const QStringList sources = extractSources(package, root + QStringLiteral("/sources"));
    const QString listFile = root + QStringLiteral("/sources.txt");
    {
        // The inner scope closes the file, and so flushes it, before xargs reads it.
        QFile list(listFile);
        if (!list.open(QIODevice::WriteOnly))
            qFatal("cannot write the list");
        list.write(sources.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    qint64 installedBytes = 0, sampleBytes = 0;
    for (const auto &file : package.files) {
        installedBytes += file.size;
        sampleBytes += file.sampleBytes;
    }
    std::printf(
        "%zu files, %lld MiB installed (%lld MiB of samples from %lld sources), %d hardware threads, %d rounds\n",
        package.files.size(), static_cast<long long>(installedBytes >> 20), static_cast<long long>(sampleBytes >> 20),
        static_cast<long long>(sources.size()), cores, rounds);

    std::vector<int> counts{1, 2, 4, cores};
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    // Seconds of each round, keyed by thread count.
    std::map<int, std::vector<double>> ours, tools;
    for (int round = 0; round < rounds; ++round) {
        for (const int threads : counts) {
            // Only the first round checks the checksums, once for each thread count. Install and
            // reference then take turns, so a slow spell of the machine is less likely to hit one
            // side alone.
            const double install = installRun(package, root + QStringLiteral("/target"), threads, round == 0);
            const double reference = referenceRun(package, listFile, root + QStringLiteral("/reference"), threads);
            ours[threads].push_back(install);
            tools[threads].push_back(reference);
            std::printf("round %d, %d threads: install %.2f s, zstd -d + flac -d %.2f s\n", round + 1, threads, install,
                        reference);
            std::fflush(stdout);
        }
    }
    // The base of the speed-up columns; the list of counts always contains 1.
    const double one = median(ours[1]);
    std::printf("\nmedians of %d rounds (%lld MiB installed):\n", rounds, static_cast<long long>(installedBytes >> 20));
    std::printf("threads  install s  MiB/s   tools s  MiB/s   speed-up  speed-up/threads\n");
    for (const int threads : counts) {
        const double install = median(ours[threads]);
        const double reference = median(tools[threads]);
        // Both rates divide the same installed size by the time. With 40 s on one thread and 12.5
        // s on four, the speed-up is 3.2 and the share per thread 0.8.
        std::printf("%7d  %9.2f  %5.0f  %8.2f  %5.0f  %8.2f  %16.2f\n", threads, install,
                    double(installedBytes) / install / 1048576, reference, double(installedBytes) / reference / 1048576,
                    one / install, one / install / threads);
    }
    QDir(root).removeRecursively();
    return 0;
}
