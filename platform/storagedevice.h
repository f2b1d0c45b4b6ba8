#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The identification of the disk that holds a path, from sysfs and the udev database.
namespace platform {

struct StorageDevice
{
    QString diskName;       // the whole disk's block device: "sda", "nvme0n1", "mmcblk0"
    bool usb = false;       // attached through USB
    bool removable = false; // the kernel flags the medium as removable
    QByteArray vendor;      // as the device reports them, trimmed; empty when not reported
    QByteArray model;
    QByteArray revision;
    QByteArray serial;
};

// The disk behind block device MAJOR:MINOR (a partition counts as its disk; a device-mapper
// device as the first device below it), read below root ("/" on a real system; tests point it
// at a fixture holding sys/ and run/udev/data/). Empty when sysfs does not know the device.
std::optional<StorageDevice> storageDeviceOfBlockDevice(quint32 major, quint32 minor,
                                                        const QString &root = QStringLiteral("/"));

// The disk that holds a path (see platform::volumeOf). Empty for paths on network shares and
// on file systems without a disk (tmpfs, overlay, proc, ...).
std::optional<StorageDevice> storageDeviceOfPath(const QString &path);

} // namespace platform
