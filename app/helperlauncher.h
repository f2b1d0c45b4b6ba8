#pragma once

#include <QObject>
#include <QStringList>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// The install helper's process, started as a child of the program rather than detached:
// pkexec asks the user on behalf of its caller and refuses a caller that has gone, and the
// helper ends as soon as the process that started it is gone. The child is reaped when it
// ends; destroying the launcher leaves a running child alone (it ends with the program).
class HelperLauncher : public QObject
{
    Q_OBJECT
public:
    explicit HelperLauncher(QObject *parent = nullptr);
    ~HelperLauncher() override;

    // Starts program (looked up in PATH when it has no "/") with arguments, no working folder
    // of its own. False when it cannot be started.
    bool start(const QString &program, const QStringList &arguments);
    qint64 processId() const { return m_pid; }
    bool isRunning() const { return m_pid > 0; }

    // Whether an end with this exit code means that the user did not allow the helper to run:
    // pkexec's own codes for a refused or dismissed authorisation (126, 127).
    static bool declinedByUser(int exitCode, bool throughPkexec);

Q_SIGNALS:
    // The process ended: its exit code, or -1 when a signal ended it.
    void ended(int exitCode);

private:
    void reap();

    pid_t m_pid = -1;
    int m_pidFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
};
