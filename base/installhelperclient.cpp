#include "base/installhelperclient.h"

#include "base/installhelperprotocol.h"
#include "platform/privilegedsocket.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <spdlog/spdlog.h>

namespace {

const QString serverName = QStringLiteral("oainstallserver");

} // namespace

InstallHelperClient::InstallHelperClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QLocalSocket(this))
{
    // Bytes are taken from the socket as they come, so none are lost when the helper closes
    // the connection right after a result; the signals go out from the event loop.
    connect(m_socket, &QLocalSocket::readyRead, this, &InstallHelperClient::readResult);
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError error) { connectionLost(int(error)); });
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        m_unreachable = false;
        flushUnsent();
    });
    m_socket->connectToServer(serverPath(), QIODevice::ReadWrite);
}

InstallHelperClient::~InstallHelperClient()
{
    m_socket->disconnect(this);
    m_socket->disconnectFromServer();
    m_socket->close();
}

QString InstallHelperClient::serverPath()
{
    return platform::privilegedSocketPath(serverName);
}

void InstallHelperClient::runInstall(const QString &program, const QStringList &arguments)
{
    send(installhelper::makeRunInstall(program, arguments), Outstanding::Setup);
}

void InstallHelperClient::cancelInstall()
{
    if (m_setups == 0) {
        // Nothing of ours runs: the helper would kill another client's setup.
        queueSignal(false);
        return;
    }
    ++m_cancelReplies;
    const QByteArray bytes = installhelper::encodeRequest(
        installhelper::makeTextRequest(installhelper::cancelInstallCommand));
    m_unsent += bytes;
    flushUnsent();
}

void InstallHelperClient::writeFile(const QString &fileName, const QByteArray &data)
{
    send(installhelper::makeWriteFile(fileName, data), Outstanding::Other);
}

void InstallHelperClient::deleteFile(const QString &fileName)
{
    send(installhelper::makeTextRequest(installhelper::deleteFileCommand, {fileName}), Outstanding::Other);
}

void InstallHelperClient::createDirectory(const QString &path)
{
    send(installhelper::makeTextRequest(installhelper::createDirCommand, {path}), Outstanding::Other);
}

void InstallHelperClient::writeVKSReg(const QString &keyName, const QString &vst64Dir, const QString &contentDir,
                                      const QString &contentVersion)
{
    send(installhelper::makeTextRequest(installhelper::writeVksRegCommand,
                                        {keyName, vst64Dir, contentDir, contentVersion}),
         Outstanding::Other);
}

void InstallHelperClient::deleteVKSReg(const QString &keyName)
{
    send(installhelper::makeTextRequest(installhelper::deleteVksRegCommand, {keyName}), Outstanding::Other);
}

void InstallHelperClient::send(const installhelper::Request &request, Outstanding kind)
{
    if (kind == Outstanding::Setup)
        ++m_setups;
    else
        ++m_others;
    m_unsent += installhelper::encodeRequest(request);
    if (m_socket->state() == QLocalSocket::UnconnectedState) {
        // A helper that was not there before may be now. A failure is reported inside this
        // call and ends the request from the event loop.
        m_socket->connectToServer(serverPath(), QIODevice::ReadWrite);
    }
    flushUnsent();
}

void InstallHelperClient::flushUnsent()
{
    if (m_unsent.isEmpty() || m_socket->state() != QLocalSocket::ConnectedState)
        return;
    const QByteArray bytes = std::exchange(m_unsent, {});
    if (m_socket->write(bytes) != bytes.size()) {
        m_socket->abort();
        connectionLost(int(QLocalSocket::UnknownSocketError));
    }
}

void InstallHelperClient::readResult()
{
    m_received += m_socket->readAll();
    pairResults();
}

void InstallHelperClient::pairResults()
{
    while (m_received.size() >= 4) {
        const qint32 result = qFromBigEndian<qint32>(m_received.constData());
        m_received.remove(0, 4);
        if (m_cancelReplies > 0 && result == Cancelled) {
            // The helper answers "cancelinstall" at once; the setup's own result follows.
            --m_cancelReplies;
            continue;
        }
        // Every request but a setup is answered at once, so those results come first.
        if (m_others > 0)
            --m_others;
        else if (m_setups > 0)
            --m_setups;
        else {
            spdlog::warn("Install helper sent a result nothing waits for: {}", result);
            continue;
        }
        queueSignal(result == Finished);
    }
}

void InstallHelperClient::connectionLost(int error)
{
    if (m_socket->isReadable())
        m_received += m_socket->readAll();
    pairResults();
    const auto socketError = QLocalSocket::LocalSocketError(error);
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        m_unreachable = socketError == QLocalSocket::ServerNotFoundError
            || socketError == QLocalSocket::ConnectionRefusedError || socketError == QLocalSocket::SocketAccessError;
    }
    // The rest of a result, and what was not written yet, belong to the lost connection.
    m_received.clear();
    m_unsent.clear();
    m_cancelReplies = 0;
    const bool outstanding = m_others > 0 || m_setups > 0;
    m_others = 0;
    m_setups = 0;
    if (outstanding)
        queueSignal(false);
}

void InstallHelperClient::queueSignal(bool succeeded)
{
    m_signals.append(succeeded);
    if (m_emitQueued)
        return;
    m_emitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_emitQueued = false;
            QPointer<InstallHelperClient> alive(this);
            while (alive && !m_signals.isEmpty()) {
                if (m_signals.takeFirst())
                    Q_EMIT finished();
                else
                    Q_EMIT cancelled();
            }
        },
        Qt::QueuedConnection);
}

void InstallHelperClient::closeHelper()
{
    QLocalSocket socket;
    const QDeadlineTimer deadline(1000);
    socket.connectToServer(serverPath(), QIODevice::ReadWrite);
    if (socket.state() == QLocalSocket::ConnectingState)
        socket.waitForConnected(int(deadline.remainingTime()));
    if (socket.state() != QLocalSocket::ConnectedState)
        return;
    socket.write(installhelper::encodeRequest(installhelper::makeTextRequest(installhelper::closeHelperCommand)));
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 0))))
            break;
    }
    // Held open, within the same time, until the helper ends the connection: it admits a
    // request only from a process that still holds its end.
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket.waitForDisconnected(int(qMax<qint64>(deadline.remainingTime(), 1)));
    socket.disconnectFromServer();
}
