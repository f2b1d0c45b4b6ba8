/*
 * Turns transfer figures into display text and answers questions about the folder behind a URL.
 * The folder checks first reduce the URL to a local path through localPath(), then probe the disk
 * or ask the platform layer for the volume or device, afresh on each call. A URL that is not a
 * local file counts as not writeable, not on a network and not on USB, yet as having a valid drive
 * format. The only state kept between calls is the number locale of formatSpeed().
 */
#include "base/utils.h"

#include "platform/storagedevice.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

namespace {

QString localPath(const QUrl &location)
{
    return location.isLocalFile() ? location.toLocalFile() : QString();
}

} // namespace

Utils::Utils(QObject *parent)
    : QObject(parent)
{}

// The factor of 8 is applied before the unit is chosen, so the steps of 1024 count bits when
// inBits is set: 131072 bytes per second gives "128.0 kB/s" or, as 1048576 bits, "1.0 Mbps".
QString Utils::formatSpeed(double speed, bool inBits)
{
    // Built on the first call and kept, so a default locale set later does not change the speeds;
    // formatTime() takes the current one each time.
    static const QLocale locale = [] {
        QLocale l;
        l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
        return l;
    }();
    const char *unit = nullptr;
    double value = inBits ? speed * 8 : speed;
    if (value < 1024) {
        unit = inBits ? "bps" : "bytes/sec";
    } else if (value < 1048576) {
        value /= 1024;
        unit = inBits ? "kbps" : "kB/s";
    } else {
        value /= 1048576;
        unit = inBits ? "Mbps" : "MB/s";
    }
    return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', 1), QLatin1String(unit));
}

// 3725 seconds make 62 minutes and 1 hour; the parts are 1, 62 % 60 = 2 and 3725 - 3720 = 5, shown
// as "01:02:05 left".
QString Utils::formatTime(int secondsTotal)
{
    const qint64 seconds = qMax(0, secondsTotal);
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    // Group separators would turn 1000 hours into "1,000".
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const auto part = [&locale](qint64 n) { return locale.toString(n).rightJustified(2, locale.zeroDigit().at(0)); };
    return QStringLiteral("%1:%2:%3").arg(part(hours), part(minutes % 60), part(seconds - minutes * 60))
        + QCoreApplication::translate("Utils", " left", "Time left for download/installation to finish");
}

bool Utils::checkDirectoryWriteable(const QUrl &location)
{
    const QString folder = localPath(location);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;

    // Created exclusively: an existing file or link of that name is never opened, so
    // nothing of the user's is overwritten or followed.
    QFile probe(folder + QStringLiteral("/__tmpOMtest"));
    if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        probe.close();
        probe.remove();
        return true;
    }
    // The name is taken (or the first try failed): once more under a unique name.
    QTemporaryFile second(folder + QStringLiteral("/__tmpOMtest.XXXXXX"));
    // The file is removed again when `second` goes out of scope.
    return second.open();
}

bool Utils::checkValidDriveFormat(const QUrl &location)
{
    const QString path = localPath(location);
    if (path.isEmpty())
        return true;
    const std::optional<platform::Volume> volume = platform::volumeOf(path);
    if (!volume)
        return true;
    // FAT of every width: "vfat" and "msdos" as the kernel names them, "exfat", "fat32".
    const QString type = volume->fileSystemType.toLower();
    return type != QLatin1String("exfat") && type != QLatin1String("msdos") && type != QLatin1String("fat32")
        && type != QLatin1String("vfat");
}

bool Utils::isNetworkDrive(const QUrl &location)
{
    const QString path = localPath(location);
    if (path.isEmpty())
        return false;
    const std::optional<platform::Volume> volume = platform::volumeOf(path);
    return volume && platform::isNetworkFileSystem(volume->fileSystemType);
}

bool Utils::isUSBDrive(const QUrl &location)
{
    const QString path = localPath(location);
    if (path.isEmpty())
        return false;
    const std::optional<platform::StorageDevice> device = platform::storageDeviceOfPath(path);
    return device && device->usb;
}

QUrl Utils::existingFolderUrl(const QString &path)
{
    // isDir() follows links, so a link to a folder is accepted and the URL keeps the link's own
    // path.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isDir())
        return {};
    return QUrl::fromLocalFile(info.absoluteFilePath());
}
