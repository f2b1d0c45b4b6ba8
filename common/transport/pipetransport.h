#pragma once

#include "common/security/codeidentity.h"
#include "common/transport/localconnection.h"
#include "platform/localpipe.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace xqj::common::transport {

// One pipe connection: a reader thread that splits the stream into packets, checks the peer
// and hands each packet on, and a writer thread that sends queued packets in order. A packet
// sent while nothing waits for the writer goes out at once from the caller (the pipe is
// non-blocking, so send() never waits); the writer thread takes over whatever does not fit.
class PipeTransport final : public LocalConnection
{
public:
    enum class Mode {
        Client = 0, // open the client end of the named pipe
        Server = 1, // create a pipe of that name for exactly one client and wait for it
    };

    static constexpr std::size_t MaxQueuedPackets = 64;
    static constexpr std::size_t MaxQueuedBytes = 4 * MaxPacketBody; // 4194400
    static constexpr std::size_t ReadSize = 4096;

    // Throws the endpoint id error, "Could not open local IPC pipe" when no handle can be had,
    // and "Could not create IPC permissions" when there is no private folder for pipes.
    PipeTransport(std::string_view endpointId, Mode mode, Callbacks callbacks);
    // Adopts a connected server end (an accepted client).
    PipeTransport(platform::PipeHandle connected, Callbacks callbacks);
    ~PipeTransport() override;

    PipeTransport(const PipeTransport &) = delete;
    PipeTransport &operator=(const PipeTransport &) = delete;

    bool send(Bytes body) override;
    bool isConnected() const override;
    void close() override;

private:
    struct Outgoing
    {
        Bytes body;
        std::uint8_t header[4];
        std::size_t sent = 0; // of header and body together
        std::size_t total() const { return sizeof header + body.size(); }
    };

    void startThreads();
    void readerLoop();
    void writerLoop();
    bool acceptClient();
    // Writes what fits now; false when the pipe failed.
    bool writeNow(Outgoing &packet);
    // Under m_mutex: marks the connection closed with the first reason, wakes every waiter.
    void closeLocked(DisconnectReason reason);
    bool peerAccepted();

    Callbacks m_callbacks;
    platform::PipeHandle m_pipe;
    std::unique_ptr<platform::PipeServer> m_server;
    platform::PipeCancel m_cancel;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_isServer = false;
    bool m_connected = false;
    bool m_closed = false;
    bool m_stopping = false;
    bool m_writing = false; // someone is writing to the pipe outside the mutex
    DisconnectReason m_reason = DisconnectReason::Closed;
    std::optional<Outgoing> m_partial; // begun by send(), finished by the writer; not queued
    std::deque<Outgoing> m_queue;
    std::size_t m_queuedBytes = 0;

    // The reader thread's view of the peer: built at the first packet, confirmed at each later one.
    std::optional<security::CodeIdentity> m_peer;

    std::thread m_reader;
    std::thread m_writer;
};

} // namespace xqj::common::transport
