/*
 * Checks AllowedFolders against real files and links on disk. init() builds the same tree before
 * each data row: an allowed root, a folder outside it, and links from the root to the outside.
 * locate() tests how a path is matched to a root, while write(), remove() and createFolder() carry
 * out changes and compare the return value, the error text and the disk with the row. These three
 * run each case twice, once per setting of setComponentWalk(), and expect the same outcome from
 * both. After them the outside folder must still hold its one file with its old content.
 */
#include "privileged/allowedfolders.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The marker stands for a file that cannot be opened, so a vanished file fails a comparison
// visibly and differs from an empty one, which gives an empty array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // The result of mkpath() is not looked at, because a missing folder makes the open() below
    // fail and so the whole call.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data, and calls init() again
// before every row, so the members hold fresh paths each time.
class tst_AllowedFolders : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void locate_data();
    void locate();
    void write_data();
    void write();
    void remove_data();
    void remove();
    void createFolder_data();
    void createFolder();

private:
    QString m_root;    // an allowed root
    QString m_second;  // the other one
    QString m_outside; // a folder beside them
};

// Rows replace, delete and create files, so the tree is set up anew for each one and no row
// depends on another. The root has mixed case and a space in its name. m_second is only a path
// here and is not created, yet locate() must still accept paths below it.
void tst_AllowedFolders::init()
{
    testsupport::resetTestRoot();
    m_root = testsupport::testRoot() + QStringLiteral("/var/lib/XQJ/Orvane Raduziver/products");
    m_second = testsupport::testRoot() + QStringLiteral("/opt/common/XQJ/Service Hub");
    m_outside = testsupport::testRoot() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(m_root));
    QVERIFY(QDir().mkpath(m_outside));
    QVERIFY(writeFile(m_outside + QStringLiteral("/target.txt"), "outside"));
    // Links a user might have put below a root.
    QVERIFY(QFile::link(m_outside, m_root + QStringLiteral("/folderlink")));
    // This link covers the last component of a path, the one above a component in the middle. Both
    // targets exist, so a refusal cannot come from a dangling link.
    QVERIFY(QFile::link(m_outside + QStringLiteral("/target.txt"), m_root + QStringLiteral("/filelink.txt")));
    QVERIFY(writeFile(m_root + QStringLiteral("/existing.json"), "old"));
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/afolder")));
}

void tst_AllowedFolders::locate_data()
{
    QTest::addColumn<QString>("path"); // "R" stands for the root, "S" for the second root
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("relative");

    QTest::newRow("below") << "R/a/b.json" << true << "a/b.json";
    // An allowed path may have an empty relative part, so callers must test the optional itself
    // and not the string.
    QTest::newRow("the root itself") << "R" << true << "";
    QTest::newRow("second root") << "S/x.xml" << true << "x.xml";
    QTest::newRow("trailing slash") << "R/a/" << true << "a";
    // Becomes ".../productsx/a.json", which begins with the text of the root but is not below it.
    // A plain prefix comparison would let it through.
    QTest::newRow("sibling with letters appended") << "Rx/a.json" << false << "";
    QTest::newRow("leaves through ..") << "R/../b.json" << false << "";
    // Dots are resolved before the check: "R/a/../b.json" stays below the root and gives "b.json",
    // while the row above ends one level over it.
    QTest::newRow(".. that stays inside") << "R/a/../b.json" << true << "b.json";
    QTest::newRow("relative") << "products/a.json" << false << "";
    QTest::newRow("empty") << "" << false << "";
    // The QString goes on after the NUL, but a system call would stop reading there, so what was
    // checked and what was opened could differ.
    QTest::newRow("NUL inside") << QStringLiteral("R/a") + QChar(0) + QStringLiteral("/../../x") << false << "";
}

void tst_AllowedFolders::locate()
{
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QFETCH(QString, relative);
    const AllowedFolders folders({m_second, m_root});
    if (path.startsWith(QLatin1Char('R')))
        path.replace(0, 1, m_root);
    else if (path.startsWith(QLatin1Char('S')))
        path.replace(0, 1, m_second);
    const std::optional<AllowedFolders::Location> location = folders.locate(path);
    QCOMPARE(location.has_value(), allowed);
    QCOMPARE(folders.isPathAllowed(path), allowed);
    // Refused rows carry an empty string in this column as a filler, so it is compared only when
    // there is a location.
    if (location)
        QCOMPARE(location->relative, relative);

    // Backslashes and other letter case lead to the same place.
    QString windowsForm = path.toUpper();
    windowsForm.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The whole path is in capitals here, root included, so the root must match without regard to
    // case. The relative part keeps the letters it was given but has forward slashes: "R/a/b.json"
    // gives "A/B.JSON".
    const std::optional<AllowedFolders::Location> again = folders.locate(windowsForm);
    QCOMPARE(again.has_value(), allowed);
    if (again)
        QCOMPARE(again->relative, relative.toUpper());
}

void tst_AllowedFolders::write_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("walk");
    QTest::addColumn<bool>("written");

    // The suffix keeps the row names apart and tells which setting failed.
    for (const bool walk : {false, true}) {
        const QByteArray method = walk ? " (walk)" : " (openat2)";
        QTest::newRow(QByteArray("new folders" + method).constData()) << "new/deep/file.json" << walk << true;
        QTest::newRow(QByteArray("replaces a file" + method).constData()) << "existing.json" << walk << true;
        QTest::newRow(QByteArray("through a folder link" + method).constData())
            << "folderlink/target.txt" << walk << false;
        QTest::newRow(QByteArray("onto a file link" + method).constData()) << "filelink.txt" << walk << false;
        QTest::newRow(QByteArray("below a file link" + method).constData()) << "filelink.txt/x" << walk << false;
        QTest::newRow(QByteArray("onto a folder" + method).constData()) << "afolder" << walk << false;
        // An empty relative path stands for the root, which is a folder and cannot be written as a
        // file.
        QTest::newRow(QByteArray("the root itself" + method).constData()) << "" << walk << false;
    }
}

void tst_AllowedFolders::write()
{
    QFETCH(QString, relative);
    QFETCH(bool, walk);
    QFETCH(bool, written);
    AllowedFolders folders({m_root});
    folders.setComponentWalk(walk);
    // Joining an empty relative path would give the root with a trailing slash instead of the root
    // itself.
    const QString path = relative.isEmpty() ? m_root : m_root + QLatin1Char('/') + relative;
    QString error;
    QCOMPARE(folders.writeFile(path, "new content", &error), written);
    // The error text must be set on failure and stay empty on success.
    QCOMPARE(error.isEmpty(), written);
    if (written)
        QCOMPARE(readFile(path), QByteArray("new content"));
    QCOMPARE(readFile(m_outside + QStringLiteral("/target.txt")), QByteArray("outside"));
    // Reading target.txt would not reveal a new file beside it, so the listing is compared too.
    QCOMPARE(QDir(m_outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("target.txt")});
    // No temporary file stays behind.
    QDir root(m_root);
    // The names begin with a dot, so without QDir::Hidden the list would be empty whatever was
    // there.
    QCOMPARE(root.entryList({QStringLiteral(".orvane-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void tst_AllowedFolders::remove_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("walk");
    QTest::addColumn<bool>("deleted");

    for (const bool walk : {false, true}) {
        const QByteArray method = walk ? " (walk)" : " (openat2)";
        QTest::newRow(QByteArray("a file" + method).constData()) << "existing.json" << walk << true;
        // Deleting something that is not there counts as a failure, not as done.
        QTest::newRow(QByteArray("missing file" + method).constData()) << "missing.json" << walk << false;
        QTest::newRow(QByteArray("missing folder" + method).constData()) << "nothere/missing.json" << walk << false;
        QTest::newRow(QByteArray("a folder" + method).constData()) << "afolder" << walk << false;
        QTest::newRow(QByteArray("through a folder link" + method).constData())
            << "folderlink/target.txt" << walk << false;
        QTest::newRow(QByteArray("a file link" + method).constData()) << "filelink.txt" << walk << false;
    }
}

void tst_AllowedFolders::remove()
{
    QFETCH(QString, relative);
    QFETCH(bool, walk);
    QFETCH(bool, deleted);
    AllowedFolders folders({m_root});
    folders.setComponentWalk(walk);
    const QString path = m_root + QLatin1Char('/') + relative;
    // exists() follows links and turns false when the target is gone; isSymLink() still sees the
    // link itself.
    const bool existed = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    QString error;
    QCOMPARE(folders.deleteFile(path, &error), deleted);
    // For "existing.json" this expects true && !true, so it must be gone. For "filelink.txt" it
    // expects true && !false, so the refused link must still be there.
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), existed && !deleted);
    QCOMPARE(readFile(m_outside + QStringLiteral("/target.txt")), QByteArray("outside"));
    // Outside a root nothing is deleted.
    QVERIFY(!folders.deleteFile(m_outside + QStringLiteral("/target.txt"), &error));
    QVERIFY(QFile::exists(m_outside + QStringLiteral("/target.txt")));
}

void tst_AllowedFolders::createFolder_data()
{
    QTest::addColumn<QString>("path"); // "R" the root, "V" the folder root, "O" outside
    QTest::addColumn<bool>("walk");
    QTest::addColumn<bool>("made");

    for (const bool walk : {false, true}) {
        const QByteArray method = walk ? " (walk)" : " (openat2)";
        QTest::newRow(QByteArray("below a root" + method).constData()) << "R/new/deep" << walk << true;
        // A folder that is there already is a success, unlike a link or a file in its place in the
        // rows below.
        QTest::newRow(QByteArray("exists already" + method).constData()) << "R/afolder" << walk << true;
        QTest::newRow(QByteArray("the folder root, made" + method).constData()) << "V" << walk << true;
        QTest::newRow(QByteArray("below the folder root" + method).constData()) << "V/x64/Plugins" << walk << true;
        QTest::newRow(QByteArray("outside" + method).constData()) << "O/new" << walk << false;
        QTest::newRow(QByteArray("through a folder link" + method).constData()) << "R/folderlink/new" << walk << false;
        QTest::newRow(QByteArray("a file link" + method).constData()) << "R/filelink.txt" << walk << false;
        QTest::newRow(QByteArray("a file" + method).constData()) << "R/existing.json" << walk << false;
    }
}

void tst_AllowedFolders::createFolder()
{
    QFETCH(QString, path);
    QFETCH(bool, walk);
    QFETCH(bool, made);
    const QString vst2 = testsupport::testRoot() + QStringLiteral("/opt/common/VST2");
    // The second list holds folder roots: folders may be made at and below them, but files may not
    // be written there, as the last check shows. init() does not create this one, so the "V" rows
    // have to make it.
    AllowedFolders folders({m_root}, {vst2});
    folders.setComponentWalk(walk);
    // The first character is replaced whatever it is, and anything but "R" or "V" leads outside,
    // so each row must begin with one of the three letters.
    path.replace(0, 1,
                 path.startsWith(QLatin1Char('R'))       ? m_root
                     : path.startsWith(QLatin1Char('V')) ? vst2
                                                         : m_outside);
    QString error;
    QCOMPARE(folders.createFolder(path, &error), made);
    QCOMPARE(error.isEmpty(), made);
    // isDir() is also true for a link to a folder, so links are ruled out separately.
    if (made)
        QVERIFY(QFileInfo(path).isDir() && !QFileInfo(path).isSymLink());
    QCOMPARE(QDir(m_outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("target.txt")});
    // Files are written below the roots alone, not below a folder root.
    QVERIFY(!folders.writeFile(vst2 + QStringLiteral("/plugin.so"), "x", &error));
}

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_AllowedFolders)
#include "tst_allowedfolders.moc"
