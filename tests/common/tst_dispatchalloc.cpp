// The dispatcher's ring path must not allocate: this program replaces the global allocation
// functions with counting ones.
#include "common/dispatchmain.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
// Shared by all threads and constant-initialized, so it is ready for allocations that static
// constructors make before main().
std::atomic<long> g_allocations{0};
}

void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so a zero size asks
    // for one byte.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    // Forwards to the single-object form, so an array allocation is counted exactly once.
    return operator new(size);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

using xqj::utils::DispatchMain;

class tst_DispatchAlloc : public QObject
{
    Q_OBJECT
private slots:
    void ringPathAllocatesNothing_data();
    void ringPathAllocatesNothing();
};

void tst_DispatchAlloc::ringPathAllocatesNothing_data()
{
    QTest::addColumn<bool>("fromWorker");
    QTest::addColumn<bool>("withToken");
    QTest::newRow("main thread, queued") << false << false;
    QTest::newRow("main thread, queued, token") << false << true;
    QTest::newRow("worker thread") << true << false;
    QTest::newRow("worker thread, token") << true << true;
}

void tst_DispatchAlloc::ringPathAllocatesNothing()
{
    QFETCH(bool, fromWorker);
    QFETCH(bool, withToken);
    auto d = DispatchMain::instance();
    auto object = std::make_shared<int>(1);
    // The object outlives both rounds, so a token never expires here and no item may be skipped
    // because of it.
    const DispatchMain::Token token = withToken ? DispatchMain::Token(object) : std::nullopt;
    int ran = 0;
    constexpr int Items = 1000;

    auto postAll = [&] {
        bool ok = true;
        for (int i = 0; i < Items; ++i) {
            // Captured state of 24 bytes, stored in the cell.
            ok = d->tryPost([&ran, i, x = double(i)] { ran += (i == int(x)) ? 1 : 0; }, true, token) && ok;
        }
        return ok;
    };
    // Warm-up: Qt's posted-event list reaches its working size.
    QVERIFY(postAll());
    // Empties the ring again, so that the measured round has room for its 1000 items.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ran, Items);

    bool ok = false;
    long before = 0;
    long afterPosting = 0;
    // Both readings are taken on the posting thread itself, so the allocations made while creating
    // the std::thread fall before the measured span.
    auto measured = [&] {
        before = g_allocations.load();
        ok = postAll();
        afterPosting = g_allocations.load();
    };
    if (fromWorker)
        std::thread(measured).join();
    else
        measured();
    QCoreApplication::sendPostedEvents();
    const long afterRunning = g_allocations.load();
    QVERIFY(ok);
    // 1000 items from the warm-up plus 1000 measured ones. Without this check, zero allocations
    // could also mean that the work was never run.
    QCOMPARE(ran, 2 * Items);
    QCOMPARE(afterPosting - before, 0L);
    QCOMPARE(afterRunning - afterPosting, 0L);
}

QTEST_GUILESS_MAIN(tst_DispatchAlloc)
#include "tst_dispatchalloc.moc"
