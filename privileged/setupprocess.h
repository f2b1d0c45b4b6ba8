#pragma once

#include "privileged/useraccess.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <thread>

class QSocketNotifier;
class QTimer;

// One setup or uninstaller run for a client.
//
// The program and its signature are opened with the served user's rights, so the helper reads
// nothing the user could not read himself. Before anything is copied, the program's size must
// be within a bound and leave room on the disk, and its signature file must name the expected
// signer with the setup signing usage. Then, on a thread of its own, the program is copied
// into a folder that only the helper may write, its signature is checked on that copy, and the
// copy runs: argument vector as given, no shell, its own process group, standard input from
// /dev/null. A user can therefore not swap the file between the check and the start, and the
// helper's event loop never waits for a client's file. The copy is removed when the process
// has ended; a kill or the end of the object stops a copy or check at once.
class SetupProcess : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString setupFolder;
        QString trustAnchorFile;
        QString signerName;
        ServedUser user;
        qint64 maxBytes = 0;
    };

    explicit SetupProcess(QObject *parent = nullptr);
    // A process that still runs is killed with its group; a preparation is stopped.
    ~SetupProcess() override;

    // Prepares and starts the run; finished follows in every case, false for every refusal and
    // failure (the reason goes to the log).
    void start(const QString &program, const QStringList &arguments, const Settings &settings);
    bool isRunning() const { return m_pid > 0; }
    // Kills the process and its group, or stops its preparation; finished follows.
    void kill();

    // Removes copies that an earlier run left behind (a crash) from the setup folder.
    static void removeLeftovers(const QString &setupFolder);

Q_SIGNALS:
    // succeeded: the process exited normally with exit code 0.
    void finished(bool succeeded);

private:
    struct Prepared;
    void prepare(const QString &program, const Settings &settings);
    void launch(const Prepared &prepared);
    void fail(const QString &why);
    void reap(bool wait);
    void removeCopy();

    QString m_program;
    QStringList m_arguments;
    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_folderFd = -1;
    QByteArray m_copyName;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::jthread> m_preparation; // joined when reset or when the run's object goes
    bool m_ended = false;
};
