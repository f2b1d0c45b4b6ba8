#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

// The second process of the transport tests (transporthost.cpp): started with a mode and an
// endpoint id, it reports "ready" on its stdout and ends when its stdin is closed.
class TransportHostProcess
{
public:
    explicit TransportHostProcess(const QString &program = QStringLiteral(ORV_TRANSPORTHOST))
    {
        m_process.setProgram(program);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~TransportHostProcess() { stop(); }

    // Starts the host and waits for its "ready" line; the rest of that line (a peer id), or
    // an empty text. False when it did not come up within the time-out.
    bool start(const QString &mode, const QString &endpointId, QString *rest = nullptr, int timeoutMs = 20000,
               const QStringList &more = {})
    {
        m_process.setArguments(QStringList{mode, endpointId} + more);
        m_process.start();
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return false;
            m_process.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 100))));
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (!line.startsWith(QStringLiteral("ready")))
            return false;
        if (rest)
            *rest = line.mid(5).trimmed();
        return true;
    }

    qint64 pid() const { return m_process.processId(); }
    void setEnvironment(const QProcessEnvironment &environment) { m_process.setProcessEnvironment(environment); }

    // Closes its stdin and waits for it to end.
    bool stop(int timeoutMs = 20000)
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.closeWriteChannel();
        if (m_process.waitForFinished(timeoutMs))
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
        return false;
    }

    // Ends it the hard way, as a crash would.
    void crash()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(20000);
    }

private:
    QProcess m_process;
};
