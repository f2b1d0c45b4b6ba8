// The support archive: its reports, its name, the credentials filter, the whole job on a
// redirected home folder, and how the root object runs it.
#include "app/backend.h"
#include "app/supportarchive.h"
#include "app/supportreports.h"
#include "base/archivehelpers.h"
#include "base/constants.h"
#include "base/systeminfo.h"
#include "base/texthelpers.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "platform/systemfolders.h"
#include "platform/volumes.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/queue/storageobject.h"
#include "tasks/taskfactory.h"
#include "tests/support/faketask.h"
#include "tests/support/testsupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using app::SupportSnapshot;

namespace {

QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray indented(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// The expected report, written compactly in the test.
QByteArray expected(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad expectation: %s", qPrintable(error.errorString()));
    return document.toJson(QJsonDocument::Indented);
}

// Equal report texts; otherwise both are shown whole.
bool sameJson(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return true;
    qWarning("Actual:\n%s\nExpected:\n%s", actual.constData(), expected.constData());
    return false;
}

SupportSnapshot::Product product(const char *name, ProductType::Value type, StatusCodes::Value status,
                                 QList<SupportSnapshot::Component> components = {})
{
    SupportSnapshot::Product p;
    p.name = QString::fromUtf8(name);
    p.type = type;
    p.status = status;
    p.components = std::move(components);
    return p;
}

SupportSnapshot::Component component(const char *name, StatusCodes::Value status,
                                     QList<SupportSnapshot::SubComponent> subs = {})
{
    SupportSnapshot::Component c;
    c.name = QString::fromUtf8(name);
    c.status = status;
    c.subComponents = std::move(subs);
    return c;
}

QString desktop()
{
    return platform::specialFolder(platform::SpecialFolder::Desktop);
}

QString organisationFolder()
{
    return platform::specialFolder(platform::SpecialFolder::RoamingAppData) + QStringLiteral("/XQJ");
}

// The archive's files, unpacked below the test root.
QStringList unpack(const QString &archive, const QString &target)
{
    QDir(target).removeRecursively();
    if (!extractZip(archive, target))
        return {QStringLiteral("cannot unpack ") + archive};
    return testsupport::filesBelow(target);
}

QStringList zipsOnTheDesktop()
{
    return QDir(desktop()).entryList({QStringLiteral("*.zip")}, QDir::Files);
}

QStringList workingFoldersLeft()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("orvane-support-*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

class tst_SupportArchive : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the file browser.
    void openedUrl(const QUrl &url) { opened.append(url); }

private:
    QList<QUrl> opened;

private slots:
    // A temporary folder of this test's own (TMPDIR), to see that the job leaves nothing there.
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(QFile::decodeName(qgetenv("TMPDIR"))));
        QVERIFY(QDir::tempPath().endsWith(QStringLiteral("-tmp")));
    }

    void init()
    {
        testsupport::resetTestRoot();
        opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
    }

    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        platform::setFakeVolumes(std::nullopt);
        setFakeCimQueries(std::nullopt);
    }

    // Products in list order: the not-located line comes whatever the status; only installed
    // products and components are listed; the player's preload setting only for Kalrion.
    void installedProducts()
    {
        SupportSnapshot snapshot;
        auto synth = product("Synth", ProductType::Software, StatusCodes::Update);
        synth.currentVersion = QStringLiteral("1.0.0");
        synth.latestVersion = QStringLiteral("1.1.0");
        auto strings = product(
            "Strings", ProductType::KALibrary, StatusCodes::Installed,
            {component("Main", StatusCodes::Update,
                       {{QStringLiteral("Part A"), true, 1, 2, 3, 4}, {QStringLiteral("Part B"), false, 1, 1, 0, 0}}),
             component("Extra", StatusCodes::NotInstalled)});
        strings.location = QStringLiteral("/lib/Strings");
        auto brass = product("Brass", ProductType::ZOLibrary, StatusCodes::Installed);
        brass.location = QStringLiteral("/lib/Brass");
        auto pads = product("Pads", ProductType::XQJVKS, StatusCodes::Installed,
                            {component("Pads VKS", StatusCodes::NotInstalled)});
        auto keysComponent = component("Keys VKS", StatusCodes::Installed);
        keysComponent.location = QStringLiteral("/vks/Keys");
        keysComponent.currentVersion = QStringLiteral("1.0.2");
        keysComponent.latestVersion = QStringLiteral("1.0.3");
        auto keys = product("Keys", ProductType::XQJVKS, StatusCodes::Update, {keysComponent});
        auto drums = product("Drums", ProductType::ZOLibrary, StatusCodes::NotInstalled);
        drums.lastKnownLocation = QStringLiteral("/old/Drums");
        auto old = product("Old Synth", ProductType::Software, StatusCodes::Installed);
        old.lastKnownLocation = QStringLiteral("/opt/Old Synth");
        auto fresh = product("Fresh", ProductType::TALPack, StatusCodes::New);
        snapshot.products = {synth, strings, brass, pads, keys, drums, old, fresh};

        QStringList asked;
        const QJsonObject report = app::installedProductsReport(snapshot, [&asked](const QString &folder) {
            asked.append(folder);
            return QStringLiteral("2048");
        });
        QCOMPARE(asked, QStringList{"/lib/Strings"});
        QVERIFY(sameJson(indented(report), expected(R"j({
            "01 Software": [
                {"01 Name": "Synth", "02 Installed Version": "1.0.0", "03 Latest Version": "1.1.0", "04 has Update": true},
                {"01 Name": "Old Synth", "02 Installed Version": "", "03 Latest Version": "", "04 has Update": false}
            ],
            "02 Libraries": [
                {"01 Name": "Strings", "02 Install Location": "/lib/Strings", "03 Preload Cache": "2048",
                 "04 Installed Components": [
                    {"01 Component Name": "Main", "02 has Update": true, "03 Installed Files": [
                        "Name: Part A, Installed Content Version: 1, Latest Content Version: 2, Installed Update Version: 3, Latest Update Version: 4"
                    ]}
                 ]},
                {"01 Name": "Brass", "02 Install Location": "/lib/Brass", "03 Preload Cache": "Unknown",
                 "04 Installed Components": []}
            ],
            "03 VKS": [
                {"01 Name": "Pads", "02 Installed Components": []},
                {"01 Name": "Keys", "02 Installed Components": [
                    {"01 Component Name": "Keys VKS", "02 Install Location": "/vks/Keys", "03 Installed Version": "1.0.2",
                     "04 Latest Version": "1.0.3", "05 has Update": false}
                ]}
            ],
            "04 Not Located": ["Drums - Should be in: /old/Drums", "Old Synth - Should be in: /opt/Old Synth"]
        })j")));
        // The numbers in front of the keys give the order in the file.
        QCOMPARE(report.keys(), QStringList({"01 Software", "02 Libraries", "03 VKS", "04 Not Located"}));
    }

    void downloadsAndPreferences()
    {
        SupportSnapshot snapshot;
        snapshot.tasks = {{QStringLiteral("Synth 1.1"), DownloadType::SoftDownload, QStringLiteral("Downloading"),
                           QStringLiteral("https://dl.example/file/7"), QStringLiteral("/dl")},
                          {QStringLiteral("Strings"), DownloadType::LibInstall, QStringLiteral("Queued"),
                           QStringLiteral("/dl/Strings"), QStringLiteral("/lib")}};
        QVERIFY(sameJson(indented(app::activeDownloadsReport(snapshot)), expected(R"j([
            {"01 Name": "Synth 1.1", "02 Type": 0, "03 Status": "Downloading", "05 Destination": "/dl"},
            {"01 Name": "Strings", "02 Type": 3, "03 Status": "Queued", "04 Source": "/dl/Strings", "05 Destination": "/lib"}
        ])j")));

        snapshot.downloadLocation = QStringLiteral("/home/a/Downloads");
        snapshot.contentLocation = QStringLiteral("/srv/Content");
        snapshot.applicationsLocation = QStringLiteral("/opt");
        snapshot.vst2Location = QStringLiteral("/opt/common/VST2");
        snapshot.favoritePaths = {QStringLiteral("/srv/Content"), QStringLiteral("/media/x")};
        snapshot.ohdLocation = QStringLiteral("/media/OHD");
        snapshot.speedLimit = 250;
        QVERIFY(sameJson(indented(app::preferencesReport(snapshot)), expected(R"j({
            "01 Download Location": "/home/a/Downloads", "02 Content Location": "/srv/Content",
            "03 Applications Location": "/opt", "04 VST2 Location": "/opt/common/VST2",
            "05 Favorite Paths": ["/srv/Content", "/media/x"], "06 Orvane Hard Drive": "/media/OHD", "07 Speedlimit": 250
        })j")));
    }

    void systemSpecs()
    {
        app::SystemFacts system;
        system.systemId = "0badc0de";
        system.osName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        system.osVersion = QStringLiteral("12");
        system.cpu = QStringLiteral("Two CPUs");
        system.gpu = QStringLiteral("GPU");
        system.ramTotal = QStringLiteral("15.52 GB");
        system.veltraneHostInstalled = true;
        system.audioDevices = {QStringLiteral("HDA Intel PCH")};
        system.drives = {{QStringLiteral("/"), QStringLiteral(" (/)"), 1024, 512, QStringLiteral("Disk X"),
                          QStringLiteral("ext4"), QStringLiteral("Internal Drive")}};
        SupportSnapshot snapshot;
        snapshot.userName = QStringLiteral("anna");
        snapshot.programVersion = QStringLiteral("1.2.643");
        snapshot.displays = {{QStringLiteral("Dell"), QStringLiteral("DP-1"), false, 2560, 1440, 1.25},
                             {QString(), QStringLiteral("HDMI-1"), true, 1080, 1920, 1.0}};
        QVERIFY(sameJson(indented(app::systemSpecsReport(system, snapshot)),
                         expected(R"j({
            "01 System ID": "0badc0de", "02 OA User": "anna", "04 OS Name": "Debian GNU/Linux 12 (bookworm)",
            "05 OS Version": "12", "06 Orvane Raduziver Version": "1.2.643", "11 CPU": "Two CPUs", "12 GPU": "GPU",
            "13 RAM Total": "15.52 GB", "14 Dorico Installed": "No", "15 Veltrane Host Installed": "Yes",
            "16 Audio Devices": ["HDA Intel PCH"], "17 Asio Drivers": [],
            "18 Drives": [{"Root Path": "/", "Name": " (/)", "Total Space": "TOTAL", "Free Space": "FREE",
                           "Product Name": "Disk X", "Filesystem Type": "ext4", "Mount Type": "Internal Drive"}],
            "19 Displays": [
                {"Manufacturer": "Dell", "Name": "DP-1", "Orientation": "Landscape", "Resolution": "2560x1440", "Scale": "1.25"},
                {"Manufacturer": "", "Name": "HDMI-1", "Orientation": "Portrait", "Resolution": "1080x1920", "Scale": "1"}
            ]
        })j")
                             .replace("TOTAL", formatDataSize(1024).toUtf8())
                             .replace("FREE", formatDataSize(512).toUtf8())));
    }

    // The drives are the ready volumes in mount-table order; the query answers reach the facts.
    void gatheredFacts()
    {
        const QString share = testsupport::testRoot() + QStringLiteral("/mnt/share");
        QVERIFY(QDir().mkpath(share));
        platform::Volume root;
        root.mountPoint = QStringLiteral("/");
        root.device = QStringLiteral("/dev/sda1");
        root.fileSystemType = QStringLiteral("ext4");
        root.ready = true;
        root.bytesTotal = 100LL << 30;
        root.bytesAvailable = 40LL << 30;
        platform::Volume stick = root;
        stick.mountPoint = QStringLiteral("/media/anna/STICK");
        stick.name = QStringLiteral("STICK");
        stick.ready = false;
        platform::Volume network = root;
        network.mountPoint = share;
        network.device = QStringLiteral("server:/export");
        network.fileSystemType = QStringLiteral("nfs4");
        network.name = QStringLiteral("export");
        network.bytesTotal = 1LL << 40;
        network.bytesAvailable = 1LL << 39;
        platform::setFakeVolumes(QList<platform::Volume>{root, stick, network});
        setFakeCimQueries(
            QHash<QString, QByteArray>{{QStringLiteral("Win32_Processor"), R"([{"Name": "A"}, {"Name": "B"}])"},
                                       {QStringLiteral("Win32_OperatingSystem"), R"({"Caption": "Some OS"})"}});

        const app::SystemFacts facts = app::gatherSystemFacts();
        QCOMPARE(facts.cpu, QStringLiteral("A // B"));
        QCOMPARE(facts.gpu, QString());
        QCOMPARE(facts.osName, QStringLiteral("Some OS"));
        QCOMPARE(facts.osVersion, QStringLiteral("Unknown"));
        QCOMPARE(facts.systemId, systemId());
        QCOMPARE(facts.drives.size(), 2);
        const app::DriveFacts &first = facts.drives.at(0);
        QCOMPARE(first.rootPath, QStringLiteral("/"));
        QCOMPARE(first.name, QStringLiteral(" (/)"));
        QCOMPARE(first.totalBytes, 100LL << 30);
        QCOMPARE(first.freeBytes, 40LL << 30);
        QCOMPARE(first.mountType, QStringLiteral("Internal Drive"));
        const app::DriveFacts &second = facts.drives.at(1);
        QCOMPARE(second.rootPath, share + QLatin1Char('/'));
        QCOMPARE(second.name, QStringLiteral("export (") + share + QLatin1Char(')'));
        QCOMPARE(second.freeBytes, 1LL << 39);
        QCOMPARE(second.fileSystemType, QStringLiteral("nfs4"));
        QCOMPARE(second.mountType, QStringLiteral("Network Drive"));
    }

    void archiveNames_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "anna"
                               << "XQJ Support File_anna_2024-05-06_0708.zip";
        QTest::newRow("no user signed in") << ""
                                           << "XQJ Support File__2024-05-06_0708.zip";
        QTest::newRow("path separators and dots") << "../../etc/x"
                                                  << "XQJ Support File_.._.._etc_x_2024-05-06_0708.zip";
        QTest::newRow("characters other systems refuse")
            << "a\\b:c*d?e\"f<g>h|i\tj\nk"
            << "XQJ Support File_a_b_c_d_e_f_g_h_i_j_k_2024-05-06_0708.zip";
        QTest::newRow("letters of any script stay") << "Jürgen 山田"
                                                    << "XQJ Support File_Jürgen 山田_2024-05-06_0708.zip";
        QTest::newRow("cut to 200 bytes without splitting a character") << QString(150, QChar(0x00e9))
                                                                        << QStringLiteral("XQJ Support File_")
                + QString(100, QChar(0x00e9)) + QStringLiteral("_2024-05-06_0708.zip");
    }

    void archiveNames()
    {
        QFETCH(QString, user);
        QFETCH(QString, name);
        const QDateTime time(QDate(2024, 5, 6), QTime(7, 8, 59));
        QCOMPARE(app::supportArchiveName(user, time), name);
    }

    void credentials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        const auto row = [](const char *name, const char *text, const char *redacted) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(redacted);
        };
        row("query", "GET /token?refresh_token=r1.x-y&client_id=abc",
            "GET /token?refresh_token=<removed>&client_id=abc");
        row("json", R"({"access_token": "eyJh.b.c", "token_type": "Bearer", "expires_in": 3600})",
            R"({"access_token": "<removed>", "token_type": "Bearer", "expires_in": 3600})");
        row("ini", "accessToken=xyz123", "accessToken=<removed>");
        row("key with several parts", "mq_access_token: abc", "mq_access_token: <removed>");
        row("authorisation code", "oa-callback://callback/?code=SPLXlO&state=s1",
            "oa-callback://callback/?code=<removed>&state=s1");
        row("verifier", "code_verifier=dBjftJeZ4CVP", "code_verifier=<removed>");
        row("header", "Authorization: Bearer abc.def", "Authorization: Bearer <removed>");
        row("bearer alone", "sent Bearer Zm9vYmFy== to broker", "sent Bearer <removed> to broker");
        row("password", "password = hunter2;", "password = <removed>;");
        row("exit code stays", "Setup ended with exit code 3", "Setup ended with exit code 3");
        row("counts stay", "tokens=5 token provider started", "tokens=5 token provider started");
        row("query code of another name stays", "?zipcode=12345", "?zipcode=12345");
        row("code at the start of a line", "code=SPLXlO&state=s1", "code=<removed>&state=s1");
        row("code in JSON", R"({"code": "SPLXlO", "state": "s1"})", R"({"code": "<removed>", "state": "s1"})");
        row("percent-encoded query", "GET /cb%3Frefresh_token%3Dr1.xyz%26client_id%3Dabc",
            "GET /cb?refresh_token=<removed>&client_id=abc");
        row("percent-encoded twice", "x=refresh_token%253Dr1.xyz", "x=refresh_token=<removed>");
        row("percent-encoded JSON", "%7B%22access_token%22%3A%22eyJh.b.c%22%7D", R"({"access_token":"<removed>"})");
        row("percent-encoded key name", "ac%63ess_to%6Ben=abc", "access_token=<removed>");
        row("percent sign elsewhere stays", "progress 50% done", "progress 50% done");
        row("pwd", "login pwd=hunter2 ok", "login pwd=<removed> ok");
        row("secret", "secret: s3cr3t", "secret: <removed>");
        row("cookie", "Cookie: session=abc; other=def", "Cookie: <removed>");
        row("set-cookie", "set-cookie: id=xyz; Path=/", "set-cookie: <removed>");
        row("auth broker key", "Service/authBrokerKey=00112233aabb", "Service/authBrokerKey=<removed>");
        row("bare JSON web token", "handed eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl to broker",
            "handed <removed> to broker");
    }

    void credentials()
    {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(app::redactCredentials(text), redacted);
    }

    // With the home folder redirected: the archive holds the reports, the database copy, the
    // players' settings and every log file; credentials are filtered out; a folder of the user
    // is left alone; a second archive in the same minute replaces the first; nothing is left in
    // the temporary folder.
    void wholeJob()
    {
        const QString org = organisationFolder();
        testsupport::writeFileBytes(org + QStringLiteral("/Orvane Kalrion.ini"),
                                    "[General]\nenableUsageDataCollection=true\naccessToken=SECRET-A\n");
        testsupport::writeFileBytes(org + QStringLiteral("/xqjdirs1.ini"), "[General]\nbankdirs=/lib\n");
        // Written as UTF-16, with and without a byte order mark.
        const auto utf16 = [](const char *text, bool bom) {
            QByteArray bytes = bom ? QByteArray("\xFF\xFE") : QByteArray();
            for (const char c : QByteArray(text)) {
                bytes += c;
                bytes += '\0';
            }
            return bytes;
        };
        testsupport::writeFileBytes(org + QStringLiteral("/Wide.ini"),
                                    utf16("[General]\naccessToken=SECRET-U\n", true));
        testsupport::writeFileBytes(org + QStringLiteral("/Wide2.ini"), utf16("[General]\npwd=SECRET-V\n", false));
        testsupport::writeFileBytes(org + QStringLiteral("/readme.md"), "not packed\n");
        testsupport::writeFileBytes(org + QStringLiteral("/Orvane Raduziver/log.txt"),
                                    "[info] start\n[info] refresh_token=SECRET-B&x=1\n[info] exit code 3\n");
        testsupport::writeFileBytes(org + QStringLiteral("/Orvane Raduziver/log.1.txt"), "older\n");
        testsupport::writeFileBytes(org + QStringLiteral("/Orvane Raduziver/sub/Trace.TXT"), "trace\n");
        testsupport::writeFileBytes(org + QStringLiteral("/Orvane Raduziver/settings/other.ini"), "[x]\n");
        QVERIFY(QFile::link(org + QStringLiteral("/readme.md"), org + QStringLiteral("/Orvane Raduziver/link.txt")));
        testsupport::writeFileBytes(userDatabasePath(), R"({"guid-1": "/lib/Strings"})");
        const QString usersFolder = desktop() + QStringLiteral("/Temp_OA_Support_File");
        testsupport::writeFileBytes(usersFolder + QStringLiteral("/mine.txt"), "the user's\n");

        SupportSnapshot snapshot;
        snapshot.userName = QStringLiteral("anna/..");
        snapshot.takenAt = QDateTime(QDate(2024, 5, 6), QTime(7, 8));
        snapshot.tasks = {{QStringLiteral("Strings"), DownloadType::LibDownload, QStringLiteral("Queued"),
                           QStringLiteral("https://dl.example/f/1?token=SECRET-C"), QStringLiteral("/dl")}};
        const app::SupportArchiveResult result = app::writeSupportArchive(snapshot);
        QCOMPARE(result.error, QString());
        QCOMPARE(result.archivePath, desktop() + QStringLiteral("/XQJ Support File_anna_.._2024-05-06_0708.zip"));

        const QString unpacked = testsupport::testRoot() + QStringLiteral("/unpacked");
        QCOMPARE(unpack(result.archivePath, unpacked),
                 QStringList({"Active Downloads.txt", "Installed Products.txt", "Log Files/Orvane Raduziver/log.1.txt",
                              "Log Files/Orvane Raduziver/log.txt", "Log Files/Orvane Raduziver/sub/Trace.TXT",
                              "Orvane Raduziver Preferences.txt", "Software Preferences/Orvane Kalrion.ini",
                              "Software Preferences/Wide.ini", "Software Preferences/Wide2.ini",
                              "Software Preferences/xqjdirs1.ini", "System Specs.txt", "Userdatabase.txt"}));
        QCOMPARE(testsupport::readFileBytes(unpacked + QStringLiteral("/Software Preferences/Wide.ini")),
                 QByteArray("[General]\naccessToken=<removed>\n"));
        QCOMPARE(testsupport::readFileBytes(unpacked + QStringLiteral("/Software Preferences/Wide2.ini")),
                 QByteArray("[General]\npwd=<removed>\n"));
        QCOMPARE(testsupport::readFileBytes(unpacked + QStringLiteral("/Log Files/Orvane Raduziver/log.txt")),
                 QByteArray("[info] start\n[info] refresh_token=<removed>&x=1\n[info] exit code 3\n"));
        QCOMPARE(testsupport::readFileBytes(unpacked + QStringLiteral("/Software Preferences/Orvane Kalrion.ini")),
                 QByteArray("[General]\nenableUsageDataCollection=true\naccessToken=<removed>\n"));
        QCOMPARE(testsupport::readFileBytes(unpacked + QStringLiteral("/Userdatabase.txt")),
                 QByteArray(R"({"guid-1": "/lib/Strings"})"));
        for (const QString &file : testsupport::filesBelow(unpacked)) {
            const QByteArray content = testsupport::readFileBytes(unpacked + QLatin1Char('/') + file);
            QVERIFY2(!content.contains("SECRET") && !content.contains(utf16("SECRET", false)), qPrintable(file));
        }
        const QJsonObject specs = QJsonDocument::fromJson(
                                      testsupport::readFileBytes(unpacked + QStringLiteral("/System Specs.txt")))
                                      .object();
        QCOMPARE(specs.value(QStringLiteral("01 System ID")).toString(), QString::fromLatin1(systemId()));
        QCOMPARE(specs.value(QStringLiteral("02 OA User")).toString(), QStringLiteral("anna/.."));
        QCOMPARE(specs.value(QStringLiteral("05 OS Version")).toString(), osVersion());
        // Indented with four spaces, as the maker's support reads it.
        QVERIFY(testsupport::readFileBytes(unpacked + QStringLiteral("/System Specs.txt"))
                    .startsWith("{\n    \"01 System ID\""));

        QCOMPARE(testsupport::filesBelow(usersFolder), QStringList{"mine.txt"});
        QVERIFY(workingFoldersLeft().isEmpty());

        testsupport::writeFileBytes(org + QStringLiteral("/Orvane Raduziver/log.1.txt"), "changed\n");
        QCOMPARE(app::writeSupportArchive(snapshot).archivePath, result.archivePath);
        QCOMPARE(zipsOnTheDesktop(), QStringList{QFileInfo(result.archivePath).fileName()});
        unpack(result.archivePath, unpacked);
        QCOMPARE(testsupport::readFileBytes(unpacked + QStringLiteral("/Log Files/Orvane Raduziver/log.1.txt")),
                 QByteArray("changed\n"));
        QVERIFY(workingFoldersLeft().isEmpty());
    }

    // Logs are filtered in blocks of whole lines: a credential on a line that crosses a block
    // boundary, and one on a last line without a line feed, are caught; nothing else changes.
    void longLogThroughTheFilter()
    {
        const QByteArray first = QByteArray(1024 * 1024 - 5, 'x') + '\n';
        const QByteArray log = first + "refresh_token=SECRET-D\nplain\nlast password=SECRET-E";
        testsupport::writeFileBytes(organisationFolder() + QStringLiteral("/Orvane Raduziver/log.txt"), log);
        SupportSnapshot snapshot;
        snapshot.takenAt = QDateTime::currentDateTime();
        const app::SupportArchiveResult result = app::writeSupportArchive(snapshot);
        QVERIFY2(!result.archivePath.isEmpty(), qPrintable(result.error));
        const QString unpacked = testsupport::testRoot() + QStringLiteral("/unpacked");
        unpack(result.archivePath, unpacked);
        QCOMPARE(testsupport::readFileBytes(unpacked + QStringLiteral("/Log Files/Orvane Raduziver/log.txt")),
                 first + "refresh_token=<removed>\nplain\nlast password=<removed>");
    }

    // Without a desktop folder to write to, the job reports it and leaves nothing behind.
    void desktopUnusable()
    {
        testsupport::writeFileBytes(desktop(), "a file where the desktop should be");
        SupportSnapshot snapshot;
        snapshot.takenAt = QDateTime::currentDateTime();
        const app::SupportArchiveResult result = app::writeSupportArchive(snapshot);
        QVERIFY(result.archivePath.isEmpty());
        QVERIFY2(result.error.contains(desktop()), qPrintable(result.error));
        QVERIFY(workingFoldersLeft().isEmpty());
        QCOMPARE(testsupport::readFileBytes(desktop()), QByteArray("a file where the desktop should be"));
    }

    // The root object copies its models when the job starts, and opens the desktop once the
    // archive is there. Nobody is signed in: the user part of the name is empty.
    void backendMakesTheArchive()
    {
        Backend backend;
        auto *synth = new ProductObject;
        synth->setName(QStringLiteral("Synth"));
        synth->setProductType(ProductType::Software);
        synth->setStatus(StatusCodes::Installed);
        backend.productModel()->products()->add(synth);
        backend.downloadModel()->parts().factories.setTaskFactory(std::make_unique<FakeTaskFactory>());
        TaskRequest request;
        request.origin = TaskOrigin::LibInstall;
        request.product = synth;
        request.downloadPath = QStringLiteral("/dl/Synth");
        QVERIFY(backend.downloadModel()->parts().factories.addTask(request));

        QSignalSpy closed(&backend, &Backend::closeBusyPopup);
        QSignalSpy told(&backend, &Backend::openCustomPopup);
        backend.createTroubleShootZip();
        QVERIFY(closed.wait(60000));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(desktop())});
        const QStringList zips = zipsOnTheDesktop();
        QCOMPARE(zips.size(), 1);
        QVERIFY2(zips.first().startsWith(QStringLiteral("XQJ Support File__")), qPrintable(zips.first()));
        // Where it went is said, also when no file manager opens.
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().first().toString(),
                 QStringLiteral("The support file was saved as:\n") + desktop() + QLatin1Char('/') + zips.first());

        const QString unpacked = testsupport::testRoot() + QStringLiteral("/unpacked");
        unpack(desktop() + QLatin1Char('/') + zips.first(), unpacked);
        const auto report = [&unpacked](const char *name) {
            return QJsonDocument::fromJson(
                testsupport::readFileBytes(unpacked + QLatin1Char('/') + QLatin1String(name)));
        };
        const QJsonArray software =
            report("Installed Products.txt").object().value(QStringLiteral("01 Software")).toArray();
        QCOMPARE(software.size(), 1);
        QCOMPARE(software.at(0).toObject().value(QStringLiteral("01 Name")).toString(), QStringLiteral("Synth"));
        const QJsonArray tasks = report("Active Downloads.txt").array();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.at(0).toObject().value(QStringLiteral("04 Source")).toString(), QStringLiteral("/dl/Synth"));
        const QJsonObject preferences = report("Orvane Raduziver Preferences.txt").object();
        QCOMPARE(preferences.value(QStringLiteral("02 Content Location")).toString(),
                 backend.downloadModel()->libraryLocation()->pathString());
        QVERIFY(!report("System Specs.txt").object().value(QStringLiteral("19 Displays")).toArray().isEmpty());
    }

    // A failure is shown as one: the popup closes, the message says so, the desktop stays shut.
    void backendShowsAFailure()
    {
        testsupport::writeFileBytes(desktop(), "blocked");
        Backend backend;
        QSignalSpy closed(&backend, &Backend::closeBusyPopup);
        QSignalSpy failed(&backend, &Backend::openCustomPopup);
        backend.createTroubleShootZip();
        QVERIFY(failed.wait(60000));
        QCOMPARE(closed.size(), 1);
        QVERIFY2(
            failed.first().first().toString().startsWith(QStringLiteral("The support file could not be created.\n")),
            qPrintable(failed.first().first().toString()));
        QVERIFY(opened.isEmpty());
        QVERIFY(!backend.backgroundJobBusy());
    }
};

QTEST_MAIN(tst_SupportArchive)
#include "tst_supportarchive.moc"
