/*
 * Pins down the exact results of the path, folder, free space and volume helpers, including edge
 * cases that callers may depend on. The string helpers are checked by tables of input and expected
 * output, without touching the disk. The folder tests work below a scratch root that is reset
 * before they run. For volumes and storage devices a test can install a fake volume list, which
 * replaces the real one until cleanup removes it.
 */
#include "base/pathhelpers.h"
#include "platform/volumes.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Builds one entry for a fake volume list. Sizes are in bytes; an entry that is not ready stands
// for a volume that is listed but cannot be queried.
platform::Volume volume(const QString &mountPoint, const QString &device, const QString &type, bool ready, qint64 total,
                        qint64 available)
{
    platform::Volume v;
    v.mountPoint = mountPoint;
    v.device = device;
    v.fileSystemType = type;
    v.ready = ready;
    v.bytesTotal = total;
    v.bytesAvailable = available;
    return v;
}

} // namespace

class tst_PathHelpers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function and each data row, so one row
    // never sees folders made by another.
    void init();
    void cleanup();
    void joinPaths_data();
    void joinPaths();
    void parentPaths_data();
    void parentPaths();
    void backslashes();
    void specialFolders();
    void createDirectories_data();
    void createDirectories();
    void createDirectoriesBelowAFile();
    void freeSpaceOfARealPath();
    void freeSpaceOfFakeVolumes();
    void volumesAndMountPaths();
    void storageDevices();
};

void tst_PathHelpers::init()
{
    testsupport::resetTestRoot();
}

// The fake list would otherwise stay in force for later tests, such as the query of a real path.
// Qt Test runs this after a failed check too.
void tst_PathHelpers::cleanup()
{
    platform::setFakeVolumes(std::nullopt);
}

// The rule behind the rows: a slash is inserted unless the base already ends with one, and the
// name is appended unchanged. A leading slash in the name is therefore doubled.
void tst_PathHelpers::joinPaths_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("joined");
    QTest::newRow("plain") << "C:/Libraries"
                           << "Strings"
                           << "C:/Libraries/Strings";
    QTest::newRow("base with slash") << "C:/Libraries/"
                                     << "Strings"
                                     << "C:/Libraries/Strings";
    QTest::newRow("name with slash") << "C:/Libraries"
                                     << "/Strings"
                                     << "C:/Libraries//Strings";
    QTest::newRow("empty name") << "/data"
                                << ""
                                << "/data/";
    // An empty base still gets the slash, so a relative name turns into an absolute path.
    QTest::newRow("empty base") << ""
                                << "x"
                                << "/x";
    QTest::newRow("backslash is no separator") << "C:\\Libraries\\"
                                               << "x"
                                               << "C:\\Libraries\\/x";
    QTest::newRow("root") << "/"
                          << "home"
                          << "/home";
}

void tst_PathHelpers::joinPaths()
{
    QFETCH(QString, base);
    QFETCH(QString, name);
    QFETCH(QString, joined);
    QCOMPARE(joinPath(base, name), joined);
}

// The parent is the text before the last slash. Nothing is normalized and the disk is not
// consulted.
void tst_PathHelpers::parentPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::newRow("file") << "/data/Libraries/x.zovolume"
                          << "/data/Libraries";
    QTest::newRow("drive root") << "C:/"
                                << "C:";
    // Only the slash is cut off, so the result is the same folder and not the one above it. To go
    // up a level, the path must not end in a slash.
    QTest::newRow("trailing slash") << "/data/Libraries/"
                                    << "/data/Libraries";
    // Without a slash the input comes back unchanged, so a loop that climbs until the path is
    // empty would not end here.
    QTest::newRow("no slash") << "Libraries"
                              << "Libraries";
    // The last slash is at index 0, so nothing is left: the result is empty, not "/".
    QTest::newRow("top level") << "/data"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("backslashes stay") << "C:\\data\\x"
                                      << "C:\\data\\x";
}

void tst_PathHelpers::parentPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QCOMPARE(parentPath(path), parent);
}

// Each slash is replaced one for one, a trailing one included. Existing backslashes stay, so
// converting twice gives the same text as converting once.
void tst_PathHelpers::backslashes()
{
    QCOMPARE(toBackslashes("C:/Program Files/Common Files/VST2/"), "C:\\Program Files\\Common Files\\VST2\\");
    QCOMPARE(toBackslashes("already\\back"), "already\\back");
    QCOMPARE(toBackslashes(""), "");
}

// The three folders are expected below the test root, which keeps tests that write there away from
// the real system folders.
void tst_PathHelpers::specialFolders()
{
    const QString root = testsupport::testRoot();
    QCOMPARE(commonAppDataFolder(), root + "/var/lib");
    QCOMPARE(commonDocumentsFolder(), root + "/var/lib/shared-documents");
    QCOMPARE(userAppDataFolder(), root + "/home/.local/share");
}

// The "created" column is the expected return value, which is not the same as "the folder exists
// afterwards"; the "check" column covers that separately.
void tst_PathHelpers::createDirectories_data()
{
    QTest::addColumn<QString>("relative"); // below the test root, "/" first
    QTest::addColumn<QString>("existing"); // created before the call
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("check"); // a folder that must exist afterwards
    QTest::newRow("three levels") << "/a/b/c"
                                  << "" << true << "/a/b/c";
    QTest::newRow("doubled separators") << "/a//b//c"
                                        << "" << true << "/a/b/c";
    QTest::newRow("backslash is part of a name") << "/a/b\\c"
                                                 << "" << true << "/a/b\\c";
    // The folder is there, but the call did not create it, so the result is false.
    QTest::newRow("last level exists") << "/a/b"
                                       << "/a/b" << false << "/a/b";
    // The folder is made and the result is still false. A caller that needs to know whether the
    // folder exists must look for it and not rely on the result.
    QTest::newRow("trailing separator") << "/a/b/"
                                        << "" << false << "/a/b";
    // Three levels of a slash and 120 characters make 363 characters below the root, while each
    // single name stays under the usual limit of 255 bytes.
    const QString longName(120, QLatin1Char('n'));
    QTest::newRow("longer than 259 characters") << "/" + longName + "/" + longName + "/" + longName << "" << true
                                                << "/" + longName + "/" + longName + "/" + longName;
}

void tst_PathHelpers::createDirectories()
{
    QFETCH(QString, relative);
    QFETCH(QString, existing);
    QFETCH(bool, created);
    QFETCH(QString, check);
    const QString root = testsupport::testRoot();
    if (!existing.isEmpty())
        QVERIFY(QDir().mkpath(root + existing));
    // The leading :: is needed: inside the class the plain name finds the test method, which takes
    // no arguments.
    QCOMPARE(::createDirectories(root + relative), created);
    QVERIFY(QFileInfo(root + check).isDir());
    // Catches a backslash taken for a separator: "/a/b\c" would then produce "/a/b/c", which only
    // the rows that ask for it may leave behind.
    QVERIFY(!QFileInfo::exists(root + "/a/b/c") || check == "/a/b/c");
    QCOMPARE(::createDirectories(QString()), false);
}

// A regular file stands where a folder is needed. The call must fail and must not replace the
// file.
void tst_PathHelpers::createDirectoriesBelowAFile()
{
    const QString file = testsupport::testRoot() + "/file";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(::createDirectories(file + "/a/b"), false);
    QVERIFY(QFileInfo(file).isFile());
}

void tst_PathHelpers::freeSpaceOfARealPath()
{
    quint64 total = 0, free = 0;
    QVERIFY(diskFreeSpace(testsupport::testRoot(), total, free));
    QVERIFY(total > 0);
    QVERIFY(free <= total);

    // A failed query leaves the outputs alone.
    total = 11;
    // Recognizable values: if either failed query below wrote to its outputs, even a zero, the
    // final comparisons would show it.
    free = 22;
    QVERIFY(!diskFreeSpace(testsupport::testRoot() + "/missing", total, free));
    QVERIFY(!diskFreeSpace(QString(), total, free));
    QCOMPARE(total, 11u);
    QCOMPARE(free, 22u);
}

void tst_PathHelpers::freeSpaceOfFakeVolumes()
{
    const QString root = testsupport::testRoot();
    QVERIFY(QDir().mkpath(root + "/stick/Libraries"));
    QVERIFY(QDir().mkpath(root + "/gone"));
    // The available space of the stick is one byte less than its total, so mixed-up outputs are
    // noticed. The sizes of the ready volumes exceed 32 bits, so a truncated value fails as well.
    platform::setFakeVolumes(QList<platform::Volume>{
        volume("/", "/dev/sda2", "ext4", true, 500107862016, 123456789012),
        volume(root + "/stick", "/dev/sdb1", "vfat", true, 31914983424, 31914983423),
        volume(root + "/gone", "/dev/sdc1", "exfat", false, 0, 0),
    });
    quint64 total = 0, free = 0;
    // The path lies below both "/" and the stick's mount point; the deeper one must win.
    QVERIFY(diskFreeSpace(root + "/stick/Libraries", total, free));
    QCOMPARE(total, 31914983424u);
    QCOMPARE(free, 31914983423u);
    QVERIFY(diskFreeSpace(root, total, free));
    QCOMPARE(free, 123456789012u);
    // A volume that is not ready fails instead of falling back to "/", which also contains the
    // path. The output keeps the value of the query before.
    QVERIFY(!diskFreeSpace(root + "/gone", total, free));
    QCOMPARE(free, 123456789012u);
}

void tst_PathHelpers::volumesAndMountPaths()
{
    const QStringList real = listVolumes();
    QVERIFY(real.contains("/"));
    for (const QString &path : real)
        QVERIFY2(path.endsWith('/'), qPrintable(path));

    platform::setFakeVolumes(QList<platform::Volume>{
        volume("/", "/dev/sda2", "ext4", true, 1, 1),
        volume("/media/anna/STICK", "/dev/sdb1", "vfat", true, 1, 1),
        volume("/srv/shared", "/dev/sda2", "ext4", true, 1, 1),
        volume("/mnt/gone", "/dev/sdc1", "exfat", false, 0, 0),
    });
    // The order of the list is kept, a slash is added where it is missing, and the volume that is
    // not ready is listed too.
    QCOMPARE(listVolumes(), QStringList({"/", "/media/anna/STICK/", "/srv/shared/", "/mnt/gone/"}));
    // One device can be mounted in several places, and all of its mount paths are returned. An
    // unknown or empty device name gives an empty list.
    QCOMPARE(volumeMountPaths("/dev/sda2"), QStringList({"/", "/srv/shared/"}));
    QCOMPARE(volumeMountPaths("/dev/sdb1"), QStringList({"/media/anna/STICK/"}));
    QCOMPARE(volumeMountPaths("/dev/sdz9"), QStringList());
    QCOMPARE(volumeMountPaths(QString()), QStringList());
}

void tst_PathHelpers::storageDevices()
{
    // No disk behind proc, nor behind a network share.
    QCOMPARE(storageDeviceOfPath("/proc/self/status"), StorageDeviceInfo());
    // Nothing found is reported by an empty value and not by an error.
    QCOMPARE(storageAdapterOfPath("/proc/self/status"), QByteArray());
    const QString root = testsupport::testRoot();
    platform::setFakeVolumes(QList<platform::Volume>{
        volume("/", "/dev/sda2", "ext4", true, 1, 1),
        volume(root + "/nas", "nas:/export", "nfs4", true, 1, 1),
    });
    // The folder is never created, so the answer has to come from the volume entry, whose source
    // is a network export and not a local device.
    QCOMPARE(storageDeviceOfPath(root + "/nas/Libraries"), StorageDeviceInfo());
}

// The helpers need no window system, so the test runs with a QCoreApplication.
QTEST_GUILESS_MAIN(tst_PathHelpers)
#include "tst_pathhelpers.moc"
