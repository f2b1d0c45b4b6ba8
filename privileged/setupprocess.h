#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// One setup or uninstaller run for a client.
//
// The program is copied into a folder that only the helper may write, its signature is checked
// on that copy, and the copy runs: argument vector as given, no shell, its own process group,
// standard input from /dev/null. A user can therefore not swap the file between the check and
// the start. The copy is removed when the process has ended.
class SetupProcess : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString setupFolder;
        QString trustAnchorFile;
        QString signerName;
    };

    enum class StartResult {
        Started,
        Refused,        // no valid signature of the expected signer
        CannotStart,    // missing, unreadable, not a program
    };

    explicit SetupProcess(QObject *parent = nullptr);
    // A process that still runs is killed with its group.
    ~SetupProcess() override;

    StartResult start(const QString &program, const QStringList &arguments, const Settings &settings, QString *error);
    bool isRunning() const { return m_pid > 0; }
    // Kills the process and its group; finished follows.
    void kill();

    // Removes copies that an earlier run left behind (a crash) from the setup folder.
    static void removeLeftovers(const QString &setupFolder);

Q_SIGNALS:
    // succeeded: the process exited normally with exit code 0.
    void finished(bool succeeded);

private:
    void reap(bool wait);
    void removeCopy();

    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_folderFd = -1;
    QByteArray m_copyName;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
};
