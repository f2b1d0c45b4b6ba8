/*
 * Checks what the task list works out and remembers beyond starting tasks: reserved space, cache
 * files, the speed graph, overall figures, messages, and which tasks were cut off when the program
 * closed. Speeds, sizes and times are set on the fake tasks by hand and updateOverall is called
 * directly, so the figures do not hang on the tick timer. Other tests end many tasks at once, by
 * clearing the list, logging out or signing out. The fixture and main are in
 * tst_downloadmodel.cpp. The last test swaps the model for a new one to play a restart, with the
 * cache directory carried over.
 */
#include "tst_downloadmodel.h"

void tst_DownloadModel::retryQueuesTheTaskAgain()
{
    FakeTask *download = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    download->fail(QStringLiteral("Connection refused"));
    settle();
    QCOMPARE(download->downloadStatus(), StatusCodes::Cancelled);
    download->retry();
    settle();
    // One start when the task was added and one from the retry, which finds the lane free.
    QCOMPARE(download->startCount, 2);
    QVERIFY(download->running());
    QVERIFY(!download->queued());

    // A retry behind a busy lane waits as "Download pending...".
    FakeTask *other = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    // other is still waiting behind download when it fails. Its retry must put it back in the
    // queue and clear the Cancelled status, not start it next to the running task.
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

    // The same for the install lane: the failed task has freed it, so the retry starts at once.
    FakeTask *install = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    install->fail(QStringLiteral("x"));
    settle();
    install->retry();
    settle();
    QCOMPARE(install->startCount, 2);
}

void tst_DownloadModel::reservationsAreReleasedAtTheEnd()
{
    StorageManagement *storage = &m_model->parts().storage;
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("Main"), 2 * GB, 5 * GB);
    // Holds the download lane, so that the next download stays queued and the claim made on
    // creation can be seen apart from the one made on start.
    FakeTask *blocker = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *download = fake(m_model->parts().factories.addTask(request(TaskOrigin::TorrentDownload, p, c)));
    // Created: the install bytes are claimed; started later: the download bytes as well.
    QCOMPARE(storage->reservedBytes(m_installs), 5 * GB);
    blocker->finish();
    settle();
    QVERIFY(download->running());
    QCOMPARE(storage->reservedBytes(m_installs), 7 * GB);
    // 100 GB free less 5 + 2 = 7 GB claimed leaves 93 GB. A request for exactly that much is
    // refused and one byte less is accepted, so some space must always remain.
    QVERIFY(!storage->hasSpace(m_installs, 93 * GB));
    QVERIFY(storage->hasSpace(m_installs, 93 * GB - 1));

    download->fail(QStringLiteral("Tracker unreachable"));
    settle();
    // A failure gives back both claims, the download bytes and the install bytes. It also unties
    // the component from the task, so that the same component can be queued again below.
    QCOMPARE(storage->reservedBytes(m_installs), 0);
    QCOMPARE(p->downloadStatus(), StatusCodes::Null);
    QCOMPARE(c->downloadInfo(), nullptr);
    QVERIFY(!c->downloadActive());

    // Removing a task that has not started releases its install claim.
    FakeTask *blocker2 = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *waiting = fake(m_model->parts().factories.addTask(request(TaskOrigin::TorrentDownload, p, c)));
    QVERIFY(blocker2->running() && waiting->queued());
    QCOMPARE(storage->reservedBytes(m_installs), 5 * GB);
    m_model->removeDownloadFromList(waiting->objectID());
    // No settle comes before this check: the claim must be gone when the removal returns.
    QCOMPARE(storage->reservedBytes(m_installs), 0);
}

void tst_DownloadModel::cacheFilesAreTouchedOnlyForGuidIds()
{
    const QString cache = downloadCachePath();
    QVERIFY(!cache.isEmpty());
    QVERIFY(QDir().mkpath(cache));
    const QString guid = QStringLiteral("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
    const QString notGuid = QStringLiteral("main");
    // Opening for writing creates an empty file, and f closes it when it goes out of scope. The
    // component id serves as the file name, once as a GUID and once as a plain word.
    for (const QString &name : QStringList{guid + ".json", guid + ".xqjdownload", notGuid + ".json"}) {
        QFile f(cache + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Both tasks end the same way, by a failure. The end removes the files named after the GUID,
    // but main.json has to stay although its name matches the second component's id.
    for (const QString &id : {guid, notGuid}) {
        FakeTask *task = fake(m_model->parts().factories.addTask(
            request(TaskOrigin::TorrentDownload, product(QStringLiteral("p"), QStringLiteral("P")),
                    component(id, QStringLiteral("C")))));
        task->fail(QStringLiteral("x"));
        settle();
    }
    QVERIFY(!QFile::exists(cache + guid + ".json"));
    QVERIFY(!QFile::exists(cache + guid + ".xqjdownload"));
    QVERIFY(QFile::exists(cache + notGuid + ".json"));
}

// Tells two states apart: the tick timer runs while either lane is busy, the speed display only
// while a download runs. That is why the two part once the download ends and the install goes on.
void tst_DownloadModel::tickTimerRunsWhileAnyLaneRuns()
{
    QVERIFY(!m_model->parts().queue.tickTimerActive());
    FakeTask *download = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *install = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    QVERIFY(m_model->parts().queue.tickTimerActive());
    QVERIFY(m_model->speedDisplayRunning());
    download->finish();
    settle();
    QVERIFY(!m_model->speedDisplayRunning());
    QVERIFY(m_model->parts().queue.tickTimerActive());
    // A download queued while the install runs brings the speed graph back.
    FakeTask *again = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    QVERIFY(again->running());
    QVERIFY(m_model->speedDisplayRunning());
    // Both tasks end before the events are delivered, so their handlers run in the same settle;
    // the timer must stop after the last of them.
    again->finish();
    install->finish();
    settle();
    QVERIFY(!m_model->parts().queue.tickTimerActive());
    QVERIFY(!m_model->speedDisplayRunning());
}

// QML may write the property; the next download queued makes the graph live again.
void tst_DownloadModel::speedGraphWrittenFromQmlGoesLiveAgain()
{
    FakeTask *first = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    QVERIFY(m_model->speedDisplayRunning());
    // Goes through the meta object, as a write from QML does. setProperty returns false if the
    // class declares no such property, so the check also guards the property's name.
    QVERIFY(m_model->setProperty("speedDisplayRunning", false));
    QVERIFY(!m_model->speedDisplayRunning());
    FakeTask *second = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    // The second download only waits, so it is the adding, not a start, that turns the display on
    // again.
    QVERIFY(!second->running());
    QVERIFY(m_model->speedDisplayRunning());
    // The downloads end one after the other, with a settle between, because second starts only
    // when the handler of first has run.
    first->finish();
    settle();
    second->finish();
    settle();
    QVERIFY(!m_model->speedDisplayRunning());
}

void tst_DownloadModel::startMessages()
{
    QSignalSpy messages(m_model, &DownloadModel::updateStatusMessage);
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("Main"));
    m_model->parts().factories.addTask(request(TaskOrigin::TorrentDownload, p, c));
    m_model->parts().factories.addTask(request(TaskOrigin::SoftInstall, p, c));
    // Waits behind the SoftInstall in the install lane and has no product; only two messages come
    // for the three requests.
    m_model->parts().factories.addTask(request(TaskOrigin::QTNTrumpetsUninstall));
    // Messages are queued too, so none has arrived before the events are delivered.
    QCOMPARE(messages.size(), 0);
    settle();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Download started:\nStrings - Main"));
    // The message of a SoftInstall names the product alone, although the request has a component;
    // the download's message names both.
    QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("Install started:\nStrings"));
    QCOMPARE(m_model->downloads()->get(0)->property("downloadName").toString(),
             QStringLiteral("Download: Strings - Main"));
    QCOMPARE(m_model->downloads()->get(1)->property("downloadName").toString(), QStringLiteral("Install: Strings"));
}

void tst_DownloadModel::speedHistoryKeeps250Values()
{
    FakeTask *download = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    const int before = m_model->speedDisplayValues().size();
    // Each updateOverall adds one value, and beyond 250 the oldest drop out. After 300 ticks the
    // values 51 to 300 are left, whatever the list held at first. Their maximum is 300 and their
    // mean (51 + 300) / 2 = 175.5.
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
    FakeTask *running = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *queued = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *cancelled = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    // A failed task counts as ended in downloadFinishedCount but adds nothing to the progress,
    // though it still counts among the three tasks the progress is divided by.
    cancelled->fail(QStringLiteral("x"));
    settle();
    running->setBytesTo(1000);
    running->setBytesFrom(400);
    running->setProgress(0.4);
    running->setSpeed(100);
    running->setTimeLeft(6);
    queued->setBytesTo(500);
    // A large size on the ended task, which would show in the size left if such tasks were not
    // skipped.
    cancelled->setBytesTo(1 << 20);
    // Empties the speed history, so that the one value added by updateOverall makes the mean
    // exactly 100.
    m_model->setSpeedDisplayValues({});

    QSignalSpy order(m_model, &DownloadModel::taskBarProgressChanged);
    m_model->updateOverall();
    QCOMPARE(m_model->downloadFinishedCount(), 1);
    QCOMPARE(m_model->taskBarProgress(), 13); // int(0 + 0.4 * 100 / 3), the queued adds 0
    // 1000 - 400 = 600 bytes of the running task and all 500 of the queued one.
    QCOMPARE(m_model->overallSizeLeft(), formatDataSize(1100) + QStringLiteral(" left"));
    QCOMPARE(m_model->overallSpeed(), Utils::formatSpeed(100, true));
    // 6 s of the running task and 500 bytes at the mean speed of 100 bytes/s.
    QCOMPARE(m_model->overallTimeLeft(), Utils::formatTime(11));
    // One update sends the signal once, however many figures have changed.
    QCOMPARE(order.size(), 1);
}

// With no tasks there is no count to divide by: the bar shows 100, and the texts are empty rather
// than zeros.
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
    FakeTask *a = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *b = fake(m_model->parts().factories.addTask(request(TaskOrigin::TorrentDownload)));
    // The limit is given in thousands of bytes, so 5000 becomes 5000000 on the tasks. It must
    // reach the running task a, the waiting task b, and c, which is added later.
    m_model->setSpeedLimit(5000);
    QCOMPARE(a->maxSpeed(), 5000000);
    QCOMPARE(b->maxSpeed(), 5000000);
    FakeTask *c = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    QCOMPARE(c->maxSpeed(), 5000000);
    // Zero is passed on as zero and replaces the earlier limit.
    m_model->setSpeedLimit(0);
    QCOMPARE(a->maxSpeed(), 0);
}

void tst_DownloadModel::clearingTheListKeepsTasksThatStillRun()
{
    FakeTask *finished = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *running = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload)));
    FakeTask *failed = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    FakeTask *queued = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall)));
    finished->finish();
    settle();
    // Frees the install lane, so despite its name queued is running by the time the list is
    // cleared. Both tasks that stay therefore hold a lane, and they keep their order.
    failed->fail(QStringLiteral("x"));
    settle();
    // Set before the clearing, since the raw pointers finished and failed dangle once the tasks
    // are destroyed.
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
    // Has to be set before the tasks are added. Their jobs run on a pool and end in their own
    // time, so the test waits for the tasks with QTRY_VERIFY instead of relying on settle.
    m_factory->withJobs = true;
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(QStringLiteral("c1"), QStringLiteral("Main"));
    QPointer<FakeTask> download = fake(m_model->parts().factories.addTask(request(TaskOrigin::TorrentDownload, p, c)));
    QPointer<FakeTask> install = fake(m_model->parts().factories.addTask(request(TaskOrigin::LibInstall, p, c)));
    QPointer<FakeTask> queued = fake(m_model->parts().factories.addTask(request(TaskOrigin::FileDownload, p, c)));
    QVERIFY(download->jobRunning() && install->jobRunning());
    // Kept for comparison: if a late end were still handled as a finished download, an install
    // request would raise this number.
    const int requests = m_factory->requests.size();

    m_model->cancelAllDownloads();
    m_model->clearTasks();
    QCOMPARE(m_model->downloads()->size(), 0);
    QVERIFY(!m_model->parts().queue.tickTimerActive());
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
    // Each call makes a new component of the same product, so the downloads differ only in the
    // component id.
    const auto startDownload = [&](const char *id) {
        return fake(m_model->parts().factories.addTask(
            request(TaskOrigin::TorrentDownload, p, component(QLatin1String(id), QStringLiteral("Main")))));
    };
    FakeTask *download = startDownload("c1");
    FakeTask *queued = startDownload("c2");
    QVERIFY(download->running() && queued->queued());
    // With true the running download is interrupted instead of stopped. The waiting one gets
    // neither call, as it never started; only its status changes.
    m_model->parts().queue.endAll(true);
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
    // end selects a branch in the test by its text, and "none" matches no branch, so the download
    // is left running. An empty named means that nothing may be reported.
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
    // Must be a GUID, because the list keeps cache files only for components with such an id.
    const QString guid = QStringLiteral("{5d4c3b2a-1f0e-4d9c-8b7a-695847362514}");
    // What the tests before left in the cache does not count here.
    QDir(downloadCachePath()).removeRecursively();
    ProductObject *p = product(QStringLiteral("p1"), QStringLiteral("Strings"));
    ComponentObject *c = component(guid, QStringLiteral("Main"));
    FakeTask *download = fake(m_model->parts().factories.addTask(request(TaskOrigin::TorrentDownload, p, c)));
    // The record is written when the task is added, not when it ends; only so can it outlive a
    // crash.
    QVERIFY(QFile::exists(downloadCachePath() + guid + QStringLiteral(".json")));
    if (end == QLatin1String("download finished") || end == QLatin1String("all finished")) {
        download->finish();
        settle();
        // The install has taken the download's row, and the download is destroyed, so its pointer
        // must not be used after this.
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
        // The task has already failed here, so this row covers the removal of an ended task.
        m_model->removeDownloadFromList(download->objectID());
        settle();
    }

    // The next start: a new list, the catalogue ready.
    delete m_tester;
    // Keeps cleanup from deleting the tester a second time.
    m_tester = nullptr;
    // Stands for the program closing, in the first two data rows with a task still running.
    // Destroying the model must leave that task's record in the cache, unlike a normal end.
    delete m_model;
    m_model = new DownloadModel(nullptr);
    // The factory that m_factory points to went with the old model, so m_factory is not to be used
    // from here on.
    m_model->parts().factories.setTaskFactory(std::make_unique<FakeTaskFactory>());
    QSignalSpy popup(m_model, &DownloadModel::openCustomPopup);
    const QStringList names = m_model->parts().ends.reportInterruptedTasks();
    QCOMPARE(names, named.isEmpty() ? QStringList() : QStringList{named});
    QCOMPARE(popup.size(), named.isEmpty() ? 0 : 1);
    // The name has to stand on a line of its own in the popup text.
    if (!named.isEmpty())
        QVERIFY2(popup.first().first().toString().contains(QLatin1Char('\n') + named + QLatin1Char('\n')),
                 qPrintable(popup.first().first().toString()));
    // Said once.
    QCOMPARE(m_model->parts().ends.reportInterruptedTasks(), QStringList());
    QVERIFY(!QFile::exists(downloadCachePath() + guid + QStringLiteral(".json")));
}
