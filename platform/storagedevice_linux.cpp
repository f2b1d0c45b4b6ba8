/*
 * Finds the physical disk under a path or device number and reads its identification from sysfs
 * and the udev database. storageDeviceOfPath settles on a device number;
 * storageDeviceOfBlockDevice resolves it to a sysfs folder, walks down through stacked devices,
 * steps from a partition to its disk and reads the attributes there. A missing attribute leaves
 * its field empty or false, while a missing device ends the search without a result.
 */
#include "platform/storagedevice.h"

#include "platform/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {
namespace {

// Device-mapper stacks (LVM on LUKS on a partition) are followed this many levels at most.
constexpr int maximumStackDepth = 8;

QByteArray readAttribute(const QString &file)
{
    // A missing file and a blank one both give an empty value, which is what the fallbacks for
    // model, revision and serial test for.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096).trimmed();
}

// "MAJ:MIN" of a sysfs block device folder.
QByteArray deviceNumbers(const QString &folder)
{
    return readAttribute(folder + QStringLiteral("/dev"));
}

QByteArray udevSerial(const QString &root, const QByteArray &numbers)
{
    if (numbers.isEmpty())
        return {};
    // The database names block devices "b" plus their numbers, so 8:0 is read from "b8:0".
    QFile f(root + QStringLiteral("/run/udev/data/b") + QString::fromLatin1(numbers));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QByteArray key = QByteArrayLiteral("E:ID_SERIAL_SHORT=");
    while (!f.atEnd()) {
        const QByteArray line = f.readLine(4096).trimmed();
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return {};
}

// Whether a resolved sysfs device path passes through a USB host ("/usb1/", "/usb2/", ...).
bool passesThroughUsb(const QString &devicePath)
{
    static const QRegularExpression usbBus(QStringLiteral("/usb[0-9]+/"));
    return usbBus.match(devicePath).hasMatch();
}

QByteArray firstAttribute(const QString &folder, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QByteArray value = readAttribute(folder + QLatin1Char('/') + QLatin1String(name));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

std::optional<StorageDevice> storageDeviceOfBlockDevice(quint32 major, quint32 minor, const QString &root)
{
    // "/" becomes empty so that joined paths start with a single slash; the length of base is also
    // what is cut off before the USB test.
    const QString base = root == QLatin1String("/") ? QString() : QDir::cleanPath(root);
    // Resolving the link gives the real place in the device tree, such as ".../block/sda/sda1" for
    // 8:1. The partition and USB steps below depend on that form.
    QString folder = QFileInfo(base + QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor)).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;

    // A device-mapper device stands on the devices in its "slaves" folder; take the first.
    for (int depth = 0; depth < maximumStackDepth; ++depth) {
        // QDir::System keeps links with a missing target in the list, so a broken stack ends
        // without a result instead of looking like the bottom. Sorting by name makes the first
        // entry predictable.
        const QStringList slaves = QDir(folder + QStringLiteral("/slaves"))
                                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        // LVM on LUKS on a partition goes from dm-1 to dm-0 to nvme0n1p3 and stops there, after
        // two steps.
        if (slaves.isEmpty() || QFileInfo::exists(folder + QStringLiteral("/device")))
            break;
        const QString below = QFileInfo(base + QStringLiteral("/sys/class/block/") + slaves.first())
                                  .canonicalFilePath();
        if (below.isEmpty())
            return std::nullopt;
        folder = below;
    }

    // A partition's folder lies inside its disk's folder.
    if (QFileInfo::exists(folder + QStringLiteral("/partition")))
        folder = QFileInfo(folder).path();
    const QString device = folder + QStringLiteral("/device");
    if (!QFileInfo::exists(device))
        return std::nullopt; // loop, zram, ram: no hardware behind them

    StorageDevice result;
    result.diskName = QFileInfo(folder).fileName();
    result.removable = readAttribute(folder + QStringLiteral("/removable")) == "1";
    // Only the part below the root is tested, so a fixture folder with a name like "usb1" cannot
    // count as a USB host.
    result.usb = passesThroughUsb(folder.mid(base.size()));
    result.vendor = readAttribute(device + QStringLiteral("/vendor"));
    result.model = firstAttribute(device, {"model", "name"});
    result.revision = firstAttribute(device, {"rev", "firmware_rev"});
    // The numbers are read again from folder, which by now is the whole disk and may differ from
    // the device asked for.
    result.serial = udevSerial(base, deviceNumbers(folder));
    if (result.serial.isEmpty())
        result.serial = readAttribute(device + QStringLiteral("/serial"));
    if (result.serial.isEmpty())
        result.serial = readAttribute(folder + QStringLiteral("/serial"));
    return result;
}

std::optional<StorageDevice> storageDeviceOfPath(const QString &path)
{
    const std::optional<Volume> volume = volumeOf(path);
    if (!volume || isNetworkFileSystem(volume->fileSystemType))
        return std::nullopt;
    quint32 major = volume->deviceMajor;
    quint32 minor = volume->deviceMinor;
    if (major == 0) {
        // File systems such as btrfs report an anonymous device; their source names the disk.
        struct stat st = {};
        if (!volume->device.startsWith(QLatin1String("/dev/"))
            || ::stat(QFile::encodeName(volume->device).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
            return std::nullopt;
        // st_rdev is the device that the node stands for; st_dev would be the file system that
        // holds the node.
        major = ::major(st.st_rdev);
        minor = ::minor(st.st_rdev);
    }
    return storageDeviceOfBlockDevice(major, minor);
}

} // namespace platform
