// The program as a process: a headless update check against the test double of the maker's
// service with a notification service on the bus, and the end of the session by a signal.
#include "account/apixqj.h"
#include "account/o0keychainstore.h"
#include "account/servicesettings.h"
#include "account/signin.h"
#include "catalogue/installedstate.h"
#include "hostprocess.h"
#include "platform/codesignature.h"
#include "platform/privilegedsocket.h"
#include "platform/registry.h"
#include "tests/support/codesigning.h"
#include "tests/support/fakenotifications.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/testbrowser.h"
#include "tests/support/testsupport.h"
#include "tests/support/tokenbroker/lineprocess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString kSoftware = QStringLiteral("181e290a-ae9a-4169-8a0c-510089ce5ef7");

QString helperPath()
{
    return testsupport::binDir() + QStringLiteral("/Orvane Raduziver Installhelper");
}

// Install helpers started for the given scratch root that are still alive.
QList<pid_t> helpersOf(const QString &home)
{
    QList<pid_t> found;
    const QByteArray marker = "ORVANE_ROOT=" + QFile::encodeName(home);
    const QFileInfo helper(helperPath());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        // A process that has ended (also one left unreaped) has no executable any more.
        if (QFileInfo(folder + QStringLiteral("/exe")).canonicalFilePath() != helper.canonicalFilePath())
            continue;
        QFile environment(folder + QStringLiteral("/environ"));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(marker))
            found.append(pid);
    }
    return found;
}

// The primary instance serves its socket in the user's runtime folder.
bool primaryListens(const QString &runtimeFolder)
{
    return !QDir(runtimeFolder + QStringLiteral("/orvane-raduziver"))
                .entryList({QStringLiteral("*.socket")}, QDir::System)
                .isEmpty();
}

bool helperListens(const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    const bool connected = socket.waitForConnected(200);
    socket.abort();
    return connected;
}

} // namespace

class tst_Program : public QObject
{
    Q_OBJECT
private slots:
    void init() { testsupport::resetTestRoot(); }

    // A helper left by a failed run would stay; it runs as root.
    void cleanup()
    {
        for (const pid_t pid : helpersOf(testsupport::testRoot()))
            ::kill(pid, SIGKILL);
    }

    // "oa-download://update" alone: the program asks the service, shows the toast when there
    // is an update, and opens its window only when the user clicks it (here the window's
    // first step, the missing helper's message, shows it).
    void headlessUpdateCheck_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("userAction");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("windowOpened");
        QTest::newRow("no update") << false << "" << 0 << false;
        QTest::newRow("toast dismissed") << true << "dismiss" << 0 << false;
        QTest::newRow("toast clicked") << true << "click" << 1 << true;
    }

    void headlessUpdateCheck()
    {
        QFETCH(bool, offered);
        QFETCH(QString, userAction);
        QFETCH(int, exitCode);
        QFETCH(bool, windowOpened);

        fakeservice::FakeService service;
        QVERIFY(service.start());
        QJsonArray versions;
        if (offered)
            versions.append(QJsonObject{{"Id", kSoftware}, {"VersionReadable", "2.0.0"}, {"MinOSWin", "6.1"}});
        service.setSoftwareVersions(versions);
        // The installed version, in the registry of the program's scratch root (our own).
        {
            auto key = platform::openRegistryKey(
                catalogue::installedStateConfig().softwareUninstallKeys.value(kSoftware));
            key->setValue(QStringLiteral("DisplayVersion"), QStringLiteral("1.0.0"));
        }
        testsupport::FakeNotifications notifications;
        QString error;
        QVERIFY2(notifications.start(&error), qPrintable(error));
        connect(
            &notifications, &testsupport::FakeNotifications::notified, this,
            [&](uint id) {
                if (userAction == QLatin1String("click"))
                    notifications.invokeAction(id);
                else
                    notifications.close(id, 2);
            },
            Qt::QueuedConnection);

        HostProcess program(QStringLiteral("program"), testsupport::testRoot(),
                            HostProcess::runtimeRoot() + QStringLiteral("/update"));
        program.setEnvironment(QStringLiteral("ORV_API_HOST"), service.baseUrl());
        program.setEnvironment(QStringLiteral("LANGUAGE"), QStringLiteral("en_US"));
        program.start({"oa-download://update?" + kSoftware});
        // The service and the notifications answer from this event loop: wait without blocking it.
        QTRY_VERIFY_WITH_TIMEOUT(program.process().state() == QProcess::NotRunning, 30000);
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), exitCode);
        QCOMPARE(service.server().count(QStringLiteral("/data/products/swversion")), 1);
        QCOMPARE(notifications.shown().size(), offered ? 1 : 0);
        if (offered)
            QCOMPARE(notifications.shown().first().summary, QStringLiteral("Updates available"));
        const QByteArray output = program.process().readAllStandardOutput();
        QCOMPARE(output.contains("box\tError on starting the helper app."), windowOpened);
    }

    // "oa-mqtoken" alone, as the maker's other program starts it: with a stored sign-in the
    // program hands the token to a consumer through the auth broker (the maker's signed
    // program) and ends without a window. When no program takes the token it ends the same
    // way, and its log says why (a window would show first the missing helper's message).
    void headlessTokenHandOver_data()
    {
        QTest::addColumn<bool>("brokerRuns");
        QTest::newRow("a consumer takes it") << true;
        QTest::newRow("no broker") << false;
    }

    void headlessTokenHandOver()
    {
        QFETCH(bool, brokerRuns);
        const QString home = testsupport::testRoot();

        // The user signed in before: the sign-in is in the keyring.
        fakeservice::FakeService service;
        QVERIFY(service.start());
        qputenv("ORV_API_HOST", service.baseUrl().toUtf8());
        qputenv("ORV_CLIENT_ID", service.clientId().toUtf8());
        const QString credentials = ServiceSettings::credentialService();
        o0keyChainStore(credentials, credentials + QStringLiteral("/API")).clearFromKeychain();
        {
            APIXQJ api;
            QUrl opened;
            api.parts().signIn.setBrowserOpener([&](const QUrl &url) {
                opened = url;
                return true;
            });
            api.getDiscoveryDoc();
            QTRY_COMPARE_WITH_TIMEOUT(api.loginStatus(), QStringLiteral("Login"), 20000);
            QSignalSpy success(&api, &APIXQJ::loginSuccess);
            api.login();
            QVERIFY(!opened.isEmpty());
            api.passAuthCallback(fakeservice::followAuthorization(opened));
            QVERIFY(success.size() == 1 || success.wait(20000));
        }
        const QByteArray token = service.lastAccessToken().toUtf8();

        // The maker's broker and a consumer, in the program's runtime folder and trusting the
        // program's trust anchors.
        const QString runtime = HostProcess::runtimeRoot() + QStringLiteral("/token");
        HostProcess program(QStringLiteral("program"), home, runtime);
        testsupport::TestSigningAuthority authority(home + QStringLiteral("/ca"));
        QVERIFY(authority.addSigner(QStringLiteral("maker"), QStringLiteral("/CN=") + platform::defaultSignerName()));
        const QString anchors = platform::defaultTrustAnchorFile();
        QVERIFY(QDir().mkpath(QFileInfo(anchors).path()));
        QVERIFY(QFile::copy(authority.trustAnchorFile(), anchors));
        const QString brokerProgram = home + QStringLiteral("/broker/OrvaneMarquelAuthHelper");
        QVERIFY(QDir().mkpath(QFileInfo(brokerProgram).path()));
        QVERIFY(authority.copySigned(testsupport::binDir() + QStringLiteral("/orv_testbroker"), brokerProgram,
                                     QStringLiteral("maker")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORVANE_ROOT"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        LineProcess broker(brokerProgram, {}, environment);
        LineProcess consumer(testsupport::binDir() + QStringLiteral("/orv_testconsumer"), {QStringLiteral("consumer")},
                             environment);
        if (brokerRuns) {
            QVERIFY(broker.start());
            QVERIFY(broker.waitForLine([](const QByteArray &line) { return line == "ready"; }));
            QVERIFY(consumer.start());
            QVERIFY(consumer.waitForValue("ready"));
        }

        program.setEnvironment(QStringLiteral("ORV_API_HOST"), service.baseUrl());
        program.setEnvironment(QStringLiteral("ORV_CLIENT_ID"), service.clientId());
        program.setEnvironment(QStringLiteral("LANGUAGE"), QStringLiteral("en_US"));
        program.start({QStringLiteral("oa-mqtoken")});
        QTRY_VERIFY_WITH_TIMEOUT(program.process().state() == QProcess::NotRunning, 60000);
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        const QByteArray output = program.process().readAllStandardOutput();
        QVERIFY(!output.contains("box\tError on starting the helper app."));
        const QByteArray log = testsupport::readFileBytes(
            home + QStringLiteral("/home/.local/share/XQJ/Orvane Raduziver/log.txt"));
        QCOMPARE(log.contains("The access token was not handed over: no program acknowledged it"), !brokerRuns);
        if (brokerRuns) {
            QVERIFY(consumer.waitForLine([&](const QByteArray &line) { return line == "token " + token; }));
            QVERIFY(consumer.stop());
            QVERIFY(broker.stop());
        }
    }

    // The end of the session quits the event loop: the normal shut-down runs, the helper is
    // asked to close and the log gets its last line.
    void sessionEnd_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void sessionEnd()
    {
        QFETCH(int, signalNumber);
        if (::geteuid() != 0)
            QSKIP("the program starts its helper through pkexec unless it runs as root");
        const QString home = testsupport::testRoot();
        HostProcess program(QStringLiteral("program"), home, HostProcess::runtimeRoot() + QStringLiteral("/end"));
        program.process().setProgram(testsupport::binDir() + QStringLiteral("/Orvane Raduziver"));
        // No request leaves the machine.
        program.setEnvironment(QStringLiteral("ORV_API_HOST"), QStringLiteral("http://127.0.0.1:9"));
        program.start();
        // The helper serves this user (root) below the same scratch root.
        const QString socket = platform::privilegedSocketPath(QStringLiteral("oainstallserver"));
        QTRY_VERIFY_WITH_TIMEOUT(helperListens(socket), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(helpersOf(home).size(), 1, 5000);

        QCOMPARE(::kill(pid_t(program.process().processId()), signalNumber), 0);
        QVERIFY(program.finish(20000));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(helpersOf(home).isEmpty(), 10000);
        QVERIFY(!helperListens(socket));
        QFile log(home + QStringLiteral("/home/.local/share/XQJ/Orvane Raduziver/log.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(QStringLiteral("Session ends (signal %1)").arg(signalNumber).toUtf8()));
    }

    // A link opened in the browser: the desktop starts the handler of the URL scheme (the
    // program's desktop entry, as scripts/run installs it), which as a later instance hands the
    // link to the running program. The sign-in redirect's code never reaches the log.
    void urlSchemeReachesTheRunningProgram()
    {
        const QString home = testsupport::testRoot();
        const QString userHome = home + QStringLiteral("/home");
        const QString dataFolder = userHome + QStringLiteral("/.local/share/XQJ/Orvane Raduziver");
        QVERIFY(QDir().mkpath(dataFolder));
        QFile marker(dataFolder + QStringLiteral("/debug.json"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        const QString runtime = HostProcess::runtimeRoot() + QStringLiteral("/links");
        HostProcess program(QStringLiteral("program"), home, runtime);
        program.process().setProgram(testsupport::binDir() + QStringLiteral("/Orvane Raduziver"));
        program.setEnvironment(QStringLiteral("ORV_API_HOST"), QStringLiteral("http://127.0.0.1:9"));
        program.start();
        QTRY_VERIFY_WITH_TIMEOUT(primaryListens(runtime), 20000);

        // The desktop of this user: its own data and configuration folders, a display, no
        // desktop environment (the simplest launcher).
        QProcessEnvironment desktop = program.process().processEnvironment();
        desktop.insert(QStringLiteral("HOME"), userHome);
        desktop.insert(QStringLiteral("XDG_DATA_HOME"), userHome + QStringLiteral("/.local/share"));
        desktop.insert(QStringLiteral("XDG_CONFIG_HOME"), userHome + QStringLiteral("/.config"));
        desktop.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        desktop.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        desktop.remove(QStringLiteral("BROWSER"));
        const auto run = [&desktop](const QString &command, const QStringList &arguments) {
            QProcess process;
            process.setProcessEnvironment(desktop);
            process.setProcessChannelMode(QProcess::ForwardedChannels);
            process.start(command, arguments);
            return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                && process.exitCode() == 0;
        };
        const QString buildFolder = QFileInfo(testsupport::binDir()).path();
        QVERIFY(run(QStringLiteral(ORV_SOURCE_DIR "/scripts/install-desktop-entry"), {buildFolder}));
        QVERIFY(run(QStringLiteral("xdg-open"), {QStringLiteral("oa-download://download?abc")}));
        QVERIFY(run(QStringLiteral("xdg-open"), {QStringLiteral("oa-callback://callback/?code=SECRETCODE&state=S")}));

        // The debug lines are flushed when the program ends.
        QCOMPARE(::kill(pid_t(program.process().processId()), SIGTERM), 0);
        QVERIFY(program.finish(20000));
        QCOMPARE(program.process().exitCode(), 0);
        QFile log(dataFolder + QStringLiteral("/log.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY2(text.contains("App Args SI: oa-download://download?abc"), text.constData());
        QVERIFY2(text.contains("App Args SI: oa-callback://callback/?<left out>"), text.constData());
        QVERIFY(!text.contains("SECRETCODE"));
    }
};

QTEST_MAIN(tst_Program)
#include "tst_program.moc"
