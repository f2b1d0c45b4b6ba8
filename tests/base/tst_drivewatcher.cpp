/*
 * Drives a DriveWatcher from a hand-written mount table and counts the driveConnected and
 * driveDisconnected signals that each change of the table causes. The table test writes a "before"
 * state, builds the watcher on that file, swaps in the "after" state and calls refresh() by hand,
 * so no row depends on timing. The second test mounts a real tmpfs with a default-constructed
 * watcher and never calls refresh(): there the signals must come through the event loop.
 */
#include "base/drivewatcher.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QByteArray kRoot = "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n";
const QByteArray kProc = "22 21 0:20 / /proc rw,nosuid shared:12 - proc proc rw\n";
// The doubled backslash puts the four characters \040 into the table, the octal escape with which
// mountinfo writes a space in a mount point.
const QByteArray kStick = "95 21 8:17 / /media/anna/MY\\040STICK rw,nosuid shared:50 - vfat /dev/sdb1 rw\n";
// Same device and mount point as kStick. The mount ID (97, not 95) and the peer group differ, so
// comparing paths or devices alone would miss the remount.
const QByteArray kStickAgain = "97 21 8:17 / /media/anna/MY\\040STICK rw,nosuid shared:52 - vfat /dev/sdb1 rw\n";
const QByteArray kDisk = "96 21 8:33 / /mnt/library rw shared:51 - ext4 /dev/sdc1 rw\n";
// Has no "shared:" field before the dash, so the file system type cannot be found by counting
// columns from the left.
const QByteArray kShare = "98 21 0:61 / /mnt/share rw - nfs4 server:/export rw\n";

// A failed QVERIFY or QCOMPARE here returns from this helper, not from the test that called it.
// The failure is still recorded.
void writeTable(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class tst_DriveWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (testsupport::testRoot().isEmpty())
            QFAIL("No scratch root (ORVANE_ROOT): run this test through ctest");
        testsupport::resetTestRoot();
    }

    void mountTableChanges_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("connected");
        QTest::addColumn<int>("disconnected");
        const QByteArray base = kRoot + kProc;
        QTest::newRow("stick plugged in") << base << base + kStick << 1 << 0;
        QTest::newRow("two drives at once") << base << base + kStick + kDisk << 2 << 0;
        QTest::newRow("stick removed") << base + kStick << base << 0 << 1;
        QTest::newRow("one in, one out") << base + kStick << base + kShare << 1 << 1;
        // The old mount goes and a new one comes, so one signal of each kind is expected although
        // the path stays the same.
        QTest::newRow("mounted again at the same place") << base + kStick << base + kStickAgain << 1 << 1;
        QTest::newRow("same mounts, other order") << base + kStick + kDisk << kDisk + kStick + base << 0 << 0;
        QTest::newRow("malformed lines ignored") << base << base + "garbage\n\n 5\n" << 0 << 0;
        // "<missing>" is a marker that makes the test delete the file. The stick was in the table
        // before, so reading a missing file as an empty table would give a disconnect instead of
        // 0.
        QTest::newRow("unreadable table keeps the old state") << base + kStick << QByteArray("<missing>") << 0 << 0;
    }
    void mountTableChanges()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(int, connected);
        QFETCH(int, disconnected);
        const QString table = testsupport::testRoot() + QStringLiteral("/mountinfo");
        writeTable(table, before);
        DriveWatcher watcher(table);
        QSignalSpy connectedSpy(&watcher, &DriveWatcher::driveConnected);
        QSignalSpy disconnectedSpy(&watcher, &DriveWatcher::driveDisconnected);
        // The table has not changed since the watcher was built, so drives that were already
        // mounted must not be announced as new.
        watcher.refresh();
        QCOMPARE(connectedSpy.count() + disconnectedSpy.count(), 0);

        if (after == "<missing>")
            QVERIFY(QFile::remove(table));
        else
            writeTable(table, after);
        watcher.refresh();
        QCOMPARE(connectedSpy.count(), connected);
        QCOMPARE(disconnectedSpy.count(), disconnected);
        // The spies keep adding up, so unchanged counts mean that this refresh emitted nothing.
        watcher.refresh(); // nothing new
        QCOMPARE(connectedSpy.count(), connected);
        QCOMPARE(disconnectedSpy.count(), disconnected);
    }

    void realMount()
    {
        if (::geteuid() != 0)
            QSKIP("Mounting a tmpfs needs root; the mount-table fixture covers the logic");
        QTemporaryDir dir(testsupport::testRoot() + QStringLiteral("/mnt-XXXXXX"));
        QVERIFY(dir.isValid());
        const QByteArray point = QFile::encodeName(dir.path());

        DriveWatcher watcher;
        QSignalSpy connectedSpy(&watcher, &DriveWatcher::driveConnected);
        QSignalSpy disconnectedSpy(&watcher, &DriveWatcher::driveDisconnected);
        if (::mount("orvane-test", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) {
            // Copied before any further call, since errno can be overwritten by the next library
            // call. Root alone does not guarantee the mount: a container may still refuse it,
            // hence a skip and not a failure.
            const QByteArray reason = std::strerror(errno);
            QSKIP(qPrintable(QStringLiteral("Cannot mount a tmpfs here (%1)").arg(QString::fromLocal8Bit(reason))));
        }
        // The check macros return from the function on failure, so the unmount has to sit in a
        // destructor. The guard is declared after dir and is therefore destroyed first: the tmpfs
        // is gone before QTemporaryDir removes the folder. MNT_DETACH works even while the mount
        // is busy.
        struct Unmount
        {
            QByteArray point;
            bool done = false;
            ~Unmount()
            {
                if (!done)
                    ::umount2(point.constData(), MNT_DETACH);
            }
        } guard{point};

        // Other programs may mount at the same time: count at least our own change.
        QTRY_VERIFY_WITH_TIMEOUT(connectedSpy.count() >= 1, 10000);
        QCOMPARE(::umount2(point.constData(), 0), 0);
        // Set after the plain unmount has succeeded. If that check fails, done is still false and
        // the guard detaches the mount.
        guard.done = true;
        QTRY_VERIFY_WITH_TIMEOUT(disconnectedSpy.count() >= 1, 10000);
    }
};

QTEST_GUILESS_MAIN(tst_DriveWatcher)
#include "tst_drivewatcher.moc"
