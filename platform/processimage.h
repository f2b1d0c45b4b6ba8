#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

// The executable file of a running process, pinned: it is opened through /proc/PID/exe, so the
// open file stays the one the process runs even when its path is replaced or removed later.
namespace platform {

struct FileStamp
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changeSeconds = 0; // the inode's change time, which every write moves on
    std::int64_t changeNanoseconds = 0;

    bool operator==(const FileStamp &) const = default;
};

class ProcessImage
{
public:
    // Null when the process is gone or its executable cannot be opened. With a valid pidfd
    // (a descriptor that refers to the intended process) the result is also null when that
    // process ended meanwhile, so a recycled process id cannot be mistaken for it.
    static std::unique_ptr<ProcessImage> open(pid_t pid, int pidfd = -1);
    ~ProcessImage();

    ProcessImage(const ProcessImage &) = delete;
    ProcessImage &operator=(const ProcessImage &) = delete;

    pid_t pid() const { return m_pid; }
    // Clock ticks after boot at which the process started; with the pid it names one process.
    std::uint64_t startTime() const { return m_startTime; }
    const std::string &path() const { return m_path; }
    // An open read-only descriptor of the executable.
    int fileDescriptor() const { return m_fd; }
    const FileStamp &stamp() const { return m_stamp; }

private:
    ProcessImage() = default;

    pid_t m_pid = 0;
    std::uint64_t m_startTime = 0;
    std::string m_path;
    int m_fd = -1;
    FileStamp m_stamp;
};

} // namespace platform
