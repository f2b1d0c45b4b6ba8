#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

// Named pipes of the current user: Unix domain stream sockets in a folder only that user can
// enter (mode 0700; sockets 0600). A pipe name is a file name there; a server holds an
// exclusive lock beside its socket, so a second server of a name is refused while the first
// lives and a socket left behind by a crashed server is replaced. Every socket is
// non-blocking; waits go through poll() together with a cancel descriptor, which stands for
// cancelling pending overlapped I/O.
namespace platform {

// An owned file descriptor; closed when the handle goes.
class PipeHandle
{
public:
    PipeHandle() = default;
    explicit PipeHandle(int fd)
        : m_fd(fd)
    {}
    PipeHandle(PipeHandle &&other) noexcept
        : m_fd(other.release())
    {}
    PipeHandle &operator=(PipeHandle &&other) noexcept;
    PipeHandle(const PipeHandle &) = delete;
    PipeHandle &operator=(const PipeHandle &) = delete;
    ~PipeHandle() { reset(); }

    bool valid() const { return m_fd >= 0; }
    int native() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset();

private:
    int m_fd = -1;
};

// Wakes every thread that waits on a pipe, for good: once signalled it stays signalled.
class PipeCancel
{
public:
    PipeCancel(); // throws std::system_error when no descriptor can be had
    void signal();
    bool signalled() const;
    int native() const { return m_fd.native(); }

private:
    PipeHandle m_fd;
};

enum class PipeIo {
    Done,
    Closed, // the other end closed the pipe
    Failed,
    Cancelled,
};

struct PipeBuffer
{
    const void *data;
    std::size_t size;
};

// Waits until bytes arrive and reads at most `size` of them into `buffer`.
PipeIo readPipe(const PipeHandle &pipe, void *buffer, std::size_t size, std::size_t &got, const PipeCancel &cancel);

// Waits until bytes arrive or the other end closes the pipe, without reading: for a reader that
// knows it took everything there was, so that a read now would only find nothing.
PipeIo waitReadable(const PipeHandle &pipe, const PipeCancel &cancel);

// Writes as much of the buffers, in order, as the pipe takes now without waiting. The count
// of bytes written (0 when the pipe is full), or -1 when the pipe failed or the other end is
// gone. Never raises SIGPIPE.
long writePipeNow(const PipeHandle &pipe, const PipeBuffer *buffers, int count);

// Ends both directions of a connected pipe at once, so the other end sees it closed even
// while this end's descriptor stays open.
void shutdownPipe(const PipeHandle &pipe);

// Waits until the pipe takes more bytes.
PipeIo waitWritable(const PipeHandle &pipe, const PipeCancel &cancel);

// The folder that holds the current user's pipes: "xqj-pipes" in $XDG_RUNTIME_DIR, or a
// folder of the user's own below the temporary folder. Created when missing; empty when it
// cannot be had safely (owned by someone else, reachable by others and not ours to fix).
std::string pipeFolder();

// The text that names the current user in the names of that user's pipes (the user's SID on
// the other platform): the numeric user id in decimal.
std::string currentUserPipeId();

// The longest pipe name a socket address can carry in the current pipe folder.
std::size_t maxPipeNameLength();

enum class PipeError {
    None,
    Folder, // no private folder for pipes
    Taken,  // another live server holds the name
    Failed, // the socket could not be created or bound
};

// The server side of one pipe name: its lock and listening socket.
class PipeServer
{
public:
    static std::unique_ptr<PipeServer> create(std::string_view name, PipeError *error = nullptr);
    ~PipeServer();

    PipeServer(const PipeServer &) = delete;
    PipeServer &operator=(const PipeServer &) = delete;

    enum class Accept { Client, Cancelled, Failed };
    // Waits for the next client. Clients of another user are closed at once and waiting goes on.
    Accept accept(PipeHandle &client, const PipeCancel &cancel);

    // Stops taking clients (they are refused); the name stays taken until the server goes.
    void stopListening();

private:
    PipeServer() = default;

    PipeHandle m_lock;
    bool m_locked = false; // the name is ours: the socket file may be replaced and removed
    PipeHandle m_socket;
    std::string m_path;
};

// Connects to the server of a pipe name. An invalid handle when there is no server, it refuses
// the connection, or it runs as another user.
PipeHandle openPipe(std::string_view name);

} // namespace platform
