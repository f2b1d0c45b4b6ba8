// Additional downloads against the test double: categories in id order, badges, updates in
// place, the version log and the update check.
#include "account/apixqj.h"
#include "base/constants.h"
#include "catalogue/additionalsmodel.h"
#include "catalogue/additionalsobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using fakeservice::FakeService;

namespace {

// The fixed present of these tests: initTestCase() installs it as the catalogue's clock and file()
// counts its dates back from it, so the age of an entry doesn't depend on the day the tests run.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);

// Builds one entry of the files reply. The id doubles as the priority, and the change date is kNow
// minus changedDaysAgo, so 10 gives 2026-06-05T12:00:00Z. The defaults leave just the values a
// test is about to be spelled out.
QJsonObject file(int id, int version, int changedDaysAgo, const QString &displayName = QStringLiteral("Sound Pack"),
                 const QString &versionString = QStringLiteral("1.0"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("priority"), id},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("changeDate"), kNow.addDays(-changedDaysAgo).toString(Qt::ISODate)},
                       {QStringLiteral("displayName"), displayName},
                       {QStringLiteral("description"), QStringLiteral("A file")},
                       {QStringLiteral("category"), QStringLiteral("Presets")},
                       {QStringLiteral("fileSize"), 2048},
                       {QStringLiteral("versionString"), versionString},
                       {QStringLiteral("downloadUrl"), QStringLiteral("http://127.0.0.1/f.zip")},
                       {QStringLiteral("fileName"), QStringLiteral("f.zip")}};
}

// Replaces the whole version log: the keys are file ids as text, the values the versions
// downloaded. The QFile closes when the function returns, so the text is on disk before a model
// reads it.
void writeLog(const QJsonObject &log)
{
    // QFile::open() creates the file but no missing directory.
    QDir().mkpath(QFileInfo(additionalsInstallLogPath()).absolutePath());
    QFile out(additionalsInstallLogPath());
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(log).toJson());
}

// The badges as they stand in front of the name, closing space included, so an expected name is
// simply badge + escaped display name.
const QString kNew = QStringLiteral("<strong style=\"color: #FF783B\">NEW</strong> ");
const QString kUpdate = QStringLiteral("<strong style=\"color: #FF783B\">UPDATE</strong> ");

} // namespace

// One running service and one client serve all tests, while each test builds its own model. A test
// therefore sets the service's lists before it loads, and takes back any fault it sets.
class TestAdditionals : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Declared after the service so that it is destroyed first, while the service it talks to
    // still exists.
    std::unique_ptr<APIXQJ> api;

    // Loads the model and returns once modelReadyChanged has arrived. A failed load emits that
    // signal too, so callers check modelReady() themselves. wait() counts only what arrives while
    // it runs, hence the signal has to come from the event loop and not from within createModel().
    void load(AdditionalsModel &model)
    {
        QSignalSpy ready(&model, &AdditionalsModel::modelReadyChanged);
        model.createModel();
        QVERIFY(ready.wait(5000));
    }

private slots:
    // The order matters: the base URL is taken from the started service, and it is in the
    // environment before the client is built. parseDiscoveryDoc() returns something false when it
    // succeeds.
    void initTestCase()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        qputenv("ORV_API_HOST", service->baseUrl().toUtf8());
        api = std::make_unique<APIXQJ>();
        QVERIFY(!api->parseDiscoveryDoc(QJsonDocument(service->discoveryDocument()).toJson()));
        catalogue::setClockForTesting([] { return kNow; });
    }

    // Runs before each data row as well. The rows without a log depend on it, as an earlier row of
    // the same test may have written one.
    void init() { testsupport::resetTestRoot(); }

    // A higher offered version gives UPDATE whatever its age, here 200 days. Otherwise the age
    // decides, downloaded or not: 10 days is NEW and 90 days is not. 92 days before kNow is 15
    // March, three calendar months to the day, and that is already too old.
    void badges_data()
    {
        QTest::addColumn<int>("downloaded"); // -1 never
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("changedDaysAgo");
        QTest::addColumn<QString>("badge");
        QTest::newRow("update") << 3 << 4 << 200 << kUpdate;
        QTest::newRow("same version, recent") << 3 << 3 << 10 << kNew;
        QTest::newRow("same version, old") << 3 << 3 << 90 << QString();
        QTest::newRow("never downloaded, recent") << -1 << 1 << 10 << kNew;
        QTest::newRow("never downloaded, three months") << -1 << 1 << 92 << QString();
    }

    void badges()
    {
        QFETCH(int, downloaded);
        QFETCH(int, offered);
        QFETCH(int, changedDaysAgo);
        QFETCH(QString, badge);
        // -1 means no log at all, which is the value getDownloadedVersion() gives for a file never
        // downloaded.
        if (downloaded >= 0)
            writeLog({{QStringLiteral("5"), downloaded}});
        // The display name holds markup on purpose: the badge is HTML, so the name beside it must
        // be escaped or its own tags would take effect.
        service->setAdditionals({}, {file(5, offered, changedDaysAgo, QStringLiteral("Pads <b>&</b> Keys"))});
        AdditionalsModel model(api.get());
        load(model);
        QVERIFY(model.modelReady());
        QCOMPARE(model.additionals()->size(), 1);
        auto *record = qobject_cast<AdditionalsObject *>(model.additionals()->get(0));
        QCOMPARE(record->name(), badge + QStringLiteral("Pads &lt;b&gt;&amp;&lt;/b&gt; Keys"));
        // The reply carries date and time, the record the date alone; likewise "1.0" gains a "v"
        // in front.
        QCOMPARE(record->changeDate(), kNow.addDays(-changedDaysAgo).toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(record->versionString(), QStringLiteral("v1.0"));
        QCOMPARE(record->fileName(), QStringLiteral("f.zip"));
    }

    void categoriesAndRefresh()
    {
        // Ids 7, 2, 5, 9 come out as 2, 5, 7. The second "Two", id 9, adds no line and doesn't
        // move the first one, or "Two" would stand last.
        const QJsonArray categories{
            QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Seven")}},
            QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("name"), QStringLiteral("Two")}},
            QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("name"), QStringLiteral("Five")}},
            QJsonObject{{QStringLiteral("id"), 9}, {QStringLiteral("name"), QStringLiteral("Two")}}};
        QJsonObject unsafe = file(2, 1, 400);
        unsafe.insert(QStringLiteral("fileName"), QStringLiteral("../../.bashrc"));
        service->setAdditionals(categories, {file(1, 1, 400), unsafe});
        AdditionalsModel model(api.get());
        load(model);
        QCOMPARE(model.addLineFilter(),
                 (QStringList{QStringLiteral("Two"), QStringLiteral("Five"), QStringLiteral("Seven")}));
        // The name with a path in it is emptied, but its record stays in the list.
        QCOMPARE(qobject_cast<AdditionalsObject *>(model.additionals()->get(1))->fileName(), QString());

        // While ready a second load sends nothing; a refresh updates records in place.
        QSignalSpy loading(&model, &AdditionalsModel::modelLoadingChanged);
        model.createModel();
        QCOMPARE(loading.size(), 0);
        auto *first = model.additionals()->get(0);
        // This reply leaves out file 2. The size of 2 below shows that a refresh doesn't remove
        // records the reply no longer names.
        service->setAdditionals(categories, {file(1, 2, 400, QStringLiteral("Renamed"), QString())});
        model.refreshModel();
        // Created after refreshModel(), so that it records nothing the call itself may emit; the
        // wait is for the reply.
        QSignalSpy ready(&model, &AdditionalsModel::modelReadyChanged);
        QVERIFY(ready.wait(5000));
        QCOMPARE(model.additionals()->size(), 2);
        QCOMPARE(model.additionals()->get(0), first);
        // Version 2 carries no UPDATE badge, since this file was never downloaded and has no
        // version to compare with.
        QCOMPARE(qobject_cast<AdditionalsObject *>(first)->name(), QStringLiteral("Renamed"));
        // An empty versionString keeps the earlier one.
        QCOMPARE(qobject_cast<AdditionalsObject *>(first)->versionString(), QStringLiteral("v1.0"));
        // The same categories arrive a second time and are not appended again.
        QCOMPARE(model.addLineFilter().size(), 3);
    }

    // A sign-out while the lists are on their way: their replies do not refill the model.
    void clearWhileLoading()
    {
        service->setAdditionals(
            {QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("One")}}},
            {file(1, 1, 400)});
        // After clear() the model stays silent, so the end of the requests is watched at the
        // client's network manager.
        auto *manager = api->findChild<QNetworkAccessManager *>();
        QVERIFY(manager);
        QSignalSpy finished(manager, &QNetworkAccessManager::finished);
        AdditionalsModel model(api.get());
        QSignalSpy ready(&model, &AdditionalsModel::modelReadyChanged);
        model.createModel();
        // No event loop has run since createModel(), so neither reply can have been handled yet.
        model.clear();
        QVERIFY(!model.modelLoading());
        // One request for the categories and one for the files. Without this wait the zeros below
        // would hold merely because nothing had arrived.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);
        // Delivers what the finished requests may have queued, giving a late handler its chance to
        // refill the model.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ready.size(), 0);
        QCOMPARE(model.additionals()->size(), 0);
        QVERIFY(model.addLineFilter().isEmpty());

        // The next sign-in loads normally.
        load(model);
        QCOMPARE(model.additionals()->size(), 1);
    }

    // Only the files request fails, the categories still answer. The load has to end with both
    // flags false and a single popup.
    void failedLoad()
    {
        fakeservice::Fault fault;
        fault.status = 500;
        service->server().setFault(QStringLiteral("/data/additionals/files"), fault);
        AdditionalsModel model(api.get());
        QSignalSpy popup(&model, &AdditionalsModel::openCustomPopup);
        load(model);
        // Taken back before the checks, because a failing check leaves the function and the
        // service is shared with the later tests.
        service->server().setFault(QStringLiteral("/data/additionals/files"), fakeservice::Fault{});
        QVERIFY(!model.modelReady());
        QVERIFY(!model.modelLoading());
        QCOMPARE(popup.size(), 1);
    }

    void versionLog()
    {
        AdditionalsObject record(file(12, 4, 10), nullptr);
        QCOMPARE(record.getDownloadedVersion(), -1);
        // An entry of another file, which saving must keep: {"3": 1} becomes {"3": 1, "12": 4}.
        writeLog({{QStringLiteral("3"), 1}});
        record.saveDownloadedVersion();
        QCOMPARE(record.getDownloadedVersion(), 4);
        bool ok = false;
        QCOMPARE(readAdditionalsVersionLog(&ok), (QJsonObject{{QStringLiteral("3"), 1}, {QStringLiteral("12"), 4}}));
        QVERIFY(ok);

        // A file without a version is saved as 0, which stays distinct from -1, never downloaded.
        QJsonObject noVersion = file(13, 0, 10);
        noVersion.remove(QStringLiteral("version"));
        AdditionalsObject zero(noVersion, nullptr);
        zero.saveDownloadedVersion();
        QCOMPARE(zero.getDownloadedVersion(), 0);

        // A log that does not parse is kept as it is.
        QFile broken(additionalsInstallLogPath());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"3\": 1,");
        // Closed so that the broken text is on disk for saveDownloadedVersion() and the same QFile
        // can be opened again for reading.
        broken.close();
        record.saveDownloadedVersion();
        QVERIFY(broken.open(QIODevice::ReadOnly));
        QCOMPARE(broken.readAll(), QByteArray("{\"3\": 1,"));
    }

    void updateCheck_data()
    {
        // The service offers version 2 in each row. Without a log there is nothing to be newer
        // than, so no update is reported; the saved value of that row is not used.
        QTest::addColumn<bool>("haveLog");
        QTest::addColumn<int>("saved");
        QTest::addColumn<bool>("updated");
        QTest::newRow("older saved") << true << 1 << true;
        QTest::newRow("same saved") << true << 2 << false;
        QTest::newRow("no log") << false << 1 << false;
    }

    void updateCheck()
    {
        QFETCH(bool, haveLog);
        QFETCH(int, saved);
        QFETCH(bool, updated);
        if (haveLog)
            writeLog({{QStringLiteral("8"), saved}});
        service->setAdditionals({}, {file(8, 2, 400)});
        AdditionalsModel model(api.get());
        QSignalSpy changed(&model, &AdditionalsModel::additionalsUpdatedChanged);
        // Called on a model that was never loaded: the check fetches what it needs by itself.
        model.checkAddtionalsUpdate();
        if (updated) {
            QVERIFY(changed.wait(5000));
            QVERIFY(model.additionalsUpdated());
        } else {
            // Silence can't be waited for, so 300 ms without the signal count as no update.
            QVERIFY(!changed.wait(300));
        }
    }
};

// Nothing here needs a GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestAdditionals)
#include "tst_additionals.moc"
