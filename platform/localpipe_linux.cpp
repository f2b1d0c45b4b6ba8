/*
 * Runs both ends of a pipe over Unix sockets: one end locks a name, binds and hands out clients,
 * the other connects, and both then read and write through the same free functions. Reads and
 * accepts try the system call first and sleep in poll() only when it would block, with the cancel
 * descriptor in the same poll set. Writes never wait; a caller alternates writePipeNow with
 * waitWritable until its bytes are gone. The server and its clients build the path from the same
 * folder, name and suffix, and each side checks the user id of its peer before it keeps a
 * connection.
 */
#include "platform/localpipe.h"

#include "platform/systemfolders.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char SocketSuffix[] = ".sock";
constexpr char LockSuffix[] = ".lock";

// Waits until fd shows `events` or cancel is signalled; Done, Cancelled, Closed (hang-up
// without the wanted event) or Failed.
PipeIo waitFor(int fd, short events, const PipeCancel &cancel)
{
    // The cancel descriptor is only polled, never read, so one signal ends the waits of all
    // threads that share it.
    pollfd fds[2] = {{fd, events, 0}, {cancel.native(), POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return PipeIo::Failed;
        }
        // Cancel is looked at first, so it wins when the pipe became ready in the same poll.
        if (fds[1].revents != 0)
            return PipeIo::Cancelled;
        if (fds[0].revents & events)
            return PipeIo::Done;
        if (fds[0].revents & POLLNVAL)
            return PipeIo::Failed;
        // A hang-up counts as Done for a reader: the recv that follows returns what is still
        // queued and then reports the end itself. A writer has nothing left to fetch and gets
        // Closed.
        if (fds[0].revents & (POLLHUP | POLLERR))
            return (events & POLLIN) ? PipeIo::Done : PipeIo::Closed;
    }
}

bool fillAddress(const std::string &path, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // One byte stays free for the terminating zero that the memset left, so with a 108-byte
    // sun_path the longest path is 107 bytes.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// The kernel records these credentials for the socket, so the peer cannot choose what is reported
// here.
bool peerIsSameUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

} // namespace

PipeHandle &PipeHandle::operator=(PipeHandle &&other) noexcept
{
    // Without this test a self-move would close the descriptor that it is meant to keep.
    if (this != &other) {
        reset();
        m_fd = other.release();
    }
    return *this;
}

void PipeHandle::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

PipeCancel::PipeCancel()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!m_fd.valid())
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

void PipeCancel::signal()
{
    // The counter only grows; it stays readable, so every present and later wait ends.
    const std::uint64_t one = 1;
    // The result can be ignored: this write would block only with the counter at its limit, and
    // then the descriptor is readable already.
    [[maybe_unused]] const auto written = ::write(m_fd.native(), &one, sizeof one);
}

bool PipeCancel::signalled() const
{
    pollfd fd{m_fd.native(), POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

// Bytes that are already queued are delivered even after a cancel, which is noticed only when the
// read would block. The size must be above 0, because a recv result of 0 is taken as the end of
// the pipe.
PipeIo readPipe(const PipeHandle &pipe, void *buffer, std::size_t size, std::size_t &got, const PipeCancel &cancel)
{
    got = 0;
    for (;;) {
        const ssize_t n = ::recv(pipe.native(), buffer, size, 0);
        if (n > 0) {
            got = std::size_t(n);
            return PipeIo::Done;
        }
        if (n == 0)
            return PipeIo::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno == ECONNRESET ? PipeIo::Closed : PipeIo::Failed;
        const PipeIo waited = waitFor(pipe.native(), POLLIN, cancel);
        if (waited != PipeIo::Done)
            return waited;
    }
}

long writePipeNow(const PipeHandle &pipe, const PipeBuffer *buffers, int count)
{
    // At most eight non-empty buffers go out in one call. Any others are left out of the returned
    // count, so the caller continues from that count as after a partial write.
    iovec vectors[8];
    int used = 0;
    for (int i = 0; i < count && used < 8; ++i) {
        if (buffers[i].size == 0)
            continue;
        vectors[used].iov_base = const_cast<void *>(buffers[i].data);
        vectors[used].iov_len = buffers[i].size;
        ++used;
    }
    if (used == 0)
        return 0;
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = std::size_t(used);
    for (;;) {
        const ssize_t n = ::sendmsg(pipe.native(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return long(n);
        if (errno == EINTR)
            continue;
        // A full pipe is no error: 0 tells the caller to go through waitWritable and try again.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

void shutdownPipe(const PipeHandle &pipe)
{
    if (pipe.valid())
        ::shutdown(pipe.native(), SHUT_RDWR);
}

PipeIo waitWritable(const PipeHandle &pipe, const PipeCancel &cancel)
{
    return waitFor(pipe.native(), POLLOUT, cancel);
}

// Done covers both new bytes and a hang-up; the next readPipe tells them apart.
PipeIo waitReadable(const PipeHandle &pipe, const PipeCancel &cancel)
{
    return waitFor(pipe.native(), POLLIN, cancel);
}

std::string currentUserPipeId()
{
    return std::to_string(::getuid());
}

std::string pipeFolder()
{
    const QString folder = privateRuntimeFolder(QStringLiteral("xqj-pipes"));
    return folder.isEmpty() ? std::string() : QFile::encodeName(folder).toStdString();
}

std::size_t maxPipeNameLength()
{
    const std::string folder = pipeFolder();
    const std::size_t room = sizeof(sockaddr_un::sun_path) - 1;
    // sizeof counts the suffix's terminating zero, hence the - 1. For the folder
    // /run/user/1000/xqj-pipes (24 bytes) this is 24 + 1 + 5 = 30, which leaves 107 - 30 = 77
    // bytes for the name.
    const std::size_t used = folder.size() + 1 + sizeof(SocketSuffix) - 1;
    return folder.empty() || used >= room ? 0 : room - used;
}

std::unique_ptr<PipeServer> PipeServer::create(std::string_view name, PipeError *error)
{
    // Each early return also destroys the half-built server, whose destructor removes the socket
    // file only if m_locked was set.
    auto fail = [error](PipeError e) {
        if (error)
            *error = e;
        return nullptr;
    };
    const std::string folder = pipeFolder();
    if (folder.empty())
        return fail(PipeError::Folder);
    const std::string base = folder + '/' + std::string(name);
    std::unique_ptr<PipeServer> server(new PipeServer);
    server->m_path = base + SocketSuffix;
    sockaddr_un address;
    if (!fillAddress(server->m_path, address))
        return fail(PipeError::Failed);

    const std::string lockPath = base + LockSuffix;
    server->m_lock = PipeHandle(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!server->m_lock.valid())
        return fail(PipeError::Failed);
    // The kernel drops this lock when the process dies, however it ends, so a lock file left on
    // disk blocks nobody.
    if (::flock(server->m_lock.native(), LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? PipeError::Taken : PipeError::Failed);
    // Set only after the lock is held: a server refused as Taken must not unlink the live server's
    // socket in its destructor.
    server->m_locked = true;

    // The lock is ours, so a socket file here is a leftover of a server that is gone.
    ::unlink(server->m_path.c_str());
    server->m_socket = PipeHandle(newSocket());
    if (!server->m_socket.valid())
        return fail(PipeError::Failed);
    // The folder already keeps others out; the socket's own mode says the same.
    const mode_t previous = ::umask(0177);
    // bind creates the socket file, and the mask 0177 turns 0777 into 0600. The mask belongs to
    // the whole process, so it is changed just around this call.
    const int bound = ::bind(server->m_socket.native(), reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0 || ::listen(server->m_socket.native(), SOMAXCONN) != 0) {
        server->m_socket.reset();
        return fail(PipeError::Failed);
    }
    if (error)
        *error = PipeError::None;
    return server;
}

// The members go after this body, m_lock last because it is declared first, so the name is freed
// only once the socket file is gone.
PipeServer::~PipeServer()
{
    // Remove the socket file while the lock still keeps other servers away.
    if (m_locked)
        ::unlink(m_path.c_str());
}

PipeServer::Accept PipeServer::accept(PipeHandle &client, const PipeCancel &cancel)
{
    for (;;) {
        if (!m_socket.valid())
            return Accept::Failed;
        const int fd = ::accept4(m_socket.native(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            PipeHandle accepted(fd);
            // Leaving the loop body closes the stranger's descriptor through accepted.
            if (!peerIsSameUser(fd))
                continue;
            client = std::move(accepted);
            return Accept::Client;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors or memory for now: the client waits in the backlog; try again
            // a little later instead of spinning on it.
            pollfd fd{cancel.native(), POLLIN, 0};
            // Polling the cancel descriptor makes the 100 ms pause end at once on a cancel.
            if (::poll(&fd, 1, 100) > 0)
                return Accept::Cancelled;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Accept::Failed;
        // A listening socket never hangs up in normal life: a hang-up means it was shut down.
        pollfd fds[2] = {{m_socket.native(), POLLIN, 0}, {cancel.native(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Accept::Failed;
        }
        if (fds[1].revents != 0)
            return Accept::Cancelled;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return Accept::Failed;
    }
}

void PipeServer::stopListening()
{
    // The lock and the socket file stay, and a later accept returns Failed because the handle is
    // invalid.
    m_socket.reset();
}

PipeHandle openPipe(std::string_view name)
{
    const std::string folder = pipeFolder();
    if (folder.empty())
        return {};
    sockaddr_un address;
    if (!fillAddress(folder + '/' + std::string(name) + SocketSuffix, address))
        return {};
    PipeHandle pipe(newSocket());
    if (!pipe.valid())
        return {};
    // A local stream socket connects at once or not at all; EAGAIN means the server's backlog
    // is full, which counts as busy.
    int result;
    do
        result = ::connect(pipe.native(), reinterpret_cast<sockaddr *>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    // The server's user is checked before the caller can send anything; on a mismatch the handle
    // closes the connection on return.
    if (result != 0 || !peerIsSameUser(pipe.native()))
        return {};
    return pipe;
}

} // namespace platform
