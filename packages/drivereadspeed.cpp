/*
 * Measures how fast the volumes behind a list of folders can be read. Usable folders are grouped
 * by the mount they lie on, one folder per mount is tested, and its result is given to the whole
 * group. The test writes a temporary file, drops it from the cache and times reads at random
 * offsets. Results keep the order of the input, and 0 stands for a folder that was skipped or
 * whose test failed.
 */
#include "packages/drivereadspeed.h"

#include "base/pathhelpers.h"
#include "platform/probefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kOffsetGranularity = 65536;
constexpr qint64 kMaxReads = 10000;
constexpr qint64 kMaxNanoseconds = 1000000000;

struct AlignedBuffer
{
    explicit AlignedBuffer(qint64 size)
        : data(platform::allocateAligned(size))
    {}
    ~AlignedBuffer() { platform::freeAligned(data); }
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    void *data;
};

// Removes what an earlier, interrupted measurement left at path. True when nothing stands
// there (any more); false when the entry is not such a leftover: a link, a folder, or a file
// that does not look like one of ours is someone else's and stays.
bool clearLeftover(const QString &path, const std::function<bool(const QFileInfo &)> &isOurs)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link itself has to be asked
    // about separately.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink() || !info.isFile() || !isOurs(info)) {
        spdlog::warn("Drive test skipped: {} exists and is not a test file", path.toStdString());
        return false;
    }
    return QFile::remove(path);
}

// A write-test file holds its own name, or the start of it when the run that made it ended early.
bool isWriteProbeLeftover(const QFileInfo &info)
{
    // The size test comes first, so a large foreign file is never read into memory.
    if (info.size() > qint64(sizeof(kWriteProbeName) - 1))
        return false;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Accepts any beginning of the name, including an empty file from a run that ended before its
    // write.
    return QByteArray(kWriteProbeName).startsWith(file.readAll());
}

// A speed-test file is written in whole MiB, up to the test size.
bool isSpeedProbeLeftover(const QFileInfo &info, qint64 testFileSize)
{
    // With a test size of 8 MiB, leftovers of 0 or 3 MiB qualify; 3.5 MiB or 9 MiB do not and are
    // kept.
    return info.size() % kMiB == 0 && info.size() <= testFileSize;
}

// Finds out by really creating and writing a small file, which is removed again whether or not the
// write succeeded.
bool folderIsWritable(const QString &folder)
{
    const QString path = joinPath(folder, QLatin1String(kWriteProbeName));
    if (!clearLeftover(path, isWriteProbeLeftover))
        return false;
    platform::ProbeFile probe;
    if (!probe.create(path, platform::ProbeFile::Access::Write, false))
        return false;
    const bool written = probe.writeAt(0, kWriteProbeName, qint64(sizeof(kWriteProbeName) - 1));
    probe.close();
    QFile::remove(path);
    return written;
}

// The folder's real path with a trailing "/", so that a folder that is itself a mount point
// matches that mount's path.
QString matchPath(const QString &folder)
{
    QString path = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty when it cannot be resolved; the path as given is then used.
    if (path.isEmpty())
        path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

QList<double> measureFolderReadSpeeds(const QStringList &folders, qint64 readSize, qint64 testFileSize)
{
    return measureFolderReadSpeeds(folders, readSize, testFileSize, listVolumes());
}

QList<double> measureFolderReadSpeeds(const QStringList &folders, qint64 readSize, qint64 testFileSize,
                                      const QStringList &mountPaths)
{
    return measureFolderReadSpeeds(folders, mountPaths, [readSize, testFileSize](const QString &folder) {
        return readSpeedTest(folder, readSize, testFileSize);
    });
}

QList<double> measureFolderReadSpeeds(const QStringList &folders, const QStringList &mountPaths,
                                      const std::function<double(const QString &folder)> &volumeTest)
{
    // One entry per folder from the start, so skipped folders keep 0 and indexes match the input.
    QList<double> speeds(folders.size(), 0.0);
    QStringList mounts = mountPaths;
    // Longest first, so that the innermost mount wins: for "/mnt/data/x/" the mount "/mnt/data/"
    // is found before "/", which would match every absolute path.
    std::stable_sort(mounts.begin(), mounts.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });

    QHash<QString, QList<int>> groups;
    QStringList order; // volumes in the order their first folder came
    for (int i = 0; i < folders.size(); ++i) {
        const QString &folder = folders.at(i);
        if (folder.isEmpty() || !QFileInfo(folder).isDir() || !folderIsWritable(folder))
            continue;
        const QString path = matchPath(folder);
        const auto mount = std::find_if(mounts.cbegin(), mounts.cend(),
                                        [&path](const QString &m) { return !m.isEmpty() && path.startsWith(m); });
        if (mount == mounts.cend())
            continue;
        if (!groups.contains(*mount))
            order.append(*mount);
        groups[*mount].append(i);
    }

    for (const QString &mount : std::as_const(order)) {
        const QList<int> &group = groups[mount];
        // Looks again, since the tests of earlier volumes take time and a folder may have gone
        // meanwhile. The first one still present stands for the group.
        const auto first = std::find_if(group.cbegin(), group.cend(),
                                        [&folders](int i) { return QFileInfo(folders.at(i)).isDir(); });
        if (first == group.cend())
            continue;
        const double speed = volumeTest(folders.at(*first));
        for (const int i : group)
            speeds[i] = speed;
    }
    return speeds;
}

double readSpeedTest(const QString &folder, qint64 readSize, qint64 testFileSize)
{
    // The buffer holds 1 MiB, which limits readSize, and at least one whole block must fit into
    // the test file. Any other arguments give 0 without touching the disk.
    if (readSize <= 0 || readSize > kMiB || readSize % platform::ProbeFile::kAlignment != 0 || testFileSize < kMiB
        || testFileSize < readSize)
        return 0.0;
    const QString path = joinPath(folder, QLatin1String(kSpeedProbeName));
    if (!clearLeftover(path,
                       [testFileSize](const QFileInfo &info) { return isSpeedProbeLeftover(info, testFileSize); }))
        return 0.0;

    platform::ProbeFile file;
    if (!file.create(path, platform::ProbeFile::Access::ReadWrite, true))
        return 0.0;
    // Logs before closing, while the error text still belongs to the failed call, then removes the
    // file. Its 0.0 is the result of the whole test.
    const auto fail = [&file, &path] {
        spdlog::warn("Drive test in {} failed: {}", QFileInfo(path).absolutePath().toStdString(),
                     file.errorString().toStdString());
        file.close();
        QFile::remove(path);
        return 0.0;
    };

    AlignedBuffer buffer(kMiB);
    if (!buffer.data)
        return fail();
    // Random bytes do not compress, so a compressing file system cannot shrink the block and
    // flatter the result.
    std::minstd_rand generator(std::random_device{}());
    std::uniform_int_distribution<int> byte(0, 255);
    auto *bytes = static_cast<unsigned char *>(buffer.data);
    for (qint64 i = 0; i < kMiB; ++i)
        bytes[i] = static_cast<unsigned char>(byte(generator));

    // Rounds down to whole blocks: a test size of 2.5 MiB writes 2 MiB.
    const qint64 blocks = testFileSize / kMiB;
    for (qint64 i = 0; i < blocks; ++i) {
        if (!file.writeAt(i * kMiB, buffer.data, kMiB))
            return fail();
    }
    // Without this the reads could be served from memory, and the figure would say nothing about
    // the drive.
    if (!file.dropCache())
        return fail();

    // Offsets up to the last whole read inside the written data.
    const qint64 span = blocks * kMiB - readSize;
    std::uniform_int_distribution<int> draw(0, 32767);
    QElapsedTimer clock;
    clock.start();
    qint64 reads = 0;
    qint64 elapsed = 0;
    do {
        // Scales a draw of 0 to 32767 onto 0 to span. For 4 blocks and reads of 65536 bytes, span
        // is 4128768, and the highest draw reads exactly the last 65536 bytes.
        qint64 offset = qint64(double(draw(generator)) / 32767.0 * double(span));
        // Rounding down to a multiple of 64 KiB, such as 100000 to 65536, can only move the read
        // towards the start, so it stays inside the file.
        offset -= offset % kOffsetGranularity;
        if (!file.readAt(offset, buffer.data, readSize))
            return fail();
        ++reads;
        // Taken after each read; the loop ends after one second or 10000 reads, whichever comes
        // first, and always does at least one read.
        elapsed = clock.nsecsElapsed();
    } while (elapsed < kMaxNanoseconds && reads < kMaxReads);

    file.close();
    QFile::remove(path);
    // At least 1, so that a very short run cannot divide by zero.
    const qint64 microseconds = std::max<qint64>(elapsed / 1000, 1);
    // MiB per second: 10000 reads of 65536 bytes are 625 MiB, which in 500000 microseconds gives
    // 1250.
    return double(readSize * reads) * 1000000.0 / (double(microseconds) * double(kMiB));
}
