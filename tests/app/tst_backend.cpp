#include "account/apixqj.h"
#include "app/backend.h"
#include "app/eula.h"
#include "base/constants.h"
#include "base/playersettings.h"
#include "catalogue/additionalsmodel.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "tasks/dorico/doricomodel.h"
#include "tasks/elicenser/elicenserlibmodel.h"
#include "tasks/elicenser/elicenserlibobject.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/taskfactory.h"
#include "tests/support/faketask.h"
#include "tests/support/testsupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// How Backend creates and wires its models, and its own small actions.
class tst_Backend : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        testsupport::resetTestRoot();
        QSettings().clear();
    }

    void createsItsModelsAsChildren()
    {
        Backend backend;
        QVERIFY(backend.apiXQJ());
        QCOMPARE(backend.apiXQJ()->parent(), &backend);
        // The web API client comes first: the models use it from their constructors on.
        const QObjectList order{backend.apiXQJ(),        backend.additionalsModel(),  backend.doricoModel(),
                                backend.downloadModel(), backend.elicenserLibModel(), backend.productModel()};
        QCOMPARE(backend.children().mid(0, order.size()), order);
        const QMetaObject *meta = backend.metaObject();
        for (const char *name :
             {"apiXQJ", "additionalsModel", "doricoModel", "downloadModel", "elicenserLibModel", "productModel"}) {
            const QMetaProperty property = meta->property(meta->indexOfProperty(name));
            QVERIFY2(property.isValid() && !property.isWritable(), name);
            QCOMPARE(property.notifySignal().name(), QByteArray(name) + "Changed");
        }
        QCOMPARE(meta->property(meta->indexOfProperty("additionalsModel")).read(&backend).value<AdditionalsModel *>(),
                 backend.additionalsModel());
        // The task list can make tasks, and the cache folders exist.
        QVERIFY(backend.downloadModel()->parts().factories.taskFactory());
        QVERIFY(QFileInfo(imageCachePath()).isDir());
        QVERIFY(QFileInfo(downloadCachePath()).isDir());
    }

    // Deleted old-format library folders rebuild the players' content-folder lists from the
    // installed products (none here: the lists end up empty).
    void deletedOldLibrariesRebuildPlayerLists()
    {
        Backend backend;
        const QString folder = testsupport::testRoot() + QStringLiteral("/Kalrion");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(addKalrionVolumeScanPath(folder));
        QCOMPARE(readKalrionVolumeScanPaths().size(), 1);
        emit backend.elicenserLibModel()->elicenserLibsDeleted();
        QCOMPARE(readKalrionVolumeScanPaths(), QStringList());
    }

    void tasksAskTheCatalogueForItsRecords()
    {
        // Loaded products are looked up by the catalogue's own index (tested with the catalogue);
        // here: the answers come from the product model, and an unknown id gives null.
        Backend backend;
        DownloadModel *tasks = backend.downloadModel();
        QCOMPARE(emit tasks->requestProducts(), backend.productModel()->products());
        QCOMPARE(emit backend.doricoModel()->requestProducts(), backend.productModel()->products());
        QCOMPARE(emit tasks->requestProductObject(QStringLiteral("ffffffff-0000-4000-8000-000000000000")),
                 static_cast<ProductObject *>(nullptr));
    }

    // The task list's own questions to the catalogue (bulk figures, product actions) reach the
    // product model, which Backend makes after the task list.
    void taskListSeesTheProductModel()
    {
        Backend backend;
        auto *product = new ProductObject;
        product->setEnabled(1);
        backend.productModel()->products()->add(product);
        backend.downloadModel()->checkBulkTaskPossible();
        QCOMPARE(backend.downloadModel()->bulkSelectedCount(), QStringLiteral("1 product selected"));
    }

    // Sign-out: every task is cancelled first, then the lists are emptied, the products last.
    void signOutCancelsThenResetsInOrder()
    {
        // Outlives the backend, whose lists report their end too.
        QStringList events;
        Backend backend;
        auto *factory = new FakeTaskFactory;
        backend.downloadModel()->parts().factories.setTaskFactory(std::unique_ptr<TaskFactory>(factory));
        auto *product = new ProductObject;
        backend.productModel()->products()->add(product);
        backend.additionalsModel()->additionals()->add(new QObject);
        backend.elicenserLibModel()->eliViewModel()->add(new ElicenserLibObject);
        // Two installs: the first runs, the second waits in its lane.
        TaskRequest request;
        request.origin = TaskOrigin::LibInstall;
        request.product = product;
        QPointer<DownloadWrapper> running = backend.downloadModel()->parts().factories.addTask(request);
        QPointer<DownloadWrapper> queued = backend.downloadModel()->parts().factories.addTask(request);
        QVERIFY(running && queued);
        QVERIFY(running->running());

        connect(queued, &DownloadWrapper::cancelled, this, [&] { events << QStringLiteral("cancelled"); });
        const auto record = [&](ObjectModel *list, const QString &name) {
            connect(list, &QAbstractItemModel::modelAboutToBeReset, this, [&events, name] { events << name; });
        };
        record(backend.additionalsModel()->additionals(), QStringLiteral("additionals"));
        record(backend.downloadModel()->downloads(), QStringLiteral("tasks"));
        record(backend.elicenserLibModel()->eliViewModel(), QStringLiteral("old libraries"));
        record(backend.productModel()->products(), QStringLiteral("products"));

        emit backend.apiXQJ()->logoutSuccess();
        QCOMPARE(events, QStringList({"cancelled", "additionals", "tasks", "old libraries", "products"}));
        QCOMPARE(backend.elicenserLibModel()->eliViewModel()->size(), 0);
        QCOMPARE(backend.productModel()->products()->size(), 0);
        QCOMPARE(backend.downloadModel()->downloads()->size(), 0);
        QCOMPARE(backend.additionalsModel()->additionals()->size(), 0);
        QTRY_VERIFY(running.isNull());
        QTRY_VERIFY(queued.isNull());
    }

    // A task that still works when the user signs out ends first and is destroyed after; the
    // products it pointed at are gone by then and it no longer reaches them.
    void signOutWhileATaskWorks()
    {
        Backend backend;
        auto *factory = new FakeTaskFactory;
        factory->withJobs = true;
        backend.downloadModel()->parts().factories.setTaskFactory(std::unique_ptr<TaskFactory>(factory));
        QPointer<ProductObject> product = new ProductObject;
        backend.productModel()->products()->add(product);
        TaskRequest request;
        request.origin = TaskOrigin::TorrentDownload;
        request.product = product;
        QPointer<DownloadWrapper> task = backend.downloadModel()->parts().factories.addTask(request);
        QVERIFY(task && task->running());
        auto *fake = static_cast<FakeTask *>(task.data());
        QTRY_VERIFY(fake->jobRunning());

        emit backend.apiXQJ()->logoutSuccess();
        QVERIFY(product.isNull());
        // Asked to stop, still alive until its job has ended, and no longer holding the product.
        QVERIFY(!task.isNull());
        QVERIFY(fake->stopCount >= 1);
        QCOMPARE(task->product(), static_cast<ProductObject *>(nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(task.isNull(), 10000);
    }

    void usageDataConsent()
    {
        setUsageDataCollectionEnabled(true);
        Backend backend;
        QVERIFY(backend.gdprAccepted());
        QSignalSpy changed(&backend, &Backend::gdprAcceptedChanged);
        // The same value writes nothing: the player's setting changed elsewhere stays.
        setUsageDataCollectionEnabled(false);
        backend.setGdprAccepted(true);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!isUsageDataCollectionEnabled());
        backend.setGdprAccepted(false);
        QCOMPARE(changed.size(), 1);
        backend.setGdprAccepted(true);
        QCOMPARE(changed.size(), 2);
        QVERIFY(isUsageDataCollectionEnabled());
    }

    void debugModeNeedsTheMarkerFile()
    {
        Backend backend;
        QSignalSpy changed(&backend, &Backend::debugModeChanged);
        QSignalSpy loading(backend.productModel(), &ProductModel::modelLoadingChanged);
        backend.setDebugMode(true);
        QVERIFY(!backend.debugMode());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(loading.size(), 0);

        writeFile(debugMarkerPath(), "{}");
        backend.setDebugMode(true);
        QVERIFY(backend.debugMode());
        QVERIFY(backend.productModel()->debugMode());
        QCOMPARE(changed.size(), 1);
        // Each change reloads the catalogue.
        QCOMPARE(loading.size(), 1);
        QVERIFY(backend.productModel()->modelLoading());
        backend.setDebugMode(true);
        QCOMPARE(changed.size(), 1);
        backend.setDebugMode(false);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!backend.productModel()->debugMode());
    }

    void clipboard()
    {
        Backend backend;
        backend.copyTextToClipboard(QStringLiteral("oa-download://download?abc"));
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
                 QStringLiteral("oa-download://download?abc"));
    }

    // The same text with either line end gives one hash; any change of the text another.
    void eulaHash_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("CRLF and LF") << QByteArray("Terms\r\nof use\r\n") << QByteArray("Terms\nof use\n") << true;
        QTest::newRow("one word changed") << QByteArray("Terms\nof use\n") << QByteArray("Terms\nof abuse\n") << false;
        QTest::newRow("line end added") << QByteArray("Terms\nof use") << QByteArray("Terms\nof use\n") << false;
        QTest::newRow("lone CR stays") << QByteArray("Terms\rof use") << QByteArray("Terms\nof use") << false;
    }

    void eulaHash()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        const QString pathA = testsupport::testRoot() + QStringLiteral("/a.txt");
        const QString pathB = testsupport::testRoot() + QStringLiteral("/b.txt");
        writeFile(pathA, a);
        writeFile(pathB, b);
        const auto eulaA = app::readEula(pathA);
        const auto eulaB = app::readEula(pathB);
        QVERIFY(eulaA && eulaB);
        QCOMPARE(eulaA->hash == eulaB->hash, same);
        QCOMPARE(eulaA->hash.size(), 64);
        QCOMPARE(eulaA->hash, eulaA->hash.toLower());
        QVERIFY(!app::readEula(testsupport::testRoot() + QStringLiteral("/missing.txt")));
    }

    void eulaAcceptance()
    {
        Backend backend;
        // Accepting before the text was read stores nothing.
        backend.acceptEULA();
        QVERIFY(!QSettings().contains(QStringLiteral("General/eulaHash")));

        const QString text = backend.hasEULAChanged();
        QVERIFY(text.contains(QLatin1String("LICENCE AGREEMENT")));
        QVERIFY(!QSettings().contains(QStringLiteral("General/eulaHash")));
        backend.acceptEULA();
        QCOMPARE(QSettings().value(QStringLiteral("General/eulaHash")).toString(),
                 app::readEula(app::builtInEulaPath())->hash);
        QCOMPARE(backend.hasEULAChanged(), QString());

        // Another text than the one accepted: shown again in full.
        QSettings().setValue(QStringLiteral("General/eulaHash"), QString(64, QLatin1Char('0')));
        QCOMPARE(Backend().hasEULAChanged(), text);
    }
};

QTEST_MAIN(tst_Backend)
#include "tst_backend.moc"
