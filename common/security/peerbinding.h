#pragma once

#include "platform/uniquefd.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {
class ProcessImage;
class WatchedProcess;
} // namespace platform

namespace xqj::common::security {

// The process at the other end of a connected local socket, bound to that connection.
//
// The kernel names the process that connected (or listened); that process is held through a
// pidfd and its /proc folder, and its executable is pinned. It counts as the peer only while
// it holds its own end of this very connection through a close-on-exec descriptor: a process
// that connects and then runs another program loses such a descriptor in the exec (and one
// passed on through the exec lacks the flag), and a process that merely shares the connection
// with the one that speaks is not the one that connected. A traced process is refused as well.
class PeerBinding
{
public:
    enum class Status {
        Bound,
        Gone,      // the process ended, or no process is recorded for the socket
        Unknown,   // the connection's other end cannot be told (no socket diagnostics)
        NotHolder, // the process does not hold its end of the connection close-on-exec
        Traced,    // a tracer is attached to the process
        Changed,   // it runs another executable than the one bound
    };

    // Binds the process at the other end of the connected socket. Null with status set when
    // it cannot be bound.
    static std::shared_ptr<const PeerBinding> bind(int socketFd, Status *status = nullptr);
    ~PeerBinding();

    PeerBinding(const PeerBinding &) = delete;
    PeerBinding &operator=(const PeerBinding &) = delete;

    // The same checks again, cheap enough for every request: the same process, still running
    // the executable bound (path, device and inode), still holding its end, not traced.
    Status recheck() const;

    // The loader variables of its environment that make it load code of the starter's choice
    // (platform::loaderVariables). Reads the process's memory, which may wait on that process:
    // call it from a worker thread, and only once the executable is known to be trusted. Read
    // once per binding: they act only when a program starts, and a binding does not outlast an
    // exec (the process loses its close-on-exec end in it, and recheck says so).
    std::optional<std::vector<std::string>> loaderVariables() const;

    pid_t pid() const { return m_pid; }
    uid_t uid() const { return m_uid; }
    const std::shared_ptr<const platform::ProcessImage> &image() const { return m_image; }

    static const char *describe(Status status);

private:
    PeerBinding() = default;

    pid_t m_pid = 0;
    uid_t m_uid = 0;
    platform::UniqueFd m_pidfd;
    platform::UniqueFd m_folder;
    std::uint64_t m_peerInode = 0;
    int m_descriptor = -1; // the peer's descriptor of its end
    std::shared_ptr<const platform::ProcessImage> m_image;
    std::unique_ptr<const platform::WatchedProcess> m_watch; // the per-packet checks' open files
    mutable std::once_flag m_loaderRead;
    mutable std::optional<std::vector<std::string>> m_loaderVariables;
};

} // namespace xqj::common::security
