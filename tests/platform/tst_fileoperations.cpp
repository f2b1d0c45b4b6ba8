/*
 * Runs platform::copyFileContents for both purposes, on one file system and, where a second can be
 * had, across two. One test lets the copy reach its end and compares content, permissions and
 * modification time; the other stops it from the progress callback and looks for leftovers. The
 * second file system is made once in initTestCase() and shared by the rows, so init() clears its
 * target folder before every row. Rows that need it skip themselves when it is not valid.
 */
#include "platform/fileoperations.h"
#include "tests/support/otherfilesystem.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using platform::CopyPurpose;
using platform::FileOpResult;
using testsupport::OtherFileSystem;

namespace {

// Bytes that differ at every position, so a block copied twice, left out or shifted shows.
QByteArray bytesOf(qint64 size, quint32 seed)
{
    // fillRange() writes whole 32-bit words, so the buffer is rounded up first: size 5 gives 8
    // bytes, two words, and truncate() cuts it back to 5. Size 0 stays empty.
    QByteArray bytes((size + 3) / 4 * 4, Qt::Uninitialized);
    // A fixed seed yields the same bytes in every run, so a failing row can be repeated.
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    bytes.truncate(size);
    return bytes;
}

constexpr qint64 kMebibyte = qint64(1) << 20;

} // namespace

class tst_FileOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void copyKeepsEverything_data();
    void copyKeepsEverything();
    void stoppedCopyLeavesNothing_data();
    void stoppedCopyLeavesNothing();

private:
    // With otherFs set this reads m_otherFs, so it may only be called after initTestCase().
    QString targetFolder(bool otherFs) const
    {
        return (otherFs ? m_otherFs->path() : testsupport::testRoot()) + QStringLiteral("/Target");
    }
    // Both data functions call this before adding columns of their own, because each row streams
    // purpose and otherFs first.
    void addPurposeAndPlaceColumns();

    std::unique_ptr<OtherFileSystem> m_otherFs;
};

void tst_FileOperations::initTestCase()
{
    testsupport::resetTestRoot();
    m_otherFs = std::make_unique<OtherFileSystem>(testsupport::testRoot(), 128);
    // An invalid second file system does not fail the run: the other rows still test copies within
    // one file system.
    if (!m_otherFs->isValid())
        qWarning("Copies across file systems are not tested: %s", qPrintable(m_otherFs->error()));
}

void tst_FileOperations::init()
{
    testsupport::resetTestRoot();
    QDir().mkpath(targetFolder(false));
    if (m_otherFs->isValid()) {
        // stoppedCopyLeavesNothing() lists the whole target folder, so a file left there by an
        // earlier row would make it fail.
        QDir(targetFolder(true)).removeRecursively();
        QDir().mkpath(targetFolder(true));
    }
}

void tst_FileOperations::addPurposeAndPlaceColumns()
{
    QTest::addColumn<CopyPurpose>("purpose");
    QTest::addColumn<bool>("otherFs");
}

void tst_FileOperations::copyKeepsEverything_data()
{
    addPurposeAndPlaceColumns();
    QTest::addColumn<qint64>("size");

    // Sizes at the edges of the copy's blocks and of the stretches a move hands on.
    const struct
    {
        const char *name;
        qint64 size;
    } sizes[] = {{"empty", 0},
                 {"one byte", 1},
                 {"a block and one byte", kMebibyte + 1},
                 {"past a window", 8 * kMebibyte + 4097},
                 {"two windows and a bit", 17 * kMebibyte + 3}};
    // Two places, two purposes and five sizes make 20 rows.
    for (const bool otherFs : {false, true}) {
        for (const CopyPurpose purpose : {CopyPurpose::Copy, CopyPurpose::Move}) {
            for (const auto &size : sizes) {
                QTest::addRow("%s %s, %s", purpose == CopyPurpose::Move ? "move" : "copy",
                              otherFs ? "across file systems" : "on one file system", size.name)
                    << purpose << otherFs << size.size;
            }
        }
    }
}

// Every byte, the permission bits and the modification time arrive; the source stays as it was,
// also when its last bytes were written just before and are not on the disk yet.
void tst_FileOperations::copyKeepsEverything()
{
    QFETCH(CopyPurpose, purpose);
    QFETCH(bool, otherFs);
    QFETCH(qint64, size);
    if (otherFs && !m_otherFs->isValid())
        QSKIP("No second file system");

    const QString source = testsupport::testRoot() + QStringLiteral("/Library/volume.kavolume");
    const QString target = targetFolder(otherFs) + QStringLiteral("/volume.kavolume");
    const QByteArray bytes = bytesOf(size, quint32(size));
    testsupport::writeFileBytes(source, bytes);
    // Mode 0640 is unlike the usual default for new files, so a target that merely got default
    // permissions shows. The owner keeps write access because the file is opened for writing
    // below.
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    // The 250 milliseconds catch a copy that keeps whole seconds only.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1500000000).addMSecs(250);
    {
        QFile file(source);
        // ReadWrite keeps the content; WriteOnly alone would truncate the file before its time is
        // set.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    qint64 reported = 0;
    const FileOpResult result = platform::copyFileContents(
        source, target,
        [&reported](qint64 copied) {
            reported = copied;
            return true;
        },
        purpose);
    QVERIFY2(result, qPrintable(result.errorText));
    // The callback gets a running total, not the size of each stretch, so its last value is the
    // full size. The empty row passes with the initial 0 even if no call comes.
    QCOMPARE(reported, size);
    QCOMPARE(testsupport::readFileBytes(target), bytes);
    QCOMPARE(testsupport::readFileBytes(source), bytes);
    const QFileInfo copy(target);
    QCOMPARE(copy.permissions(), QFileInfo(source).permissions());
    QCOMPARE(copy.lastModified(), modified);
}

void tst_FileOperations::stoppedCopyLeavesNothing_data()
{
    addPurposeAndPlaceColumns();
    for (const bool otherFs : {false, true}) {
        for (const CopyPurpose purpose : {CopyPurpose::Copy, CopyPurpose::Move}) {
            QTest::addRow("%s %s", purpose == CopyPurpose::Move ? "move" : "copy",
                          otherFs ? "across file systems" : "on one file system")
                << purpose << otherFs;
        }
    }
}

// A copy stopped after its first stretch removes what it wrote and leaves the source whole.
void tst_FileOperations::stoppedCopyLeavesNothing()
{
    QFETCH(CopyPurpose, purpose);
    QFETCH(bool, otherFs);
    if (otherFs && !m_otherFs->isValid())
        QSKIP("No second file system");

    const QString source = testsupport::testRoot() + QStringLiteral("/Library/volume.kavolume");
    const QString target = targetFolder(otherFs) + QStringLiteral("/volume.kavolume");
    // Large enough that the callback is called a second time before the copy is through.
    const QByteArray bytes = bytesOf(40 * kMebibyte + 11, 7);
    testsupport::writeFileBytes(source, bytes);

    int calls = 0;
    const FileOpResult result = platform::copyFileContents(
        source, target, [&calls](qint64) { return ++calls < 2; }, purpose);
    QCOMPARE(result.code, FileOpResult::Stopped);
    QCOMPARE(calls, 2);
    QVERIFY(!QFileInfo::exists(target));
    // Looks at the folder as a whole, so a partial file under another name is found too.
    QCOMPARE(testsupport::filesBelow(targetFolder(otherFs)), QStringList());
    QCOMPARE(testsupport::readFileBytes(source), bytes);
}

QTEST_GUILESS_MAIN(tst_FileOperations)
#include "tst_fileoperations.moc"
