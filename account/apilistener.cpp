/*
 * Accepts local connections and treats what one read returns as a small HTTP request. Each new
 * socket is wired to onBytesReady, which checks the origin against the configured list, then
 * either answers a preflight itself or passes a status query on by signal.
 */
#include "account/apilistener.h"

#include "account/o2replyserver.h"
#include "account/servicesettings.h"

#include <QHostAddress>
#include <QTcpSocket>

ApiListener::ApiListener(QObject *parent, quint16 port)
    : QTcpServer(parent)
    , m_allowedOrigins(ServiceSettings::allowedOrigins())
{
    connect(this, &QTcpServer::newConnection, this, &ApiListener::onIncomingConnection);
    if (!isListening())
        listen(QHostAddress(QHostAddress::LocalHost), port);
}

ApiListener::~ApiListener()
{
    close();
}

void ApiListener::onIncomingConnection()
{
    QTcpSocket *socket = nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QTcpSocket::readyRead, this, &ApiListener::onBytesReady);
    // The socket frees itself once the connection ends, so closing it is all the other code has to
    // do.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void ApiListener::onBytesReady()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!isListening() || !socket)
        return;
    const QByteArray data = socket->readAll();
    const QString origin = O2ReplyServer::originOf(data);
    if (!m_allowedOrigins.contains(origin))
        return;

    QString requestLine = QString::fromLatin1(data).section(QStringLiteral(" HTTP/1.1"), 0, 0);
    if (requestLine.startsWith(QLatin1String("OPTIONS"))) {
        socket->write(O2ReplyServer::preflightAnswer(origin));
        socket->flush();
        socket->close();
        return;
    }
    // "GET /oaclient?status HTTP/1.1" was cut to "GET /oaclient?status" above; dropping the prefix
    // leaves "status".
    requestLine.remove(QStringLiteral("GET /oaclient?"));
    if (requestLine == QLatin1String("status"))
        Q_EMIT loginStateRequested(socket, origin);
    socket->flush();
    socket->close();
}
