/*
 * Listens on the install helper's local socket and turns the bytes that arrive into recorded
 * requests. Each connection has its own buffer, from which whole requests are cut in the order
 * they came; each is noted in m_requests, given the reply the test has set up and then announced
 * with requestReceived(). All of this is driven by signals, so the event loop has to run for
 * anything to be read.
 */
#include "tests/support/fakeinstallhelper.h"

#include "base/installhelperprotocol.h"
#include "platform/privilegedsocket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace testsupport {

FakeInstallHelper::FakeInstallHelper(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto *buffer = new QByteArray;
            connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                for (;;) {
                    const installhelper::Decoded decoded = installhelper::decodeRequest(*buffer);
                    // Bytes may arrive in any portions: an unfinished request stays in the buffer
                    // until more data comes, and the loop takes out several that came in one read.
                    if (decoded.status != installhelper::DecodeStatus::Complete)
                        return;
                    buffer->remove(0, decoded.size);
                    QStringList words{decoded.request.command};
                    words += decoded.request.texts;
                    words += decoded.request.list;
                    if (decoded.request.command == installhelper::writeFileCommand)
                        words.append(QString::number(decoded.request.data.size()));
                    m_requests.append(words.join(QLatin1Char(' ')));
                    m_lastClient = socket;
                    // A queued code is used up even when raw bytes are sent in its place.
                    const qint32 code = m_replyCodes.isEmpty() ? m_replyCode : m_replyCodes.takeFirst();
                    if (!m_replyBytes.isEmpty())
                        socket->write(m_replyBytes);
                    else if (code != 0)
                        socket->write(installhelper::encodeResult(code));
                    Q_EMIT requestReceived();
                }
            });
        }
    });
}

FakeInstallHelper::~FakeInstallHelper()
{
    m_server.close();
}

bool FakeInstallHelper::listen()
{
    const QString path = platform::privilegedSocketPath(QStringLiteral("oainstallserver"));
    QDir().mkpath(QFileInfo(path).path());
    // A socket file left by a run that crashed would make listen() fail because the address is in
    // use.
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

} // namespace testsupport
