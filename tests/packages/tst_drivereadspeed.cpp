// The drive read-speed measurement: grouping by volume with an injected mount list and volume
// test, the probe files' safety (nothing of the user's is truncated or removed), and real
// runs on this machine with a small test file.
#include "base/pathhelpers.h"
#include "packages/drivereadspeed.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

QString root()
{
    return testsupport::testRoot() + QStringLiteral("/drives");
}

QString folder(const QString &relative)
{
    const QString path = root() + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
}

constexpr qint64 kMiB = 1 << 20;

} // namespace

class tst_DriveReadSpeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { std::signal(SIGXFSZ, SIG_IGN); }
    void init() { testsupport::resetTestRoot(); }

    // Folders are grouped by the longest mount path that holds them; each volume is measured
    // once, through its first folder that passes the write test, and every folder of the
    // volume gets that figure. Others get 0.
    void groupsByVolume()
    {
        const QString a1 = folder(QStringLiteral("volA/one"));
        const QString a2 = folder(QStringLiteral("volA/two"));
        const QString inner = folder(QStringLiteral("volA/inner/lib"));
        const QString b = folder(QStringLiteral("volB"));
        const QString blocked = folder(QStringLiteral("volC/blocked"));
        const QString c = folder(QStringLiteral("volC/open"));
        // A folder of that name in the probe file's place: the write test cannot run there.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/__ka_testwritable")));
        const QStringList mounts{root() + "/volA/", root() + "/volA/inner/", root() + "/volC/", "/nowhere/"};
        const QStringList folders{a1, blocked, inner, root() + "/missing", a2, b, "relative/path", c};

        QStringList measured;
        const QList<double> speeds = measureFolderReadSpeeds(folders, mounts, [&](const QString &f) {
            measured << f;
            return 10.0 * measured.size();
        });
        QCOMPARE(measured, (QStringList{a1, inner, c}));
        QCOMPARE(speeds, (QList<double>{10.0, 0.0, 20.0, 0.0, 10.0, 0.0, 0.0, 30.0}));
        // The write test leaves nothing behind.
        QVERIFY(!QFileInfo::exists(a1 + QStringLiteral("/__ka_testwritable")));
        QVERIFY(QFileInfo(blocked + QStringLiteral("/__ka_testwritable")).isDir());
    }

    // A folder that is itself a mount point belongs to that mount; the path's real place counts.
    void mountPointFolderAndLinks()
    {
        const QString mount = folder(QStringLiteral("mnt/disk"));
        QVERIFY(QFile::link(mount, root() + QStringLiteral("/link")));
        QStringList measured;
        const QList<double> speeds = measureFolderReadSpeeds({mount, root() + QStringLiteral("/link")},
                                                             {root() + "/", mount + "/"}, [&](const QString &f) {
                                                                 measured << f;
                                                                 return 5.0;
                                                             });
        QCOMPARE(measured, QStringList{mount});
        QCOMPARE(speeds, (QList<double>{5.0, 5.0}));
    }

    // Entries of the probe files' names that are not leftovers of a measurement stay as they
    // are, and their folders get 0; leftovers are cleared and the measurement runs.
    void probeNamesTakenByOthers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("kept");
        QTest::newRow("user's speed file") << "__latencytest" << QByteArray("my notes") << false << true;
        QTest::newRow("link in the speed file's place") << "__latencytest" << QByteArray() << true << true;
        QTest::newRow("leftover speed file") << "__latencytest" << QByteArray(2 * kMiB, 'r') << false << false;
        QTest::newRow("user's write-test file") << "__ka_testwritable" << QByteArray("a list of mine") << false << true;
        QTest::newRow("link in the write-test file's place") << "__ka_testwritable" << QByteArray() << true << true;
        QTest::newRow("leftover write-test file") << "__ka_testwritable" << QByteArray("__ka_test") << false << false;
    }

    void probeNamesTakenByOthers()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, link);
        QFETCH(bool, kept);
        const QString lib = folder(QStringLiteral("lib"));
        const QString target = root() + QStringLiteral("/precious.txt");
        testsupport::writeFileBytes(target, "precious");
        if (link)
            QVERIFY(QFile::link(target, lib + QLatin1Char('/') + name));
        else
            testsupport::writeFileBytes(lib + QLatin1Char('/') + name, content);

        const QList<double> speeds = measureFolderReadSpeeds({lib}, 65536, 2 * kMiB, {root() + "/"});
        QCOMPARE(speeds.first() > 0.0, !kept);
        QCOMPARE(testsupport::readFileBytes(target), QByteArray("precious"));
        if (!kept) {
            QCOMPARE(testsupport::filesBelow(lib), QStringList());
        } else if (link) {
            QVERIFY(QFileInfo(lib + QLatin1Char('/') + name).isSymLink());
        } else {
            QCOMPARE(testsupport::readFileBytes(lib + QLatin1Char('/') + name), content);
        }
    }

    // A real measurement on this machine's volumes, with a small test file.
    void realRun()
    {
        const QString lib = folder(QStringLiteral("real"));
        const double direct = readSpeedTest(lib, 65536, 4 * kMiB);
        QVERIFY2(direct > 0.0, qPrintable(QString::number(direct)));
        QCOMPARE(testsupport::filesBelow(lib), QStringList());
        const QList<double> speeds = measureFolderReadSpeeds({lib, folder(QStringLiteral("real2"))}, 65536, 4 * kMiB);
        QVERIFY(speeds.at(0) > 0.0);
        QCOMPARE(speeds.at(1), speeds.at(0)); // one volume, one figure
        QCOMPARE(testsupport::filesBelow(root()), QStringList());
    }

    // A test file that cannot be written at full size (here a file-size limit, as a full
    // drive would) gives 0 and leaves nothing behind; so do sizes the test cannot use.
    void failures_data()
    {
        QTest::addColumn<qint64>("readSize");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("sizeLimit");
        QTest::newRow("drive full") << qint64(65536) << 8 * kMiB << 3 * kMiB;
        QTest::newRow("test file under 1 MiB") << qint64(65536) << qint64(512 * 1024) << qint64(0);
        QTest::newRow("read size not aligned") << qint64(1000) << 2 * kMiB << qint64(0);
        QTest::newRow("read size above 1 MiB") << 2 * kMiB << 4 * kMiB << qint64(0);
    }

    void failures()
    {
        QFETCH(qint64, readSize);
        QFETCH(qint64, fileSize);
        QFETCH(qint64, sizeLimit);
        const QString lib = folder(QStringLiteral("full"));
        rlimit previous;
        getrlimit(RLIMIT_FSIZE, &previous);
        if (sizeLimit > 0) {
            rlimit limited = previous;
            limited.rlim_cur = rlim_t(sizeLimit);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        const double speed = readSpeedTest(lib, readSize, fileSize);
        setrlimit(RLIMIT_FSIZE, &previous);
        QCOMPARE(speed, 0.0);
        QCOMPARE(testsupport::filesBelow(lib), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_DriveReadSpeed)
#include "tst_drivereadspeed.moc"
