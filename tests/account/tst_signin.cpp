// Browser sign-in of the web API client against the test double, with the tokens in the
// real credential store (the private keyring of the test session).
#include "account/apixqj.h"
#include "account/o0keychainstore.h"
#include "account/o2xqj.h"
#include "account/servicesettings.h"
#include "account/signin.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/messagelog.h"
#include "tests/support/fakeservice/testbrowser.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace fakeservice;

// Each test row starts with an empty credential entry, its own service and a new client. Calling
// newApi() again within a test plays a program restart: what the client knew in memory is gone,
// what it stored remains.
class TstSignIn : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<APIXQJ> api;
    // Takes the place of the browser: addresses the client wants opened are collected here, and
    // followAuthorization() works from the last one.
    QList<QUrl> opened;

    void newApi()
    {
        // Reset first, since a plain assignment would build the new client while the old one still
        // lives, with both working on the same stored sign-in.
        api.reset();
        api = std::make_unique<APIXQJ>();
        // Has to be set for each new client. Returning true reports the browser as opened.
        api->parts().signIn.setBrowserOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }

    // The discovery chain; returns the login status it ends with.
    QString runChain()
    {
        api->getDiscoveryDoc();
        QSignalSpy status(api.get(), &APIXQJ::loginStatusChanged);
        // The status is tested before each wait, so a change that has already happened does not
        // cost one. If nothing changes for 10 s the loop ends too, and the caller then sees the
        // unchanged "Checking services...".
        while (api->loginStatus() == QLatin1String("Checking services...") && status.wait(10000)) {}
        return api->loginStatus();
    }

    bool signIn()
    {
        if (runChain() != QLatin1String("Login"))
            return false;
        QSignalSpy success(api.get(), &APIXQJ::loginSuccess);
        QSignalSpy user(api.get(), &APIXQJ::userNameChanged);
        const int before = opened.size();
        api->login();
        // login() opens the address and changes the status before it returns, so both are checked
        // without a wait.
        if (opened.size() != before + 1 || api->loginStatus() != QLatin1String("Waiting for authentication..."))
            return false;
        api->passAuthCallback(followAuthorization(opened.last()));
        // Success and user name arrive separately. If the name came in while success was awaited,
        // another wait() for it would time out, hence the count first.
        return (success.size() == 1 || success.wait(10000)) && (user.size() == 1 || user.wait(10000));
    }

    bool storedSignInExists()
    {
        // Reads through a store of its own, so the answer comes from the credential store and not
        // from what the client holds in memory. A failed read counts as no sign-in.
        const QString name = ServiceSettings::credentialService();
        o0keyChainStore store(name, name + QStringLiteral("/API"));
        return store.fetchFromKeychain()
            && store.value(QStringLiteral("linked.") + service->clientId()) == QLatin1String("1");
    }

    int tokenRequests() const { return service->server().count(FakeService::tokenPath()); }

private Q_SLOTS:
    void initTestCase() { MessageLog::install(); }

    void init()
    {
        MessageLog::clear();
        opened.clear();
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        // Needed before newApi(): the test hands the client its service address and id through the
        // environment alone.
        qputenv("ORV_API_HOST", service->baseUrl().toUtf8());
        qputenv("ORV_CLIENT_ID", service->clientId().toUtf8());
        const QString name = ServiceSettings::credentialService();
        // Removes what an earlier test stored, or the client would start out signed in.
        o0keyChainStore(name, name + QStringLiteral("/API")).clearFromKeychain();
        newApi();
    }

    void cleanup()
    {
        // The client goes first, while the service it talks to still exists.
        api.reset();
        const QString leaked = MessageLog::lineWithSecret({service->lastAccessToken(), service->lastRefreshToken()});
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
        service.reset();
    }

    void signInSurvivesRestart()
    {
        QVERIFY(signIn());
        QCOMPARE(api->userName(), service->email());
        // signIn() returns after the user name has arrived, so the last request is the one that
        // fetched it.
        const Request info = service->server().requests().last();
        QCOMPARE(info.path, QStringLiteral("/data/user/info"));
        QCOMPARE(info.header("Authorization"), "Bearer " + service->lastAccessToken().toUtf8());
        QCOMPARE(info.header("Accept-Encoding"), QByteArray("br"));
        QVERIFY(api->isTokenValid());
        QVERIFY(storedSignInExists());

        // The next start finds the sign-in in the credential store and refreshes it.
        newApi();
        // Linked before a single request is made, so this comes from the store.
        QVERIFY(api->parts().signIn.o2()->linked());
        // Clears the first sign-in's requests, so the indexes below count from the restart.
        service->server().clearLog();
        QSignalSpy success(api.get(), &APIXQJ::loginSuccess);
        QSignalSpy refreshed(api.get(), &APIXQJ::tokenRefreshFinished);
        // With a stored sign-in the chain does not stop at "Login" but goes on to refresh it.
        QCOMPARE(runChain(), QStringLiteral("Waiting for authentication..."));
        QVERIFY(success.wait(10000));
        // Compares just the first three requests, as the one for the user's data follows them.
        QCOMPARE(service->server().requestedPaths().mid(0, 3),
                 QStringList({FakeService::discoveryPath(), FakeService::openIdPath(), FakeService::tokenPath()}));
        QCOMPARE(service->server().requests().at(2).form().value("grant_type"), QStringLiteral("refresh_token"));
        QVERIFY(refreshed.size() == 1 || refreshed.wait(10000));
        QCOMPARE(api->parts().signIn.o2()->token(), service->lastAccessToken());
        QTRY_COMPARE_WITH_TIMEOUT(api->userName(), service->email(), 10000);
        QCOMPARE(opened.size(), 1); // no browser on the second start
    }

    // The stored values are read in the background from the start: a value asked for before
    // the read ended is the stored one, and one set meanwhile is not overwritten by it.
    void storeReadsInBackground()
    {
        // A name of its own keeps these values apart from the stored sign-in; the entry is removed
        // at the end.
        const QString name = ServiceSettings::credentialService() + QStringLiteral(".background");
        const QString key = name + QStringLiteral("/API");
        o0keyChainStore writer(name, key);
        writer.setValue(QStringLiteral("a"), QStringLiteral("stored"));
        writer.setValue(QStringLiteral("b"), QStringLiteral("stored"));
        // Written out before the other two stores start reading.
        QVERIFY(writer.persist());

        o0keyChainStore reader(name, key);
        reader.startFetch();
        // No event loop runs between the two calls, so value() itself has to wait for the read to
        // end.
        QCOMPARE(reader.value(QStringLiteral("a")), QStringLiteral("stored"));

        o0keyChainStore setter(name, key);
        setter.startFetch();
        setter.setValue(QStringLiteral("b"), QStringLiteral("new"));
        // Time for the read to end and be merged. The value set meanwhile must win for "b", while
        // "a" still comes from the store.
        QTest::qWait(50);
        QCOMPARE(setter.value(QStringLiteral("b")), QStringLiteral("new"));
        QCOMPARE(setter.value(QStringLiteral("a")), QStringLiteral("stored"));
        QVERIFY(writer.clearFromKeychain());
    }

    void logoutClearsTheStoredSignIn()
    {
        QSignalSpy logout(api.get(), &APIXQJ::logoutSuccess);
        api->logout(); // nobody signed in: still reported
        QCOMPARE(logout.size(), 1);
        QCOMPARE(api->loginStatus(), QStringLiteral("Login"));

        QVERIFY(signIn());
        api->logout();
        QCOMPARE(logout.size(), 2);
        QCOMPARE(api->loginStatus(), QStringLiteral("Login"));
        QVERIFY(!api->isTokenValid());
        QVERIFY(!storedSignInExists());
        // A restart shows that the logout reached the stored sign-in and not just the running
        // client.
        newApi();
        QVERIFY(!api->parts().signIn.o2()->linked());
        QCOMPARE(runChain(), QStringLiteral("Login"));
    }

    void loginWhileSignedIn()
    {
        QVERIFY(signIn());
        QSignalSpy success(api.get(), &APIXQJ::loginSuccess);
        // Reports success at once and opens nothing; the one address counted below is from
        // signIn().
        api->login();
        QCOMPARE(success.size(), 1);
        QCOMPARE(opened.size(), 1);
    }

    // A token counts as valid with more than 60 s left, so 61 passes and exactly 60 does not.
    void tokenExpiry_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("valid");
        QTest::newRow("61 s left") << 61 << true;
        QTest::newRow("60 s left") << 60 << false;
        QTest::newRow("expired") << -1 << false;
    }

    void tokenExpiry()
    {
        QFETCH(int, secondsLeft);
        QFETCH(bool, valid);
        qint64 now = 1'900'000'000;
        // The clock reads the variable at each call, so the test moves time by changing it. It is
        // set before the sign-in, because the expiry is worked out from it.
        api->parts().signIn.o2()->setClock([&now] { return now; });
        QVERIFY(signIn());
        QCOMPARE(api->parts().signIn.o2()->expires(), now + service->tokenLifetime());
        // The expiry is the old time plus the lifetime, so this leaves exactly secondsLeft: for 61
        // the clock stands 61 s before the expiry, for -1 one second after it.
        now += service->tokenLifetime() - secondsLeft;
        QCOMPARE(api->isTokenValid(), valid);
        // The token handed to the maker's other programs: only a valid one; otherwise a refresh starts.
        const int before = tokenRequests();
        const std::string shared = api->accessTokenForSharing();
        QCOMPARE(shared.empty(), !valid);
        if (valid) {
            QCOMPARE(QString::fromStdString(shared), api->parts().signIn.o2()->token());
        } else {
            // Attached after the call that began the refresh; the reply needs the event loop, so
            // the signal cannot have come yet.
            QSignalSpy refreshed(api.get(), &APIXQJ::tokenRefreshFinished);
            QVERIFY(refreshed.wait(10000));
            QCOMPARE(tokenRequests(), before + 1);
            QVERIFY(api->isTokenValid());
        }
    }

    void twoRefreshesMakeOneRequest()
    {
        QVERIFY(signIn());
        const int before = tokenRequests();
        QSignalSpy refreshed(api.get(), &APIXQJ::tokenRefreshFinished);
        // Holds one reply back for 300 ms, so that the second call falls while the first refresh
        // is still open.
        Fault slow;
        slow.delayMs = 300;
        slow.times = 1;
        service->server().setFault(FakeService::tokenPath(), slow);
        api->refreshToken();
        QTRY_COMPARE_WITH_TIMEOUT(tokenRequests(), before + 1, 10000); // the first is at the server
        api->refreshToken();
        // Confirms that the first refresh really was unfinished when the second was asked for.
        QCOMPARE(refreshed.size(), 0);
        QVERIFY(refreshed.wait(10000));
        QTest::qWait(50);
        QCOMPARE(refreshed.size(), 1);
        QCOMPARE(tokenRequests(), before + 1);
        // Once it has finished, the next refresh goes out again.
        api->refreshToken();
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(tokenRequests(), before + 2);
    }

    void revokedSignInAtStart()
    {
        QVERIFY(signIn());
        service->revokeRefreshTokens();
        newApi();
        QSignalSpy failed(api.get(), &APIXQJ::loginFailed);
        QSignalSpy refreshed(api.get(), &APIXQJ::tokenRefreshFinished);
        runChain();
        // The status may still be on its way when runChain() returns, since the refusal comes with
        // the reply to the refresh.
        QTRY_COMPARE_WITH_TIMEOUT(api->loginStatus(), QStringLiteral("Login"), 10000);
        // A refused stored sign-in leads quietly back to "Login", with neither a failure nor a
        // finished refresh reported, and is removed from the store.
        QCOMPARE(failed.size(), 0);
        QCOMPARE(refreshed.size(), 0);
        QVERIFY(!storedSignInExists());
    }

    void serviceDownAtStartKeepsSignIn()
    {
        QVERIFY(signIn());
        newApi();
        // Set after the sign-in, so it is the refresh at the restart that loses its connection.
        service->server().setFault(FakeService::tokenPath(), Fault{0, {}, 0, false, true, -1});
        QSignalSpy offline(api.get(), &APIXQJ::servicesOffline);
        QSignalSpy failed(api.get(), &APIXQJ::loginFailed);
        runChain();
        QVERIFY(offline.wait(10000));
        QCOMPARE(api->loginStatus(), QStringLiteral("No connection..."));
        QCOMPARE(failed.size(), 0);
        // A lost connection does not prove the sign-in invalid, so it stays linked and stored,
        // unlike a revoked one.
        QVERIFY(api->parts().signIn.o2()->linked());
        QVERIFY(storedSignInExists());
    }

    void browserTimeout()
    {
        QCOMPARE(runChain(), QStringLiteral("Login"));
        QSignalSpy failed(api.get(), &APIXQJ::loginFailed);
        api->login();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(api->parts().signIn.browserTimer()->interval(), 60000);
        QVERIFY(api->parts().signIn.browserTimer()->isActive());
        // Restarting the timer with 1 ms takes the same path as the full 60 s.
        api->parts().signIn.browserTimer()->start(1); // let the 60 s pass
        QVERIFY(failed.wait(10000));
        QCOMPARE(api->loginStatus(), QStringLiteral("Login"));
        // The answer that comes too late is dropped.
        const int before = tokenRequests();
        // The redirect is genuine and its state matches the address that was opened, so it is
        // dropped because the timeout ended the sign-in.
        api->passAuthCallback(followAuthorization(opened.last()));
        QTest::qWait(50);
        QCOMPARE(tokenRequests(), before);
        QVERIFY(!api->parts().signIn.o2()->linked());
    }

    void declinedSignIn()
    {
        QCOMPARE(runChain(), QStringLiteral("Login"));
        service->setApproving(false);
        QSignalSpy failed(api.get(), &APIXQJ::loginFailed);
        api->login();
        api->passAuthCallback(followAuthorization(opened.last()));
        // No wait is needed: the redirect itself carries the refusal, so no token request comes
        // between.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(api->loginStatus(), QStringLiteral("Login"));
        QVERIFY(!api->parts().signIn.browserTimer()->isActive());
    }

    void signInAddressMustBeAWebAddress()
    {
        QCOMPARE(runChain(), QStringLiteral("Login"));
        // Replaces the addresses the chain has found. The scheme of the first is "file", which
        // login() must refuse before it reaches the browser opener or starts the timer.
        api->parseOpenIdConfig("{\"authorization_endpoint\":\"file:///etc/passwd\",\"token_endpoint\":\"x\"}");
        QSignalSpy failed(api.get(), &APIXQJ::loginFailed);
        api->login();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(opened.size(), 0);
        QCOMPARE(api->loginStatus(), QStringLiteral("Login"));
        QVERIFY(!api->parts().signIn.browserTimer()->isActive());
    }
};

QTEST_GUILESS_MAIN(TstSignIn)
#include "tst_signin.moc"
