#include "privileged/installhelper.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QLocalSocket>

InstallHelper::InstallHelper(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName);
    if (m_server->listen(serverName))
        connect(m_server, &QLocalServer::newConnection, this, &InstallHelper::parseCommand);
}

void InstallHelper::parseCommand()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::readyRead, this, [this, client] { handleCommand(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    }
}

void InstallHelper::closeHelper()
{
    m_server->close();
    QCoreApplication::quit();
}

void InstallHelper::handleCommand(QLocalSocket *client)
{
    QDataStream in(client);
    in.setVersion(QDataStream::Qt_5_13);   // version 19
    QString command;
    in >> command;
    if (command == QLatin1String("closehelper")) {
        closeHelper();
        return;
    }
    QDataStream out(client);
    out.setVersion(QDataStream::Qt_5_13);
    out << qint32(3);
}
