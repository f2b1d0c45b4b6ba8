#pragma once

#include "platform/storagedescriptor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Path, drive and storage helpers for every subsystem. Paths use "/" separators; every helper
// reports failure through its result (empty, false) and keeps no state, so all of them may be
// called from worker threads.

// base and name with one "/" between them: none is added when base already ends with "/".
// Nothing else is normalised ("a" and "/b" give "a//b").
QString joinPath(const QString &base, const QString &name);

// The path before its last "/" ("C:/" gives "C:", "/a" gives ""); a path without "/" is
// returned whole.
QString parentPath(const QString &path);

// Special folders, "/"-separated; empty when unknown.
QString commonAppDataFolder();   // application data for all users
QString commonDocumentsFolder(); // documents shared by all users
QString userAppDataFolder();     // the user's roaming application data

// A copy with every "/" turned into "\" (for texts that Windows programs read, such as the
// folders written into VKS registry values).
QString toBackslashes(const QString &path);

// Creates the folder and every missing folder above it ("/" separates; "\" is part of a name
// here). True when the last folder was created by this call (false also when it existed). No
// length limit.
bool createDirectories(const QString &path);

// Size of the volume that holds the existing path and the bytes available to the user on it.
// False, with the outputs untouched, when the path does not exist or the volume is not ready.
bool diskFreeSpace(const QString &path, quint64 &totalBytes, quint64 &freeBytes);

// The mount point of every mounted volume, each ending with "/" ("/", "/media/anna/STICK/"), in
// the order of the mount table.
QStringList listVolumes();

// The mount points (ending with "/") at which the volume with the given device ("/dev/sdb1")
// is mounted; empty for an unknown device.
QStringList volumeMountPaths(const QString &volume);

// The identification of the disk that holds a path; fields are empty when unknown.
struct StorageDeviceInfo
{
    QByteArray vendorId;
    QByteArray productId;
    QByteArray productRevision;
    QByteArray serialNumber;

    bool operator==(const StorageDeviceInfo &) const = default;
};

// Empty for paths on network shares and on file systems without a disk.
StorageDeviceInfo storageDeviceOfPath(const QString &path);

// The product id (model) of the disk that holds a path; empty when unknown.
QByteArray storageAdapterOfPath(const QString &path);

// Decodes a serial-number text of a storage device descriptor (see platform/storagedescriptor.h).
using platform::normalizeDescriptorString;
