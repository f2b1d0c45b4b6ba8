/*
 * Builds small archives with minizip, runs compressFolderToZip and extractZip on them, and
 * compares what lands on disk with what should be there. Test archives come from writeZip, made
 * archives are read back by listZip, and tree turns a folder into a map, so a single comparison
 * catches wrong content as well as files too many or too few. Paths lie below one scratch root
 * that is reset before each test and data row, so no case sees the leftovers of another. The
 * refusal cases check both the false result and the state of the disk, since extraction goes on
 * past a refused entry.
 */
#include "base/archivehelpers.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <unzip.h>
#include <zip.h>

namespace {

struct Entry
{
    // Raw bytes, not a QString, so that a case can hold a NUL, backslashes or an empty name. A
    // name ending in a slash, with no data, stands for a folder.
    QByteArray name;
    QByteArray data;
};

// Writes an archive with exactly these entry names, whatever they hold (a NUL byte too: the
// name is written with a stand-in byte, which is then replaced in the archive's bytes).
bool writeZip(const QString &path, const QList<Entry> &entries, int method = Z_DEFLATED)
{
    // APPEND_STATUS_CREATE starts a new archive; the parent folder must already exist, as nothing
    // here makes it.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    QList<QPair<QByteArray, QByteArray>> patches;
    for (const Entry &e : entries) {
        zip_fileinfo info{};
        QByteArray name = e.name;
        if (name.contains('\0')) {
            name.replace('\0', '\x01');
            patches.append({name, e.name});
        }
        // Once ok is false the remaining minizip calls are skipped, but the loop runs on to the
        // close. Method 0 stores the data as it is, with level 0; bit 11 of the flags marks the
        // name as UTF-8.
        ok = ok
            && zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                       method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1u << 11, 0)
                == ZIP_OK;
        ok = ok
            && (e.data.isEmpty() || zipWriteInFileInZip(zip, e.data.constData(), unsigned(e.data.size())) == ZIP_OK);
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands before ok so that it runs after a failure too: it writes the central
    // directory and frees the handle.
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    if (ok && !patches.isEmpty()) {
        QFile file(path);
        ok = file.open(QIODevice::ReadWrite);
        QByteArray bytes = file.readAll();
        // The name occurs twice, in the entry's local header and in the central directory, and
        // replace changes both. The entry's checksum covers its data, not its name, so it stays
        // valid.
        for (const auto &[stand, real] : std::as_const(patches))
            bytes.replace(stand, real);
        // readAll left the position at the end, hence the seek. The new bytes have the old length,
        // so they cover the file exactly.
        ok = ok && file.seek(0) && file.write(bytes) == bytes.size();
    }
    return ok;
}

struct ListedEntry
{
    QString name;
    bool utf8Flag;
};

QList<ListedEntry> listZip(const QString &path)
{
    // An archive that cannot be opened gives the same empty list as one without entries, so
    // callers check the size or emptiness first.
    QList<ListedEntry> list;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return list;
    for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[4096];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        // Bit 11 of the general flags is the UTF-8 mark; without it a reader may take the name for
        // another encoding.
        list.append({QString::fromUtf8(name), (info.flag & (1u << 11)) != 0});
    }
    unzClose(zip);
    return list;
}

// Relative path -> content ("/" for folders) of everything below root.
QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> result;
    // Hidden entries are asked for so that dot files and stray temporary files show up. Links to
    // folders are listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        // isDir and open both follow links: a link to a folder counts as "/", a link to a file
        // appears with the content of its target.
        if (it.fileInfo().isDir()) {
            result.insert(relative, "/");
        } else {
            QFile file(it.filePath());
            file.open(QIODevice::ReadOnly);
            result.insert(relative, file.readAll());
        }
    }
    return result;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    // Makes the parent folders first, so tests can name deep paths without preparing them. A
    // failure here shows when the open below fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QString root()
{
    return testsupport::testRoot();
}

} // namespace

class tst_ArchiveHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without a scratch root the paths in these tests would begin at the file-system root, so
        // the run stops before any test touches the disk.
        if (testsupport::testRoot().isEmpty())
            QFAIL("No scratch root (ORVANE_ROOT): run this test through ctest");
    }

    // Qt Test calls init before each test function and, for a data-driven one, before each row.
    void init() { testsupport::resetTestRoot(); }

    void roundTrip()
    {
        const QString source = root() + QStringLiteral("/source");
        QByteArray big(300 * 1024, Qt::Uninitialized);
        // 300 * 1024 bytes are 307200, filled as 76800 values of four bytes. The fixed seed gives
        // the same content on each run, and random bytes hardly compress.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
        QVERIFY(writeFile(source + QStringLiteral("/log.txt"), "log line\n"));
        QVERIFY(writeFile(source + QStringLiteral("/Grüße/ファイル.txt"), "unicode"));
        QVERIFY(writeFile(source + QStringLiteral("/nested/deeper/big.bin"), big));
        QVERIFY(writeFile(source + QStringLiteral("/nested/empty.txt"), QByteArray()));
        QVERIFY(writeFile(source + QStringLiteral("/.hidden"), "h"));
        QVERIFY(QDir().mkpath(source + QStringLiteral("/empty folder")));
        QVERIFY(QFile::link(source + QStringLiteral("/log.txt"), source + QStringLiteral("/link.txt")));

        // The folder "out" does not exist yet, so compressFolderToZip has to create it.
        const QString zipPath = root() + QStringLiteral("/out/it's here.zip"); // a quote in the name
        QVERIFY(compressFolderToZip(zipPath, source));
        const QList<ListedEntry> entries = listZip(zipPath);
        QVERIFY(!entries.isEmpty());
        for (const ListedEntry &e : entries) {
            QVERIFY2(e.utf8Flag, qPrintable(e.name));
            QVERIFY2(!e.name.startsWith(QLatin1String("source")), qPrintable(e.name)); // contents, not the folder
            QVERIFY(!e.name.contains(QLatin1String("link.txt")));
        }

        const QString target = root() + QStringLiteral("/target");
        QVERIFY(extractZip(zipPath, target));
        QMap<QString, QByteArray> expected = tree(source);
        // tree reads the link as a file with the content of log.txt, while the archive leaves
        // links out, so it must go from the expected map.
        expected.remove(QStringLiteral("link.txt"));
        QCOMPARE(tree(target), expected);
        // The archive must be alone in its folder: a temporary file left behind, hidden or not,
        // would fail here.
        QCOMPARE(QDir(root() + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("it's here.zip")});
    }

    void compressReplacesExistingArchive()
    {
        const QString zipPath = root() + QStringLiteral("/a.zip");
        // Two old entries against one new one: appending to the archive would give three, not one.
        QVERIFY(writeZip(zipPath, {{"old.txt", "old"}, {"older.txt", "older"}}));
        QVERIFY(writeFile(root() + QStringLiteral("/src/new.txt"), "new"));
        QVERIFY(compressFolderToZip(zipPath, root() + QStringLiteral("/src")));
        const QList<ListedEntry> entries = listZip(zipPath);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().name, QStringLiteral("new.txt"));
    }

    void compressArchiveInsideItsSource()
    {
        const QString source = root() + QStringLiteral("/src");
        QVERIFY(writeFile(source + QStringLiteral("/a.txt"), "a"));
        // The archive lies in the very folder being packed and must not take itself in as an
        // entry.
        QVERIFY(compressFolderToZip(source + QStringLiteral("/self.zip"), source));
        const QList<ListedEntry> entries = listZip(source + QStringLiteral("/self.zip"));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().name, QStringLiteral("a.txt"));
    }

    void compressFailures()
    {
        QVERIFY(!compressFolderToZip(root() + QStringLiteral("/x.zip"), root() + QStringLiteral("/missing")));
        QVERIFY(!QFile::exists(root() + QStringLiteral("/x.zip")));
        QVERIFY(writeFile(root() + QStringLiteral("/src/a.txt"), "a"));
        // A plain file stands where the archive's parent folder would have to be, so that folder
        // can be neither made nor used.
        QVERIFY(writeFile(root() + QStringLiteral("/plainfile"), "in the way"));
        QVERIFY(!compressFolderToZip(root() + QStringLiteral("/plainfile/x.zip"), root() + QStringLiteral("/src")));
        // An existing archive stays as it was when a new one cannot be made.
        QVERIFY(writeFile(root() + QStringLiteral("/keep.zip"), "previous"));
        QVERIFY(!compressFolderToZip(root() + QStringLiteral("/keep.zip"), root() + QStringLiteral("/missing")));
        QCOMPARE(tree(root()).value(QStringLiteral("keep.zip")), QByteArray("previous"));
    }

    void extractNothingToOpen()
    {
        const QString target = root() + QStringLiteral("/target");
        // A valid archive without entries counts as a failure, and the target folder must not be
        // created for it.
        QVERIFY(writeZip(root() + QStringLiteral("/empty.zip"), {}));
        QVERIFY(!extractZip(root() + QStringLiteral("/empty.zip"), target));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!extractZip(root() + QStringLiteral("/missing.zip"), target));
        QVERIFY(writeFile(root() + QStringLiteral("/garbage.zip"), QByteArray(1000, 'g')));
        QVERIFY(!extractZip(root() + QStringLiteral("/garbage.zip"), target));
        QVERIFY(!QFileInfo::exists(target));
    }

    void extractFoldersAndOverwrite()
    {
        const QString zipPath = root() + QStringLiteral("/a.zip");
        // "./top.txt" and "a//b.txt" are harmless spellings that must come out as top.txt and
        // a/b.txt. Folder "a" has no entry of its own and must be made on the way.
        QVERIFY(writeZip(zipPath, {{"dir/", {}}, {"dir/file.txt", "fresh"}, {"./top.txt", "top"}, {"a//b.txt", "b"}}));
        const QString target = root() + QStringLiteral("/target");
        // The old content has 28 bytes, the new one 5: writing without truncation would leave 23
        // old bytes behind.
        QVERIFY(writeFile(target + QStringLiteral("/dir/file.txt"), "stale content that is longer"));
        QVERIFY(extractZip(zipPath, target));
        const QMap<QString, QByteArray> expected{{QStringLiteral("dir"), "/"},
                                                 {QStringLiteral("dir/file.txt"), "fresh"},
                                                 {QStringLiteral("top.txt"), "top"},
                                                 {QStringLiteral("a"), "/"},
                                                 {QStringLiteral("a/b.txt"), "b"}};
        QCOMPARE(tree(target), expected);
    }

    void hostileNames_data()
    {
        // The backslash and drive rows must be refused on every platform, even where those
        // characters are legal in a file name.
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("parent") << QByteArray("../evil.txt");
        QTest::newRow("parent after a folder") << QByteArray("a/../../evil.txt");
        QTest::newRow("parent at the end") << QByteArray("a/..");
        QTest::newRow("only parent") << QByteArray("..");
        QTest::newRow("absolute") << QFile::encodeName(testsupport::testRoot() + QStringLiteral("/evil.txt"));
        QTest::newRow("backslash parent") << QByteArray("..\\evil.txt");
        QTest::newRow("backslash inside") << QByteArray("a\\..\\..\\evil.txt");
        QTest::newRow("backslash absolute") << QByteArray("\\evil.txt");
        QTest::newRow("drive letter") << QByteArray("C:/evil.txt");
        QTest::newRow("drive relative") << QByteArray("C:evil.txt");
        QTest::newRow("empty name") << QByteArray("");
        QTest::newRow("name too long") << QByteArray(5000, 'n');
        // The length is given because the constructor would otherwise stop at the NUL: 8 bytes of
        // "evil.txt", the NUL and 5 of ".keep" make 14.
        QTest::newRow("NUL inside, the name cut short would be plain") << QByteArray("evil.txt\0.keep", 14);
    }
    void hostileNames()
    {
        QFETCH(QByteArray, name);
        const QString zipPath = root() + QStringLiteral("/hostile.zip");
        // The refused entry sits between two good ones, so the test shows that extraction carries
        // on after it.
        QVERIFY(writeZip(zipPath, {{"first.txt", "1"}, {name, "evil"}, {"last.txt", "2"}}));
        // Two levels deep, so that a name climbing out, such as "../evil.txt", would land in
        // "deep", still below the root where tree can find it.
        const QString target = root() + QStringLiteral("/deep/target");
        QVERIFY(!extractZip(zipPath, target));
        // The sound entries are there, and nothing else anywhere.
        const QMap<QString, QByteArray> expected{{QStringLiteral("first.txt"), "1"}, {QStringLiteral("last.txt"), "2"}};
        // An exact match also rules out side effects, such as an empty folder "a" left by
        // "a/../../evil.txt".
        QCOMPARE(tree(target), expected);
        const QMap<QString, QByteArray> all = tree(root());
        // The search goes by content, so an escaped file is found whatever name or folder it ended
        // up with.
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            QVERIFY2(it.value() != "evil", qPrintable(it.key()));
    }

    void linksInTheTargetAreNotFollowed()
    {
        const QString target = root() + QStringLiteral("/target");
        const QString outside = root() + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeFile(outside + QStringLiteral("/victim.txt"), "safe"));
        // Both links exist before extraction, one to a folder and one to a file, so writing
        // through either would change "outside".
        QVERIFY(QFile::link(outside, target + QStringLiteral("/dirlink")));
        QVERIFY(QFile::link(outside + QStringLiteral("/victim.txt"), target + QStringLiteral("/filelink")));

        const QString zipPath = root() + QStringLiteral("/links.zip");
        QVERIFY(writeZip(zipPath,
                         {{"dirlink/victim.txt", "evil"},
                          {"dirlink/new.txt", "evil"},
                          {"dirlink/newdir/x.txt", "evil"},
                          {"dirlink/emptydir/", {}},
                          {"filelink", "evil"},
                          {"ok.txt", "ok"}}));
        QVERIFY(!extractZip(zipPath, target));
        // Besides the untouched victim.txt, this proves that no new file, subfolder or empty
        // folder was made through the folder link.
        QCOMPARE(tree(outside), (QMap<QString, QByteArray>{{QStringLiteral("victim.txt"), "safe"}}));
        QCOMPARE(tree(target).value(QStringLiteral("ok.txt")), QByteArray("ok"));
    }

    void corruptEntryLeavesNoFile()
    {
        const QString zipPath = root() + QStringLiteral("/corrupt.zip");
        const QByteArray marker("0123456789-payload-0123456789");
        // Stored data appears in the archive byte for byte, which lets the marker be found and
        // changed below.
        QVERIFY(writeZip(zipPath, {{"good.txt", "good"}, {"bad.txt", marker}}, 0)); // stored, not compressed
        QFile file(zipPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf(marker);
        QVERIFY(at > 0);
        // Turns the '5' into an 'X'. Length and headers still fit, so only the CRC-32 check
        // reveals the damage, after the data has been read.
        bytes[at + 5] = 'X';
        file.seek(0);
        file.write(bytes);
        // Closing flushes the changed bytes before extractZip opens the archive by its path.
        file.close();

        const QString target = root() + QStringLiteral("/target");
        QVERIFY(!extractZip(zipPath, target));
        // bad.txt must not remain, not even in part, while the entry before it stays.
        QCOMPARE(tree(target), (QMap<QString, QByteArray>{{QStringLiteral("good.txt"), "good"}}));
    }
};

QTEST_GUILESS_MAIN(tst_ArchiveHelpers)
#include "tst_archivehelpers.moc"
