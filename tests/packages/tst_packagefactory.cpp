/*
 * Feeds hand-written JSON descriptors to the package factory and compares each result with an
 * expected outcome, then tests path cleaning and the table that maps GUIDs to install folders.
 * Text travels from a data row through a builder and writeFile() to a descriptor on disk, which
 * openPackage() or loadCorvanelPackage() reads back. Results and exceptions are both flattened
 * into one string, so a single comparison covers success, a null pointer and failure. The test
 * root on disk is shared by the tests and reset before each row. The built-in table test also
 * depends on a compiled-in resource, which it removes and must restore.
 */
#include "packages/corvanelpackage.h"
#include "packages/installfolders.h"
#include "packages/libraryinstallerexception.h"
#include "packages/packagefactory.h"
#include "packages/packagepaths.h"
#include "packages/talpackage.h"
#include "tests/support/fakeservice/cataloguedata.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <memory>

// Opening descriptors: type dispatch, the envelope's presence order and messages, the
// loaders' quick test, the copy types' "files" entries, and unsafe paths in every member.
class TestPackageFactory : public QObject
{
    Q_OBJECT

private:
    // The default name is the same for every call and the file is truncated, so a new descriptor
    // replaces the previous one. A failure to open aborts the run through qFatal, since the QtTest
    // failure macros return without a value and do not fit a function that returns a path. The
    // QFile closes on return, so the bytes are on disk before a loader opens the path.
    QString writeFile(const QByteArray &text, const QString &name = QStringLiteral("package.xqjinfo"))
    {
        const QString folder = testsupport::testRoot() + QStringLiteral("/pkg");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write");
        file.write(text);
        return path;
    }

    // Both arguments are raw JSON text and nothing is escaped or checked, which lets a row inject
    // malformed values. "members" goes in after "files" without its own leading comma: passing
    // "installFolder":7 ends the descriptor in "files":[],"installFolder":7}. With the defaults
    // the result is a valid version 3 descriptor.
    static QByteArray corvanel(const QByteArray &members, const QByteArray &files = "[]")
    {
        return "{\"type\":\"corvanel\",\"version\":3,\"id\":\"i\",\"title\":\"T\",\"description\":\"d\","
               "\"created\":\"c\",\"files\":"
            + files + (members.isEmpty() ? QByteArray() : QByteArray("," + members)) + "}";
    }

    // "file" must be a complete JSON literal with its quotes. The checksum and size are valid
    // zeros, so a refusal of this entry can come from the path alone.
    static QByteArray entry(const QByteArray &file)
    {
        return "[{\"checksum\":0,\"file\":" + file + ",\"installedSize\":0}]";
    }

private slots:
    // QtTest calls init() before each test function and again before each data row, so no
    // descriptor survives from one row to the next.
    void init() { testsupport::resetTestRoot(); }

    // outcome: "null", "type:<typeName>", "lie:<code>:<message>", "runtime:<message>",
    // "json" (a JSON library error).
    void open_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("outcome");
        // Keeps the rows short and fixes the column order. The outcome is converted from UTF-8
        // here because the column holds a QString, and a plain char pointer would not match its
        // type.
        const auto row = [](const char *name, const QByteArray &text, const char *outcome) {
            QTest::newRow(name) << text << QString::fromUtf8(outcome);
        };
        // The first rows are the smallest accepted descriptors of three types. Their versions
        // matter: "zo" is accepted with version 4, while "corvanel" is refused with the same
        // number in a later row, so the highest version depends on the type.
        row("corvanel", corvanel({}), "type:corvanel");
        row("roompack",
            "{\"type\":\"roompack\",\"version\":1,\"id\":\"i\",\"title\":\"T\",\"description\":\"d\","
            "\"created\":\"c\",\"files\":[]}",
            "type:roompack");
        row("zo",
            "{\"type\":\"zo\",\"version\":4,\"id\":\"i\",\"title\":\"T\",\"description\":\"d\","
            "\"created\":\"c\",\"files\":[]}",
            "type:zo");
        // Starts with a comma and ends with the closing brace, so a row supplies the opening brace
        // and the first member. {"type":"ZO" plus this text is a complete descriptor whose type
        // alone is unusual.
        const QByteArray envelope =
            ",\"version\":1,\"id\":\"i\",\"title\":\"T\",\"description\":\"d\",\"created\":\"c\",\"files\":[]}";
        row("no type is zonext", "{\"x\":0" + envelope, "type:zonext");
        row("type in other case is zonext", "{\"type\":\"Corvanel\"" + envelope, "type:zonext");
        row("type ZO in capitals is zonext", "{\"type\":\"ZO\"" + envelope, "type:zonext");
        // With no "type" the descriptor still goes to the zonext loader, which finds "version" and
        // then reports the next absent field, 'id', instead of returning null.
        row("zonext reads its envelope", "{\"version\":1}", "lie:1:missing field: 'id'");
        // From here to the row without a version, the expected result is a null pointer and no
        // exception. The byte-order mark and the leading space stand before otherwise valid
        // descriptors, so the quick test looks at the very first byte and skips nothing.
        row("root array", "[{\"version\":1}]", "null");
        row("byte-order mark", "\xEF\xBB\xBF" + corvanel({}), "null");
        row("leading white space", " " + corvanel({}), "null");
        // Null here, but the nested-version row below throws. That one contains the quoted word
        // "version" inside an entry, which is enough for the quick test; the parsed root then
        // lacks the field and the loader reports it missing.
        row("no quoted version", "{\"type\":\"corvanel\",\"id\":\"x\"}", "null");
        // Begins with a brace and contains "version", so it gets past the quick test and fails in
        // the JSON parser. The empty file is also a parser error, not a null result.
        row("not json", "{\"version\" oops", "json");
        row("empty file", "", "json");
        row("type not a string", "{\"type\":1,\"version\":1}", "json");
        // Trailing text after a complete root is reported as an invalid package with code 1,
        // unlike the syntax errors above, which surface as JSON library exceptions.
        row("text after the root", corvanel({}) + " trailing", "lie:1:invalid package format");
        row("version only nested", "{\"type\":\"corvanel\",\"files\":[{\"version\":1}]}",
            "lie:1:missing field: 'version'");
        // Two fields are absent and the message names 'id', which pins the order in which presence
        // is checked. A change to that order changes the messages users of the exception see.
        row("id and files missing", "{\"type\":\"corvanel\",\"version\":1,\"title\":\"t\"}",
            "lie:1:missing field: 'id'");
        row("created missing",
            "{\"type\":\"roompack\",\"version\":1,\"id\":\"i\",\"title\":\"T\","
            "\"description\":\"d\",\"files\":[]}",
            "lie:1:missing field: 'created'");
        // Code 2 is kept apart from code 1, so a caller can tell a descriptor that is too new from
        // one that is malformed. Version 3 of the same type passes in the first row.
        row("version too new",
            "{\"type\":\"corvanel\",\"version\":4,\"id\":\"i\",\"title\":\"T\",\"description\":\"d\","
            "\"created\":\"c\",\"files\":[]}",
            "lie:2:package version too new");
        // From here on the fields are present but have the wrong JSON type or range. These give
        // the general format message, whereas an absent field is named in its message.
        row("version not a number",
            "{\"type\":\"corvanel\",\"version\":\"3\",\"id\":\"i\",\"title\":\"T\","
            "\"description\":\"d\",\"created\":\"c\",\"files\":[]}",
            "lie:1:invalid package format");
        row("files not an array", corvanel({}, "{}"), "lie:1:invalid package format");
        row("title not a string",
            "{\"type\":\"corvanel\",\"version\":3,\"id\":\"i\",\"title\":5,\"description\":\"d\","
            "\"created\":\"c\",\"files\":[]}",
            "lie:1:invalid package format");
        row("entry not an object", corvanel({}, "[1]"), "lie:1:invalid package format");
        row("entry without checksum", corvanel({}, "[{\"file\":\"a\",\"installedSize\":1}]"),
            "lie:1:missing field: 'checksum'");
        row("entry without file", corvanel({}, "[{\"installedSize\":1,\"checksum\":0}]"),
            "lie:1:missing field: 'file'");
        row("entry without size", corvanel({}, "[{\"file\":\"a\",\"checksum\":0}]"),
            "lie:1:missing field: 'installedSize'");
        row("checksum text", corvanel({}, "[{\"checksum\":\"0\",\"file\":\"a\",\"installedSize\":1}]"),
            "lie:1:invalid package format");
        row("negative size", corvanel({}, "[{\"checksum\":0,\"file\":\"a\",\"installedSize\":-1}]"),
            "lie:1:invalid package format");

        // Paths from the descriptor must stay inside their folders.
        const QList<QByteArray> badFiles{
            "\"../evil\"",  "\"a/../../evil\"", "\"..\\\\evil\"", "\"a\\\\..\\\\..\\\\evil\"", "\"/etc/passwd\"",
            "\"\\\\evil\"", "\"C:/evil\"",      "\"C:evil\"",     "\"//server/share/x\"",      "\"\"",
            "\".\"",        "\"a/..\"",         "\"x\\u0000y\""};
        // The literal doubles as part of the row name, so a failure shows which path was accepted.
        for (const QByteArray &bad : badFiles)
            QTest::newRow(QByteArray("file " + bad).constData())
                << corvanel({}, entry(bad)) << QStringLiteral("lie:1:invalid package format");
        // An install folder must be a single name, which is stricter than a file path: "a/b" stays
        // inside its parent yet is refused, because of the separator. The bare 7 is a number where
        // a string is needed.
        const QList<QByteArray> badFolders{"\"..\"",     "\".\"",    "\"\"",      "\"a/b\"",
                                           "\"a\\\\b\"", "\"/abs\"", "\"../up\"", "7"};
        for (const QByteArray &bad : badFolders)
            QTest::newRow(QByteArray("installFolder " + bad).constData())
                << corvanel("\"installFolder\":" + bad) << QStringLiteral("lie:1:invalid package format");
    }

    void open()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, outcome);
        const QString path = writeFile(text);
        QString got;
        try {
            // The caller owns the returned pointer, so it goes straight into a unique_ptr. Null is
            // a legitimate result and is tested before typeName() is called.
            std::unique_ptr<Package> package(openPackage(path.toUtf8().constData()));
            got = package ? QStringLiteral("type:") + package->typeName() : QStringLiteral("null");
        } catch (const LibraryInstallerException &e) {
            got = QStringLiteral("lie:%1:%2").arg(e.code()).arg(QString::fromUtf8(e.what()));
        } catch (const nlohmann::json::exception &) {
            got = QStringLiteral("json");
        } catch (const std::runtime_error &e) {
            got = QStringLiteral("runtime:") + QString::fromUtf8(e.what());
        }
        QCOMPARE(got, outcome);
    }

    // An absent file is an exception, not the null that openPackage() gives for text that is no
    // descriptor. The folder in the path does not exist either, as the test root has just been
    // reset.
    void missingFileAndFolder()
    {
        const QString missing = testsupport::testRoot() + QStringLiteral("/nothing/package.info");
        try {
            // The result is deleted at once so that an unexpected success does not leak before
            // QFAIL reports it.
            delete openPackage(missing.toUtf8().constData());
            QFAIL("no exception");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Package file does not exist"));
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, loadCorvanelPackage(missing));
        // A folder passes the existence test and fails to parse.
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::parse_error,
                                 openPackage(testsupport::testRoot().toUtf8().constData()));
    }

    // Which GUID fields are read depends on the version. Version 2 takes the product GUID from
    // "guid" and ignores the other two: with "g", "p" and "k" present the result is "g" and an
    // empty component GUID. Version 3 ignores "guid" and reads "productGuid" and "componentGuid".
    // When "installFolder" is absent the default depends on the package type.
    void envelopeFields_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("productGuid");
        QTest::addColumn<QString>("componentGuid");
        QTest::addColumn<QString>("installFolder");
        QTest::newRow("version 2 reads guid only") << QByteArray(
            "{\"type\":\"corvanel\",\"version\":2,\"id\":\"i\",\"title\":\"T\",\"description\":\"d\",\"created\":\"c\","
            "\"files\":[],\"guid\":\"g\",\"productGuid\":\"p\",\"componentGuid\":\"k\"}")
                                                   << "g"
                                                   << ""
                                                   << "Orvane Corvanel";
        QTest::newRow("version 3 without productGuid") << QByteArray(
            "{\"type\":\"corvanel\",\"version\":3,\"id\":\"i\",\"title\":\"T\",\"description\":\"d\",\"created\":\"c\","
            "\"files\":[],\"guid\":\"g\",\"componentGuid\":\"k\"}")
                                                       << ""
                                                       << "k"
                                                       << "Orvane Corvanel";
        QTest::newRow("room pack default folder") << QByteArray(
            "{\"type\":\"roompack\",\"version\":3,\"id\":\"i\",\"title\":\"T\",\"description\":\"d\",\"created\":\"c\","
            "\"files\":[],\"productGuid\":\"p\"}") << "p"
                                                  << ""
                                                  << "Orvane TAL Pro";
        QTest::newRow("named folder") << QByteArray(
            "{\"type\":\"roompack\",\"version\":3,\"id\":\"i\",\"title\":\"T\",\"description\":\"d\",\"created\":\"c\","
            "\"files\":[],\"installFolder\":\"Rooms\",\"licenseAgreement\":\"L\"}")
                                      << ""
                                      << ""
                                      << "Rooms";
    }

    void envelopeFields()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, productGuid);
        QFETCH(QString, componentGuid);
        QFETCH(QString, installFolder);
        const QString path = writeFile(text);
        std::unique_ptr<Package> package(openPackage(path.toUtf8().constData()));
        QVERIFY(package);
        QCOMPARE(package->productGuid, productGuid);
        QCOMPARE(package->componentGuid, componentGuid);
        QCOMPARE(package->installFolder(), installFolder);
        QCOMPARE(package->title, QStringLiteral("T"));
        QCOMPARE(package->id, QStringLiteral("i"));
        // The source folder is the folder of the descriptor itself, not a value read from the
        // JSON.
        QCOMPARE(package->sourceFolder(), QFileInfo(path).path());
        QVERIFY(qobject_cast<Package *>(package.get()));
    }

    // Only the low 32 bits of "checksum" count; backslashes separate folders.
    void entries()
    {
        // The two checksums are different JSON numbers with the same low half: -1 has every bit
        // set and 4294967295 is 2^32 - 1, so both become 0xFFFFFFFF. The paths also check that
        // "./" is dropped and a backslash turned into a slash.
        const QString path = writeFile(
            corvanel({},
                     "[{\"checksum\":-1,\"file\":\"A\\\\b.corvanel\",\"installedSize\":10,\"contentVersion\":4},"
                     "{\"checksum\":4294967295,\"file\":\"./c.corvanel\",\"installedSize\":5}]"));
        std::unique_ptr<CorvanelPackage> package(loadCorvanelPackage(path));
        QVERIFY(package);
        const auto &entries = package->fileEntries();
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries[0].checksum, 0xFFFFFFFFu);
        QCOMPARE(entries[1].checksum, 0xFFFFFFFFu);
        QCOMPARE(entries[0].file, QStringLiteral("A/b.corvanel"));
        QCOMPARE(entries[1].file, QStringLiteral("c.corvanel"));
        const auto components = package->components();
        // Components keep the order of the "files" entries. The second entry has no
        // "contentVersion", so it gets the default of 1.
        QCOMPARE(components[0].contentVersion, 4);
        QCOMPARE(components[1].contentVersion, 1);
        QCOMPARE(components[0].size, qint64(10));
        QCOMPARE(components[0].file, QStringLiteral("A/b.corvanel"));
        // The test wrote the descriptor but no content file next to it, so the component is listed
        // but not available.
        QVERIFY(!components[0].available);
        QCOMPARE(package->componentSize(1), qint64(5));
        QCOMPARE(package->productNames(), QStringList{QStringLiteral("Orvane Corvanel Player")});
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        // An empty "clean" value means the path is refused, because paths() turns the missing
        // optional into an empty string.
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "a/b.dat"
                               << "a/b.dat";
        QTest::newRow("backslashes") << "a\\b\\c"
                                     << "a/b/c";
        QTest::newRow("dot steps") << "./a//b/."
                                   << "a/b";
        // Dots are special only when they make up a whole step, so "a..b" and "..c" are ordinary
        // names.
        QTest::newRow("dots in names") << "a..b/..c"
                                       << "a..b/..c";
        // A parent step is refused even where the result would stay inside the folder: "a/../b" is
        // not reduced to "b".
        QTest::newRow("parent") << "a/../b"
                                << "";
        QTest::newRow("absolute") << "/a"
                                  << "";
        QTest::newRow("unc") << "\\\\srv\\x"
                             << "";
        QTest::newRow("drive") << "d:x"
                               << "";
    }

    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, clean);
        QCOMPARE(cleanRelativePath(path).value_or(QString()), clean);
    }

    void installFolderTable_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("folder");
        // Fields are split at semicolons and trimmed. The table mixes both line endings, repeats
        // ABC-1 and includes lines with too many or too few columns, so one input serves every row
        // below.
        const QByteArray table = "ABC-1;Folder One\r\n"
                                 "  ABC-2 ;  Spaced Name  \r\n"
                                 "ABC-3;a;b\r\n"
                                 "ABC-4\r\n"
                                 "ABC-5; \r\n"
                                 "ABC-1;Later Wins\n";
        QTest::newRow("found") << table << "ABC-2"
                               << "Spaced Name";
        QTest::newRow("later line replaces") << table << "ABC-1"
                                             << "Later Wins";
        QTest::newRow("lower case misses") << table << "abc-2"
                                           << "";
        QTest::newRow("three columns ignored") << table << "ABC-3"
                                               << "";
        QTest::newRow("no separator ignored") << table << "ABC-4"
                                              << "";
        QTest::newRow("empty folder") << table << "ABC-5"
                                      << "";
    }

    void installFolderTable()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, guid);
        QFETCH(QString, folder);
        // The buffer reads from "csv" without copying it, so the byte array must outlive it, and
        // it has to be open before the reader gets it.
        QBuffer buffer(&csv);
        buffer.open(QIODevice::ReadOnly);
        const auto table = readInstallFolderTable(buffer);
        QCOMPARE(table.value(guid), folder);
        // value() gives an empty string both for an unknown GUID and for ABC-5, whose folder is
        // blank. contains() tells them apart: a line with two columns is stored even when its
        // folder is empty.
        QCOMPARE(table.contains(QStringLiteral("ABC-5")), true);
        // Six lines leave three keys: ABC-3 and ABC-4 are dropped for their column counts, and the
        // second ABC-1 overwrites the first.
        QCOMPARE(table.size(), 3);
    }

    void builtInTable()
    {
        // The shipped table opens; an unknown GUID has no folder.
        const QString unknown = QStringLiteral("00000000-0000-0000-0000-000000000000");
        QCOMPARE(installFolderForGuid(unknown), QString());

        // It names the folders of this system's own ZO and Kalrion libraries (those of the
        // test double's catalogue), by their GUIDs in upper case.
        int libraries = 0;
        const QJsonArray series = QJsonDocument::fromJson(fakeservice::smallCatalogue().productsInfo)
                                      .object()
                                      .value(QLatin1String("Series"))
                                      .toArray();
        for (const QJsonValue &line : series) {
            for (const QJsonValue &value : line.toObject().value(QLatin1String("Products")).toArray()) {
                const QJsonObject product = value.toObject();
                const QString type = product.value(QLatin1String("ProductType")).toString();
                const QString id = product.value(QLatin1String("Id")).toString();
                // Products of other types are passed over, as are ids that do not parse as a GUID;
                // QUuid is null for those.
                if (!type.startsWith(QLatin1String("LibraryType")) || QUuid(id).isNull())
                    continue;
                ++libraries;
                QCOMPARE(installFolderForGuid(id.toUpper()),
                         product.value(QLatin1String("DisplayName")).toString() + QStringLiteral(" Library"));
                // The lookup is case-sensitive and does not normalise its argument, so callers
                // must pass the GUID in upper case.
                QCOMPARE(installFolderForGuid(id.toLower()), QString());
            }
        }
        // Guards the loops above. If the catalogue failed to parse or its keys changed, they would
        // run zero times and the test would pass without comparing anything.
        QVERIFY(libraries > 5);

        // It is read once for the run: later calls no longer need the resource.
        Q_CLEANUP_RESOURCE(packages_resources);
        // The outcome is stored and verified only after the resource is registered again. A
        // failing QVERIFY returns at once, and doing so here would leave the resource missing for
        // whatever runs next.
        const bool gone = !QFile::exists(QStringLiteral(":/resources/installfolders.csv"));
        // The expected answer is an empty string, so the start value must differ from it to prove
        // that the call returned.
        QString again = QStringLiteral("not called");
        QString error;
        try {
            again = installFolderForGuid(unknown);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        Q_INIT_RESOURCE(packages_resources);
        QVERIFY(gone);
        QCOMPARE(error, QString());
        QCOMPARE(again, QString());
    }
};

// Builds a main() with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPackageFactory)
#include "tst_packagefactory.moc"
