/*
 * Exercises the worker pool by queuing small lambdas and reading their results, or their
 * exceptions, back through futures. The futures also serve as the synchronisation: once get() has
 * returned for each task, the test thread reads what the tasks wrote to shared locals. The stop
 * tests hold or enter a worker at a chosen moment with promises, so their outcome does not hang on
 * timing. The last test runs once per data row and compares what the workers report about
 * themselves with the creating thread's own values.
 */
#include "packages/threadpool.h"
#include "platform/threads.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <numeric>
#include <sched.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

// The worker pool: queue order, stopping with tasks queued, failures through the futures,
// and the workers' names and priorities as the system reports them.
class TestThreadPool : public QObject
{
    Q_OBJECT

private slots:
    // Two checks cover each task: its future must carry its own result (task 7 gives 21), and the
    // recorded sequence must be 0 to 199 without gaps or swaps.
    void oneThreadRunsInQueueOrder()
    {
        ThreadPool pool(1, 3);
        std::vector<int> order;
        std::vector<std::future<std::uint64_t>> results;
        for (int i = 0; i < 200; ++i)
            results.push_back(pool.enqueue([i, &order] {
                order.push_back(i); // one worker: no lock needed
                return std::uint64_t(i) * 3;
            }));
        // Waiting for all the futures comes before reading order, which the worker may still be
        // appending to until then.
        for (int i = 0; i < 200; ++i)
            QCOMPARE(results[size_t(i)].get(), std::uint64_t(i) * 3);
        std::vector<int> expected(200);
        std::iota(expected.begin(), expected.end(), 0);
        QVERIFY(order == expected);
    }

    void manyThreadsRunEveryTask()
    {
        ThreadPool pool(8, 3);
        QCOMPARE(pool.threadCount(), size_t(8));
        // Atomic because the eight workers may add at the same time.
        std::atomic<int> sum{0};
        std::vector<std::future<std::uint64_t>> results;
        for (int i = 1; i <= 1000; ++i)
            results.push_back(pool.enqueue([i, &sum] {
                sum += i;
                return std::uint64_t(i);
            }));
        std::uint64_t total = 0;
        for (auto &result : results)
            total += result.get();
        // 1000 × 1001 / 2 = 500500. The futures' total shows that each result arrived; the atomic
        // sum shows that each body ran exactly once.
        QCOMPARE(total, std::uint64_t(500500));
        QCOMPARE(sum.load(), 500500);
    }

    // Only the running task completes; the queued ones are dropped with broken promises.
    void stopDropsQueuedTasks()
    {
        ThreadPool pool(1, 3);
        std::promise<void> go;
        std::shared_future<void> released = go.get_future().share();
        std::promise<void> running;
        // This task occupies the only worker until go is set, so everything queued after it has to
        // wait.
        auto first = pool.enqueue([&, released] {
            running.set_value();
            released.wait();
            return std::uint64_t(7);
        });
        // Without this wait the stop could come before the worker has taken the first task, which
        // would then be dropped like the others.
        running.get_future().wait();
        std::vector<std::future<std::uint64_t>> queued;
        for (int i = 0; i < 5; ++i)
            queued.push_back(pool.enqueue([] { return std::uint64_t(1); }));

        // Stopping happens on a second thread because this one must still release the running
        // task.
        std::thread stopper([&] { pool.stop(); });
        // Once enqueue fails the pool is stopped; what was queued meanwhile is dropped too.
        for (;;) {
            try {
                queued.push_back(pool.enqueue([] { return std::uint64_t(1); }));
            } catch (const std::runtime_error &e) {
                QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("enqueue on stopped ThreadPool"));
                break;
            }
            std::this_thread::yield();
        }
        // Released only after an enqueue has been refused. Any earlier, the worker could finish
        // and take a queued task before the stop took effect.
        go.set_value();
        stopper.join();
        QCOMPARE(first.get(), std::uint64_t(7));
        // Holds the five tasks from before the stop and any the loop above still managed to queue.
        for (auto &future : queued) {
            try {
                future.get();
                QFAIL("a queued task ran after the stop");
            } catch (const std::future_error &e) {
                QVERIFY(e.code() == std::future_errc::broken_promise);
            }
        }
        pool.stop(); // idempotent
    }

    void failuresReachTheirWaiters()
    {
        ThreadPool pool(2, 3);
        auto good = pool.enqueue([] { return std::uint64_t(1); });
        // The explicit return type is needed: a body that only throws would be deduced as
        // returning void.
        auto bad = pool.enqueue([]() -> std::uint64_t { throw std::runtime_error("Invalid ZIZE block"); });
        // Queued behind the failing task, to show that the exception stays in its own future and
        // the pool goes on working.
        auto after = pool.enqueue([] { return std::uint64_t(2); });
        QCOMPARE(good.get(), std::uint64_t(1));
        try {
            bad.get();
            QFAIL("no exception");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid ZIZE block"));
        }
        QCOMPARE(after.get(), std::uint64_t(2));
    }

    void stopFromOwnWorker()
    {
        ThreadPool pool(2, 3);
        // The returned number tells the outcomes apart: 1 for the deadlock error, 2 for another
        // system error, 3 if stop() returned normally.
        auto result = pool.enqueue([&pool]() -> std::uint64_t {
            try {
                pool.stop();
            } catch (const std::system_error &e) {
                return e.code() == std::errc::resource_deadlock_would_occur ? 1 : 2;
            }
            return 3;
        });
        QCOMPARE(result.get(), std::uint64_t(1));
    }

    void namesAndPriorities_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("seen");
        // Linux keeps at most 15 characters of a thread name, so the 29 given here come back as
        // the first 15.
        QTest::newRow("below normal, long name") << 2 << "KalrionLibraryInstallerWorker"
                                                 << "KalrionLibraryI";
        QTest::newRow("idle") << 0 << "idle"
                              << "idle";
        QTest::newRow("lowest, no name") << 1 << ""
                                         << "ThreadPool";
        QTest::newRow("normal") << 3 << "n"
                                << "n";
        QTest::newRow("above normal") << 4 << "a"
                                      << "a";
        QTest::newRow("time critical") << 6 << "t"
                                       << "t";
        QTest::newRow("unknown level") << 42 << "u"
                                       << "u";
    }

    void namesAndPriorities()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        QFETCH(QString, seen);
        // Read before the pool exists, as the start value from which the workers' expected
        // niceness is computed.
        const int base = platform::currentThreadNice();
        ThreadPool pool(3, level, name.toStdString());
        std::mutex mutex;
        std::vector<std::pair<std::string, int>> reports;
        std::vector<std::future<std::uint64_t>> results;
        for (int i = 0; i < 30; ++i)
            results.push_back(pool.enqueue([&] {
                // Three workers append to one vector, so the lock covers each append.
                std::lock_guard lock(mutex);
                reports.emplace_back(platform::currentThreadName(), platform::currentThreadNice());
                return std::uint64_t(sched_getscheduler(0));
            }));
        for (auto &result : results)
            QCOMPARE(int(result.get()), SCHED_OTHER); // never a real-time class
        const int step = platform::niceStepForPriority(level);
        // Nice values end at -20 and 19: a base of 15 with a step of 10 would give 19, not 25.
        const int lowered = std::clamp(base + step, -20, 19);
        // Raising the priority needs the right to; without it the workers keep their start value.
        const int expected = step < 0 && geteuid() != 0 ? base : lowered;
        for (const auto &[threadName, nice] : reports) {
            QCOMPARE(QString::fromStdString(threadName), seen);
            // The niceness is compared only where the outcome is certain. An unprivileged process
            // may or may not be allowed to raise priority, depending on its resource limits; the
            // name is checked either way.
            if (!(step < 0 && geteuid() != 0))
                QCOMPARE(nice, expected);
        }
        QCOMPARE(platform::currentThreadNice(), base); // the creator is not changed
    }
};

QTEST_GUILESS_MAIN(TestThreadPool)
#include "tst_threadpool.moc"
