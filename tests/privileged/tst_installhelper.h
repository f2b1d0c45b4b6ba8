#pragma once

// The install helper against a second process: its clients and the test class; the tests are
// in tst_installhelper.cpp and tst_installhelper_setups.cpp.

#include "base/installhelperprotocol.h"
#include "platform/codesignature.h"
#include "platform/registry.h"
#include "platform/systemfolders.h"
#include "tests/support/testinstallhelper.h"
#include "tests/support/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTest>
#include <QXmlStreamReader>
#include <QtEndian>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace installhelper;
using testsupport::TestInstallHelper;

Q_DECLARE_METATYPE(installhelper::Request)

// A client of the helper on its socket: this process itself, or, where the helper serves
// another user (the elevated mode), a relay process of that user.
class Connection
{
public:
    explicit Connection(const QString &relay = QString())
        : m_relay(relay)
    {}
    ~Connection()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool open(const QString &path)
    {
        if (m_relay.isEmpty()) {
            m_socket.connectToServer(path);
            return m_socket.waitForConnected(10000);
        }
        TestInstallHelper::runAsServedUser(m_process);
        m_process.start(m_relay, {QStringLiteral("--relay"), path});
        return m_process.waitForStarted(10000);
    }
    void send(const QByteArray &bytes)
    {
        if (m_relay.isEmpty()) {
            m_socket.write(bytes);
            m_socket.waitForBytesWritten(10000);
        } else {
            m_process.write(bytes);
            m_process.waitForBytesWritten(10000);
        }
    }
    void send(const Request &request) { send(encodeRequest(request)); }
    // The next result; none when the connection closed or nothing came in time.
    std::optional<qint32> result(int milliseconds = 30000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (m_received.size() < 4) {
            m_received += readAll();
            if (m_received.size() >= 4)
                break;
            if (deadline.hasExpired() || !isOpen())
                return std::nullopt;
            waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
        }
        const qint32 value = qFromBigEndian<qint32>(m_received.constData());
        m_received.remove(0, 4);
        return value;
    }
    // True when the helper closed the connection (and sent nothing more).
    bool closedWithoutResult(int milliseconds = 20000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (isOpen() && !deadline.hasExpired()) {
            if (m_relay.isEmpty())
                m_socket.waitForDisconnected(int(qMax<qint64>(deadline.remainingTime(), 1)));
            else
                m_process.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1)));
        }
        m_received += readAll();
        return !isOpen() && m_received.isEmpty();
    }
    bool isOpen() const
    {
        return m_relay.isEmpty() ? m_socket.state() == QLocalSocket::ConnectedState
                                 : m_process.state() != QProcess::NotRunning;
    }

private:
    QByteArray readAll() { return m_relay.isEmpty() ? m_socket.readAll() : m_process.readAllStandardOutput(); }
    void waitForReadyRead(int milliseconds)
    {
        if (m_relay.isEmpty())
            m_socket.waitForReadyRead(milliseconds);
        else
            m_process.waitForReadyRead(milliseconds);
    }

    QString m_relay;
    QLocalSocket m_socket;
    QProcess m_process;
    QByteArray m_received;
};

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Waits for a process that is not our child to end.
inline bool waitForProcessEnd(qint64 pid, int milliseconds)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, milliseconds);
    ::close(fd);
    return ready == 1;
}

// A copy of file grown to size without taking disk space (its end is a hole).
inline bool sparseCopy(const QString &file, const QString &copy, qint64 size)
{
    QFile::remove(copy);
    return QFile::copy(file, copy) && QFile::resize(copy, size);
}

class tst_InstallHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileCommands_data();
    void fileCommands();
    void createDirectory_data();
    void createDirectory();
    void vksRegistry();
    void unknownAndMalformedRequests();
    void requestsInPiecesAndTogether();
    void slowHugeRequestIsCutOff();
    void setups_data();
    void setups();
    void setupsAreOpenedWithTheUsersRights_data();
    void setupsAreOpenedWithTheUsersRights();
    void cancelKillsOnlyTheLatestSetup();
    void closeHelperEndsIt();
    void endsWhenItsStarterIsGone();
    void clients_data();
    void clients();
    void clientThatExecsAfterConnecting_data();
    void clientThatExecsAfterConnecting();
    void socketIsPrivate();
    void polkitPolicyNamesTheHelper();

private:
    QString path(QString pattern) const;
    // A copy of the client host signed by signer ("-": unsigned), runnable by the user served;
    // named after the signer unless a name is given.
    QString signedClient(const QString &signer, const QString &name = QString());

    TestInstallHelper m_helper;
    QString m_stub;
    QString m_relay; // the relay of the elevated mode; empty otherwise
};
