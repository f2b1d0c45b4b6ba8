// A client of the install helper in a process of its own, for the checks of who may connect.
//   SOCKET              connects, sends "cancelinstall" and prints "result N", "closed" or
//                       "unreachable"
//   --relay SOCKET      connects and passes bytes on: standard input to the helper, the
//                       helper's bytes to standard output; ends when the helper closes
//   --exec-after SOCKET HEX [--keep] PROGRAM ARGS...
//                       connects, sends the bytes given in hexadecimal and then runs PROGRAM in
//                       its place (exec). The connection is passed on through the exec; with
//                       --keep it is close-on-exec instead and a child keeps it, printing
//                       "closed" once the helper closes it
#include "base/installhelperprotocol.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int execAfter(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    const bool keep = std::strcmp(argv[4], "--keep") == 0;
    const int programAt = keep ? 5 : 4;
    if (programAt >= argc)
        return 2;
    const QByteArray request = QByteArray::fromHex(argv[3]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | (keep ? SOCK_CLOEXEC : 0), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[2], sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 3;
    // The helper may have closed the connection already; the exec goes on all the same.
    [[maybe_unused]] const ssize_t sent = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    if (keep && ::fork() == 0) {
        char buffer[64];
        while (::read(fd, buffer, sizeof buffer) > 0) {}
        std::printf("closed\n");
        std::fflush(stdout);
        ::_exit(0);
    }
    ::execv(argv[programAt], argv + programAt);
    return 5;
}

int relay(QCoreApplication &app, const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return 3;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            socket.disconnectFromServer();
            return;
        }
        socket.write(buffer, count);
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, &app, [&] {
        const QByteArray bytes = socket.readAll();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t written = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
            if (written <= 0)
                return;
            done += written;
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], "--exec-after") == 0)
        return execAfter(argc, argv);
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--relay") == 0)
        return relay(app, QString::fromLocal8Bit(argv[2]));
    QTextStream out(stdout);
    if (argc < 2)
        return 2;
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    if (!socket.waitForConnected(5000)) {
        out << "unreachable\n";
        return 0;
    }
    socket.write(installhelper::encodeRequest(installhelper::makeTextRequest(installhelper::cancelInstallCommand)));
    QByteArray received;
    QObject::connect(&socket, &QLocalSocket::readyRead, &app, [&] {
        received += socket.readAll();
        if (received.size() >= 4)
            app.quit();
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, &QCoreApplication::quit);
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    app.exec();
    if (received.size() >= 4)
        out << "result " << qFromBigEndian<qint32>(received.constData()) << "\n";
    else
        out << "closed\n";
    return 0;
}
