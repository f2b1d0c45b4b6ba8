// A client of the install helper in a process of its own, for the checks of who may connect:
// connects to the socket given, sends "cancelinstall" and prints "result N", "closed" or
// "unreachable".
#include "base/installhelperprotocol.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTextStream>
#include <QTimer>
#include <QtEndian>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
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
