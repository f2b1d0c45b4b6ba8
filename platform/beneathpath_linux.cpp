/*
 * Opens a folder below a root descriptor without following symbolic links, and can create missing
 * folders on the way. The path is split at slashes and each name is checked before any system
 * call. A single openat2 call tries the whole path when the Best resolution is asked for; a walk
 * that opens one name at a time takes over when that call is not available or folders have to be
 * created.
 */
#include "platform/beneathpath.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int openat2Beneath(int rootFd, const QByteArray &path)
{
#ifdef SYS_openat2
    open_how how{};
    how.flags = folderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd;
    // EAGAIN means the kernel could not rule out a concurrent rename or mount while resolving, so
    // the same call is repeated.
    do {
        fd = int(::syscall(SYS_openat2, rootFd, path.constData(), &how, sizeof how));
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    return fd;
#else
    errno = ENOSYS;
    return -1;
#endif
}

int walk(int rootFd, const QStringList &names, bool create)
{
    // The walk starts from a duplicate, so closing each folder after its use leaves the caller's
    // rootFd open.
    int current = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    for (const QString &name : names) {
        if (current < 0)
            return -1;
        const QByteArray native = QFile::encodeName(name);
        int next = ::openat(current, native.constData(), folderFlags | O_NOFOLLOW);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is accepted because another process may have created the folder in between;
            // the open below still refuses a link or a file of that name.
            if (::mkdirat(current, native.constData(), 0755) != 0 && errno != EEXIST) {
                const int error = errno;
                ::close(current);
                errno = error;
                return -1;
            }
            next = ::openat(current, native.constData(), folderFlags | O_NOFOLLOW);
        }
        // close() may change errno, which the caller and the next failure check rely on.
        const int error = errno;
        ::close(current);
        errno = error;
        current = next;
    }
    return current;
}

} // namespace

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

int openFolderBeneath(int rootFd, const QString &relative, bool create, BeneathResolution resolution)
{
    const QStringList names = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        if (!isPlainFileName(name)) {
            errno = EINVAL;
            return -1;
        }
    }
    if (names.isEmpty())
        return ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (resolution == BeneathResolution::Best) {
        const int fd = openat2Beneath(rootFd, QFile::encodeName(names.join(QLatin1Char('/'))));
        // ENOENT together with create goes on to the walk, since openat2 opens folders but does
        // not make them.
        if (fd >= 0 || (errno != ENOSYS && !(errno == ENOENT && create)))
            return fd;
    }
    return walk(rootFd, names, create);
}

} // namespace platform
