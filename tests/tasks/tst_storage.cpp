/*
 * Exercises StorageManagement, which keeps claims on free bytes under a key and adds them up per
 * drive root, and StorageObject, which turns a folder into the drive facts and space figures shown
 * for it. initTestCase() replaces the volumes of the system with four fixed ones, and the expected
 * mount roots, labels and byte counts follow from that table. Tests that reserve space build their
 * own StorageManagement, so no claim carries over between them. A location takes its path and
 * drive facts at once, while its space figures come from a query on the thread pool; tests of
 * those figures therefore wait in the event loop.
 */
#include "base/texthelpers.h"
#include "platform/volumes.h"
#include "tasks/queue/storagemanagement.h"
#include "tasks/queue/storageobject.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {

// Decimal gigabytes. The LL suffix makes the products 64-bit, since a value such as 500 * GB does
// not fit in 32 bits.
constexpr qint64 GB = 1000LL * 1000 * 1000;

platform::Volume volume(const QString &mountPoint, const QString &name, bool ready, qint64 available, qint64 total = 0,
                        const QString &fileSystem = QStringLiteral("ext4"))
{
    platform::Volume v;
    v.mountPoint = mountPoint;
    v.name = name;
    v.fileSystemType = fileSystem;
    v.ready = ready;
    v.bytesAvailable = available;
    // A total of 0 means twice the free bytes: the system volume with 500 GB free gets a total of
    // 1000 GB, while volA names its own 20 GB.
    v.bytesTotal = total ? total : available * 2;
    return v;
}

} // namespace

// Free-space reservations per drive and the storage locations that show them, on a fake list of
// volumes mounted at real folders of the scratch root.
class tst_Storage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void rootOf_data();
    void rootOf();
    void reservingAgainReplaces();
    void reservationsCountPerExactRoot();
    void hasSpaceIsStrict_data();
    void hasSpaceIsStrict();
    void volumeNotReady();
    void labels();
    void readersOnPoolThreadsWhileMainThreadReserves();

    void locationSameUrlTwice();
    void locationOnSameDriveKeepsDriveFacts();
    void locationFreeSpaceNetOfReservations();
    void locationOnDriveNotReadyKeepsOldFacts();
    void locationEmptyPathStartsNoQuery();
    void refreshDoesNotWaitForPreviousQuery();

private:
    // Mount points without a trailing slash. rootOf() returns the same paths with one, which is
    // why the expected roots add "/".
    QString m_volA;
    QString m_volB;
    QString m_volC;
};

void tst_Storage::initTestCase()
{
    testsupport::resetTestRoot();
    // The canonical path has symbolic links resolved and is empty when the folder does not exist,
    // which the next check catches.
    const QString root = QFileInfo(testsupport::testRoot()).canonicalFilePath();
    QVERIFY(!root.isEmpty());
    m_volA = root + QStringLiteral("/volA");
    m_volB = root + QStringLiteral("/volB");
    m_volC = root + QStringLiteral("/cardreader");
    for (const QString &dir : {m_volA, m_volB, m_volC})
        QVERIFY(QDir().mkpath(dir));
    // Each volume serves an edge case: "/" takes the paths outside the other mounts, volB has no
    // name and so few bytes that single ones can be counted, and the card reader is not ready
    // although it lists 64 GB.
    platform::setFakeVolumes(QList<platform::Volume>{
        volume(QStringLiteral("/"), QStringLiteral("system"), true, 500 * GB),
        volume(m_volA, QStringLiteral("Data"), true, 10 * GB, 20 * GB, QStringLiteral("ext4")),
        volume(m_volB, QString(), true, 1000, 4000, QStringLiteral("vfat")),
        volume(m_volC, QStringLiteral("CARD"), false, 64 * GB),
    });
}

void tst_Storage::cleanupTestCase()
{
    // Takes the fake list away again.
    platform::setFakeVolumes(std::nullopt);
}

void tst_Storage::rootOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("drive letter") << "D:/Libraries/x"
                                  << "D:/";
    QTest::newRow("drive letter, backslashes") << "D:\\Libraries\\x"
                                               << "D:/";
    // The letter case of a drive is kept, so "D:/" and "d:/" are two different roots.
    QTest::newRow("lower-case drive letter") << "d:/x"
                                             << "d:/";
    // Without a separator after the colon none is added: the root of "D:" is not the "D:/" that
    // "D:/x" gives.
    QTest::newRow("drive letter alone") << "D:"
                                        << "D:";
    // Backslashes become slashes, but a run of separators is not shortened, so this root differs
    // from "D:/" too.
    QTest::newRow("drive letter, run of separators") << "D:\\/x"
                                                     << "D://";
    // The root of a network path ends after the server name; the share is not part of it.
    QTest::newRow("network path") << "\\\\server\\share\\x"
                                  << "//server/";
    QTest::newRow("network path, slashes") << "//server/share"
                                           << "//server/";
    QTest::newRow("relative") << "Libraries/x" << QString();
    QTest::newRow("mount point itself") << m_volA << m_volA + "/";
    QTest::newRow("existing folder") << m_volA + "/" << m_volA + "/";
    // The folders need not exist: a path counts towards the mount above it, so space can be
    // claimed for a folder still to be made.
    QTest::newRow("missing folders below a mount") << m_volA + "/not/yet/made" << m_volA + "/";
    QTest::newRow("other mount") << m_volB + "/x" << m_volB + "/";
    QTest::newRow("outside the mounts") << "/nonexistent-orv/x"
                                        << "/";
}

void tst_Storage::rootOf()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QCOMPARE(StorageManagement::rootOf(path), root);
}

void tst_Storage::reservingAgainReplaces()
{
    StorageManagement storage;
    // The second claim under the same key replaces the first: the sum is 3 GB, not 8 GB. Releasing
    // an unknown key changes nothing.
    storage.reserve(QStringLiteral("install_a"), m_volA + "/x", 5 * GB);
    storage.reserve(QStringLiteral("install_a"), m_volA + "/y", 3 * GB);
    QCOMPARE(storage.reservedBytes(m_volA + "/z"), 3 * GB);
    storage.release(QStringLiteral("never reserved"));
    QCOMPARE(storage.reservedBytes(m_volA), 3 * GB);
    storage.release(QStringLiteral("install_a"));
    QCOMPARE(storage.reservedBytes(m_volA), 0);
}

void tst_Storage::reservationsCountPerExactRoot()
{
    StorageManagement storage;
    storage.reserve(QStringLiteral("download_1"), QStringLiteral("D:/x"), 2);
    storage.reserve(QStringLiteral("install_1"), QStringLiteral("D:/y"), 3);
    storage.reserve(QStringLiteral("install_2"), QStringLiteral("d:/y"), 7);
    storage.reserve(QStringLiteral("copy_3"), QStringLiteral("relative"), 11);
    storage.reserve(QStringLiteral("move_4"), m_volB + "/x", 13);
    // Claims add up over equal roots: 2 + 3 = 5 for "D:/", while the 7 under "d:/" stays apart.
    QCOMPARE(storage.reservedBytes(QStringLiteral("D:/anything")), 5);
    QCOMPARE(storage.reservedBytes(QStringLiteral("d:/")), 7);
    // An empty path reports 0, although the root of "relative" is empty as well and its 11 bytes
    // are found through another relative path.
    QCOMPARE(storage.reservedBytes(QString()), 0);
    QCOMPARE(storage.reservedBytes(QStringLiteral("other/relative")), 11);
    QCOMPARE(storage.reservedBytes(m_volB), 13);
    QCOMPARE(storage.reservedBytes(m_volA), 0);
}

void tst_Storage::hasSpaceIsStrict_data()
{
    QTest::addColumn<qint64>("reserved");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("space");
    // volB has exactly 1000 bytes available.
    QTest::newRow("every last byte") << qint64(0) << qint64(1000) << false;
    QTest::newRow("one byte left") << qint64(0) << qint64(999) << true;
    QTest::newRow("reservation takes the last byte") << qint64(1) << qint64(999) << false;
    QTest::newRow("more than the drive") << qint64(0) << qint64(5000) << false;
}

void tst_Storage::hasSpaceIsStrict()
{
    QFETCH(qint64, reserved);
    QFETCH(qint64, bytes);
    QFETCH(bool, space);
    StorageManagement storage;
    // The rows with 0 make no claim at all.
    if (reserved)
        storage.reserve(QStringLiteral("install_x"), m_volB, reserved);
    // bytesAvailable() leaves claims out: it stays at 1000 in the row that reserves a byte. Only
    // hasSpace() subtracts them.
    QCOMPARE(StorageManagement::bytesAvailable(m_volB + "/sub"), 1000);
    QCOMPARE(storage.hasSpace(m_volB + "/sub", bytes), space);
}

void tst_Storage::volumeNotReady()
{
    StorageManagement storage;
    // A drive that is not ready still has a root, but its listed 64 GB count as 0, it has no label
    // and it is missing from the drive list.
    QCOMPARE(StorageManagement::rootOf(m_volC + "/x"), m_volC + "/");
    QCOMPARE(StorageManagement::bytesAvailable(m_volC + "/x"), 0);
    QVERIFY(!storage.hasSpace(m_volC + "/x", 1));
    QCOMPARE(StorageManagement::driveLabel(m_volC), QString());
    QVERIFY(!StorageManagement::driveList().join(u'|').contains(QStringLiteral("CARD")));
}

void tst_Storage::labels()
{
    QCOMPARE(StorageManagement::driveLabel(m_volA + "/x"), QStringLiteral("Data (") + m_volA + ")");
    // A volume without a name keeps the separating space, so its label starts with a blank.
    QCOMPARE(StorageManagement::driveLabel(m_volB), QStringLiteral(" (") + m_volB + ")");
    QCOMPARE(StorageManagement::driveLabel(QStringLiteral("D:/x")), QString());
    // The list keeps the order of the fake volumes and leaves out the card reader.
    QCOMPARE(StorageManagement::driveList(),
             QStringList({QStringLiteral("system (/)"), QStringLiteral("Data (") + m_volA + ")",
                          QStringLiteral(" (") + m_volB + ")"}));
    QVERIFY(StorageManagement::sameDrive(m_volA + "/x", m_volA + "/y/z"));
    QVERIFY(!StorageManagement::sameDrive(m_volA + "/x", m_volB + "/x"));
    // Drives are the same only when their roots match exactly, letter case included.
    QVERIFY(!StorageManagement::sameDrive(QStringLiteral("D:/x"), QStringLiteral("d:/x")));
}

// Reservations change on the main thread while location refreshes read them on the pool.
void tst_Storage::readersOnPoolThreadsWhileMainThreadReserves()
{
    StorageManagement storage;
    storage.reserve(QStringLiteral("install_fixed"), m_volA, 1);
    std::atomic_bool done{false};
    std::atomic_int badReads{0};
    QList<QFuture<void>> readers;
    for (int i = 0; i < 3; ++i) {
        // The lambda holds references to locals of this function, so each reader has to end before
        // the function returns. A reader that finds no free thread until "done" is set leaves its
        // loop at once.
        readers.append(QtConcurrent::run([&] {
            while (!done) {
                const qint64 reserved = storage.reservedBytes(m_volA + "/x");
                // Only whole reservations are ever seen: the fixed byte plus 0 or 2 more.
                if (reserved != 1 && reserved != 3)
                    ++badReads;
                // Called only to read the claims while they change; the answer is of no interest
                // here.
                storage.hasSpace(m_volA, 1);
            }
        }));
    }
    for (int i = 0; i < 20000; ++i) {
        storage.reserve(QStringLiteral("install_moving"), m_volA + "/y", 2);
        storage.release(QStringLiteral("install_moving"));
    }
    // Has to be set before the wait below, or the readers would loop for ever.
    done = true;
    for (QFuture<void> &reader : readers)
        reader.waitForFinished();
    QCOMPARE(badReads.load(), 0);
    QCOMPARE(storage.reservedBytes(m_volA), 1);
}

void tst_Storage::locationSameUrlTwice()
{
    StorageManagement storage;
    StorageObject location(&storage);
    location.setPathUrl(QUrl::fromLocalFile(m_volA + "/lib"));
    // The first query has to end before the spies are made, so that they count the signals of the
    // second call alone.
    QTRY_VERIFY(!location.spaceQueryRunning());
    QSignalSpy url(&location, &StorageObject::pathUrlChanged);
    QSignalSpy path(&location, &StorageObject::pathStringChanged);
    QSignalSpy free(&location, &StorageObject::freeSpaceStringChanged);
    location.setPathUrl(QUrl::fromLocalFile(m_volA + "/lib"));
    QCOMPARE(url.size() + path.size(), 0);
    QVERIFY(!location.spaceQueryRunning());
    QCOMPARE(free.size(), 0);
}

void tst_Storage::locationOnSameDriveKeepsDriveFacts()
{
    StorageManagement storage;
    StorageObject location(&storage);
    QSignalSpy root(&location, &StorageObject::rootPathChanged);
    QSignalSpy drive(&location, &StorageObject::driveNameChanged);
    QSignalSpy total(&location, &StorageObject::totalSpaceStringChanged);
    QSignalSpy fileSystem(&location, &StorageObject::fileSystemTypeChanged);
    location.setPathUrl(QUrl::fromLocalFile(m_volA + "/one"));
    QCOMPARE(location.pathString(), m_volA + "/one");
    QCOMPARE(location.rootPath(), m_volA + "/");
    QCOMPARE(location.driveName(), QStringLiteral("Data (") + m_volA + ")");
    QCOMPARE(location.totalSpaceString(), formatDataSize(20 * GB));
    QCOMPARE(location.fileSystemType(), QStringLiteral("ext4"));
    // One signal for each of the four facts, already emitted when setPathUrl() returns. The second
    // folder on the same drive must leave the sum at 4 and change the path only.
    QCOMPARE(root.size() + drive.size() + total.size() + fileSystem.size(), 4);

    QSignalSpy path(&location, &StorageObject::pathStringChanged);
    location.setPathUrl(QUrl::fromLocalFile(m_volA + "/two"));
    QCOMPARE(location.pathString(), m_volA + "/two");
    QCOMPARE(path.size(), 1);
    QCOMPARE(root.size() + drive.size() + total.size() + fileSystem.size(), 4);
}

void tst_Storage::locationFreeSpaceNetOfReservations()
{
    StorageManagement storage;
    storage.reserve(QStringLiteral("install_big"), m_volA + "/elsewhere", 12 * GB);
    StorageObject location(&storage);
    QSignalSpy queued(&location, &StorageObject::queuedSpaceStringChanged);
    location.setPathUrl(QUrl::fromLocalFile(m_volA + "/lib"));
    // The signal marks the arrival of the query's figures. With 10 GB available and 12 GB claimed,
    // the free space shows as 0 and not as -2 GB.
    QTRY_COMPARE(queued.size(), 1);
    QCOMPARE(location.freeSpaceString(), formatDataSize(0));
    QCOMPARE(location.queuedSpaceString(), formatDataSize(12 * GB));
    QCOMPARE(location.purgeableSpaceString(), QString());

    storage.release(QStringLiteral("install_big"));
    // Asks for new figures after the release: 10 - 0 = 10 GB.
    location.updateSpace();
    QTRY_COMPARE(queued.size(), 2);
    QCOMPARE(location.freeSpaceString(), formatDataSize(10 * GB));
}

void tst_Storage::locationOnDriveNotReadyKeepsOldFacts()
{
    StorageManagement storage;
    StorageObject location(&storage);
    location.setPathUrl(QUrl::fromLocalFile(m_volA + "/lib"));
    QTRY_VERIFY(!location.spaceQueryRunning());
    QSignalSpy drive(&location, &StorageObject::driveNameChanged);
    QSignalSpy free(&location, &StorageObject::freeSpaceStringChanged);
    // The root follows the new path, but the name and file system of volA stay, because the card
    // reader cannot supply its own. Only the space figure changes, to 0.
    location.setPathUrl(QUrl::fromLocalFile(m_volC + "/lib"));
    QCOMPARE(location.rootPath(), m_volC + "/");
    QCOMPARE(location.driveName(), QStringLiteral("Data (") + m_volA + ")");
    QCOMPARE(location.fileSystemType(), QStringLiteral("ext4"));
    QCOMPARE(drive.size(), 0);
    QTRY_COMPARE(free.size(), 1);
    QCOMPARE(location.freeSpaceString(), formatDataSize(0));
}

void tst_Storage::locationEmptyPathStartsNoQuery()
{
    StorageManagement storage;
    StorageObject location(&storage);
    QSignalSpy free(&location, &StorageObject::freeSpaceStringChanged);
    location.updateSpace();
    QVERIFY(!location.spaceQueryRunning());
    // Gives a queued result the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(free.size(), 0);
    QCOMPARE(location.freeSpaceString(), QString());
}

// With the pool busy the first query waits for a thread; a second refresh must not wait for it.
void tst_Storage::refreshDoesNotWaitForPreviousQuery()
{
    StorageManagement storage;
    StorageObject location(&storage);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // With one thread, held by the blocker, no query can start until the gate opens.
    pool->setMaxThreadCount(1);
    // Starts with no permits, so acquire() blocks until release() is called.
    QSemaphore gate;
    QFuture<void> blocker = QtConcurrent::run([&gate] { gate.acquire(); });

    QSignalSpy free(&location, &StorageObject::freeSpaceStringChanged);
    location.setPathUrl(QUrl::fromLocalFile(m_volA + "/lib"));
    QVERIFY(location.spaceQueryRunning());
    storage.reserve(QStringLiteral("install_late"), m_volA, 1 * GB);
    location.updateSpace(); // returns at once; a deadlock here would hang the test
    location.updateSpace();
    QVERIFY(location.spaceQueryRunning());

    gate.release();
    blocker.waitForFinished();
    // The first query's figures, then one more query for the refreshes asked meanwhile.
    QTRY_COMPARE(free.size(), 2);
    QTRY_VERIFY(!location.spaceQueryRunning());
    // The claim made after the first request counts in the last figures: 10 - 1 = 9 GB.
    QCOMPARE(location.freeSpaceString(), formatDataSize(9 * GB));
    // The global pool is shared by the whole process, so its size is put back for other users.
    pool->setMaxThreadCount(threads);
}

QTEST_GUILESS_MAIN(tst_Storage)
#include "tst_storage.moc"
