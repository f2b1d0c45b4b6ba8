/*
 * Makes a Unix socket that one user can connect to, in a folder only this process's user can write
 * to. The folder is put in order first, then a socket left from an earlier run is removed, and the
 * new one is bound, given its owner and mode, and only then made to listen. The descriptor
 * returned belongs to the caller.
 */
#include "privileged/helpersocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Parent folders that cannot be made show up as a failure of mkdir. An existing folder is accepted
// there, so its owner and mode are checked afterwards, through one descriptor, so that the check
// and the change of mode concern the same folder.
bool prepareFolder(const QString &folder, QString *error)
{
    QDir().mkpath(QFileInfo(folder).path());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0755) != 0 && errno != EEXIST) {
        *error = systemError(QStringLiteral("cannot create ") + folder);
        return false;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status = {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        *error = systemError(QStringLiteral("cannot open ") + folder);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool ok = status.st_uid == ::geteuid();
    // Takes write permission from group and others: 0775 becomes 0755. A folder of another owner
    // is refused unchanged.
    if (ok && (status.st_mode & 022) != 0)
        ok = ::fchmod(fd, status.st_mode & ~mode_t(022)) == 0;
    ::close(fd);
    if (!ok)
        *error = QStringLiteral("the socket folder may be written by others: ") + folder;
    return ok;
}

} // namespace

int listenOnPrivilegedSocket(const QString &path, unsigned servedUserId, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    // Room for the closing zero byte must remain, so a path as long as sun_path is already
    // refused.
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path) {
        *error = QStringLiteral("socket path too long: ") + path;
        return -1;
    }
    if (!prepareFolder(QFileInfo(path).path(), error))
        return -1;

    struct stat status = {};
    // lstat sees a link as a link, so it is refused like other files that are not sockets. A stale
    // socket has to go because bind fails on a path that exists.
    if (::lstat(native.constData(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            *error = QStringLiteral("not a socket: ") + path;
            return -1;
        }
        ::unlink(native.constData());
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError(QStringLiteral("cannot make a socket"));
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Made unreachable for others from the first moment on.
    const mode_t previous = ::umask(0177);
    // The socket file gets 0777 less the umask, which is 0600. The umask holds for the whole
    // process and is put back at once.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::umask(previous);
    // Only root can give the socket to another user; gid_t(-1) leaves its group alone. Listening
    // comes last, so no connection is taken before owner and mode are set.
    const bool ok = bound == 0 && (::geteuid() != 0 || ::chown(native.constData(), uid_t(servedUserId), gid_t(-1)) == 0)
        && ::chmod(native.constData(), 0600) == 0 && ::listen(fd, SOMAXCONN) == 0;
    if (!ok) {
        *error = systemError(QStringLiteral("cannot listen on ") + path);
        ::close(fd);
        return -1;
    }
    return fd;
}
