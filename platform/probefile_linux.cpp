/*
 * Creates a new file and moves whole ranges to and from it with positioned calls, so transfers
 * share no file position. create() comes first and settles whether the cache is bypassed, which
 * decides if dropCache() has work to do. Failed system calls leave their errno in m_error, which
 * stays until the next failure or create().
 */
#include "platform/probefile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

ProbeFile::~ProbeFile()
{
    close();
}

bool ProbeFile::create(const QString &path, Access access, bool unbuffered)
{
    close();
    m_error = 0;
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL with O_CREAT also refuses a link of that name, dangling or not.
    const int flags = (access == Access::Write ? O_WRONLY : O_RDWR) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    do {
        m_fd = ::open(native.constData(), flags, 0644);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    // O_DIRECT is switched on after the creation: a file system that refuses it at open()
    // would leave the new file behind with the open failing.
    if (unbuffered) {
        const int current = ::fcntl(m_fd, F_GETFL);
        // A refusal does not fail create(): m_direct stays false and the file is used through the
        // cache.
        m_direct = current >= 0 && ::fcntl(m_fd, F_SETFL, current | O_DIRECT) == 0;
    }
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
    return true;
}

bool ProbeFile::writeAt(std::int64_t offset, const void *data, std::int64_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(m_fd, bytes, size_t(size), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A write of zero bytes sets no errno, so a code is chosen here.
            m_error = done < 0 ? errno : ENOSPC;
            return false;
        }
        // A short write goes on where it stopped: 4096 of 12288 bytes done leaves 8192 for the
        // next offset.
        bytes += done;
        offset += done;
        size -= done;
    }
    return true;
}

bool ProbeFile::readAt(std::int64_t offset, void *data, std::int64_t size)
{
    char *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t done = ::pread(m_fd, bytes, size_t(size), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            m_error = done < 0 ? errno : EIO; // 0: the file ended early
            return false;
        }
        bytes += done;
        offset += done;
        size -= done;
    }
    return true;
}

bool ProbeFile::dropCache()
{
    if (m_fd < 0)
        return false;
    if (m_direct)
        return true;
    // POSIX_FADV_DONTNEED does not evict dirty pages, so the data must be written out first.
    if (::fdatasync(m_fd) != 0) {
        m_error = errno;
        return false;
    }
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
    return true;
}

void ProbeFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting makes a second close() harmless and lets create() reuse the object.
    m_fd = -1;
    m_direct = false;
}

QString ProbeFile::errorString() const
{
    return QString::fromLocal8Bit(std::strerror(m_error));
}

void *allocateAligned(std::int64_t size)
{
    if (size <= 0)
        return nullptr;
    // aligned_alloc is given a multiple of the alignment: 5000 becomes 9095 / 4096 * 4096 = 8192.
    const std::size_t rounded = std::size_t((size + ProbeFile::kAlignment - 1) / ProbeFile::kAlignment
                                            * ProbeFile::kAlignment);
    return std::aligned_alloc(std::size_t(ProbeFile::kAlignment), rounded);
}

void freeAligned(void *buffer)
{
    std::free(buffer);
}

} // namespace platform
