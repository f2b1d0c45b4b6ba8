// The signed-in user's access token reaches the maker's other programs: the web API client's
// token provider, the test broker (the maker's signed auth broker, in a second process) and
// test consumers (third processes), against the test double of the web service.
#include "account/apixqj.h"
#include "account/mqtokenprovider.h"
#include "account/o0keychainstore.h"
#include "account/o2xqj.h"
#include "account/servicesettings.h"
#include "account/signin.h"
#include "account/tokensharing.h"
#include "platform/codesignature.h"
#include "tests/support/codesigning.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/testbrowser.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"
#include "tests/support/tokenbroker/lineprocess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace fakeservice;

namespace {

QString testProgram(const char *name)
{
    return testsupport::binDir() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

class tst_TokenSharing : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestSigningAuthority> m_authority;
    QString m_signedBroker;
    QString m_unsignedBroker;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<APIXQJ> m_api;

    std::unique_ptr<LineProcess> startBroker(
        const QString &program, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        auto broker = std::make_unique<LineProcess>(program, QStringList(), environment);
        if (!broker->start() || !broker->waitForLine([](const QByteArray &line) { return line == "ready"; }))
            return nullptr;
        return broker;
    }

    static std::unique_ptr<LineProcess> startConsumer(const QString &mode)
    {
        auto consumer = std::make_unique<LineProcess>(testProgram("orv_testconsumer"), QStringList{mode});
        return consumer->start() ? std::move(consumer) : nullptr;
    }

    bool signIn()
    {
        m_api->getDiscoveryDoc();
        if (!QTest::qWaitFor([&] { return m_api->loginStatus() == QLatin1String("Login"); }, 20000))
            return false;
        QUrl opened;
        m_api->parts().signIn.setBrowserOpener([&](const QUrl &url) {
            opened = url;
            return true;
        });
        QSignalSpy user(m_api.get(), &APIXQJ::userNameChanged);
        m_api->login();
        if (opened.isEmpty())
            return false;
        m_api->passAuthCallback(followAuthorization(opened));
        return user.size() == 1 || user.wait(20000);
    }

private slots:
    void initTestCase()
    {
        testsupport::resetTestRoot();
        const QString root = testsupport::testRoot();
        m_authority = std::make_unique<testsupport::TestSigningAuthority>(root + QStringLiteral("/ca"));
        QVERIFY2(m_authority->isValid(), qPrintable(m_authority->error()));
        QVERIFY(
            m_authority->addSigner(QStringLiteral("maker"), QStringLiteral("/CN=") + platform::defaultSignerName()));
        // The program's trust anchors are this CA's certificate.
        const QString anchors = platform::defaultTrustAnchorFile();
        QVERIFY(QDir().mkpath(QFileInfo(anchors).path()));
        QVERIFY(QFile::copy(m_authority->trustAnchorFile(), anchors));
        m_signedBroker = root + QStringLiteral("/signed/OrvaneMarquelAuthHelper");
        m_unsignedBroker = root + QStringLiteral("/unsigned/OrvaneMarquelAuthHelper");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/signed")) && QDir().mkpath(root + QStringLiteral("/unsigned")));
        QVERIFY(m_authority->copySigned(testProgram("orv_testbroker"), m_signedBroker, QStringLiteral("maker")));
        QVERIFY(m_authority->copySigned(testProgram("orv_testbroker"), m_unsignedBroker, QString()));
        // A broker of this test program's own, whatever else runs in the session.
        qputenv("ORV_AUTH_BROKER_DOMAIN", "test.tokensharing." + QByteArray::number(::getpid()));
    }

    void init()
    {
        m_service = std::make_unique<FakeService>();
        QVERIFY(m_service->start());
        qputenv("ORV_API_HOST", m_service->baseUrl().toUtf8());
        qputenv("ORV_CLIENT_ID", m_service->clientId().toUtf8());
        const QString name = ServiceSettings::credentialService();
        o0keyChainStore(name, name + QStringLiteral("/API")).clearFromKeychain();
    }

    void cleanup()
    {
        m_api.reset();
        m_service.reset();
        qunsetenv("ORV_AUTH_BROKER_KEY");
        qunsetenv("ORV_AUTH_BROKER_LABEL");
    }

    // Signing in, signing out and the hand-over the "oa-mqtoken" start asks for all reach a
    // consumer; another program asking for the token gets it too.
    void consumerReceivesTheSignedInUsersToken()
    {
        auto broker = startBroker(m_signedBroker);
        QVERIFY(broker);
        auto consumer = startConsumer(QStringLiteral("consumer"));
        QVERIFY(consumer);
        QVERIFY(consumer->waitForValue("ready"));
        m_api = std::make_unique<APIXQJ>();
        QVERIFY(m_api->parts().tokenSharing->provider());

        QVERIFY(signIn());
        const QByteArray token = m_service->lastAccessToken().toUtf8();
        QVERIFY(!token.isEmpty());
        QVERIFY(consumer->waitForLine([&](const QByteArray &line) { return line == "token " + token; }));

        QSignalSpy sent(m_api.get(), &APIXQJ::mqTokenSent);
        QSignalSpy invalid(m_api.get(), &APIXQJ::mqTokenInvalid);
        m_api->provideMQAccessTokenFromExt();
        QVERIFY(sent.wait(20000));
        QCOMPARE(invalid.size(), 0);
        QVERIFY(consumer->waitForLine([&](const QByteArray &line) { return line == "token " + token; }));

        auto asking = startConsumer(QStringLiteral("request"));
        QVERIFY(asking);
        QCOMPARE(asking->waitForValue("reply"), std::optional<QByteArray>(token));

        // Signed out: the consumers learn there is no token any more.
        m_api->logout();
        QVERIFY(consumer->waitForLine([](const QByteArray &line) { return line == "token "; }));
        QVERIFY(asking->stop());
        QVERIFY(consumer->stop());
        QVERIFY(broker->stop());
    }

    // A consumer asking while the token has expired gets an empty answer at once; the refresh
    // this starts then brings it the new token.
    void expiredTokenIsRefreshedForConsumers()
    {
        auto broker = startBroker(m_signedBroker);
        QVERIFY(broker);
        m_api = std::make_unique<APIXQJ>();
        QVERIFY(signIn());
        const QByteArray old = m_service->lastAccessToken().toUtf8();
        qint64 now = QDateTime::currentSecsSinceEpoch() + 7200;
        m_api->parts().signIn.o2()->setClock([&now] { return now; });
        QVERIFY(!m_api->isTokenValid());

        // The refresh takes a while, so that the request comes while it runs.
        Fault slow;
        slow.delayMs = 6000;
        slow.times = 1;
        m_service->server().setFault(FakeService::tokenPath(), slow);
        auto consumer = startConsumer(QStringLiteral("consumer"));
        QVERIFY(consumer);
        QVERIFY(consumer->waitForValue("ready"));
        auto asking = startConsumer(QStringLiteral("request"));
        QVERIFY(asking);
        QCOMPARE(asking->waitForValue("reply"), std::optional<QByteArray>(QByteArray()));

        const auto fresh = consumer->waitForLine(
            [](const QByteArray &line) { return line.size() > 6 && line.startsWith("token "); });
        QVERIFY(fresh);
        QVERIFY(m_api->isTokenValid());
        QCOMPARE(fresh->mid(6), m_service->lastAccessToken().toUtf8());
        QVERIFY(fresh->mid(6) != old);
    }

    // A start without window (no discovery chain ran) with an expired stored token: the
    // hand-over reads the service's endpoints, refreshes, and the consumer gets the new token.
    void handOverWithoutDiscoveryChain()
    {
        auto broker = startBroker(m_signedBroker);
        QVERIFY(broker);
        auto consumer = startConsumer(QStringLiteral("consumer"));
        QVERIFY(consumer);
        QVERIFY(consumer->waitForValue("ready"));
        m_api = std::make_unique<APIXQJ>();
        QVERIFY(signIn());
        m_api = std::make_unique<APIXQJ>();
        qint64 now = QDateTime::currentSecsSinceEpoch() + 7200;
        m_api->parts().signIn.o2()->setClock([&now] { return now; });
        QVERIFY(!m_api->isTokenValid());
        m_service->server().clearLog();

        QSignalSpy sent(m_api.get(), &APIXQJ::mqTokenSent);
        QSignalSpy invalid(m_api.get(), &APIXQJ::mqTokenInvalid);
        m_api->provideMQAccessTokenFromExt();
        QVERIFY(sent.wait(20000));
        QCOMPARE(invalid.size(), 0);
        QCOMPARE(m_service->server().requestedPaths(),
                 QStringList({FakeService::discoveryPath(), FakeService::openIdPath(), FakeService::tokenPath()}));
        QVERIFY(m_api->isTokenValid());
        const QByteArray token = m_service->lastAccessToken().toUtf8();
        QVERIFY(consumer->waitForLine([&](const QByteArray &line) { return line == "token " + token; }));

        // Nobody signed in: nothing to hand over.
        m_api->logout();
        m_api->provideMQAccessTokenFromExt();
        QCOMPARE(invalid.size(), 1);
    }

    // Only the maker's signed broker that knows the key gets the token. With any other nothing
    // is delivered: the hand-over still ends (the headless start ends without a window) and the
    // log says why.
    void untrustedBrokerGetsNothing_data()
    {
        QTest::addColumn<bool>("signedBroker");
        QTest::addColumn<QString>("brokerKey");
        QTest::newRow("unsigned broker") << false << QString();
        QTest::newRow("broker with another key") << true << QString(64, QLatin1Char('7'));
    }

    void untrustedBrokerGetsNothing()
    {
        QFETCH(bool, signedBroker);
        QFETCH(QString, brokerKey);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!brokerKey.isEmpty())
            environment.insert(QStringLiteral("ORV_AUTH_BROKER_KEY"), brokerKey);
        auto broker = startBroker(signedBroker ? m_signedBroker : m_unsignedBroker, environment);
        QVERIFY(broker);
        m_api = std::make_unique<APIXQJ>();
        QVERIFY(signIn());

        LogCapture log;
        QSignalSpy sent(m_api.get(), &APIXQJ::mqTokenSent);
        QSignalSpy invalid(m_api.get(), &APIXQJ::mqTokenInvalid);
        m_api->provideMQAccessTokenFromExt();
        QVERIFY(sent.wait(30000));
        QCOMPARE(invalid.size(), 0);
        QCOMPARE(log.count("The access token was not handed over: no program acknowledged it"), 1);
        QVERIFY(broker->stop());
    }

    // Unusable settings of the auth broker do not stop the program: it runs without sharing
    // the token, and a hand-over asked for ends at once with the reason in the log.
    void unusableSettingsLeaveSharingOff_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("short key") << QByteArray("ORV_AUTH_BROKER_KEY") << QByteArray("abcd");
        QTest::newRow("key not hexadecimal") << QByteArray("ORV_AUTH_BROKER_KEY") << QByteArray(63, 'a') + 'g';
        QTest::newRow("short label") << QByteArray("ORV_AUTH_BROKER_LABEL") << QByteArray("XQJ");
        QTest::newRow("label not ASCII") << QByteArray("ORV_AUTH_BROKER_LABEL") << QByteArray("XQJAUTH\xc3\xa4");
        QTest::newRow("domain with a slash") << QByteArray("ORV_AUTH_BROKER_DOMAIN") << QByteArray("example/xqj");
    }

    void unusableSettingsLeaveSharingOff()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        const QByteArray domain = qgetenv("ORV_AUTH_BROKER_DOMAIN");
        qputenv(variable.constData(), value);
        m_api = std::make_unique<APIXQJ>();
        qputenv("ORV_AUTH_BROKER_DOMAIN", domain);
        QVERIFY(!m_api->parts().tokenSharing->provider());
        QVERIFY(signIn());
        LogCapture log;
        QSignalSpy sent(m_api.get(), &APIXQJ::mqTokenSent);
        QSignalSpy invalid(m_api.get(), &APIXQJ::mqTokenInvalid);
        m_api->provideMQAccessTokenFromExt();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(invalid.size(), 0);
        QCOMPARE(log.count("The access token was not handed over: token sharing is off"), 1);
    }
};

QTEST_GUILESS_MAIN(tst_TokenSharing)
#include "tst_tokensharing.moc"
