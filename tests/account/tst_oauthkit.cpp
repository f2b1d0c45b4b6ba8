// The sign-in kit: PKCE, the authorisation address, redirect acceptance, token exchange
// and refresh against the test double; the loopback reply server and status listener.
#include "account/apilistener.h"
#include "account/o2.h"
#include "account/o2replyserver.h"
#include "account/o2xqj.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/messagelog.h"
#include "tests/support/fakeservice/testbrowser.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace fakeservice;

namespace {

// Sends raw bytes to a local port and returns what comes back before the peer closes
// (or the time runs out).
QByteArray exchange(quint16 port, const QByteArray &request, bool *closed = nullptr, int waitMs = 2000)
{
    // Client and server share this thread, so the call mixes short blocking waits on the socket
    // with turns of the event loop.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Connecting works although the server's code has not run yet, since the system completes
    // connections to a listening port by itself. On failure the text returned differs from an
    // empty answer, and closed is left untouched.
    if (!socket.waitForConnected(2000))
        return "not connected";
    socket.write(request);
    socket.flush();
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // Ends when the peer closes or the time is up. Each turn may block for 100 ms, so a limit of
    // 300 can be overrun by about one turn.
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < waitMs) {
        if (socket.waitForReadyRead(100))
            answer += socket.readAll();
        // Without this the server in the same thread would never accept the connection or read the
        // request.
        QCoreApplication::processEvents();
    }
    // Picks up bytes that arrived together with the close, after the last read in the loop.
    answer += socket.readAll();
    // Tells an empty answer followed by a close from a request that was left without reaction,
    // where the socket is still open.
    if (closed)
        *closed = socket.state() != QAbstractSocket::ConnectedState;
    return answer;
}

} // namespace

// Each test row gets a new service and a new client. A sign-in runs in three steps: link() emits
// the address, followAuthorization() plays the browser and returns the redirect, and
// onAppCallbackReceived() takes that redirect and starts the token exchange.
class TstOAuthKit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<O2XQJ> o2;

    QUrl linkAndCatchUrl()
    {
        // The spy must exist before link(), which emits the address before it returns; that is why
        // no wait follows.
        QSignalSpy open(o2.get(), &O2::openBrowser);
        o2->link();
        // Anything but exactly one address gives an empty URL, which makes the caller's next check
        // fail.
        if (open.size() != 1)
            return {};
        return open.first().first().toUrl();
    }

    bool signIn()
    {
        // Watched from before the redirect is handed over. The exchange needs a network reply, so
        // success arrives from the event loop during the wait.
        QSignalSpy linked(o2.get(), &O2::linkingSucceeded);
        const QString redirect = followAuthorization(linkAndCatchUrl());
        o2->onAppCallbackReceived(redirect);
        return linked.wait(10000) && o2->linked();
    }

    // Code exchange and refresh use the same path and are counted together. Tests that care about
    // one step compare with the count taken just before it.
    int tokenRequests() const { return service->server().count(FakeService::tokenPath()); }

private Q_SLOTS:
    void initTestCase() { MessageLog::install(); }

    void init()
    {
        MessageLog::clear();
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        o2 = std::make_unique<O2XQJ>();
        o2->setClientId(service->clientId());
        // Port 0 lets the system choose a free port, so the loopback server cannot collide with
        // one already in use.
        o2->setLocalPort(0);
        // Given with blanks; the client turns them into plus signs, which authorizationUrl()
        // checks.
        o2->setScope(QStringLiteral("openid profile email dataservice offline_access"));
        o2->setGrantFlow(O2::GrantFlowPKCE);
        o2->setRequestUrl(QUrl(service->baseUrl() + FakeService::authorizePath()));
        o2->setTokenUrl(QUrl(service->baseUrl() + FakeService::tokenPath()));
        o2->setRefreshTokenUrl(QUrl(service->baseUrl() + FakeService::tokenPath()));
    }

    void cleanup()
    {
        // No code, token or refresh token ever reaches a log line.
        const QString leaked = MessageLog::lineWithSecret({service->lastAccessToken(), service->lastRefreshToken()});
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
        // The client goes before the service it may still have requests open to.
        o2.reset();
        service.reset();
    }

    void codeVerifier()
    {
        // 96 characters from the unreserved set of RFC 7636, which allows lengths from 43 to 128.
        static const QRegularExpression unreserved(QStringLiteral("^[A-Za-z0-9._~-]{96}$"));
        QSet<QString> seen;
        // 300 verifiers of 96 characters give 28,800 draws, so with an even choice a character
        // missing from this set is practically ruled out.
        QSet<QChar> used;
        for (int i = 0; i < 300; ++i) {
            const QString verifier = O2::generateCodeVerifier();
            QVERIFY2(unreserved.match(verifier).hasMatch(), qPrintable(verifier));
            seen.insert(verifier);
            for (QChar c : verifier)
                used.insert(c);
        }
        // A repeated verifier would make the set smaller than the number of rounds.
        QCOMPARE(seen.size(), 300);
        // 26 capitals, 26 small letters, 10 digits and the four signs ". _ ~ -" make 66.
        QCOMPARE(used.size(), 66); // every unreserved character occurs
        // RFC 7636, appendix B.
        QCOMPARE(O2::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void authorizationUrl_data()
    {
        QTest::addColumn<bool>("customScheme");
        QTest::newRow("oa-callback scheme") << true;
        QTest::newRow("loopback") << false;
    }

    void authorizationUrl()
    {
        QFETCH(bool, customScheme);
        // Must be set before link(), which builds the redirect address and, for loopback, starts
        // the server.
        o2->setCustomSchemeRedirect(customScheme);
        const QUrl url = linkAndCatchUrl();
        QCOMPARE(url.toString(QUrl::RemoveQuery), service->baseUrl() + FakeService::authorizePath());
        const QUrlQuery query(url);
        QStringList keys;
        for (const auto &item : query.queryItems())
            keys << item.first;
        // Compares the order of the parameters as well as their names, so a parameter added or
        // moved fails here.
        QCOMPARE(keys,
                 QStringList({"response_type", "client_id", "redirect_uri", "scope", "state", "code_challenge",
                              "code_challenge_method"}));
        QCOMPARE(query.queryItemValue("response_type"), QStringLiteral("code"));
        QCOMPARE(query.queryItemValue("client_id"), service->clientId());
        // Fully encoded, a plus sign that stands for a blank stays "+", while an escaped one would
        // show as "%2B"; the check tells the two apart.
        QCOMPARE(query.queryItemValue("scope", QUrl::FullyEncoded),
                 QStringLiteral("openid+profile+email+dataservice+offline_access"));
        QCOMPARE(o2->scope(), QStringLiteral("openid+profile+email+dataservice+offline_access"));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(query.queryItemValue("state")).hasMatch());
        QCOMPARE(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
        // link() leaves the verifier in the store under the client id and puts just its challenge
        // into the address. The exchange later sends the verifier itself, so the two must belong
        // together.
        const QString verifier = o2->store()->value(QStringLiteral("verifier.") + service->clientId());
        QCOMPARE(verifier.size(), 96);
        QCOMPARE(query.queryItemValue("code_challenge"), O2::codeChallenge(verifier));
        // Decoded in full, because the address inside the parameter may have its colons and
        // slashes escaped.
        const QString redirect = query.queryItemValue("redirect_uri", QUrl::FullyDecoded);
        if (customScheme) {
            QCOMPARE(redirect, QStringLiteral("oa-callback://callback/"));
            QVERIFY(!o2->replyServer()); // no loopback server at all
        } else {
            QVERIFY(o2->replyServer() && o2->replyServer()->isListening());
            // The port in the address has to be the one the system gave the server, not the
            // configured 0.
            QCOMPARE(redirect,
                     QStringLiteral("http://127.0.0.1:%1/xqjapi/callback/").arg(o2->replyServer()->serverPort()));
        }
    }

    void signInThroughTheScheme()
    {
        // No redirect kind is chosen here, so this also fixes the default: the custom scheme.
        QVERIFY(signIn());
        QCOMPARE(o2->token(), service->lastAccessToken());
        QCOMPARE(o2->refreshToken(), service->lastRefreshToken());
        // The expiry is kept as an absolute time in seconds: a sign-in at 1,000 with a lifetime of
        // 3,600 s expires at 4,600. Five seconds of slack cover the time the test itself takes.
        QVERIFY(qAbs(o2->expires() - (QDateTime::currentSecsSinceEpoch() + 3600)) <= 5);
        QCOMPARE(tokenRequests(), 1);
        const auto form = service->server().requests().last().form();
        QCOMPARE(form.value("grant_type"), QStringLiteral("authorization_code"));
        // OAuth wants the exchange to repeat the redirect address of the authorisation request.
        QCOMPARE(form.value("redirect_uri"), QStringLiteral("oa-callback://callback/"));
        QCOMPARE(form.value("code_verifier").size(), 96);
        QCOMPARE(service->server().requests().last().header("Accept"), QByteArray("application/json"));
        // linking again while linked: success at once, no browser
        QSignalSpy open(o2.get(), &O2::openBrowser);
        QSignalSpy linked(o2.get(), &O2::linkingSucceeded);
        o2->link();
        // Checked without a wait, since link() emits success before it returns.
        QCOMPARE(linked.size(), 1);
        QCOMPARE(open.size(), 0);
    }

    void redirectsThatAreDropped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong state") << "wrong state";
        QTest::newRow("no state") << "no state";
        QTest::newRow("no query") << "no query";
        QTest::newRow("no sign-in pending") << "not pending";
        QTest::newRow("replayed after the sign-in") << "replay";
        QTest::newRow("superseded by a second link") << "superseded";
    }

    void redirectsThatAreDropped()
    {
        QFETCH(QString, kind);
        QSignalSpy linked(o2.get(), &O2::linkingSucceeded);
        QSignalSpy failed(o2.get(), &O2::linkingFailed);
        QString redirect;
        // link() is never called in this row, so there is no state the redirect could match.
        if (kind == QLatin1String("not pending")) {
            redirect = QStringLiteral("oa-callback://callback/?code=abc&state=0123");
        } else if (kind == QLatin1String("replay")) {
            // A complete sign-in comes first, then the same redirect is delivered again below. The
            // spy is cleared so that a count of 0 refers to the second delivery.
            const QUrl url = linkAndCatchUrl();
            redirect = followAuthorization(url);
            o2->onAppCallbackReceived(redirect);
            QVERIFY(linked.wait(10000));
            linked.clear();
        } else if (kind == QLatin1String("superseded")) {
            // The second link() replaces the pending state, which leaves the first redirect with
            // one that no longer matches.
            redirect = followAuthorization(linkAndCatchUrl());
            linkAndCatchUrl();
        } else {
            // These rows start from a genuine redirect with a valid code and change just its
            // query, so the drop is due to the state or the missing query.
            const QUrl url = linkAndCatchUrl();
            redirect = followAuthorization(url);
            QVERIFY(redirect.startsWith(QLatin1String("oa-callback://callback/?code=")));
            QUrl changed(redirect);
            QUrlQuery query(changed);
            const QString code = query.queryItemValue("code");
            if (kind == QLatin1String("wrong state"))
                changed.setQuery(QStringLiteral("code=%1&state=%2").arg(code, QStringLiteral("0000")));
            else if (kind == QLatin1String("no state"))
                changed.setQuery(QStringLiteral("code=%1").arg(code));
            else
                changed.setQuery(QString());
            redirect = changed.toString();
        }
        // In the replay row the count already stands at 1 from the finished sign-in, so the
        // comparison is with this value and not with 0.
        const int before = tokenRequests();
        o2->onAppCallbackReceived(redirect);
        // Gives the event loop time to carry a request to the service, so that one started by
        // mistake would be counted.
        QTest::qWait(50);
        QCOMPARE(tokenRequests(), before);
        QCOMPARE(linked.size(), 0);
        // A dropped redirect is silent: it is not reported as a failed sign-in either.
        QCOMPARE(failed.size(), 0);
    }

    void refusedOrFailedExchange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("user declines") << "decline";
        QTest::newRow("token endpoint down") << "down";
        QTest::newRow("reply without access token") << "no token";
        QTest::newRow("verifier does not match") << "verifier";
    }

    void refusedOrFailedExchange()
    {
        QFETCH(QString, kind);
        // The service is prepared before link(), so the refusal or fault is in place when the
        // redirect and the exchange come.
        if (kind == QLatin1String("decline"))
            service->setApproving(false);
        else if (kind == QLatin1String("down"))
            service->server().setFault(FakeService::tokenPath(), Fault{503, {}, 0, false, false, -1});
        else if (kind == QLatin1String("no token"))
            service->server().setFault(FakeService::tokenPath(),
                                       Fault{200, "{\"token_type\":\"Bearer\"}", 0, false, false, -1});
        QSignalSpy failed(o2.get(), &O2::linkingFailed);
        const QUrl url = linkAndCatchUrl();
        // Replaced after the address was built: the service holds the challenge of the old
        // verifier, the exchange sends the new one, and the two do not match.
        if (kind == QLatin1String("verifier"))
            o2->store()->setValue(QStringLiteral("verifier.") + service->clientId(), O2::generateCodeVerifier());
        o2->onAppCallbackReceived(followAuthorization(url));
        // A failure can be reported inside the callback or later from the event loop. wait() sees
        // just new emissions, so the count is looked at first.
        QVERIFY(failed.size() == 1 || failed.wait(10000));
        QVERIFY(!o2->linked());
        QVERIFY(o2->token().isEmpty());
    }

    void oneRefreshAtATime()
    {
        QVERIFY(signIn());
        const QString firstToken = o2->token();
        QSignalSpy finished(o2.get(), &O2::refreshFinished);
        const int before = tokenRequests();
        // The second call comes while the first is still under way and must join it: one request,
        // one refreshFinished.
        o2->refresh();
        o2->refresh();
        QVERIFY(finished.wait(10000));
        // Leaves time for a second request or signal to appear before both are counted.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(tokenRequests(), before + 1);
        QCOMPARE(finished.first().first().value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
        QVERIFY(o2->token() != firstToken);
        const auto form = service->server().requests().last().form();
        QCOMPARE(form.value("grant_type"), QStringLiteral("refresh_token"));
    }

    void refreshKeepsRefreshTokenWhenNoneComes()
    {
        QVERIFY(signIn());
        // Switched off after the sign-in, so the client already holds a refresh token when a reply
        // without one arrives. It has to keep the old one, or the next refresh would have nothing
        // to send.
        service->setRotateRefreshTokens(false);
        const QString refresh = o2->refreshToken();
        QSignalSpy finished(o2.get(), &O2::refreshFinished);
        o2->refresh();
        QVERIFY(finished.wait(10000));
        QCOMPARE(o2->refreshToken(), refresh);
        QVERIFY(o2->linked());
    }

    // What unlinks the client is a refused or missing refresh token. A dropped connection, an
    // unreachable service or a server error says nothing about the sign-in, which is kept for a
    // later try.
    void failedRefresh_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("staysLinked");
        QTest::newRow("refresh token revoked") << "revoked" << false;
        QTest::newRow("connection dropped") << "dropped" << true;
        QTest::newRow("service unreachable") << "unreachable" << true;
        QTest::newRow("server error") << "500" << true;
        QTest::newRow("no refresh token") << "no refresh token" << false;
    }

    void failedRefresh()
    {
        QFETCH(QString, kind);
        QFETCH(bool, staysLinked);
        QVERIFY(signIn());
        const QString token = o2->token();
        // The fault is set after signIn(), which uses the same token path and would fail with it.
        if (kind == QLatin1String("revoked"))
            service->revokeRefreshTokens();
        else if (kind == QLatin1String("dropped"))
            service->server().setFault(FakeService::tokenPath(), Fault{0, {}, 0, false, true, -1});
        else if (kind == QLatin1String("unreachable"))
            o2->setRefreshTokenUrl(QUrl(QStringLiteral("http://127.0.0.1:1/token")));
        else if (kind == QLatin1String("500"))
            service->server().setFault(FakeService::tokenPath(), Fault{500, {}, 0, false, false, -1});
        else
            o2->store()->setValue(QStringLiteral("refreshtoken.") + service->clientId(), QString());
        QSignalSpy finished(o2.get(), &O2::refreshFinished);
        o2->refresh();
        // The signal may come before refresh() returns, for example when there is nothing to send,
        // or later from the network.
        QVERIFY(finished.size() == 1 || finished.wait(10000));
        QVERIFY(finished.first().first().value<QNetworkReply::NetworkError>() != QNetworkReply::NoError);
        QCOMPARE(o2->linked(), staysLinked);
        // Tokens follow the link: staying linked keeps the old access token and the refresh token,
        // losing it clears the access token.
        QCOMPARE(o2->token().isEmpty(), !staysLinked);
        if (staysLinked)
            QVERIFY(!o2->refreshToken().isEmpty());
    }

    void loopbackRedirect()
    {
        o2->setCustomSchemeRedirect(false);
        QSignalSpy linked(o2.get(), &O2::linkingSucceeded);
        const QUrl url = linkAndCatchUrl();
        const QUrl redirect(followAuthorization(url));
        QVERIFY(redirect.toString().startsWith(QLatin1String("http://127.0.0.1:")));
        // Read while the server is up, since it stops listening once the redirect has been
        // accepted.
        const quint16 port = o2->replyServer()->serverPort();
        // A request from an origin outside the list gets nothing.
        bool closed = false;
        // A browser sends just the path and query in the request line, so scheme, host and port
        // are cut off.
        const QByteArray line = "GET " + redirect.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toLatin1()
            + " HTTP/1.1\r\n";
        // The wait is cut to 300 ms, because no answer and no close are expected and the full time
        // would pass.
        QCOMPARE(exchange(port, line + "Origin: https://evil.example\r\n\r\n", &closed, 300), QByteArray());
        QVERIFY(!closed);
        // The browser's redirect from an allowed origin (header written in small letters).
        const QByteArray answer = exchange(port, line + "Host: 127.0.0.1\r\norigin: http://127.0.0.1\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.0 200 OK \r\n"), answer.constData());
        // The kit hands its own (empty) page text to the server it adopts.
        QVERIFY2(answer.endsWith("Content-Length: 0\r\n\r\n"), answer.constData());
        QVERIFY(linked.wait(10000));
        QVERIFY(o2->linked());
        // One accepted redirect ends the listening.
        QVERIFY(!o2->replyServer()->isListening());
    }

    void replyServerPreflightAndState()
    {
        O2ReplyServer server;
        // The state that a redirect has to carry; the request further down sends "s2" instead.
        server.setSentState(QStringLiteral("s1"));
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        bool closed = false;
        const QByteArray preflight = exchange(
            server.serverPort(), "OPTIONS /xqjapi/callback/ HTTP/1.1\r\nOrigin: http://localhost\r\n\r\n", &closed);
        // Compared byte for byte, including the blank after "OK" and the origin returned as it was
        // sent. The preflight is answered and closed without ending the server, which takes the
        // next request.
        QCOMPARE(preflight,
                 QByteArray("HTTP/1.0 200 OK \r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
                            "Access-Control-Allow-Origin: http://localhost\r\n"
                            "Access-Control-Allow-Methods: GET\r\n"
                            "Access-Control-Allow-Private-Network: true\r\n\r\n"));
        QVERIFY(closed);
        QSignalSpy verification(&server, &O2ReplyServer::verificationReceived);
        QSignalSpy serverClosed(&server, &O2ReplyServer::serverClosed);
        // With "s2" against "s1" no verification is reported, but the server still closes and says
        // so with true. exchange() runs the event loop, so the signals are in when it returns.
        exchange(server.serverPort(), "GET /xqjapi/callback/?code=c&state=s2 HTTP/1.1\r\nOrigin: http://[::1]\r\n\r\n");
        QCOMPARE(verification.size(), 0);
        QCOMPARE(serverClosed.size(), 1);
        QCOMPARE(serverClosed.first().first().toBool(), true);
    }

    void statusListener()
    {
        // Port 0 again takes a free port, read back below.
        ApiListener listener(nullptr, 0);
        QVERIFY(listener.isListening());
        const quint16 port = listener.serverPort();
        QStringList origins;
        // The listener itself sends no status. It announces the socket, and the text the handler
        // writes is delivered before the listener closes the connection.
        connect(&listener, &ApiListener::loginStateRequested, this,
                [&origins](QTcpSocket *socket, const QString &origin) {
                    origins << origin;
                    socket->write("signed-in");
                });
        bool closed = false;
        QCOMPARE(exchange(port, "OPTIONS /oaclient?status HTTP/1.1\r\nOrigin: http://127.0.0.1\r\n\r\n", &closed),
                 QByteArray("HTTP/1.0 200 OK \r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
                            "Access-Control-Allow-Origin: http://127.0.0.1\r\n"
                            "Access-Control-Allow-Methods: GET\r\n"
                            "Access-Control-Allow-Private-Network: true\r\n\r\n"));
        QVERIFY(closed);
        // An origin is compared with its port: adding ":8080" to an accepted one makes it unknown,
        // and the request gets neither an answer nor a close.
        QCOMPARE(
            exchange(port, "OPTIONS /oaclient?status HTTP/1.1\r\nOrigin: http://127.0.0.1:8080\r\n\r\n", &closed, 300),
            QByteArray());
        QVERIFY(!closed);
        // Header names are matched without regard to case, here "ORIGIN".
        QCOMPARE(exchange(port, "GET /oaclient?status HTTP/1.1\r\nORIGIN: http://localhost\r\n\r\n", &closed),
                 QByteArray("signed-in"));
        QVERIFY(closed);
        // Just the GET reached the handler; the two OPTIONS requests did not raise the signal.
        QCOMPARE(origins, QStringList{QStringLiteral("http://localhost")});
        // The request line has to match as a whole. An extra parameter, or HTTP/1.0 as in the next
        // request, ends in a close without an answer.
        QCOMPARE(exchange(port, "GET /oaclient?status&x=1 HTTP/1.1\r\nOrigin: http://localhost\r\n\r\n", &closed),
                 QByteArray());
        QVERIFY(closed);
        QCOMPARE(exchange(port, "GET /oaclient?status HTTP/1.0\r\nOrigin: http://localhost\r\n\r\n", &closed),
                 QByteArray());
        // Still one entry, so neither of the two rejected request lines raised the signal.
        QCOMPARE(origins.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstOAuthKit)
#include "tst_oauthkit.moc"
