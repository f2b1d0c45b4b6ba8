// End to end: the program's sign-in in its own process against the test double. The system
// browser (a test "xdg-open") follows the authorisation redirect and hands the "oa-callback://"
// address to a second instance, which forwards it to the running one; the sign-in completes
// and survives a restart through the credential store.
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace fakeservice;

class TstSignInEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeService> service;
    QString browserLog;

    std::unique_ptr<QProcess> startHost(const QMap<QString, QString> &extra)
    {
        auto host = std::make_unique<QProcess>();
        QProcessEnvironment env = service->environment();
        env.insert(QStringLiteral("PATH"), QStringLiteral(ORV_TESTBROWSER_DIR ":") + env.value(QStringLiteral("PATH")));
        env.remove(QStringLiteral("BROWSER"));
        env.remove(QStringLiteral("DEFAULT_BROWSER"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.insert(QStringLiteral("ORV_URL_HANDLER"), QStringLiteral(ORV_SIGNINHOST));
        env.insert(QStringLiteral("ORV_BROWSER_LOG"), browserLog);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        host->setProcessEnvironment(env);
        host->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host->start(QStringLiteral(ORV_SIGNINHOST), {});
        return host;
    }

    // Reads the host's lines until one starts with `until`; returns all lines read.
    QStringList readUntil(QProcess &host, const QString &until, int timeoutMs = 20000)
    {
        QStringList lines;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (host.canReadLine()) {
                const QString line = QString::fromUtf8(host.readLine()).trimmed();
                lines << line;
                if (line.startsWith(until))
                    return lines;
            }
            if (host.state() == QProcess::NotRunning)
                break;
            // The test double lives in this process: keep its event loop running.
            QSignalSpy output(&host, &QProcess::readyReadStandardOutput);
            output.wait(100);
        }
        return lines;
    }

    bool stopHost(QProcess &host)
    {
        host.closeWriteChannel();
        QSignalSpy finished(&host, &QProcess::finished);
        if (host.state() != QProcess::NotRunning && !finished.wait(10000)) {
            host.kill();
            host.waitForFinished(2000);
            return false;
        }
        return host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0;
    }

    int browserOpens() const
    {
        QFile log(browserLog);
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(log.readAll().count('\n'));
    }

private Q_SLOTS:
    void init()
    {
        testsupport::resetTestRoot();
        QDir().mkpath(testsupport::testRoot());
        browserLog = testsupport::testRoot() + QStringLiteral("/browser.log");
        QFile::remove(browserLog);
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
    }

    void cleanup() { service.reset(); }

    void signInThroughSecondInstanceAndRestart()
    {
        // First run: nobody signed in; "Login" is clicked and the browser does the rest.
        auto host = startHost({{QStringLiteral("ORV_HOST_LOGIN"), QStringLiteral("1")}});
        QStringList lines = readUntil(*host, QStringLiteral("signed-in"));
        QVERIFY2(lines.contains(QStringLiteral("status Login")), qPrintable(lines.join('\n')));
        QCOMPARE(lines.last(), QStringLiteral("signed-in ") + service->email());
        QCOMPARE(browserOpens(), 1);
        const QStringList signInPaths({FakeService::discoveryPath(), FakeService::openIdPath(),
                                       FakeService::authorizePath(), FakeService::tokenPath()});
        QCOMPARE(service->server().requestedPaths().mid(0, 4), signInPaths);

        // The sign-in loads the account's catalogue.
        lines = readUntil(*host, QStringLiteral("catalogue-ready"));
        QVERIFY2(lines.last().startsWith(QStringLiteral("catalogue-ready ")), qPrintable(lines.join('\n')));
        QVERIFY(lines.last().section(QLatin1Char(' '), 1).toInt() > 0);
        const QStringList paths = service->server().requestedPaths();
        QVERIFY(paths.contains(QStringLiteral("/data/user/info")));
        QCOMPARE(paths.count(QStringLiteral("/data/products/info")), 1);
        QCOMPARE(paths.count(QStringLiteral("/data/user/licenses")), 1);
        QVERIFY(stopHost(*host));

        // Second run, a new process: the stored sign-in is refreshed, no browser.
        service->server().clearLog();
        host = startHost({{QStringLiteral("ORV_HOST_LOGOUT"), QStringLiteral("1")}});
        lines = readUntil(*host, QStringLiteral("logged-out"));
        QVERIFY2(lines.contains(QStringLiteral("status Waiting for authentication...")), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains(QStringLiteral("signed-in ") + service->email()), qPrintable(lines.join('\n')));
        QCOMPARE(browserOpens(), 1);
        QCOMPARE(service->server().count(FakeService::authorizePath()), 0);
        QCOMPARE(service->server().requests().at(2).form().value(QStringLiteral("grant_type")),
                 QStringLiteral("refresh_token"));
        QVERIFY(stopHost(*host));

        // Third run: signed out in the second, so the login is offered again.
        host = startHost({});
        lines = readUntil(*host, QStringLiteral("status Login"));
        QCOMPARE(lines.last(), QStringLiteral("status Login"));
        QVERIFY(stopHost(*host));
    }

    void redirectAtStartIsIgnored()
    {
        // A redirect given to the first instance at start-up does not sign anybody in.
        auto host = std::make_unique<QProcess>();
        host->setProcessEnvironment(service->environment());
        host->start(QStringLiteral(ORV_SIGNINHOST), {QStringLiteral("oa-callback://callback/?code=x&state=y")});
        const QStringList lines = readUntil(*host, QStringLiteral("status Login"));
        QCOMPARE(lines.last(), QStringLiteral("status Login"));
        QCOMPARE(service->server().count(FakeService::tokenPath()), 0);
        QVERIFY(stopHost(*host));
    }
};

QTEST_GUILESS_MAIN(TstSignInEndToEnd)
#include "tst_signin_e2e.moc"
