/*
 * Tests how a ZOPackage reads its descriptor and how it installs, updates, fails and cancels.
 * Install tests generate a package into the download folder together with uncompressed twins of
 * its files in the plain folder, open it, attach a PackageRecorder and wait for one end signal.
 * What then lies in the library is compared with the twins, or with the files that were there
 * before. The descriptor table writes its JSON by hand and needs no generated data. The folders
 * sit below one test root that init() resets.
 */
#include "packages/libraryinstallerexception.h"
#include "packages/packagefactory.h"
#include "packages/zopackage.h"
#include "tests/packages/packagerecorder.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/testsupport.h"
#include "tests/support/zopackagegenerator.h"

#include "base/globalsettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

#include <memory>

using testsupport::GeneratedZoPackage;
using testsupport::ZoFileSpec;
using testsupport::ZoPackageSpec;

// ZO packages: the descriptor, the install folder, and installs through the package contract
// (one end signal; a log line before every abort; cancel ends as cancelled).
class TestZoPackage : public QObject
{
    Q_OBJECT

    QString root() const { return testsupport::testRoot(); }
    QString download() const { return root() + QStringLiteral("/download"); }
    QString plain() const { return root() + QStringLiteral("/plain"); }
    QString target() const { return root() + QStringLiteral("/library"); }
    // The last part is the title the generator gives its packages. Should that title change, the
    // path has to follow, or the tests would look in a folder that is never filled.
    QString folder() const { return target() + QStringLiteral("/Generated ZO library"); }

    // The default three files install as data_000.zovolume, data_001.zovolume and
    // Sub/data_002.zovolume; several tests rely on those names and on the third one being in a
    // subfolder.
    GeneratedZoPackage generate(std::vector<ZoFileSpec> files = {ZoFileSpec{{70000}}, ZoFileSpec{{1000}, 24},
                                                                 ZoFileSpec{{30000}}})
    {
        ZoPackageSpec spec;
        spec.files = std::move(files);
        spec.plainTwinFolder = plain();
        return testsupport::writeZoPackage(download(), spec);
    }

    // Lets exceptions from openPackage() through, which descriptorTable() depends on for its
    // failing rows. A null result ends the whole program, so callers can use the pointer without a
    // check.
    static std::unique_ptr<Package> open(const QString &descriptor)
    {
        std::unique_ptr<Package> package(openPackage(descriptor.toUtf8().constData()));
        if (!package)
            qFatal("package did not open");
        return package;
    }

    static QSet<int> all(Package &package)
    {
        QSet<int> set;
        for (int i = 0; i < int(package.components().size()); ++i)
            set.insert(i);
        return set;
    }

    // Always writes a comma before the members, so they must not be empty.
    static QByteArray descriptor(const QByteArray &members, const QByteArray &files)
    {
        return "{\"type\":\"zo\",\"id\":\"i\",\"title\":\"Title\",\"description\":\"d\",\"created\":\"c\",\"files\":"
            + files + "," + members + "}";
    }

private slots:
    void init() { testsupport::resetTestRoot(); }

    // outcome: "<install folder>|<product GUID>" or the exception's text.
    void descriptorTable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("outcome");
        // The checksum is 2^32 - 1, the largest value that fits. After C++ and JSON escaping the
        // file name is A\a.zovolume with a single backslash, which the package has to turn into
        // A/a.zovolume.
        const QByteArray entry =
            "[{\"checksum\":4294967295,\"fileZ\":\"a.zst\",\"fileSize\":3,\"file\":\"A\\\\a.zovolume\","
            "\"installedSize\":8}]";
        QTest::newRow("version 2 reads guid")
            << descriptor("\"version\":2,\"guid\":\"G2\",\"productGuid\":\"P\"", entry) << "Title|G2";
        QTest::newRow("version 3 reads productGuid")
            << descriptor("\"version\":3,\"guid\":\"G2\",\"productGuid\":\"P3\"", entry) << "Title|P3";
        QTest::newRow("version 99 opens")
            << descriptor("\"version\":99,\"productGuid\":\"P\",\"installFolder\":\"Named\"", entry) << "Named|P";
        // Replaces only the capitalised title text, not the "title" key. The slash stays in the
        // folder name, and without a productGuid the part after the bar is empty.
        QTest::newRow("title with a slash as folder")
            << QByteArray(descriptor("\"version\":3", entry)).replace("Title", "A/B") << "A/B|";
        const QList<QByteArray> members{"\"checksum\":1", "\"fileZ\":\"a.zst\"", "\"fileSize\":3", "\"file\":\"a\"",
                                        "\"installedSize\":8"};
        for (int missing = 0; missing < members.size(); ++missing) {
            QList<QByteArray> present = members;
            present.removeAt(missing);
            // Cuts the bare key out of the member text: for "checksum":1 the closing quote is at
            // position 9, so 8 characters from position 1 give checksum.
            const QByteArray name = members[missing].mid(1, members[missing].indexOf('"', 1) - 1);
            QTest::newRow(QByteArray("without " + name).constData())
                << descriptor("\"version\":3", "[{" + present.join(',') + "}]")
                << QStringLiteral("missing field: '%1'").arg(QString::fromLatin1(name));
        }
        // 4294967296 is one more than a 32-bit checksum can hold. The other values have a wrong
        // type, leave the install folder, are negative or have a fraction.
        const QList<QByteArray> bad{"\"checksum\":\"1\"",      "\"checksum\":4294967296", "\"fileZ\":\"../x\"",
                                    "\"file\":\"/etc/x\"",     "\"fileSize\":-1",         "\"installedSize\":1.5",
                                    "\"contentVersion\":\"2\""};
        for (const QByteArray &member : bad) {
            // The key keeps both its quotes, so "file" doesn't also match "fileZ" or "fileSize"
            // when the bad member takes the place of the good one.
            const QByteArray key = member.left(member.indexOf(':'));
            QList<QByteArray> present;
            for (const QByteArray &m : members)
                present << (m.startsWith(key) ? member : m);
            // contentVersion is optional and not among the good members, so there is nothing to
            // replace and it is appended.
            if (!members.join(',').contains(key))
                present << member;
            QTest::newRow(member.constData())
                << descriptor("\"version\":3", "[{" + present.join(',') + "}]") << "invalid package format";
        }
        QTest::newRow("empty entry") << descriptor("\"version\":3", "[{}]") << "missing field: 'checksum'";
        // Three members are absent and the first in the lookup order, fileZ, is the one named.
        QTest::newRow("without fileZ and file")
            << descriptor("\"version\":3", "[{\"checksum\":1,\"fileSize\":3}]") << "missing field: 'fileZ'";
        QTest::newRow("files not an array") << descriptor("\"version\":3", "{}") << "invalid package format";
    }

    void descriptorTable()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, outcome);
        const QString path = download() + QStringLiteral("/package.xqjinfo");
        QDir().mkpath(download());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Handles both kinds of row. A bad descriptor that opens after all fails at the first
        // comparison, because its outcome is an error text and not a folder and GUID.
        try {
            const auto package = open(path);
            QCOMPARE(package->installFolder() + QLatin1Char('|') + package->productGuid, outcome);
            QCOMPARE(package->typeName(), QStringLiteral("zo"));
            QCOMPARE(package->productNames().size(), 2);
            const auto components = package->components();
            QCOMPARE(components.size(), size_t(1));
            QCOMPARE(components[0].file, QStringLiteral("A/a.zovolume"));
            // The component size is the installed size 8, not the stored fileSize 3.
            QCOMPARE(components[0].size, qint64(8));
            QCOMPARE(components[0].contentVersion, 1);
            QVERIFY(components[0].required);
            QVERIFY(!components[0].available);
            // The cast is unchecked but the type name was compared above. The checksum must stay
            // unsigned here.
            QCOMPARE(static_cast<ZOPackage *>(package.get())->fileEntries()[0].checksum, 0xFFFFFFFFu);
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), outcome);
        }
    }

    void installsEveryFile()
    {
        const auto generated = generate();
        auto package = open(generated.descriptorPath);
        const auto components = package->components();
        QVERIFY(components[0].available);
        QCOMPARE(components[1].size, generated.files[1].installedSize);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), all(*package)));
        QCOMPARE(package->statusText(), QStringLiteral("Installing"));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        QCOMPARE(package->progress(), 1.0);
        for (const auto &file : generated.files) {
            // The reference is built from the uncompressed twin and the installed size, so it
            // doesn't pass through the decompression being tested.
            const QByteArray expected = testsupport::expectedInstalledFile(plain() + QLatin1Char('/') + file.fileZ,
                                                                           file.installedSize);
            QVERIFY2(testsupport::readFileBytes(folder() + QLatin1Char('/') + file.file) == expected,
                     qPrintable(file.file));
        }
        // The list has the created folders first and then the files in package order. The Sub
        // folder isn't listed on its own, only the file inside it.
        QCOMPARE(package->installedFiles(),
                 (QStringList{target(), folder(), folder() + QStringLiteral("/data_000.zovolume"),
                              folder() + QStringLiteral("/data_001.zovolume"),
                              folder() + QStringLiteral("/Sub/data_002.zovolume")}));
        QCOMPARE(package->lastInstallDir(), target());

        // Again, one file: it replaces the file in place, which the install did not create.
        QFile::resize(folder() + QStringLiteral("/data_001.zovolume"), 3);
        // The first recorder stays attached, so it hears both installs and ends with two finished
        // events; the new one waits only for the second.
        PackageRecorder second(package.get());
        QVERIFY(package->install(target(), {1}));
        QCOMPARE(second.waitForEnd(), QStringLiteral("finished"));
        package.reset();
        QCOMPARE(recorder.events().join(QLatin1Char(',')), QStringLiteral("finished,finished"));
        QCOMPARE(QFileInfo(folder() + QStringLiteral("/data_001.zovolume")).size(), generated.files[1].installedSize);
    }

    // A link named like a file's temporary output is never written through: its target
    // stays as it was and the installed file is a regular file of its own.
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
        const QString outside = root() + QStringLiteral("/outside/victim.dat");
        QVERIFY(QDir().mkpath(QFileInfo(outside).path()));
        if (!dangling)
            testsupport::writeFileBytes(outside, "someone else's file");
        for (const auto &file : generated.files) {
            const QString installed = folder() + QLatin1Char('/') + file.file;
            QVERIFY(QDir().mkpath(QFileInfo(installed).path()));
            // The temporary name is made from the file's own name, so each file has its own link
            // and each one has to be created.
            QVERIFY(QFile::link(outside, installed + QStringLiteral(".__installtmp")));
        }

        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("finished"));
        package.reset();

        if (dangling)
            QVERIFY(!QFileInfo::exists(outside));
        else
            QCOMPARE(testsupport::readFileBytes(outside), QByteArray("someone else's file"));
        for (const auto &file : generated.files) {
            const QString installed = folder() + QLatin1Char('/') + file.file;
            // Reading follows links, so the byte comparison below can't tell a regular file from a
            // link; this can.
            QVERIFY2(!QFileInfo(installed).isSymLink(), qPrintable(installed));
            QVERIFY2(
                testsupport::readFileBytes(installed)
                    == testsupport::expectedInstalledFile(plain() + QLatin1Char('/') + file.fileZ, file.installedSize),
                qPrintable(file.file));
        }
    }

    void missingStoredFile()
    {
        const auto generated = generate();
        // Removes the last of three files, so an install that began copying without looking ahead
        // would have written two already. The library has to be empty all the same.
        QFile::remove(download() + QStringLiteral("/data_002.zst"));
        auto package = open(generated.descriptorPath);
        QVERIFY(!package->components()[2].available);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("aborted"));
        QCOMPARE(recorder.lastLog(), QStringLiteral("File '%1/data_002.zst' does not exist.\n").arg(download()));
        QVERIFY(recorder.logBeforeAborted());
        QCOMPARE(testsupport::filesBelow(target()), QStringList());
    }

    void cancel()
    {
        // Two files of 4000000 give the worker enough to do that the cancel() right after
        // install() finds it still running.
        const auto generated = generate({ZoFileSpec{{4000000}}, ZoFileSpec{{4000000}}});
        auto package = open(generated.descriptorPath);
        package->cancel(); // nothing runs: nothing changes
        QCOMPARE(package->statusText(), QString());
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), all(*package)));
        package->cancel();
        // This is the state between the request and its effect; the end itself comes later as
        // cancelled().
        QCOMPARE(package->statusText(), QStringLiteral("Canceling"));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("cancelled"));
        QCOMPARE(recorder.events(), (QStringList{QStringLiteral("log:cancelled"), QStringLiteral("cancelled")}));
        QCOMPARE(testsupport::filesBelow(target()), QStringList());
        // The list may still name paths after a cancel, but none of them may exist as a file.
        for (const QString &path : package->installedFiles())
            QVERIFY2(!QFileInfo(path).isFile(), qPrintable(path));
    }

    // A failed update in place: the files that were there stay, and the package names none of
    // them for the caller's clean-up.
    void failedUpdateKeepsPreviousFiles()
    {
        const auto generated = generate();
        const QString stored = download() + QStringLiteral("/data_002.zst");
        QByteArray bytes = testsupport::readFileBytes(stored);
        // Flips one bit in the last byte, so the stored size stays right and the damage shows only
        // once the data is read.
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
        QFile file(stored);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QDir().mkpath(folder());
        // Old versions exist for the first two files only. The third is new, so the test covers
        // files to be kept and a file to be cleaned up in one install.
        for (const QString &name : {QStringLiteral("data_000.zovolume"), QStringLiteral("data_001.zovolume")}) {
            QFile old(folder() + QLatin1Char('/') + name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("previous " + name.toUtf8());
        }

        auto package = open(generated.descriptorPath);
        PackageRecorder recorder(package.get());
        QVERIFY(package->install(target(), all(*package)));
        QCOMPARE(recorder.waitForEnd(), QStringLiteral("aborted"));
        // Either check may catch the flipped bit first, the checksum or the decompressor, so both
        // messages are accepted.
        QVERIFY(recorder.lastLog().startsWith(QStringLiteral("Checksum failed for:\n\"Sub/data_002.zovolume\"\n"))
                || recorder.lastLog().startsWith(QStringLiteral("Error decompressing stream: ")));
        // Neither a partial data_002.zovolume nor a temporary output may be left beside the two
        // old files.
        QCOMPARE(testsupport::filesBelow(folder()),
                 (QStringList{QStringLiteral("data_000.zovolume"), QStringLiteral("data_001.zovolume")}));
        QCOMPARE(testsupport::readFileBytes(folder() + QStringLiteral("/data_000.zovolume")),
                 QByteArray("previous data_000.zovolume"));
        // Only the path that didn't exist before is named. The install folder is missing from the
        // list as well, because the test made it beforehand.
        QCOMPARE(package->installedFiles(), QStringList{folder() + QStringLiteral("/Sub/data_002.zovolume")});
    }
};

QTEST_GUILESS_MAIN(TestZoPackage)
#include "tst_zopackage.moc"
