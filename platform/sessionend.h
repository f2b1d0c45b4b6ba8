#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// The end of the user's session, or a request to end the program from outside: where the
// system would end the session, the program should leave its event loop and shut down in
// its normal order rather than be killed.
//
// Linux: SIGTERM, SIGINT and SIGHUP. The handler only writes the signal number to a pipe; the
// watcher reads it on its own thread (the main thread) and emits sessionEnding there. Each
// signal is caught once: a second one of the same kind takes its default course, so a
// shut-down that hangs can still be ended. One watcher per process; the previous handlers
// come back when it is destroyed.
namespace platform {

class SessionEndWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SessionEndWatcher(QObject *parent = nullptr);
    ~SessionEndWatcher() override;

    // False when the signals could not be caught (a second watcher, no pipe).
    bool isActive() const { return m_active; }

signals:
    void sessionEnding(int signalNumber);

private:
    void readSignals();

    bool m_active = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
