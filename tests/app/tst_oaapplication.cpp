/*
 * Checks how one process becomes the primary instance and how later ones pass it their arguments
 * and end, plus how the application object treats file-open events. The multi-process tests start
 * a HostProcess, wait for its line "primary <socket path>", start more processes on the same
 * runtime folder and then read what the primary reports. The first message of a later instance is
 * the program itself; its arguments follow in order. The file-open test needs no second process:
 * it sends events to the OAApplication that main() creates.
 */
#include "app/oaapplication.h"
#include "hostprocess.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/stat.h>

// The application object and its single-instance behaviour, with real later instances.
class tst_OAApplication : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void fileOpenEvent_data();
    void fileOpenEvent();
    void laterInstanceForwardsEveryArgument_data();
    void laterInstanceForwardsEveryArgument();
    void laterInstanceOfTheProgramRunsNothingElse();
    void laterInstanceReachesAPrimaryStillStarting();
    void simultaneousStartsMakeOnePrimary();
    void staleLockAfterKillIsTakenOver_data();
    void staleLockAfterKillIsTakenOver();
    void twoUsersAreBothPrimary();

private:
    QString home(const QString &name) const { return testsupport::testRoot() + QStringLiteral("/") + name; }
    // This folder decides which primary a process meets: two hosts with the same runtime folder
    // find each other even when their homes differ.
    QString runtime(const QString &name) const { return HostProcess::runtimeRoot() + QLatin1Char('/') + name; }
    // Reads "message <hex>" lines until count messages arrived.
    static QList<QByteArray> messages(HostProcess &primary, int count);
};

// Qt Test calls this before every data row as well, so a lock or socket left by one row can't
// decide who is primary in the next.
void tst_OAApplication::init()
{
    // Only under ctest: every path below lies in the scratch root.
    QVERIFY(!testsupport::testRoot().isEmpty());
    testsupport::resetTestRoot();
    QDir(HostProcess::runtimeRoot()).removeRecursively();
    QDir().mkpath(HostProcess::runtimeRoot());
}

// The first line of another kind ends the loop, so the list can be shorter than count. Callers
// compare the size before they index into it.
QList<QByteArray> tst_OAApplication::messages(HostProcess &primary, int count)
{
    QList<QByteArray> received;
    while (received.size() < count) {
        const QByteArray line = primary.readLine(10000);
        if (!line.startsWith("message "))
            break;
        // Skips the 8 characters of "message ". Hex keeps an argument with a line break on one
        // line: "message 65696e73" becomes "eins".
        received.append(QByteArray::fromHex(line.mid(8)));
    }
    return received;
}

void tst_OAApplication::fileOpenEvent_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("consumed");
    QTest::newRow("package file") << QUrl::fromLocalFile(QStringLiteral("/data/Größe.xqjinfo")) << true;
    QTest::newRow("product link") << QUrl(QStringLiteral("oa-download://download?abc")) << true;
    QTest::newRow("empty") << QUrl() << false;
}

void tst_OAApplication::fileOpenEvent()
{
    QFETCH(QUrl, url);
    QFETCH(bool, consumed);
    // A plain QCoreApplication would make this cast null.
    auto *application = qobject_cast<OAApplication *>(QCoreApplication::instance());
    QVERIFY(application);
    // An earlier URL stays when the event is passed on.
    QFileOpenEvent first(QUrl(QStringLiteral("oa-download://additionals?first")));
    QVERIFY(QCoreApplication::sendEvent(application, &first));
    QCOMPARE(application->lastReceivedUrl(), QStringLiteral("oa-download://additionals?first"));

    // Created after the first event, so that URL's signal is not counted and the expected size is
    // 1 or 0.
    QSignalSpy spy(application, &OAApplication::receivedUrl);
    QFileOpenEvent event(url);
    // sendEvent() returns what the application's event handling returned, which tells whether the
    // URL was taken.
    QCOMPARE(QCoreApplication::sendEvent(application, &event), consumed);
    QCOMPARE(spy.size(), consumed ? 1 : 0);
    QCOMPARE(application->lastReceivedUrl(),
             consumed ? url.toString() : QStringLiteral("oa-download://additionals?first"));
}

void tst_OAApplication::laterInstanceForwardsEveryArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("one") << QStringList{QStringLiteral("oa-download://download?f0e1?Ölmühle")};
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QStringLiteral("Größe %1 日本語 🎹").arg(i);
    // QString() is null, but QString compares null and empty as equal, so the check on arrival
    // holds either way.
    twenty[3] = QString(); // an empty argument is a message too
    twenty[7] = QStringLiteral("/home/ü/Paket.xqjinfo\n");
    // é takes two bytes in UTF-8, so this argument alone is 80000 bytes on the socket.
    twenty[11] = QString(40000, QChar(u'é')); // larger than one socket read
    QTest::newRow("twenty") << twenty;
}

void tst_OAApplication::laterInstanceForwardsEveryArgument()
{
    QFETCH(QStringList, arguments);
    HostProcess primary(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    primary.start();
    // Waiting for this line before the second start settles who is primary; without it the two
    // processes would race.
    const QByteArray ready = primary.readLine();
    QVERIFY2(ready.startsWith("primary "), ready.constData());

    // The socket and its folder are the user's alone.
    const QByteArray socketPath = ready.mid(8);
    struct stat st = {};
    QCOMPARE(::stat(socketPath.constData(), &st), 0);
    // st_mode also holds the file type, which the mask removes before the permissions are
    // compared.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(::stat(QFileInfo(QFile::decodeName(socketPath)).path().toLocal8Bit().constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    HostProcess later(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    later.start(arguments);
    QVERIFY(later.finish());
    QCOMPARE(later.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.process().exitCode(), 0);

    // One more than the arguments because the program comes first: the row "none" still gives 1
    // message, "twenty" gives 21.
    const QList<QByteArray> received = messages(primary, int(arguments.size()) + 1);
    QCOMPARE(received.size(), arguments.size() + 1);
    QCOMPARE(QString::fromUtf8(received.first()), HostProcess::program());
    for (int i = 0; i < arguments.size(); ++i)
        QCOMPARE(QString::fromUtf8(received.at(i + 1)), arguments.at(i));

    // End of input lets the primary shut down in an orderly way, which removes its socket file. A
    // killed primary leaves it behind, as staleLockAfterKillIsTakenOver() shows.
    primary.process().closeWriteChannel();
    QVERIFY(primary.finish());
    QCOMPARE(primary.process().exitCode(), 0);
    QVERIFY(!QFile::exists(QFile::decodeName(socketPath)));
}

void tst_OAApplication::laterInstanceOfTheProgramRunsNothingElse()
{
    HostProcess primary(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    primary.start();
    QVERIFY(primary.readLine().startsWith("primary "));

    // Shares the primary's runtime folder but has its own home, so anything found under home "b"
    // afterwards could come only from this process.
    HostProcess later(QStringLiteral("program"), home(QStringLiteral("b")), runtime(QStringLiteral("a")));
    later.start({QStringLiteral("oa-download://download?Ärger")});
    QVERIFY(later.finish());
    QCOMPARE(later.process().exitCode(), 0);
    const QList<QByteArray> received = messages(primary, 2);
    QCOMPARE(received.size(), 2);
    QCOMPARE(QString::fromUtf8(received.at(1)), QStringLiteral("oa-download://download?Ärger"));
    // No log file, no crash reports, no box.
    QVERIFY(!QDir(home(QStringLiteral("b")) + QStringLiteral("/home/.local/share/XQJ")).exists());
    // The host writes message boxes to standard output as lines starting with "box", so empty
    // output rules them out.
    QVERIFY(later.process().readAllStandardOutput().isEmpty());
}

void tst_OAApplication::laterInstanceReachesAPrimaryStillStarting()
{
    // Learn where this user's primary lives, then play a primary that holds the lock but
    // serves its socket only after the later instance has started.
    QString socketPath;
    {
        HostProcess primary(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
        primary.start();
        const QByteArray ready = primary.readLine();
        QVERIFY(ready.startsWith("primary "));
        socketPath = QFile::decodeName(ready.mid(8));
        primary.process().closeWriteChannel();
        // The first primary has to be gone before the lock is taken below, or tryLock(0), which
        // does not wait, would fail.
        QVERIFY(primary.finish());
    }
    QString lockPath = socketPath;
    lockPath.replace(QStringLiteral(".socket"), QStringLiteral(".lock"));
    QLockFile lock(lockPath);
    QVERIFY(lock.tryLock(0));

    HostProcess later(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    later.start({QStringLiteral("eins"), QStringLiteral("zwei")});
    QVERIFY(later.process().waitForStarted());
    const qint64 laterPid = later.process().processId();
    // For these 300 ms the lock is held and nobody listens. The later instance must keep trying:
    // ending here would lose its arguments.
    QTest::qWait(300);
    QCOMPARE(later.process().state(), QProcess::Running);
    QLocalServer server;
    QVERIFY(server.listen(socketPath));
    QVERIFY(server.waitForNewConnection(5000));
    QLocalSocket *socket = server.nextPendingConnection();
    QByteArray bytes;
    const QDeadlineTimer deadline(10000);
    // Reads until the later instance closes the connection, which marks the end of its data; the
    // deadline keeps a connection left open from hanging the test.
    while (socket->state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        socket->waitForReadyRead(100);
        bytes += socket->readAll();
    }
    // The last bytes can arrive together with the disconnect, after the loop's final readAll().
    bytes += socket->readAll();
    QVERIFY(later.finish());
    QCOMPARE(later.process().exitCode(), 0);

    // Greeting, then one length-prefixed frame per argument.
    QVERIFY(bytes.startsWith("ORVSI1"));
    // The greeting is 6 bytes of text and the sender's process id as 4 bytes, big-endian, so the
    // frames begin at offset 10.
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + 6), quint32(laterPid));
    QList<QByteArray> frames;
    qsizetype offset = 10;
    // Goes on while a whole length field is left. "eins" has length 4 and moves the offset by 8.
    while (offset + 4 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + offset);
        frames.append(bytes.mid(offset + 4, length));
        offset += 4 + length;
    }
    // Catches a cut-off frame, which pushes the offset past the end, and stray trailing bytes,
    // which leave it short. For a program path of P bytes the total is 10 + (4 + P) + 8 + 8 = P +
    // 30.
    QCOMPARE(offset, bytes.size());
    QCOMPARE(frames, (QList<QByteArray>{HostProcess::program().toUtf8(), "eins", "zwei"}));
}

// Either process may win the race, so the roles are worked out afterwards from which one is still
// running.
void tst_OAApplication::simultaneousStartsMakeOnePrimary()
{
    HostProcess first(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    HostProcess second(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    first.start({QStringLiteral("from-first")});
    second.start({QStringLiteral("from-second")});
    QVERIFY(first.process().waitForStarted() && second.process().waitForStarted());
    // The one that ends by itself was the later instance.
    const QDeadlineTimer deadline(10000);
    while (first.process().state() == QProcess::Running && second.process().state() == QProcess::Running
           && !deadline.hasExpired())
        QTest::qWait(10);
    const bool firstIsPrimary = first.process().state() == QProcess::Running;
    HostProcess &primary = firstIsPrimary ? first : second;
    HostProcess &later = firstIsPrimary ? second : first;
    QVERIFY(later.finish());
    QCOMPARE(later.process().exitCode(), 0);
    // Has to be read before messages(), which would stop at this line and return nothing.
    QVERIFY(primary.readLine().startsWith("primary "));
    const QList<QByteArray> received = messages(primary, 2);
    QCOMPARE(received.size(), 2);
    // The primary reports the other process's argument here, not its own.
    QCOMPARE(received.at(1), QByteArray(firstIsPrimary ? "from-second" : "from-first"));
}

void tst_OAApplication::staleLockAfterKillIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("lockContent");
    // Empty content means the lock file stays exactly as the killed process left it.
    QTest::newRow("as left") << QByteArray();
    QTest::newRow("unreadable") << QByteArray("\x01\x02garbage"); // its writer died while writing
}

void tst_OAApplication::staleLockAfterKillIsTakenOver()
{
    QFETCH(QByteArray, lockContent);
    HostProcess crashed(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    crashed.start();
    const QByteArray ready = crashed.readLine();
    QVERIFY(ready.startsWith("primary "));
    ::kill(pid_t(crashed.process().processId()), SIGKILL);
    QVERIFY(crashed.finish());
    // SIGKILL can't be handled, so no clean-up ran and the next primary has to cope with both the
    // old socket and the old lock.
    QVERIFY(QFile::exists(QFile::decodeName(ready.mid(8)))); // left behind
    if (!lockContent.isEmpty()) {
        QString lockPath = QFile::decodeName(ready.mid(8));
        lockPath.replace(QStringLiteral(".socket"), QStringLiteral(".lock"));
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(lockContent);
        // Written out before the time is set, because a later write would make the file new again.
        QVERIFY(lock.flush());
        // With no readable process id in the file, QLockFile goes by its age. 60 seconds is beyond
        // its default stale time of 30.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        lock.close();
    }

    HostProcess primary(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    primary.start();
    // The whole line must match, so the new primary serves the same socket path as the killed one,
    // where later instances look for it.
    QCOMPARE(primary.readLine(), ready);

    HostProcess later(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    later.start({QStringLiteral("after the crash")});
    QVERIFY(later.finish());
    QCOMPARE(later.process().exitCode(), 0);
    const QList<QByteArray> received = messages(primary, 2);
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(1), QByteArray("after the crash"));
}

// Neither process is given the other's folders, so both must report as primary although they run
// at the same time.
void tst_OAApplication::twoUsersAreBothPrimary()
{
    HostProcess first(QStringLiteral("instance"), home(QStringLiteral("a")), runtime(QStringLiteral("a")));
    HostProcess second(QStringLiteral("instance"), home(QStringLiteral("b")), runtime(QStringLiteral("b")));
    first.start();
    second.start();
    QVERIFY(first.readLine().startsWith("primary "));
    QVERIFY(second.readLine().startsWith("primary "));
}

int main(int argc, char *argv[])
{
    OAApplication application(argc, argv);
    tst_OAApplication test;
    // qExec() returns 0 when no test failed, which becomes the exit code that ctest judges.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_oaapplication.moc"
