/*
 * Checks a key-value store kept in an ini file by comparing what GlobalSettings returns with the
 * exact bytes on disk. init() empties the scratch root and works out m_path again before each test
 * and data row; the tests then put a file there with writeAll(), open a store with store() and
 * look at the file through readAll(). A store remembers what it read for a short time, so whether
 * a test keeps one store or makes a new one matters. Besides plain reads and writes, the tests
 * cover changes made by another program and writes that must be refused without touching the file.
 */
#include "base/globalsettings.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace {

// Gives an empty array for a missing file as well as for an empty one. Tests that care about the
// difference ask QFile::exists().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &content)
{
    // Made here because the store creates its folder no earlier than its first write, and many
    // tests need a file before that.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Returns 0 when the file cannot be examined. A missing file would thus also count as "different",
// which is why the atomic-write test lists the folder as well.
ino_t inodeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class tst_GlobalSettings : public QObject
{
    Q_OBJECT

    QString m_path;

    // Each call gives a new object that has read nothing yet, so store()->get() shows what is on
    // disk. The arguments must match those of filePathFor() in init(), or m_path would point at
    // another file.
    std::unique_ptr<GlobalSettings> store()
    {
        return std::make_unique<GlobalSettings>(false, "XQJ", "example.invalid", "Orvane Test");
    }

private slots:
    void initTestCase()
    {
        if (testsupport::testRoot().isEmpty())
            QFAIL("No scratch root (ORVANE_ROOT): run this test through ctest");
    }

    // Qt Test calls this before each data row too, so no row sees the file of the one before it.
    void init()
    {
        testsupport::resetTestRoot();
        m_path = GlobalSettings::filePathFor(false, QStringLiteral("XQJ"), QStringLiteral("Orvane Test"));
    }

    void location()
    {
        QCOMPARE(store()->filePath(), m_path);
        QVERIFY(m_path.startsWith(testsupport::testRoot()));
        QVERIFY(m_path.endsWith(QStringLiteral("/XQJ/Orvane Test.ini")));
        // With equal names the flag alone must lead to another file.
        QVERIFY(GlobalSettings::filePathFor(true, QStringLiteral("XQJ"), QStringLiteral("a"))
                != GlobalSettings::filePathFor(false, QStringLiteral("XQJ"), QStringLiteral("a")));
    }

    void firstWriteCreatesFolderAndFile()
    {
        // Shows that the later set() makes the folder itself and does not find one left behind.
        QVERIFY(!QFileInfo::exists(QFileInfo(m_path).absolutePath()));
        const auto s = store();
        QCOMPARE(QString::fromStdString(s->get("volumeScanPaths", "fallback")), QStringLiteral("fallback"));
        QVERIFY(s->set("volumeScanPaths", "[]"));
        // A key without a section lands in [General], and the file has one space on either side of
        // the equals sign. Changing this layout changes what the exact comparisons below expect.
        QCOMPARE(readAll(m_path), QByteArray("[General]\nvolumeScanPaths = []\n"));
        QCOMPARE(QString::fromStdString(s->get("volumeScanPaths")), QStringLiteral("[]"));
    }

    void keySplits_data()
    {
        QTest::addColumn<QString>("writeKey");
        QTest::addColumn<QString>("readKey");
        QTest::addColumn<QByteArray>("fileText");
        // Written as "name" and read as "NAME": lookup ignores letter case, while the file keeps
        // the spelling used for writing.
        QTest::newRow("plain") << "name"
                               << "NAME" << QByteArray("[General]\nname = v\n");
        QTest::newRow("leading slash") << "/name"
                                       << "name" << QByteArray("[General]\nname = v\n");
        QTest::newRow("two parts") << "tal/roompackFolder"
                                   << "TAL/RoomPackFolder" << QByteArray("[tal]\nroompackFolder = v\n");
        // The first part names the section and the last one the key; what stands between them is
        // dropped. So "a/ignored/key" and "a/key" reach the same entry.
        QTest::newRow("three parts") << "a/ignored/key"
                                     << "a/key" << QByteArray("[a]\nkey = v\n");
        // Empty parts do not count: "a//key/" splits into "a" and "key". If they did, the last
        // part would be empty and the key unusable.
        QTest::newRow("doubled slashes") << "a//key/"
                                         << "a/key" << QByteArray("[a]\nkey = v\n");
    }
    void keySplits()
    {
        QFETCH(QString, writeKey);
        QFETCH(QString, readKey);
        QFETCH(QByteArray, fileText);
        const auto s = store();
        QVERIFY(s->set(writeKey.toStdString(), "v"));
        QCOMPARE(readAll(m_path), fileText);
        QCOMPARE(QString::fromStdString(s->get(readKey.toStdString(), "default")), QStringLiteral("v"));
    }

    void unusableKeys()
    {
        const auto s = store();
        // Nothing but slashes leaves no part that could be a key. Writing fails, reading gives the
        // default, and no file comes into being.
        for (const char *key : {"", "/", "//"}) {
            QVERIFY2(!s->set(key, "v"), key);
            QCOMPARE(QString::fromStdString(s->get(key, "d")), QStringLiteral("d"));
        }
        QVERIFY(!QFile::exists(m_path));
    }

    void boolForms_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("withDefaultFalse");
        QTest::addColumn<bool>("withDefaultTrue");
        QTest::newRow("true") << QByteArray("true") << true << true;
        QTest::newRow("TRUE") << QByteArray("TRUE") << true << true;
        QTest::newRow("1") << QByteArray("1") << true << true;
        QTest::newRow("FaLsE") << QByteArray("FaLsE") << false << false;
        QTest::newRow("0") << QByteArray("0") << false << false;
        // Text that is neither a true nor a false form yields the default: "yes" reads as false
        // with default false and as true with default true. The two columns exist to tell this
        // apart from a value that was understood.
        QTest::newRow("yes") << QByteArray("yes") << false << true;
        QTest::newRow("2") << QByteArray("2") << false << true;
        QTest::newRow("empty") << QByteArray("") << false << true;
    }
    void boolForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, withDefaultFalse);
        QFETCH(bool, withDefaultTrue);
        writeAll(m_path, "[General]\nflag = " + stored + "\n");
        const auto s = store();
        QCOMPARE(s->getBool("flag", false), withDefaultFalse);
        QCOMPARE(s->getBool("flag", true), withDefaultTrue);
        QCOMPARE(s->getBool("absent", true), true);
    }

    void jsonForms_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("expected"); // compact JSON, or "default"
        QTest::newRow("empty array") << QByteArray("[]") << QByteArray("[]");
        // The keys come back as a, b because nlohmann::json keeps object members sorted by name.
        // The order in the file is not preserved.
        QTest::newRow("object") << QByteArray(R"({"b":1,"a":[true]})") << QByteArray(R"({"a":[true],"b":1})");
        QTest::newRow("opening bracket only") << QByteArray("[") << QByteArray("default");
        QTest::newRow("comment not allowed") << QByteArray("[1] // x") << QByteArray("default");
        QTest::newRow("trailing garbage") << QByteArray("[1]]") << QByteArray("default");
        QTest::newRow("empty") << QByteArray("") << QByteArray("default");
    }
    void jsonForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, expected);
        writeAll(m_path, "[General]\nvalue = " + stored + "\n");
        // nlohmann::json turns a list of pairs that start with strings into an object, so this is
        // {"default":true} and cannot be confused with a stored value from the rows.
        const nlohmann::json fallback = {{"default", true}};
        const nlohmann::json value = store()->getJson("value", fallback);
        if (expected == "default")
            QVERIFY(value == fallback);
        else
            QCOMPARE(QByteArray::fromStdString(value.dump()), expected);
    }

    void jsonWrittenCompactUtf8()
    {
        const auto s = store();
        // The inner braces form one object with two members, which array() wraps into a list of
        // one. The speed must stay "0.0": written as "0" it would come back as an integer.
        QVERIFY(s->setJson("paths", nlohmann::json::array({{{"path", "/data/Grüße"}, {"speed", 0.0}}})));
        QCOMPARE(readAll(m_path), QByteArray("[General]\npaths = [{\"path\":\"/data/Grüße\",\"speed\":0.0}]\n"));
        // Text that is not UTF-8 cannot become JSON: nothing is written.
        QVERIFY(!s->setJson("paths", nlohmann::json::array({std::string("\xff\xfe")})));
        // The refused write left the earlier value in place.
        QVERIFY(readAll(m_path).contains("Grüße"));
    }

    void emptyValueReadsAsDefault()
    {
        // A key that is present but has nothing after the equals sign is treated like an absent
        // one, so the caller's default applies.
        writeAll(m_path, "[General]\nname =\n");
        QCOMPARE(QString::fromStdString(store()->get("name", "d")), QStringLiteral("d"));
    }

    void othersKeysSurvive()
    {
        // The player writes its own keys between our read and our write.
        writeAll(m_path, "[General]\nours = 1\n");
        const auto s = store();
        // This read fills the store's cache with the old content. The set() below must still start
        // from the file as it is then; building on the cached copy would wipe out PlayerKey and
        // [Audio].
        QCOMPARE(QString::fromStdString(s->get("ours")), QStringLiteral("1"));
        writeAll(m_path, "; player settings\n[General]\nours = 1\nPlayerKey = keep me\n[Audio]\nrate = 48000\n");
        QVERIFY(s->set("ours", "2"));
        const QByteArray text = readAll(m_path);
        QVERIFY2(text.contains("PlayerKey = keep me"), text.constData());
        QVERIFY(text.contains("[Audio]\nrate = 48000"));
        QVERIFY(text.contains("; player settings"));
        QVERIFY(text.contains("ours = 2"));
        QCOMPARE(QString::fromStdString(s->get("playerkey")), QStringLiteral("keep me"));
    }

    void readCache()
    {
        writeAll(m_path, "[General]\nv = old\n");
        const auto s = store();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(QString::fromStdString(s->get("v")), QStringLiteral("old"));
        writeAll(m_path, "[General]\nv = new\n");
        // The value is fetched first and the clock read afterwards. If less than 90 ms have passed
        // by then, the fetch surely fell within the 100 ms of the cache; on a slow machine the
        // check is left out instead of failing.
        const std::string cached = s->get("v");
        if (timer.elapsed() < 90)
            QCOMPARE(QString::fromStdString(cached), QStringLiteral("old")); // read again only after 100 ms
        // The macro evaluates get() again and again, so it ends once the cache has run out and the
        // file is read anew.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(s->get("v")), QStringLiteral("new"), 2000);
        // A write empties the cache at once.
        QVERIFY(s->set("w", "1"));
        // Changed behind the store's back between two writes. The second set() has to pick up
        // "newer" from disk, keep it while adding w, and leave no older copy for the next get() to
        // return.
        writeAll(m_path, "[General]\nv = newer\n");
        QVERIFY(s->set("w", "2"));
        QCOMPARE(QString::fromStdString(s->get("v")), QStringLiteral("newer"));
    }

    void fileThatWouldLoseLinesIsNotRewritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("line without =") << QByteArray("[General]\na = 1\njust some words\n");
        QTest::newRow("broken section") << QByteArray("[General\na = 1\n");
        // The length is given because a plain C string would end at the NUL byte. It counts 10 + 6
        // bytes for the first two lines, 1 for the NUL and 5 for "b = 2".
        QTest::newRow("nul byte") << QByteArray("[General]\na = 1\n\0b = 2\n", 22);
        QTest::newRow("empty key") << QByteArray("[General]\n = 1\n");
    }
    void fileThatWouldLoseLinesIsNotRewritten()
    {
        QFETCH(QByteArray, content);
        writeAll(m_path, content);
        // The key exists and the new value is harmless, so the refusal is due to the rest of the
        // file: a line the store cannot represent would be gone after a rewrite.
        QVERIFY(!store()->set("a", "changed"));
        QCOMPARE(readAll(m_path), content);
    }

    void unsafeNamesAndValuesRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written as it stands, this value would be read back as three lines: a shorter value for
        // a, a section [Other] and a key b in it.
        QTest::newRow("line break in value") << "a"
                                             << "x\n[Other]\nb = y";
        QTest::newRow("carriage return in value") << "a"
                                                  << "x\ry";
        QTest::newRow("= in key") << "a=b"
                                  << "x";
        QTest::newRow("line break in key") << "a\nb"
                                           << "x";
        QTest::newRow("] in section") << "s]x/a"
                                      << "x";
    }
    void unsafeNamesAndValuesRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeAll(m_path, "[General]\na = 1\n");
        QVERIFY(!store()->set(key.toStdString(), value.toStdString()));
        QCOMPARE(readAll(m_path), QByteArray("[General]\na = 1\n"));
    }

    void writeReplacesFileAtomically()
    {
        writeAll(m_path, "[General]\na = 1\n");
        const ino_t before = inodeOf(m_path);
        QVERIFY(store()->set("a", "2"));
        // The old file still exists while the new one is being written, so the two cannot share an
        // inode number. An equal number would mean writing in place, where a crash could leave
        // half a file.
        QVERIFY(inodeOf(m_path) != before); // a new file renamed into place, not truncated
        // QDir::Hidden includes names with a leading dot, so a forgotten temporary file would show
        // up in the list.
        QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Orvane Test.ini")});
    }

    void unreadableFile()
    {
        // A folder in place of the file makes reading fail even for root, whom permission bits
        // would not stop.
        QVERIFY(QDir().mkpath(m_path)); // a folder where the file belongs
        const auto s = store();
        QCOMPARE(QString::fromStdString(s->get("a", "d")), QStringLiteral("d"));
        QVERIFY(!s->set("a", "1"));
        // A folder that cannot be made: a regular file is in the way.
        testsupport::resetTestRoot();
        // Puts a regular file at the path of the settings folder. The store can then neither
        // create the folder nor open anything below it, and set() must report that.
        writeAll(QFileInfo(m_path).absolutePath(), "not a folder");
        QVERIFY(!store()->set("a", "1"));
    }
};

QTEST_GUILESS_MAIN(tst_GlobalSettings)
#include "tst_globalsettings.moc"
