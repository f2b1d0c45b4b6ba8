#include "privileged/setupprocess.h"

#include "platform/codesignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

Q_LOGGING_CATEGORY(lcSetup, "orv.installhelper.setup")

namespace {

constexpr char copyPrefix[] = "setup-";

QString systemError(const char *what, int error = errno)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// The helper's own folder: made when missing, owned by the helper, reachable by it alone.
int openSetupFolder(const QString &folder, QString *error)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        QDir().mkpath(QFileInfo(folder).path());
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *error = systemError("cannot create the setup folder");
            return -1;
        }
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        *error = systemError("cannot open the setup folder");
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    if (status.st_uid != ::geteuid() || ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        *error = QStringLiteral("the setup folder is not the helper's alone: ") + folder;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool copyContent(int from, int to)
{
    for (;;) {
        const ssize_t count = ::sendfile(to, from, nullptr, 1 << 30);
        if (count == 0)
            return true;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = ::write(to, buffer + done, size_t(count - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
    }
}

QString unquoted(const QString &program)
{
    // An uninstall command as found in an uninstall entry may stand in double quotes.
    if (program.size() >= 2 && program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
        return program.mid(1, program.size() - 2);
    return program;
}

} // namespace

SetupProcess::SetupProcess(QObject *parent)
    : QObject(parent)
{
}

SetupProcess::~SetupProcess()
{
    if (isRunning()) {
        kill();
        reap(true);
    }
    removeCopy();
}

void SetupProcess::removeLeftovers(const QString &setupFolder)
{
    QString error;
    const int fd = openSetupFolder(setupFolder, &error);
    if (fd < 0)
        return;
    const QStringList names = QDir(setupFolder).entryList({QLatin1String(copyPrefix) + QLatin1Char('*')}, QDir::Files | QDir::System);
    for (const QString &name : names)
        ::unlinkat(fd, QFile::encodeName(name).constData(), 0);
    ::close(fd);
}

SetupProcess::StartResult SetupProcess::start(const QString &programText, const QStringList &arguments,
                                              const Settings &settings, QString *error)
{
    const QString program = unquoted(programText);
    if (isRunning() || program.isEmpty() || !program.startsWith(QLatin1Char('/')) || program.contains(QChar(0))) {
        *error = QStringLiteral("not an absolute program path");
        return StartResult::CannotStart;
    }
    for (const QString &argument : arguments) {
        if (argument.contains(QChar(0))) {
            *error = QStringLiteral("an argument holds a NUL character");
            return StartResult::CannotStart;
        }
    }

    const int source = ::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (source < 0 || ::fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = systemError("cannot open the program");
        if (source >= 0)
            ::close(source);
        return StartResult::CannotStart;
    }
    m_folderFd = openSetupFolder(settings.setupFolder, error);
    if (m_folderFd < 0) {
        ::close(source);
        return StartResult::CannotStart;
    }

    m_copyName = copyPrefix + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    int copy = ::openat(m_folderFd, m_copyName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    const bool copied = copy >= 0 && copyContent(source, copy);
    const int copyError = errno;
    ::close(source);
    if (copy >= 0)
        ::close(copy);
    if (!copied) {
        *error = systemError("cannot copy the program", copyError);
        removeCopy();
        return StartResult::CannotStart;
    }
    // Reopened for reading only: a file open for writing cannot be run.
    copy = ::openat(m_folderFd, m_copyName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (copy < 0) {
        *error = systemError("cannot open the copy");
        removeCopy();
        return StartResult::CannotStart;
    }

    const platform::CodeSignature signature =
        platform::verifyCodeSignature(copy, platform::signatureFilePath(program), settings.trustAnchorFile);
    if (!signature.isValid() || signature.signerName != settings.signerName) {
        *error = signature.isValid() ? QStringLiteral("signed by ") + signature.signerName : signature.errorText;
        ::close(copy);
        removeCopy();
        return StartResult::Refused;
    }

    // Everything the child needs is made before the fork.
    const QByteArray copyPath = QFile::encodeName(settings.setupFolder) + '/' + m_copyName;
    std::vector<QByteArray> storage;
    storage.reserve(size_t(arguments.size()) + 1);
    storage.push_back(copyPath);
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &value : storage)
        argv.push_back(value.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = systemError("cannot make a pipe");
        ::close(copy);
        removeCopy();
        return StartResult::CannotStart;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != STDIN_FILENO) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
        ::syscall(SYS_execveat, copy, "", argv.data(), environ, AT_EMPTY_PATH);
        const int failure = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(report[1]);
    ::close(copy);
    if (pid < 0) {
        ::close(report[0]);
        *error = systemError("cannot start a process", forkError);
        removeCopy();
        return StartResult::CannotStart;
    }
    // Also in the parent, so a kill right after the start reaches the whole group.
    ::setpgid(pid, pid);
    int execError = 0;
    ssize_t count;
    do {
        count = ::read(report[0], &execError, sizeof execError);
    } while (count < 0 && errno == EINTR);
    ::close(report[0]);
    m_pid = pid;
    if (count == sizeof execError) {
        reap(true);
        removeCopy();
        *error = systemError("cannot run the program", execError);
        return StartResult::CannotStart;
    }

    m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (m_pidFd >= 0) {
        m_notifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { reap(false); });
    } else {
        // Kernels before 5.3: look once a second.
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, [this] { reap(false); });
        m_poll->start(1000);
    }
    qCDebug(lcSetup) << "Started" << program << "as" << pid;
    return StartResult::Started;
}

void SetupProcess::kill()
{
    if (!isRunning())
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
}

void SetupProcess::reap(bool wait)
{
    if (!isRunning())
        return;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, wait ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return;
    m_pid = -1;
    delete m_notifier;
    m_notifier = nullptr;
    delete m_poll;
    m_poll = nullptr;
    if (m_pidFd >= 0)
        ::close(std::exchange(m_pidFd, -1));
    removeCopy();
    if (wait)
        return;
    const bool succeeded = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    qCDebug(lcSetup) << "Setup ended, status" << status;
    Q_EMIT finished(succeeded);
}

void SetupProcess::removeCopy()
{
    if (m_folderFd < 0)
        return;
    if (!m_copyName.isEmpty())
        ::unlinkat(m_folderFd, m_copyName.constData(), 0);
    m_copyName.clear();
    ::close(std::exchange(m_folderFd, -1));
}
