/*
 * Drives AsyncUpdater through the two functions its constructor takes: the update, and the post
 * that queues a job. Three tests supply their own post, which keeps, refuses or throws, so a kept
 * job runs only when the test calls it. The last test uses the default post and needs the event
 * loop that QTRY_COMPARE spins.
 */
#include "common/asyncupdater.h"
#include "common/dispatchmain.h"

#include <QCoreApplication>
#include <QTest>

#include <deque>
#include <stdexcept>
#include <thread>

using xqj::utils::AsyncUpdater;

class tst_AsyncUpdater : public QObject
{
    Q_OBJECT
private slots:
    void requestsCoalesceIntoOneJob();
    void refusedOrFailingPostLeavesNothingPending();
    void jobOfADestroyedUpdaterDoesNothing();
    void defaultPostRunsOnTheMainThreadLater();
};

void tst_AsyncUpdater::requestsCoalesceIntoOneJob()
{
    std::deque<AsyncUpdater::Job> jobs;
    int updates = 0;
    // Declared ahead of its construction because the update lambda captures the pointer and calls
    // schedule() through it.
    std::unique_ptr<AsyncUpdater> updater;
    updater = std::make_unique<AsyncUpdater>(
        [&] {
            // A request during the update posts the next job.
            if (++updates == 1)
                QVERIFY(updater->schedule());
        },
        [&](AsyncUpdater::Job job) {
            jobs.push_back(std::move(job));
            return true;
        });
    QVERIFY(updater->schedule());
    QVERIFY(updater->schedule());
    QVERIFY(updater->schedule());
    QCOMPARE(jobs.size(), std::size_t(1));
    auto job = std::move(jobs.front());
    // The slot is popped before the job runs, since running it pushes the follow-up job into the
    // same deque.
    jobs.pop_front();
    job();
    QCOMPARE(updates, 1);
    QCOMPARE(jobs.size(), std::size_t(1));
    jobs.front()();
    QCOMPARE(updates, 2);
}

void tst_AsyncUpdater::refusedOrFailingPostLeavesNothingPending()
{
    int posts = 0;
    enum { Refuse, Throw, Take } answer = Refuse;
    AsyncUpdater updater([] {},
                         [&](AsyncUpdater::Job) {
                             ++posts;
                             if (answer == Throw)
                                 throw std::runtime_error("no queue");
                             return answer == Take;
                         });
    QVERIFY(!updater.schedule());
    answer = Throw;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, updater.schedule());
    answer = Take;
    // Had the refusal or the throw left a request pending, this one would be merged into it and
    // posts would stop short of 3.
    QVERIFY(updater.schedule());
    QCOMPARE(posts, 3);
}

void tst_AsyncUpdater::jobOfADestroyedUpdaterDoesNothing()
{
    AsyncUpdater::Job kept;
    int updates = 0;
    {
        AsyncUpdater updater([&] { ++updates; },
                             [&](AsyncUpdater::Job job) {
                                 kept = std::move(job);
                                 return true;
                             });
        QVERIFY(updater.schedule());
    }
    kept();
    QCOMPARE(updates, 0);
}

void tst_AsyncUpdater::defaultPostRunsOnTheMainThreadLater()
{
    std::vector<bool> onMainThread;
    AsyncUpdater updater([&] { onMainThread.push_back(xqj::utils::DispatchMain::isMainThread()); });
    QVERIFY(updater.schedule());
    QVERIFY(onMainThread.empty()); // queued, even when asked on the main thread
    QTRY_COMPARE(onMainThread.size(), std::size_t(1));
    bool scheduled = false;
    // The main thread is blocked in join(), so the update can run only in the wait below, and
    // scheduled is read after its writer has ended.
    std::thread([&] { scheduled = updater.schedule(); }).join();
    QVERIFY(scheduled);
    QTRY_COMPARE(onMainThread.size(), std::size_t(2));
    QVERIFY(onMainThread[0] && onMainThread[1]);
}

QTEST_GUILESS_MAIN(tst_AsyncUpdater)
#include "tst_asyncupdater.moc"
