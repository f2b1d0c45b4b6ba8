// The product model against the test double of the maker's service over real HTTP.
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include "account/apixqj.h"
#include "base/constants.h"
#include "base/drivewatcher.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/catalogueload.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "recorddump.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/testsupport.h"

using namespace fakeservice;

namespace {

// These paths serve both to aim a fault at one of the two replies and to count the requests the
// server received.
const QString infoPath = QStringLiteral("/data/products/info");
const QString licensesPath = QStringLiteral("/data/user/licenses");

// CATALOGUE_TEST_DATA must be a string literal, because it is joined to the file name at compile
// time. The golden file is read from this place and also written back to it.
QString goldenPath()
{
    return QStringLiteral(CATALOGUE_TEST_DATA "/catalogue_small.json");
}

// One product, listed in `seriesCount` series.
QByteArray oneProductCatalogue(const QString &id, const QString &type, int seriesCount = 1)
{
    // The product has one component with one file. The component id is fixed, while the product id
    // and type come from the caller.
    const QJsonObject sub{{"DisplayName", "Standard"}, {"RelatedFiles", QJsonArray{"a.zovolume"}}};
    const QJsonObject component{{"Id", "00000000-0000-4000-8000-000000000002"}, {"SubComponents", QJsonArray{sub}}};
    const QJsonObject product{{"Id", id}, {"ProductType", type}, {"Components", QJsonArray{component}}};
    QJsonArray series;
    // The series get different names, L0, L1 and so on, but each holds the same product with the
    // same id.
    for (int i = 0; i < seriesCount; ++i)
        series.append(QJsonObject{{"DisplayName", QStringLiteral("L%1").arg(i)}, {"Products", QJsonArray{product}}});
    return QJsonDocument(QJsonObject{{"Series", series}}).toJson(QJsonDocument::Compact);
}

// A catalogue large enough to be built in many slices.
CatalogueData slicedCatalogue()
{
    // The size matters: with a small catalogue the build could end before a timer gets a turn, and
    // the tests that watch or interrupt it would never see a half-built state.
    return generateCatalogue(6, 1500);
}

// The same catalogue built in one go, without the web client.
std::unique_ptr<ProductModel> builtAtOnce(const CatalogueData &data)
{
    // With no client there are no replies to wait for, so the test opens the load and hands over
    // the owned list and then the product data itself. The result is null when either parser
    // refuses its bytes, so callers must check it.
    auto whole = std::make_unique<ProductModel>(nullptr);
    whole->loadProducts();
    if (!whole->parseLicenseData(data.userLicenses) || !whole->parseProductData(data.productsInfo))
        return nullptr;
    return whole;
}

// Needs at least one product, since neither the row nor the cast is checked. The id serves as a
// probe: once a loading model can look it up, the building of records has begun.
QString firstProductId(const ProductModel &model)
{
    return qobject_cast<ProductObject *>(model.products()->get(0))->productID();
}

} // namespace

// Every row gets a fresh service, client and model from init, and cleanup takes them down again. A
// test shapes the replies through the service, by faults or a catalogue, before it starts a load,
// then spins the event loop until the model signals, and compares records, counters, signals and
// the requests the server saw. The clock and the files on disk outlive a row, so a test that
// writes outside the picture cache removes its files itself.
class TestProductModel : public QObject
{
    Q_OBJECT

private:
    // Declared in order of dependence: the client talks to the service, and the model is given the
    // client as a plain pointer.
    std::unique_ptr<FakeService> service;
    std::unique_ptr<APIXQJ> api;
    std::unique_ptr<ProductModel> model;

    // QSignalSpy::wait accepts only signals that arrive after it starts, so this relies on the
    // model becoming ready from the event loop and not inside loadProducts. Do not call it on a
    // model that is already ready: loadProducts then sends nothing, and the wait runs out its 15
    // seconds and fails.
    bool waitReady()
    {
        QSignalSpy ready(model.get(), &ProductModel::modelReadyChanged);
        model->loadProducts();
        return ready.wait(15000) && model->modelReady() && !model->modelLoading();
    }

private slots:
    // Set once for the whole run, so which products count as new does not depend on the day the
    // tests run.
    void initTestCase()
    {
        // The New rule compares purchase and release dates with the clock.
        catalogue::setClockForTesting([] { return QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC); });
    }

    // The order counts: the service is started before its address is asked for, the address is in
    // the environment before the client is created, and the client has read the discovery document
    // before the model gets it.
    void init()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        qputenv("ORV_API_HOST", service->baseUrl().toUtf8());
        api = std::make_unique<APIXQJ>();
        // The return value is false on success, hence the negation.
        QVERIFY(!api->parseDiscoveryDoc(QJsonDocument(service->discoveryDocument()).toJson()));
        model = std::make_unique<ProductModel>(api.get());
        // Pictures left by an earlier row would suppress the requests that the picture test
        // counts.
        QDir(imageCachePath()).removeRecursively();
    }

    void cleanup()
    {
        // The users go before what they use. Without this, the first assignment in the next init
        // would destroy the old service while the old client and model still exist.
        model.reset();
        api.reset();
        service.reset();
    }

    void bothReplyOrdersGiveTheSameRecords_data();
    void bothReplyOrdersGiveTheSameRecords();
    void failedLoad_data();
    void failedLoad();
    void secondLoadSendsNothing();
    void refreshKeepsRecords();
    void abandonedLoadIsNotCounted();
    void driveEvents();
    void pictureCache_data();
    void pictureCache();
    void changelogRequests();
    void betaCacheOnLoad();
    void slicedLoadMatchesWholeBuild();
    void interruptedBuild_data();
    void interruptedBuild();
};

void TestProductModel::bothReplyOrdersGiveTheSameRecords_data()
{
    // The column names the reply that is held back, so slowing the product data makes the owned
    // list arrive first.
    QTest::addColumn<QString>("slowPath");
    QTest::newRow("owned list first") << infoPath;
    QTest::newRow("product data first") << licensesPath;
}

void TestProductModel::bothReplyOrdersGiveTheSameRecords()
{
    QFETCH(QString, slowPath);
    Fault slow;
    slow.delayMs = 300;
    service->server().setFault(slowPath, slow);
    QSignalSpy loading(model.get(), &ProductModel::modelLoadingChanged);
    QVERIFY(waitReady());
    // One change to loading and one back; a third would mean that the second reply reopened the
    // load.
    QCOMPARE(loading.count(), 2);

    const QList<Request> requests = service->server().requests();
    int info = 0, licenses = 0;
    for (const Request &r : requests) {
        if (r.path == infoPath) {
            ++info;
            // The product data is fetched without the user's token, while the owned list needs it.
            QVERIFY(!r.hasHeader("Authorization"));
            QCOMPARE(r.header("Accept-Encoding"), QByteArray("br"));
        } else if (r.path == licensesPath) {
            ++licenses;
            QVERIFY(r.header("Authorization").startsWith("Bearer"));
        }
    }
    // Whichever reply comes first, neither may be asked for again.
    QCOMPARE(info, 1);
    QCOMPARE(licenses, 1);

    const QJsonArray products = dumpProducts(model->products());
    const QByteArray dump = QJsonDocument(products).toJson(QJsonDocument::Compact);
    // With this variable set the test records instead of comparing. Each of the two rows writes
    // the file and is then skipped, so the second row's records remain and a difference between
    // the two reply orders goes unnoticed until the next normal run.
    if (qEnvironmentVariableIsSet("ORV_WRITE_GOLDEN")) {
        // One product a line, so that a change shows as a change of that product.
        QFile out(goldenPath());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[\n");
        for (qsizetype i = 0; i < products.size(); ++i) {
            out.write(QJsonDocument(products.at(i).toObject()).toJson(QJsonDocument::Compact));
            // The last product gets no comma, so the file as a whole stays a valid JSON array:
            // three products give two commas.
            out.write(i + 1 < products.size() ? ",\n" : "\n");
        }
        out.write("]\n");
        QSKIP("golden file written");
    }
    QFile golden(goldenPath());
    QVERIFY(golden.open(QIODevice::ReadOnly));
    // A golden file that does not parse gives an empty array and fails at the size check.
    const QJsonArray expected = QJsonDocument::fromJson(golden.readAll()).array();
    // The dump is parsed back from text, so both sides have been through the same conversion
    // before they are compared.
    const QJsonArray actual = QJsonDocument::fromJson(dump).array();
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        // Only a product that differs is turned into indented text, which makes the failure
        // message readable.
        if (actual.at(i) != expected.at(i)) {
            const QByteArray a = QJsonDocument(actual.at(i).toObject()).toJson();
            const QByteArray e = QJsonDocument(expected.at(i).toObject()).toJson();
            QCOMPARE(a, e);
        }
    }
    // The golden file covers the records, not the counters; this catches counters that were never
    // worked out.
    QVERIFY(model->newCounter() + model->notInstCounter() + model->instCounter() > 0);
}

// Each row breaks one of the two replies and leaves the other whole, so the test covers a failure
// on either side of the load.
void TestProductModel::failedLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("cutBrotli");
    QTest::newRow("owned list fails") << licensesPath << 500 << QByteArray() << false;
    QTest::newRow("product data fails") << infoPath << 503 << QByteArray() << false;
    // In this row and the next the request itself succeeds, and only the form of the content is
    // wrong: a page instead of JSON, and an object where an array is needed.
    QTest::newRow("product data is a page") << infoPath << 200 << QByteArray("<html>maintenance</html>") << false;
    QTest::newRow("owned list is an object") << licensesPath << 200 << QByteArray("{\"error\":\"busy\"}") << false;
    QTest::newRow("owned list's Brotli body cut short") << licensesPath << 0 << QByteArray() << true;
    QTest::newRow("product data's Brotli body cut short") << infoPath << 0 << QByteArray() << true;
    // What was decoded before the cut is a whole JSON array; the body is still not whole.
    QByteArray spaced("[]");
    // A fixed start value gives the same bytes on every run. The top two bits of the state, 0 to
    // 3, pick one of four whitespace characters: the first step gives 7806831264735756412, whose
    // top bits are 1, so a newline follows the brackets. Such random whitespace carries about two
    // bits a character and packs down to roughly 50000 bytes, so the brackets are decoded long
    // before the cut. Overflow of the unsigned state simply wraps.
    quint64 state = 1;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        spaced += " \n\t\r"[state >> 62];
    }
    QTest::newRow("owned list's Brotli body cut after its array") << licensesPath << 200 << spaced << true;
}

void TestProductModel::failedLoad()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, cutBrotli);
    Fault fault;
    fault.status = status;
    fault.body = body;
    fault.corruptBrotli = cutBrotli;
    service->server().setFault(path, fault);
    // The spies exist before the load starts, so no signal can slip past them.
    QSignalSpy popup(model.get(), &ProductModel::openCustomPopup);
    QSignalSpy ready(model.get(), &ProductModel::modelReadyChanged);
    model->loadProducts();
    QVERIFY(popup.wait(15000));
    QCOMPARE(popup.at(0).at(0).toString(),
             QStringLiteral("There was an error on getting the data from the server. Please try logging in again."));
    QVERIFY(!model->modelReady());
    QVERIFY(!model->modelLoading()); // the user can load again
    // No part of the reply that did arrive may show up in the list.
    QCOMPARE(model->products()->size(), 0);
    QTest::qWait(400); // the other reply of the failed load comes and goes
    // The late reply must neither complete the failed load nor raise a second message.
    QCOMPARE(ready.count(), 0);
    QCOMPARE(popup.count(), 1);

    // The same model is used again: a failure must leave nothing behind that blocks or spoils the
    // next load.
    service->server().clearFaults();
    QVERIFY(waitReady());
    QVERIFY(model->products()->size() > 0);
}

void TestProductModel::secondLoadSendsNothing()
{
    Fault slow;
    // The delay keeps the first load open while the second call is made, so the calls cover both
    // cases: one during a load, and one more once the model is ready.
    slow.delayMs = 200;
    service->server().setFault(infoPath, slow);
    QSignalSpy ready(model.get(), &ProductModel::modelReadyChanged);
    model->loadProducts();
    model->loadProducts();
    QVERIFY(ready.wait(15000));
    model->loadProducts();
    // Gives an unwanted request time to reach the server before the count.
    QTest::qWait(50);
    QCOMPARE(service->server().count(infoPath), 1);
    QCOMPARE(service->server().count(licensesPath), 1);
    QCOMPARE(ready.count(), 1);
}

// A refresh has to update the existing records in place. Anything that holds a pointer or an
// object id, or shows the list, then keeps its position.
void TestProductModel::refreshKeepsRecords()
{
    QVERIFY(waitReady());
    const int size = model->products()->size();
    // A QPointer becomes null when its object is destroyed. A plain pointer could match by chance
    // if a new record were created at the old address.
    QList<QPointer<QObject>> records;
    QStringList objectIds;
    for (QObject *object : model->products()->objects()) {
        records.append(object);
        objectIds.append(qobject_cast<ProductObject *>(object)->objectID());
    }
    QSignalSpy reset(model->products(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model->products(), &QAbstractItemModel::rowsInserted);
    QSignalSpy ready(model.get(), &ProductModel::modelReadyChanged);
    model->refreshModel();
    // Loading is reported at once, before the event loop runs.
    QVERIFY(model->modelLoading());
    QVERIFY(ready.wait(15000));
    // One request for the first load and one for the refresh.
    QCOMPARE(service->server().count(infoPath), 2);
    QCOMPARE(model->products()->size(), size);
    for (int i = 0; i < size; ++i) {
        QCOMPARE(model->products()->get(i), records.at(i).data());
        QCOMPARE(qobject_cast<ProductObject *>(model->products()->get(i))->objectID(), objectIds.at(i));
    }
    // The same objects could also be taken out and put back; these counts rule that out.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 0);
}

void TestProductModel::abandonedLoadIsNotCounted()
{
    Fault slow;
    slow.delayMs = 300;
    service->server().setFault(infoPath, slow);
    service->server().setFault(licensesPath, slow);
    QSignalSpy popup(model.get(), &ProductModel::openCustomPopup);
    QSignalSpy ready(model.get(), &ProductModel::modelReadyChanged);
    model->loadProducts();
    // Long enough for the requests to go out, while their replies are still held back for 300 ms.
    QTest::qWait(50);
    model->clearModel(); // the user logs out while the catalogue loads...
    service->server().clearFaults();
    model->loadProducts(); // ...and in again
    QVERIFY(ready.wait(15000));
    // Longer than the delay of the first load, so its replies would have arrived by now if
    // anything still listened for them.
    QTest::qWait(500);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(popup.count(), 0);
    QVERIFY(model->modelReady());
    const int size = model->products()->size();
    QVERIFY(size > 0);
    // The lookups must agree with the list after the clearing: an unknown object id gives -1, and
    // the first product is found at row 0 and as the same object.
    QCOMPARE(model->getProductIndexFromOID(QStringLiteral("{nothing}")), -1);
    auto *first = qobject_cast<ProductObject *>(model->products()->get(0));
    QCOMPARE(model->getProductIndexFromOID(first->objectID()), 0);
    QCOMPARE(model->getProductFromGuid(first->productID()), first);
}

// The watcher is found among the model's children and its signals are emitted by hand, so no real
// drive is needed. The test needs a catalogue with at least two products.
void TestProductModel::driveEvents()
{
    auto *watcher = model->findChild<DriveWatcher *>();
    QVERIFY(watcher);
    QVERIFY(waitReady());
    auto *idle = qobject_cast<ProductObject *>(model->products()->get(0));
    auto *busy = qobject_cast<ProductObject *>(model->products()->get(1));
    // The status the load worked out. The test then sets Installed by hand, so a new evaluation
    // shows as a return to this value.
    const StatusCodes::Value idleStatus = idle->status();
    idle->setStatus(StatusCodes::Installed);
    busy->setStatus(StatusCodes::Installed);
    // This is what marks the product as having a running task; its status alone would not.
    busy->setDownloadStatus(StatusCodes::Downloading);

    // Not ready (a failed refresh): a drive event changes nothing.
    Fault fail;
    fail.status = 500;
    service->server().setFault(licensesPath, fail);
    QSignalSpy popup(model.get(), &ProductModel::openCustomPopup);
    model->refreshModel();
    QVERIFY(popup.wait(15000));
    QVERIFY(!model->modelReady());
    emit watcher->driveConnected();
    // Still the value set by hand, so nothing was evaluated.
    QCOMPARE(idle->status(), StatusCodes::Installed);

    // Ready: every product without a running task is evaluated again, counters once.
    service->server().clearFaults();
    QVERIFY(waitReady());
    idle->setStatus(StatusCodes::Installed);
    busy->setStatus(StatusCodes::Installed); // the end of a load evaluates every product
    // Created after the load, so it counts only what the drive event causes.
    QSignalSpy counted(model.get(), &ProductModel::updateProductView);
    emit watcher->driveDisconnected();
    QCOMPARE(idle->status(), idleStatus);
    // The download status set at the start still holds, so the evaluation passes this product
    // over.
    QCOMPARE(busy->status(), StatusCodes::Installed);
    QCOMPARE(counted.count(), 1);
}

// "cached" lists the files placed in the cache before the load, and "requested" the ones the
// server must then be asked for, each by its ending.
void TestProductModel::pictureCache_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("seriesCount");
    QTest::addColumn<QStringList>("cached");
    QTest::addColumn<QStringList>("requested");
    QTest::newRow("library, none cached")
        << "LibraryTypeXY" << 1 << QStringList{} << QStringList{"_thumbnail.jpg", "_hero.jpg"};
    // One missing picture is enough for both to be fetched again, including the one already there.
    QTest::newRow("library, thumbnail cached")
        << "LibraryTypeXY" << 1 << QStringList{"_thumbnail.jpg"} << QStringList{"_thumbnail.jpg", "_hero.jpg"};
    QTest::newRow("library, both cached")
        << "LibraryTypeXY" << 1 << QStringList{"_thumbnail.jpg", "_hero.jpg"} << QStringList{};
    // This type has only its thumbnail fetched, so a cached thumbnail means no request at all.
    QTest::newRow("zo library, none cached") << "LibraryTypeZ" << 1 << QStringList{} << QStringList{"_thumbnail.jpg"};
    QTest::newRow("zo library, thumbnail cached")
        << "LibraryTypeZ" << 1 << QStringList{"_thumbnail.jpg"} << QStringList{};
    // Each picture once per load, however many series list the product.
    QTest::newRow("library in three series")
        << "LibraryTypeXY" << 3 << QStringList{} << QStringList{"_thumbnail.jpg", "_hero.jpg"};
}

void TestProductModel::pictureCache()
{
    QFETCH(QString, type);
    QFETCH(int, seriesCount);
    QFETCH(QStringList, cached);
    QFETCH(QStringList, requested);
    const QString id = QStringLiteral("0000000a-0000-4000-8000-000000000001");
    CatalogueData data;
    data.productsInfo = oneProductCatalogue(id, type, seriesCount);
    data.userLicenses = "[]";
    service->setCatalogue(data);
    QVERIFY(QDir().mkpath(imageCachePath()));
    // The content is not a real picture; that the file exists is enough for it to count as cached.
    for (const QString &suffix : cached) {
        QFile file(imageCachePath() + id + suffix);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }

    QVERIFY(waitReady());
    auto *product = model->getProductFromGuid(id);
    QVERIFY(product);
    // Pictures arrive after the model is ready, so they need a wait of their own. When nothing is
    // to be requested, the cached file must be in use without one.
    if (!requested.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(!product->image().isEmpty(), 10000);
    if (requested.contains(QStringLiteral("_hero.jpg")))
        QTRY_VERIFY_WITH_TIMEOUT(!product->imageWide().isEmpty(), 10000);
    // Leaves time for a request too many to show up.
    QTest::qWait(100);
    QStringList asked;
    for (const Request &r : service->server().requests()) {
        // Cuts off the folder and the product id, 11 and 36 characters, so that only an ending
        // such as _hero.jpg remains.
        if (r.path.startsWith(QStringLiteral("/images/v4/")))
            asked.append(r.path.mid(QStringLiteral("/images/v4/").size() + id.size()));
    }
    // The pictures may be asked for in either order. Sorting keeps duplicates, so a picture
    // fetched twice still fails the comparison.
    asked.sort();
    requested.sort();
    QCOMPARE(asked, requested);
    // Even a picture that was just downloaded is shown from the cache and not from its web
    // address.
    QCOMPARE(product->image(), QUrl::fromLocalFile(imageCachePath() + id + "_thumbnail.jpg").toString());
    QVERIFY(QFile::exists(imageCachePath() + id + "_thumbnail.jpg"));
    // A ZO library shows the series picture built into the program, a JPEG.
    if (type == QLatin1String("LibraryTypeZ")) {
        QCOMPARE(product->imageWide(), QStringLiteral("qrc:/img/productpictures/ZO_Series_Hero.jpg"));
        QImageReader picture(QStringLiteral(":/img/productpictures/ZO_Series_Hero.jpg"));
        QCOMPARE(picture.format(), QByteArray("jpeg"));
        // Decoding needs Qt's JPEG plugin at run time, so this checks more than the format name.
        QVERIFY(!picture.read().isNull());
    }
}

void TestProductModel::changelogRequests()
{
    QVERIFY(waitReady());
    auto *product = qobject_cast<ProductObject *>(model->products()->get(0));
    // The headings come out two levels lower: two signs become h4 and three become h5.
    service->setChangelog(product->productID(), QStringLiteral("## 2.0\n- New articulations\n### Fixes\n- Clicks"));
    model->updateProductChangelog(product);
    model->updateProductChangelog(product);
    QTRY_VERIFY_WITH_TIMEOUT(!product->changelog().isEmpty(), 10000);
    QVERIFY(product->changelog().contains(QStringLiteral("<h4>2.0")));
    QVERIFY(product->changelog().contains(QStringLiteral("<h5>Fixes")));
    model->updateProductChangelog(product);
    QTest::qWait(50);
    // Of the three calls, two were made before the text was there and one after it. Together they
    // may cost exactly two requests.
    QCOMPARE(service->server().count(QStringLiteral("/data/products/changelog")), 2);
}

// A load adds the beta products whose content is still on disk, with their installed state.
void TestProductModel::betaCacheOnLoad()
{
    const QString productId = QStringLiteral("cccccccc-0000-4000-8000-000000000009");
    const QString componentId = QStringLiteral("cccccccc-0000-4000-8000-00000000000a");
    const QString content = testsupport::testRoot() + QStringLiteral("/beta content");
    QDir().mkpath(content);
    QDir().mkpath(betaCachePath());
    QDir().mkpath(QFileInfo(userDatabasePath()).path());
    // As the checks sit in a lambda, a failed open ends only that write and marks the test as
    // failed. The folders must exist beforehand.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // This is the file the descriptor names. With it in place the product counts as installed.
    write(content + QStringLiteral("/Hall.tal"), "x");
    // The descriptor holds no location; the database entry under the product id is what leads to
    // the folder.
    write(userDatabasePath(), QJsonDocument(QJsonObject{{productId, content}}).toJson());
    const QJsonObject descriptor{
        {"type", "roompack"},       {"version", 4},
        {"productGuid", productId}, {"componentGuid", componentId},
        {"title", "Beta_Hall"},     {"files", QJsonArray{QJsonObject{{"title", "a"}, {"file", "Hall.tal"}}}}};
    write(betaCachePath() + componentId + QStringLiteral(".xqjinfo"), QJsonDocument(descriptor).toJson());

    QVERIFY(waitReady());
    ProductObject *product = model->getProductFromGuid(productId);
    QVERIFY(product);
    QVERIFY(product->isBetaProduct());
    QCOMPARE(product->status(), StatusCodes::Installed);
    const int size = model->products()->size();

    // A refresh reads the cache no more: a descriptor added since stays out.
    QJsonObject later = descriptor;
    later.insert("productGuid", "cccccccc-0000-4000-8000-00000000000b");
    later.insert("componentGuid", "cccccccc-0000-4000-8000-00000000000c");
    write(betaCachePath() + QStringLiteral("later.xqjinfo"), QJsonDocument(later).toJson());
    write(userDatabasePath(),
          QJsonDocument(QJsonObject{{productId, content}, {later.value("productGuid").toString(), content}}).toJson());
    QSignalSpy ready(model.get(), &ProductModel::modelReadyChanged);
    model->refreshModel();
    QVERIFY(ready.wait(15000));
    QCOMPARE(model->products()->size(), size);
    QVERIFY(!model->getProductFromGuid(later.value("productGuid").toString()));

    // init clears only the picture cache, so these files would add a beta product to the loads of
    // later tests.
    QDir(betaCachePath()).removeRecursively();
    QFile::remove(userDatabasePath());
}

// What the model's load leaves, beside what building the same bytes in one go leaves; and
// the event loop gets its turns while the records are built and while they are evaluated.
void TestProductModel::slicedLoadMatchesWholeBuild()
{
    const CatalogueData data = slicedCatalogue();
    service->setCatalogue(data);
    const std::unique_ptr<ProductModel> whole = builtAtOnce(data);
    QVERIFY(whole);
    const QString firstId = firstProductId(*whole);
    // A very short slice makes the load hand control back often, which gives the timer below its
    // turns.
    model->parts().load.setSliceMs(1);

    // A main-thread timer: its turns while records exist but are not in the list yet, and
    // while they are in the list but the load still runs.
    int turnsWhileBuilding = 0, turnsWhileEvaluating = 0;
    QTimer ticker;
    // An interval of zero fires on every pass of the event loop, so each pause in the load can be
    // seen.
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (!model->modelLoading())
            return;
        // The lookup already finds the first product while the list is still empty: records are
        // being built but have not been published.
        if (model->products()->size() == 0 && model->getProductFromGuid(firstId))
            ++turnsWhileBuilding;
        else if (model->products()->size() > 0)
            ++turnsWhileEvaluating;
    });
    QSignalSpy loading(model.get(), &ProductModel::modelLoadingChanged);
    QSignalSpy inserted(model->products(), &QAbstractItemModel::rowsInserted);
    QSignalSpy counted(model.get(), &ProductModel::updateProductView);
    ticker.start();
    QVERIFY(waitReady());
    ticker.stop();
    // More than one turn means that the build paused at least twice and was not merely started
    // late.
    QVERIFY(turnsWhileBuilding > 1);
    QVERIFY(turnsWhileEvaluating > 0);

    QCOMPARE(loading.count(), 2);
    // The finished records enter the list in a single insertion, not one for each slice.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(model->products()->size(), whole->products()->size());
    QCOMPARE(model->productLineFilter(), whole->productLineFilter());
    const QJsonArray sliced = dumpProducts(model->products());
    const QJsonArray atOnce = dumpProducts(whole->products());
    // The sizes were found equal above, so an index into one array is valid in the other.
    for (qsizetype i = 0; i < atOnce.size(); ++i) {
        if (sliced.at(i) != atOnce.at(i))
            QCOMPARE(QJsonDocument(sliced.at(i).toObject()).toJson(), QJsonDocument(atOnce.at(i).toObject()).toJson());
    }
    // The counters are not part of the dumped records, so they are compared on their own.
    const auto counters = [](const ProductModel &m) {
        return QList<int>{m.newCounter(),     m.updateCounter(),      m.instCounter(),
                          m.notInstCounter(), m.notInstLibsCounter(), m.hiddenCount()};
    };
    QCOMPARE(counters(*model), counters(*whole));
    // Lookup and list must hold the same object, not two records with the same id.
    for (QObject *object : model->products()->objects())
        QCOMPARE(model->getProductFromGuid(qobject_cast<ProductObject *>(object)->productID()), object);
}

// Signing out or starting a new load while the records are being built drops the half-built
// load: it never becomes ready, none of its records is left in the lookups, and the next load
// comes in full.
void TestProductModel::interruptedBuild_data()
{
    QTest::addColumn<bool>("signOut");
    QTest::newRow("sign-out, then sign-in") << true;
    QTest::newRow("refresh") << false;
}

void TestProductModel::interruptedBuild()
{
    QFETCH(bool, signOut);
    const CatalogueData data = slicedCatalogue();
    service->setCatalogue(data);
    const std::unique_ptr<ProductModel> whole = builtAtOnce(data);
    QVERIFY(whole);
    const QString firstId = firstProductId(*whole);

    QSignalSpy ready(model.get(), &ProductModel::modelReadyChanged);
    bool interrupted = false;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] {
        // The same probe as in the sliced load: act once, and only while records exist that are
        // not yet in the list.
        if (interrupted || model->products()->size() != 0 || !model->getProductFromGuid(firstId))
            return;
        // Set before the call, so that later ticks leave the new load alone.
        interrupted = true;
        if (signOut)
            model->clearModel();
        else
            model->refreshModel();
    });
    ticker.start();
    model->loadProducts();
    QTRY_VERIFY_WITH_TIMEOUT(interrupted, 15000);
    ticker.stop();
    if (signOut) {
        // Signing out must empty the lookups at once, not when the next load comes.
        QVERIFY(!model->getProductFromGuid(firstId));
        // Gives slices of the dropped load a chance to run, if any were still queued.
        QTest::qWait(200);
        QCOMPARE(ready.count(), 0);
        QVERIFY(waitReady());
    } else {
        // The refresh has already started the new load, so there is nothing to call, only its end
        // to wait for.
        QVERIFY(ready.wait(15000));
    }
    // One signal in total: the dropped load never reports itself as ready.
    QCOMPARE(ready.count(), 1);
    QCOMPARE(model->products()->size(), whole->products()->size());
    for (int row = 0; row < model->products()->size(); ++row) {
        auto *product = qobject_cast<ProductObject *>(model->products()->get(row));
        QCOMPARE(model->getProductFromGuid(product->productID()), product);
        for (QObject *component : product->components()->objects()) {
            const QString compId = qobject_cast<ComponentObject *>(component)->compID();
            // Looked up exactly where the load in one go looks it up.
            QCOMPARE(model->getCompFromGuid(compId) == component, whole->getCompFromGuid(compId) != nullptr);
        }
    }
}

// Written by hand because the locale has to be set before any test runs. The names are in place
// before the first path is worked out. The exit code is zero only when no test failed.
int main(int argc, char **argv)
{
    // Size texts of the golden file are in the C locale, whatever the machine's.
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("XQJ"));
    app.setApplicationName(QStringLiteral("Orvane Raduziver"));
    TestProductModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_productmodel.moc"
