/*
 * Checks how content folders are registered in the settings of three players, and the scrambled
 * volume format that decides which files count as volumes. The tests call the functions under test
 * and then read the settings back on a second way, through a store, through QSettings or as raw
 * bytes, so that the stored form is checked as well as the round trip. A recurring rule is that
 * entries belonging to the player itself must survive a change. The files live below a scratch
 * root that is reset before each test, so no test depends on the settings left by another.
 */
#include "base/globalsettings.h"
#include "base/playersettings.h"
#include "base/scrambletable.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cstring>
#include <sys/stat.h>

namespace {

// The path comes from GlobalSettings itself, so the tests look at the file the code under test
// uses, wherever the scratch root lies.
QString settingsFile(const char *application)
{
    return GlobalSettings::filePathFor(false, QStringLiteral("XQJ"), QLatin1String(application));
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, since the settings folder may not exist after a reset. A short
// write counts as failure.
bool writeAll(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Opens a new store for each call. A missing value comes back as JSON null, which differs from an
// empty array; clearAll() relies on that.
nlohmann::json kalrionScanPaths()
{
    GlobalSettings store(false, "XQJ", "", "Orvane Kalrion");
    return store.getJson("volumeScanPaths", nullptr);
}

QString makeFolder(const QString &relative)
{
    const QString path = testsupport::testRoot() + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
}

// A missing key and an empty list both give an empty QStringList, and a single stored string gives
// a list of one.
QStringList zoValue(const char *key)
{
    return QSettings(settingsFile("xqjdirs1"), QSettings::IniFormat).value(QLatin1String(key)).toStringList();
}

// Builds a volume file in memory: the default header and 100 bytes of payload, scrambled together
// from position 0. Without the valid magic, the byte at index 6 turns "MFX1.06" into "MFX1.07"
// before scrambling.
QByteArray scrambledVolume(bool validMagic)
{
    MfxHeader header;
    writeMfxHeader(header);
    if (!validMagic)
        header[6] = '7';
    QByteArray bytes(reinterpret_cast<const char *>(header.data()), int(header.size()));
    bytes.append(QByteArray(100, 'x'));
    scramble::scramble(0, reinterpret_cast<std::uint8_t *>(bytes.data()), std::size_t(bytes.size()));
    return bytes;
}

} // namespace

class tst_PlayerSettings : public QObject
{
    Q_OBJECT

private slots:
    // A failure here stops the run before a test can write settings outside the scratch root.
    void initTestCase()
    {
        if (testsupport::testRoot().isEmpty())
            QFAIL("No scratch root (ORVANE_ROOT): run this test through ctest");
    }

    void init() { testsupport::resetTestRoot(); }

    void scrambleTableIsFixed()
    {
        // The table is part of the file format: it must never change.
        const auto &table = scramble::table();
        std::uint64_t hash = 1469598103934665603ull; // FNV-1a 64
        for (const std::uint8_t b : table) {
            hash ^= b;
            hash *= 1099511628211ull;
        }
        // The hash depends on the order of the bytes too, so two exchanged entries fail just like
        // a changed one.
        QCOMPARE(hash, std::uint64_t(0xd357d4a636abcb1dull));
        QCOMPARE(table[0], std::uint8_t(0xd7));
        QCOMPARE(table[65535], std::uint8_t(0xd1));
    }

    // The table has 65536 entries and is used in a circle, so the rows sit around its end. From
    // 65530, 100 bytes use entries 65530 to 65535 and then 0 to 93. Position 131071 is 2 * 65536 -
    // 1 and starts at the last entry again.
    void scrambleRoundTrip_data()
    {
        QTest::addColumn<quint32>("position");
        QTest::addColumn<int>("length");
        QTest::newRow("header at 0") << quint32(0) << int(kMfxHeaderSize);
        QTest::newRow("two bytes at the wrap") << quint32(65535) << 2;
        QTest::newRow("across the wrap") << quint32(65530) << 100;
        QTest::newRow("longer than the table") << quint32(12345) << 65536 * 2 + 17;
        QTest::newRow("second lap") << quint32(131071) << 3;
        // Position 4294967295 uses entry 65535 and the next byte entry 0. Since 2^32 is a multiple
        // of 65536, a position that overflows 32 bits still reaches the right entry.
        QTest::newRow("last 32-bit position") << quint32(0xffffffffu) << 5;
        QTest::newRow("empty") << quint32(7) << 0;
    }
    void scrambleRoundTrip()
    {
        QFETCH(quint32, position);
        QFETCH(int, length);
        std::vector<std::uint8_t> plain(static_cast<std::size_t>(length));
        // The factor 7 is odd, so the pattern runs through all 256 byte values before it repeats.
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = std::uint8_t(i * 7 + 3);
        std::vector<std::uint8_t> data = plain;
        scramble::scramble(position, data.data(), data.size());
        // Byte by byte: halves exchanged, then combined with the entry at the position.
        const auto &table = scramble::table();
        for (std::size_t i = 0; i < data.size(); ++i) {
            // At position 0 the first byte 0x03 becomes 0x30, and combined with the first table
            // entry 0xd7 it gives 0xe7. Descrambling goes the other way: 0xe7 ^ 0xd7 = 0x30, then
            // the halves are exchanged back to 0x03.
            const std::uint8_t swapped = std::uint8_t((plain[i] << 4) | (plain[i] >> 4));
            QCOMPARE(data[i], std::uint8_t(swapped ^ table[(position + i) % 65536]));
        }
        // The position must be the one used for scrambling; another one would pick other table
        // entries.
        descrambleMfxPayload(position, data.data(), quint32(data.size()));
        QVERIFY(data == plain);
    }

    void mfxHeaderDefaults()
    {
        MfxHeader header;
        // Filled with a nonzero pattern first, so a byte that writeMfxHeader() leaves untouched
        // shows up in the comparison.
        header.fill(0xee);
        writeMfxHeader(header);
        MfxHeader expected{};
        // Eight bytes: the seven characters and the terminating zero.
        std::memcpy(expected.data(), "MFX1.06", 8);
        // 65536 is 0x00010000, stored as 00 00 01 00 in bytes 20 to 23, so only byte 22 is
        // nonzero.
        expected[22] = 0x01; // 65536 at 20, little-endian
        expected[28] = 58;
        expected[292] = 1;
        QVERIFY(header == expected);
    }

    void kalrionRegistration()
    {
        // The player's own entries: one with extra members, one without a path.
        GlobalSettings store(false, "XQJ", "", "Orvane Kalrion");
        QVERIFY(store.set(
            "volumeScanPaths",
            R"([{"path":"/lib/Old","speed":812.5,"preCacheSampleCount":4096,"volumeName":"Old"},{"speed":1}])"));
        QVERIFY(store.set("playerOwnKey", "kept"));

        const QString folder = makeFolder(QStringLiteral("Libraries/Strings"));
        QVERIFY(addKalrionVolumeScanPath(folder));
        // Adding a registered folder again succeeds and changes nothing, so callers need not check
        // first.
        QVERIFY(addKalrionVolumeScanPath(folder));
        // The entry without a path is missing here: adding a folder drops it from the list, while
        // the entry with a path keeps its extra members.
        const nlohmann::json expected = nlohmann::json::parse(
            R"([{"path":"/lib/Old","speed":812.5,"preCacheSampleCount":4096,"volumeName":"Old"},)"
            R"({"path":")"
            + folder.toStdString() + R"(","preCacheSampleCount":3072,"speed":0.0}])");
        // Compares parsed values, so spacing does not matter; the exact text is checked separately
        // below.
        QVERIFY2(kalrionScanPaths() == expected, kalrionScanPaths().dump().c_str());
        // Members in alphabetical order, the speed as a floating-point zero.
        QVERIFY(readAll(settingsFile("Orvane Kalrion"))
                    .contains(QByteArray("{\"path\":\"" + folder.toUtf8()
                                         + "\",\"preCacheSampleCount\":3072,\"speed\":0.0}")));
        QVERIFY(readAll(settingsFile("Orvane Kalrion")).contains("playerOwnKey = kept"));

        QCOMPARE(readKalrionVolumeScanPaths(), (QStringList{QStringLiteral("/lib/Old"), folder}));
        QCOMPARE(playerContentFolders(ProductType::KALibrary), readKalrionVolumeScanPaths());
        // The count is returned as text, and "Unknown" stands for both an unlisted folder and an
        // empty path.
        QCOMPARE(kalrionPreloadCacheForPath(folder), QStringLiteral("3072"));
        QCOMPARE(kalrionPreloadCacheForPath(QStringLiteral("/lib/Old")), QStringLiteral("4096"));
        QCOMPARE(kalrionPreloadCacheForPath(QStringLiteral("/elsewhere")), QStringLiteral("Unknown"));
        QCOMPARE(kalrionPreloadCacheForPath(QString()), QStringLiteral("Unknown"));

        // Letter case counts: another entry.
        QVERIFY(addKalrionVolumeScanPath(folder.toUpper()));
        QCOMPARE(kalrionScanPaths().size(), std::size_t(3));

        // Removal matches the exact spelling, so the upper-case entry stays.
        QVERIFY(removeKalrionVolumeScanPath(folder));
        QCOMPARE(readKalrionVolumeScanPaths(), (QStringList{QStringLiteral("/lib/Old"), folder.toUpper()}));
    }

    // A value that does not parse reads as an empty list, and the next registration replaces it
    // instead of failing.
    void kalrionMalformedValue()
    {
        GlobalSettings store(false, "XQJ", "", "Orvane Kalrion");
        QVERIFY(store.set("volumeScanPaths", "[{\"path\":"));
        QCOMPARE(readKalrionVolumeScanPaths(), QStringList());
        QVERIFY(addKalrionVolumeScanPath(QStringLiteral("/lib/New")));
        QCOMPARE(readKalrionVolumeScanPaths(), QStringList{QStringLiteral("/lib/New")});
    }

    void zoBankDirs()
    {
        const QString bank = makeFolder(QStringLiteral("ZO/Bank"));
        // The fixtures separate what counts as a volume. A .corvanel file counts whatever it
        // contains; a .zovolume file needs the right magic after descrambling. The wrong magic, a
        // file of three bytes, an unscrambled header and a file in a subfolder must all be left
        // out.
        QVERIFY(writeAll(bank + QStringLiteral("/b.corvanel"), "anything"));
        QVERIFY(writeAll(bank + QStringLiteral("/a.zovolume"), scrambledVolume(true)));
        QVERIFY(writeAll(bank + QStringLiteral("/c.zovolume"), scrambledVolume(false)));
        QVERIFY(writeAll(bank + QStringLiteral("/short.zovolume"), "MFX"));
        QVERIFY(writeAll(bank + QStringLiteral("/plain.zovolume"), QByteArray("MFX1.06\0", 8) + QByteArray(400, 0)));
        QVERIFY(writeAll(bank + QStringLiteral("/sub/d.corvanel"), "deeper"));
        QVERIFY(writeAll(settingsFile("xqjdirs1"), "[General]\nlastInstallDir=/x\nplayerOwn=1\n"));

        // The inode tells whether the path names a different file afterwards: writing in place
        // keeps it, renaming a new file over the old one changes it.
        struct stat before = {};
        QCOMPARE(::stat(QFile::encodeName(settingsFile("xqjdirs1")).constData(), &before), 0);
        QVERIFY(addZoBankDir(bank));
        struct stat after = {};
        QCOMPARE(::stat(QFile::encodeName(settingsFile("xqjdirs1")).constData(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino);                   // replaced by a rename, never truncated in place
        QVERIFY(addZoBankDir(bank + QStringLiteral("/../Bank"))); // same folder, canonical form
        QCOMPARE(zoValue("bankdirs"), QStringList{bank});
        // In name order, although b was written before a.
        QCOMPARE(zoValue("volumes_mfx"),
                 (QStringList{bank + QStringLiteral("/a.zovolume"), bank + QStringLiteral("/b.corvanel")}));
        const QByteArray text = readAll(settingsFile("xqjdirs1"));
        QVERIFY2(text.contains("playerOwn=1") && text.contains("lastInstallDir=/x"), text.constData());
        QCOMPARE(readZoBankDirs(), QStringList{bank});
        QCOMPARE(playerContentFolders(ProductType::ZOLibrary), QStringList{bank});

        // Removing the folder takes its volumes out of the second list too; both lists must stay
        // in step.
        QVERIFY(removeZoBankDir(bank));
        QCOMPARE(zoValue("bankdirs"), QStringList());
        QCOMPARE(zoValue("volumes_mfx"), QStringList());
    }

    // A refused folder must leave no trace: the message names the path, and no settings file is
    // created. A regular file is refused like a missing folder, and the error argument may be
    // omitted.
    void zoMissingFolder()
    {
        QString error;
        const QString missing = testsupport::testRoot() + QStringLiteral("/nowhere");
        QVERIFY(!addZoBankDir(missing, &error));
        QCOMPARE(error, QStringLiteral("Invalid directory: ") + missing);
        QVERIFY(!QFile::exists(settingsFile("xqjdirs1")));
        QVERIFY(writeAll(testsupport::testRoot() + QStringLiteral("/file"), "x"));
        QVERIFY(!addZoBankDir(testsupport::testRoot() + QStringLiteral("/file")));
    }

    void unparsableQtFileLeftAlone()
    {
        // The section header lacks its closing bracket. Adding a folder must fail here, because
        // writing a new file would lose what the player had stored; the bytes are compared to
        // prove that nothing was touched.
        const QByteArray broken("[General\nbankdirs=/a\n");
        QVERIFY(writeAll(settingsFile("xqjdirs1"), broken));
        QVERIFY(!addZoBankDir(makeFolder(QStringLiteral("ZO/Other"))));
        QCOMPARE(readAll(settingsFile("xqjdirs1")), broken);
    }

    void talFolders()
    {
        const QString rooms = makeFolder(QStringLiteral("TAL/Rooms"));
        const QString single = makeFolder(QStringLiteral("TAL/Single"));
        // This file decides where the folder goes: one that directly holds a .tal file is stored
        // as the single room pack folder, in another settings file, while one without goes into
        // the list.
        QVERIFY(writeAll(single + QStringLiteral("/hall.tal"), "x"));

        // The trailing slash is dropped before comparing, so the two calls for this folder leave
        // one entry.
        QVERIFY(registerTalRoomPackFolder(rooms + QLatin1Char('/')));
        QVERIFY(registerTalRoomPackFolder(rooms));
        QVERIFY(registerTalRoomPackFolder(single));
        QCOMPARE(readTalRoomPackFolders(), QStringList{rooms});
        QCOMPARE(playerContentFolders(ProductType::TALPack), QStringList{rooms});
        QCOMPARE(QSettings(settingsFile("Orvane TAL Pro"), QSettings::IniFormat)
                     .value(QStringLiteral("tal/roompackFolder"))
                     .toString(),
                 single);

        // Unregistering looks in both places: here it clears the single value, and further down it
        // empties the list.
        QVERIFY(unregisterTalRoomPackFolder(single));
        QVERIFY(QSettings(settingsFile("Orvane TAL Pro"), QSettings::IniFormat)
                    .value(QStringLiteral("tal/roompackFolder"))
                    .toString()
                    .isEmpty());
        QVERIFY(unregisterTalRoomPackFolder(rooms));
        QCOMPARE(readTalRoomPackFolders(), QStringList());
    }

    void byProductType()
    {
        const QString folder = makeFolder(QStringLiteral("Lib"));
        registerProductFolderWithPlayer(ProductType::Software, folder);
        registerProductFolderWithPlayer(ProductType::XQJVKS, folder);
        // These two types have no player to tell, so not even an empty settings file may appear.
        // The name "x" serves only to find the settings folder.
        QVERIFY(QDir(QFileInfo(settingsFile("x")).absolutePath()).entryList(QDir::Files).isEmpty());

        // These calls are made without checking a result, so the lists are read back to see
        // whether each type reached its own player.
        registerProductFolderWithPlayer(ProductType::KALibrary, folder);
        registerProductFolderWithPlayer(ProductType::ZOLibrary, folder);
        registerProductFolderWithPlayer(ProductType::TALPack, folder);
        QCOMPARE(playerContentFolders(ProductType::KALibrary), QStringList{folder});
        QCOMPARE(playerContentFolders(ProductType::ZOLibrary), QStringList{folder});
        QCOMPARE(playerContentFolders(ProductType::TALPack), QStringList{folder});
        QCOMPARE(playerContentFolders(ProductType::Software), QStringList());

        unregisterProductFolderWithPlayer(ProductType::KALibrary, folder);
        unregisterProductFolderWithPlayer(ProductType::ZOLibrary, folder);
        unregisterProductFolderWithPlayer(ProductType::TALPack, folder);
        QCOMPARE(playerContentFolders(ProductType::KALibrary), QStringList());
        QCOMPARE(playerContentFolders(ProductType::ZOLibrary), QStringList());
        QCOMPARE(playerContentFolders(ProductType::TALPack), QStringList());
    }

    void clearAll()
    {
        const QString folder = makeFolder(QStringLiteral("Lib"));
        QVERIFY(addKalrionVolumeScanPath(folder));
        QVERIFY(addZoBankDir(folder));
        QVERIFY(registerTalRoomPackFolder(folder));
        QVERIFY(clearPlayerContentFolders());
        QCOMPARE(readKalrionVolumeScanPaths(), QStringList());
        QCOMPARE(readZoBankDirs(), QStringList());
        QCOMPARE(readTalRoomPackFolders(), QStringList());
        // The value must be an empty array. A removed key would read as null and fail this check.
        QVERIFY(kalrionScanPaths() == nlohmann::json::array());
    }

    void usageDataConsent()
    {
        // Consent is off until it has been given: without a stored value the answer is no.
        QVERIFY(!isUsageDataCollectionEnabled());
        QVERIFY(setUsageDataCollectionEnabled(true));
        QVERIFY(isUsageDataCollectionEnabled());
        // The setting shares a file with the volume scan paths, so both are written to the same
        // store.
        QVERIFY(readAll(settingsFile("Orvane Kalrion")).contains("enableUsageDataCollection = true"));
        QVERIFY(setUsageDataCollectionEnabled(false));
        QVERIFY(!isUsageDataCollectionEnabled());
    }
};

// Settings and files need no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_PlayerSettings)
#include "tst_playersettings.moc"
