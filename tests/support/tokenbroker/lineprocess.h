#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>

// A second process of a test that reports on its stdout line by line and ends when its stdin
// closes (the test broker and the test consumer). Waiting keeps the test's event loop running,
// so servers of the test answer meanwhile.
class LineProcess
{
public:
    explicit LineProcess(const QString &program, const QStringList &arguments = {},
                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~LineProcess() { stop(); }

    bool start()
    {
        m_process.start();
        return m_process.waitForStarted(20000);
    }

    // Waits for a line that satisfies the test, skipping the others; the line (without its
    // line feed), or none after the time-out or the end of the process.
    std::optional<QByteArray> waitForLine(const std::function<bool(const QByteArray &)> &test, int timeoutMs = 20000)
    {
        std::optional<QByteArray> found;
        QTest::qWaitFor(
            [&] {
                while (m_process.canReadLine()) {
                    const QByteArray line = m_process.readLine().chopped(1);
                    m_lines.append(line);
                    if (test(line)) {
                        found = line;
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    }
    // The rest of the next line that begins with prefix and a blank (may be empty).
    std::optional<QByteArray> waitForValue(const QByteArray &prefix, int timeoutMs = 20000)
    {
        const auto line = waitForLine([&](const QByteArray &l) { return l.startsWith(QByteArray(prefix + ' ')); },
                                      timeoutMs);
        if (!line)
            return std::nullopt;
        return line->mid(prefix.size() + 1);
    }

    // Every line read so far.
    const QList<QByteArray> &lines() const { return m_lines; }

    // Closes its stdin and waits for it to end; true when it ended normally with 0.
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        m_process.closeWriteChannel();
        if (m_process.waitForFinished(20000))
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        m_process.kill();
        m_process.waitForFinished(20000);
        return false;
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QList<QByteArray> m_lines;
};
