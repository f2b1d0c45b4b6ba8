#include "platform/fileoperations.h"
#include "platform/uniquefd.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kChunk = size_t(16) << 20;
constexpr size_t kWhole = size_t(1) << 62;
constexpr size_t kBufferSize = size_t(1) << 20;
// For a move: the stretch of the file after which its pages are sent on and let go.
constexpr qint64 kSettleWindow = qint64(8) << 20;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

FileOpResult failure(int error)
{
    FileOpResult result;
    result.code = FileOpResult::Failed;
    result.errorText = QString::fromLocal8Bit(std::strerror(error));
    return result;
}

FileOpResult code(FileOpResult::Code value)
{
    FileOpResult result;
    result.code = value;
    return result;
}

enum class Method { CopyRange, ReadWrite };

// One block from in to out; the bytes moved, 0 at the end of the source, -1 with errno set.
// Without a caller to ask between blocks, the kernel copies the whole file in one call.
ssize_t copyBlock(Method method, int in, int out, std::unique_ptr<char[]> &buffer, bool whole)
{
    if (method == Method::CopyRange)
        return ::copy_file_range(in, nullptr, out, nullptr, whole ? kWhole : kChunk, 0);
    if (!buffer)
        buffer.reset(new char[kBufferSize]);
    ssize_t n;
    do {
        n = ::read(in, buffer.get(), kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return n;
    for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(out, buffer.get() + done, size_t(n - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += w;
    }
    return n;
}

// Starts writing the copy's bytes from start to end to storage and lets the source's cached
// pages of that stretch go: a move reads them only once. Both are hints; the sync that
// follows the copy is what makes it durable.
void settle(int in, int out, qint64 start, qint64 end)
{
    if (end <= start)
        return;
    ::sync_file_range(out, start, end - start, SYNC_FILE_RANGE_WRITE);
    ::posix_fadvise(in, start, end - start, POSIX_FADV_DONTNEED);
}

// The kernel refuses this way of copying for these files; a simpler one follows.
bool unsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM
        || error == EBADF;
}

} // namespace

FileOpResult renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = nativePath(from);
    const QByteArray target = nativePath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the flag: a hard link claims the name or fails, then the old
        // name goes. Folders cannot be linked; they are renamed after a check.
        struct stat info = {};
        if (::lstat(source.constData(), &info) != 0)
            return errno == ENOENT ? code(FileOpResult::SourceMissing) : failure(errno);
        if (S_ISDIR(info.st_mode)) {
            if (::access(target.constData(), F_OK) == 0 || errno != ENOENT)
                return code(FileOpResult::TargetExists);
            if (::rename(source.constData(), target.constData()) == 0)
                return {};
            error = errno;
        } else if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return {};
        } else {
            error = errno;
        }
    }
    switch (error) {
    case EEXIST:
    case ENOTEMPTY: return code(FileOpResult::TargetExists);
    case EXDEV: return code(FileOpResult::CrossDevice);
    case ENOENT:
        if (::access(source.constData(), F_OK) != 0)
            return code(FileOpResult::SourceMissing);
        return failure(error);
    default: return failure(error);
    }
}

FileOpResult renameReplacing(const QString &from, const QString &to)
{
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) == 0)
        return {};
    const int error = errno;
    if (error == EXDEV)
        return code(FileOpResult::CrossDevice);
    if (error == ENOENT && ::access(nativePath(from).constData(), F_OK) != 0)
        return code(FileOpResult::SourceMissing);
    if (error == EISDIR || error == ENOTEMPTY || error == EEXIST)
        return code(FileOpResult::TargetExists);
    return failure(error);
}

FileOpResult copyFileContents(const QString &from, const QString &to, const std::function<bool(qint64)> &keepGoing,
                              CopyPurpose purpose)
{
    const QByteArray target = nativePath(to);
    UniqueFd in(::open(nativePath(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return errno == ENOENT ? code(FileOpResult::SourceMissing) : failure(errno);
    struct stat info = {};
    if (::fstat(in.get(), &info) != 0)
        return failure(errno);
    if (!S_ISREG(info.st_mode))
        return failure(EINVAL);
    UniqueFd out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0)
        return errno == EEXIST ? code(FileOpResult::TargetExists) : failure(errno);

    // From here on a failure leaves no partial file behind.
    auto discard = [&](FileOpResult result) {
        ::close(out.release());
        ::unlink(target.constData());
        return result;
    };
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    Method method = Method::CopyRange;
    std::unique_ptr<char[]> buffer;
    qint64 copied = 0;
    qint64 settled = 0; // a move's bytes handed on so far
    const bool moving = purpose == CopyPurpose::Move;
    for (;;) {
        const ssize_t n = copyBlock(method, in.get(), out.get(), buffer, !keepGoing);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            if (copied == 0 && method != Method::ReadWrite && unsupported(error)) {
                // Between file systems (and where the kernel cannot copy in place): plain blocks,
                // which beat sendfile there by far.
                method = Method::ReadWrite;
                continue;
            }
            return discard(failure(error));
        }
        if (n == 0)
            break;
        copied += n;
        if (moving && copied - settled >= kSettleWindow) {
            settle(in.get(), out.get(), settled, copied);
            settled = copied;
        }
        if (keepGoing && !keepGoing(copied))
            return discard(code(FileOpResult::Stopped));
    }
    if (moving)
        settle(in.get(), out.get(), settled, copied);
    struct stat after = {};
    if (::fstat(in.get(), &after) != 0 || copied != info.st_size || after.st_size != info.st_size)
        return discard(failure(EIO));
    ::fchmod(out.get(), info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out.get(), times);
    if (::close(out.release()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return failure(error);
    }
    return {};
}

bool sameFileContents(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    std::unique_ptr<char[]> x(new char[kBufferSize]);
    std::unique_ptr<char[]> y(new char[kBufferSize]);
    for (;;) {
        const qint64 n = first.read(x.get(), qint64(kBufferSize));
        if (n < 0 || second.read(y.get(), qint64(kBufferSize)) != n)
            return false;
        if (n == 0)
            return true;
        if (std::memcmp(x.get(), y.get(), size_t(n)) != 0)
            return false;
    }
}

bool syncFileSystem(const QString &path)
{
    UniqueFd fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0 && ::syncfs(fd.get()) == 0;
}

} // namespace platform
