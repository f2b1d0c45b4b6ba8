/*
 * Runs one child process at a time and learns of its end through the event loop, from a process
 * descriptor where the kernel offers one and otherwise from a timer. Both ways lead to reap(),
 * which collects the exit status, clears the state and only then emits ended(), so isRunning() is
 * already false in the connected slots.
 */
#include "app/helperlauncher.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

HelperLauncher::HelperLauncher(QObject *parent)
    : QObject(parent)
{}

HelperLauncher::~HelperLauncher()
{
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

bool HelperLauncher::declinedByUser(int exitCode, bool throughPkexec)
{
    // Without pkexec, 126 and 127 are the program's own exit codes and say nothing about the user.
    return throughPkexec && (exitCode == 126 || exitCode == 127);
}

bool HelperLauncher::start(const QString &program, const QStringList &arguments)
{
    if (isRunning() || program.isEmpty())
        return false;
    // argv only borrows these bytes, so storage is filled before the first pointer is taken and
    // must live until the spawn call returns.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &value : storage)
        argv.push_back(value.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A child inherits the signal mask of the thread that starts it; the empty mask keeps signals
    // blocked here from staying blocked there.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return false;
    m_pid = pid;

    m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (m_pidFd >= 0) {
        m_notifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &HelperLauncher::reap);
    } else {
        // Without a process descriptor the end is noticed up to about a second late.
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, &HelperLauncher::reap);
        m_poll->start(1000);
    }
    return true;
}

void HelperLauncher::reap()
{
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    // Zero means that the child still runs, the usual case on a timer tick; everything stays in
    // place for the next call.
    if (done == 0)
        return;
    m_pid = -1;
    delete std::exchange(m_notifier, nullptr);
    delete std::exchange(m_poll, nullptr);
    if (m_pidFd >= 0)
        ::close(std::exchange(m_pidFd, -1));
    // A failed waitpid also reports -1; a normal exit with code 126 reports 126.
    Q_EMIT ended(done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}
