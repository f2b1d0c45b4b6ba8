/*
 * Tests how the program finds out which process holds the other end of a Unix socket and what that
 * process is. Holder forks a real child that keeps, shares, closes or passes on one descriptor,
 * and the tests question it through a descriptor of its process folder. A test makes a socket
 * pair, builds a Holder on one end, opens the folder and compares the answers with what the child
 * was told to do. The later tests keep one WatchedProcess open while the process changes, to see
 * that its answers follow.
 */
#include "platform/peerprocess.h"
#include "platform/processimage.h"
#include "platform/uniquefd.h"

#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::UniqueFd;

namespace {

// A child process that holds one end of a connection the way the row says, and waits until it
// is killed.
class Holder
{
public:
    // ExecsWhenTold: held close-on-exec until execLater() asks for the exec.
    enum How { CloseOnExec, Inheritable, Closed, PassedThroughExec, ExecsWhenTold };

    // Blocks until the child has reached the state asked for. The fork copies the descriptor
    // table, so the child holds the end under the same number; -1 stands for no connection. A
    // given environment replaces the child's own and leads to an exec whatever how says. If a pipe
    // cannot be made, m_pid stays -1.
    Holder(int end, How how, const char *const *environment = nullptr)
    {
        int ready[2];
        // Nothing is ever written to this pipe: the parent waits for the end of file that comes
        // when the child's write end closes.
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        int go[2];
        // Carries the single byte with which execNow() releases an ExecsWhenTold child.
        if (::pipe2(go, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        // The child leaves through _exit(), so that the exit handlers and buffered output it
        // inherited from the test do not run a second time.
        if (m_pid == 0) {
            // Clears FD_CLOEXEC. The flag belongs to the child's own descriptor table, so the
            // parent's copy keeps its flag.
            if (how == Inheritable || how == PassedThroughExec)
                ::fcntl(end, F_SETFD, 0);
            if (how == Closed)
                ::close(end);
            // After an exec the child ends by itself within a minute, even if the destructor is
            // never reached.
            const char *const argv[] = {"/bin/sleep", "60", nullptr};
            if (how == PassedThroughExec || environment) {
                // The ready pipe closes with the exec: that is the sign.
                ::execve(argv[0], const_cast<char *const *>(argv),
                         const_cast<char *const *>(environment ? environment : environ));
                ::_exit(127);
            }
            ::close(ready[1]);
            // The ready pipe is closed by now, so the constructor can return while the child waits
            // in read(). Closing the child's copy of the write end matters: if the parent closes
            // its end without writing, read() returns 0 and the child exits instead of waiting
            // forever.
            if (how == ExecsWhenTold) {
                ::close(go[1]);
                char byte;
                if (::read(go[0], &byte, 1) == 1)
                    ::execve(argv[0], const_cast<char *const *>(argv), environ);
                ::_exit(127);
            }
            ::pause();
            ::_exit(0);
        }
        ::close(go[0]);
        m_go = go[1];
        ::close(ready[1]);
        char byte;
        // The parent has closed its own write end just above; while it stayed open, this read
        // would never see the end of file.
        while (::read(ready[0], &byte, 1) > 0) {}
        ::close(ready[0]);
        // The end of file does not prove that the exec worked, since a failed one closes the pipe
        // through _exit(127) as well. So the running program is looked up.
        if (how == PassedThroughExec || environment)
            waitForExec();
    }
    // Waits for the killed child, so that it is gone and reaped when the destructor returns. Tests
    // that reset a holder rely on this when they expect the next read to fail.
    ~Holder()
    {
        if (m_go >= 0)
            ::close(m_go);
        // Without this check a failed fork would lead to kill(-1, SIGKILL), which signals every
        // process the user may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    // The caller owns the descriptor returned; the tests put it into a UniqueFd.
    int folder() const { return platform::openProcessFolder(m_pid, -1); }

    // Has an ExecsWhenTold process run the other program, and waits until it does.
    void execNow()
    {
        const char byte = 'x';
        // The child looks only at the number of bytes read, so the value of the byte does not
        // matter.
        if (::write(m_go, &byte, 1) == 1)
            waitForExec();
    }

private:
    // The exec is done once the process runs the new program.
    void waitForExec()
    {
        const std::string link = "/proc/" + std::to_string(m_pid) + "/exe";
        // Up to 2000 tries, 5 ms apart, give about 10 seconds. After that it returns without an
        // error, and the checks of the calling test have to notice.
        for (int i = 0; i < 2000; ++i) {
            char target[256];
            // readlink() adds no terminating zero, so the string is built from the length it
            // returns.
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, size_t(n)).find("sleep") != std::string::npos)
                return;
            ::usleep(5000);
        }
    }

    // -1 means that there is no child to end.
    pid_t m_pid = -1;
    int m_go = -1;
};

} // namespace

class tst_PeerProcess : public QObject
{
    Q_OBJECT
private slots:
    void otherEndOfAConnection();
    void holderOfTheOtherEnd_data();
    void holderOfTheOtherEnd();
    void tracedProcess();
    void loaderVariables();
    void startTimeAndExecutable();
    void watchedProcessReadsCurrentState();
    void watchedProcessAfterAnExec();
};

void tst_PeerProcess::otherEndOfAConnection()
{
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const UniqueFd a(ends[0]);
    const UniqueFd b(ends[1]);
    // 0 is the answer for something that is no socket, as the end of this test shows, so a real
    // one must differ from it.
    QVERIFY(platform::socketInode(a.get()) != 0);
    QCOMPARE(platform::peerSocketInode(a.get()), platform::socketInode(b.get()));
    QCOMPARE(platform::peerSocketInode(b.get()), platform::socketInode(a.get()));
    const auto peer = platform::socketPeer(a.get());
    QVERIFY(peer);
    // Both ends were made by this process, so the peer is the test itself.
    QCOMPARE(peer->pid, ::getpid());
    QCOMPARE(peer->uid, ::getuid());
    // No socket: no other end.
    const UniqueFd file(::open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    QCOMPARE(platform::peerSocketInode(file.get()), std::uint64_t(0));
    QVERIFY(!platform::socketPeer(file.get()));
}

void tst_PeerProcess::holderOfTheOtherEnd_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("found");
    // The only row that is found: holding the end is not enough, the descriptor must be
    // close-on-exec too.
    QTest::newRow("held close-on-exec") << int(Holder::CloseOnExec) << true;
    QTest::newRow("held without close-on-exec") << int(Holder::Inheritable) << false;
    QTest::newRow("closed") << int(Holder::Closed) << false;
    // The flag is cleared before the exec, so the new program has the end open, but without
    // close-on-exec.
    QTest::newRow("passed on through an exec") << int(Holder::PassedThroughExec) << false;
}

void tst_PeerProcess::holderOfTheOtherEnd()
{
    QFETCH(int, how);
    QFETCH(bool, found);
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const UniqueFd ours(ends[0]);
    // A plain number, not a UniqueFd: the test closes its copy as soon as the child has its own,
    // and still needs the number to compare with the child's.
    const int theirs = ends[1];
    // Has to be read before the descriptor is closed below.
    const std::uint64_t inode = platform::socketInode(theirs);
    QVERIFY(inode != 0);
    const Holder holder(theirs, Holder::How(how));
    ::close(theirs);
    const UniqueFd folder(holder.folder());
    QVERIFY(folder.get() >= 0);
    QCOMPARE(platform::closeOnExecDescriptorOf(folder.get(), inode), found ? theirs : -1);
    // The hint alone, without a search.
    QCOMPARE(platform::closeOnExecDescriptorOf(folder.get(), inode, theirs, 0), found ? theirs : -1);
    // In the child the next number is not this socket, so a wrong hint without a search finds
    // nothing, even in the row where the end is held.
    QCOMPARE(platform::closeOnExecDescriptorOf(folder.get(), inode, theirs + 1, 0), -1);
}

void tst_PeerProcess::tracedProcess()
{
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const UniqueFd a(ends[0]);
    const UniqueFd b(ends[1]);
    const Holder holder(b.get(), Holder::CloseOnExec);
    const UniqueFd folder(holder.folder());
    QCOMPARE(platform::isTraced(folder.get()), std::optional<bool>(false));
    // PTRACE_SEIZE attaches without stopping the child. The trace ends with the child, when holder
    // is destroyed.
    QCOMPARE(::ptrace(PTRACE_SEIZE, holder.pid(), nullptr, nullptr), 0L);
    // The same folder descriptor as before, so the answer has to be read anew on each call.
    QCOMPARE(platform::isTraced(folder.get()), std::optional<bool>(true));
}

void tst_PeerProcess::loaderVariables()
{
    // Two of the five entries are expected back, in this order. LD_PRELOAD is left out because it
    // has no value, and NOT_LD_PRELOAD because the name must match from its start.
    const char *const environment[] = {"HOME=/nowhere",        "LD_PRELOAD=",      "LD_LIBRARY_PATH=/opt/x",
                                       "LD_AUDIT=libaudit.so", "NOT_LD_PRELOAD=x", nullptr};
    // No connection is needed here; the environment alone makes the child exec, so that it runs
    // with exactly these entries.
    const Holder holder(-1, Holder::CloseOnExec, environment);
    const UniqueFd folder(holder.folder());
    const auto variables = platform::loaderVariables(folder.get());
    QVERIFY(variables);
    QCOMPARE(*variables, (std::vector<std::string>{"LD_LIBRARY_PATH=/opt/x", "LD_AUDIT=libaudit.so"}));

    const char *const clean[] = {"HOME=/nowhere", nullptr};
    const Holder plain(-1, Holder::CloseOnExec, clean);
    const UniqueFd plainFolder(plain.folder());
    // An empty list, not an empty optional: the environment could be read and held no such
    // variable.
    QCOMPARE(platform::loaderVariables(plainFolder.get()),
             std::optional<std::vector<std::string>>(std::vector<std::string>{}));
}

void tst_PeerProcess::startTimeAndExecutable()
{
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const UniqueFd a(ends[0]);
    const UniqueFd b(ends[1]);
    // Held by pointer so that the process can be ended in the middle of the test.
    auto holder = std::make_unique<Holder>(b.get(), Holder::CloseOnExec);
    const UniqueFd folder(holder->folder());
    const auto image = platform::ProcessImage::open(holder->pid());
    QVERIFY(image);
    QCOMPARE(platform::processStartTime(folder.get()), std::optional<std::uint64_t>(image->startTime()));
    const auto running = platform::runningExecutable(folder.get());
    QVERIFY(running);
    QCOMPARE(running->path, image->path());
    // Inode and device together identify the file itself, which a path alone does not.
    QCOMPARE(running->inode, image->stamp().inode);
    QCOMPARE(running->device, image->stamp().device);
    // Once the process has ended, nothing is read through its folder, even if its id returns.
    holder.reset();
    QVERIFY(!platform::processStartTime(folder.get()));
    QVERIFY(!platform::runningExecutable(folder.get()));
    QVERIFY(!platform::isTraced(folder.get()));
}

// The files held open for the per-packet checks give the state of each read, not of the open.
void tst_PeerProcess::watchedProcessReadsCurrentState()
{
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const UniqueFd a(ends[0]);
    const UniqueFd b(ends[1]);
    const std::uint64_t inode = platform::socketInode(a.get());
    {
        // This process itself, whose descriptors the test can change.
        const UniqueFd self(platform::openProcessFolder(::getpid(), -1));
        const platform::WatchedProcess watch(self.get(), a.get());
        QVERIFY(watch.isValid());
        QCOMPARE(watch.startTime(), platform::processStartTime(self.get()));
        QCOMPARE(watch.isTraced(), std::optional<bool>(false));
        QVERIFY(watch.holdsCloseOnExec(inode));
        // Changes the flag under the open watch, which must notice it without being made again.
        QCOMPARE(::fcntl(a.get(), F_SETFD, 0), 0);
        QVERIFY(!watch.holdsCloseOnExec(inode));
        QCOMPARE(::fcntl(a.get(), F_SETFD, FD_CLOEXEC), 0);
        QVERIFY(watch.holdsCloseOnExec(inode));
        // The watched number holds the end a, so asking for the inode of b has to fail although
        // the descriptor is a close-on-exec socket.
        QVERIFY(!watch.holdsCloseOnExec(platform::socketInode(b.get())));
        // The number taken over by a file that is no socket, close-on-exec as well.
        const UniqueFd file(::open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
        // dup3() closes the socket under a's number and puts the file there in one step. From here
        // on a owns the file, and the rest of the test uses b only.
        QCOMPARE(::dup3(file.get(), a.get(), O_CLOEXEC), a.get());
        QVERIFY(!watch.holdsCloseOnExec(inode));
    }
    // Another process: traced after the files were opened, then ended.
    auto holder = std::make_unique<Holder>(b.get(), Holder::CloseOnExec);
    const UniqueFd folder(holder->folder());
    // The child got b under the same number through the fork, so b.get() is valid as the number to
    // watch there.
    const platform::WatchedProcess watch(folder.get(), b.get());
    QVERIFY(watch.isValid());
    QCOMPARE(watch.isTraced(), std::optional<bool>(false));
    QVERIFY(watch.holdsCloseOnExec(platform::socketInode(b.get())));
    const auto running = watch.runningExecutable();
    QVERIFY(running);
    const auto image = platform::ProcessImage::open(holder->pid());
    QVERIFY(image);
    QCOMPARE(running->path, image->path());
    QCOMPARE(running->inode, image->stamp().inode);
    QCOMPARE(running->device, image->stamp().device);
    QCOMPARE(::ptrace(PTRACE_SEIZE, holder->pid(), nullptr, nullptr), 0L);
    QCOMPARE(watch.isTraced(), std::optional<bool>(true));
    // The watch outlives the process on purpose: its open files must now give no answer rather
    // than the last one.
    holder.reset();
    QVERIFY(!watch.startTime());
    QVERIFY(!watch.isTraced());
    QVERIFY(!watch.holdsCloseOnExec(platform::socketInode(b.get())));
    QVERIFY(!watch.runningExecutable());
}

// A process watched since before it ran another program: every read tells the program it runs
// now, and that its close-on-exec end went with the exec.
void tst_PeerProcess::watchedProcessAfterAnExec()
{
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const UniqueFd a(ends[0]);
    const UniqueFd b(ends[1]);
    const std::uint64_t inode = platform::socketInode(b.get());
    Holder holder(b.get(), Holder::ExecsWhenTold);
    const UniqueFd folder(holder.folder());
    const platform::WatchedProcess watch(folder.get(), b.get());
    QVERIFY(watch.isValid());
    QVERIFY(watch.holdsCloseOnExec(inode));
    // Until the exec the child is a fork of the test, so this names the test program.
    const auto before = watch.runningExecutable();
    QVERIFY(before);

    // Returns once the child's exe link names the new program, so the next read needs no waiting.
    holder.execNow();
    const auto after = watch.runningExecutable();
    QVERIFY(after);
    QVERIFY(after->path != before->path);
    // Files on two devices may share an inode number, so a difference in either value is enough.
    QVERIFY(after->inode != before->inode || after->device != before->device);
    // Asked through the folder without the watch, as a second opinion on the program that runs
    // now.
    const auto fresh = platform::runningExecutable(folder.get());
    QVERIFY(fresh);
    QCOMPARE(after->path, fresh->path);
    QCOMPARE(after->inode, fresh->inode);
    QCOMPARE(after->device, fresh->device);
    QVERIFY(!watch.holdsCloseOnExec(inode));
    QCOMPARE(watch.isTraced(), std::optional<bool>(false));
}

QTEST_GUILESS_MAIN(tst_PeerProcess)
#include "tst_peerprocess.moc"
