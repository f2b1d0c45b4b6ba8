/*
 * Turns paths into drive roots and compares free bytes with the bytes reserved under the same
 * root. A reservation is stored with the root worked out when it is made, so later checks match it
 * by plain string comparison. hasSpace joins both sides: bytesAvailable asks the platform through
 * volumeInfo, and reservedBytes sums the map under the mutex. Root lookup stays outside the lock,
 * and reservedOnRoot takes the lock itself, so a caller that already holds the mutex would
 * deadlock.
 */
#include "tasks/queue/storagemanagement.h"

#include "platform/volumes.h"

#include <QMutexLocker>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The run of separators starting at index, as "/" characters.
QString separatorRun(const QString &path, qsizetype index)
{
    QString run;
    while (index < path.size() && isSeparator(path.at(index))) {
        run += QLatin1Char('/');
        ++index;
    }
    return run;
}

bool hasDriveLetter(const QString &path)
{
    // isLetter also accepts letters outside ASCII, so the code limit keeps this to A-Z and a-z.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 128;
}

bool isNetworkForm(const QString &path)
{
    // The third character must differ: "//srv" is a network form, but "///srv" counts as a local
    // path.
    return path.size() >= 3 && isSeparator(path.at(0)) && isSeparator(path.at(1)) && !isSeparator(path.at(2));
}

QString labelOf(const platform::Volume &volume)
{
    return volume.name + QStringLiteral(" (") + volume.mountPoint + QLatin1Char(')');
}

} // namespace

StorageManagement::StorageManagement(QObject *parent)
    : QObject(parent)
{}

void StorageManagement::reserve(const QString &key, const QString &path, qint64 bytes)
{
    const QString root = rootOf(path);
    QMutexLocker lock(&m_mutex);
    m_reservations.insert(key, Reservation{root, bytes});
}

void StorageManagement::release(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_reservations.remove(key);
}

qint64 StorageManagement::reservedOnRoot(const QString &root) const
{
    QMutexLocker lock(&m_mutex);
    qint64 sum = 0;
    for (const Reservation &reservation : m_reservations) {
        if (reservation.root == root)
            sum += reservation.bytes;
    }
    return sum;
}

qint64 StorageManagement::reservedBytes(const QString &path) const
{
    if (path.isEmpty())
        return 0;
    return reservedOnRoot(rootOf(path));
}

bool StorageManagement::hasSpace(const QString &path, qint64 bytes) const
{
    // With 100 bytes free and 40 reserved, a request for 59 leaves 1 and passes, while 60 leaves 0
    // and fails.
    return bytesAvailable(path) - bytes - reservedBytes(path) > 0;
}

QString StorageManagement::rootOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (hasDriveLetter(path))
        return path.left(2) + separatorRun(path, 2);
    if (isNetworkForm(path)) {
        // For "\\srv\share" the scan stops at index 5, mid(2, 3) gives "srv" and the root is
        // "//srv/"; the share name plays no part in it.
        qsizetype end = 2;
        while (end < path.size() && !isSeparator(path.at(end)))
            ++end;
        return QStringLiteral("//") + path.mid(2, end - 2) + separatorRun(path, end);
    }
    if (!isSeparator(path.at(0)))
        return {};
    const std::optional<platform::Volume> volume = platform::volumeOf(
        QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!volume)
        return {};
    const QString &mount = volume->mountPoint;
    // "/mnt/data" becomes "/mnt/data/" while "/" stays as it is, so that roots can be compared as
    // strings.
    return mount.endsWith(QLatin1Char('/')) ? mount : mount + QLatin1Char('/');
}

StorageManagement::VolumeInfo StorageManagement::volumeInfo(const QString &path)
{
    VolumeInfo info;
    // The drive-letter and network forms name no volume of this system.
    if (path.isEmpty() || hasDriveLetter(path) || isNetworkForm(path) || !isSeparator(path.at(0)))
        return info;
    const std::optional<platform::Volume> volume = platform::volumeOf(path);
    if (!volume || !volume->ready)
        return info;
    info.ready = true;
    info.rootPath = volume->mountPoint;
    info.name = volume->name;
    info.fileSystemType = volume->fileSystemType;
    info.bytesTotal = volume->bytesTotal;
    info.bytesAvailable = volume->bytesAvailable;
    return info;
}

qint64 StorageManagement::bytesAvailable(const QString &path)
{
    const QString root = rootOf(path);
    if (root.isEmpty())
        return 0;
    // A drive-letter or network path has a root but no volume here, so it comes out as 0 bytes.
    const VolumeInfo info = volumeInfo(root);
    return info.ready ? info.bytesAvailable : 0;
}

QString StorageManagement::driveLabel(const QString &path)
{
    const VolumeInfo info = volumeInfo(path);
    if (!info.ready)
        return {};
    return info.name + QStringLiteral(" (") + info.rootPath + QLatin1Char(')');
}

QStringList StorageManagement::driveList()
{
    QStringList labels;
    for (const platform::Volume &volume : platform::mountedVolumes()) {
        if (volume.ready)
            labels.append(labelOf(volume));
    }
    return labels;
}

bool StorageManagement::sameDrive(const QString &a, const QString &b)
{
    return rootOf(a) == rootOf(b);
}
