#include "base/installhelperprotocol.h"
#include "platform/registry.h"
#include "tests/support/testinstallhelper.h"
#include "tests/support/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace installhelper;
using testsupport::TestInstallHelper;

Q_DECLARE_METATYPE(installhelper::Request)

namespace {

// A raw client of the helper on its socket.
class Connection
{
public:
    bool open(const QString &path)
    {
        m_socket.connectToServer(path);
        return m_socket.waitForConnected(10000);
    }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(10000);
    }
    void send(const Request &request) { send(encodeRequest(request)); }
    // The next result; none when the connection closed or nothing came in time.
    std::optional<qint32> result(int milliseconds = 30000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (m_received.size() < 4) {
            m_received += m_socket.readAll();
            if (m_received.size() >= 4)
                break;
            if (deadline.hasExpired() || m_socket.state() != QLocalSocket::ConnectedState)
                return std::nullopt;
            m_socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
        }
        const qint32 value = qFromBigEndian<qint32>(m_received.constData());
        m_received.remove(0, 4);
        return value;
    }
    // True when the helper closed the connection (and sent nothing more).
    bool closedWithoutResult(int milliseconds = 20000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (m_socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
            m_socket.waitForDisconnected(int(qMax<qint64>(deadline.remainingTime(), 1)));
        m_received += m_socket.readAll();
        return m_socket.state() != QLocalSocket::ConnectedState && m_received.isEmpty();
    }
    QLocalSocket &socket() { return m_socket; }

private:
    QLocalSocket m_socket;
    QByteArray m_received;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Waits for a process that is not our child to end.
bool waitForProcessEnd(qint64 pid, int milliseconds)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, milliseconds);
    ::close(fd);
    return ready == 1;
}

} // namespace

class tst_InstallHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileCommands_data();
    void fileCommands();
    void createDirectory_data();
    void createDirectory();
    void vksRegistry();
    void unknownAndMalformedRequests();
    void requestsInPiecesAndTogether();
    void setups_data();
    void setups();
    void cancelKillsOnlyTheLatestSetup();
    void closeHelperEndsIt();
    void endsWhenItsStarterIsGone();
    void clients_data();
    void clients();
    void socketIsPrivate();

private:
    QString path(QString pattern) const;

    TestInstallHelper m_helper;
    QString m_stub;
};

void tst_InstallHelper::initTestCase()
{
    testsupport::resetTestRoot();
    QVERIFY2(m_helper.prepare(), qPrintable(m_helper.error()));
    m_stub = testsupport::testRoot() + QStringLiteral("/downloads/Setup Stub");
    QVERIFY(m_helper.placeStub(m_stub));
}

void tst_InstallHelper::init()
{
    QFile::remove(m_helper.recordFile());
    QVERIFY2(m_helper.start(), qPrintable(m_helper.error()));
}

void tst_InstallHelper::cleanup()
{
    m_helper.stop();
}

// "R" and "S" at the start stand for the products data root and the service-hub root,
// "O" for a folder outside both.
QString tst_InstallHelper::path(QString pattern) const
{
    if (pattern.startsWith(QLatin1Char('R')))
        pattern.replace(0, 1, m_helper.allowedRoots().at(1));
    else if (pattern.startsWith(QLatin1Char('S')))
        pattern.replace(0, 1, m_helper.allowedRoots().at(0));
    else if (pattern.startsWith(QLatin1Char('O')))
        pattern.replace(0, 1, testsupport::testRoot() + QStringLiteral("/outside"));
    return pattern;
}

void tst_InstallHelper::fileCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");       // the path sent
    QTest::addColumn<qint32>("result");
    QTest::addColumn<QString>("check");        // the file to look at afterwards
    QTest::addColumn<QByteArray>("content");   // its content then, "<missing>" when gone

    const QString write = QStringLiteral("writefile");
    const QString remove = QStringLiteral("deletefile");
    QTest::newRow("write, parents made") << write << "R/new/deep/a.json" << 1 << "R/new/deep/a.json" << QByteArray("data");
    QTest::newRow("write, second root") << write << "S/XQJ-Foo.xml" << 1 << "S/XQJ-Foo.xml" << QByteArray("data");
    QTest::newRow("write, replaces") << write << "R/existing.json" << 1 << "R/existing.json" << QByteArray("data");
    QTest::newRow("write outside") << write << "O/new.txt" << 2 << "O/new.txt" << QByteArray("<missing>");
    QTest::newRow("write, sibling of a root") << write << "Rx/a.json" << 2 << "Rx/a.json" << QByteArray("<missing>");
    QTest::newRow("write, .. out of a root") << write << "R/../a.json" << 2 << "R/../a.json" << QByteArray("<missing>");
    QTest::newRow("write through a link out") << write << "R/link/new.txt" << 2 << "O/new.txt" << QByteArray("<missing>");
    QTest::newRow("write onto a link out") << write << "R/filelink" << 2 << "O/target.txt" << QByteArray("outside");
    QTest::newRow("delete") << remove << "R/existing.json" << 1 << "R/existing.json" << QByteArray("<missing>");
    QTest::newRow("delete a missing file") << remove << "R/missing.json" << 2 << "R/missing.json" << QByteArray("<missing>");
    QTest::newRow("delete outside") << remove << "O/target.txt" << 2 << "O/target.txt" << QByteArray("outside");
    QTest::newRow("delete through a link out") << remove << "R/link/target.txt" << 2 << "O/target.txt" << QByteArray("outside");
}

void tst_InstallHelper::fileCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(qint32, result);
    QFETCH(QString, check);
    QFETCH(QByteArray, content);

    QVERIFY(writeFile(path(QStringLiteral("O/target.txt")), "outside"));
    QVERIFY(writeFile(path(QStringLiteral("R/existing.json")), "old"));
    QFile::remove(path(QStringLiteral("R/link")));
    QFile::remove(path(QStringLiteral("R/filelink")));
    QVERIFY(QFile::link(path(QStringLiteral("O")), path(QStringLiteral("R/link"))));
    QVERIFY(QFile::link(path(QStringLiteral("O/target.txt")), path(QStringLiteral("R/filelink"))));

    Connection connection;
    QVERIFY(connection.open(m_helper.socketPath()));
    if (command == QLatin1String("writefile"))
        connection.send(makeWriteFile(path(target), "data"));
    else
        connection.send(makeTextRequest(deleteFileCommand, {path(target)}));
    QCOMPARE(connection.result(), std::optional<qint32>(result));
    QCOMPARE(readFile(path(check)), content);
}

void tst_InstallHelper::createDirectory_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint32>("result");
    QTest::newRow("outside both roots") << "O/VstPlugins/x64" << 1;
    QTest::newRow("exists already") << "O" << 1;
    QTest::newRow("below a file") << "O/target.txt/sub" << 2;
    QTest::newRow("empty") << "" << 2;
}

void tst_InstallHelper::createDirectory()
{
    QFETCH(QString, target);
    QFETCH(qint32, result);
    QVERIFY(writeFile(path(QStringLiteral("O/target.txt")), "outside"));
    Connection connection;
    QVERIFY(connection.open(m_helper.socketPath()));
    connection.send(makeTextRequest(createDirCommand, {path(target)}));
    QCOMPARE(connection.result(), std::optional<qint32>(result));
    if (result == 1)
        QVERIFY(QFileInfo(path(target)).isDir());
}

void tst_InstallHelper::vksRegistry()
{
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\XQJ\\XQJ-Halvery Strings");
    Connection connection;
    QVERIFY(connection.open(m_helper.socketPath()));
    connection.send(makeTextRequest(writeVksRegCommand, {QStringLiteral("XQJ-Halvery Strings"), QStringLiteral("/opt/vst"),
                                                         QStringLiteral("/data/Halvery"), QStringLiteral("1.2.0")}));
    QCOMPARE(connection.result(), std::optional<qint32>(1));
    {
        const auto values = platform::openRegistryKey(key);
        QVERIFY(values);
        QCOMPARE(values->value(QStringLiteral("InstallVST64Dir")).toString(), QStringLiteral("/opt/vst"));
        QCOMPARE(values->value(QStringLiteral("ContentDir")).toString(), QStringLiteral("/data/Halvery"));
        QCOMPARE(values->value(QStringLiteral("ContentVersion")).toString(), QStringLiteral("1.2.0"));
    }

    // Refused key names write nothing.
    for (const QString &name : {QString(), QStringLiteral(""), QStringLiteral("xqj-Halvery"), QStringLiteral("Halvery")}) {
        connection.send(makeTextRequest(writeVksRegCommand, {name, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(connection.result(), std::optional<qint32>(2));
        connection.send(makeTextRequest(deleteVksRegCommand, {name}));
        QCOMPARE(connection.result(), std::optional<qint32>(2));
    }
    QCOMPARE(platform::registrySubkeys(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\XQJ")),
             QStringList{QStringLiteral("XQJ-Halvery Strings")});

    connection.send(makeTextRequest(deleteVksRegCommand, {QStringLiteral("XQJ-Halvery Strings")}));
    QCOMPARE(connection.result(), std::optional<qint32>(1));
    const auto values = platform::openRegistryKey(key);
    QVERIFY(values->childKeys().isEmpty());
    QVERIFY(values->childGroups().isEmpty());
}

void tst_InstallHelper::unknownAndMalformedRequests()
{
    Connection connection;
    QVERIFY(connection.open(m_helper.socketPath()));
    // Unknown: 3, and the connection goes on serving.
    connection.send(makeTextRequest(QLatin1StringView("CLOSEHELPER")));
    QCOMPARE(connection.result(), std::optional<qint32>(3));
    connection.send(makeTextRequest(cancelInstallCommand));
    QCOMPARE(connection.result(), std::optional<qint32>(2));

    // Bytes that can never be a request: 3, and the connection ends.
    connection.send(QByteArray::fromHex("00000003616263"));
    QCOMPARE(connection.result(), std::optional<qint32>(3));
    QVERIFY(connection.closedWithoutResult());

    // A length far beyond the bounds is refused at once, without waiting for its bytes.
    Connection huge;
    QVERIFY(huge.open(m_helper.socketPath()));
    huge.send(QByteArray::fromHex("7ffffff0"));
    QCOMPARE(huge.result(), std::optional<qint32>(3));
    QVERIFY(m_helper.process().state() == QProcess::Running);
}

void tst_InstallHelper::requestsInPiecesAndTogether()
{
    Connection connection;
    QVERIFY(connection.open(m_helper.socketPath()));
    const QString file = path(QStringLiteral("R/pieces.json"));
    const QByteArray request = encodeRequest(makeWriteFile(file, QByteArray(70000, 'p')));
    for (qsizetype offset = 0; offset < request.size(); offset += 9973) {
        connection.send(request.mid(offset, 9973));
        QTest::qWait(5);    // separate arrivals at the helper
    }
    QCOMPARE(connection.result(), std::optional<qint32>(1));
    QCOMPARE(readFile(file), QByteArray(70000, 'p'));

    // Three requests in one write: three results in order.
    connection.send(encodeRequest(makeTextRequest(deleteFileCommand, {file})) + encodeRequest(makeTextRequest(deleteFileCommand, {file}))
                    + encodeRequest(makeTextRequest(QLatin1StringView("nonsense"))));
    QCOMPARE(connection.result(), std::optional<qint32>(1));
    QCOMPARE(connection.result(), std::optional<qint32>(2));
    QCOMPARE(connection.result(), std::optional<qint32>(3));
    QCOMPARE(connection.result(1000), std::nullopt);
}

void tst_InstallHelper::setups_data()
{
    QTest::addColumn<QString>("program");       // "stub" for the signed stub, or a path
    QTest::addColumn<QString>("signer");        // how a copy of the stub is signed ("-": none)
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint32>("result");
    QTest::addColumn<bool>("ran");

    const QStringList setupSwitches{QStringLiteral("/SP-"), QStringLiteral("/VERYSILENT"),
                                    QStringLiteral("/VST64DIR=\"/opt/VST Plugins\""), QStringLiteral("it's; $(rm -rf x) `y`")};
    QTest::newRow("exits 0") << "stub" << "maker" << setupSwitches << 1 << true;
    QTest::newRow("exits 1") << "stub" << "maker" << QStringList{QStringLiteral("/EXIT=1")} << 2 << true;
    QTest::newRow("crashes") << "stub" << "maker" << QStringList{QStringLiteral("/CRASH")} << 2 << true;
    QTest::newRow("path in quotes") << "\"stub\"" << "maker" << QStringList{} << 1 << true;
    QTest::newRow("unsigned") << "stub" << "-" << QStringList{} << 2 << false;
    QTest::newRow("signer in other case") << "stub" << "lowercase" << QStringList{} << 2 << false;
    QTest::newRow("other signer") << "stub" << "other" << QStringList{} << 2 << false;
    QTest::newRow("missing program") << "/nonexistent/setup" << "" << QStringList{} << 3 << false;
    QTest::newRow("relative path") << "Setup Stub" << "" << QStringList{} << 3 << false;
    QTest::newRow("signed, not a program") << "garbage" << "maker" << QStringList{} << 3 << false;
    QTest::newRow("a folder") << "/" << "" << QStringList{} << 3 << false;
}

void tst_InstallHelper::setups()
{
    QFETCH(QString, program);
    QFETCH(QString, signer);
    QFETCH(QStringList, arguments);
    QFETCH(qint32, result);
    QFETCH(bool, ran);

    if (program.contains(QLatin1String("stub")) && signer != QLatin1String("maker")) {
        const QString copy = testsupport::testRoot() + QStringLiteral("/downloads/") + signer;
        QVERIFY(m_helper.placeStub(copy, signer == QLatin1String("-") ? QString() : signer));
        program.replace(QLatin1String("stub"), copy);
    } else if (program.contains(QLatin1String("stub"))) {
        program.replace(QLatin1String("stub"), m_stub);
    } else if (program == QLatin1String("garbage")) {
        program = testsupport::testRoot() + QStringLiteral("/downloads/garbage");
        QVERIFY(writeFile(program, QByteArray(5000, 'g')));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
        QVERIFY(m_helper.authority().sign(program, QStringLiteral("maker")));
    }

    Connection connection;
    QVERIFY(connection.open(m_helper.socketPath()));
    connection.send(makeRunInstall(program, arguments));
    QCOMPARE(connection.result(), std::optional<qint32>(result));
    const QList<QStringList> runs = m_helper.recordedRuns();
    QCOMPARE(runs.size(), ran ? 1 : 0);
    if (ran && !arguments.isEmpty())
        QCOMPARE(runs.first(), arguments);     // one argument each, no shell in between
    // The checked copies are gone; the folder is the helper's alone.
    QCOMPARE(QDir(m_helper.setupFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QFileInfo(m_helper.setupFolder()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                 | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFileDevice::Permissions());
}

void tst_InstallHelper::cancelKillsOnlyTheLatestSetup()
{
    Connection first;
    Connection second;
    Connection third;
    QVERIFY(first.open(m_helper.socketPath()));
    QVERIFY(second.open(m_helper.socketPath()));
    QVERIFY(third.open(m_helper.socketPath()));

    // Before any setup: 2, nothing killed.
    third.send(makeTextRequest(cancelInstallCommand));
    QCOMPARE(third.result(), std::optional<qint32>(2));

    first.send(makeRunInstall(m_stub, {QStringLiteral("first"), QStringLiteral("/SLEEP=3000")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 1, 20000);
    second.send(makeRunInstall(m_stub, {QStringLiteral("second"), QStringLiteral("/SLEEP=120000")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 2, 20000);

    // A cancel from any connection kills the setup started last; its requester gets 2.
    third.send(makeTextRequest(cancelInstallCommand));
    QCOMPARE(third.result(), std::optional<qint32>(2));
    QCOMPARE(second.result(), std::optional<qint32>(2));
    // The first runs on to its normal end.
    QCOMPARE(first.result(), std::optional<qint32>(1));
    QCOMPARE(second.result(1000), std::nullopt);

    // On one connection: the cancel's own 2 and then the setup's 2.
    second.send(makeRunInstall(m_stub, {QStringLiteral("third"), QStringLiteral("/SLEEP=120000")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.recordedRuns().size(), 3, 20000);
    second.send(makeTextRequest(cancelInstallCommand));
    QCOMPARE(second.result(), std::optional<qint32>(2));
    QCOMPARE(second.result(), std::optional<qint32>(2));
}

void tst_InstallHelper::closeHelperEndsIt()
{
    Connection waiting;
    QVERIFY(waiting.open(m_helper.socketPath()));
    Connection closing;
    QVERIFY(closing.open(m_helper.socketPath()));
    closing.send(makeTextRequest(closeHelperCommand));
    QVERIFY(closing.closedWithoutResult());
    QVERIFY(waiting.closedWithoutResult());
    QVERIFY(m_helper.process().waitForFinished(20000));
    QCOMPARE(m_helper.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_helper.process().exitCode(), 0);
}

void tst_InstallHelper::endsWhenItsStarterIsGone()
{
    m_helper.stop();
    QFile::remove(m_helper.socketPath());
    // A shell starts the helper and waits; the shell is then killed.
    QProcess starter;
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" & echo $!; wait"), TestInstallHelper::helperProgram(),
                          QStringLiteral("--socket"), m_helper.socketPath(),
                          QStringLiteral("--trust-anchor"), m_helper.authority().trustAnchorFile(),
                          QStringLiteral("--setup-folder"), m_helper.setupFolder()};
    starter.start(QStringLiteral("/bin/sh"), arguments);
    QVERIFY(starter.waitForStarted());
    QVERIFY(starter.waitForReadyRead(10000));
    const qint64 helperPid = starter.readLine().trimmed().toLongLong();
    QVERIFY(helperPid > 0);
    auto connection = std::make_unique<Connection>();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_helper.socketPath())
                                 && (connection = std::make_unique<Connection>())->open(m_helper.socketPath()), 20000);

    ::kill(pid_t(starter.processId()), SIGKILL);
    QVERIFY(starter.waitForFinished());
    QVERIFY(waitForProcessEnd(helperPid, 20000));
    QVERIFY(connection->closedWithoutResult());
}

void tst_InstallHelper::clients_data()
{
    QTest::addColumn<QString>("signer");    // of the client's executable; "-" unsigned
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("signed by the expected signer") << "maker" << false << "result 2";
    QTest::newRow("unsigned") << "-" << false << "closed";
    QTest::newRow("other signer") << "other" << false << "closed";
    QTest::newRow("signer in other letter case") << "lowercase" << false << "closed";
    QTest::newRow("another user") << "maker" << true << "unreachable";
}

void tst_InstallHelper::clients()
{
    QFETCH(QString, signer);
    QFETCH(bool, otherUser);
    QFETCH(QString, outcome);
    if (otherUser && ::geteuid() != 0)
        QSKIP("only root can run the client as another user");

    const QString client = testsupport::testRoot() + QStringLiteral("/clients/") + signer;
    QVERIFY(QDir().mkpath(QFileInfo(client).path()));
    QVERIFY(m_helper.authority().copySigned(testsupport::binDir() + QStringLiteral("/orv_helperclienthost"), client,
                                            signer == QLatin1String("-") ? QString() : signer));
    QProcess process;
    if (otherUser) {
        QFile::setPermissions(client, QFile::permissions(client) | QFile::ExeOther | QFile::ReadOther);
        process.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
    }
    process.start(client, {m_helper.socketPath()});
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed(), outcome);
    const bool refusedByHelper = outcome == QLatin1String("closed");
    QTRY_COMPARE_WITH_TIMEOUT(m_helper.log().contains(QStringLiteral("Client verification failed for PID %1 path: %2")
                                                          .arg(pid).arg(client)),
                              refusedByHelper, 5000);
}

void tst_InstallHelper::socketIsPrivate()
{
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(m_helper.socketPath()).constData(), &status), 0);
    QVERIFY(S_ISSOCK(status.st_mode));
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    QCOMPARE(status.st_uid, ::getuid());
    QCOMPARE(::lstat(QFile::encodeName(QFileInfo(m_helper.socketPath()).path()).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_mode & 022, mode_t(0));
}

QTEST_GUILESS_MAIN(tst_InstallHelper)
#include "tst_installhelper.moc"
