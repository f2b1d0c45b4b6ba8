// moc cannot parse the C++20 library headers these pull in.
#ifndef Q_MOC_RUN
#include "common/mainthreadexecutor.h"
#include "tests/common/manualexecutor.h"
#endif

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using affine::main_thread_executor;

namespace {

// Runs f on a new thread and waits for it at most ten seconds; false on time-out.
template<typename F>
bool onOtherThread(F f)
{
    // The async policy is needed: a deferred task would make wait_for return
    // future_status::deferred, which counts as not ready here, and f would never run.
    auto done = std::async(std::launch::async, std::move(f));
    // The destructor of a future from std::async blocks until its task ends. On a time-out the
    // future is therefore moved to the heap and never deleted, so that returning false does not
    // hang on the stuck thread.
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Leave the stuck thread behind; the test fails.
        new std::future<void>(std::move(done));
        return false;
    }
    // Rethrows on the calling thread whatever f threw, and orders f's writes before the caller's
    // reads, so tests may use plain variables inside f.
    done.get();
    return true;
}

} // namespace

class tst_MainThreadExecutor : public QObject
{
    Q_OBJECT
private slots:
    void pumpingRunsNewestFirstAndDispatchedJobsFindNothing();
    void afterStopDispatchingOnlyPumpingRuns();
    void runUntilWithTruePredicateRunsNothing();
    void pumpingOffTheOwnerThread_data();
    void pumpingOffTheOwnerThread();
    void callbackMayDrainItsOwnExecutor();
    void refusedDispatchIsReported_data();
    void refusedDispatchIsReported();
    void emptyOwnerTestThrows();
    void throwingCallbackLeavesDrainAndKeepsTheRest();
    void runUntilSeesPredicateMadeTrueElsewhere();
    void mainThreadExecutorAlwaysQueues();
};

void tst_MainThreadExecutor::pumpingRunsNewestFirstAndDispatchedJobsFindNothing()
{
    ManualExecutor m;
    std::vector<int> order;
    // Two callbacks make two dispatched jobs. The drain runs the callbacks newest first, giving
    // {2, 1}. The jobs stay pending, so runJobs still counts 2, but they find their callbacks
    // claimed and order does not grow.
    QVERIFY(m.executor.schedule_callback([&] { order.push_back(1); }));
    QVERIFY(m.executor.schedule_callback([&] { order.push_back(2); }));
    QCOMPARE(m.pending(), 2);
    m.executor.drain();
    QCOMPARE(order, (std::vector<int>{2, 1}));
    QCOMPARE(m.runJobs(), 2);
    QCOMPARE(order, (std::vector<int>{2, 1}));

    // Without pumping the dispatched jobs run the callbacks, in dispatch order.
    order.clear();
    // Here the jobs go first and give {1, 2}; the drain after them must add nothing. A callback
    // thus runs once, whichever path reaches it first.
    m.executor.schedule_callback([&] { order.push_back(1); });
    m.executor.schedule_callback([&] { order.push_back(2); });
    m.runJobs();
    m.executor.drain();
    QCOMPARE(order, (std::vector<int>{1, 2}));
}

void tst_MainThreadExecutor::afterStopDispatchingOnlyPumpingRuns()
{
    ManualExecutor m;
    std::vector<int> order;
    m.executor.schedule_callback([&] { order.push_back(1); });
    // The second call checks that stopping twice is harmless. The first callback already has a job
    // by now, the one scheduled below gets none, so dispatched stays at 1.
    m.executor.stop_dispatching();
    m.executor.stop_dispatching();
    QVERIFY(m.executor.schedule_callback([&] { order.push_back(2); }));
    QCOMPARE(m.dispatched, 1);
    // The job dispatched before the stop must not run its callback either. Callback 1 stays queued
    // until the drain, which gives {2, 1}.
    m.runJobs();
    QVERIFY(order.empty());
    m.executor.drain();
    QCOMPARE(order, (std::vector<int>{2, 1}));
    m.executor.drain();
    QCOMPARE(order.size(), std::size_t(2));
}

void tst_MainThreadExecutor::runUntilWithTruePredicateRunsNothing()
{
    ManualExecutor m;
    int ran = 0;
    m.executor.schedule_callback([&] { ++ran; });
    // The predicate is tested before a callback is taken. The callback stays queued, and the next
    // run_until runs it and returns once ran is 1.
    m.executor.run_until([] { return true; });
    QCOMPARE(ran, 0);
    m.executor.run_until([&] { return ran == 1; });
    QCOMPARE(ran, 1);
}

void tst_MainThreadExecutor::pumpingOffTheOwnerThread_data()
{
    QTest::addColumn<bool>("useRunUntil");
    QTest::addColumn<bool>("force");
    // An empty error means that no exception is expected, which is the case for the forced rows.
    QTest::addColumn<QString>("error");
    QTest::newRow("drain") << false << false << "main_thread_executor must drain on its owner thread";
    QTest::newRow("run_until") << true << false << "main_thread_executor must be pumped on its owner thread";
    QTest::newRow("drain, forced") << false << true << QString();
    QTest::newRow("run_until, forced") << true << true << QString();
}

void tst_MainThreadExecutor::pumpingOffTheOwnerThread()
{
    QFETCH(bool, useRunUntil);
    QFETCH(bool, force);
    QFETCH(QString, error);
    ManualExecutor m;
    // A default-constructed id belongs to no thread, so it doubles as the mark that the callback
    // has not run; the run_until predicate below relies on this too.
    std::thread::id ranOn;
    bool ownerInside = false;
    m.executor.schedule_callback([&] {
        ranOn = std::this_thread::get_id();
        ownerInside = m.executor.is_owner_thread();
    });
    std::thread::id worker;
    QString thrown;
    QVERIFY(onOtherThread([&] {
        worker = std::this_thread::get_id();
        try {
            if (useRunUntil)
                m.executor.run_until([&] { return ranOn != std::thread::id(); }, force);
            else
                m.executor.drain(force);
        } catch (const std::logic_error &e) {
            thrown = QString::fromUtf8(e.what());
        }
    }));
    QCOMPARE(thrown, error);
    // While a forced pump runs, is_owner_thread answers true inside the callback although the
    // worker is not the owner. Without force the refusal comes before a callback is taken, so
    // ranOn keeps its default.
    if (force) {
        QCOMPARE(ranOn, worker);
        QVERIFY(ownerInside);
    } else {
        QCOMPARE(ranOn, std::thread::id());
    }
}

void tst_MainThreadExecutor::callbackMayDrainItsOwnExecutor()
{
    ManualExecutor m;
    std::vector<int> order;
    m.executor.schedule_callback([&] { order.push_back(1); });
    m.executor.schedule_callback([&] { order.push_back(2); });
    // This callback is the newest and runs first. Its nested drain runs 2 and then 1 before it
    // returns, hence {3, 2, 1, 30}. The three jobs afterwards add nothing.
    m.executor.schedule_callback([&] {
        order.push_back(3);
        m.executor.drain();
        order.push_back(30);
    });
    m.executor.drain();
    QCOMPARE(order, (std::vector<int>{3, 2, 1, 30}));
    QCOMPARE(m.runJobs(), 3);
    QCOMPARE(order.size(), std::size_t(4));
}

void tst_MainThreadExecutor::refusedDispatchIsReported_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("empty dispatch") << false;
    QTest::newRow("throwing dispatch") << true;
}

void tst_MainThreadExecutor::refusedDispatchIsReported()
{
    QFETCH(bool, throws);
    // In the first row the function stays empty. In both rows schedule_callback must return false
    // and let no exception out.
    main_thread_executor::dispatch_function dispatch;
    if (throws)
        dispatch = [](main_thread_executor::callback) { throw std::runtime_error("no loop"); };
    main_thread_executor executor([] { return true; }, dispatch);
    int ran = 0;
    QVERIFY(!executor.schedule_callback([&] { ++ran; }));
    // A refused callback is not kept: after a false return, pumping must not run it, so the caller
    // still has to deal with the work.
    executor.drain();
    QCOMPARE(ran, 0);
}

void tst_MainThreadExecutor::emptyOwnerTestThrows()
{
    // The owner test is an empty std::function, so calling it throws std::bad_function_call. Both
    // is_owner_thread and an unforced drain pass that on.
    main_thread_executor executor({}, [](main_thread_executor::callback) {});
    QVERIFY_THROWS_EXCEPTION(std::bad_function_call, executor.is_owner_thread());
    QVERIFY_THROWS_EXCEPTION(std::bad_function_call, executor.drain());
    executor.drain(true); // forced pumping makes no owner test
}

void tst_MainThreadExecutor::throwingCallbackLeavesDrainAndKeepsTheRest()
{
    ManualExecutor m;
    int ran = 0;
    m.executor.schedule_callback([&] { ++ran; });
    // Scheduled last, so drained first. Its exception ends the first drain with ran still 0. The
    // second drain runs the remaining callback and does not meet the thrower again.
    m.executor.schedule_callback([] { throw std::runtime_error("callback failed"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, m.executor.drain());
    QCOMPARE(ran, 0);
    m.executor.drain();
    QCOMPARE(ran, 1);
}

void tst_MainThreadExecutor::runUntilSeesPredicateMadeTrueElsewhere()
{
    // The predicate becomes true without any callback of this executor; the pumping thread
    // must still notice it.
    ManualExecutor m;
    std::atomic<bool> flag{false};
    std::atomic<bool> pumping{false};
    QVERIFY(onOtherThread([&] {
        std::thread setter([&] {
            while (!pumping.load())
                std::this_thread::yield();
            flag = true;
        });
        // Releases the setter just before the wait, so the flag may change before run_until first
        // tests it or while it is already waiting. The pump is forced because this thread is not
        // the owner.
        pumping = true;
        m.executor.run_until([&] { return flag.load(); }, true);
        setter.join();
    }));

    // The same with the callback run by a dispatched job on the owner thread.
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> done{false};
        m.executor.schedule_callback([&] { done = true; });
        std::atomic<bool> started{false};
        // The waiter and runJobs race for the same callback, and either may run it. Fifty rounds
        // vary the timing; in each one the waiter must see done and return.
        auto waiter = std::async(std::launch::async, [&] {
            started = true;
            m.executor.run_until([&] { return done.load(); }, true);
        });
        while (!started.load())
            std::this_thread::yield();
        m.runJobs();
        QVERIFY(waiter.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        QVERIFY(done.load());
    }
}

void tst_MainThreadExecutor::mainThreadExecutorAlwaysQueues()
{
    xqj::async::MainThreadExecutor executor;
    QVERIFY(executor.is_owner_thread());
    int ran = 0;
    // Even on the owner thread the callback is not run inside schedule_callback: ran stays 0 until
    // the posted events are delivered.
    QVERIFY(executor.schedule_callback([&] { ++ran; }));
    QCOMPARE(ran, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ran, 1);

    // Pumped first, the dispatched job later finds the callback claimed.
    QVERIFY(executor.schedule_callback([&] { ++ran; }));
    executor.drain();
    QCOMPARE(ran, 2);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ran, 2);

    // Copies share their queues.
    const affine::main_thread_executor copy = executor;
    // Work scheduled through the copy is run by draining the original.
    copy.schedule_callback([&] { ++ran; });
    executor.drain();
    QCOMPARE(ran, 3);
}

// Creates a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(tst_MainThreadExecutor)
#include "tst_mainthreadexecutor.moc"
