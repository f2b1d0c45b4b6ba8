/*
 * Turns a browser request that carries a query into a verificationReceived signal and then stops
 * listening. Each new socket gets its own timer: bytes lead to onBytesReady(), silence leads to
 * closeServer(), and both end in the two-argument closeServer(), which emits serverClosed. The
 * count of requests without a query, m_tries, belongs to the server and not to one connection. The
 * state is compared only if setSentState() was called before the redirect arrives.
 */
#include "account/o2replyserver.h"

#include "account/accountlog.h"
#include "account/servicesettings.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

O2ReplyServer::O2ReplyServer(QObject *parent)
    : QTcpServer(parent)
    , m_allowedOrigins(ServiceSettings::allowedOrigins())
{
    connect(this, &QTcpServer::newConnection, this, &O2ReplyServer::onIncomingConnection);
}

QString O2ReplyServer::originOf(const QByteArray &request)
{
    QString origin;
    const QStringList lines = QString::fromLatin1(request).split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        // The last matching line wins, and no match gives an empty string. The prefix goes
        // together with its blank because onBytesReady() compares the rest exactly.
        if (line.startsWith(QLatin1String("Origin"), Qt::CaseInsensitive)) {
            origin = line;
            origin.remove(QStringLiteral("Origin: "), Qt::CaseInsensitive);
        }
    }
    return origin;
}

QByteArray O2ReplyServer::preflightAnswer(const QString &origin)
{
    return "HTTP/1.0 200 OK \r\n"
           "Content-Type: text/html; charset=\"utf-8\"\r\n"
           "Access-Control-Allow-Origin: "
        + origin.toLatin1()
        + "\r\n"
          "Access-Control-Allow-Methods: GET\r\n"
          "Access-Control-Allow-Private-Network: true\r\n"
          "\r\n";
}

void O2ReplyServer::onIncomingConnection()
{
    QTcpSocket *socket = nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QTcpSocket::readyRead, this, &O2ReplyServer::onBytesReady, Qt::UniqueConnection);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket owns the timer, so both are deleted together and closeServer() can find the
    // socket as the timer's parent.
    auto *timer = new QTimer(socket);
    timer->setObjectName(QStringLiteral("timeoutTimer"));
    timer->setSingleShot(true);
    timer->setInterval(m_timeout * 1000);
    connect(timer, &QTimer::timeout, this, qOverload<>(&O2ReplyServer::closeServer));
    // Each arrival of bytes starts the wait afresh: with m_timeout at 15, the server closes after
    // 15000 ms without data.
    connect(socket, &QTcpSocket::readyRead, timer, qOverload<>(&QTimer::start));
    timer->start();
}

void O2ReplyServer::onBytesReady()
{
    if (!isListening())
        return;
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket) {
        qCWarning(lcAccount) << "O2ReplyServer::onBytesReady: No socket available";
        return;
    }
    QByteArray data = socket->readAll();
    const QString origin = originOf(data);
    // An unlisted origin gets no answer and does not count as a try.
    if (!m_allowedOrigins.contains(origin))
        return;

    const QString requestLine = QString::fromLatin1(data).section(QStringLiteral(" HTTP/1.1"), 0, 0);
    if (requestLine.startsWith(QLatin1String("OPTIONS"))) {
        socket->write(preflightAnswer(origin));
        socket->flush();
        // Only this socket closes after a preflight; the server keeps listening for the GET that
        // follows.
        socket->close();
        return;
    }

    QByteArray reply = "HTTP/1.0 200 OK \r\n"
                       "Content-Type: text/html; charset=\"utf-8\"\r\n"
                       "Access-Control-Allow-Origin: "
        + origin.toLatin1() + "\r\n"
        + QStringLiteral("Content-Length: %1\r\n\r\n").arg(m_replyContent.size()).toLatin1() + m_replyContent;
    socket->write(reply);
    socket->flush();

    const QMap<QString, QString> params = parseQueryParams(&data);
    if (!params.isEmpty()) {
        // With no state set, any query is accepted. On a mismatch the server still closes with
        // true, but verificationReceived is not emitted.
        if (!m_sentState.isEmpty() && params.value(QStringLiteral("state")) != m_sentState) {
            qCInfo(lcAccount) << "O2ReplyServer: dropped a redirect whose state does not match";
            closeServer(socket, true);
            return;
        }
        closeServer(socket, true);
        Q_EMIT verificationReceived(params);
        return;
    }
    // With m_callbackTries at 3, three requests without a query are let through and the fourth
    // closes the server.
    if (m_tries < m_callbackTries) {
        ++m_tries;
        return;
    }
    m_tries = 0;
    qCWarning(lcAccount) << "O2ReplyServer::onBytesReady: No query params found, maximum callbacks received";
    closeServer(socket, false);
}

QMap<QString, QString> O2ReplyServer::parseQueryParams(QByteArray *data)
{
    // "GET /?code=a%2Fb&state=x HTTP/1.1" is cut to "/?code=a%2Fb&state=x" and gives code "a/b"
    // and state "x". A repeated name keeps its last value.
    QString line = QString::fromLatin1(data->left(data->indexOf("\r\n") < 0 ? data->size() : data->indexOf("\r\n")));
    line.remove(QStringLiteral("GET "));
    line.remove(QStringLiteral("HTTP/1.1"));
    line.remove(QStringLiteral("\r\n"));
    const QUrl url(QStringLiteral("http://localhost") + line.trimmed());
    QMap<QString, QString> result;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    for (const auto &item : items)
        result.insert(QUrl::fromPercentEncoding(item.first.trimmed().toLatin1()),
                      QUrl::fromPercentEncoding(item.second.trimmed().toLatin1()));
    return result;
}

void O2ReplyServer::closeServer(QTcpSocket *socket, bool hasparameters)
{
    // Keeps serverClosed to one emission for each time the server listens.
    if (!isListening())
        return;
    if (!socket) {
        // Without a socket, sender() tells whether a timeout is the cause; if it is no timer, only
        // the listening ends.
        if (auto *timer = qobject_cast<QTimer *>(sender())) {
            qCWarning(lcAccount) << "O2ReplyServer::closeServer: Closing due to timeout";
            timer->stop();
            socket = qobject_cast<QTcpSocket *>(timer->parent());
            timer->deleteLater();
        }
    }
    if (socket) {
        if (auto *timer = socket->findChild<QTimer *>(QStringLiteral("timeoutTimer")))
            timer->stop();
        socket->close();
    }
    close();
    Q_EMIT serverClosed(hasparameters);
}

void O2ReplyServer::closeServer(QTcpSocket *socket)
{
    closeServer(socket, false);
}

void O2ReplyServer::closeServer()
{
    closeServer(nullptr, false);
}
