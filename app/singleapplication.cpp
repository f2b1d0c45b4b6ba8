#include "app/singleapplication.h"

#include "platform/systemfolders.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Wire format of a later instance's connection: a greeting of the magic "ORVSI1" and the
// instance id (4 bytes, big-endian), then one frame per message: its length (4 bytes,
// big-endian) and its bytes.
namespace {

constexpr char greetingMagic[] = "ORVSI1";
constexpr int greetingSize = 6 + 4;
constexpr quint32 maximumMessageSize = 16 * 1024 * 1024;

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

[[noreturn]] void giveUp(const char *why)
{
    std::fprintf(stderr, "Single instance: %s\n", why);
    std::exit(1);
}

} // namespace

SingleApplication::SingleApplication(int &argc, char **argv, bool allowSecondary, int timeout, const QString &userData)
    : QApplication(argc, argv)
    , m_timeout(timeout)
{
    const QString folder = platform::privateRuntimeFolder();
    if (folder.isEmpty())
        giveUp("no private runtime folder");

    // One primary per user and program file.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QFile::encodeName(QCoreApplication::applicationFilePath()));
    hash.addData(QByteArray::number(::getuid()));
    hash.addData(userData.toUtf8());
    const QString key = QStringLiteral("orv-") + QString::fromLatin1(hash.result().toHex().left(20));

    if (!becomePrimaryOrSecondary(folder, key))
        giveUp("cannot take or inspect the instance lock");

    if (m_primary) {
        if (!listen()) {
            std::fprintf(stderr, "Single instance: %s: %s\n", qPrintable(m_socketPath),
                         qPrintable(m_server->errorString()));
            std::exit(1);
        }
        return;
    }
    if (!allowSecondary)
        std::exit(0);
    connectToPrimary(m_timeout);
}

SingleApplication::~SingleApplication()
{
    if (m_socket) {
        m_socket->flush();
        m_socket->disconnectFromServer();
    }
    if (m_server) {
        m_server->close();
        QFile::remove(m_socketPath);
    }
    // The lock goes last, so a new primary never finds our socket file in its way.
    m_lock.reset();
}

quint32 SingleApplication::instanceId() const
{
    return m_primary ? 0 : quint32(QCoreApplication::applicationPid());
}

bool SingleApplication::becomePrimaryOrSecondary(const QString &folder, const QString &key)
{
    m_socketPath = folder + QLatin1Char('/') + key + QStringLiteral(".socket");
    m_lock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + key + QStringLiteral(".lock"));
    // Only a dead owner makes the lock stale, never its age: a primary may run for weeks.
    m_lock->setStaleLockTime(0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_lock->tryLock(0)) {
            m_primary = true;
            return true;
        }
        if (m_lock->error() != QLockFile::LockFailedError)
            return false;
        // A lock file that names no owner (its writer died while writing it) would block
        // every start for good; drop it once it is older than the time-out.
        qint64 pid = 0;
        QString host;
        QString application;
        if (m_lock->getLockInfo(&pid, &host, &application))
            return true;
        const QFileInfo info(folder + QLatin1Char('/') + key + QStringLiteral(".lock"));
        if (!info.exists())
            continue;
        if (info.lastModified().msecsTo(QDateTime::currentDateTime()) <= m_timeout)
            return true;
        m_lock->removeStaleLockFile();
    }
    return true;
}

bool SingleApplication::listen()
{
    // Whatever lies at the socket path belongs to a dead primary: we hold the lock.
    QFile::remove(m_socketPath);
    m_server = new QLocalServer(this);
    if (!m_server->listen(m_socketPath))
        return false;
    ::chmod(QFile::encodeName(m_socketPath).constData(), 0600);
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::acceptConnections);
    return true;
}

bool SingleApplication::connectToPrimary(int timeout)
{
    if (!m_socket)
        m_socket = new QLocalSocket(this);
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return true;
    const QDeadlineTimer deadline(qMax(timeout, 0));
    // The primary may hold the lock and not serve its socket yet: try again until the time-out.
    for (;;) {
        m_socket->connectToServer(m_socketPath);
        if (m_socket->waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0))))
            break;
        m_socket->abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(qMin<qint64>(10, deadline.remainingTime()));
    }
    m_greetingSent = false;
    return true;
}

bool SingleApplication::sendMessage(const QByteArray &message, int timeout, SendMode mode)
{
    if (m_primary || quint32(message.size()) > maximumMessageSize)
        return false;
    const QDeadlineTimer deadline(qMax(timeout, 0));
    if (!connectToPrimary(timeout))
        return false;
    QByteArray bytes;
    if (!m_greetingSent) {
        bytes += QByteArray(greetingMagic) + bigEndian(instanceId());
        m_greetingSent = true;
    }
    bytes += bigEndian(quint32(message.size())) + message;
    if (m_socket->write(bytes) != bytes.size())
        return false;
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 0))) || deadline.hasExpired())
            return m_socket->bytesToWrite() == 0;
    }
    if (mode == SendMode::BlockUntilPrimaryExit)
        m_socket->waitForDisconnected(-1);
    return true;
}

void SingleApplication::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_peers.insert(socket, Peer());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readPeer(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readPeer(socket);
            m_peers.remove(socket);
            socket->deleteLater();
        });
        readPeer(socket);
    }
}

void SingleApplication::readPeer(QLocalSocket *socket)
{
    auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    it->buffer += socket->readAll();
    QByteArray &buffer = it->buffer;
    qsizetype offset = 0;
    if (!it->greeted) {
        if (buffer.size() < greetingSize)
            return;
        if (!buffer.startsWith(greetingMagic)) {
            m_peers.erase(it);
            socket->abort();
            return;
        }
        it->instanceId = qFromBigEndian<quint32>(buffer.constData() + 6);
        it->greeted = true;
        offset = greetingSize;
    }
    bool broken = false;
    while (buffer.size() - offset >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData() + offset);
        if (length > maximumMessageSize) {
            broken = true;
            break;
        }
        if (buffer.size() - offset - 4 < qsizetype(length))
            break;
        m_pending.append({it->instanceId, buffer.mid(offset + 4, length)});
        offset += 4 + length;
    }
    buffer.remove(0, offset);
    if (broken) {
        m_peers.erase(it);
        socket->abort();
    }
    // A slot may run a nested event loop that reads more: messages still leave in order.
    if (m_emitting)
        return;
    m_emitting = true;
    while (!m_pending.isEmpty()) {
        const auto [id, message] = m_pending.takeFirst();
        emit receivedMessage(id, message);
    }
    m_emitting = false;
}
