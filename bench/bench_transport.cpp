// Request/reply round trips side by side with raw Unix-socket ping-pongs with the same framing,
// all in one run, scenarios interleaved round by round, medians of all round trips:
//  - raw: a direct echo (2 processes) and an echo behind a relay (3 processes, as many socket
//    crossings as a trip through a hub in another process);
//  - the broker hub in one process, and over the pipe sockets with the answering peer in a
//    second process, plainly and with that peer checking its broker's code identity on every
//    packet (as the program checks the broker);
//  - one pipe connection to a raw echo, plainly and with the echo's identity checked on every
//    packet, beside the raw ping-pong: the next request sent from the reader thread, where the
//    answer is handed on, and then with each answer handed to a waiting thread.
// Each row also gives the context switches per round trip of all processes taking part. Then the
// CPU time an idle connected pair takes over 10 s.
//
//   bench_transport [round trips per scenario and round, default 2000] [rounds, default 5]
#include "common/transport/inprocessendpoint.h"
#include "common/transport/localendpoint.h"
#include "common/transport/pipetransport.h"
#include "common/transport/wireformat.h"
#include "platform/localpipe.h"
#include "tests/support/linkpeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace xqj::common::transport;

namespace {

constexpr std::size_t PayloadSize = 64;

// ---- raw sockets with the transport's framing ----------------------------------------------

bool readFull(int fd, void *buffer, std::size_t size)
{
    auto *p = static_cast<std::uint8_t *>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeFull(int fd, const void *buffer, std::size_t size)
{
    auto *p = static_cast<const std::uint8_t *>(buffer);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// One packet: length, frame header, envelope, payload.
Bytes rawPacket()
{
    const Message m = wrapEnvelope({makeTag("PING"), 1, 0, Bytes(PayloadSize, 'p')}, 3, 2);
    const Bytes body = encodeMessage(m);
    Bytes packet(4 + body.size());
    packet[0] = std::uint8_t(body.size() >> 24);
    packet[1] = std::uint8_t(body.size() >> 16);
    packet[2] = std::uint8_t(body.size() >> 8);
    packet[3] = std::uint8_t(body.size());
    std::memcpy(packet.data() + 4, body.data(), body.size());
    return packet;
}

bool readPacket(int fd, Bytes &packet)
{
    std::uint8_t length[4];
    if (!readFull(fd, length, 4))
        return false;
    const std::size_t n = std::size_t(length[0]) << 24 | std::size_t(length[1]) << 16 | std::size_t(length[2]) << 8
        | length[3];
    packet.assign(length, length + 4);
    packet.resize(4 + n);
    return readFull(fd, packet.data() + 4, n);
}

int listenAt(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
        return -1;
    return fd;
}

int connectTo(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    for (int i = 0; i < 500; ++i) {
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        ::usleep(10000);
    }
    return -1;
}

// Child: echoes every packet of one client.
int rawEcho(const std::string &path)
{
    const int server = listenAt(path);
    std::printf("ready\n");
    std::fflush(stdout);
    const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    Bytes packet;
    while (readPacket(client, packet) && writeFull(client, packet.data(), packet.size())) {}
    return 0;
}

// Child: passes each packet of one client on to the target and the answer back.
int rawRelay(const std::string &path, const std::string &target)
{
    const int server = listenAt(path);
    std::printf("ready\n");
    std::fflush(stdout);
    const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    const int upstream = connectTo(target);
    Bytes packet;
    while (readPacket(client, packet) && writeFull(upstream, packet.data(), packet.size())
           && readPacket(upstream, packet) && writeFull(client, packet.data(), packet.size())) {}
    return 0;
}

// Child: a peer of the hub at the endpoint that answers every request; `checked`: it checks the
// code identity of its broker on every packet it receives.
int echoPeer(QCoreApplication &app, const std::string &endpoint, bool checked)
{
    PeerVerifier verifier;
    if (checked)
        verifier = [](const xqj::common::security::CodeIdentity &) { return true; };
    LinkPeer peer(std::make_unique<LocalEndpoint>(endpoint, false, verifier, nullptr));
    peer.setEcho(true);
    peer.setOnMessage([&](const LinkPeer::TransportMessage &) { peer.received.clear(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (peer.registered()) {
            poll.stop();
            std::printf("ready %llu\n", static_cast<unsigned long long>(peer.id()));
            std::fflush(stdout);
        }
    });
    poll.start(5);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[16];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

// ---- the bench process ---------------------------------------------------------------------

struct Child
{
    QProcess process;
    QString rest;

    bool start(const QStringList &arguments)
    {
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted())
            return false;
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(20000))
                return false;
        }
        rest = QString::fromUtf8(process.readLine()).trimmed().mid(5).trimmed();
        return true;
    }
    ~Child()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }
};

double cpuSecondsOf(qint64 pid)
{
    if (pid == 0) {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15; after ")" the list starts at field 3.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Round trips through two linked peers: `from` sends, the peer with `to` answers.
void hubRoundTrips(LinkPeer &from, std::uint64_t to, int count, std::vector<double> &samples)
{
    static std::uint64_t nextId = 1000;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t id = ++nextId;
        bool answered = false;
        from.setOnMessage([&](const LinkPeer::TransportMessage &m) { answered = answered || m.replyTo == id; });
        QElapsedTimer timer;
        timer.start();
        from.sendTo(std::int64_t(to), {makeTag("PING"), id, 0, Bytes(PayloadSize, 'p')});
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        from.received.clear();
    }
    from.setOnMessage({});
}

void rawRoundTrips(int fd, int count, std::vector<double> &samples)
{
    const Bytes packet = rawPacket();
    Bytes answer;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        writeFull(fd, packet.data(), packet.size());
        readPacket(fd, answer);
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
}

// Round trips over one pipe connection to a raw echo, each answer taken after the peer check when
// one is set. Either the reader thread sends the next request itself where it hands the answer
// on, as the hub routes on the thread that hands a message over, so that one thread on each side
// takes part as in the raw ping-pong; or it hands each answer to a waiting thread, which sends
// the next request.
class PipeRoundTrips
{
public:
    PipeRoundTrips(const std::string &endpointId, bool checked)
    {
        const Bytes packet = rawPacket();
        m_body.assign(packet.begin() + 4, packet.end());
        Callbacks callbacks;
        callbacks.onPacket = [this](Bytes) { answered(); };
        if (checked)
            callbacks.verifyPeer = [](const xqj::common::security::CodeIdentity &) { return true; };
        m_pipe = std::make_unique<PipeTransport>(endpointId, PipeTransport::Mode::Client, std::move(callbacks));
    }

    void runOnReader(int count, std::vector<double> &samples)
    {
        std::unique_lock lock(m_mutex);
        m_samples = &samples;
        m_left = count;
        m_timer.start();
        m_pipe->send(m_body);
        m_answered.wait(lock, [&] { return m_left == 0; });
        m_samples = nullptr;
    }

    void runHandedOver(int count, std::vector<double> &samples)
    {
        for (int i = 0; i < count; ++i) {
            QElapsedTimer timer;
            timer.start();
            std::unique_lock lock(m_mutex);
            const long expected = m_answers + 1;
            lock.unlock();
            m_pipe->send(m_body);
            lock.lock();
            m_answered.wait(lock, [&] { return m_answers >= expected; });
            samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        }
    }

private:
    // On the reader thread.
    void answered()
    {
        std::unique_lock lock(m_mutex);
        ++m_answers;
        if (m_samples && m_left > 0) {
            m_samples->push_back(double(m_timer.nsecsElapsed()) / 1000.0);
            if (--m_left > 0) {
                m_timer.start();
                m_pipe->send(m_body);
                return;
            }
        }
        lock.unlock();
        m_answered.notify_one();
    }

    Bytes m_body;
    std::unique_ptr<PipeTransport> m_pipe;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    long m_answers = 0;
    // While a run on the reader thread goes on:
    std::vector<double> *m_samples = nullptr;
    int m_left = 0;
    QElapsedTimer m_timer;
};

// Context switches of every thread of a process so far.
long contextSwitches(qint64 pid)
{
    long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return total;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--raw-echo"))
        return rawEcho(args.value(2).toStdString());
    if (args.value(1) == QLatin1String("--raw-relay"))
        return rawRelay(args.value(2).toStdString(), args.value(3).toStdString());
    if (args.value(1) == QLatin1String("--echo-peer"))
        return echoPeer(app, args.value(2).toStdString(), args.value(3) == QLatin1String("--checked"));

    const int perRound = args.value(1, QStringLiteral("2000")).toInt();
    const int rounds = args.value(2, QStringLiteral("5")).toInt();
    QTemporaryDir scratch;
    const std::string echoPath = QString(scratch.path() + QStringLiteral("/echo")).toStdString();
    const std::string relayPath = QString(scratch.path() + QStringLiteral("/relay")).toStdString();
    const std::string endpoint = "orv-bench.transport." + std::to_string(::getpid());
    // A raw echo where the pipe connections look for the server of a pipe name.
    const std::string pipeEcho = "orv-bench.transport.echo." + std::to_string(::getpid());
    const std::string pipeEchoPath = platform::pipeFolder() + "/" + pipeEcho + ".sock";
    const std::string pipeEchoPlainPath = platform::pipeFolder() + "/" + pipeEcho + "2.sock";

    // Raw: a direct echo, a second echo behind a relay, and one at the pipe name.
    Child echo, relayedEcho, relay, pipeEchoChild, pipeEchoPlain;
    if (!echo.start({QStringLiteral("--raw-echo"), QString::fromStdString(echoPath)})
        || !relayedEcho.start({QStringLiteral("--raw-echo"), QString::fromStdString(echoPath + "2")})
        || !relay.start(
            {QStringLiteral("--raw-relay"), QString::fromStdString(relayPath), QString::fromStdString(echoPath + "2")})
        || !pipeEchoChild.start({QStringLiteral("--raw-echo"), QString::fromStdString(pipeEchoPath)})
        || !pipeEchoPlain.start({QStringLiteral("--raw-echo"), QString::fromStdString(pipeEchoPlainPath)}))
        return 1;
    const int direct = connectTo(echoPath);
    const int relayed = connectTo(relayPath);
    // The echo answers the first packet of the connection too (an empty one), before the trips.
    PipeRoundTrips pipeChecked(pipeEcho, true);
    PipeRoundTrips pipePlain(pipeEcho + "2", false);

    // Hub in this process: two peers of one in-process domain.
    LinkPeer inA(makeInProcessEndpoint("bench")), inB(makeInProcessEndpoint("bench"));
    inB.setEcho(true);
    inB.setOnMessage([&](const LinkPeer::TransportMessage &) { inB.received.clear(); });

    // Hub over sockets: this process hosts it at the pipe; the answering peers are other
    // processes, the second of them checking this process's identity on every packet.
    LinkPeer host(std::make_unique<LocalEndpoint>(endpoint, true, nullptr, nullptr));
    if (!waitFor([&] { return inA.registered() && inB.registered() && host.registered(); })) {
        std::fprintf(stderr, "peers did not register\n");
        return 1;
    }
    Child remote, checkedRemote;
    if (!remote.start({QStringLiteral("--echo-peer"), QString::fromStdString(endpoint)})
        || !checkedRemote.start(
            {QStringLiteral("--echo-peer"), QString::fromStdString(endpoint), QStringLiteral("--checked")}))
        return 1;
    const std::uint64_t remoteId = remote.rest.toULongLong();
    const std::uint64_t checkedId = checkedRemote.rest.toULongLong();

    struct Scenario
    {
        const char *name;
        std::function<void(std::vector<double> &)> run;
        std::vector<qint64> processes; // taking part besides this one
    };
    const qint64 self = QCoreApplication::applicationPid();
    const Scenario scenarios[] = {
        {"raw ping-pong, 2 processes",
         [&](auto &v) { rawRoundTrips(direct, perRound, v); },
         {echo.process.processId()}},
        {"raw through a relay, 3 processes",
         [&](auto &v) { rawRoundTrips(relayed, perRound, v); },
         {relay.process.processId(), relayedEcho.process.processId()}},
        {"hub in one process", [&](auto &v) { hubRoundTrips(inA, inB.id(), perRound, v); }, {}},
        {"hub over sockets, 2 processes",
         [&](auto &v) { hubRoundTrips(host, remoteId, perRound, v); },
         {remote.process.processId()}},
        {"the same, identity per packet",
         [&](auto &v) { hubRoundTrips(host, checkedId, perRound, v); },
         {checkedRemote.process.processId()}},
        {"pipe connection, 2 processes",
         [&](auto &v) { pipePlain.runOnReader(perRound, v); },
         {pipeEchoPlain.process.processId()}},
        {"pipe connection, identity per packet",
         [&](auto &v) { pipeChecked.runOnReader(perRound, v); },
         {pipeEchoChild.process.processId()}},
        {"pipe, handed to a waiting thread",
         [&](auto &v) { pipePlain.runHandedOver(perRound, v); },
         {pipeEchoPlain.process.processId()}},
        {"pipe, identity, handed to a waiting thread",
         [&](auto &v) { pipeChecked.runHandedOver(perRound, v); },
         {pipeEchoChild.process.processId()}},
    };
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, long> switches;
    for (int round = 0; round < rounds; ++round) {
        for (const Scenario &scenario : scenarios) {
            long before = contextSwitches(self);
            for (const qint64 pid : scenario.processes)
                before += contextSwitches(pid);
            scenario.run(samples[scenario.name]);
            long after = contextSwitches(self);
            for (const qint64 pid : scenario.processes)
                after += contextSwitches(pid);
            switches[scenario.name] += after - before;
        }
    }
    std::printf("Round trips of a %zu-byte request (10th, 50th and 90th percentile of %d per scenario, microseconds;\n"
                "context switches per round trip in all processes taking part)\n",
                PayloadSize, perRound * rounds);
    const double reference = percentile(samples[scenarios[0].name], 0.5);
    const double relayed3 = percentile(samples[scenarios[1].name], 0.5);
    const double hubPlain = percentile(samples[scenarios[3].name], 0.5);
    for (const Scenario &scenario : scenarios) {
        const auto &v = samples[scenario.name];
        const double median = percentile(v, 0.5);
        std::printf("  %-42s p10 %7.1f   median %7.1f   p90 %7.1f   %4.1f switches   %5.2f x raw ping-pong\n",
                    scenario.name, percentile(v, 0.1), median, percentile(v, 0.9),
                    double(switches[scenario.name]) / double(perRound * rounds), median / reference);
    }
    std::printf("  hub over sockets: %.2f x the relay (goal <= 1.2); identity per packet: %.2f x the plain hub trip; "
                "pipe connection with identity: %.2f x raw ping-pong (goal <= 2; handed to a waiting thread: %.2f x)\n",
                hubPlain / relayed3, percentile(samples[scenarios[4].name], 0.5) / hubPlain,
                percentile(samples[scenarios[6].name], 0.5) / reference,
                percentile(samples[scenarios[8].name], 0.5) / reference);

    // Idle: the hosting peer and the remote peer stay connected and do nothing for 10 s.
    const double selfBefore = cpuSecondsOf(0);
    const double remoteBefore = cpuSecondsOf(remote.process.processId());
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    const double selfUsed = cpuSecondsOf(0) - selfBefore;
    const double remoteUsed = cpuSecondsOf(remote.process.processId()) - remoteBefore;
    std::printf("Idle for 10 s, CPU time: hosting process %.3f s (%.2f %% of a core; it also holds the\n"
                "  in-process pair and a second socket peer), answering process %.3f s (%.2f %% of a core)\n",
                selfUsed, selfUsed * 10, remoteUsed, remoteUsed * 10);
    ::close(direct);
    ::close(relayed);
    return 0;
}
