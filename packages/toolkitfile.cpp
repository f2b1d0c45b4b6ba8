/*
 * Wraps a file descriptor with a position and size of its own. Reads and writes pass that position
 * to pread and pwrite, so the descriptor's own offset plays no part. Failures store errno in
 * m_lastError, and a later success does not clear it. Nothing here locks, so users sharing a File
 * across threads must keep each seek and its read or write together.
 */
#include "packages/toolkitfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Toolkit {

File::File(const QString &path, unsigned flags)
{
    // Keeps the descriptor from being inherited by programs this process starts.
    int mode = O_CLOEXEC;
    const bool reading = flags & Read;
    const bool writing = flags & Write;
    if (reading && writing)
        mode |= O_RDWR;
    else if (writing)
        mode |= O_WRONLY;
    else
        mode |= O_RDONLY;
    // A created file is always a new one, never written through a link: CreateAlways removes
    // what holds the name (unlink removes a link, not its target) and creates it afresh.
    const bool creating = writing && (flags & (CreateNew | CreateAlways));
    if (creating)
        mode |= O_CREAT | O_EXCL | O_NOFOLLOW;
    const QByteArray name = QFile::encodeName(path);
    const auto openName = [&] {
        // A signal can interrupt open before it finishes, which is no real failure.
        do {
            m_fd = ::open(name.constData(), mode, 0666);
        } while (m_fd < 0 && errno == EINTR);
    };
    openName();
    // Tried again only once: if the name is taken again after the unlink, the second open fails
    // with EEXIST. If unlink fails, its error is the one reported below.
    if (m_fd < 0 && errno == EEXIST && creating && (flags & CreateAlways) && ::unlink(name.constData()) == 0)
        openName();
    if (m_fd < 0) {
        m_lastError = std::uint32_t(errno);
        return;
    }
    // A folder can be opened read-only without an error, so it has to be turned away here.
    struct stat info;
    if (::fstat(m_fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        m_lastError = S_ISDIR(info.st_mode) ? std::uint32_t(EISDIR) : std::uint32_t(errno);
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_size = std::int64_t(info.st_size);
    ::posix_fadvise(m_fd, 0, 0, (flags & RandomAccess) ? POSIX_FADV_RANDOM : POSIX_FADV_NORMAL);
    m_position = writing ? m_size : 0;
}

File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string File::systemMessage(std::uint32_t code)
{
    return std::strerror(int(code));
}

bool File::seek(std::int64_t offset)
{
    if (m_fd < 0) {
        m_lastError = EBADF;
        return false;
    }
    if (offset < 0) {
        m_lastError = EINVAL;
        return false;
    }
    // Offsets beyond the end are accepted: a read there returns 0, and a write leaves a gap that
    // reads as zeros.
    m_position = offset;
    return true;
}

std::int64_t File::read(void *buffer, std::int64_t n)
{
    if (m_fd < 0) {
        m_lastError = EBADF;
        return 0;
    }
    auto *bytes = static_cast<char *>(buffer);
    std::int64_t done = 0;
    // pread may deliver less than asked before the end of the file, so it is repeated until n
    // bytes or a result of 0. After an error, the bytes already read still count and the position
    // matches them.
    while (done < n) {
        const ssize_t got = ::pread(m_fd, bytes + done, size_t(n - done), off_t(m_position));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = std::uint32_t(errno);
            break;
        }
        if (got == 0)
            break;
        done += got;
        m_position += got;
    }
    return done;
}

std::int64_t File::write(const void *buffer, std::int64_t n)
{
    if (m_fd < 0) {
        m_lastError = EBADF;
        return 0;
    }
    const auto *bytes = static_cast<const char *>(buffer);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(m_fd, bytes + done, size_t(n - done), off_t(m_position));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = std::uint32_t(errno);
            break;
        }
        // Without this, a write that makes no progress would loop forever.
        if (put == 0) {
            m_lastError = ENOSPC;
            break;
        }
        done += put;
        m_position += put;
    }
    // Overwriting inside the file leaves the size alone; writing 10 bytes at 95 of a 100-byte file
    // raises it to 105.
    if (m_position > m_size)
        m_size = m_position;
    return done;
}

bool File::resize(std::int64_t size)
{
    if (m_fd < 0 || size < 0) {
        m_lastError = m_fd < 0 ? EBADF : EINVAL;
        return false;
    }
    // After a cut from 100 to 40 bytes, a position of 100 stays there, and the next write leaves
    // zeros from 40 to 99.
    if (::ftruncate(m_fd, off_t(size)) != 0) {
        m_lastError = std::uint32_t(errno);
        return false;
    }
    m_size = size;
    return true;
}

void File::prefetch(std::int64_t offset, std::int64_t length)
{
    if (m_fd >= 0 && offset >= 0 && length > 0)
        ::posix_fadvise(m_fd, off_t(offset), off_t(length), POSIX_FADV_WILLNEED);
}

bool File::close()
{
    if (m_fd < 0)
        return true;
    // Not repeated on failure: Linux frees the descriptor even then, and its number may already
    // belong to another file. Clearing m_fd in both cases also stops the destructor from closing
    // it again.
    const int result = ::close(m_fd);
    m_fd = -1;
    if (result != 0) {
        m_lastError = std::uint32_t(errno);
        return false;
    }
    return true;
}

} // namespace Toolkit
