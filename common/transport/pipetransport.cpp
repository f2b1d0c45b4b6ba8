/*
 * Carries length-prefixed packets over one pipe with a reader and a writer thread. The reader
 * first accepts a client if the pipe is not connected yet, then splits its reads into packets and
 * hands each to onPacket after the peer check. send() writes directly when nothing is ahead of the
 * packet and otherwise queues it for the writer; m_writing lets one of them write at a time.
 * Whatever ends the connection goes through closeLocked(), which keeps the first reason and wakes
 * both threads, and the reader reports the end as its last act.
 */
#include "common/transport/pipetransport.h"

#include "common/security/codeidentity.h"
#include "common/transport/packetreader.h"
#include "common/transport/transporterrors.h"

#include <stdexcept>
#include <vector>

namespace xqj::common::transport {

namespace {

void putLength(std::uint8_t *out, std::size_t size)
{
    // Big-endian, as PacketReader expects: 300 becomes 00 00 01 2C. send() has already bounded the
    // size by MaxPacketBody.
    out[0] = std::uint8_t(size >> 24);
    out[1] = std::uint8_t(size >> 16);
    out[2] = std::uint8_t(size >> 8);
    out[3] = std::uint8_t(size);
}

} // namespace

PipeTransport::PipeTransport(std::string_view endpointId, Mode mode, Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
{
    checkEndpointId(endpointId);
    // A server just takes the name here; the wait for its client happens in acceptClient() on the
    // reader thread, so construction does not block on it.
    if (mode == Mode::Server) {
        platform::PipeError error = platform::PipeError::None;
        m_server = platform::PipeServer::create(endpointId, &error);
        if (!m_server)
            throw std::runtime_error(error == platform::PipeError::Folder ? errors::CannotCreatePermissions
                                                                          : errors::CannotOpenPipe);
        m_isServer = true;
    } else {
        if (platform::pipeFolder().empty())
            throw std::runtime_error(errors::CannotCreatePermissions);
        m_pipe = platform::openPipe(endpointId);
        if (!m_pipe.valid())
            throw std::runtime_error(errors::CannotOpenPipe);
        m_connected = true;
    }
    startThreads();
}

PipeTransport::PipeTransport(platform::PipeHandle connected, Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
    , m_pipe(std::move(connected))
{
    if (!m_pipe.valid())
        throw std::runtime_error(errors::CannotOpenPipe);
    m_isServer = true;
    m_connected = true;
    startThreads();
}

PipeTransport::~PipeTransport()
{
    close();
}

void PipeTransport::startThreads()
{
    try {
        m_reader = std::thread([this] { readerLoop(); });
        m_writer = std::thread([this] { writerLoop(); });
    } catch (...) {
        // A throwing constructor gets no destructor call, and destroying a joinable thread ends
        // the process, so a reader already started is joined here.
        close();
        throw;
    }
}

bool PipeTransport::send(Bytes body)
{
    if (body.size() > MaxPacketBody)
        return false;
    Outgoing packet;
    putLength(packet.header, body.size());
    packet.body = std::move(body);

    std::unique_lock lock(m_mutex);
    if (m_closed || m_queue.size() >= MaxQueuedPackets || m_queuedBytes + packet.body.size() > MaxQueuedBytes)
        return false;
    // These conditions keep the byte order: a packet may not overtake queued ones, the rest of a
    // partial one, or a write in progress. Before a client connects, packets are queued.
    if (m_connected && m_queue.empty() && !m_partial && !m_writing) {
        // Nothing ahead of this packet: write it from here, outside the mutex.
        m_writing = true;
        lock.unlock();
        const bool ok = writeNow(packet);
        lock.lock();
        m_writing = false;
        if (!ok) {
            closeLocked(DisconnectReason::IoFailed);
            return false;
        }
        // The rest is in flight: the writer takes it over before anything queued meanwhile.
        if (packet.sent < packet.total())
            m_partial = std::move(packet);
        // Only a writer with work, or a close() waiting for this write, needs to hear of it; a
        // writer woken for nothing would cost a thread switch on every packet.
        if (m_partial || !m_queue.empty() || m_closed)
            m_cv.notify_all();
        return true;
    }
    m_queuedBytes += packet.body.size();
    m_queue.push_back(std::move(packet));
    m_cv.notify_all();
    return true;
}

bool PipeTransport::isConnected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected && !m_closed;
}

void PipeTransport::close()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the same lock as the closing, so a reader that has not reported yet sees it
        // and skips onDisconnect.
        m_stopping = true;
        closeLocked(DisconnectReason::Closed);
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
    // Both threads are gone and m_closed stops new writes, so once m_writing clears nobody uses
    // the pipe and it can be reset.
    std::unique_lock lock(m_mutex);
    // A caller may still be in the middle of a non-blocking write.
    m_cv.wait(lock, [this] { return !m_writing; });
    m_pipe.reset();
    m_server.reset();
    m_partial.reset();
    m_queue.clear();
    m_queuedBytes = 0;
}

// The caller holds m_mutex. The signal frees threads blocked in pipe calls, the notify those
// waiting on m_cv.
void PipeTransport::closeLocked(DisconnectReason reason)
{
    if (!m_closed) {
        m_closed = true;
        m_reason = reason;
        // The peer learns of the end now, not when this side's owner gets to close().
        platform::shutdownPipe(m_pipe);
    }
    m_cancel.signal();
    m_cv.notify_all();
}

// Returns false on a write error. True may still leave packet.sent short of the total, when the
// pipe takes nothing more for now, so callers compare the two.
bool PipeTransport::writeNow(Outgoing &packet)
{
    while (packet.sent < packet.total()) {
        platform::PipeBuffer buffers[2];
        int count = 0;
        if (packet.sent < sizeof packet.header)
            buffers[count++] = {packet.header + packet.sent, sizeof packet.header - packet.sent};
        // sent counts header and body as one run: at 1 the buffers hold 3 header bytes and the
        // whole body, at 6 the body alone from its third byte.
        const std::size_t bodySent = packet.sent > sizeof packet.header ? packet.sent - sizeof packet.header : 0;
        buffers[count++] = {packet.body.data() + bodySent, packet.body.size() - bodySent};
        const long written = platform::writePipeNow(m_pipe, buffers, count);
        if (written < 0)
            return false;
        if (written == 0)
            return true;
        packet.sent += std::size_t(written);
    }
    return true;
}

void PipeTransport::writerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_closed || (m_connected && (m_partial || !m_queue.empty()) && !m_writing); });
        if (m_closed)
            return;
        Outgoing packet;
        // The rest of a begun packet must go before the queue, or the peer would read a new header
        // as body bytes.
        if (m_partial) {
            packet = std::move(*m_partial);
            m_partial.reset();
        } else {
            packet = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= packet.body.size();
        }
        // With m_writing set, send() queues instead of writing, so the pipe can be used without
        // the mutex.
        m_writing = true;
        lock.unlock();

        bool failed = false;
        bool cancelled = false;
        while (packet.sent < packet.total()) {
            if (!writeNow(packet)) {
                failed = true;
                break;
            }
            if (packet.sent == packet.total())
                break;
            const platform::PipeIo waited = platform::waitWritable(m_pipe, m_cancel);
            if (waited == platform::PipeIo::Cancelled) {
                cancelled = true;
                break;
            }
            if (waited != platform::PipeIo::Done) {
                failed = true;
                break;
            }
        }

        lock.lock();
        m_writing = false;
        m_cv.notify_all();
        if (failed) {
            closeLocked(DisconnectReason::IoFailed);
            return;
        }
        // m_cancel is signalled by closeLocked() alone, so the connection is already closed.
        if (cancelled)
            return;
    }
}

bool PipeTransport::acceptClient()
{
    platform::PipeHandle client;
    const auto result = m_server->accept(client, m_cancel);
    // Locked after accept(), which may block; close() needs the mutex to cancel it.
    std::lock_guard lock(m_mutex);
    if (result != platform::PipeServer::Accept::Client) {
        // When close() cancelled the wait, the connection is already closed and this reason is
        // dropped.
        closeLocked(DisconnectReason::IoFailed);
        return false;
    }
    if (m_closed)
        return false;
    // One client only: later ones are refused while the name stays taken.
    m_server->stopListening();
    m_pipe = std::move(client);
    m_connected = true;
    m_cv.notify_all();
    return true;
}

bool PipeTransport::peerAccepted()
{
    try {
        // The process at the other end is fixed when the pipe connects. Its identity is built
        // once and confirmed for every packet (the same process, running the same unchanged
        // executable); when that fails it is built anew. Either way the verifier decides.
        if (!m_peer || !m_peer->stillCurrent())
            m_peer = security::codeIdentityForNamedPipe(m_pipe, m_isServer);
        return m_peer && m_callbacks.verifyPeer(*m_peer);
    } catch (...) {
        // An exception while identifying or verifying counts as a refusal, and the identity is not
        // kept.
        m_peer.reset();
        return false;
    }
}

void PipeTransport::readerLoop()
{
    DisconnectReason reason = DisconnectReason::Closed;
    bool waitedForClient = false;
    {
        std::lock_guard lock(m_mutex);
        waitedForClient = !m_connected;
    }
    if (!waitedForClient || acceptClient()) {
        PacketReader reader;
        std::vector<Bytes> packets;
        std::uint8_t buffer[ReadSize];
        bool running = true;
        // A read that left room in the buffer took all there was: the next one waits first
        // instead of asking a pipe that is most likely empty.
        bool drained = false;
        while (running) {
            if (drained && platform::waitReadable(m_pipe, m_cancel) != platform::PipeIo::Done)
                break;
            std::size_t got = 0;
            if (platform::readPipe(m_pipe, buffer, sizeof buffer, got, m_cancel) != platform::PipeIo::Done)
                break;
            drained = got < sizeof buffer;
            packets.clear();
            // Packets completed before the bad length are still handed on below; the loop ends
            // after them.
            if (reader.feed(buffer, got, packets) != PacketReader::Status::Ok)
                reason = DisconnectReason::ProtocolViolation;
            for (Bytes &packet : packets) {
                {
                    // Checked for each packet, so the rest of a read is dropped once closed; the
                    // lock is released before the callbacks, which may call send().
                    std::lock_guard lock(m_mutex);
                    if (m_closed) {
                        running = false;
                        break;
                    }
                }
                if (m_callbacks.verifyPeer && !peerAccepted()) {
                    std::lock_guard lock(m_mutex);
                    closeLocked(DisconnectReason::PeerRejected);
                    running = false;
                    break;
                }
                if (m_callbacks.onPacket)
                    m_callbacks.onPacket(std::move(packet));
            }
            if (reason == DisconnectReason::ProtocolViolation)
                break;
        }
    }

    bool report = false;
    {
        // closeLocked() keeps an earlier reason: after a failed write has set IoFailed, the
        // cancelled read arrives here with Closed, and IoFailed is still reported.
        std::lock_guard lock(m_mutex);
        closeLocked(reason);
        report = !m_stopping;
        reason = m_reason;
    }
    if (report && m_callbacks.onDisconnect)
        m_callbacks.onDisconnect(reason);
}

} // namespace xqj::common::transport
