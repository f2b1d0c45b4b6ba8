/*
 * Joins, splits and converts path texts, creates folders, and answers questions about special
 * folders, volumes and disks through the platform layer. Missing answers from that layer become
 * false or an empty result here, so callers need not handle optionals.
 */
#include "base/pathhelpers.h"

#include "platform/storagedevice.h"
#include "platform/systemfolders.h"
#include "platform/volumes.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString withTrailingSlash(const QString &mountPoint)
{
    return mountPoint.endsWith(QLatin1Char('/')) ? mountPoint : mountPoint + QLatin1Char('/');
}

bool makeFolder(const QString &path)
{
    // The process's umask is taken off the mode 0777.
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0;
}

} // namespace

QString joinPath(const QString &base, const QString &name)
{
    // An empty base does not end with "/", so joinPath("", "a") gives "/a".
    if (base.endsWith(QLatin1Char('/')))
        return base + name;
    return base + QLatin1Char('/') + name;
}

QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.left(slash);
}

QString commonAppDataFolder()
{
    return platform::specialFolder(platform::SpecialFolder::CommonAppData);
}

QString commonDocumentsFolder()
{
    return platform::specialFolder(platform::SpecialFolder::CommonDocuments);
}

QString userAppDataFolder()
{
    return platform::specialFolder(platform::SpecialFolder::RoamingAppData);
}

QString toBackslashes(const QString &path)
{
    QString copy = path;
    copy.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return copy;
}

bool createDirectories(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Every level above the last; failures (mostly: it exists) show in the last step.
    for (qsizetype i = 1; i < path.size(); ++i) {
        // Starting at 1 skips a leading "/" and keeps path[i - 1] in range; the second test skips
        // repeated separators. "/a//b/c" makes "/a" and "/a//b" here, and the full path in the
        // last step.
        if (path[i] == QLatin1Char('/') && path[i - 1] != QLatin1Char('/'))
            makeFolder(path.left(i));
    }
    return makeFolder(path);
}

bool diskFreeSpace(const QString &path, quint64 &totalBytes, quint64 &freeBytes)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const std::optional<platform::Volume> volume = platform::volumeOf(path);
    if (!volume || !volume->ready)
        return false;
    // The outputs are written only after every check has passed, which keeps them untouched on
    // failure.
    totalBytes = quint64(volume->bytesTotal);
    freeBytes = quint64(volume->bytesAvailable);
    return true;
}

QStringList listVolumes()
{
    QStringList paths;
    for (const platform::Volume &volume : platform::mountedVolumes())
        paths.append(withTrailingSlash(volume.mountPoint));
    return paths;
}

QStringList volumeMountPaths(const QString &volume)
{
    QStringList paths;
    if (volume.isEmpty())
        return paths;
    for (const platform::Volume &v : platform::mountedVolumes()) {
        // The device text must match exactly; a device mounted at several places gives one path
        // for each.
        if (v.device == volume)
            paths.append(withTrailingSlash(v.mountPoint));
    }
    return paths;
}

StorageDeviceInfo storageDeviceOfPath(const QString &path)
{
    const std::optional<platform::StorageDevice> device = platform::storageDeviceOfPath(path);
    if (!device)
        return {};
    // Filled by position: vendor, model, revision and serial must stay in the order of the
    // StorageDeviceInfo fields.
    return {device->vendor, device->model, device->revision, device->serial};
}

QByteArray storageAdapterOfPath(const QString &path)
{
    const std::optional<platform::StorageDevice> device = platform::storageDeviceOfPath(path);
    return device ? device->model : QByteArray();
}
