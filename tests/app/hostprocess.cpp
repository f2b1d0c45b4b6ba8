/*
 * Prepares a child process whose folders all lie below the given ones, then talks to it through
 * its standard output. The constructor only collects the environment and the process options;
 * start() hands them over, so setEnvironment() has an effect only before start(). Both finish() on
 * time-out and the destructor kill a child that still runs, so a hanging host does not outlive its
 * test.
 */
#include "hostprocess.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>

HostProcess::HostProcess(const QString &role, const QString &home, const QString &runtimeFolder)
    : m_environment(QProcessEnvironment::systemEnvironment())
    , m_process(std::make_unique<QProcess>())
{
    QDir().mkpath(home + QStringLiteral("/tmp"));
    QDir().mkpath(runtimeFolder);
    // XDG_RUNTIME_DIR has to be open to its owner alone (0700), while mkpath() follows the umask
    // and usually grants others access too.
    QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.insert(QStringLiteral("ORV_HOST_ROLE"), role);
    m_environment.insert(QStringLiteral("ORVANE_ROOT"), home);
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    m_environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Inherited values would lead the child to the real user's folders, so they are dropped.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS"})
        m_environment.remove(QString::fromLatin1(name));
    m_process->setProgram(program());
    // Crashing hosts leave no core files behind.
    m_process->setChildProcessModifier([] {
        // Runs in the child between fork and exec, where only async-signal-safe calls are allowed.
        // The limit survives exec and does not touch the test process.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
}

HostProcess::~HostProcess()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString HostProcess::program()
{
    return QStringLiteral(ORV_APPHOST);
}

QString HostProcess::runtimeRoot()
{
    static const QTemporaryDir folder(QStringLiteral("/tmp/orv-run-XXXXXX"));
    return folder.path();
}

void HostProcess::start(const QStringList &arguments)
{
    m_process->setProcessEnvironment(m_environment);
    m_process->setArguments(arguments);
    m_process->start();
}

QByteArray HostProcess::readLine(int timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!m_process->canReadLine()) {
        // A wait that brings only part of a line goes round again with the time left: a piece
        // after 3000 of 10000 ms leaves 7000. When the wait fails, a complete line may still be
        // buffered, hence the second canReadLine().
        if (deadline.hasExpired() || !m_process->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return m_process->canReadLine() ? m_process->readLine().chopped(1) : QByteArray();
    }
    return m_process->readLine().chopped(1);
}

bool HostProcess::finish(int timeout)
{
    // waitForFinished() also returns false for a process that has already ended, so without the
    // state check a quick child would count as timed out.
    if (m_process->state() == QProcess::NotRunning || m_process->waitForFinished(timeout))
        return true;
    m_process->kill();
    m_process->waitForFinished(5000);
    return false;
}
