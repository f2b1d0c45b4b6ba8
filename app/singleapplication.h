#pragma once

#include <QApplication>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLockFile>

#include <memory>
#include <utility>

class QLocalServer;
class QLocalSocket;

// One primary instance per user and program file; later instances may run and pass
// messages to the primary.
//
// The primary holds a lock file and serves a local socket, both in the user's private
// runtime folder (mode 0700; the socket 0600). A lock left behind by a process that died
// (even by SIGKILL) is taken over by the next start. A later instance connects to the
// primary, retrying until the time-out so that it also reaches a primary that is still
// starting, and sends its messages over one connection: each message arrives whole and
// in order, emitted as receivedMessage on the primary's main thread.
//
// When the runtime folder or the lock cannot be set up, the process ends with exit code 1.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    enum class SendMode {
        NonBlocking,           // returns once the message is written
        BlockUntilPrimaryExit, // also waits until the primary closes the connection
    };

    // allowSecondary: later instances run (and may send messages); otherwise they end with 0.
    // timeout: milliseconds a later instance keeps trying to reach the primary.
    // userData: distinguishes otherwise equal programs.
    SingleApplication(int &argc, char **argv, bool allowSecondary = false, int timeout = 1000,
                      const QString &userData = {});
    ~SingleApplication() override;

    bool isPrimary() const { return m_primary; }
    bool isSecondary() const { return !m_primary; }
    // 0 for the primary; the process id for a later instance.
    quint32 instanceId() const;

    // Sends one message to the primary; false when it could not be written within timeout ms.
    // Only a later instance sends.
    bool sendMessage(const QByteArray &message, int timeout = 100, SendMode mode = SendMode::NonBlocking);

    // The socket the primary serves (for tests and diagnostics).
    QString serverPath() const { return m_socketPath; }

signals:
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    struct Peer
    {
        QByteArray buffer;
        quint32 instanceId = 0;
        bool greeted = false;
    };

    bool becomePrimaryOrSecondary(const QString &folder, const QString &key);
    bool listen();
    bool connectToPrimary(int timeout);
    void acceptConnections();
    void readPeer(QLocalSocket *socket);

    bool m_primary = false;
    int m_timeout;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_socket = nullptr; // a later instance's connection to the primary
    bool m_greetingSent = false;
    QHash<QLocalSocket *, Peer> m_peers;
    QList<std::pair<quint32, QByteArray>> m_pending; // received, not yet emitted
    bool m_emitting = false;
};
