#include "base/constants.h"
#include "base/texthelpers.h"
#include "base/utils.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "platform/volumes.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/queue/storagemanagement.h"
#include "tests/support/faketask.h"
#include "tests/support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 GB = 1000LL * 1000 * 1000;

FakeTask *fake(QObject *object)
{
    return qobject_cast<FakeTask *>(object);
}

} // namespace

// The task list and its lanes, driven with fake tasks through the factory seam. Handlers are
// queued: each step lets the event loop deliver them, nothing sleeps.
class tst_DownloadModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lanesAreExclusiveAndIndependent();
    void finishedDownloadIsReplacedByItsInstall_data();
    void finishedDownloadIsReplacedByItsInstall();
    void downloadOnlyStaysInItsRow();
    void vksArchiveIsRenamedBeforeItsInstall();
    void failedRenameEndsTheDownloadWithAnError();
    void cancelAllByState();
    void handlerAfterRemovalDoesNothing();
    void removingTheRunningTaskHandsTheLaneOn();
    void failureOfAnyInstallKindFreesTheLane();
    void retryQueuesTheTaskAgain();
    void reservationsAreReleasedAtTheEnd();
    void cacheFilesAreTouchedOnlyForGuidIds();
    void tickTimerRunsWhileAnyLaneRuns();
    void startMessages();
    void speedHistoryKeeps250Values();
    void overallFigures();
    void emptyListShowsFullProgress();
    void speedLimitReachesEveryTask();
    void clearingTheListKeepsTasksThatStillRun();
    void logoutWithRunningTasks();
    void signOutInterruptsRunningDownloads();
    void unfinishedTasksAreNamedAtTheNextStart_data();
    void unfinishedTasksAreNamedAtTheNextStart();

private:
    ProductObject *product(const QString &id, const QString &name, ProductType::Value type = ProductType::KALibrary);
    ComponentObject *component(const QString &id, const QString &name, qint64 downloadBytes = 0,
                               qint64 installBytes = 0);
    TaskRequest request(TaskOrigin origin, ProductObject *p = nullptr, ComponentObject *c = nullptr);
    void settle();

    QString m_volume;
    QString m_downloads;
    QString m_installs;
    DownloadModel *m_model = nullptr;
    FakeTaskFactory *m_factory = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
    QObject *m_catalogue = nullptr;
};

void tst_DownloadModel::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    testsupport::resetTestRoot();
    m_volume = QFileInfo(testsupport::testRoot()).canonicalFilePath() + QStringLiteral("/volume");
    m_downloads = m_volume + QStringLiteral("/downloads");
    m_installs = m_volume + QStringLiteral("/content");
    QVERIFY(QDir().mkpath(m_downloads));
    QVERIFY(QDir().mkpath(m_installs));
    platform::Volume system;
    system.mountPoint = QStringLiteral("/");
    system.ready = true;
    system.bytesAvailable = system.bytesTotal = 100 * GB;
    platform::Volume data = system;
    data.mountPoint = m_volume;
    data.name = QStringLiteral("Data");
    platform::setFakeVolumes(QList<platform::Volume>{system, data});
}

void tst_DownloadModel::cleanupTestCase()
{
    platform::setFakeVolumes(std::nullopt);
}

void tst_DownloadModel::init()
{
    m_catalogue = new QObject;
    m_model = new DownloadModel(nullptr);
    auto factory = std::make_unique<FakeTaskFactory>();
    m_factory = factory.get();
    m_model->setTaskFactory(std::move(factory));
    // Warnings only: the list gives its object for every role, also where the tester expects text.
    m_tester = new QAbstractItemModelTester(m_model->downloads(),
                                            QAbstractItemModelTester::FailureReportingMode::Warning);
}

void tst_DownloadModel::cleanup()
{
    delete m_tester;
    delete m_model;
    delete m_catalogue;
    m_model = nullptr;
    QCOMPARE(FakeTask::liveCount(), 0);
}

ProductObject *tst_DownloadModel::product(const QString &id, const QString &name, ProductType::Value type)
{
    auto *p = new ProductObject(m_catalogue);
    p->setProductID(id);
    p->setName(name);
    p->setProductType(type);
    p->setStatus(StatusCodes::NotInstalled);
    return p;
}

ComponentObject *tst_DownloadModel::component(const QString &id, const QString &name, qint64 downloadBytes,
                                              qint64 installBytes)
{
    auto *c = new ComponentObject(m_catalogue);
    c->setCompID(id);
    c->setName(name);
    c->setSelectedDownloadBytes(downloadBytes);
    c->setSelectedInstallBytes(installBytes);
    return c;
}

TaskRequest tst_DownloadModel::request(TaskOrigin origin, ProductObject *p, ComponentObject *c)
{
    TaskRequest r;
    r.origin = origin;
    r.product = p;
    r.component = c;
    r.downloadPath = m_downloads;
    r.installPath = m_installs;
    return r;
}

// Lets the queued end handlers and deferred deletions run.
void tst_DownloadModel::settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void tst_DownloadModel::lanesAreExclusiveAndIndependent()
{
    FakeTask *install1 = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    FakeTask *install2 = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    FakeTask *install3 = fake(m_model->addTask(request(TaskOrigin::SoftInstall)));
    FakeTask *download = fake(m_model->addTask(request(TaskOrigin::TorrentDownload)));
    QVERIFY(install1 && install2 && install3 && download);
    QCOMPARE(m_model->downloads()->size(), 4);

    QVERIFY(install1->running());
    QVERIFY(download->running());
    QVERIFY(install2->queued() && install3->queued());
    QCOMPARE(install2->startCount + install3->startCount, 0);

    install1->finish();
    QVERIFY(!install2->running()); // the handler runs from the event loop, not inside finish
    settle();
    QVERIFY(install2->running());
    QVERIFY(install3->queued());
    QVERIFY(download->running());

    install2->fail(QStringLiteral("Source files missing"));
    settle();
    QVERIFY(install3->running());
    QCOMPARE(install3->startCount, 1);
    QVERIFY(download->running());
    QCOMPARE(download->startCount, 1);

    download->finish();
    settle();
    QVERIFY(install3->running());
    QCOMPARE(install1->startCount, 1);
    QCOMPARE(install2->startCount, 1);
}

void tst_DownloadModel::finishedDownloadIsReplacedByItsInstall_data()
{
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("productType");
    QTest::addColumn<int>("followUp");
    QTest::addColumn<int>("installType");
    QTest::newRow("library") << int(TaskOrigin::TorrentDownload) << int(ProductType::KALibrary)
                             << int(TaskOrigin::LibInstall) << int(DownloadType::LibInstall);
    QTest::newRow("setup") << int(TaskOrigin::FileDownload) << int(ProductType::Software)
                           << int(TaskOrigin::SoftInstall) << int(DownloadType::SoftInstall);
}

void tst_DownloadModel::finishedDownloadIsReplacedByItsInstall()
{
    QFETCH(int, origin);
    QFETCH(int, productType);
    QFETCH(int, followUp);
    QFETCH(int, installType);
    m_factory->resultFile = m_downloads + QStringLiteral("/package");

    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"), ProductType::Value(productType));
    ComponentObject *c = component(QStringLiteral("{11111111-2222-3333-4444-555555555555}"), QStringLiteral("Main"));
    FakeTask *before = fake(
        m_model->addTask(request(TaskOrigin::LibMove, product(QStringLiteral("p0"), QStringLiteral("Other")))));
    TaskRequest r = request(TaskOrigin(origin), p, c);
    r.reInstall = true;
    QPointer<FakeTask> download = fake(m_model->addTask(r));
    QVERIFY(download);
    QCOMPARE(m_model->downloads()->size(), 2);
    QCOMPARE(p->downloadStatus(), StatusCodes::Downloading);

    download->finish();
    settle();
    QTRY_VERIFY(download.isNull());
    QCOMPARE(m_model->downloads()->size(), 2);
    QCOMPARE(m_model->downloads()->get(0), before);
    FakeTask *install = fake(m_model->downloads()->get(1));
    QVERIFY(install);
    QCOMPARE(int(install->downloadType()), installType);
    QCOMPARE(install->product(), p);
    QCOMPARE(install->component(), c);
    QCOMPARE(install->source(), m_downloads + QStringLiteral("/package"));
    QCOMPARE(install->destination(), m_installs);
    QCOMPARE(m_factory->requests.last().origin, TaskOrigin(followUp));
    QCOMPARE(m_factory->requests.last().reInstall, followUp == int(TaskOrigin::LibInstall));
    QCOMPARE(p->downloadStatus(), StatusCodes::Installing);
    // The move holds the install lane, so the install waits for it.
    QVERIFY(install->queued());
    before->finish();
    settle();
    QVERIFY(install->running());
}

void tst_DownloadModel::downloadOnlyStaysInItsRow()
{
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("Main"), 10, 20);
    TaskRequest r = request(TaskOrigin::TorrentDownload, p, c);
    r.downloadOnly = true;
    QPointer<FakeTask> download = fake(m_model->addTask(r));
    QCOMPARE(m_model->storageManagement()->reservedBytes(m_installs), 10); // download bytes only
    download->finish();
    settle();
    QVERIFY(download);
    QCOMPARE(m_model->downloads()->get(0), download.data());
    QCOMPARE(download->statusText(), QStringLiteral("Finished!"));
    QCOMPARE(m_factory->requests.size(), 1);
    QCOMPARE(p->downloadStatus(), StatusCodes::Null);
    QCOMPARE(m_model->storageManagement()->reservedBytes(m_installs), 0);
}

void tst_DownloadModel::vksArchiveIsRenamedBeforeItsInstall()
{
    const QString archive = m_downloads + QStringLiteral("/Brass.xqjvks");
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PK");
    file.close();
    m_factory->resultFile = archive;
    ProductObject *p = product(QStringLiteral("n1"), QStringLiteral("Brass VKS"), ProductType::XQJVKS);
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("VKS"));
    QPointer<FakeTask> download = fake(m_model->addTask(request(TaskOrigin::FileDownload, p, c)));
    download->finish();
    settle();
    QTRY_VERIFY(download.isNull());
    QVERIFY(!QFile::exists(archive));
    QVERIFY(QFile::exists(m_downloads + QStringLiteral("/Brass.zip")));
    QCOMPARE(m_factory->requests.last().origin, TaskOrigin::VKSInstall);
    QCOMPARE(m_factory->requests.last().downloadPath, m_downloads + QStringLiteral("/Brass.zip"));
    QVERIFY(QFile::remove(m_downloads + QStringLiteral("/Brass.zip")));
}

void tst_DownloadModel::failedRenameEndsTheDownloadWithAnError()
{
    m_factory->resultFile = m_downloads + QStringLiteral("/missing.xqjvks");
    ProductObject *p = product(QStringLiteral("n1"), QStringLiteral("Brass VKS"), ProductType::XQJVKS);
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("VKS"));
    QPointer<FakeTask> download = fake(m_model->addTask(request(TaskOrigin::FileDownload, p, c)));
    download->finish();
    settle();
    QVERIFY(download);
    QVERIFY(download->statusText().startsWith(QStringLiteral("Error: ")));
    QCOMPARE(download->downloadStatus(), StatusCodes::Cancelled);
    QCOMPARE(m_factory->requests.size(), 1);
    QCOMPARE(p->downloadStatus(), StatusCodes::Null);
}

void tst_DownloadModel::cancelAllByState()
{
    FakeTask *download = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *install = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    FakeTask *queued1 = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    FakeTask *queued2 = fake(m_model->addTask(request(TaskOrigin::VKSInstall)));
    FakeTask *done = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    download->finish();
    settle();
    // done now runs; let it finish so a finished task is in the list too.
    done->finish();
    settle();
    FakeTask *running = fake(m_model->addTask(request(TaskOrigin::TorrentDownload)));
    QVERIFY(running->running() && install->running());

    QSignalSpy cancelled1(queued1, &DownloadWrapper::cancelled);
    QCOMPARE(m_model->cancelAllDownloads(), 6);
    QCOMPARE(running->stopCount, 1);
    QCOMPARE(install->stopCount, 1);
    QCOMPARE(done->stopCount, 0);
    QCOMPARE(done->statusText(), QStringLiteral("Finished!"));
    for (FakeTask *task : {queued1, queued2}) {
        QCOMPARE(task->statusText(), QStringLiteral("Cancelled!"));
        QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
        QCOMPARE(task->progress(), 0.1);
        QVERIFY(!task->queued());
    }
    QCOMPARE(cancelled1.size(), 1);
    settle();
    for (FakeTask *task : {queued1, queued2})
        QCOMPARE(task->startCount, 0);
    QVERIFY(!m_model->checkDownloadsRunning());
    QVERIFY(!m_model->tickTimerActive());

    // Both lanes are free: a new task starts at once.
    FakeTask *next = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    QVERIFY(next->running());
}

void tst_DownloadModel::handlerAfterRemovalDoesNothing()
{
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("Main"));
    QPointer<FakeTask> download = fake(m_model->addTask(request(TaskOrigin::TorrentDownload, p, c)));
    download->finish(); // its handler is queued now
    m_model->removeDownloadFromList(download->objectID());
    QCOMPARE(m_model->downloads()->size(), 0);
    settle();
    QTRY_VERIFY(download.isNull());
    QCOMPARE(m_factory->requests.size(), 1); // no install followed
    QCOMPARE(m_model->downloads()->size(), 0);

    // An unknown id changes nothing.
    m_model->removeDownloadFromList(QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    QCOMPARE(m_model->downloads()->size(), 0);
}

void tst_DownloadModel::removingTheRunningTaskHandsTheLaneOn()
{
    QPointer<FakeTask> first = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *second = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    QVERIFY(first->running() && second->queued());
    m_model->removeDownloadFromList(first->objectID());
    settle();
    QTRY_VERIFY(first.isNull());
    QVERIFY(second->running());

    // A task that ignores stop is destroyed only once it has ended; its lane is free at once.
    QPointer<FakeTask> stubborn = fake(
        m_model->addTask(request(TaskOrigin::LibMove, product(QStringLiteral("p"), QStringLiteral("P")))));
    stubborn->ignoreStop = true;
    FakeTask *after = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    m_model->removeDownloadFromList(stubborn->objectID());
    settle();
    QVERIFY(stubborn);
    QVERIFY(after->running());
    stubborn->finish();
    settle();
    QTRY_VERIFY(stubborn.isNull());
    QVERIFY(after->running()); // the late end of the removed task freed nothing
}

void tst_DownloadModel::failureOfAnyInstallKindFreesTheLane()
{
    const QList<TaskOrigin> origins{TaskOrigin::LibMove,       TaskOrigin::LibCopy,
                                    TaskOrigin::LibUninstall,  TaskOrigin::QTNTrumpetsUninstall,
                                    TaskOrigin::SoftUninstall, TaskOrigin::VKSUninstall};
    for (TaskOrigin origin : origins) {
        FakeTask *task = fake(m_model->addTask(request(origin, product(QStringLiteral("p"), QStringLiteral("P")))));
        FakeTask *next = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
        QVERIFY(task->running());
        task->fail(QStringLiteral("Access denied"));
        settle();
        QVERIFY2(next->running(), qPrintable(QString::number(int(origin))));
        next->finish();
        settle();
    }
}

void tst_DownloadModel::retryQueuesTheTaskAgain()
{
    FakeTask *download = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    download->fail(QStringLiteral("Connection refused"));
    settle();
    QCOMPARE(download->downloadStatus(), StatusCodes::Cancelled);
    download->retry();
    settle();
    QCOMPARE(download->startCount, 2);
    QVERIFY(download->running());
    QVERIFY(!download->queued());

    // A retry behind a busy lane waits as "Download pending...".
    FakeTask *other = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    other->fail(QStringLiteral("x"));
    settle();
    other->retry();
    settle();
    QCOMPARE(other->statusText(), QStringLiteral("Download pending..."));
    QCOMPARE(other->downloadStatus(), StatusCodes::Null);
    QVERIFY(other->queued());
    download->finish();
    settle();
    QVERIFY(other->running());

    FakeTask *install = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    install->fail(QStringLiteral("x"));
    settle();
    install->retry();
    settle();
    QCOMPARE(install->startCount, 2);
}

void tst_DownloadModel::reservationsAreReleasedAtTheEnd()
{
    StorageManagement *storage = m_model->storageManagement();
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("Main"), 2 * GB, 5 * GB);
    FakeTask *blocker = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *download = fake(m_model->addTask(request(TaskOrigin::TorrentDownload, p, c)));
    // Created: the install bytes are claimed; started later: the download bytes as well.
    QCOMPARE(storage->reservedBytes(m_installs), 5 * GB);
    blocker->finish();
    settle();
    QVERIFY(download->running());
    QCOMPARE(storage->reservedBytes(m_installs), 7 * GB);
    QVERIFY(!storage->hasSpace(m_installs, 93 * GB));
    QVERIFY(storage->hasSpace(m_installs, 93 * GB - 1));

    download->fail(QStringLiteral("Tracker unreachable"));
    settle();
    QCOMPARE(storage->reservedBytes(m_installs), 0);
    QCOMPARE(p->downloadStatus(), StatusCodes::Null);
    QCOMPARE(c->downloadInfo(), nullptr);
    QVERIFY(!c->downloadActive());

    // Removing a task that has not started releases its install claim.
    FakeTask *blocker2 = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *waiting = fake(m_model->addTask(request(TaskOrigin::TorrentDownload, p, c)));
    QVERIFY(blocker2->running() && waiting->queued());
    QCOMPARE(storage->reservedBytes(m_installs), 5 * GB);
    m_model->removeDownloadFromList(waiting->objectID());
    QCOMPARE(storage->reservedBytes(m_installs), 0);
}

void tst_DownloadModel::cacheFilesAreTouchedOnlyForGuidIds()
{
    const QString cache = downloadCachePath();
    QVERIFY(!cache.isEmpty());
    QVERIFY(QDir().mkpath(cache));
    const QString guid = QStringLiteral("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
    const QString notGuid = QStringLiteral("main");
    for (const QString &name : QStringList{guid + ".json", guid + ".xqjdownload", notGuid + ".json"}) {
        QFile f(cache + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    for (const QString &id : {guid, notGuid}) {
        FakeTask *task = fake(
            m_model->addTask(request(TaskOrigin::TorrentDownload, product(QStringLiteral("p"), QStringLiteral("P")),
                                     component(id, QStringLiteral("C")))));
        task->fail(QStringLiteral("x"));
        settle();
    }
    QVERIFY(!QFile::exists(cache + guid + ".json"));
    QVERIFY(!QFile::exists(cache + guid + ".xqjdownload"));
    QVERIFY(QFile::exists(cache + notGuid + ".json"));
}

void tst_DownloadModel::tickTimerRunsWhileAnyLaneRuns()
{
    QVERIFY(!m_model->tickTimerActive());
    FakeTask *download = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *install = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    QVERIFY(m_model->tickTimerActive());
    QVERIFY(m_model->speedDisplayRunning());
    download->finish();
    settle();
    QVERIFY(!m_model->speedDisplayRunning());
    QVERIFY(m_model->tickTimerActive());
    // A download queued while the install runs brings the speed graph back.
    FakeTask *again = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    QVERIFY(again->running());
    QVERIFY(m_model->speedDisplayRunning());
    again->finish();
    install->finish();
    settle();
    QVERIFY(!m_model->tickTimerActive());
    QVERIFY(!m_model->speedDisplayRunning());
}

void tst_DownloadModel::startMessages()
{
    QSignalSpy messages(m_model, &DownloadModel::updateStatusMessage);
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("Main"));
    m_model->addTask(request(TaskOrigin::TorrentDownload, p, c));
    m_model->addTask(request(TaskOrigin::SoftInstall, p, c));
    m_model->addTask(request(TaskOrigin::QTNTrumpetsUninstall));
    QCOMPARE(messages.size(), 0);
    settle();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Download started:\nStrings - Main"));
    QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("Install started:\nStrings"));
    QCOMPARE(m_model->downloads()->get(0)->property("downloadName").toString(),
             QStringLiteral("Download: Strings - Main"));
    QCOMPARE(m_model->downloads()->get(1)->property("downloadName").toString(), QStringLiteral("Install: Strings"));
}

void tst_DownloadModel::speedHistoryKeeps250Values()
{
    FakeTask *download = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    const int before = m_model->speedDisplayValues().size();
    for (int tick = 1; tick <= 300; ++tick) {
        download->setSpeed(tick);
        m_model->updateOverall();
    }
    QVERIFY(before < 250);
    const QList<double> values = m_model->speedDisplayValues();
    QCOMPARE(values.size(), 250);
    QCOMPARE(values.last(), 300.0);
    QCOMPARE(values.first(), 51.0);
    QCOMPARE(m_model->speedDisplayMax(), 300.0);
    QCOMPARE(m_model->speedDisplayAverage(), (51.0 + 300.0) / 2);
}

void tst_DownloadModel::overallFigures()
{
    FakeTask *running = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *queued = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *cancelled = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    cancelled->fail(QStringLiteral("x"));
    settle();
    running->setBytesTo(1000);
    running->setBytesFrom(400);
    running->setProgress(0.4);
    running->setSpeed(100);
    running->setTimeLeft(6);
    queued->setBytesTo(500);
    cancelled->setBytesTo(1 << 20);
    m_model->setSpeedDisplayValues({});

    QSignalSpy order(m_model, &DownloadModel::taskBarProgressChanged);
    m_model->updateOverall();
    QCOMPARE(m_model->downloadFinishedCount(), 1);
    QCOMPARE(m_model->taskBarProgress(), 13); // int(0 + 0.4 * 100 / 3), the queued adds 0
    QCOMPARE(m_model->overallSizeLeft(), formatDataSize(1100) + QStringLiteral(" left"));
    QCOMPARE(m_model->overallSpeed(), Utils::formatSpeed(100, true));
    // 6 s of the running task and 500 bytes at the mean speed of 100 bytes/s.
    QCOMPARE(m_model->overallTimeLeft(), Utils::formatTime(11));
    QCOMPARE(order.size(), 1);
}

void tst_DownloadModel::emptyListShowsFullProgress()
{
    m_model->updateOverall();
    QCOMPARE(m_model->taskBarProgress(), 100);
    QCOMPARE(m_model->downloadFinishedCount(), 0);
    QCOMPARE(m_model->overallSizeLeft(), QString());
    QCOMPARE(m_model->overallSpeed(), QString());
    QCOMPARE(m_model->overallTimeLeft(), QString());
    QCOMPARE(m_model->speedDisplayAverageFormatted(), QString());
}

void tst_DownloadModel::speedLimitReachesEveryTask()
{
    FakeTask *a = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *b = fake(m_model->addTask(request(TaskOrigin::TorrentDownload)));
    m_model->setSpeedLimit(5000);
    QCOMPARE(a->maxSpeed(), 5000000);
    QCOMPARE(b->maxSpeed(), 5000000);
    FakeTask *c = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    QCOMPARE(c->maxSpeed(), 5000000);
    m_model->setSpeedLimit(0);
    QCOMPARE(a->maxSpeed(), 0);
}

void tst_DownloadModel::clearingTheListKeepsTasksThatStillRun()
{
    FakeTask *finished = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *running = fake(m_model->addTask(request(TaskOrigin::FileDownload)));
    FakeTask *failed = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    FakeTask *queued = fake(m_model->addTask(request(TaskOrigin::LibInstall)));
    finished->finish();
    settle();
    failed->fail(QStringLiteral("x"));
    settle();
    QPointer<FakeTask> gone1(finished), gone2(failed);
    m_model->clearDownloadList();
    QCOMPARE(m_model->downloads()->size(), 2);
    QCOMPARE(m_model->downloads()->get(0), running);
    QCOMPARE(m_model->downloads()->get(1), queued);
    settle();
    QVERIFY(gone1.isNull() && gone2.isNull());
}

// Logout: cancel everything, then clear the list while the tasks' pool jobs still run.
void tst_DownloadModel::logoutWithRunningTasks()
{
    m_factory->withJobs = true;
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("Main"));
    QPointer<FakeTask> download = fake(m_model->addTask(request(TaskOrigin::TorrentDownload, p, c)));
    QPointer<FakeTask> install = fake(m_model->addTask(request(TaskOrigin::LibInstall, p, c)));
    QPointer<FakeTask> queued = fake(m_model->addTask(request(TaskOrigin::FileDownload, p, c)));
    QVERIFY(download->jobRunning() && install->jobRunning());
    const int requests = m_factory->requests.size();

    m_model->cancelAllDownloads();
    m_model->clearTasks();
    QCOMPARE(m_model->downloads()->size(), 0);
    QVERIFY(!m_model->tickTimerActive());
    // Destroyed only once they really stopped; no handler of the list runs for them.
    QTRY_VERIFY(download.isNull() && install.isNull() && queued.isNull());
    settle();
    QCOMPARE(FakeTask::liveCount(), 0);
    QCOMPARE(m_factory->requests.size(), requests);
    QCOMPARE(m_model->downloads()->size(), 0);
}

// A sign-out interrupts what runs, so that its downloaded data stay for the next install, and
// cancels what waits.
void tst_DownloadModel::signOutInterruptsRunningDownloads()
{
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    const auto startDownload = [&](const char *id) {
        return fake(m_model->addTask(
            request(TaskOrigin::TorrentDownload, p, component(QLatin1String(id), QStringLiteral("Main")))));
    };
    FakeTask *download = startDownload("c1");
    FakeTask *queued = startDownload("c2");
    QVERIFY(download->running() && queued->queued());
    m_model->interruptAllDownloads();
    QCOMPARE(download->interruptCount, 1);
    QCOMPARE(download->stopCount, 0);
    QCOMPARE(queued->interruptCount + queued->stopCount, 0);
    QCOMPARE(queued->statusText(), QStringLiteral("Cancelled!"));
    settle();
    QVERIFY(!m_model->checkDownloadsRunning());
    // The user's "Cancel all" stops (and so deletes).
    FakeTask *again = startDownload("c3");
    m_model->cancelAllDownloads();
    QCOMPARE(again->stopCount, 1);
    QCOMPARE(again->interruptCount, 0);
    settle();
}

void tst_DownloadModel::unfinishedTasksAreNamedAtTheNextStart_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("named");
    // The program closed (or crashed) while the task ran: the next start names it.
    QTest::newRow("closed during the download") << "none"
                                                << "Download: Strings - Main";
    QTest::newRow("closed during the install") << "download finished"
                                               << "Install: Strings - Main";
    // Tasks that ended leave nothing to tell.
    QTest::newRow("finished") << "all finished"
                              << "";
    QTest::newRow("failed") << "failed"
                            << "";
    QTest::newRow("removed from the list") << "removed"
                                           << "";
}

void tst_DownloadModel::unfinishedTasksAreNamedAtTheNextStart()
{
    QFETCH(QString, end);
    QFETCH(QString, named);
    const QString guid = QStringLiteral("{5d4c3b2a-1f0e-4d9c-8b7a-695847362514}");
    // What the tests before left in the cache does not count here.
    QDir(downloadCachePath()).removeRecursively();
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(guid, QStringLiteral("Main"));
    FakeTask *download = fake(m_model->addTask(request(TaskOrigin::TorrentDownload, p, c)));
    QVERIFY(QFile::exists(downloadCachePath() + guid + QStringLiteral(".json")));
    if (end == QLatin1String("download finished") || end == QLatin1String("all finished")) {
        download->finish();
        settle();
        auto *install = fake(m_model->downloads()->get(0));
        QCOMPARE(install->downloadType(), DownloadType::LibInstall);
        if (end == QLatin1String("all finished")) {
            install->finish();
            settle();
        }
    } else if (end == QLatin1String("failed")) {
        download->fail(QStringLiteral("Error: x"));
        settle();
    } else if (end == QLatin1String("removed")) {
        download->fail(QStringLiteral("Error: x"));
        settle();
        m_model->removeDownloadFromList(download->objectID());
        settle();
    }

    // The next start: a new list, the catalogue ready.
    delete m_tester;
    m_tester = nullptr;
    delete m_model;
    m_model = new DownloadModel(nullptr);
    m_model->setTaskFactory(std::make_unique<FakeTaskFactory>());
    QSignalSpy popup(m_model, &DownloadModel::openCustomPopup);
    const QStringList names = m_model->reportInterruptedTasks();
    QCOMPARE(names, named.isEmpty() ? QStringList() : QStringList{named});
    QCOMPARE(popup.size(), named.isEmpty() ? 0 : 1);
    if (!named.isEmpty())
        QVERIFY2(popup.first().first().toString().contains(QLatin1Char('\n') + named + QLatin1Char('\n')),
                 qPrintable(popup.first().first().toString()));
    // Said once.
    QCOMPARE(m_model->reportInterruptedTasks(), QStringList());
    QVERIFY(!QFile::exists(downloadCachePath() + guid + QStringLiteral(".json")));
}

QTEST_GUILESS_MAIN(tst_DownloadModel)
#include "tst_downloadmodel.moc"
