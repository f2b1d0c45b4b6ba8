#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Mounted volumes, read from the kernel's mount table (/proc/self/mountinfo), with their
// size and free space from statvfs.
namespace platform {

struct Volume
{
    QString mountPoint;      // "/", "/media/anna/STICK"; no trailing "/" except for "/"
    QString device;          // the mount source: "/dev/sda1", "server:/export", "//host/share"
    QString fileSystemType;  // "ext4", "vfat", "exfat", "nfs4", "fuse.sshfs", ...
    QString name;            // the file system's label; empty when it has none
    quint32 deviceMajor = 0; // device numbers of the mounted file system (0:N for those
    quint32 deviceMinor = 0; //  without a block device, such as tmpfs, nfs and btrfs)
    bool ready = false;      // statvfs answered; the byte counts are valid only then
    qint64 bytesTotal = 0;
    qint64 bytesAvailable = 0; // free to an unprivileged user

    bool operator==(const Volume &) const = default;
};

// The mounts that the user may keep files on, in the order of the mount table: pseudo file
// systems (proc, sysfs, cgroup, ...) and mounts below /proc, /sys, /dev and /run (except
// /run/media) are left out; of several mounts at one mount point only the last (the visible
// one) is kept. The fake list instead, while one is set.
QList<Volume> mountedVolumes();

// The volume that holds a path: the mount with the longest mount point that contains the
// path's nearest existing ancestor (symbolic links resolved). Pseudo file systems count here,
// so a path below /proc is on proc. Empty for an empty path or when nothing matches.
std::optional<Volume> volumeOf(const QString &path);

// Whether a file-system type reaches its data over the network (nfs, cifs, smb3, sshfs, ...).
bool isNetworkFileSystem(const QString &fileSystemType);

// --- Parsing, for tests and for the functions above ------------------------------------

struct MountEntry
{
    Volume volume;       // without label and sizes
    bool pseudo = false; // left out of mountedVolumes()
};

// Every entry of a mountinfo text, in order, with octal escapes ("\040") decoded; malformed
// lines are skipped.
QList<MountEntry> parseMountInfo(QByteArrayView mountInfo);

// The mounts of a mountinfo file with labels (from the symbolic links in labelFolder, as in
// /dev/disk/by-label) and sizes. includePseudo keeps every mount, else as mountedVolumes().
// Empty when the file cannot be read.
QList<Volume> readVolumes(const QString &mountInfoFile, const QString &labelFolder, bool includePseudo);

// Replaces what mountedVolumes() and volumeOf() see by a fixed list (taken as it is: no
// statvfs, no filtering), until called with std::nullopt. For tests, which need volumes that
// are not ready or have exact byte counts.
void setFakeVolumes(std::optional<QList<Volume>> volumes);

} // namespace platform
