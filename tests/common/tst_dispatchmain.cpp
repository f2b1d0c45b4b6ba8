/*
 * Checks how DispatchMain brings work to the main thread by its two ways in: post(), whose
 * wake-ups arrive as OverflowEvent, and tryPost(), which uses a ring of fixed size and can refuse
 * work. postVia() hides the difference, so that the data-driven tests run the same steps on both.
 * Queued work runs when the main thread delivers its posted events, and deliverPosted() does that
 * at a chosen moment, so a test can look at the state before and after. Workers are joined before
 * their results are read, except where producers need the main thread to keep draining.
 */
#include "common/dispatchmain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using xqj::utils::DispatchMain;

namespace {

enum class Path { Queue, Ring };

// Posts through the chosen path; the ring path reports whether the work was taken.
bool postVia(DispatchMain &d, Path path, std::function<void()> work, bool alwaysQueue,
             DispatchMain::Token token = std::nullopt)
{
    // post() has no result to pass on, so this path counts as taken.
    if (path == Path::Queue) {
        d.post(std::move(work), alwaysQueue, std::move(token));
        return true;
    }
    // The closure given to the ring holds just one shared_ptr, so its size does not depend on what
    // the work captures.
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    return d.tryPost([shared] { (*shared)(); }, alwaysQueue, std::move(token));
}

// Counts the dispatcher's wake-up events delivered on the main thread.
class WakeCounter : public QObject
{
public:
    // A filter on the application object sees the events delivered to objects of the main thread,
    // so the dispatcher's receiver need not be known.
    WakeCounter() { qApp->installEventFilter(this); }
    ~WakeCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == DispatchMain::RingEvent)
            ++ring;
        else if (e->type() == DispatchMain::OverflowEvent)
            ++overflow;
        // The event is only counted: returning true would swallow the wake-up and the queued work
        // would not run.
        return false;
    }
    int ring = 0;
    int overflow = 0;
};

// Delivers what is already posted to the main thread's objects and returns, without entering an
// event loop.
void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace

Q_DECLARE_METATYPE(Path)

class tst_DispatchMain : public QObject
{
    Q_OBJECT
private slots:
    void mainThreadIsTheInitialThread();
    void runsInlineOrQueued_data();
    void runsInlineOrQueued();
    void workerPostsShareOneWakeUpAndKeepOrder_data();
    void workerPostsShareOneWakeUpAndKeepOrder();
    void ringRefusesWhenFullAndRecoversAfterDrain();
    void expiredTokenSkipsWork_data();
    void expiredTokenSkipsWork();
    void throwingWorkDoesNotStopTheRest_data();
    void throwingWorkDoesNotStopTheRest();
    void lastHolderGoneDropsQueuedWorkAndGivesNewDispatcher();
    void manyProducersDeliverEverythingInProducerOrder();
};

void tst_DispatchMain::mainThreadIsTheInitialThread()
{
    QVERIFY(DispatchMain::isMainThread());
    // Starts as true, so the test also fails if the worker never writes its answer.
    bool onWorker = true;
    std::thread([&] { onWorker = DispatchMain::isMainThread(); }).join();
    QVERIFY(!onWorker);
}

void tst_DispatchMain::runsInlineOrQueued_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("alwaysQueue");
    QTest::newRow("queue, inline") << Path::Queue << false;
    QTest::newRow("queue, always queued") << Path::Queue << true;
    QTest::newRow("ring, inline") << Path::Ring << false;
    QTest::newRow("ring, always queued") << Path::Ring << true;
}

void tst_DispatchMain::runsInlineOrQueued()
{
    QFETCH(Path, path);
    QFETCH(bool, alwaysQueue);
    auto d = DispatchMain::instance();
    int ran = 0;
    QVERIFY(postVia(
        *d, path, [&] { ++ran; }, alwaysQueue));
    // Inline work has run before postVia() returns, giving 1; queued work still waits, giving 0.
    // After delivery both must stand at 1, which also shows that inline work is not run a second
    // time.
    QCOMPARE(ran, alwaysQueue ? 0 : 1);
    deliverPosted();
    QCOMPARE(ran, 1);
}

void tst_DispatchMain::workerPostsShareOneWakeUpAndKeepOrder_data()
{
    QTest::addColumn<Path>("path");
    QTest::newRow("queue") << Path::Queue;
    QTest::newRow("ring") << Path::Ring;
}

void tst_DispatchMain::workerPostsShareOneWakeUpAndKeepOrder()
{
    QFETCH(Path, path);
    auto d = DispatchMain::instance();
    WakeCounter wakes;
    std::vector<int> order;
    bool allTaken = true;
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i)
            allTaken = postVia(
                           *d, path, [&order, i] { order.push_back(i); }, false)
                && allTaken;
    });
    // The join comes before the first look at the vector, and nothing has been delivered yet, so
    // an entry found now could only come from work that ran on the worker.
    worker.join();
    QVERIFY(allTaken);
    QVERIFY(order.empty());
    deliverPosted();
    QCOMPARE(order, (std::vector<int>{1, 2, 3}));
    // Three posts before a delivery cause one event, not three, and it is of the kind that belongs
    // to the path. The other kind must not appear at all.
    QCOMPARE(path == Path::Queue ? wakes.overflow : wakes.ring, 1);
    QCOMPARE(path == Path::Queue ? wakes.ring : wakes.overflow, 0);
}

void tst_DispatchMain::ringRefusesWhenFullAndRecoversAfterDrain()
{
    auto d = DispatchMain::instance();
    std::vector<int> order;
    order.reserve(DispatchMain::RingSize + 1);
    int accepted = 0;
    bool lastAccepted = true;
    // The main thread is blocked in join() while the worker fills the ring.
    std::thread worker([&] {
        for (int i = 0; i < int(DispatchMain::RingSize); ++i)
            accepted += d->tryPost([&order, i] { order.push_back(i); }) ? 1 : 0;
        // One item more than the ring holds. The -1 marks it: had it been queued in spite of the
        // refusal, the size and order checks below would find it.
        lastAccepted = d->tryPost([&order] { order.push_back(-1); });
    });
    worker.join();
    QCOMPARE(accepted, int(DispatchMain::RingSize));
    QVERIFY(!lastAccepted);

    deliverPosted();
    QCOMPARE(order.size(), std::size_t(DispatchMain::RingSize));
    for (int i = 0; i < int(order.size()); ++i)
        QCOMPARE(order[i], i);

    bool acceptedAgain = false;
    // Posted from a worker again, because on the main thread the call would run the work inline
    // and tell nothing about free cells.
    std::thread([&] { acceptedAgain = d->tryPost([&order] { order.push_back(4096); }); }).join();
    QVERIFY(acceptedAgain);
    deliverPosted();
    QCOMPARE(order.back(), 4096);
}

void tst_DispatchMain::expiredTokenSkipsWork_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("objectAlive");
    QTest::newRow("queue, alive") << Path::Queue << true;
    QTest::newRow("queue, gone") << Path::Queue << false;
    QTest::newRow("ring, alive") << Path::Ring << true;
    QTest::newRow("ring, gone") << Path::Ring << false;
}

void tst_DispatchMain::expiredTokenSkipsWork()
{
    QFETCH(Path, path);
    QFETCH(bool, objectAlive);
    auto d = DispatchMain::instance();
    auto object = std::make_shared<int>(7);
    int ran = 0;
    QVERIFY(postVia(
        *d, path, [&] { ++ran; }, true, std::weak_ptr<const void>(object)));
    // The object goes away after posting and before delivery, so the token has to be checked when
    // the work is about to run; a check at posting time would still find the object alive.
    if (!objectAlive)
        object.reset();
    deliverPosted();
    QCOMPARE(ran, objectAlive ? 1 : 0);
}

void tst_DispatchMain::throwingWorkDoesNotStopTheRest_data()
{
    // Needs the same table, one row for each path.
    workerPostsShareOneWakeUpAndKeepOrder_data();
}

void tst_DispatchMain::throwingWorkDoesNotStopTheRest()
{
    QFETCH(Path, path);
    auto d = DispatchMain::instance();
    std::vector<int> order;
    // The work is queued even though this is the main thread. Run inline, the exceptions would be
    // thrown within the call instead of during the delivery that is tested here.
    postVia(
        *d, path, [&] { order.push_back(1); }, true);
    postVia(
        *d, path, [] { throw std::runtime_error("work failed"); }, true);
    // An int is not a std::exception, so a handler for that type alone would let it through.
    postVia(
        *d, path, [] { throw 42; }, true);
    postVia(
        *d, path, [&] { order.push_back(2); }, true);
    deliverPosted();
    QCOMPARE(order, (std::vector<int>{1, 2}));

    // The path still works afterwards.
    postVia(
        *d, path, [&] { order.push_back(3); }, true);
    deliverPosted();
    QCOMPARE(order, (std::vector<int>{1, 2, 3}));
}

void tst_DispatchMain::lastHolderGoneDropsQueuedWorkAndGivesNewDispatcher()
{
    auto first = DispatchMain::instance();
    QCOMPARE(DispatchMain::instance(), first);
    // Watches the dispatcher without keeping it alive.
    std::weak_ptr<DispatchMain> firstWeak = first;
    int ran = 0;
    first->post([&] { ++ran; }, true);
    QVERIFY(first->tryPost([&] { ++ran; }, true));
    // This was the last strong reference. The weak pointer expires at once although work is still
    // queued on both paths, so queued work does not hold its dispatcher.
    first.reset();
    QVERIFY(firstWeak.expired());
    deliverPosted();
    QCOMPARE(ran, 0);

    auto second = DispatchMain::instance();
    second->post([&] { ++ran; }, true);
    QVERIFY(second->tryPost([&] { ++ran; }, true));
    deliverPosted();
    // Exactly the two items of the second dispatcher. A count of 3 or 4 would mean that work of
    // the first one survived.
    QCOMPARE(ran, 2);
}

void tst_DispatchMain::manyProducersDeliverEverythingInProducerOrder()
{
    auto d = DispatchMain::instance();
    constexpr int Producers = 4;
    constexpr int PerProducer = 5000;
    // For each producer, the index expected next. It and inOrder are touched by the work, which
    // runs on the main thread, so they need no lock. If producer 1 delivers 0 and then 2, next[1]
    // is 1 when 2 arrives, and inOrder stays false from then on.
    std::vector<int> next(Producers, 0);
    std::atomic<int> delivered{0};
    bool inOrder = true;
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < PerProducer; ++i) {
                auto work = [&, p, i] {
                    inOrder = inOrder && next[p] == i;
                    next[p] = i + 1;
                    delivered.fetch_add(1);
                };
                // Half the producers use each path; order is kept per producer.
                if (p % 2 == 0) {
                    d->post(work);
                } else {
                    // 5000 items can come faster than they are drained, so a refused item is
                    // offered again until it is taken; skipping it would lose it and break the
                    // order.
                    while (!d->tryPost(work))
                        std::this_thread::yield();
                }
            }
        });
    }
    // Bounds the pumping at 60 s, so that lost work ends in a failed comparison and not in an
    // endless loop.
    QDeadlineTimer deadline(60000);
    // Events must be processed before the joins: a producer that finds the ring full waits for
    // this thread to free cells.
    while (delivered.load() < Producers * PerProducer && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (auto &t : producers)
        t.join();
    deliverPosted();
    QCOMPARE(delivered.load(), Producers * PerProducer);
    QVERIFY(inOrder);
}

QTEST_GUILESS_MAIN(tst_DispatchMain)
#include "tst_dispatchmain.moc"
