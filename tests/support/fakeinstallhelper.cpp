#include "tests/support/fakeinstallhelper.h"

#include <QDataStream>
#include <QLocalSocket>

namespace testsupport {

FakeInstallHelper::FakeInstallHelper(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QDataStream in(socket);
                in.setVersion(QDataStream::Qt_5_13);
                for (;;) {
                    in.startTransaction();
                    QString command;
                    QString argument;
                    in >> command;
                    if (command == QLatin1String("deletefile") || command == QLatin1String("createdir"))
                        in >> argument;
                    if (!in.commitTransaction())
                        return;
                    m_requests.append(argument.isEmpty() ? command : command + QLatin1Char(' ') + argument);
                    if (m_replyCode != 0) {
                        QDataStream out(socket);
                        out.setVersion(QDataStream::Qt_5_13);
                        out << m_replyCode;
                    }
                }
            });
        }
    });
}

bool FakeInstallHelper::listen()
{
    QLocalServer::removeServer(QStringLiteral("oainstallserver"));
    return m_server.listen(QStringLiteral("oainstallserver"));
}

} // namespace testsupport
