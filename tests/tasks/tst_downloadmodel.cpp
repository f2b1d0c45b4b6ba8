/*
 * Drives the task list with fake tasks to check how its lanes pass work on, how a finished
 * download turns into an install, and what cancelling, removing and failing leave behind. A test
 * adds tasks through the model's factories and ends them by hand with finish or fail. The list
 * reacts to an end through queued calls, so a test runs settle before it looks at the result. The
 * checks read the start and stop counters of the fake tasks and the requests kept by the fake
 * factory. Directories and volumes are set up once for the whole run, while model, factory and
 * catalogue objects last for one test.
 */
#include "tst_downloadmodel.h"

void tst_DownloadModel::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    testsupport::resetTestRoot();
    // canonicalFilePath gives an empty string for a path that does not exist, so the test root has
    // to be there before this line. It also resolves symbolic links, which keeps the mount point
    // and the paths below it in one spelling.
    m_volume = QFileInfo(testsupport::testRoot()).canonicalFilePath() + QStringLiteral("/volume");
    m_downloads = m_volume + QStringLiteral("/downloads");
    m_installs = m_volume + QStringLiteral("/content");
    QVERIFY(QDir().mkpath(m_downloads));
    QVERIFY(QDir().mkpath(m_installs));
    platform::Volume system;
    system.mountPoint = QStringLiteral("/");
    system.ready = true;
    // The reservation test counts on these 100 GB: with 7 GB claimed, a request for 93 GB no
    // longer fits.
    system.bytesAvailable = system.bytesTotal = 100 * GB;
    // Copied after the sizes and the ready flag are set, so the two volumes differ only in mount
    // point and name. Downloads and installs both lie below the second one and so share its space.
    platform::Volume data = system;
    data.mountPoint = m_volume;
    data.name = QStringLiteral("Data");
    platform::setFakeVolumes(QList<platform::Volume>{system, data});
}

void tst_DownloadModel::cleanupTestCase()
{
    platform::setFakeVolumes(std::nullopt);
}

// Qt Test calls this before each test function and each data row, so no task or request of one
// test reaches the next. Files on disk do carry over.
void tst_DownloadModel::init()
{
    m_catalogue = new QObject;
    m_model = new DownloadModel(nullptr);
    auto factory = std::make_unique<FakeTaskFactory>();
    // Taken before the move, because the unique_ptr is empty afterwards. The model's parts own the
    // factory from then on, so m_factory must not be deleted here or used once they are gone.
    m_factory = factory.get();
    m_model->parts().factories.setTaskFactory(std::move(factory));
    // Warnings only: the list gives its object for every role, also where the tester expects text.
    m_tester = new QAbstractItemModelTester(m_model->downloads(),
                                            QAbstractItemModelTester::FailureReportingMode::Warning);
}

void tst_DownloadModel::cleanup()
{
    // The order matters: the tester watches a list that belongs to the model, and the tasks in the
    // model refer to products and components owned by m_catalogue. A test that has already deleted
    // the tester sets m_tester to null, and this delete then does nothing.
    delete m_tester;
    delete m_model;
    delete m_catalogue;
    m_model = nullptr;
    // With the model gone no fake task may be left, so a task that a test or the list forgot shows
    // up as a failure here.
    QCOMPARE(FakeTask::liveCount(), 0);
}

// The product becomes a child of m_catalogue, which deletes it in cleanup; callers must not delete
// it.
ProductObject *tst_DownloadModel::product(const QString &id, const QString &name, ProductType::Value type)
{
    auto *p = new ProductObject(m_catalogue);
    p->setProductID(id);
    p->setName(name);
    p->setProductType(type);
    p->setStatus(StatusCodes::NotInstalled);
    return p;
}

// The two byte counts are what the list reserves space from: with 2 GB and 5 GB a waiting download
// claims 5 GB and a running one 7 GB. Like a product, the component belongs to m_catalogue.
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

// Fills in the same two directories for each request and leaves flags such as reInstall and
// downloadOnly at their defaults; a test that needs one sets it on the returned copy. Product and
// component may be null.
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
    // Deferred deletions are asked for by type, since a plain sendPostedEvents can leave them for
    // a running event loop. The further rounds deliver what a deletion or a handler posts in turn.
    // Timers and pool threads are not served here, which is why waits for a task's destruction use
    // QTRY_VERIFY.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void tst_DownloadModel::lanesAreExclusiveAndIndependent()
{
    // LibInstall and SoftInstall share one lane and the download has another. So install1 and
    // download start as soon as they are added, while install2 and install3 wait in the order they
    // came.
    FakeTask *install1 = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    FakeTask *install2 = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    FakeTask *install3 = fake(m_model->parts().factories.addTask(request(TaskOrigin::SoftInstall)));
    FakeTask *download = fake(m_model->parts().factories.addTask(request(TaskOrigin::TorrentDownload)));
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

    // A failure has to free the lane just as a finish does, or install3 would wait forever.
    install2->fail(QStringLiteral("Source files missing"));
    settle();
    QVERIFY(install3->running());
    QCOMPARE(install3->startCount, 1);
    QVERIFY(download->running());
    QCOMPARE(download->startCount, 1);

    // The end of a download must leave the install lane alone: install3 keeps running and no ended
    // install is started again.
    download->finish();
    settle();
    QVERIFY(install3->running());
    QCOMPARE(install1->startCount, 1);
    QCOMPARE(install2->startCount, 1);
}

// The enum values travel as int, so that the columns need no meta type of their own; the test
// casts them back.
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
    // The path the download reports as its result, which the install must later have as its
    // source.
    m_factory->resultFile = m_downloads + QStringLiteral("/package");

    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"), ProductType::Value(productType));
    ComponentObject *c = component(QStringLiteral("{11111111-2222-3333-4444-555555555555}"), QStringLiteral("Main"));
    // This unrelated move takes row 0, so the checks below can tell whether the install lands in
    // row 1, the place of its download, with the list still at two entries.
    FakeTask *before = fake(m_model->parts().factories.addTask(
        request(TaskOrigin::LibMove, product(QStringLiteral("p0"), QStringLiteral("Other")))));
    TaskRequest r = request(TaskOrigin(origin), p, c);
    r.reInstall = true;
    // The list destroys the download once its install has taken over. The QPointer turns null at
    // that moment, where a raw pointer would dangle.
    QPointer<FakeTask> download = fake(m_model->parts().factories.addTask(r));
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
    // The download asked for a reinstall in both data rows, but the flag is handed on only to a
    // LibInstall; the setup row expects false.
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
    // Without this flag a running download claims both counts, here 10 + 20 = 30 bytes. With it no
    // install will follow, so nothing is claimed for one.
    r.downloadOnly = true;
    QPointer<FakeTask> download = fake(m_model->parts().factories.addTask(r));
    QCOMPARE(m_model->parts().storage.reservedBytes(m_installs), 10); // download bytes only
    download->finish();
    settle();
    QVERIFY(download);
    QCOMPARE(m_model->downloads()->get(0), download.data());
    QCOMPARE(download->statusText(), QStringLiteral("Finished!"));
    // The one request is the download itself, so no install was asked for.
    QCOMPARE(m_factory->requests.size(), 1);
    QCOMPARE(p->downloadStatus(), StatusCodes::Null);
    QCOMPARE(m_model->parts().storage.reservedBytes(m_installs), 0);
}

void tst_DownloadModel::vksArchiveIsRenamedBeforeItsInstall()
{
    // The file has to exist on disk, because the rename really happens there; the checks look at
    // names, not at the content.
    const QString archive = m_downloads + QStringLiteral("/Brass.xqjvks");
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PK");
    file.close();
    m_factory->resultFile = archive;
    ProductObject *p = product(QStringLiteral("n1"), QStringLiteral("Brass VKS"), ProductType::XQJVKS);
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("VKS"));
    QPointer<FakeTask> download = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload, p, c)));
    download->finish();
    settle();
    QTRY_VERIFY(download.isNull());
    QVERIFY(!QFile::exists(archive));
    QVERIFY(QFile::exists(m_downloads + QStringLiteral("/Brass.zip")));
    QCOMPARE(m_factory->requests.last().origin, TaskOrigin::VKSInstall);
    // The install gets the path of the renamed file, not the downloads directory that request
    // filled in.
    QCOMPARE(m_factory->requests.last().downloadPath, m_downloads + QStringLiteral("/Brass.zip"));
    // The downloads directory is shared by the whole run, so the test takes its file away again.
    QVERIFY(QFile::remove(m_downloads + QStringLiteral("/Brass.zip")));
}

void tst_DownloadModel::failedRenameEndsTheDownloadWithAnError()
{
    // No such file is created, so the rename has nothing to work on. The download itself ends
    // well, yet it must stay in the list as an error, with no install requested and the product's
    // download status reset.
    m_factory->resultFile = m_downloads + QStringLiteral("/missing.xqjvks");
    ProductObject *p = product(QStringLiteral("n1"), QStringLiteral("Brass VKS"), ProductType::XQJVKS);
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("VKS"));
    QPointer<FakeTask> download = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload, p, c)));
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
    FakeTask *download = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *install = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    FakeTask *queued1 = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    FakeTask *queued2 = fake(m_model->parts().factories.addTask(request(TaskOrigin::VKSInstall)));
    FakeTask *done = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    // Frees the download lane for done, which waited behind this task; the installs are not
    // affected.
    download->finish();
    settle();
    // done now runs; let it finish so a finished task is in the list too.
    done->finish();
    settle();
    FakeTask *running = fake(m_model->parts().factories.addTask(request(TaskOrigin::TorrentDownload)));
    QVERIFY(running->running() && install->running());

    QSignalSpy cancelled1(queued1, &DownloadWrapper::cancelled);
    // The result is the length of the whole list, ended tasks included: download, install,
    // queued1, queued2, done and running make 6. What happens to a task depends on its state:
    // running ones are stopped, waiting ones are marked cancelled, and done keeps its text.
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
    // The stopped tasks free their lanes only now. The cancelled ones must not move up into them,
    // hence the look at startCount after this.
    settle();
    for (FakeTask *task : {queued1, queued2})
        QCOMPARE(task->startCount, 0);
    QVERIFY(!m_model->checkDownloadsRunning());
    QVERIFY(!m_model->parts().queue.tickTimerActive());

    // Both lanes are free: a new task starts at once.
    FakeTask *next = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    QVERIFY(next->running());
}

void tst_DownloadModel::handlerAfterRemovalDoesNothing()
{
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("Main"));
    QPointer<FakeTask> download = fake(m_model->parts().factories.addTask(request(TaskOrigin::TorrentDownload, p, c)));
    download->finish(); // its handler is queued now
    // The removal falls between the end of the task and its queued handler. The row goes at once,
    // and the handler must then neither start an install nor bring the row back.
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
    QPointer<FakeTask> first = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *second = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    QVERIFY(first->running() && second->queued());
    m_model->removeDownloadFromList(first->objectID());
    settle();
    QTRY_VERIFY(first.isNull());
    QVERIFY(second->running());

    // A task that ignores stop is destroyed only once it has ended; its lane is free at once.
    QPointer<FakeTask> stubborn = fake(m_model->parts().factories.addTask(
        request(TaskOrigin::LibMove, product(QStringLiteral("p"), QStringLiteral("P")))));
    // Has to be set before the removal, which asks the task to stop. The move holds the install
    // lane, so after starts only if the removal itself gives that lane up.
    stubborn->ignoreStop = true;
    FakeTask *after = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    m_model->removeDownloadFromList(stubborn->objectID());
    settle();
    QVERIFY(stubborn);
    QVERIFY(after->running());
    // Ends the removed task while after already holds the lane.
    stubborn->finish();
    settle();
    QTRY_VERIFY(stubborn.isNull());
    QVERIFY(after->running()); // the late end of the removed task freed nothing
}

void tst_DownloadModel::failureOfAnyInstallKindFreesTheLane()
{
    // LibInstall is not listed because the second task of each round is one: it starts only if the
    // failed task gave the lane back.
    const QList<TaskOrigin> origins{TaskOrigin::LibMove,       TaskOrigin::LibCopy,
                                    TaskOrigin::LibUninstall,  TaskOrigin::QTNTrumpetsUninstall,
                                    TaskOrigin::SoftUninstall, TaskOrigin::VKSUninstall};
    for (TaskOrigin origin : origins) {
        FakeTask *task = fake(
            m_model->parts().factories.addTask(request(origin, product(QStringLiteral("p"), QStringLiteral("P")))));
        FakeTask *next = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
        QVERIFY(task->running());
        task->fail(QStringLiteral("Access denied"));
        settle();
        QVERIFY2(next->running(), qPrintable(QString::number(int(origin))));
        // Empties the lane again, as the next round expects its first task to start at once.
        next->finish();
        settle();
    }
}

// Supplies main with a QCoreApplication, so the tests run without a display. The class has its
// other tests in tst_downloadmodel_figures.cpp, and a second main there would not link.
QTEST_GUILESS_MAIN(tst_DownloadModel)
