// A second process for the transport tests. It prints "ready" (with its peer id where it has
// one) on stdout once it is set up, and ends when its stdin closes.
//   listen ID   listens at the pipe and echoes every packet of every client
//   connect ID  connects to the pipe and sends one packet "hello"
//   hub ID      a peer that hosts the broker at the pipe and echoes requests
//   peer ID     a peer that only connects to the broker at the pipe and echoes requests
//   exec ID PROGRAM  connects to the pipe, sends the packet "1", waits for any answer and then
//                    runs PROGRAM in its place ("send-fd FD"), passing the connection on to it
//   send-fd FD  sends the packet "2" on the open connection FD
//   listen-then-exec ID PROGRAM ARGS...
//               listens at the pipe, then runs PROGRAM in its place; a child it made before
//               keeps the pipe, takes its clients one after the other and echoes their bytes
#include "common/transport/localendpoint.h"
#include "common/transport/pipelistener.h"
#include "common/transport/pipetransport.h"
#include "platform/localpipe.h"
#include "tests/support/linkpeer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <list>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace xqj::common::transport;

namespace {

void ready(const std::string &extra = {})
{
    std::printf("ready%s%s\n", extra.empty() ? "" : " ", extra.c_str());
    std::fflush(stdout);
}

// One packet of one byte, written whole on a connected socket.
bool sendByte(int fd, char byte)
{
    const char packet[5] = {0, 0, 0, 1, byte};
    return ::send(fd, packet, sizeof packet, MSG_NOSIGNAL) == ssize_t(sizeof packet);
}

// The listener whose process then becomes another program: the kernel still names that process
// as the one at the other end of the pipe.
int listenThenExec(const char *id, char **program)
{
    std::unique_ptr<platform::PipeServer> server = platform::PipeServer::create(id);
    if (!server)
        return 2;
    if (::fork() == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ready();
        platform::PipeCancel cancel;
        for (;;) {
            platform::PipeHandle client;
            if (server->accept(client, cancel) != platform::PipeServer::Accept::Client)
                ::_exit(0);
            char buffer[4096];
            std::size_t got = 0;
            while (platform::readPipe(client, buffer, sizeof buffer, got, cancel) == platform::PipeIo::Done
                   && got > 0) {
                const platform::PipeBuffer echo{buffer, got};
                if (platform::writePipeNow(client, &echo, 1) < 0)
                    break;
            }
        }
    }
    ::execv(program[0], program);
    return 5;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::string(argv[1]) == "listen-then-exec")
        return listenThenExec(argv[2], argv + 3);
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const std::string id = argv[2];

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });

    std::mutex mutex;
    std::list<std::unique_ptr<LocalConnection>> clients;
    std::unique_ptr<PipeListener> listener;
    std::unique_ptr<PipeTransport> connection;
    std::unique_ptr<LinkPeer> peer;

    if (mode == "listen") {
        listener = std::make_unique<PipeListener>(id, [&](ConnectionFactory factory) {
            // The reader may deliver before the connection is stored: it waits for the slot.
            struct Slot
            {
                std::mutex mutex;
                LocalConnection *connection = nullptr;
            };
            auto slot = std::make_shared<Slot>();
            Callbacks callbacks;
            callbacks.onPacket = [slot](Bytes packet) {
                std::lock_guard lock(slot->mutex);
                slot->connection->send(std::move(packet));
            };
            std::lock_guard slotLock(slot->mutex);
            std::lock_guard lock(mutex);
            clients.push_back(factory(std::move(callbacks)));
            slot->connection = clients.back().get();
        });
        ready();
    } else if (mode == "connect") {
        connection = std::make_unique<PipeTransport>(id, PipeTransport::Mode::Client, Callbacks{});
        connection->send(Bytes{'h', 'e', 'l', 'l', 'o'});
        ready();
    } else if (mode == "hub" || mode == "peer") {
        peer = std::make_unique<LinkPeer>(std::make_unique<LocalEndpoint>(id, mode == "hub", nullptr, nullptr));
        peer->setEcho(true);
        auto *timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, &app, [&, timer] {
            if (peer->registered()) {
                timer->stop();
                ready(std::to_string(peer->id()));
            }
        });
        timer->start(5);
        // The echoes are all that is needed; keep the record from growing.
        peer->setOnMessage([&](const LinkPeer::TransportMessage &) { peer->received.clear(); });
    } else if (mode == "exec" && argc >= 4) {
        const int fd = platform::openPipe(id).release();
        if (fd < 0 || !sendByte(fd, '1'))
            return 3;
        pollfd answer{fd, POLLIN, 0};
        char byte;
        if (::poll(&answer, 1, 20000) != 1 || ::recv(fd, &byte, 1, 0) != 1 || ::fcntl(fd, F_SETFD, 0) != 0)
            return 3;
        ::execl(argv[3], argv[3], "send-fd", std::to_string(fd).c_str(), static_cast<char *>(nullptr));
        return 3;
    } else if (mode == "send-fd") {
        if (!sendByte(std::stoi(id), '2'))
            return 3;
        ready();
    } else {
        return 2;
    }

    const int result = app.exec();
    peer.reset();
    connection.reset();
    listener.reset();
    std::lock_guard lock(mutex);
    clients.clear();
    return result;
}
