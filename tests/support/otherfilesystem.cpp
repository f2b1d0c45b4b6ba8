/*
 * Looks for a second file system in two steps: a fresh tmpfs when running as root, otherwise a
 * folder in /dev/shm if that differs from the file system of the given path. A non-empty m_path
 * marks success, and m_mounted tells the destructor which of the two to undo.
 */
#include "tests/support/otherfilesystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

bool OtherFileSystem::sameFileSystem(const QString &a, const QString &b)
{
    struct stat x = {};
    struct stat y = {};
    return ::stat(QFile::encodeName(a).constData(), &x) == 0 && ::stat(QFile::encodeName(b).constData(), &y) == 0
        && x.st_dev == y.st_dev;
}

OtherFileSystem::OtherFileSystem(const QString &nearPath, qint64 megabytes)
    : m_mountPoint(QDir::tempPath() + QStringLiteral("/orv-otherfs-XXXXXX"))
{
    if (::geteuid() == 0 && m_mountPoint.isValid()) {
        // With 64 megabytes this gives "size=64m,mode=0755".
        const QByteArray options = "size=" + QByteArray::number(megabytes) + "m,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            == 0) {
            m_mounted = true;
            m_path = m_mountPoint.path();
            return;
        }
        // Kept even if the fallback below succeeds, so judge success by isValid(), not by the
        // error.
        m_error = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    const QString shm = QStringLiteral("/dev/shm");
    if (QDir(shm).exists() && !sameFileSystem(shm, nearPath)) {
        // The process id keeps test programs running at the same time apart.
        const QString folder = shm + QStringLiteral("/orv-otherfs-") + QString::number(::getpid());
        if (QDir().mkpath(folder)) {
            m_path = folder;
            return;
        }
    }
    if (m_error.isEmpty())
        m_error = QStringLiteral("no second file system can be had here");
}

OtherFileSystem::~OtherFileSystem()
{
    // Detaching works even while files are still open; the temporary folder's own destructor then
    // removes the mount point.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
    else if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

} // namespace testsupport
