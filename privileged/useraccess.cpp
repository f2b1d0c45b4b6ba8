/*
 * Opens files with the rights of a given user, so that the kernel applies that user's permissions
 * even when the process has more. ServedUser::lookUp() gathers the ids and groups, openAsUser()
 * takes them on for a single open, and readSmallFileAsUser() builds on that to read a bounded
 * regular file.
 */
#include "privileged/useraccess.h"

#include "platform/uniquefd.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

ServedUser ServedUser::lookUp(uid_t uid)
{
    ServedUser user;
    user.uid = uid;
    // Stands when the user has no passwd entry: uid 1000 then gets gid 1000 and no further groups.
    user.gid = gid_t(uid);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return user;
    user.gid = entry.pw_gid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When the array is too small, the call fails and sets count to the number needed. With 80
    // groups the first call fails at 64 and the second gets room for 80.
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    groups.resize(size_t(count));
    user.groups = std::move(groups);
    return user;
}

int openAsUser(const QByteArray &path, int flags, const ServedUser &user, int *error)
{
    int fd = -1;
    int failure = 0;
    if (::geteuid() == user.uid) {
        fd = ::open(path.constData(), flags | O_CLOEXEC);
        failure = errno;
    } else {
        // The raw system calls change this thread's credentials alone (the C library's wrappers
        // would change every thread's); the thread ends right after the open, and its
        // credentials with it.
        std::thread opener([&] {
            // setfsuid and setfsgid report no errors but return the previous id. The second call,
            // with the invalid id -1, changes nothing and so reads back what is in force. If any
            // step did not take, nothing is opened.
            const bool asUser = ::syscall(SYS_setgroups, user.groups.size(), user.groups.data()) == 0
                && (::syscall(SYS_setfsgid, user.gid), ::syscall(SYS_setfsgid, -1) == long(user.gid))
                && (::syscall(SYS_setfsuid, user.uid), ::syscall(SYS_setfsuid, -1) == long(user.uid));
            if (!asUser) {
                failure = EPERM;
                return;
            }
            fd = ::open(path.constData(), flags | O_CLOEXEC);
            failure = errno;
        });
        opener.join();
    }
    if (fd < 0 && error)
        *error = failure;
    return fd;
}

bool readSmallFileAsUser(const QByteArray &path, const ServedUser &user, qint64 limit, QByteArray *content,
                         QString *why)
{
    int failure = 0;
    const platform::UniqueFd fd(openAsUser(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, user, &failure));
    if (fd.get() < 0) {
        *why = QStringLiteral("cannot open %1: %2")
                   .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(failure)));
        return false;
    }
    struct stat status = {};
    // The size is checked before the buffer is made, so the limit also bounds the memory used.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > limit) {
        *why = QStringLiteral("not a regular file of at most %1 bytes: ").arg(limit) + QFile::decodeName(path);
        return false;
    }
    content->resize(qsizetype(status.st_size));
    qsizetype done = 0;
    while (done < content->size()) {
        const ssize_t count = ::pread(fd.get(), content->data() + done, size_t(content->size() - done), done);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 means the file became shorter after fstat; that fails instead of returning
        // partly filled content.
        if (count <= 0) {
            *why = QStringLiteral("cannot read ") + QFile::decodeName(path);
            return false;
        }
        done += count;
    }
    return true;
}
