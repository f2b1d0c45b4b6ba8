#include "platform/peerprocess.h"

#include "platform/uniquefd.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace platform {

namespace {

// The whole text of an open /proc file, read from its start: a file of a process held open
// gives its current text on every read. None when unreadable or larger than the limit.
std::optional<std::string> readFromStart(int fd, std::size_t limit)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(buffer, std::size_t(n));
        if (text.size() > limit)
            return std::nullopt;
    }
}

// A file of the process held open, read whole with one read from its start into buffer: such
// a file is made anew for each read from its start and handed out whole where the buffer has
// room, so a read that leaves room is all of it. None when unreadable or when it fills the buffer.
template<std::size_t Size>
std::optional<std::string_view> readWhole(int fd, char (&buffer)[Size])
{
    ssize_t n;
    do
        n = ::pread(fd, buffer, Size, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0 || std::size_t(n) >= Size)
        return std::nullopt;
    return std::string_view(buffer, std::size_t(n));
}

// A small file of /proc below the process folder, whole; none when unreadable or larger than
// the buffer allows.
std::optional<std::string> readSmall(int processFolder, const char *name, std::size_t limit = 16384)
{
    UniqueFd fd(::openat(processFolder, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return std::nullopt;
    return readFromStart(fd.get(), limit);
}

// The value after "Name:" in a status-like text.
std::optional<std::string_view> fieldOf(std::string_view text, std::string_view name)
{
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            std::string_view value = line.substr(name.size() + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            return value;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Whether the link of a descriptor (below fdFolder) names the socket with that inode.
bool namesSocket(int fdFolder, const char *fdName, std::uint64_t inode)
{
    char link[64];
    const ssize_t length = ::readlinkat(fdFolder, fdName, link, sizeof link - 1);
    if (length <= 0)
        return false;
    const std::string expected = "socket:[" + std::to_string(inode) + "]";
    return expected == std::string_view(link, std::size_t(length));
}

// The number at the start of a field's value in the given base; none when there is none.
std::optional<std::uint64_t> numberIn(std::optional<std::string_view> value, int base)
{
    if (!value || value->empty())
        return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number, base);
    if (error != std::errc() || end == value->data())
        return std::nullopt;
    return number;
}

// Whether a descriptor's fdinfo text gives it close-on-exec.
bool closeOnExecIn(std::optional<std::string_view> info)
{
    if (!info)
        return false;
    const std::optional<std::uint64_t> flags = numberIn(fieldOf(*info, "flags"), 8);
    return flags && (*flags & O_CLOEXEC) != 0;
}

// The mount number of the file system that holds every socket, as the fdinfo of a socket of
// this process gives it; 0 when it cannot be had.
std::uint64_t socketMount()
{
    static const std::uint64_t mount = [] {
        const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (probe.get() < 0)
            return std::uint64_t(0);
        const UniqueFd info(
            ::open(("/proc/self/fdinfo/" + std::to_string(probe.get())).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        char buffer[4096];
        const std::optional<std::string_view> text = info.get() < 0 ? std::nullopt : readWhole(info.get(), buffer);
        const std::optional<std::uint64_t> number = text ? numberIn(fieldOf(*text, "mnt_id"), 10) : std::nullopt;
        return number.value_or(0);
    }();
    return mount;
}

// Whether the descriptor `number` of the process is the socket with that inode, open with
// close-on-exec. The folders are the process's "fd" and "fdinfo", or the process folder itself
// with the names below it.
bool holdsCloseOnExec(int fdFolder, int fdinfoFolder, const std::string &fdName, const std::string &fdinfoName,
                      std::uint64_t inode)
{
    return namesSocket(fdFolder, fdName.c_str(), inode)
        && closeOnExecIn(readSmall(fdinfoFolder, fdinfoName.c_str(), 4096));
}

// The executable the "exe" link names now: its text read through `linkFolder` and `linkName`
// (the process folder and "exe", or the link itself and ""), the file it leads to looked at
// through the process folder.
std::optional<RunningExecutable> executableBehind(int linkFolder, const char *linkName, int processFolder)
{
    char link[4096];
    const ssize_t length = ::readlinkat(linkFolder, linkName, link, sizeof link);
    if (length <= 0 || std::size_t(length) >= sizeof link)
        return std::nullopt;
    struct statx status = {};
    if (::statx(processFolder, "exe", AT_STATX_DONT_SYNC, STATX_INO, &status) != 0)
        return std::nullopt;
    RunningExecutable running;
    running.path.assign(link, std::size_t(length));
    running.device = std::uint64_t(makedev(status.stx_dev_major, status.stx_dev_minor));
    running.inode = status.stx_ino;
    return running;
}

std::optional<bool> tracedIn(std::optional<std::string_view> status)
{
    if (!status)
        return std::nullopt;
    const std::optional<std::uint64_t> tracer = numberIn(fieldOf(*status, "TracerPid"), 10);
    if (!tracer)
        return std::nullopt;
    return *tracer != 0;
}

std::optional<std::uint64_t> startTimeIn(std::optional<std::string_view> stat)
{
    if (!stat)
        return std::nullopt;
    // The command name (field 2) is in parentheses and may hold spaces or parentheses itself,
    // so count from the last ")": field 3 follows it, the start time is the 20th from there.
    const std::size_t close = stat->rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::size_t position = close + 1;
    for (int field = 3; field < 22; ++field) {
        position = stat->find(' ', position + 1);
        if (position == std::string_view::npos)
            return std::nullopt;
    }
    return numberIn(stat->substr(position + 1), 10);
}

} // namespace

std::optional<SocketPeer> socketPeer(int socketFd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials
        || credentials.pid <= 0)
        return std::nullopt;
    SocketPeer peer;
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    int pidfd = -1;
    length = sizeof pidfd;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) == 0 && pidfd >= 0)
        peer.pidfd = UniqueFd(pidfd);
    else
        peer.pidfd = UniqueFd(int(::syscall(SYS_pidfd_open, credentials.pid, 0)));
    return peer;
}

std::uint64_t socketInode(int socketFd)
{
    struct stat st = {};
    if (::fstat(socketFd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return 0;
    return std::uint64_t(st.st_ino);
}

std::uint64_t peerSocketInode(int socketFd)
{
    const std::uint64_t own = socketInode(socketFd);
    if (own == 0 || own > 0xFFFFFFFFu)
        return 0;
    UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0)
        return 0;
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_UNIX;
    message.request.udiag_states = ~0u;
    message.request.udiag_ino = std::uint32_t(own);
    message.request.udiag_show = UDIAG_SHOW_PEER;
    message.request.udiag_cookie[0] = ~0u;
    message.request.udiag_cookie[1] = ~0u;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do
        sent = ::sendto(netlink.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel),
                        sizeof kernel);
    while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof message))
        return 0;

    alignas(nlmsghdr) char buffer[8192];
    ssize_t received;
    do
        received = ::recv(netlink.get(), buffer, sizeof buffer, 0);
    while (received < 0 && errno == EINTR);
    if (received <= 0)
        return 0;
    int remaining = int(received);
    for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
            return 0; // an error or the end
        if (header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
            return 0;
        const auto *diag = static_cast<const unix_diag_msg *>(NLMSG_DATA(header));
        if (diag->udiag_ino != own)
            continue;
        int attributesLength = int(header->nlmsg_len - NLMSG_LENGTH(sizeof *diag));
        for (auto *attribute = reinterpret_cast<rtattr *>(const_cast<unix_diag_msg *>(diag) + 1);
             RTA_OK(attribute, attributesLength); attribute = RTA_NEXT(attribute, attributesLength)) {
            if (attribute->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
                std::uint32_t peer = 0;
                std::memcpy(&peer, RTA_DATA(attribute), sizeof peer);
                return peer;
            }
        }
        return 0;
    }
    return 0;
}

int openProcessFolder(pid_t pid, int pidfd)
{
    if (pid <= 0)
        return -1;
    const std::string path = "/proc/" + std::to_string(pid);
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return -1;
    // Opened by number: make sure the number still meant that process.
    if (pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) != 0)
        return -1;
    return folder.release();
}

int closeOnExecDescriptorOf(int processFolder, std::uint64_t socketInode, int hint, int limit)
{
    if (socketInode == 0)
        return -1;
    if (hint >= 0) {
        const std::string number = std::to_string(hint);
        if (holdsCloseOnExec(processFolder, processFolder, "fd/" + number, "fdinfo/" + number, socketInode))
            return hint;
    }
    if (limit <= 0)
        return -1;

    UniqueFd fdFolder(::openat(processFolder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueFd fdinfoFolder(::openat(processFolder, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fdFolder.get() < 0 || fdinfoFolder.get() < 0)
        return -1;
    const int listing = ::dup(fdFolder.get());
    if (listing < 0)
        return -1;
    DIR *entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return -1;
    }
    int found = -1;
    int looked = 0;
    while (const dirent *entry = ::readdir(entries)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        if (++looked > limit)
            break;
        if (holdsCloseOnExec(fdFolder.get(), fdinfoFolder.get(), entry->d_name, entry->d_name, socketInode)) {
            found = std::atoi(entry->d_name);
            break;
        }
    }
    ::closedir(entries);
    return found;
}

std::optional<bool> isTraced(int processFolder)
{
    return tracedIn(readSmall(processFolder, "status"));
}

std::optional<std::uint64_t> processStartTime(int processFolder)
{
    return startTimeIn(readSmall(processFolder, "stat", 4096));
}

std::optional<RunningExecutable> runningExecutable(int processFolder)
{
    return executableBehind(processFolder, "exe", processFolder);
}

WatchedProcess::WatchedProcess(int processFolder, int descriptor)
    : m_folder(processFolder)
    , m_fdName("fd/" + std::to_string(descriptor))
    , m_stat(::openat(processFolder, "stat", O_RDONLY | O_CLOEXEC | O_NOCTTY))
    , m_status(::openat(processFolder, "status", O_RDONLY | O_CLOEXEC | O_NOCTTY))
    , m_fdinfo(
          ::openat(processFolder, ("fdinfo/" + std::to_string(descriptor)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY))
    , m_exe(::openat(processFolder, "exe", O_PATH | O_NOFOLLOW | O_CLOEXEC))
{}

bool WatchedProcess::isValid() const
{
    return m_stat.get() >= 0 && m_status.get() >= 0 && m_fdinfo.get() >= 0 && m_exe.get() >= 0;
}

std::optional<std::uint64_t> WatchedProcess::startTime() const
{
    char buffer[4096];
    return startTimeIn(readWhole(m_stat.get(), buffer));
}

bool WatchedProcess::holdsCloseOnExec(std::uint64_t socketInode) const
{
    if (socketInode == 0)
        return false;
    // One read of the open fdinfo file tells what the number holds now: its flags, and the
    // mount and inode of its file, which name the socket as its link would.
    char buffer[4096];
    const std::optional<std::string_view> info = readWhole(m_fdinfo.get(), buffer);
    if (!info)
        return false;
    const std::optional<std::uint64_t> mount = numberIn(fieldOf(*info, "mnt_id"), 10);
    const std::optional<std::uint64_t> inode = numberIn(fieldOf(*info, "ino"), 10);
    if (mount && inode && socketMount() != 0)
        return *mount == socketMount() && *inode == socketInode && closeOnExecIn(info);
    // A kernel that does not give the inode there: the link names the socket, then the flags
    // are those of whatever the number holds at the second read.
    return namesSocket(m_folder, m_fdName.c_str(), socketInode) && closeOnExecIn(readWhole(m_fdinfo.get(), buffer));
}

std::optional<bool> WatchedProcess::isTraced() const
{
    char buffer[16384];
    return tracedIn(readWhole(m_status.get(), buffer));
}

std::optional<RunningExecutable> WatchedProcess::runningExecutable() const
{
    // The link of a process is made anew on every read, so its text is that of now; read
    // through the link held open, without looking its name up again.
    return executableBehind(m_exe.get(), "", m_folder);
}

std::optional<std::vector<std::string>> loaderVariables(int processFolder)
{
    // The environment block may be large; it is read whole, up to a generous bound.
    const std::optional<std::string> environment = readSmall(processFolder, "environ", 4 << 20);
    if (!environment)
        return std::nullopt;
    std::vector<std::string> found;
    const std::string_view all(*environment);
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\0', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view entry = all.substr(start, end - start);
        for (const std::string_view name : {"LD_PRELOAD=", "LD_LIBRARY_PATH=", "LD_AUDIT="}) {
            if (entry.size() > name.size() && entry.substr(0, name.size()) == name)
                found.emplace_back(entry);
        }
        start = end + 1;
    }
    return found;
}

} // namespace platform
