/*
 * Reads the kernel's mount table into Volume records. parseMountInfo turns the text into entries
 * marked as pseudo or not; readVolumes drops hidden and pseudo mounts if asked, then adds labels
 * and sizes. volumeOf takes the same entries unfiltered, picks the one whose mount point fits the
 * resolved path best, and completes only that one. Both public lookups first ask currentFake,
 * whose list replaces the table; it is the only state that lasts between calls and is guarded by a
 * mutex.
 */
#include "platform/volumes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sys/statvfs.h>

#include <algorithm>

namespace platform {
namespace {

constexpr char mountInfoPath[] = "/proc/self/mountinfo";
constexpr char labelFolderPath[] = "/dev/disk/by-label";

struct FakeVolumes
{
    QMutex mutex;
    // No value means the real mount table is used; an empty list is a valid fake and means no
    // volumes.
    std::optional<QList<Volume>> volumes;
};

FakeVolumes &fakeVolumes()
{
    // Built on first use, which C++ makes thread-safe, and shared by the setter and the readers.
    static FakeVolumes fake;
    return fake;
}

std::optional<QList<Volume>> currentFake()
{
    FakeVolumes &fake = fakeVolumes();
    // Returns a copy made under the lock, so callers can go through it while another thread sets a
    // new list.
    const QMutexLocker lock(&fake.mutex);
    return fake.volumes;
}

// Decodes the kernel's octal escapes ("\040" for a blank, "\134" for a backslash).
QByteArray unescapeOctal(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
            // The first digit stops at 3 because a byte ends at octal 377. For "\040" the sum is 0
            // << 6 | 4 << 3 | 0 = 32, a blank. Anything that is not a full escape is copied as it
            // stands, and decoded bytes are not scanned again.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out += char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0'));
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Decodes udev's "\x20"-style escapes in /dev/disk/by-label names.
QString unescapeHex(const QString &name)
{
    // Works on bytes because a character outside ASCII is escaped byte by byte: "\xc3\xa9" becomes
    // two bytes that only together decode to one character. An escape without valid hex digits
    // stays in the name.
    QByteArray in = QFile::encodeName(name);
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int value = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

bool isBelow(QStringView path, QLatin1StringView folder)
{
    // The character after the prefix must be a slash, so "/dev/shm" is below "/dev" but "/devices"
    // is not.
    return path == folder
        || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == QLatin1Char('/'));
}

bool isPseudo(const QString &type, const QString &mountPoint)
{
    static const QStringList pseudoTypes = {
        QStringLiteral("proc"),       QStringLiteral("sysfs"),       QStringLiteral("devpts"),
        QStringLiteral("mqueue"),     QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
        QStringLiteral("securityfs"), QStringLiteral("pstore"),      QStringLiteral("bpf"),
        QStringLiteral("autofs"),     QStringLiteral("configfs"),    QStringLiteral("fusectl"),
        QStringLiteral("hugetlbfs"),  QStringLiteral("binfmt_misc"), QStringLiteral("nsfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("devtmpfs"),
    };
    // The type decides first, so a pseudo type is left out wherever it is mounted. The prefix also
    // covers cgroup2.
    if (pseudoTypes.contains(type) || type.startsWith(QLatin1String("cgroup")))
        return true;
    // Must come before the test for /run, which would otherwise catch the removable media mounted
    // here. A type missing from the list, such as tmpfs, is judged by its mount point alone.
    if (isBelow(mountPoint, QLatin1StringView("/run/media")))
        return false;
    return isBelow(mountPoint, QLatin1StringView("/proc")) || isBelow(mountPoint, QLatin1StringView("/sys"))
        || isBelow(mountPoint, QLatin1StringView("/dev")) || isBelow(mountPoint, QLatin1StringView("/run"));
}

QList<MountEntry> readMountEntries(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Files in /proc report no size; read until the end.
    return parseMountInfo(f.readAll());
}

// The device's node name ("sda1", "dm-0"), following /dev/mapper-style links when present.
QString deviceNodeName(const QString &device)
{
    // Sources such as "tmpfs" or "server:/export" have no device node; the empty result tells
    // callers not to look for a label.
    if (!device.startsWith(QLatin1String("/dev/")))
        return {};
    // canonicalFilePath is empty when the node does not exist; the last part of the given path is
    // used then.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return QFileInfo(canonical.isEmpty() ? device : canonical).fileName();
}

// Label per device node name, from the links of a by-label folder.
QHash<QString, QString> readLabels(const QString &labelFolder)
{
    QHash<QString, QString> labels;
    // The links lead to block devices, which Qt lists only with QDir::System.
    QDirIterator it(labelFolder, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink())
            continue;
        // The key is the last part of the link's target, so a link to "../../sda1" is stored under
        // "sda1", the form that deviceNodeName returns. If two links lead to one node, the one
        // visited later wins.
        labels.insert(QFileInfo(info.symLinkTarget()).fileName(), unescapeHex(info.fileName()));
    }
    return labels;
}

void readSpace(Volume &volume)
{
    struct statvfs st = {};
    volume.ready = ::statvfs(QFile::encodeName(volume.mountPoint).constData(), &st) == 0;
    if (volume.ready) {
        // Both block counts are in units of f_frsize, not f_bsize. f_bavail leaves out the blocks
        // reserved for the superuser.
        volume.bytesTotal = qint64(st.f_blocks) * qint64(st.f_frsize);
        volume.bytesAvailable = qint64(st.f_bavail) * qint64(st.f_frsize);
    } else {
        volume.bytesTotal = 0;
        volume.bytesAvailable = 0;
    }
}

// Keeps the last of several mounts at one mount point: the earlier ones are hidden.
QList<MountEntry> withoutHiddenMounts(const QList<MountEntry> &entries)
{
    QList<MountEntry> visible;
    visible.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &mountPoint = entries[i].volume.mountPoint;
        // Only later entries can hide this one, so the last mount at each point survives and the
        // table's order is kept. Each entry is compared with all that follow, which is fine for a
        // table of ordinary length.
        const bool hidden = std::any_of(entries.cbegin() + i + 1, entries.cend(),
                                        [&](const MountEntry &later) { return later.volume.mountPoint == mountPoint; });
        if (!hidden)
            visible.append(entries[i]);
    }
    return visible;
}

bool contains(const QString &mountPoint, const QString &path)
{
    // The root needs its own case: it already ends in the slash that the test below expects after
    // the mount point, so "/home" would fail there.
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint
        || (path.startsWith(mountPoint) && path.size() > mountPoint.size()
            && path[mountPoint.size()] == QLatin1Char('/'));
}

// The absolute path with its nearest existing ancestor resolved; the missing rest is kept.
QString resolvedPath(const QString &path)
{
    // The cleaned path has no trailing or doubled slashes, so each cut at the last slash below
    // removes exactly one name.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (true) {
        const QFileInfo info(current);
        // Suppose only "/data" exists and is a link to "/mnt/d". For "/data/new/file" the loop
        // moves "file" and then "new" into rest, resolves "/data" and returns "/mnt/d/new/file". A
        // link whose target is missing does not count as existing and is kept by name.
        if (info.exists()) {
            QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty())
                canonical = current;
            if (rest.isEmpty())
                return canonical;
            // Joining to "/" with another slash would give "//name".
            return canonical == QLatin1String("/") ? QString(QLatin1Char('/') + rest)
                                                   : QString(canonical + QLatin1Char('/') + rest);
        }
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        // Nothing is left to cut off, so the loop ends here with the path merely cleaned.
        if (slash < 0 || current == QLatin1String("/"))
            return QDir::cleanPath(path);
        const QString name = current.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        // A slash at position 0 means the parent is the root; left(0) would give an empty path
        // instead.
        current = slash == 0 ? QStringLiteral("/") : current.left(slash);
    }
}

template<typename List, typename MountPointOf>
qsizetype bestMatch(const List &list, const QString &path, MountPointOf mountPointOf)
{
    qsizetype best = -1;
    qsizetype bestLength = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &mountPoint = mountPointOf(list[i]);
        // ">=" lets a later mount at the same point replace an earlier one, as the later one is
        // visible. For "/home/u/f", the mounts "/" and "/home" have lengths 1 and 5, so "/home"
        // wins. The result is -1 when none contains the path.
        if (contains(mountPoint, path) && mountPoint.size() >= bestLength) {
            best = i;
            bestLength = mountPoint.size();
        }
    }
    return best;
}

} // namespace

QList<MountEntry> parseMountInfo(QByteArrayView mountInfo)
{
    QList<MountEntry> entries;
    const QList<QByteArray> lines = mountInfo.toByteArray().split('\n');
    for (const QByteArray &line : lines) {
        // Splitting before decoding is essential: a blank inside a name is still written as "\040"
        // here and cannot break a field in two.
        const QList<QByteArray> fields = line.split(' ');
        // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
        if (fields.size() < 9)
            continue;
        qsizetype separator = -1;
        // The number of optional fields varies, so the separator has to be searched for. In "36 35
        // 8:1 / /data rw shared:1 - ext4 /dev/sda1 rw" it is field 7, which puts the type at 8 and
        // the source at 9.
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        if (separator < 0 || separator + 2 >= fields.size())
            continue;
        const QByteArrayView numbers = fields[2];
        const qsizetype colon = numbers.indexOf(':');
        bool majorOk = false, minorOk = false;
        MountEntry entry;
        Volume &v = entry.volume;
        if (colon > 0) {
            v.deviceMajor = numbers.first(colon).toUInt(&majorOk);
            v.deviceMinor = numbers.sliced(colon + 1).toUInt(&minorOk);
        }
        v.mountPoint = QFile::decodeName(unescapeOctal(fields[4]));
        // Both flags stay false when there is no colon, so this one test rejects missing and
        // malformed numbers as well as a mount point that is not absolute.
        if (!majorOk || !minorOk || !v.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        v.fileSystemType = QString::fromUtf8(unescapeOctal(fields[separator + 1]));
        v.device = QFile::decodeName(unescapeOctal(fields[separator + 2]));
        entry.pseudo = isPseudo(v.fileSystemType, v.mountPoint);
        entries.append(entry);
    }
    return entries;
}

QList<Volume> readVolumes(const QString &mountInfoFile, const QString &labelFolder, bool includePseudo)
{
    QList<MountEntry> entries = readMountEntries(mountInfoFile);
    if (!includePseudo) {
        // Hidden mounts must go before pseudo ones. If an autofs mount covers an ext4 one at
        // "/data", removing autofs first would bring the covered ext4 mount back as if it were
        // visible.
        entries = withoutHiddenMounts(entries);
        entries.removeIf([](const MountEntry &e) { return e.pseudo; });
    }
    const QHash<QString, QString> labels = readLabels(labelFolder);
    QList<Volume> volumes;
    volumes.reserve(entries.size());
    for (MountEntry &entry : entries) {
        Volume &v = entry.volume;
        const QString node = deviceNodeName(v.device);
        if (!node.isEmpty())
            v.name = labels.value(node);
        readSpace(v);
        // Moves the volume out of entries, which must not be read after this loop.
        volumes.append(std::move(v));
    }
    return volumes;
}

QList<Volume> mountedVolumes()
{
    if (std::optional<QList<Volume>> fake = currentFake())
        return *fake;
    return readVolumes(QLatin1String(mountInfoPath), QLatin1String(labelFolderPath), false);
}

std::optional<Volume> volumeOf(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // The path is resolved on the real file system even when a fake list is set, so fake mount
    // points are compared with a path free of links.
    const QString resolved = resolvedPath(path);
    if (std::optional<QList<Volume>> fake = currentFake()) {
        const qsizetype i = bestMatch(*fake, resolved, [](const Volume &v) -> const QString & { return v.mountPoint; });
        return i < 0 ? std::nullopt : std::optional<Volume>(fake->at(i));
    }
    // Pseudo and hidden mounts are still in this list: bestMatch settles equal mount points by
    // taking the last.
    const QList<MountEntry> entries = readMountEntries(QLatin1String(mountInfoPath));
    const qsizetype i = bestMatch(entries, resolved,
                                  [](const MountEntry &e) -> const QString & { return e.volume.mountPoint; });
    if (i < 0)
        return std::nullopt;
    Volume v = entries[i].volume;
    const QString node = deviceNodeName(v.device);
    if (!node.isEmpty())
        v.name = readLabels(QLatin1String(labelFolderPath)).value(node);
    // Only the chosen volume is asked for its space; the other mounts are not touched.
    readSpace(v);
    return v;
}

bool isNetworkFileSystem(const QString &fileSystemType)
{
    static const QStringList networkTypes = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),        QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),       QStringLiteral("ncpfs"),
        QStringLiteral("afs"),        QStringLiteral("ceph"),        QStringLiteral("glusterfs"),
        QStringLiteral("9p"),         QStringLiteral("davfs"),       QStringLiteral("lustre"),
        QStringLiteral("sshfs"),      QStringLiteral("fuse.sshfs"),  QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.ceph"),  QStringLiteral("fuse.rclone"), QStringLiteral("fuse.s3fs"),
        QStringLiteral("fuse.davfs"),
    };
    // The whole type must match, apart from its case. A FUSE file system is known by its full
    // "fuse." name, and a type not listed counts as local.
    return networkTypes.contains(fileSystemType.toLower());
}

void setFakeVolumes(std::optional<QList<Volume>> volumes)
{
    FakeVolumes &fake = fakeVolumes();
    const QMutexLocker lock(&fake.mutex);
    // Lists that currentFake handed out earlier are copies and do not change.
    fake.volumes = std::move(volumes);
}

} // namespace platform
