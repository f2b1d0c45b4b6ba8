#include "platform/processimage.h"
#include "platform/uniquefd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Field 22 of /proc/PID/stat: the start time. The command name (field 2) is in parentheses
// and may hold spaces or parentheses itself, so count from the last ")".
bool readStartTime(int procDir, std::uint64_t &startTime)
{
    UniqueFd stat(::openat(procDir, "stat", O_RDONLY | O_CLOEXEC));
    if (stat.get() < 0)
        return false;
    char buffer[1024];
    ssize_t n;
    do
        n = ::read(stat.get(), buffer, sizeof buffer - 1);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    const char *close = std::strrchr(buffer, ')');
    if (!close)
        return false;
    // After ")": field 3 (state) onwards; the start time is the 20th field from there.
    const char *p = close + 1;
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p + 1, ' ');
        if (!p)
            return false;
    }
    char *end = nullptr;
    startTime = std::strtoull(p + 1, &end, 10);
    return end != p + 1;
}

bool stillAlive(int pidfd)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0;
}

FileStamp stampOf(const struct stat &st)
{
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_ctim.tv_sec),
            std::int64_t(st.st_ctim.tv_nsec)};
}

} // namespace

std::unique_ptr<ProcessImage> ProcessImage::open(pid_t pid, int pidfd)
{
    if (pid <= 0)
        return nullptr;
    const std::string procPath = "/proc/" + std::to_string(pid);
    std::unique_ptr<ProcessImage> image(new ProcessImage);
    const UniqueFd procDir(::open(procPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (procDir.get() < 0)
        return nullptr;
    image->m_pid = pid;
    if (!readStartTime(procDir.get(), image->m_startTime))
        return nullptr;

    char link[4096];
    const ssize_t length = ::readlinkat(procDir.get(), "exe", link, sizeof link);
    if (length <= 0 || std::size_t(length) >= sizeof link)
        return nullptr;
    image->m_path.assign(link, std::size_t(length));
    // A replaced or removed executable still runs; its link then ends in " (deleted)".
    image->m_fd = ::openat(procDir.get(), "exe", O_RDONLY | O_CLOEXEC);
    if (image->m_fd < 0)
        return nullptr;
    struct stat st = {};
    if (::fstat(image->m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    image->m_stamp = stampOf(st);

    // The directory was opened by number; make sure the number still meant that process.
    if (pidfd >= 0 && !stillAlive(pidfd))
        return nullptr;
    return image;
}

ProcessImage::~ProcessImage()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform
