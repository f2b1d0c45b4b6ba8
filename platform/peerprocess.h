#pragma once

#include "platform/uniquefd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// What ties a running process to the local socket connection it is found at, and what makes
// it run code that its executable does not hold. Everything is read from /proc through a
// descriptor of the process's folder: reads through it fail once that process has ended, so a
// recycled process id is never read in its place.
namespace platform {

// The process at the other end of a connected local socket as the kernel recorded it (the one
// that connected, or the one that listened), with a pidfd of it where the kernel offers one
// (SO_PEERPIDFD, else pidfd_open of the recorded id). None when no process is recorded.
struct SocketPeer
{
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    UniqueFd pidfd;
};
std::optional<SocketPeer> socketPeer(int socketFd);

// The inode number of the socket at the other end of a connected local stream socket, as the
// kernel's socket diagnostics (sock_diag) report it; 0 when it cannot be had.
std::uint64_t peerSocketInode(int socketFd);

// The inode number of a socket descriptor of this process; 0 when it is none.
std::uint64_t socketInode(int socketFd);

// Opens /proc/PID as a folder (read-only, close-on-exec). With a pidfd the folder is kept only
// when that process is still alive after the open. -1 when the process is gone.
int openProcessFolder(pid_t pid, int pidfd);

// The number of the descriptor through which the process holds the socket with that inode,
// open with close-on-exec; `hint` is looked at first. -1 when the process holds it under no
// such descriptor: not at all, or only without close-on-exec, as a descriptor that was passed
// on through an exec is held. At most `limit` descriptors are looked at.
int closeOnExecDescriptorOf(int processFolder, std::uint64_t socketInode, int hint = -1, int limit = 65536);

// Whether a tracer is attached to the process (its TracerPid); none when unreadable.
std::optional<bool> isTraced(int processFolder);

// The process's start time in clock ticks after boot (field 22 of stat); none when unreadable.
std::optional<std::uint64_t> processStartTime(int processFolder);

// The executable the process runs now: the path its link names, and the file's device and
// inode, from cached attributes where the file system keeps them (so no request reaches the
// file's file system). None when the process is gone.
struct RunningExecutable
{
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
std::optional<RunningExecutable> runningExecutable(int processFolder);

// The checks of a bound peer that are made again on every packet, through files of the process
// opened once ("stat", "status", "fdinfo/N", the "exe" link itself): an open file of a process
// gives its current text on every read, and nothing once that process has ended.
// `processFolder` must outlive this object.
class WatchedProcess
{
public:
    WatchedProcess(int processFolder, int descriptor);
    bool isValid() const;

    // As processStartTime(processFolder).
    std::optional<std::uint64_t> startTime() const;
    // As closeOnExecDescriptorOf(processFolder, socketInode, descriptor, 0) == descriptor.
    bool holdsCloseOnExec(std::uint64_t socketInode) const;
    // As isTraced(processFolder).
    std::optional<bool> isTraced() const;
    // As runningExecutable(processFolder).
    std::optional<RunningExecutable> runningExecutable() const;

private:
    int m_folder;
    std::string m_fdName;
    UniqueFd m_stat;
    UniqueFd m_status;
    UniqueFd m_fdinfo;
    UniqueFd m_exe; // the link, not the file it names
};

// The variables of the process's environment, as it was started, that make the dynamic loader
// load code of the starter's choice (LD_PRELOAD, LD_LIBRARY_PATH, LD_AUDIT), as "NAME=value";
// empty values do nothing and are left out. None when the environment cannot be read. The read
// touches the process's memory, so it may wait on that process: call it on a worker thread.
std::optional<std::vector<std::string>> loaderVariables(int processFolder);

} // namespace platform
