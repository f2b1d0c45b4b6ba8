/*
 * Runs a signed program from a private copy that was checked after it was made. start() refuses
 * bad input and opens the setup folder, then prepare() does the slow file work on its own thread
 * and posts one outcome back to the event loop. There launch() forks and executes the copy, and
 * reap() collects the exit status and emits finished. Failures before that go through fail(),
 * which also ends in finished. m_stop is the flag both threads share: once set, it cuts the
 * preparation short and keeps launch() from starting anything.
 */
#include "privileged/setupprocess.h"

#include "platform/codesignature.h"
#include "platform/uniquefd.h"
#include "privileged/logtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

Q_LOGGING_CATEGORY(lcSetup, "orv.installhelper.setup")

namespace {

// start() names copies with this prefix and removeLeftovers() deletes by it, so both must keep
// using the same one.
constexpr char copyPrefix[] = "setup-";
// A signature file is small; anything larger is not one.
constexpr qint64 maxSignatureBytes = 1024 * 1024;
// What a copy must leave free on the setup folder's file system.
constexpr qint64 spareBytes = qint64(256) << 20;
// Also the longest stretch copied between two looks at the stop flag, so a larger block makes a
// kill slower to take effect.
constexpr size_t copyBlock = size_t(1) << 20;

// The default argument reads errno at the call, so call this before anything else can change it.
// Where a close() comes in between, the caller saves the value and passes it.
QString systemError(const char *what, int error = errno)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// The helper's own folder: made when missing, owned by the helper, reachable by it alone.
int openSetupFolder(const QString &folder, QString *error)
{
    const QByteArray native = QFile::encodeName(folder);
    // The parent folders are made only when the first mkdir fails. EEXIST is accepted because the
    // open and fstat below decide whether what stands there will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        QDir().mkpath(QFileInfo(folder).path());
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *error = systemError("cannot create the setup folder");
            return -1;
        }
    }
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. Owner and mode are then
    // checked on this descriptor, and the copy is later created, reopened and removed relative to
    // it, so a renamed path cannot lead those steps elsewhere.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status = {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        *error = systemError("cannot open the setup folder");
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // Another owner is refused outright, while a mode that is too open is narrowed: 0755 & 077
    // gives 055, so fchmod sets 0700.
    if (status.st_uid != ::geteuid() || ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        *error = QStringLiteral("the setup folder is not the helper's alone: ") + folder;
        ::close(fd);
        return -1;
    }
    return fd;
}

// write() may take only part of the data, so the loop goes on from what was taken. A result of 0
// counts as failure, or the loop could spin forever.
bool writeAll(int fd, const char *data, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
}

// Copies exactly `size` bytes (what the file held when it was looked at: bytes appended later
// are not taken), block by block, looking at stop between blocks.
bool copyContent(int from, int to, qint64 size, const std::atomic<bool> &stop, QString *error)
{
    qint64 done = 0;
    bool plain = false;
    std::vector<char> buffer;
    while (done < size) {
        if (stop.load()) {
            *error = QStringLiteral("stopped");
            return false;
        }
        // The last block is cut to what remains: 2.5 MiB is copied as 1, 1 and 0.5 MiB.
        const size_t wanted = size_t(qMin<qint64>(size - done, qint64(copyBlock)));
        ssize_t count = -1;
        if (!plain) {
            count = ::sendfile(to, from, nullptr, wanted);
            // sendfile does not work between all file systems. It moves both file offsets as it
            // copies, so the read and write path can take over at the same position without
            // starting again.
            if (count < 0 && (errno == EINVAL || errno == ENOSYS)) {
                plain = true;
                continue;
            }
        } else {
            buffer.resize(copyBlock);
            count = ::read(from, buffer.data(), wanted);
            if (count > 0 && !writeAll(to, buffer.data(), size_t(count))) {
                *error = systemError("cannot write the copy");
                return false;
            }
        }
        // Nothing was transferred, so done stays as it is and the next round looks at the stop
        // flag before trying again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            *error = systemError("cannot copy the program");
            return false;
        }
        // End of file before size bytes were copied. Without this check the loop would never end,
        // as done would stop growing.
        if (count == 0) {
            *error = QStringLiteral("the program became shorter while it was copied");
            return false;
        }
        done += count;
    }
    return true;
}

QString unquoted(const QString &program)
{
    // An uninstall command as found in an uninstall entry may stand in double quotes.
    if (program.size() >= 2 && program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
        return program.mid(1, program.size() - 2);
    return program;
}

// An empty result means accepted. Validity comes first, because the signer's name and usage are
// worth comparing only in a valid signature. prepare() asks twice: once before copying and once
// for the finished copy.
QString signatureVerdict(const platform::CodeSignature &signature, const QString &signerName)
{
    if (!signature.isValid())
        return signature.errorText;
    if (signature.signerName != signerName)
        return QStringLiteral("signed by ") + signature.signerName;
    if (!signature.signsSetups)
        return QStringLiteral("signed by ") + signature.signerName + QStringLiteral(", but not as a setup");
    return {};
}

} // namespace

// What the preparation thread hands to the event loop. The queued call captures it by value, and
// the shared_ptr lets those copies refer to one open descriptor.
struct SetupProcess::Prepared
{
    QString error;                            // empty when prepared
    std::shared_ptr<platform::UniqueFd> copy; // the checked copy, open read-only
    QByteArray copyPath;
};

SetupProcess::SetupProcess(QObject *parent)
    : QObject(parent)
{}

SetupProcess::~SetupProcess()
{
    // The flag must be set before the reset, which joins the thread: otherwise the destructor
    // would wait for the whole copy and check. The join in turn must come before removeCopy(),
    // since the thread uses m_folderFd. reap(true) collects the killed process without emitting
    // finished.
    m_stop->store(true);
    m_preparation.reset();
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
    // Matches every name with the prefix, including the copy of a run still under way in this
    // folder, so call it only while there is none.
    const QStringList names =
        QDir(setupFolder).entryList({QLatin1String(copyPrefix) + QLatin1Char('*')}, QDir::Files | QDir::System);
    for (const QString &name : names)
        ::unlinkat(fd, QFile::encodeName(name).constData(), 0);
    ::close(fd);
}

void SetupProcess::fail(const QString &why)
{
    qCWarning(lcSetup).noquote() << "Setup not run:" << logText(m_program) << "-" << why;
    removeCopy();
    m_ended = true;
    // Always from the event loop, so the caller has connected to it.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT finished(false); }, Qt::QueuedConnection);
}

void SetupProcess::start(const QString &programText, const QStringList &arguments, const Settings &settings)
{
    m_program = unquoted(programText);
    // A NUL would end the path early once it is passed to open() as a C string, and a file other
    // than the one named would be opened.
    if (m_ended || isRunning() || m_preparation || !m_program.startsWith(QLatin1Char('/'))
        || m_program.contains(QChar(0))) {
        fail(QStringLiteral("not an absolute program path"));
        return;
    }
    // The same holds for argv: text after a NUL would silently be lost to the program.
    for (const QString &argument : arguments) {
        if (argument.contains(QChar(0))) {
            fail(QStringLiteral("an argument holds a NUL character"));
            return;
        }
    }
    QString error;
    m_folderFd = openSetupFolder(settings.setupFolder, &error);
    if (m_folderFd < 0) {
        fail(error);
        return;
    }
    m_arguments = arguments;
    // The name has up to 16 hexadecimal digits, for example "setup-ff" for 255. It must be set
    // before the thread starts, because prepare() reads it there. The thread gets its own copies
    // of program and settings, as the caller's may be gone before it ends.
    m_copyName = copyPrefix + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    m_preparation.emplace([this, program = m_program, settings] { prepare(program, settings); });
}

// On the preparation thread: reads only its arguments and the members set before it started.
void SetupProcess::prepare(const QString &program, const Settings &settings)
{
    const std::atomic<bool> &stop = *m_stop;
    Prepared prepared;
    // Every way out of prepare() calls this once, as its last step. The posted call runs on the
    // object's thread, where reset() joins a thread that has nothing left to do but return. Only
    // then may fail() close the folder or launch() go on.
    const auto report = [this, &prepared] {
        QMetaObject::invokeMethod(
            this,
            [this, prepared] {
                m_preparation.reset();
                if (!prepared.error.isEmpty()) {
                    fail(prepared.error);
                    return;
                }
                launch(prepared);
            },
            Qt::QueuedConnection);
    };

    const QByteArray path = QFile::encodeName(program);
    int failure = 0;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The fstat below then refuses both, looking at
    // the opened file and not at the path again.
    const platform::UniqueFd source(openAsUser(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, settings.user, &failure));
    struct stat status = {};
    if (source.get() < 0) {
        prepared.error = systemError("cannot open the program", failure);
        return report();
    }
    if (::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        prepared.error = QStringLiteral("not a regular file");
        return report();
    }
    // An empty file is refused too, and with maxBytes left at its default of 0 every file is.
    if (status.st_size <= 0 || status.st_size > settings.maxBytes) {
        prepared.error =
            QStringLiteral("%1 bytes, more than a setup may hold (%2)").arg(status.st_size).arg(settings.maxBytes);
        return report();
    }

    // The signature first: it is small, and a program that is not signed as a setup is not copied.
    const QString signatureName = platform::signatureFilePath(program);
    QByteArray signature;
    if (!readSmallFileAsUser(QFile::encodeName(signatureName), settings.user, maxSignatureBytes, &signature,
                             &prepared.error))
        return report();
    // This pass is given the signature but not the program's bytes. Whether the two belong
    // together is decided on the copy below.
    prepared.error = signatureVerdict(platform::inspectSignature(signature, signatureName, settings.trustAnchorFile),
                                      settings.signerName);
    if (!prepared.error.isEmpty())
        return report();

    // f_bavail counts blocks of f_frsize bytes, hence the product. A program of 100 MiB needs 356
    // MiB available: its own size plus the spare 256.
    struct statvfs space = {};
    if (::fstatvfs(m_folderFd, &space) != 0
        || qint64(space.f_bavail) * qint64(space.f_frsize) < qint64(status.st_size) + spareBytes) {
        prepared.error = QStringLiteral("not enough free space for a copy of %1 bytes").arg(status.st_size);
        return report();
    }
    {
        // O_EXCL makes the open fail if the name exists already, even as a symbolic link, and mode
        // 0700 gives the copy the execute permission it needs. The enclosing block ends the
        // writing descriptor before the copy is reopened.
        const platform::UniqueFd copy(
            ::openat(m_folderFd, m_copyName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (copy.get() < 0) {
            prepared.error = systemError("cannot create the copy");
            return report();
        }
        if (!copyContent(source.get(), copy.get(), qint64(status.st_size), stop, &prepared.error))
            return report();
    }
    // Reopened for reading only: a file open for writing cannot be run.
    platform::UniqueFd copy(::openat(m_folderFd, m_copyName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (copy.get() < 0) {
        prepared.error = systemError("cannot open the copy");
        return report();
    }
    // Over the copy, with the signature as read with the user's rights.
    prepared.error = signatureVerdict(
        platform::verifyCodeSignature(copy.get(), signature, signatureName, settings.trustAnchorFile, &stop),
        settings.signerName);
    // Looked at after the check, so that one cut short is reported as stopped, whatever verdict it
    // gave.
    if (stop.load())
        prepared.error = QStringLiteral("stopped");
    if (!prepared.error.isEmpty())
        return report();
    prepared.copy = std::make_shared<platform::UniqueFd>(std::move(copy));
    // This path only becomes argv[0]; the program itself is executed through the descriptor that
    // was checked.
    prepared.copyPath = QFile::encodeName(settings.setupFolder) + '/' + m_copyName;
    report();
}

void SetupProcess::launch(const Prepared &prepared)
{
    // A kill() can arrive after prepare() has posted its outcome but before this runs.
    if (m_stop->load()) {
        fail(QStringLiteral("stopped"));
        return;
    }
    // Everything the child needs is made before the fork.
    std::vector<QByteArray> storage;
    storage.reserve(size_t(m_arguments.size()) + 1);
    storage.push_back(prepared.copyPath);
    for (const QString &argument : std::as_const(m_arguments))
        storage.push_back(argument.toLocal8Bit());
    // These pointers lead into storage, which is therefore filled completely first and must live
    // until the child has called exec.
    std::vector<char *> argv;
    for (QByteArray &value : storage)
        argv.push_back(value.data());
    argv.push_back(nullptr);

    // The pipe tells whether exec worked. Both ends are close-on-exec, so a successful exec closes
    // the child's end and the parent reads 0 bytes; a failed one sends errno.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        fail(systemError("cannot make a pipe"));
        return;
    }
    const int copy = prepared.copy->get();
    // Another thread may hold the allocator's lock at this moment, and in the child it would never
    // be released. The child therefore allocates nothing and only makes system-level calls.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // A blocked signal mask and ignored signals survive exec. main() ignores SIGPIPE, which
        // the setup must not inherit.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // If descriptor 0 was closed, open() returns 0 itself. It is then already in place, and
        // closing it would leave the setup without standard input.
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != STDIN_FILENO) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
        ::syscall(SYS_execveat, copy, "", argv.data(), environ, AT_EMPTY_PATH);
        // Reached only when exec failed. _exit then leaves without running the parent's exit
        // handlers or flushing its buffers a second time.
        const int failure = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    // Saved before close() can change it. The parent must close its own writing end before
    // reading, or the read would never see the end of the pipe.
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        fail(systemError("cannot start a process", forkError));
        return;
    }
    // Also in the parent, so a kill right after the start reaches the whole group.
    ::setpgid(pid, pid);
    int execError = 0;
    ssize_t count;
    do {
        count = ::read(report[0], &execError, sizeof execError);
    } while (count < 0 && errno == EINTR);
    ::close(report[0]);
    // Set before the result is examined, because reap() does nothing without a process id. After a
    // failed exec, reap(true) collects the child silently and fail() reports the outcome.
    m_pid = pid;
    if (count == sizeof execError) {
        reap(true);
        fail(systemError("cannot run the program", execError));
        return;
    }

    // The child has not been waited for yet, so its id cannot have been reused even if it has
    // already ended. The descriptor becomes readable when the process ends, at once if it already
    // has.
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
    qCDebug(lcSetup) << "Started" << logText(m_program) << "as" << pid;
}

void SetupProcess::kill()
{
    // During preparation this flag is all there is to set; the outcome then arrives through
    // fail(). For a running process finished comes later, from reap(), once the exit is seen.
    m_stop->store(true);
    if (!isRunning())
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
}

// With wait false, as the notifier and timer call it, this returns at once if the process still
// runs and emits finished if it has ended. With wait true it blocks and emits nothing, leaving the
// report to the caller.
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
    // Once waited for, the id may be given to another process. Clearing it keeps kill() from
    // signalling that one.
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
    m_ended = true;
    // A nonzero exit code, death by a signal and a failed waitpid all count as not succeeded.
    const bool succeeded = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    qCDebug(lcSetup) << "Setup ended, status" << status;
    Q_EMIT finished(succeeded);
}

void SetupProcess::removeCopy()
{
    // A closed folder means there is nothing left to remove, so repeated calls do no harm, as when
    // fail() follows reap(true).
    if (m_folderFd < 0)
        return;
    if (!m_copyName.isEmpty()) {
        ::unlinkat(m_folderFd, m_copyName.constData(), 0);
    }
    m_copyName.clear();
    ::close(std::exchange(m_folderFd, -1));
}
