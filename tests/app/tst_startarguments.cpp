// Start arguments through Backend against the test double of the maker's service: what each
// argument does to the models, what is kept while the catalogue loads, the headless wait.
#include "account/apixqj.h"
#include "account/o0keychainstore.h"
#include "account/servicesettings.h"
#include "account/signin.h"
#include "app/backend.h"
#include "app/startarguments.h"
#include "catalogue/additionalsmodel.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "platform/registry.h"
#include "tests/support/fakenotifications.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/testbrowser.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using fakeservice::FakeService;

namespace {

// A software product of the built-in uninstall-key table.
const QString kSoftware = QStringLiteral("181e290a-ae9a-4169-8a0c-510089ce5ef7");
// The letters have to stay lower case: keptArgumentsReplayInOrder() lower-cases the id a product
// reports and compares it with this text as it stands.
const QString kPackageProduct = QStringLiteral("cccccccc-0000-4000-8000-000000000001");
// The request count the test service holds for this path is how firstCall() and laterInstance()
// count update checks.
const QString swVersionPath = QStringLiteral("/data/products/swversion");

// Writes a package descriptor with one product, one component and one file entry, and hands the
// path back so that init() can store it. Only the descriptor is made; the volume it names is not
// created beside it.
QString writePackage(const QString &path)
{
    const QJsonObject file{{"title", "a"}, {"file", "Pads.zovolume"}, {"contentVersion", 1}, {"installedSize", 100}};
    const QJsonObject descriptor{{"type", "zo"},
                                 {"version", 3},
                                 {"productGuid", kPackageProduct},
                                 {"componentGuid", "cccccccc-0000-4000-8000-000000000002"},
                                 {"update", false},
                                 {"title", "Dark_Pads"},
                                 {"description", "Main_Part"},
                                 {"files", QJsonArray{file}}};
    // QFile::open() creates the file but not its folder, and the drop folder does not outlast a
    // reset of the test root.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    // QVERIFY cannot be used here, as it returns without a value from a function that has to
    // return one; qFatal ends the whole run instead.
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The file is flushed and closed when out leaves scope, so the descriptor is complete before
    // the caller uses the path.
    out.write(QJsonDocument(descriptor).toJson());
    return path;
}

// Puts the real package path in for $PKG. The rows need a placeholder because Qt Test calls a
// _data function before init(), when the package of that row is not written yet. The list is taken
// by value, so the loop changes its own copy.
QStringList substituted(QStringList arguments, const QString &package)
{
    for (QString &argument : arguments)
        argument.replace(QLatin1String("$PKG"), package);
    return arguments;
}

} // namespace

// Each row gets a fresh service, scratch root and package file from init(), and each test builds
// its own Backend with makeBackend(). The first handleArguments() call on a Backend acts as the
// program start, and the calls after it as later instances, so the tests that need a running
// program spend one call on a bare program path first.
class tst_StartArguments : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Set again by init() for each row, so the test functions may use it but the _data functions
    // may not.
    QString package;

    // Feeds the discovery document straight into the client, so that a test need not wait for it
    // to be fetched. The service has to be running, since the document is taken from it.
    std::unique_ptr<Backend> makeBackend()
    {
        auto backend = std::make_unique<Backend>();
        backend->apiXQJ()->parseDiscoveryDoc(QJsonDocument(service->discoveryDocument()).toJson());
        // The limit comes first, then the settling time. The short settling time keeps the rows
        // with an update check quick, while the limit is high enough not to cut a check off.
        backend->setStartupWaitTimes(20s, 20ms);
        return backend;
    }

    // Returns true only if the model reported ready within 15 s and holds at least one product.
    // The signal has to arrive through the event loop: wait() does not count an emission that came
    // before it was entered.
    static bool loadCatalogue(Backend &backend)
    {
        QSignalSpy ready(backend.productModel(), &ProductModel::modelReadyChanged);
        backend.productModel()->loadProducts();
        return ready.wait(15000) && backend.productModel()->products()->size() > 0;
    }

    // Call it only after loadCatalogue() has returned true: entry 0 must exist, as the result of
    // the cast is used directly.
    static QString firstProductId(Backend &backend)
    {
        return qobject_cast<ProductObject *>(backend.productModel()->products()->get(0))->productID();
    }

    // Sets both sides of the version comparison: 1.0.0 is entered as installed, and the service
    // announces either 1.1.0 or an empty list. Call it before the update link is handled,
    // otherwise the check sees the earlier state.
    void offerUpdate(bool offered)
    {
        auto key = platform::openRegistryKey(catalogue::installedStateConfig().softwareUninstallKeys.value(kSoftware));
        key->setValue(QStringLiteral("DisplayVersion"), QStringLiteral("1.0.0"));
        key->sync();
        QJsonArray versions;
        if (offered)
            versions.append(QJsonObject{{"Id", kSoftware}, {"VersionReadable", "1.1.0"}, {"MinOSWin", "6.1"}});
        service->setSoftwareVersions(versions);
    }

private slots:
    // The order matters: the reset empties the scratch root, so the package is written after it,
    // and the service is started before its address is put into the environment.
    void init()
    {
        testsupport::resetTestRoot();
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        // Set again for each row, which also takes back the address that the silent row of
        // headlessWait() puts here.
        qputenv("ORV_API_HOST", service->baseUrl().toUtf8());
        qputenv("ORV_CLIENT_ID", service->clientId().toUtf8());
        package = writePackage(testsupport::testRoot() + QStringLiteral("/drop/package.xqjinfo"));
        // Relative package paths are taken from here.
        QDir::setCurrent(testsupport::testRoot());
        // A sign-in kept from an earlier test would change the token rows, which count on none
        // being stored.
        const QString name = ServiceSettings::credentialService();
        o0keyChainStore(name, name + QStringLiteral("/API")).clearFromKeychain();
    }

    // The Backend is a local of the test function and therefore gone by now, so it does not
    // outlive the service it talks to.
    void cleanup() { service.reset(); }

    // The first call, with the catalogue not loaded: the return value, what reaches the
    // models, what is kept.
    void firstCall_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The value handleArguments() returns. In this table it is false only where an update
        // check is the sole request, so no window is wanted.
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("keptIds");
        QTest::addColumn<bool>("packageKept");
        QTest::addColumn<QString>("keptName");
        QTest::addColumn<int>("updateChecks");
        // Counts mqTokenInvalid, the answer to a token request that cannot be met.
        QTest::addColumn<int>("tokenRefusals");

        const QString prog = QStringLiteral("/opt/Orvane Raduziver/Orvane Raduziver");
        using L = QStringList;
        QTest::newRow("program path only") << L{prog} << true << L{} << false << "" << 0 << 0;
        // Each question mark starts another id, so ?a?b gives the two ids a and b.
        QTest::newRow("two ids") << L{prog, "oa-download://download?a?b"} << true << L{"a", "b"} << false << "" << 0
                                 << 0;
        QTest::newRow("two marks before one id")
            << L{prog, "oa-download://download??a"} << true << L{"a"} << false << "" << 0 << 0;
        // Without a question mark there is nothing to split off, and the whole argument is kept as
        // the id.
        QTest::newRow("no mark") << L{"oa-download://download"} << true << L{"oa-download://download"} << false << ""
                                 << 0 << 0;
        // Later instances forward their arguments with a line feed at the end, which must not
        // become part of the id.
        QTest::newRow("trailing line feed")
            << L{"oa-download://download?a\n"} << true << L{"a"} << false << "" << 0 << 0;
        // The second link replaces the ids of the first instead of adding to them: b is left, not
        // a and b.
        QTest::newRow("newer link replaces")
            << L{"oa-download://download?a", "oa-download://download?b"} << true << L{"b"} << false << "" << 0 << 0;
        // The scheme is compared exactly, so the upper-case form keeps nothing and leaves the
        // result at true.
        QTest::newRow("case matters") << L{"OA-DOWNLOAD://download?a"} << true << L{} << false << "" << 0 << 0;
        // The name goes to a place of its own and keeps its space; the list of product ids stays
        // empty.
        QTest::newRow("additionals") << L{"oa-download://additionals?Film Scoring"} << true << L{} << false
                                     << "Film Scoring" << 0 << 0;
        // The check is sent and the call returns false. In the next row a product link joins it,
        // so the result turns true although the check is still made.
        QTest::newRow("update check alone")
            << L{prog, "oa-download://update?" + kSoftware} << false << L{} << false << "" << 1 << 0;
        QTest::newRow("update check and link") << L{"oa-download://update?" + kSoftware, "oa-download://download?a"}
                                               << true << L{"a"} << false << "" << 1 << 0;
        // No sign-in is stored, so the request is refused once; the result is still true.
        QTest::newRow("token without sign-in") << L{prog, "oa-mqtoken"} << true << L{} << false << "" << 0 << 1;
        QTest::newRow("sign-in redirect at start")
            << L{prog, "oa-callback://callback/?code=c&state=s"} << true << L{} << false << "" << 0 << 0;
        QTest::newRow("package file") << L{prog, "$PKG"} << true << L{} << true << "" << 0 << 0;
        QTest::newRow("package file, line feed") << L{"$PKG\n"} << true << L{} << true << "" << 0 << 0;
        // The file exists, but only a plain path is taken as a package; the same path written as a
        // file address is not kept.
        QTest::newRow("package as file address") << L{"file://$PKG"} << true << L{} << false << "" << 0 << 0;
        // Kept as the full path: firstCall() compares it with package, not with the relative text
        // given here.
        QTest::newRow("relative package path") << L{"drop/package.xqjinfo"} << true << L{} << true << "" << 0 << 0;
        // The end of this address resembles a package path, yet it is neither kept as a package
        // nor as a product id.
        QTest::newRow("package in a redirect")
            << L{"oa-callback://callback/x/package.info"} << true << L{} << false << "" << 0 << 0;
        QTest::newRow("package on the web")
            << L{"https://example.org/package.xqjinfo"} << true << L{} << false << "" << 0 << 0;
        // A path is kept only if the file is there. The missing one is dropped without changing
        // the result.
        QTest::newRow("missing package") << L{"/nowhere/package.xqjinfo"} << true << L{} << false << "" << 0 << 0;
    }

    void firstCall()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, result);
        QFETCH(QStringList, keptIds);
        QFETCH(bool, packageKept);
        QFETCH(QString, keptName);
        QFETCH(int, updateChecks);
        QFETCH(int, tokenRefusals);

        // The service announces nothing new, so the rows with an update check end without a
        // notification to wait for.
        offerUpdate(false);
        auto backend = makeBackend();
        QSignalSpy refused(backend->apiXQJ(), &APIXQJ::mqTokenInvalid);
        QSignalSpy onTop(backend.get(), &Backend::putWindowOnTop);
        QCOMPARE(backend->handleArguments(substituted(arguments, package)), result);
        QCOMPARE(backend->keptProductIds(), keptIds);
        QCOMPARE(backend->keptPackagePath(), packageKept ? package : QString());
        QCOMPARE(backend->keptAdditionalsName(), keptName);
        // Retries, because the request may reach the service after the call has returned. A row
        // that expects 0 passes at the first look.
        QTRY_COMPARE(service->server().count(swVersionPath), updateChecks);
        QCOMPARE(refused.size(), tokenRefusals);
        QCOMPARE(onTop.size(), 0);
        // Nothing reached the catalogue while it was not loaded.
        QCOMPARE(backend->productModel()->products()->size(), 0);
        // A kept package is only remembered at this point; no scan of it may have started.
        QVERIFY(!backend->backgroundJobBusy());
    }

    // Arguments of later instances once the program runs with its catalogue.
    void laterInstance_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("detailViews");
        QTest::addColumn<int>("windowToFront");
        // Counts openBusyPopup and closeBusyPopup alike: each scan has to open the popup once and
        // close it once.
        QTest::addColumn<int>("scans");
        QTest::addColumn<int>("updateChecks");
        QTest::addColumn<int>("tokenAnswers");

        QTest::newRow("program path") << "/opt/Orvane Raduziver/Orvane Raduziver" << 0 << 0 << 0 << 0 << 0;
        // The ending line feed has to be cut off here as well, or the id would not be found in the
        // catalogue.
        QTest::newRow("product link") << "oa-download://download?$ID\n" << 1 << 1 << 0 << 0 << 0;
        // The added -x makes an id the catalogue does not hold: the window still comes to the
        // front, but no detail view opens.
        QTest::newRow("unknown product") << "oa-download://download?$ID-x" << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("package file") << "$PKG" << 1 << 1 << 1 << 0 << 0;
        // The first call accepts this very path; from a later instance it is ignored and does not
        // even raise the window.
        QTest::newRow("relative package path") << "drop/package.xqjinfo" << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("update check") << "oa-download://update?" + kSoftware << 0 << 0 << 0 << 1 << 0;
        // At start the same argument brings one refusal. From a later instance it is answered
        // neither with a token nor with a refusal.
        QTest::newRow("token request") << "oa-mqtoken" << 0 << 0 << 0 << 0 << 0;
    }

    void laterInstance()
    {
        QFETCH(QString, argument);
        QFETCH(int, detailViews);
        QFETCH(int, windowToFront);
        QFETCH(int, scans);
        QFETCH(int, updateChecks);
        QFETCH(int, tokenAnswers);

        offerUpdate(false);
        auto backend = makeBackend();
        // Uses up the start call, so that the argument under test is treated as one from a later
        // instance.
        QVERIFY(backend->handleArguments({QStringLiteral("/opt/program")}));
        QVERIFY(loadCatalogue(*backend));
        // The id is known only once the catalogue is loaded, which is why the rows carry $ID
        // instead of a real one.
        argument.replace(QLatin1String("$ID"), firstProductId(*backend)).replace(QLatin1String("$PKG"), package);

        // The spies are made after loading, so that nothing emitted while the catalogue came in is
        // counted.
        QSignalSpy detail(backend->productModel(), &ProductModel::openDetailViewFromPackageDrop);
        QSignalSpy onTop(backend.get(), &Backend::putWindowOnTop);
        QSignalSpy busy(backend.get(), &Backend::openBusyPopup);
        QSignalSpy closed(backend.get(), &Backend::closeBusyPopup);
        QSignalSpy sent(backend->apiXQJ(), &APIXQJ::mqTokenSent);
        QSignalSpy refused(backend->apiXQJ(), &APIXQJ::mqTokenInvalid);
        QSignalSpy dismissed(backend->productModel(), &ProductModel::updateNotificationDismissed);
        // True for each row here, also for the update check alone, which returns false in the
        // first call.
        QVERIFY(backend->handleArguments({argument}));
        // A scan goes on after the call returns. Closing the popup is its last step, so the counts
        // below are complete once that has been seen.
        if (scans)
            QTRY_COMPARE_WITH_TIMEOUT(closed.size(), scans, 10000);
        // With nothing new announced, a finished check shows itself through
        // updateNotificationDismissed, so this waits for the end of the check.
        if (updateChecks)
            QTRY_COMPARE_WITH_TIMEOUT(dismissed.size(), updateChecks, 10000);
        QCOMPARE(detail.size(), detailViews);
        QCOMPARE(onTop.size(), windowToFront);
        QCOMPARE(busy.size(), scans);
        QCOMPARE(service->server().count(swVersionPath), updateChecks);
        QCOMPARE(sent.size() + refused.size(), tokenAnswers);
        QVERIFY(backend->keptProductIds().isEmpty() && backend->keptPackagePath().isEmpty());
    }

    // A product link and a package file that arrive while the catalogue loads are replayed
    // when it is ready, the link first.
    void keptArgumentsReplayInOrder()
    {
        // One list for three signals, since separate spies could not show the order between them.
        // It is declared before the Backend, so it outlives the object whose signals write to it.
        QStringList events;
        QString productId;
        {
            // A Backend of its own finds out a real product id and is gone before the one under
            // test is built, which must start with an empty catalogue.
            auto probe = makeBackend();
            QVERIFY(loadCatalogue(*probe));
            productId = firstProductId(*probe);
        }
        auto backend = makeBackend();
        QVERIFY(backend->handleArguments({QStringLiteral("/opt/program")}));
        backend->productModel()->loadProducts();
        // The rest of the test relies on this state; if the catalogue were ready already, both
        // arguments would be opened at once.
        QVERIFY(backend->productModel()->modelLoading());
        // Later instances while the catalogue loads: kept, not opened.
        QVERIFY(backend->handleArguments({package}));
        // The link arrives after the package but is replayed before it, so the replay does not
        // follow the order of arrival.
        QVERIFY(backend->handleArguments({"oa-download://download?" + productId}));
        QCOMPARE(backend->keptPackagePath(), package);
        QCOMPARE(backend->keptProductIds(), QStringList{productId});

        // Connected after the arguments are kept but before the event loop runs again, so no step
        // of the replay is missed.
        connect(backend->productModel(), &ProductModel::openDetailViewFromPackageDrop, this, [&](QObject *product) {
            events << QStringLiteral("detail ") + qobject_cast<ProductObject *>(product)->productID().toLower();
        });
        connect(backend.get(), &Backend::openBusyPopup, this, [&] { events << QStringLiteral("busy"); });
        connect(backend.get(), &Backend::closeBusyPopup, this, [&] { events << QStringLiteral("done"); });
        // Four events make up the replay: the detail view of the link, then for the package the
        // popup opening, its detail view and the popup closing.
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, 15000);
        QCOMPARE(events, QStringList({"detail " + productId.toLower(), "busy", "detail " + kPackageProduct, "done"}));
        QVERIFY(backend->keptProductIds().isEmpty());
        QVERIFY(backend->keptPackagePath().isEmpty());
    }

    // The kept additionals name loads the additional downloads and then opens their view.
    void keptAdditionalsName()
    {
        // Both lists are empty on purpose: the view is asked for by name, whether or not an entry
        // matches it.
        service->setAdditionals(QJsonArray{}, QJsonArray{});
        auto backend = makeBackend();
        QVERIFY(backend->handleArguments({QStringLiteral("oa-download://additionals?Film Scoring")}));
        QSignalSpy opened(backend->additionalsModel(), &AdditionalsModel::openAdditionalViewFromName);
        QVERIFY(loadCatalogue(*backend));
        // The additional downloads are fetched after the catalogue is ready, so the signal needs a
        // wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("Film Scoring"));
        QVERIFY(backend->keptAdditionalsName().isEmpty());
        // Ready now: a later link opens the view at once.
        QVERIFY(backend->handleArguments({QStringLiteral("oa-download://additionals?Choirs")}));
        // Checked without waiting, which proves that the signal comes from within the call.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last().first().toString(), QStringLiteral("Choirs"));
    }

    // The browser's redirect counts only once the program runs: at start it is ignored, from a
    // later instance it completes the sign-in.
    void signInRedirect()
    {
        const QString name = ServiceSettings::credentialService();
        o0keyChainStore(name, name + QStringLiteral("/API")).clearFromKeychain();
        auto backend = makeBackend();
        QList<QUrl> opened;
        // Stands in for the desktop's browser: it records the address and reports success, so no
        // real browser opens.
        backend->apiXQJ()->parts().signIn.setBrowserOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        QSignalSpy status(backend->apiXQJ(), &APIXQJ::loginStatusChanged);
        backend->apiXQJ()->getDiscoveryDoc();
        // The sign-in is started only once the status has become Login, after the discovery
        // document has been fetched.
        QTRY_COMPARE_WITH_TIMEOUT(backend->apiXQJ()->loginStatus(), QStringLiteral("Login"), 10000);
        backend->apiXQJ()->login();
        QCOMPARE(opened.size(), 1);
        // Plays the browser's part against the test service and returns the redirect address that
        // carries the code.
        const QString redirect = fakeservice::followAuthorization(opened.first());
        QVERIFY(redirect.startsWith(QLatin1String("oa-callback://callback")));

        QSignalSpy success(backend->apiXQJ(), &APIXQJ::loginSuccess);
        QVERIFY(backend->handleArguments({QStringLiteral("/opt/program"), redirect}));
        // Forwarded by a later instance, with its line feed: the code is still unused.
        QVERIFY(backend->handleArguments({redirect + QLatin1Char('\n')}));
        QVERIFY(success.wait(10000));
        // A single token request shows that the redirect given at start did not spend the code.
        QCOMPARE(service->server().count(FakeService::tokenPath()), 1);
    }

    // The headless wait: bounded, settles shortly after the last outcome, and ends at once when
    // the window is wanted.
    void headlessWait_data()
    {
        // Names what ends the wait; the test sets up the service, the notifications and the timer
        // from it.
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("result");
        QTest::newRow("no update") << "none" << false;
        QTest::newRow("service silent") << "silent" << false;
        QTest::newRow("toast clicked") << "click" << true;
        QTest::newRow("toast dismissed") << "dismiss" << false;
        QTest::newRow("later instance's link") << "link" << true;
    }

    // handleArguments() blocks here while its own event loop runs, so whatever is to end the wait
    // has to be set up before the call.
    void headlessWait()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, result);
        // Far enough apart to tell the two ways of ending: at least 1500 ms if nothing answers, at
        // least 300 ms after an outcome that wants no window.
        const auto limit = 1500ms;
        const auto settle = 300ms;

        QTcpServer silent;
        if (outcome == QLatin1String("silent")) {
            // Takes the connection and never answers.
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            // Replaces the address from init() and has to be set before the Backend is built
            // below.
            qputenv("ORV_API_HOST", QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()).toUtf8());
        }
        // Only these two rows need an update on offer, as without one there is no notification to
        // click or dismiss.
        const bool toast = outcome == QLatin1String("click") || outcome == QLatin1String("dismiss");
        offerUpdate(toast);
        testsupport::FakeNotifications notifications;
        if (toast) {
            QString error;
            QVERIFY2(notifications.start(&error), qPrintable(error));
            // Queued, so that the answer is given from the event loop and not from inside the
            // emission that reports the notification.
            connect(
                &notifications, &testsupport::FakeNotifications::notified, this,
                [&](uint id) {
                    if (outcome == QLatin1String("click"))
                        notifications.invokeAction(id);
                    else
                        notifications.close(id, 2);
                },
                Qt::QueuedConnection);
        }
        auto backend = makeBackend();
        backend->setStartupWaitTimes(limit, settle);
        if (outcome == QLatin1String("link")) {
            // Fires inside the blocking call, 50 ms in and thus before the 300 ms of settling are
            // over. The Backend as context drops the timer should it be destroyed first.
            QTimer::singleShot(50ms, backend.get(), [&] {
                QVERIFY(backend->handleArguments({QStringLiteral("oa-download://download?a")}));
            });
        }
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(backend->handleArguments({QStringLiteral("/opt/program"), "oa-download://update?" + kSoftware}),
                 result);
        const auto elapsed = std::chrono::milliseconds(timer.elapsed());
        // The rows that return true get no lower bound, because a wanted window ends the wait
        // without any settling.
        if (outcome == QLatin1String("silent"))
            QVERIFY2(elapsed >= limit, qPrintable(QString::number(elapsed.count())));
        else if (!result)
            QVERIFY2(elapsed >= settle, qPrintable(QString::number(elapsed.count())));
        // Well below the update request's own 15 s time-out.
        QVERIFY2(elapsed < 12000ms, qPrintable(QString::number(elapsed.count())));
        if (toast)
            QCOMPARE(notifications.shown().size(), 1);
        // The link ends the wait, and its id is kept because the catalogue is still not loaded.
        if (outcome == QLatin1String("link"))
            QCOMPARE(backend->keptProductIds(), QStringList{QStringLiteral("a")});
    }

    // The log line of the arguments never carries the authorisation code.
    void argumentsForLog_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("logged");
        // The arguments are joined with single spaces, and a product link keeps its query.
        QTest::newRow("plain") << QStringList{"/opt/p", "oa-download://download?a"}
                               << "/opt/p oa-download://download?a";
        // Everything after the question mark goes, the state along with the code.
        QTest::newRow("redirect") << QStringList{"/opt/p", "oa-callback://callback/?code=SECRET&state=S"}
                                  << "/opt/p oa-callback://callback/?<left out>";
        // A code behind a # is cut out too, and the replacement text is then put in with a
        // question mark.
        QTest::newRow("fragment") << QStringList{"oa-callback://callback#code=SECRET"}
                                  << "oa-callback://callback?<left out>";
    }

    void argumentsForLog()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, logged);
        QCOMPARE(app::argumentsForLog(arguments), logged);
    }
};

// Supplies main() with the application object and event loop that the waits need. The moc file is
// included after it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_StartArguments)
#include "tst_startarguments.moc"
