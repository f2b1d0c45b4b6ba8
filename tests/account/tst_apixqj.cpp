// The web API client against the test double of the maker's service: headers, Brotli,
// the discovery chain and the data service's addresses.
#include "account/apixqj.h"
#include "account/connectionretry.h"
#include "account/serviceaddresses.h"
#include "account/servicesettings.h"
#include "account/webrequests.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

#include <memory>

using namespace fakeservice;

// Runs the real client against a local service over HTTP, with a fresh pair of both for each test
// function and data row. The request log therefore starts empty, and tests can compare absolute
// request counts and paths. Tests that need addresses but not the chain itself load the discovery
// document directly through loadDiscovery.
class TstApiXqj : public QObject
{
    Q_OBJECT

private:
    // Declared before the client, so that even without cleanup the client is destroyed first.
    std::unique_ptr<FakeService> service;
    std::unique_ptr<APIXQJ> api;

    // Sends one GET through the client and waits for the reply's body (decoded by the Brotli rule).
    QByteArray fetch(const QString &url, bool withToken, bool brotli, QNetworkReply::NetworkError *error = nullptr)
    {
        // The braces around the URL keep this from being parsed as a function declaration.
        QNetworkRequest request{QUrl(url)};
        std::unique_ptr<QNetworkReply> reply(api->sendGetRequest(request, withToken, brotli));
        // A reply that has already finished will not emit the signal again, so waiting for it
        // would use up the whole ten seconds.
        if (!reply->isFinished()) {
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            finished.wait(10000);
        }
        // Read before the reply goes out of scope, since the unique_ptr deletes it on return.
        if (error)
            *error = reply->error();
        return WebRequests::readBody(reply.get());
    }

    // The service answers the path with 503 from now on; the discovery chain runs into it.
    // Returns the spy on servicesOffline, which has seen the first report.
    std::unique_ptr<QSignalSpy> runIntoOutage(const QString &path)
    {
        Fault fault;
        fault.status = 503;
        service->server().setFault(path, fault);
        // The spy exists before the chain starts, so a report cannot slip past it. It is handed to
        // the caller because tests go on counting later reports on the same spy.
        auto offline = std::make_unique<QSignalSpy>(api.get(), &APIXQJ::servicesOffline);
        api->getDiscoveryDoc();
        if (!offline->wait(10000))
            qWarning("no servicesOffline");
        return offline;
    }

    // parseDiscoveryDoc returns true for maintenance, hence the negation. Nothing goes over the
    // network here, so the service's request log stays untouched.
    void loadDiscovery() { QVERIFY(!api->parseDiscoveryDoc(QJsonDocument(service->discoveryDocument()).toJson())); }

private Q_SLOTS:
    void init()
    {
        // The service must be running before its base URL is published through the environment,
        // and the client is created last.
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        qputenv("ORV_API_HOST", service->baseUrl().toUtf8());
        api = std::make_unique<APIXQJ>();
    }

    void cleanup()
    {
        // Reverse order of init: the client goes while the service it talks to still exists.
        api.reset();
        service.reset();
    }

    // The four rows cover both switches in every combination, so a header that depends on the
    // wrong switch shows up.
    void standardHeaders_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("brotli");
        QTest::newRow("plain") << false << false;
        QTest::newRow("token") << true << false;
        QTest::newRow("brotli") << false << true;
        QTest::newRow("token and brotli") << true << true;
    }

    void standardHeaders()
    {
        QFETCH(bool, withToken);
        QFETCH(bool, brotli);
        service->server().route("GET", QStringLiteral("/echo"), [](const Request &) { return Response::text("x"); });
        QNetworkRequest request{QUrl(service->baseUrl() + QStringLiteral("/echo"))};
        // A header set by the caller must survive next to the ones the client adds.
        request.setRawHeader("Range", "bytes=10-");
        std::unique_ptr<QNetworkReply> reply(api->sendGetRequest(request, withToken, brotli));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(reply->isFinished() || finished.wait(10000));

        const Request seen = service->server().requests().last();
        QCOMPARE(seen.method, QByteArray("GET"));
        QCOMPARE(seen.header("User-Agent"), QByteArray("Orvane Raduziver/1.2.643"));
        QCOMPARE(seen.header("Accept"), QByteArray("*/*"));
        QCOMPARE(seen.header("Connection"), QByteArray("keep-alive"));
        QCOMPARE(seen.header("Range"), QByteArray("bytes=10-"));
        QCOMPARE(seen.hasHeader("Authorization"), withToken);
        if (withToken)
            QCOMPARE(seen.header("Authorization"), QByteArray("Bearer")); // nobody signed in: empty token
        // Both sides are booleans. Without Brotli the header may still be there with Qt's own
        // value; only the exact value "br" is ruled out.
        QCOMPARE(seen.header("Accept-Encoding") == "br", brotli);
    }

    // fetch waits for its reply before the next request goes out, so one kept-alive connection is
    // enough for all three. Equal connection values in the first and last log entry show the
    // reuse.
    void oneConnectionForManyRequests()
    {
        service->server().route("GET", QStringLiteral("/echo"), [](const Request &) { return Response::text("x"); });
        for (int i = 0; i < 3; ++i)
            QCOMPARE(fetch(service->baseUrl() + QStringLiteral("/echo"), false, false), QByteArray("x"));
        const auto log = service->server().requests();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.first().connection, log.last().connection);
    }

    void brotliReplies_data()
    {
        QTest::addColumn<bool>("serverEncodes");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<bool>("expectBody");
        QTest::newRow("encoded") << true << true << false << true;
        // The service is able to encode here, but the client does not offer "br", so the payload
        // has to arrive plain.
        QTest::newRow("not accepted") << true << false << false << true;
        QTest::newRow("server sends plain") << false << true << false << true;
        // Only this row loses its body. The transfer itself succeeds, so the network error stays
        // NoError and the damage shows solely as an empty body.
        QTest::newRow("corrupt") << true << true << true << false;
    }

    void brotliReplies()
    {
        QFETCH(bool, serverEncodes);
        QFETCH(bool, accept);
        QFETCH(bool, corrupt);
        QFETCH(bool, expectBody);
        // A long run of one letter makes 100011 bytes in all, which compress very well, so an
        // undecoded body could not be mistaken for the payload.
        const QByteArray payload = QByteArray("{\"data\":\"") + QByteArray(100000, 'a') + "\"}";
        service->server().route("GET", QStringLiteral("/big"),
                                [payload](const Request &) { return Response::json(payload); });
        service->server().setBrotli(serverEncodes);
        if (corrupt) {
            Fault fault;
            fault.corruptBrotli = true;
            service->server().setFault(QStringLiteral("/big"), fault);
        }
        QNetworkReply::NetworkError error;
        const QByteArray body = fetch(service->baseUrl() + QStringLiteral("/big"), false, accept, &error);
        QCOMPARE(error, QNetworkReply::NoError);
        QCOMPARE(body, expectBody ? payload : QByteArray());
    }

    // The decoding rule compares the Content-Encoding value case-sensitively. With "BR" the client
    // leaves the body alone, so the test expects the encoded bytes and not the payload.
    void contentEncodingMustMatchExactly()
    {
        const QByteArray payload("{\"email\":\"x@example.org\"}");
        const QByteArray encoded = HttpServer::brotliEncode(payload);
        service->server().route("GET", QStringLiteral("/upper"), [encoded](const Request &) {
            Response r = Response::json(encoded);
            r.compressible = false;
            r.addHeader("Content-Encoding", "BR");
            return r;
        });
        QCOMPARE(fetch(service->baseUrl() + QStringLiteral("/upper"), false, true), encoded);
    }

    void decompressBrotli()
    {
        // Empty input and input that is no Brotli give the same result, an empty array, so a
        // caller cannot tell failure from an empty body by the return value.
        QCOMPARE(APIXQJ::decompressBrotli(QByteArray()), QByteArray());
        QCOMPARE(APIXQJ::decompressBrotli(QByteArray("not brotli at all")), QByteArray());

        QByteArray big;
        // The numbers 0 to 19999 take 88890 digits and 20000 commas, 108890 bytes, which fill six
        // windows of 16 KiB and part of a seventh.
        for (int i = 0; i < 20000; ++i)
            big += QByteArray::number(i) + ',';
        const QByteArray encoded = HttpServer::brotliEncode(big);
        QVERIFY(encoded.size() < big.size() / 2);
        QCOMPARE(APIXQJ::decompressBrotli(encoded), big);                                   // many 16 KiB windows
        QCOMPARE(APIXQJ::decompressBrotli(encoded.left(encoded.size() - 3)), QByteArray()); // cut short
        // A reply may not expand without limit.
        QCOMPARE(WebRequests::decompressBrotli(encoded, big.size() - 1), QByteArray());
        // The limit is inclusive: 108890 bytes pass a limit of 108890. One byte less gives an
        // empty array, not the part that would have fitted.
        QCOMPARE(WebRequests::decompressBrotli(encoded, big.size()), big);
        // Eight MiB of zeros shrink to under 1 KiB, so the size of the input says nothing about
        // the size of the output. The limit of 1 MiB has to be enforced while decoding.
        const QByteArray bomb = HttpServer::brotliEncode(QByteArray(8 * 1024 * 1024, '\0'));
        QVERIFY(bomb.size() < 1024);
        QCOMPARE(WebRequests::decompressBrotli(bomb, 1024 * 1024), QByteArray());
    }

    void brotliPieces()
    {
        QByteArray big;
        // The numbers 0 to 99999 with their commas make 588890 bytes, so the decoder has to hand
        // out its output over many calls.
        for (int i = 0; i < 100000; ++i)
            big += QByteArray::number(i) + ',';
        const QByteArray encoded = HttpServer::brotliEncode(big);
        // The body as it arrived, in pieces of the given size (an empty piece between each two).
        const auto decode = [](const QByteArray &body, qsizetype pieceSize, qsizetype maxOutput) {
            QList<QByteArray> pieces;
            // mid shortens the last piece: ten bytes in pieces of four become 4, 4 and 2. The
            // empty pieces check that the decoder does not take one for the end of the input. An
            // empty body gives no pieces at all.
            for (qsizetype at = 0; at < body.size(); at += pieceSize)
                pieces << body.mid(at, pieceSize) << QByteArray();
            BrotliPieces decoder(pieces, maxOutput);
            QByteArray output;
            // An empty view ends the loop both at the regular end and on failure, so only
            // complete() tells the two apart.
            for (QByteArrayView piece = decoder.next(); !piece.isEmpty(); piece = decoder.next())
                output += piece;
            return std::make_pair(output, decoder.complete());
        };
        // The sizes cover the whole body in one piece, a split at every byte, a small odd size
        // that falls across the format's own boundaries, and larger blocks.
        for (const qsizetype size : {encoded.size(), qsizetype(1), qsizetype(7), qsizetype(4096)})
            QCOMPARE(decode(encoded, size, big.size()), std::make_pair(big, true));
        // Cut short, past the limit, or no Brotli at all: never complete.
        QVERIFY(!decode(encoded.left(encoded.size() - 3), 1000, big.size()).second);
        QVERIFY(!decode(encoded, 1000, big.size() - 1).second);
        // Unlike decompressBrotli, the piecewise decoder may already have handed out data when it
        // hits the limit. That output is shorter than the full text, and a caller must discard it
        // when complete() is false.
        QVERIFY(decode(encoded, 1000, big.size() - 1).first.size() < big.size());
        // These 17 characters arrive as four pieces of four and one of a single character, so the
        // failure must also be noticed when the input is split.
        QVERIFY(!decode("not brotli at all", 4, big.size()).second);
        QVERIFY(!decode(QByteArray(), 4, big.size()).second);
    }

    // Only the exact string "Active" counts as running. Another case, another type, a missing key
    // or an unreadable document all mean maintenance, so doubtful answers stop the client instead
    // of letting it go on.
    void serviceState_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("maintenance");
        QTest::newRow("Active") << QByteArray("{\"serviceState\":\"Active\",\"dataServiceEndpoint\":\"https://d\"}")
                                << false;
        QTest::newRow("active") << QByteArray("{\"serviceState\":\"active\",\"dataServiceEndpoint\":\"https://d\"}")
                                << true;
        QTest::newRow("Maintenance") << QByteArray(
            "{\"serviceState\":\"Maintenance\",\"dataServiceEndpoint\":\"https://d\"}")
                                     << true;
        QTest::newRow("missing") << QByteArray("{\"dataServiceEndpoint\":\"https://d\"}") << true;
        QTest::newRow("not a string") << QByteArray("{\"serviceState\":true,\"dataServiceEndpoint\":\"https://d\"}")
                                      << true;
        QTest::newRow("non-JSON") << QByteArray("<html>Service Unavailable</html>") << true;
        QTest::newRow("empty") << QByteArray() << true;
    }

    void serviceState()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, maintenance);
        QSignalSpy manual(api.get(), &APIXQJ::oaManualUrlChanged);
        QCOMPARE(api->parseDiscoveryDoc(document), maintenance);
        // Under maintenance even a valid endpoint in the document is not stored. The addresses
        // stay empty and the manual's change signal is not sent, so the document is taken over
        // either as a whole or not at all.
        QCOMPARE(api->parts().addresses.dataServiceEndpoint(), maintenance ? QString() : QStringLiteral("https://d"));
        QCOMPARE(manual.size(), maintenance ? 0 : 1);
        QCOMPARE(api->oaManualUrl().isEmpty(), maintenance);
        // A document without a minimum OS version stores the built-in one.
        QCOMPARE(api->parts().addresses.oaMinWinVersion(), maintenance ? QString() : QStringLiteral("10.0.17763"));
    }

    void urlBuilders()
    {
        const QString data = service->dataServiceEndpoint();
        // This line must stay ahead of loadDiscovery, since the same call gives an absolute
        // address once the endpoint is known.
        QCOMPARE(api->productsInfoUrl(), QStringLiteral("/products/info")); // before any discovery: relative
        loadDiscovery();
        QCOMPARE(api->additionalsCategoriesUrl(), data + QStringLiteral("/additionals/categories"));
        QCOMPARE(api->additionalsFilesUrl(), data + QStringLiteral("/additionals/files"));
        // The Dorico changelog is kept under the built-in id of the Dorico resources product.
        QCOMPARE(api->programChangelogUrl(),
                 data + QStringLiteral("/products/changelog?prod=") + ServiceSettings::doricoResourcesGuid());
        QVERIFY(!QUuid::fromString(ServiceSettings::doricoResourcesGuid()).isNull());
        // The id follows the endpoint directly, so the endpoint itself has to end with whatever
        // separates the two. In imageUrl the folder likewise brings its own slash.
        QCOMPARE(api->fileDownloadUrl(QStringLiteral("123456")),
                 service->fileDownloadEndpoint() + QStringLiteral("123456"));
        QCOMPARE(api->imageUrl(QStringLiteral("abc/"), QStringLiteral("cover.jpg")),
                 service->imageDownloadEndpoint() + QStringLiteral("abc/cover.jpg"));
        // A negative version means that none is given and drops the parameter. Zero is a real
        // version and must appear as "version=0", so a plain test for non-zero would be wrong.
        QCOMPARE(api->lastChangesUrl(QStringLiteral("P1"), -1), data + QStringLiteral("/products/lastchanges?prod=P1"));
        QCOMPARE(api->lastChangesUrl(QStringLiteral("P1"), 0),
                 data + QStringLiteral("/products/lastchanges?prod=P1&version=0"));
        QCOMPARE(api->lastChangesUrl(QStringLiteral("P1"), 42),
                 data + QStringLiteral("/products/lastchanges?prod=P1&version=42"));
        QCOMPARE(api->userLicensesUrl(), data + QStringLiteral("/user/licenses"));
        QCOMPARE(api->productChangelogUrl(QStringLiteral("P2")), data + QStringLiteral("/products/changelog?prod=P2"));
        QCOMPARE(api->productsInfoUrl(), data + QStringLiteral("/products/info"));
        QCOMPARE(api->softwareVersionUrl(), service->baseUrl() + QStringLiteral("/data/products/swversion"));
    }

    void chainInOrder()
    {
        QSignalSpy status(api.get(), &APIXQJ::loginStatusChanged);
        api->getDiscoveryDoc();
        // The text changes within the call, before control returns to the event loop and thus
        // before a reply can be handled.
        QCOMPARE(api->loginStatus(), QStringLiteral("Checking services..."));
        QTRY_COMPARE_WITH_TIMEOUT(api->loginStatus(), QStringLiteral("Login"), 10000);
        // Compares the complete log, so an extra, repeated or reordered request fails as well.
        QCOMPARE(service->server().requestedPaths(),
                 QStringList({FakeService::discoveryPath(), FakeService::openIdPath()}));
        // Neither request carries the program's headers.
        for (const Request &r : service->server().requests())
            QVERIFY(!r.hasHeader("Authorization"));
        QCOMPARE(api->parts().addresses.dataServiceEndpoint(), service->dataServiceEndpoint());
        // One change to "Checking services..." and one to "Login"; nothing is reported in between.
        QCOMPARE(status.size(), 2);
    }

    void chainStopsOnMaintenance()
    {
        QJsonObject doc = service->discoveryDocument();
        // The lower-case spelling is enough to trigger maintenance, while the rest of the document
        // stays valid.
        doc.insert(QStringLiteral("serviceState"), QStringLiteral("active"));
        service->setDiscoveryDocument(doc);
        QSignalSpy maintenance(api.get(), &APIXQJ::maintenanceActive);
        api->getDiscoveryDoc();
        QVERIFY(maintenance.wait(10000));
        // The OpenID request would come next, so its absence shows that the chain ended at the
        // first reply.
        QCOMPARE(service->server().requestedPaths(), QStringList{FakeService::discoveryPath()});
        QCOMPARE(api->parts().addresses.dataServiceEndpoint(), QString());
    }

    // The rows break the chain at its first and at its second step; both must end in the same
    // status and a single report.
    void chainStopsWhenOffline_data()
    {
        QTest::addColumn<QString>("failingPath");
        QTest::newRow("discovery") << FakeService::discoveryPath();
        QTest::newRow("OpenID configuration") << FakeService::openIdPath();
    }

    void chainStopsWhenOffline()
    {
        QFETCH(QString, failingPath);
        const auto offline = runIntoOutage(failingPath);
        QCOMPARE(offline->size(), 1);
        QCOMPARE(api->loginStatus(), QStringLiteral("No connection..."));
        QCOMPARE(service->server().requestedPaths().last(), failingPath);
    }

    // After "No connection..." the client asks again by itself (here after a short pause, as
    // without the system's word on the network): failed tries stay quiet, and once the service
    // answers the button offers the sign-in.
    void offlineIsTriedAgain_data() { chainStopsWhenOffline_data(); }
    void offlineIsTriedAgain()
    {
        QFETCH(QString, failingPath);
        // Set before the outage, so that the first automatic try already uses the short pause.
        api->parts().addresses.connectionRetry()->configure(50, false);
        const auto offline = runIntoOutage(failingPath);
        // Three requests mean the failed first one and at least two automatic tries, yet the
        // number of reports must still be one.
        QTRY_VERIFY_WITH_TIMEOUT(service->server().requestedPaths().count(failingPath) >= 3, 10000);
        QCOMPARE(offline->size(), 1);
        service->server().clearFault(failingPath);
        QTRY_COMPARE_WITH_TIMEOUT(api->loginStatus(), QStringLiteral("Login"), 10000);
        QVERIFY(!api->parts().addresses.connectionRetry()->armed());
        // Once the chain has succeeded, the count must hold still for 300 ms. A retry left running
        // at the short pause would add requests in that time.
        const int requests = service->server().requestedPaths().size();
        QTest::qWait(300);
        QCOMPARE(service->server().requestedPaths().size(), requests);
        QCOMPARE(offline->size(), 1);
    }

    // A try the user starts (the button) says so again when it fails.
    void clickedTryReportsAgain()
    {
        // The pause is long enough that no automatic try falls into this test, so the second
        // report can only come from the explicit call.
        api->parts().addresses.connectionRetry()->configure(60000, false);
        const auto offline = runIntoOutage(FakeService::discoveryPath());
        QVERIFY(api->parts().addresses.connectionRetry()->armed());
        api->getDiscoveryDoc();
        // Starting a try by hand disarms the pending one at once, before the outcome is known, so
        // the two cannot overlap.
        QVERIFY(!api->parts().addresses.connectionRetry()->armed());
        QVERIFY(offline->wait(10000));
        QCOMPARE(offline->size(), 2);
    }

    void unreachableService()
    {
        // Nothing is expected to listen on this port, so the connection itself fails, where the
        // outage tests get a 503 reply. The client already exists, so the test relies on the host
        // being read no earlier than the discovery call. The next init sets the variable again.
        qputenv("ORV_API_HOST", "http://127.0.0.1:1");
        QSignalSpy offline(api.get(), &APIXQJ::servicesOffline);
        api->getDiscoveryDoc();
        QVERIFY(offline.wait(10000));
        QCOMPARE(api->loginStatus(), QStringLiteral("No connection..."));
    }

    void changelog()
    {
        loadDiscovery();
        const QString prod = service->discoveryDocument().value(QStringLiteral("oaProdGuid")).toString();
        // Mixes CRLF and LF line ends on purpose: headings must be recognised after either, and no
        // carriage return may reach the HTML.
        service->setChangelog(prod, QStringLiteral("# Title\r\nText\n## Version 2\n### Fixes\n- one\r\n"));
        QSignalSpy changed(api.get(), &APIXQJ::oaChangelogChanged);
        api->updateOAChangelog();
        QVERIFY(changed.wait(10000));
        const QString html = api->oaChangelog();
        QVERIFY2(html.contains(QStringLiteral("<h1>Title</h1>")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("<h4>Version 2</h2>")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("<h5>Fixes</h3>")), qPrintable(html));
        QVERIFY(!html.contains(QLatin1Char('\r')));
        const Request seen = service->server().requests().last();
        QVERIFY(!seen.hasHeader("Authorization"));
        QCOMPARE(seen.header("Accept-Encoding"), QByteArray("br"));

        // The same call now meets a server error. The change signal must come again, and the error
        // text must replace the changelog loaded before.
        service->server().setFault(QStringLiteral("/data/products/lastchanges"), Fault{500, {}, 0, false, false, -1});
        api->updateOAChangelog();
        QVERIFY(changed.wait(10000));
        QCOMPARE(api->oaChangelog(), QStringLiteral("Error on loading data."));
    }

    void userData_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("userName");
        // With status 200 the name is the address if there is one, and "online" for an empty,
        // missing or unreadable one. A refused request sets no name, even though its body holds an
        // address.
        QTest::newRow("address") << 200 << QByteArray("{\"email\":\"a@example.org\"}") << "a@example.org";
        QTest::newRow("empty address") << 200 << QByteArray("{\"email\":\"\"}") << "online";
        QTest::newRow("no address") << 200 << QByteArray("{}") << "online";
        QTest::newRow("not JSON") << 200 << QByteArray("<html/>") << "online";
        QTest::newRow("refused") << 401 << QByteArray("{\"email\":\"a@example.org\"}") << "";
    }

    void userData()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, userName);
        loadDiscovery();
        service->server().route("GET", QStringLiteral("/data/user/info"),
                                [status, body](const Request &) { return Response::json(body, status); });
        QSignalSpy changed(api.get(), &APIXQJ::userNameChanged);
        api->getUserData();
        // The count rises when the service receives the request, which is before the client has
        // handled the reply, so the name cannot be checked yet.
        QTRY_COMPARE_WITH_TIMEOUT(service->server().count(QStringLiteral("/data/user/info")), 1, 10000);
        // The signal may have come while the line above was running the event loop, and wait only
        // sees later ones, so the count is checked first. The refused row expects no signal and
        // just gives the reply a moment to arrive.
        if (!userName.isEmpty())
            QVERIFY(changed.size() == 1 || changed.wait(10000));
        else
            QTest::qWait(100);
        QCOMPARE(api->userName(), userName);
        const Request seen = service->server().requests().last();
        QVERIFY(seen.hasHeader("Authorization"));
        QCOMPARE(seen.header("Accept-Encoding"), QByteArray("br"));
    }

    void torrentSessionSettings()
    {
        using sp = libtorrent::settings_pack;
        // Reads the values back from the live session, so the test sees what libtorrent really
        // uses and not what the client meant to pass.
        const sp settings = api->torrentSession()->get_settings();
        QCOMPARE(settings.get_int(sp::active_seeds), 0);
        QCOMPARE(settings.get_int(sp::seed_time_limit), 0);
        QCOMPARE(settings.get_bool(sp::announce_to_all_trackers), false);
        QCOMPARE(settings.get_bool(sp::announce_to_all_tiers), false);
        QCOMPARE(settings.get_bool(sp::rate_limit_ip_overhead), true);
        QVERIFY(settings.get_int(sp::hashing_threads) >= 1);
        // Forced in both directions, so peers without protocol encryption are turned away whether
        // they call or are called. The casts are needed because get_int returns a plain int while
        // these constants are enumerators.
        QCOMPARE(settings.get_int(sp::in_enc_policy), int(sp::pe_forced));
        QCOMPARE(settings.get_int(sp::out_enc_policy), int(sp::pe_forced));
        QCOMPARE(settings.get_int(sp::allowed_enc_level), int(sp::pe_rc4));
        QCOMPARE(settings.get_bool(sp::prefer_rc4), true);
        QCOMPARE(settings.get_bool(sp::enable_dht), false);
        QCOMPARE(settings.get_bool(sp::seeding_outgoing_connections), false);
        QCOMPARE(settings.get_bool(sp::anonymous_mode), true);
        QCOMPARE(settings.get_int(sp::unchoke_slots_limit), 0);
    }
};

// The tests need an event loop for the network but no windows, so this main creates a
// QCoreApplication and runs without a display. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstApiXqj)
#include "tst_apixqj.moc"
