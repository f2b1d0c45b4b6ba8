/*
 * Drives a ZONextPackage from descriptor text to installed files and compares the outcome with
 * files the generator wrote beside the package. The descriptor tests put JSON straight into a
 * package.xqjinfo. The install tests generate a package, may damage a source or plant something in
 * the library, then open it, attach a PackageRecorder and call install(). Since install() reports
 * its outcome through signals, the tests read the recorder's end event, event list and last log
 * line before they look at the disk. The functions share one root folder, which init() resets.
 */
#include "packages/libraryinstallerexception.h"
#include "packages/packagefactory.h"
#include "packages/zonextpackage.h"
#include "tests/packages/packagerecorder.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/testsupport.h"
#include "tests/support/zonextgenerator.h"
#include "tests/support/zopackagegenerator.h"

#include "base/globalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>
#include <QtEndian>

#include <memory>

using testsupport::GeneratedZONextPackage;
using testsupport::ZONextPackageSpec;

namespace {

// Any "__xqkainstalltmp" below the folder.
bool hasTemporary(const QString &folder)
{
    // A folder that doesn't exist gives an empty list and so false, which lets tests call this
    // even when the install never made the library. Hidden entries are listed too, so a leftover
    // inside a hidden folder is still found.
    QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // The name is compared before the type, so a folder with this name counts as a leftover
        // just like a file.
        if (info.fileName() == QLatin1String("__xqkainstalltmp"))
            return true;
        if (info.isDir() && hasTemporary(info.filePath()))
            return true;
    }
    return false;
}

// Builds the selection that install() takes: the component indexes from 0 up to the count minus
// one. Unavailable components are included, because availability isn't looked at here.
QSet<int> all(Package &package)
{
    QSet<int> set;
    for (int i = 0; i < int(package.components().size()); ++i)
        set.insert(i);
    return set;
}

// Wraps a files value in a version 3 descriptor titled "Lib". Extra members go after the files
// with their own comma, so an empty argument still gives valid JSON. Callers get other versions by
// replacing the literal text "version":3, which therefore has to stay spelled exactly like that.
QByteArray zonext(const QByteArray &files, const QByteArray &members = {})
{
    return "{\"type\":\"zonext\",\"version\":3,\"id\":\"i\",\"title\":\"Lib\",\"description\":\"d\",\"created\":\"c\","
           "\"files\":"
        + files + (members.isEmpty() ? QByteArray() : "," + members) + "}";
}

// One files entry with the required members filled in and optional ones appended. Tests spoil
// single values with QByteArray::replace(), which changes nothing when the text isn't found, so a
// change to the spelling here has to be carried over to those calls.
QByteArray entry(const QByteArray &members)
{
    return "{\"title\":\"T\",\"id\":\"x\",\"description\":\"d\",\"file\":\"a.kavolume\",\"checksumX\":1,"
           "\"checksumY\":-1,\"installedSize\":10"
        + (members.isEmpty() ? QByteArray() : "," + members) + "}";
}

} // namespace

// ZONext packages: the descriptor, the components, and the rebuild of each installed file from
// its skeleton and index, checked byte for byte against the generator's expected files.
class TestZONextPackage : public QObject
{
    Q_OBJECT

    QString root() const { return testsupport::testRoot(); }
    QString sources() const { return root() + QStringLiteral("/pkg"); }
    QString library() const { return root() + QStringLiteral("/library"); }
    QString expected() const { return root() + QStringLiteral("/expected"); }

    // Opens through the factory, so the choice of package class is tested as well. A descriptor
    // that yields another class ends the whole test program through qFatal(), as no later step
    // could work with it. Exceptions from openPackage() pass through to the caller.
    std::unique_ptr<ZONextPackage> open(const QString &descriptor)
    {
        std::unique_ptr<Package> package(openPackage(descriptor.toUtf8().constData()));
        auto *zonext = qobject_cast<ZONextPackage *>(package.get());
        if (!zonext)
            qFatal("not a ZONext package");
        package.release();
        // Ownership moves only after the cast succeeded: release() gives up the base pointer
        // first, so the package never has two owners that would both delete it.
        return std::unique_ptr<ZONextPackage>(zonext);
    }

    // Uses one fixed path, so a second call in the same test overwrites the earlier descriptor. A
    // package opened before that has to have read what it needs already.
    QString descriptorWith(const QByteArray &text)
    {
        const QString path = sources() + QStringLiteral("/package.xqjinfo");
        testsupport::writeFileBytes(path, text);
        return path;
    }

    // Replaces the expectedFolder of any spec passed in, so the reference files land where the
    // tests can compare them, apart from the library folder being installed into.
    GeneratedZONextPackage generate(ZONextPackageSpec spec = {})
    {
        spec.expectedFolder = expected();
        return testsupport::writeZONextPackage(sources(), spec);
    }

    // Rebuilds the target path from the descriptor's title, because that is the install folder
    // when the descriptor names no other. The index must be below generated.files.size(), as it
    // isn't checked.
    QString installed(const GeneratedZONextPackage &generated, size_t file) const
    {
        return library() + QLatin1Char('/') + generated.descriptor.value(QStringLiteral("title")).toString()
            + QLatin1Char('/') + generated.files[file].file;
    }

private slots:
    // Qt Test calls init() before each test function and again before each data row, so the files
    // damaged or installed by one row can't reach the next.
    void init() { testsupport::resetTestRoot(); }

    // outcome: "ok", "lie:<code>:<message>".
    void descriptor_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("outcome");
        // Both type and id are absent here, and the error names id: a missing type isn't reported
        // as a missing field.
        QTest::newRow("no type") << QByteArray("{\"version\":1}") << "lie:1:missing field: 'id'";
        QTest::newRow("empty files") << zonext("[]") << "ok";
        // A version above 3 is no reason to refuse a descriptor.
        QTest::newRow("version 7") << zonext("[]").replace("\"version\":3", "\"version\":7") << "ok";
        QTest::newRow("entry without title") << zonext("[{\"id\":\"x\"}]") << "lie:1:missing field: 'title'";
        // Two members are absent, checksumY and installedSize, and the message has to name
        // checksumY. The row fixes the order in which members are looked up, not just that a gap
        // is noticed.
        QTest::newRow("entry order") << zonext(
            "[{\"title\":\"t\",\"id\":\"x\",\"description\":\"d\",\"file\":\"f\",\"checksumX\":0}]")
                                     << "lie:1:missing field: 'checksumY'";
        QTest::newRow("size missing") << zonext("[{\"title\":\"t\",\"id\":\"x\",\"description\":\"d\",\"file\":\"f\","
                                                "\"checksumX\":0,\"checksumY\":0}]")
                                      << "lie:1:missing field: 'installedSize'";
        // A member that is there with the wrong type gives the format error, unlike an absent one,
        // which is named.
        QTest::newRow("checksum text") << zonext("[" + entry("").replace("\"checksumX\":1", "\"checksumX\":\"1\"")
                                                 + "]")
                                       << "lie:1:invalid package format";
        // 2000000000000000000 still fits a signed 64-bit integer, whose limit is about 9.22e18, so
        // the refusal has to come from a bound on the size and not from number overflow.
        QTest::newRow("size beyond any disk")
            << zonext("[" + entry("").replace("\"installedSize\":10", "\"installedSize\":2000000000000000000") + "]")
            << "lie:1:invalid package format";
        QTest::newRow("negative size") << zonext("[" + entry("").replace("\"installedSize\":10", "\"installedSize\":-1")
                                                 + "]")
                                       << "lie:1:invalid package format";
        // The member text doubles as the row name. The second row pairs a harmless fileX with an
        // absolute fileY, so both names need checking, and the drive letter has to be refused on
        // every platform the test runs on.
        for (const QByteArray &member :
             {QByteArray("\"fileX\":\"../x\""), QByteArray("\"fileX\":\"a\",\"fileY\":\"/etc/y\""),
              QByteArray("\"fileX\":\"C:/x\"")})
            QTest::newRow(member.constData()) << zonext("[" + entry(member) + "]") << "lie:1:invalid package format";
        QTest::newRow("file above") << zonext("[" + entry("").replace("a.kavolume", "../a.kavolume") + "]")
                                    << "lie:1:invalid package format";
        // An installed file with this name would collide with the temporary output that installs
        // write, so it is refused in a subfolder as well as at the top.
        QTest::newRow("file named as the temporary file")
            << zonext("[" + entry("").replace("a.kavolume", "Sub/__xqkainstalltmp") + "]")
            << "lie:1:invalid package format";
        QTest::newRow("files not an array") << zonext("{}") << "lie:1:invalid package format";
    }

    // Turns either result into one string, so a row that should fail but opens shows up as "ok"
    // against its expected "lie:" text. Only LibraryInstallerException is translated; another
    // exception type escapes and fails the test.
    void descriptor()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, outcome);
        QString got;
        try {
            std::unique_ptr<Package> package(openPackage(descriptorWith(text).toUtf8().constData()));
            // A null package or one of another type becomes "other", a value no row expects.
            got = package && package->typeName() == QLatin1String("zonext") ? QStringLiteral("ok")
                                                                            : QStringLiteral("other");
        } catch (const LibraryInstallerException &e) {
            got = QStringLiteral("lie:%1:%2").arg(e.code()).arg(QString::fromUtf8(e.what()));
        }
        QCOMPARE(got, outcome);
    }

    void entriesAndComponents()
    {
        // Three entries that differ in what they leave out: the first relies on the derived source
        // names, the second names only fileX and has an empty title, the third names both sources
        // and carries an unsigned checksum.
        const QByteArray files = "[" + entry("\"required\":\"yes\"") + ","
            + entry("\"required\":true,\"contentVersion\":4,\"fileX\":\"s/a.skel\"")
                  .replace("\"title\":\"T\"", "\"title\":\"\"")
            + ","
            + entry("\"required\":1,\"fileX\":\"b.skel\",\"fileY\":\"b.idx\"")
                  .replace("checksumX\":1", "checksumX\":4294967295")
            + "]";
        auto package = open(
            descriptorWith(zonext(files, "\"productGuid\":\"P\",\"componentGuid\":\"C\",\"guid\":\"G\"")));
        const auto &entries = package->entries();
        QCOMPARE(entries.size(), size_t(3));
        // Without fileX and fileY, the source names come from the file name: a.kavolume gives
        // a.kavolume.x and a.kavolume.y.
        QCOMPARE(entries[0].fileX, QStringLiteral("a.kavolume.x"));
        QCOMPARE(entries[0].fileY, QStringLiteral("a.kavolume.y"));
        QCOMPARE(entries[1].fileX, QStringLiteral("s/a.skel"));
        // Once fileX is given, a missing fileY stays empty and is not derived from the file name.
        QCOMPARE(entries[1].fileY, QString());
        // The descriptor holds 4294967295, which is 2^32 - 1; kept as a signed 32-bit value it
        // reads as -1. Descriptors may thus write the same checksum either way, as entry 0 does
        // with a plain -1.
        QCOMPARE(entries[2].checksumX, -1);
        QCOMPARE(entries[0].checksumY, -1);
        // Version 3 takes the product from productGuid even though a guid member with another
        // value is present.
        QCOMPARE(package->productGuid, QStringLiteral("P"));
        QCOMPARE(package->componentGuid, QStringLiteral("C"));
        QCOMPARE(package->installFolder(), QStringLiteral("Lib")); // the title without "installFolder"

        testsupport::writeFileBytes(sources() + QStringLiteral("/a.kavolume.x"), "x");
        testsupport::writeFileBytes(sources() + QStringLiteral("/a.kavolume.y"), "y");
        testsupport::writeFileBytes(sources() + QStringLiteral("/s/a.skel"), "x"); // no second name: never available
        // b.idx is left out on purpose: a component needs both of its sources on disk, so the
        // third one has to stay unavailable.
        testsupport::writeFileBytes(sources() + QStringLiteral("/b.skel"), "x");
        const auto components = package->components();
        QCOMPARE(components.size(), size_t(3));
        QCOMPARE(components[0].name, QStringLiteral("T"));
        QCOMPARE(components[1].name, QStringLiteral("a.kavolume")); // empty title
        QCOMPARE(components[0].id, QStringLiteral("x"));
        QCOMPARE(components[0].size, qint64(10));
        QVERIFY(components[0].available);
        QVERIFY(!components[1].available);
        QVERIFY(!components[2].available);
        QVERIFY(!components[0].required); // "yes" and 1 are not true
        QVERIFY(components[1].required);
        QVERIFY(!components[2].required);
        QCOMPARE(components[1].contentVersion, 4);
        // An entry without contentVersion counts as version 1.
        QCOMPARE(components[0].contentVersion, 1);
        QCOMPARE(package->componentSize(2), qint64(10));
        // Index 3 is one past the last component, and the answer is a plain false, not an error.
        QVERIFY(!package->isComponentAvailable(3));

        // Version 2 reads the product from guid and ignores productGuid, the reverse of version 3.
        // An explicit installFolder also wins over the title "Lib".
        auto old = open(descriptorWith(zonext("[]", "\"guid\":\"G\",\"productGuid\":\"P\",\"installFolder\":\"Named\"")
                                           .replace("\"version\":3", "\"version\":2")));
        QCOMPARE(old->productGuid, QStringLiteral("G"));
        QCOMPARE(old->installFolder(), QStringLiteral("Named"));
        QVERIFY(old->components().empty());
    }

    // Product names depend on the id prefix of each entry. The ids here run piano, other, piano,
    // and the result is the piano product followed by the general one, so a product shared by two
    // entries is listed once.
    void productNames()
    {
        const QByteArray prefix = ORV_KALRION_PIANO_ID_PREFIX;
        const auto withId = [](const QByteArray &id) {
            return entry("").replace("\"id\":\"x\"", QByteArray("\"id\":\"" + id + "\""));
        };
        const QByteArray files = "[" + withId(prefix + ".grand") + "," + entry("") + "," + withId(prefix + ".upright")
            + "]";
        auto package = open(descriptorWith(zonext(files)));
        QCOMPARE(package->productNames(),
                 QStringList({QStringLiteral(ORV_KALRION_PIANO_PRODUCT), QStringLiteral(ORV_KALRION_PRODUCT)}));
    }

    void playerSettings()
    {
        // Opened before the setting is stored, and the same object is asked again afterwards:
        // contentFolders() has to read the settings on each call and not keep what it found at
        // opening.
        auto package = open(descriptorWith(zonext("[]")));
        QCOMPARE(package->contentFolders(), QStringList());
        GlobalSettings store(false, "XQJ", QCoreApplication::organizationDomain().toStdString(), "Orvane Kalrion");
        // Of the five elements, the one without a path and the one with a null path are skipped
        // and the repeated /a is dropped, which leaves /a and /b in their first order.
        QVERIFY(
            store.set("volumeScanPaths", R"([{"path":"/a"},{"name":"x"},{"path":null},{"path":"/b"},{"path":"/a"}])"));
        QCOMPARE(package->contentFolders(), QStringList({QStringLiteral("/a"), QStringLiteral("/b")}));
        // Even an empty selection records the target folder, and lastInstallDir() has to show it
        // as soon as install() returns, since the test doesn't wait for the end.
        QVERIFY(package->install(library(), {}));
        QCOMPARE(package->lastInstallDir(), library());
    }

    // Every index entry's source decoded into its container: 1 and 8 threads give the same
    // files, equal to the expected ones; progress ends at exactly 1.0.
    void installMatchesExpected_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("eight threads") << 8;
    }

    void installMatchesExpected()
    {
        QFETCH(int, threads);
        const auto generated = generate();
        auto package = open(generated.descriptorPath);
        package->setWorkerThreads(threads);
        // Attached before install() starts, so no signal can be sent before someone is listening.
        // The other install tests keep the same order.
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(library(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        // The complete event list is compared, so a stray log line or a second end signal fails a
        // successful install too.
        QCOMPARE(recorder.events(), QStringList{QStringLiteral("finished")});
        for (size_t i = 0; i < generated.files.size(); ++i)
            QVERIFY2(testsupport::readFileBytes(installed(generated, i))
                         == testsupport::readFileBytes(generated.files[i].expected),
                     qPrintable(generated.files[i].file));
        QCOMPARE(package->progress(), 1.0);
        QVERIFY(!hasTemporary(library()));
        const QStringList files = package->installedFiles();
        QVERIFY(files.contains(installed(generated, 0)));
        QVERIFY(files.contains(installed(generated, 1)));
        // A folder is listed ahead of the file inside it, and the list order is part of what is
        // checked.
        QVERIFY(files.indexOf(QFileInfo(installed(generated, 1)).path()) < files.indexOf(installed(generated, 1)));
        // The end of a successful install doesn't change the status text; finished() is what tells
        // the caller.
        QCOMPARE(package->statusText(), QStringLiteral("Installing"));
    }

    // A link named like the temporary output is never written through: its target stays as it
    // was and the installed files are regular files of their own.
    void temporaryNameTakenByLink_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file outside") << false;
        QTest::newRow("dangling link") << true;
    }

    void temporaryNameTakenByLink()
    {
        QFETCH(bool, dangling);
        const auto generated = generate();
        const QString outside = testsupport::testRoot() + QStringLiteral("/outside/victim.dat");
        QVERIFY(QDir().mkpath(QFileInfo(outside).path()));
        if (!dangling)
            testsupport::writeFileBytes(outside, "someone else's file");
        // The temporary name is one per folder, not one per file. QFile::link() doesn't overwrite,
        // so for files that share a folder the later calls fail, and the result is left unchecked.
        for (size_t i = 0; i < generated.files.size(); ++i) {
            const QString dir = QFileInfo(installed(generated, i)).path();
            QVERIFY(QDir().mkpath(dir));
            QFile::link(outside, dir + QStringLiteral("/__xqkainstalltmp"));
        }

        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(library(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        package.reset();

        // Opening a dangling link for writing would create its target, so here a write through the
        // link shows as a file that came into being, and in the other row as changed content.
        if (dangling)
            QVERIFY(!QFileInfo::exists(outside));
        else
            QCOMPARE(testsupport::readFileBytes(outside), QByteArray("someone else's file"));
        for (size_t i = 0; i < generated.files.size(); ++i) {
            // Matching bytes alone wouldn't prove much, because reading follows links. Were the
            // link itself renamed into place, the content could still look right.
            QVERIFY2(!QFileInfo(installed(generated, i)).isSymLink(), qPrintable(generated.files[i].file));
            QVERIFY2(testsupport::readFileBytes(installed(generated, i))
                         == testsupport::readFileBytes(generated.files[i].expected),
                     qPrintable(generated.files[i].file));
        }
    }

    // A file without samples is its skeleton (zeros included, at the end too), also when the
    // descriptor declares a larger installed size; an update replaces the old file.
    void countZeroAndUpdate_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("declaredExtra"); // bytes the installed size adds to the file's
        // Empty content means that the generated skeleton is kept; the other rows replace it with
        // their own bytes.
        QTest::newRow("seeded header") << QByteArray() << 0;
        // Five bytes at offset 307200 in a file of 716800 leave one long run of zeros before them
        // and another of 409595 up to the end, so a file that loses its trailing zeros comes out
        // too short.
        QByteArray zeros(700 * 1024, '\0');
        zeros.replace(300 * 1024, 5, "bytes");
        QTest::newRow("zeros around a few bytes") << zeros << 0;
        QTest::newRow("installed size above the file") << QByteArray(5000, 'k') << 70000;
    }

    void countZeroAndUpdate()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, declaredExtra);
        ZONextPackageSpec spec;
        spec.files = {testsupport::ZONextFileSpec{QStringLiteral("Empty.kavolume"), 5000, {}, false}};
        auto generated = generate(spec);
        // Skeleton, expected file and declared size have to change together, otherwise the
        // comparison below would test a package that contradicts itself.
        if (!content.isEmpty()) {
            testsupport::writeFileBytes(generated.files[0].skeleton, testsupport::zstdCompress(content, 3));
            testsupport::writeFileBytes(generated.files[0].expected, content);
            QJsonArray files = generated.descriptor.value(QStringLiteral("files")).toArray();
            // Qt's JSON values are copies, so the changed object has to go back into the array and
            // the array back into the descriptor before it is written.
            QJsonObject first = files[0].toObject();
            // In the last row this declares 5000 + 70000 = 75000 bytes for a skeleton that holds
            // 5000.
            first.insert(QStringLiteral("installedSize"), content.size() + declaredExtra);
            files[0] = first;
            generated.descriptor.insert(QStringLiteral("files"), files);
            testsupport::writeDescriptor(generated.descriptorPath, generated.descriptor);
        }
        testsupport::writeFileBytes(installed(generated, 0), "an older file");
        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(library(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        // Compares the length as well: the result keeps the skeleton's 5000 bytes and isn't padded
        // to the declared 75000.
        QCOMPARE(testsupport::readFileBytes(installed(generated, 0)),
                 testsupport::readFileBytes(generated.files[0].expected));
        // Progress still ends at exactly 1.0 when fewer bytes were written than the descriptor
        // declared.
        QCOMPARE(package->progress(), 1.0);
    }

    void emptySelection()
    {
        const auto generated = generate();
        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(library(), {}));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        // With nothing to copy, progress stays at 0.0 and doesn't jump to 1.0, so a caller must
        // take the end from finished() and not from the progress value.
        QCOMPARE(package->progress(), 0.0);
        // Nothing installed, no folder made.
        QVERIFY(!QFileInfo::exists(QFileInfo(installed(generated, 0)).path()));
    }

    // Broken sources end the install with a log line and aborted(); the file already
    // installed stays as it was and no temporary file is left.
    void brokenSources_data()
    {
        // The damage text selects the branch in brokenSources(), and for some rows also carries
        // the number to write. A misspelt row would match no branch and install an intact package,
        // which then fails at the wait for "aborted".
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        // Messages are compared whole. The rows built on this prefix end in a newline, the later
        // ones have neither prefix nor newline, and the difference has to be kept.
        const QString entries = QStringLiteral("Error reading/writing file(s): ");
        const QString index = entries + QStringLiteral("Single.kavolume.y: Corrupt index: ");
        QTest::newRow("negative count") << "count -1" << index + "negative entry count\n";
        QTest::newRow("count too large") << "count 1000" << index + "more entries than the file holds\n";
        QTest::newRow("destination past the file")
            << "destination 1000000" << index + "entry 0 lies outside the installed file\n";
        QTest::newRow("negative destination")
            << "destination -5" << index + "entry 0 lies outside the installed file\n";
        QTest::newRow("negative container") << "length -1" << index + "entry 0 lies outside the installed file\n";
        QTest::newRow("source past the index")
            << "source 100000000" << index + "entry 0 has a source outside the index file\n";
        QTest::newRow("negative source") << "source -20" << index + "entry 0 has a source outside the index file\n";
        // Thirty bytes leave the first entry's record whole but only 9 bytes of its source, which
        // begins at byte 21, so the source and not the record is reported.
        QTest::newRow("cut index") << "cut 30" << index + "entry 0 has a source outside the index file\n";
        QTest::newRow("FLAC destination")
            << "flac destination" << entries + "Improper data encountered in source file (2)\n";
        QTest::newRow("no container") << "no container" << entries + "Improper data encountered in source file (1)\n";
        QTest::newRow("other channel count")
            << "mono source" << entries + "Sample format of the source differs from its destination\n";
        QTest::newRow("other sample width")
            << "24-bit source" << entries + "Sample format of the source differs from its destination\n";
        QTest::newRow("source too long") << "long source" << entries + "Source does not fit its destination\n";
        QTest::newRow("cut FLAC source") << "cut flac" << entries + "Source ended before all of its frames were read\n";
        QTest::newRow("Ogg source") << "ogg source" << entries + "Could not create input source\n";
        QTest::newRow("source claiming ZIZE") << "zize source"
                                              << "ZIZE block table does not fit in the file";
        QTest::newRow("ZIZE block tag damaged") << "zize tag"
                                                << "Invalid ZIZE block";
        QTest::newRow("ZIZE payload cut short") << "zize payload"
                                                << "decompress_audio_block() returned error: 1";
        QTest::newRow("skeleton cut") << "cut skeleton"
                                      << "Single.kavolume.x is cut short";
        QTest::newRow("skeleton not zstd")
            << "garbage skeleton"
            << "Single.kavolume.x is not a valid Zstandard stream: Unknown frame descriptor";
        QTest::newRow("skeleton too long") << "long skeleton"
                                           << "Single.kavolume.x decompresses to more than the installed size";
        QTest::newRow("skeleton missing") << "no skeleton"
                                          << "Single.kavolume.x could not be opened for reading!";
        QTest::newRow("index missing") << "no index"
                                       << "Single.kavolume.y could not be opened for reading!";
    }

    void brokenSources()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        // One file with one sample keeps the index at a single entry, so the "entry 0" in the
        // messages and the fixed byte positions below hold.
        ZONextPackageSpec spec;
        testsupport::ZONextFileSpec file;
        file.file = QStringLiteral("Single.kavolume");
        file.headerBytes = 100;
        testsupport::ZONextSampleSpec sample;
        sample.frames = 2000;
        file.samples = {sample};
        spec.files = {file};
        const auto generated = generate(spec);
        const auto &source = generated.files[0];
        const QByteArray expectedBytes = testsupport::readFileBytes(source.expected);
        QByteArray index = testsupport::readFileBytes(source.index);
        const QByteArray samples = testsupport::makeSamples(1, 2, 2000, 2);
        // Rebuilds the index from scratch, so its own positions and lengths agree and only the
        // entry's content is wrong. The patch32 rows do the opposite and spoil one number in an
        // otherwise good index.
        const auto setIndex = [&](const std::vector<testsupport::IndexEntrySpec> &entries) {
            index = testsupport::makeIndex(entries);
        };
        testsupport::IndexEntrySpec original;
        original.destinationOffset = 100;
        // The positions used here follow the index layout for one entry: a 32-bit count at 0, the
        // 64-bit destination offset at 4, the 32-bit destination length at 12, the 32-bit source
        // position at 17, and the source bytes from 21 on. A change to the format has to be
        // matched in all of them.
        original.destinationLength = qint32(qFromLittleEndian<qint32>(index.constData() + 12));
        original.source = index.mid(21);
        const auto patch32 = [&](int at, qint32 value) { qToLittleEndian(value, index.data() + at); };

        if (damage == QLatin1String("count -1")) {
            patch32(0, -1);
        } else if (damage == QLatin1String("count 1000")) {
            patch32(0, 1000);
        } else if (damage.startsWith(QLatin1String("destination "))) {
            // Skips the 12 characters of "destination " and writes the rest as a 64-bit number, so
            // -5 keeps its sign across all eight bytes.
            qToLittleEndian(qint64(damage.mid(12).toLongLong()), index.data() + 4);
        } else if (damage == QLatin1String("length -1")) {
            patch32(12, -1);
        } else if (damage.startsWith(QLatin1String("source "))) {
            patch32(17, damage.mid(7).toInt());
        } else if (damage == QLatin1String("cut 30")) {
            index.truncate(30);
        } else if (damage == QLatin1String("flac destination")) {
            // The container's place holds a FLAC stream in the skeleton.
            QByteArray skeleton = expectedBytes;
            const QByteArray flac = testsupport::makeFlac(samples, 2, 16, 44100);
            // Removes as many bytes as it inserts, so nothing behind the stream moves.
            skeleton.replace(100, flac.size(), flac);
            testsupport::writeFileBytes(source.skeleton, testsupport::zstdCompress(skeleton, 3));
            auto entry = original;
            entry.destinationLength = qint32(flac.size());
            setIndex({entry});
        } else if (damage == QLatin1String("no container")) {
            auto entry = original;
            entry.destinationOffset = 0; // the volume header: no sample file
            entry.destinationLength = 50;
            setIndex({entry});
        } else if (damage == QLatin1String("mono source") || damage == QLatin1String("24-bit source")
                   || damage == QLatin1String("long source")) {
            const bool mono = damage.startsWith(QLatin1String("mono"));
            const bool wide = damage.startsWith(QLatin1String("24"));
            auto entry = original;
            // The destination holds 2000 frames of two 16-bit channels, 8000 bytes. The mono
            // source has 2001 * 2 = 4002 bytes and the 24-bit one 1000 * 2 * 3 = 6000, so both
            // would fit and only their format is wrong. The long source matches the format but
            // needs 2001 * 4 = 8004.
            entry.source = testsupport::makeFlac(
                testsupport::makeSamples(2, mono ? 1 : 2, wide ? 1000 : 2001, wide ? 3 : 2), mono ? 1 : 2,
                wide ? 24 : 16, 44100);
            setIndex({entry});
        } else if (damage == QLatin1String("zize tag") || damage == QLatin1String("zize payload")) {
            testsupport::ZizeFile zize = testsupport::makeZize({}, samples, 2);
            // The tag row spoils the third byte of the second block, so the first block is still
            // good when the error is met. The payload row overwrites a 16-bit number at byte 4 of
            // the first block.
            if (damage.endsWith(QLatin1String("tag")))
                zize.bytes[qsizetype(zize.blocks[1] + 2)] = 'X';
            else
                qToLittleEndian(quint16(8), zize.bytes.data() + zize.blocks[0] + 4);
            auto entry = original;
            entry.source = zize.bytes;
            setIndex({entry});
        } else if (damage == QLatin1String("cut flac")) {
            auto entry = original;
            // Only the tail goes, so the stream still opens as FLAC and the fault appears while
            // its frames are being read.
            entry.source.truncate(entry.source.size() - 200);
            setIndex({entry});
        } else if (damage == QLatin1String("ogg source") || damage == QLatin1String("zize source")) {
            auto entry = original;
            // Swaps just the first four bytes; the rest is still FLAC. The source type is taken
            // from those bytes, which is why the two rows fail with different messages.
            entry.source.replace(0, 4, damage.startsWith(QLatin1String("ogg")) ? "OggS" : "ZIZE");
            setIndex({entry});
        } else if (damage == QLatin1String("cut skeleton")) {
            const QByteArray skeleton = testsupport::readFileBytes(source.skeleton);
            testsupport::writeFileBytes(source.skeleton, skeleton.left(skeleton.size() - 5));
        } else if (damage == QLatin1String("garbage skeleton")) {
            testsupport::writeFileBytes(source.skeleton, QByteArray(500, 'g'));
        } else if (damage == QLatin1String("long skeleton")) {
            // Four extra bytes make a valid stream that unpacks to more than the file's installed
            // size.
            testsupport::writeFileBytes(source.skeleton, testsupport::zstdCompress(expectedBytes + "more", 3));
        } else if (damage == QLatin1String("no skeleton")) {
            QFile::remove(source.skeleton);
        } else if (damage == QLatin1String("no index")) {
            QFile::remove(source.index);
        }
        // The test keeps a removed index from being written back, which would undo the "no index"
        // row. For rows that didn't touch the index, this stores the same bytes again.
        if (QFileInfo::exists(source.index))
            testsupport::writeFileBytes(source.index, index);

        auto package = open(generated.descriptorPath);
        // Stands for an earlier install, so the test can tell a file that was left alone from one
        // that was replaced or deleted on the way.
        testsupport::writeFileBytes(installed(generated, 0), "the installed file");
        PackageRecorder recorder(package.get());
        // Components whose sources are missing are not offered; the install is asked anyway.
        QVERIFY(package->install(library(), {0}));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("aborted"));
        QCOMPARE(recorder.lastLog(), message);
        QVERIFY(recorder.logBeforeAborted());
        QCOMPARE(recorder.endCount(), 1);
        QCOMPARE(testsupport::readFileBytes(installed(generated, 0)), QByteArray("the installed file"));
        // A file that was there before must not be listed, because whoever cleans up after a
        // failed install by this list would delete it.
        QVERIFY(!package->installedFiles().contains(installed(generated, 0)));
        QVERIFY(!hasTemporary(library()));
    }

    // Cancelling in each phase ends with cancelled() only; the skeleton phase logs nothing.
    void cancelInEachPhase_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QStringList>("events");
        // The events are listed in order, so for the later two phases the log line has to come
        // before cancelled().
        QTest::newRow("skeleton") << "skeleton" << QStringList{QStringLiteral("cancelled")};
        QTest::newRow("index") << "index" << QStringList{QStringLiteral("log:Cancelled"), QStringLiteral("cancelled")};
        QTest::newRow("collect") << "collect"
                                 << QStringList{QStringLiteral("log:Cancelled"), QStringLiteral("cancelled")};
    }

    void cancelInEachPhase()
    {
        QFETCH(QString, phase);
        QFETCH(QStringList, events);
        const auto generated = generate();
        auto package = open(generated.descriptorPath);
        // The observer is stored inside the package, so it gets a plain pointer and no ownership.
        // The pointer stays valid because the package outlives the install that calls the
        // observer.
        ZONextPackage *raw = package.get();
        package->setPhaseObserver([raw, phase](const char *now) {
            // Cancels from within the named phase itself, so the test doesn't depend on timing.
            // The observer has to be set before install() starts, or the phase could pass unseen.
            if (phase == QLatin1String(now))
                raw->cancel();
        });
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(library(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("cancelled"));
        QCOMPARE(recorder.events(), events);
        QCOMPARE(package->statusText(), QStringLiteral("Cancelled"));
        QVERIFY(!hasTemporary(library()));
        // Holds for the "collect" phase too: a cancel that late still leaves no file under its
        // final name.
        QVERIFY(!QFileInfo::exists(installed(generated, 0)));
        QVERIFY(package->progress() < 1.0);
    }

    // Deleting the package while it installs waits for the worker, which stops.
    void destroyWhileInstalling()
    {
        const auto generated = generate();
        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(library(), all(*package)));
        package.reset();
        // The recorder outlives the package and is read without waiting: by the time the
        // destructor returns, one end signal has been delivered. Which one isn't checked, since
        // the install may or may not have got to its end first.
        QCOMPARE(recorder.endCount(), 1);
        QVERIFY(!hasTemporary(library()));
    }

    void destinationIsFolder()
    {
        const auto generated = generate();
        // Puts a folder where the file belongs, so the final step of replacing an old file can't
        // succeed.
        QDir().mkpath(installed(generated, 0));
        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(library(), {0}));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("aborted"));
        // The message begins with a path, so only its fixed ending is compared.
        QVERIFY(recorder.lastLog().endsWith(
            QStringLiteral(" already exists and could not be removed! Is it already in use by another application?")));
    }

    void outputFolderNotCreated()
    {
        const auto generated = generate();
        // A regular file takes the library's own name, which makes it impossible to create folders
        // below it. install() still returns true; the failure arrives as a log line and aborted().
        testsupport::writeFileBytes(library(), "a file where the library folder should be");
        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(library(), {0}));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("aborted"));
        QVERIFY(recorder.lastLog().startsWith(QStringLiteral("Could not create output folder: ")));
    }
};

// Supplies main() with a QCoreApplication and no GUI, which gives the tests an event loop for
// waiting on signals. The .moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestZONextPackage)
#include "tst_zonextpackage.moc"
