/*
 * Tests the packet transport over local sockets: endpoint names and file permissions, packet
 * framing, send limits, peer checks, and who may listen under a name. Most tests start a
 * RecordingListener, connect a PipeTransport or a raw socket to it, and compare the packets and
 * disconnect reasons that the recorders at either end collected. Events arrive asynchronously, so
 * tests wait on a recorder before comparing, and wait for a client before asking the listener for
 * its connection. Tests that need a peer in another process start a helper program.
 */
#include "common/security/codeidentity.h"
#include "common/transport/pipelistener.h"
#include "common/transport/pipetransport.h"
#include "common/transport/transporterrors.h"
#include "platform/localpipe.h"
#include "tests/common/transporthostprocess.h"
#include "tests/common/transportrecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <list>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace xqj::common::transport;

namespace {

// Builds names such as "orv-test.mode.4242.1" from the process id and a running counter, so that
// neither another test in this process nor a parallel run of the program meets the same endpoint.
std::string uniqueId(const char *what)
{
    static std::atomic<int> counter{0};
    return std::string("orv-test.") + what + "." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// Tells only whether the file is there, not whether somebody listens: a crashed listener leaves
// its file behind.
bool socketFileExists(const std::string &id)
{
    return QFile::exists(QString::fromStdString(platform::pipeFolder() + "/" + id + ".sock"));
}

// A listener that builds a connection with a recorder for each client, or keeps the client's
// factory unused when `build` is false (the client is then connected but nobody reads).
struct RecordingListener
{
    explicit RecordingListener(const std::string &id, bool build = true,
                               std::function<bool(const xqj::common::security::CodeIdentity &)> verify = {})
    {
        // Created in the constructor body, when the mutex and the lists already exist, because a
        // client may connect and enter this handler as soon as the listener is up.
        listener = std::make_unique<PipeListener>(id, [this, build, verify](ConnectionFactory factory) {
            // Held until the connection is stored, so a test woken by waitForClients finds both
            // the connection and its recorder.
            std::lock_guard lock(mutex);
            if (!build) {
                unused.push_back(std::move(factory));
            } else {
                // The recorder is added before the connection, one for one, so the same index in
                // both lists means the same client. List elements do not move, which keeps
                // references from recorder() and connection() good when more clients arrive.
                recorders.emplace_back();
                Callbacks callbacks = recorders.back().callbacks();
                // Replaces the recorder's own verifyPeer; it is empty when the test passed no
                // check.
                callbacks.verifyPeer = verify;
                connections.push_back(factory(std::move(callbacks)));
            }
            accepted.notify_all();
        });
    }

    ~RecordingListener()
    {
        // Stopped before the lock is taken, since the accept handler needs the same mutex. After
        // that the connections go while the recorders they report to still exist.
        listener->stop();
        std::lock_guard lock(mutex);
        connections.clear();
        unused.clear();
    }

    // Waits until at least n clients have been accepted, whether their factories were used or
    // kept, and returns false after twenty seconds.
    bool waitForClients(std::size_t n)
    {
        std::unique_lock lock(mutex);
        return accepted.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return connections.size() + unused.size() >= n; });
    }

    // Clients are numbered from 0 in the order of acceptance. Call waitForClients(i + 1) first:
    // the index is not checked, and the lock does not wait for a client.
    LocalConnection &connection(std::size_t i)
    {
        std::lock_guard lock(mutex);
        return **std::next(connections.begin(), long(i));
    }
    TransportRecorder &recorder(std::size_t i)
    {
        std::lock_guard lock(mutex);
        return *std::next(recorders.begin(), long(i));
    }

    std::mutex mutex;
    std::condition_variable accepted;
    std::list<TransportRecorder> recorders;
    std::list<std::unique_ptr<LocalConnection>> connections;
    std::vector<ConnectionFactory> unused;
    std::unique_ptr<PipeListener> listener;
};

// Returns the message of the exception f throws, or an empty string if it throws none. The
// constructors under test report failure by throwing, so this turns a refusal into a value to
// compare.
template<typename F>
QString errorOf(F f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

class tst_PipeTransport : public QObject
{
    Q_OBJECT
private slots:
    void pipeFolderIsPrivate();
    void badEndpointIdsAreRefusedBeforeAnyPipeExists_data();
    void badEndpointIdsAreRefusedBeforeAnyPipeExists();
    void clientWithoutServerFailsAtOnce();
    void packetsFlowBothWaysAndAPeerCloseIsReportedOnce();
    void sendLimits();
    void oversizeLengthIsAProtocolViolation();
    void packetsComeWholeFromPieces_data();
    void packetsComeWholeFromPieces();
    void peerCheckRunsBeforeEveryPacket_data();
    void peerCheckRunsBeforeEveryPacket();
    void peerThatRunsAnotherProgramIsRefused();
    void secondListenerIsRefused();
    void staleSocketAfterACrashIsReplaced();
    void singleInstanceServerTakesOneClient();
    void failedListenerReportsAndCanBeRecreated();
};

void tst_PipeTransport::pipeFolderIsPrivate()
{
    const std::string folder = platform::pipeFolder();
    QVERIFY(!folder.empty());
    // The mask 0x0077 covers read, write and execute for group and others in Qt's permission
    // flags. None of them may be set on the folder.
    QCOMPARE(QFile::permissions(QString::fromStdString(folder)) & 0x0077, QFileDevice::Permissions());
    const std::string id = uniqueId("mode");
    // The socket file exists only while something listens, so its mode can be read only with a
    // server up.
    RecordingListener server(id);
    const auto permissions = QFile::permissions(QString::fromStdString(folder + "/" + id + ".sock"));
    QVERIFY(permissions & QFileDevice::WriteOwner);
    QCOMPARE(
        permissions
            & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}

void tst_PipeTransport::badEndpointIdsAreRefusedBeforeAnyPipeExists_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("space") << QByteArray("auth broker");
    QTest::newRow("slash") << QByteArray("../auth-broker");
    QTest::newRow("backslash") << QByteArray("auth\\broker");
    QTest::newRow("non-ASCII") << QByteArray("br\xc3\xb6ker");
    // The explicit length of 11 keeps the bytes after the NUL; without it the array would end at
    // "auth", which is a different id.
    QTest::newRow("NUL") << QByteArray("auth\0broker", 11);
}

void tst_PipeTransport::badEndpointIdsAreRefusedBeforeAnyPipeExists()
{
    QFETCH(QByteArray, id);
    // Built from pointer and size for the same reason: a conversion from a C string would cut the
    // id at the NUL.
    const std::string endpoint(id.constData(), std::size_t(id.size()));
    const QString expected = QString::fromUtf8(errors::BadEndpointId);
    // The three constructors must give the same error, and the loop below checks that none of them
    // left a socket or a lock file.
    QCOMPARE(errorOf([&] { PipeTransport(endpoint, PipeTransport::Mode::Client, {}); }), expected);
    QCOMPARE(errorOf([&] { PipeTransport(endpoint, PipeTransport::Mode::Server, {}); }), expected);
    QCOMPARE(errorOf([&] { PipeListener(endpoint, [](ConnectionFactory) {}); }), expected);
    const std::string base = platform::pipeFolder() + "/" + endpoint;
    for (const char *suffix : {".sock", ".lock"})
        QVERIFY(!QFile::exists(QString::fromStdString(base + suffix)));
}

void tst_PipeTransport::clientWithoutServerFailsAtOnce()
{
    const std::string id = uniqueId("nobody");
    // The constructor itself throws; it does not wait for a server to appear.
    QCOMPARE(errorOf([&] { PipeTransport(id, PipeTransport::Mode::Client, {}); }),
             QString::fromUtf8(errors::CannotOpenPipe));
}

void tst_PipeTransport::packetsFlowBothWaysAndAPeerCloseIsReportedOnce()
{
    const std::string id = uniqueId("flow");
    RecordingListener server(id);
    // Declared outside the block so that it outlives the connection reporting to it and can be
    // examined after the connection is gone.
    TransportRecorder client;
    {
        PipeTransport connection(id, PipeTransport::Mode::Client, client.callbacks());
        QVERIFY(connection.isConnected());
        // Larger than the socket buffers, so the writer thread takes over part of it.
        const Bytes big(600000, 0x42);
        // An empty packet is legal and must arrive as a packet of its own, in front of the big
        // one.
        QVERIFY(connection.send({}));
        QVERIFY(connection.send(big));
        QVERIFY(connection.send({'a', 'b', 'c'}));
        QVERIFY(server.waitForClients(1));
        TransportRecorder &received = server.recorder(0);
        QVERIFY(received.waitFor([&] { return received.packets.size() == 3; }));
        QCOMPARE(received.packets, (std::vector<Bytes>{{}, big, {'a', 'b', 'c'}}));

        QVERIFY(server.connection(0).send({'o', 'k'}));
        QVERIFY(client.waitFor([&] { return client.packets.size() == 1; }));
        QCOMPARE(client.packets[0], (Bytes{'o', 'k'}));

        // The server side closes: the client sees one Closed; the side that closed sees nothing.
        server.connection(0).close();
        // The close takes effect at once on the side that called it: the next send is refused.
        QVERIFY(!server.connection(0).send({'x'}));
        QVERIFY(client.waitFor([&] { return !client.disconnects.empty(); }));
        QVERIFY(!connection.isConnected());
        QVERIFY(!connection.send({'x'}));
    }
    // Compared after the connection was destroyed, so a second report made by the destructor would
    // show up here as well.
    QCOMPARE(client.disconnectsNow(), std::vector<DisconnectReason>{DisconnectReason::Closed});
    QVERIFY(server.recorder(0).disconnectsNow().empty());
}

void tst_PipeTransport::sendLimits()
{
    const std::string id = uniqueId("limits");
    // The server never reads, so whatever does not fit into the socket stays queued.
    RecordingListener server(id, false);
    {
        PipeTransport connection(id, PipeTransport::Mode::Client, {});
        // One byte above the limit is refused outright and takes no room in the queue, so the five
        // full packets below still fit.
        QVERIFY(!connection.send(Bytes(MaxPacketBody + 1)));
        // The first packet fills the socket and stays in flight; four more are the byte limit.
        for (int i = 0; i < 5; ++i)
            QVERIFY2(connection.send(Bytes(MaxPacketBody)), qPrintable(QString::number(i)));
        // With four full packets queued behind the one in flight, even a single byte more is
        // refused.
        QVERIFY(!connection.send(Bytes(1)));
    }
    {
        // A new connection starts with an empty queue. This time the number of packets is the
        // limit: 64 packets of 8 bytes are just 512 bytes, yet the 65th is refused.
        PipeTransport connection(id, PipeTransport::Mode::Client, {});
        QVERIFY(connection.send(Bytes(MaxPacketBody)));
        for (int i = 0; i < 64; ++i)
            QVERIFY2(connection.send(Bytes(8)), qPrintable(QString::number(i)));
        QVERIFY(!connection.send(Bytes(8)));
    }
}

void tst_PipeTransport::oversizeLengthIsAProtocolViolation()
{
    const std::string id = uniqueId("oversize");
    RecordingListener server(id);
    // A bare socket, because PipeTransport refuses to send a packet this large.
    platform::PipeHandle raw = platform::openPipe(id);
    QVERIFY(raw.valid());
    // A whole packet, then a length of 1048601.
    const std::uint8_t bytes[] = {0, 0, 0, 1, 0x7f, 0x00, 0x10, 0x00, 0x19, 1, 2, 3};
    // The first packet has length 1 and body 0x7f. The next length is 00 10 00 19, which is
    // 1048576 + 25 = 1048601, followed by three bytes of body. MSG_NOSIGNAL makes a write to a
    // closed peer return an error instead of raising SIGPIPE.
    QCOMPARE(::send(raw.native(), bytes, sizeof bytes, MSG_NOSIGNAL), ssize_t(sizeof bytes));
    QVERIFY(server.waitForClients(1));
    TransportRecorder &received = server.recorder(0);
    QVERIFY(received.waitFor([&] { return !received.disconnects.empty(); }));
    // The length alone is enough for the verdict, since the rest of the body never comes. The
    // packet before it is still delivered.
    QCOMPARE(received.disconnects, std::vector<DisconnectReason>{DisconnectReason::ProtocolViolation});
    QCOMPARE(received.packets, std::vector<Bytes>{Bytes{0x7f}});
    QVERIFY(!server.connection(0).isConnected());
    // The server end is closed: the raw client reads the end of the stream.
    std::uint8_t buffer[4];
    QCOMPARE(::recv(raw.native(), buffer, sizeof buffer, 0), ssize_t(0));
}

// The stream written in pieces with pauses between them, so that the reader finds each piece
// apart, and the end of the stream right after the last piece or not at all: every packet comes
// whole and in order, and the end after all of them.
void tst_PipeTransport::packetsComeWholeFromPieces_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArrayList>("packets");
    QTest::addColumn<bool>("closed");
    // Four bytes more than one read takes. The length written out below is 0x1004 = 4100, so it
    // matches only while ReadSize is 4096; if that constant changes, these bytes must change with
    // it.
    const QByteArray large(int(PipeTransport::ReadSize) + 4, 'L');
    const QByteArray largeLength("\0\0\x10\x04", 4);
    // The sizes are given explicitly because the pieces contain NUL bytes, at which a plain
    // literal would end. Here the length 0 0 0 3 is cut after its second byte.
    QTest::newRow("split inside the length")
        << QByteArrayList{QByteArray("\0\0", 2), QByteArray("\0\3abc", 5)} << QByteArrayList{"abc"} << false;
    QTest::newRow("split inside the body")
        << QByteArrayList{QByteArray("\0\0\0\3a", 5), "b", "c"} << QByteArrayList{"abc"} << false;
    // 4 + 1 bytes for "x" and 4 + 2 for "yz" make 11. The reader has to go on with what is left in
    // its buffer after the first packet.
    QTest::newRow("two packets in one piece, then the end")
        << QByteArrayList{QByteArray("\0\0\0\1x\0\0\0\2yz", 11)} << QByteArrayList{"x", "yz"} << true;
    QTest::newRow("a packet longer than one read, then the end")
        << QByteArrayList{largeLength + large} << QByteArrayList{large} << true;
    QTest::newRow("an empty packet, then the end")
        << QByteArrayList{QByteArray("\0\0\0\0", 4)} << QByteArrayList{QByteArray()} << true;
}

void tst_PipeTransport::packetsComeWholeFromPieces()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArrayList, packets);
    QFETCH(bool, closed);
    const std::string id = uniqueId("pieces");
    RecordingListener server(id);
    platform::PipeHandle raw = platform::openPipe(id);
    QVERIFY(raw.valid());
    // The pieces are sent only when the server side has its connection, so the data does not pile
    // up in the socket before there is a reader.
    QVERIFY(server.waitForClients(1));
    for (const QByteArray &piece : pieces) {
        QTest::qSleep(50);
        QCOMPARE(::send(raw.native(), piece.constData(), std::size_t(piece.size()), MSG_NOSIGNAL),
                 ssize_t(piece.size()));
    }
    // Closes the client end without a pause after the last piece, so the reader may find the data
    // and the end of the stream together.
    if (closed)
        raw.reset();
    std::vector<Bytes> expected;
    for (const QByteArray &packet : packets)
        expected.emplace_back(packet.begin(), packet.end());
    TransportRecorder &received = server.recorder(0);
    // Waits for the count alone; the comparison after it checks contents and order.
    QVERIFY(received.waitFor([&] { return received.packets.size() == expected.size(); }));
    QCOMPARE(received.packets, expected);
    if (closed) {
        QVERIFY(received.waitFor([&] { return !received.disconnects.empty(); }));
        QCOMPARE(received.disconnectsNow(), std::vector<DisconnectReason>{DisconnectReason::Closed});
    } else {
        // Without a close, a stream that stops between two packets is no reason to disconnect.
        QVERIFY(server.connection(0).isConnected());
        QVERIFY(received.disconnectsNow().empty());
    }
}

void tst_PipeTransport::peerCheckRunsBeforeEveryPacket_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("rejected") << false;
}

void tst_PipeTransport::peerCheckRunsBeforeEveryPacket()
{
    QFETCH(bool, accept);
    const std::string id = uniqueId("check");
    std::atomic<int> checks{0};
    std::atomic<std::int64_t> seenPid{0};
    // A plain string shared between threads. The check writes it before it increments checks, and
    // the test reads it after seeing checks at 2, so the atomic counter orders the two accesses.
    std::string seenPath;
    RecordingListener server(id, true, [&](const xqj::common::security::CodeIdentity &identity) {
        seenPid = identity.processId();
        seenPath = identity.executablePath();
        ++checks;
        return accept;
    });
    TransportRecorder client;
    PipeTransport connection(id, PipeTransport::Mode::Client, client.callbacks());
    QVERIFY(connection.send({'1'}));
    // A rejecting server may have dropped the connection already.
    const bool second = connection.send({'2'});
    QVERIFY(second || !accept);
    QVERIFY(server.waitForClients(1));
    TransportRecorder &received = server.recorder(0);
    if (accept) {
        QVERIFY(received.waitFor([&] { return received.packets.size() == 2; }));
        // Two packets, two checks: the callback runs for each packet, not once per connection.
        QCOMPARE(checks.load(), 2);
        // Client and server live in this one process, so the peer's process id and program are our
        // own. Paths are compared in canonical form so that symbolic links do not matter.
        QCOMPARE(seenPid.load(), std::int64_t(::getpid()));
        QCOMPARE(QFileInfo(QString::fromStdString(seenPath)).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    } else {
        QVERIFY(received.waitFor([&] { return !received.disconnects.empty(); }));
        // The check comes before delivery, so not even the first packet reaches the recorder. One
        // check is enough to close the connection, and the second packet is not examined.
        QCOMPARE(received.disconnects, std::vector<DisconnectReason>{DisconnectReason::PeerRejected});
        QVERIFY(received.packets.empty());
        QCOMPARE(checks.load(), 1);
        QVERIFY(client.waitFor([&] { return !client.disconnects.empty(); }));
        // A second packet written after the server hung up fails the write instead.
        const std::vector<DisconnectReason> closed{DisconnectReason::Closed};
        const std::vector<DisconnectReason> writeFailed{DisconnectReason::IoFailed};
        QVERIFY2(client.disconnects == closed || (!second && client.disconnects == writeFailed),
                 qPrintable(QStringLiteral("client disconnect reason %1, second send %2")
                                .arg(int(client.disconnects.front()))
                                .arg(second)));
    }
}

// The identity is confirmed on every packet, not only built once: after the process at the
// other end replaced its program (same process, same connection passed on through the exec),
// its next packet is refused and the connection closed.
void tst_PipeTransport::peerThatRunsAnotherProgramIsRefused()
{
    const std::string id = uniqueId("exec");
    // Guards programs, which the check fills while the test runs on its own thread. Both are
    // declared before the server and so outlive it.
    std::mutex mutex;
    std::vector<std::string> programs;
    RecordingListener server(id, true, [&](const xqj::common::security::CodeIdentity &identity) {
        std::lock_guard lock(mutex);
        programs.push_back(identity.executablePath());
        return true;
    });
    QTemporaryDir scratch;
    const QString other = scratch.filePath(QStringLiteral("other-transporthost"));
    // A copy under another path has the same contents but counts as another program.
    QVERIFY(QFile::copy(QStringLiteral(ORV_TRANSPORTHOST), other));
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral(ORV_TRANSPORTHOST), {QStringLiteral("exec"), QString::fromStdString(id), other});
    QVERIFY(server.waitForClients(1));
    TransportRecorder &received = server.recorder(0);
    // The first packet must be in before the reply goes out, so that the original program is the
    // one first identified on this connection.
    QVERIFY(received.waitFor([&] { return received.packets.size() == 1; }));
    QVERIFY(server.connection(0).send({'k'})); // lets it start the other program
    QVERIFY(received.waitFor([&] { return !received.disconnects.empty(); }));
    // The callback above accepts everybody, so this refusal comes from the transport's own
    // comparison of the peer.
    QCOMPARE(received.disconnects.front(), DisconnectReason::PeerRejected);
    QCOMPARE(received.packets.size(), std::size_t(1));
    {
        std::lock_guard lock(mutex);
        // The callback was not asked about the second packet: the changed program was refused
        // before that, and the one recorded path is that of the original.
        QCOMPARE(programs.size(), std::size_t(1));
        QCOMPARE(QFileInfo(QString::fromStdString(programs[0])).canonicalFilePath(),
                 QFileInfo(QStringLiteral(ORV_TRANSPORTHOST)).canonicalFilePath());
    }
    // Closes the helper's standard input; it then has to exit within twenty seconds.
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000));
}

void tst_PipeTransport::secondListenerIsRefused()
{
    const std::string id = uniqueId("second");
    const QString refused = QString::fromUtf8(errors::CannotListen);
    {
        // Within one process: a second listener fails with CannotListen and a server-mode
        // transport with CannotOpenPipe. The block ends the first listener and frees the name for
        // the helper process.
        RecordingListener first(id);
        QCOMPARE(errorOf([&] { PipeListener(id, [](ConnectionFactory) {}); }), refused);
        QCOMPARE(errorOf([&] { PipeTransport(id, PipeTransport::Mode::Server, {}); }),
                 QString::fromUtf8(errors::CannotOpenPipe));
    }
    // The same name held by another process must be refused just as well.
    TransportHostProcess host;
    QVERIFY(host.start(QStringLiteral("listen"), QString::fromStdString(id)));
    QCOMPARE(errorOf([&] { PipeListener(id, [](ConnectionFactory) {}); }), refused);
    // The other process's listener answers.
    TransportRecorder client;
    PipeTransport connection(id, PipeTransport::Mode::Client, client.callbacks());
    QVERIFY(connection.send({'e', 'c', 'h', 'o'}));
    QVERIFY(client.waitFor([&] { return client.packets.size() == 1; }));
    connection.close();
    QVERIFY(host.stop());
    // Gone with its process: the name is free again and its socket file removed.
    QVERIFY(!socketFileExists(id));
    // The construction is the check: it would throw if the name were still taken.
    RecordingListener next(id);
}

void tst_PipeTransport::staleSocketAfterACrashIsReplaced()
{
    const std::string id = uniqueId("crash");
    TransportHostProcess host;
    QVERIFY(host.start(QStringLiteral("listen"), QString::fromStdString(id)));
    // Unlike stop() in the test above, a crash gives the process no chance to remove its socket
    // file.
    host.crash();
    QVERIFY(socketFileExists(id));
    // Nobody listens behind the leftover socket.
    QCOMPARE(errorOf([&] { PipeTransport(id, PipeTransport::Mode::Client, {}); }),
             QString::fromUtf8(errors::CannotOpenPipe));
    // Has to take over the name although the file is still there. The packet sent below shows that
    // clients reach the new listener, not the leftover.
    RecordingListener server(id);
    PipeTransport connection(id, PipeTransport::Mode::Client, {});
    QVERIFY(connection.send({'x'}));
    QVERIFY(server.waitForClients(1));
    QVERIFY(server.recorder(0).waitFor([&] { return server.recorder(0).packets.size() == 1; }));
}

void tst_PipeTransport::singleInstanceServerTakesOneClient()
{
    const std::string id = uniqueId("single");
    TransportRecorder served;
    PipeTransport server(id, PipeTransport::Mode::Server, served.callbacks());
    // The server constructor returns without waiting for a client, so the transport exists for a
    // while unconnected.
    QVERIFY(!server.isConnected());
    // Queued until the client is there.
    QVERIFY(server.send({'h', 'i'}));
    TransportRecorder client;
    PipeTransport connection(id, PipeTransport::Mode::Client, client.callbacks());
    QVERIFY(client.waitFor([&] { return client.packets.size() == 1; }));
    QVERIFY(server.isConnected());
    // While the first client is connected a second one is refused, and the first connection goes
    // on working, as the packet sent below shows.
    QCOMPARE(errorOf([&] { PipeTransport(id, PipeTransport::Mode::Client, {}); }),
             QString::fromUtf8(errors::CannotOpenPipe));
    QVERIFY(connection.send({'y', 'o'}));
    QVERIFY(served.waitFor([&] { return served.packets.size() == 1; }));
}

void tst_PipeTransport::failedListenerReportsAndCanBeRecreated()
{
    const std::string id = uniqueId("failing");
    std::atomic<bool> reported{false};
    // The third argument is called when the listener fails on its own. The connection handler does
    // nothing, as no client connects to this listener.
    PipeListener listener(
        id, [](ConnectionFactory) {}, [&] { reported = true; });
    // Break the listening socket under the accept loop: find our descriptor bound to that path.
    const std::string path = platform::pipeFolder() + "/" + id + ".sock";
    int listening = -1;
    // Looks through the open descriptors of this process. QDir::System is needed for entryList to
    // include sockets.
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files)) {
        // Zeroed for each descriptor, so the path is terminated and an unnamed socket yields an
        // empty one. Descriptors that are not sockets make getsockname fail and are skipped. No
        // client is connected yet; an accepted socket would report the same path as the listening
        // one.
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd.toInt(), reinterpret_cast<sockaddr *>(&address), &length) == 0
            && address.ss_family == AF_UNIX
            && std::string(reinterpret_cast<sockaddr_un *>(&address)->sun_path) == path) {
            listening = fd.toInt();
        }
    }
    QVERIFY(listening >= 0);
    // Shutdown wakes the accept loop with an error but leaves the descriptor open, so its number
    // cannot be reused behind the listener's back.
    QCOMPARE(::shutdown(listening, SHUT_RDWR), 0);
    QTRY_VERIFY_WITH_TIMEOUT(reported.load(), 20000);
    QVERIFY(listener.failed());
    // The failed listener object still exists here, yet its name must be free: this constructor
    // would throw otherwise, and the client below has to reach the new listener.
    RecordingListener next(id);
    PipeTransport connection(id, PipeTransport::Mode::Client, {});
    QVERIFY(next.waitForClients(1));
}

// Provides the QCoreApplication that applicationFilePath needs in the peer check test.
QTEST_GUILESS_MAIN(tst_PipeTransport)
#include "tst_pipetransport.moc"
