#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// The program's test host (apphost.cpp) as a child process with its own "computer":
// scratch root, private runtime folder and temporary folder below a given folder.
class HostProcess
{
public:
    HostProcess(const QString &role, const QString &home, const QString &runtimeFolder);
    ~HostProcess();

    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    void start(const QStringList &arguments = {});
    // The next line of standard output without its line feed; empty on time-out or end.
    QByteArray readLine(int timeout = 10000);
    // Waits for the end; false on time-out (the process is killed then).
    bool finish(int timeout = 10000);

    QProcess &process() { return *m_process; }

    static QString program();
    // A folder for private runtime folders below /tmp: socket paths have at most 107 bytes,
    // which a runtime folder deep in the build tree could exceed. Removed at exit.
    static QString runtimeRoot();

private:
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
};
