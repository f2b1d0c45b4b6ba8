// Posting work to the main thread: the dispatcher's ring (tryPost) and queue (post) side by side
// with QMetaObject::invokeMethod(..., Qt::QueuedConnection), from 1 to 8 producer threads.
// Throughput: items per second the main thread runs while producers post flat out.
// Latency: each producer posts one item and waits until it ran; mean post-to-run time.
#include "common/dispatchmain.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using xqj::utils::DispatchMain;
using Clock = std::chrono::steady_clock;

namespace {

// The values travel as plain numbers through the benchmark arguments and are cast back, so the
// results show them as method 0, 1 and 2.
enum Method { Ring = 0, Queue = 1, InvokeMethod = 2 };

QObject *g_target = nullptr; // lives on the main thread

// `work` is passed on as an lvalue, so after a refused tryPost() the same callable can be offered
// again. The ring case retries until the item is taken, and that waiting is part of what is
// measured.
template<typename F>
void postWith(Method method, DispatchMain &d, F &&work)
{
    switch (method) {
    case Ring:
        while (!d.tryPost(work))
            std::this_thread::yield();
        break;
    case Queue: d.post(work); break;
    case InvokeMethod: QMetaObject::invokeMethod(g_target, work, Qt::QueuedConnection); break;
    }
}

// Must run on the main thread. The items raise the counter from inside processEvents(), so it is
// checked again after each batch and the loop does not go to sleep once the last item has run.
void runMainLoopUntil(const std::atomic<long> &counter, long target)
{
    while (counter.load(std::memory_order_acquire) < target)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One iteration with 8 producers passes 8 * 20000 = 160000 items; starting and joining the threads
// is timed too.
void BM_Throughput(benchmark::State &state)
{
    const auto method = Method(state.range(0));
    const int producers = int(state.range(1));
    constexpr int PerProducer = 20000;
    auto d = DispatchMain::instance();
    for (auto _ : state) {
        std::atomic<long> ran{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&] {
                for (int i = 0; i < PerProducer; ++i)
                    postWith(method, *d, [&ran] { ran.fetch_add(1, std::memory_order_release); });
            });
        }
        // The items hold a reference to `ran`, so the iteration may end only after every one of
        // them has run.
        runMainLoopUntil(ran, long(producers) * PerProducer);
        for (auto &t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * producers * PerProducer);
}

void BM_Latency(benchmark::State &state)
{
    const auto method = Method(state.range(0));
    const int producers = int(state.range(1));
    constexpr int PerProducer = 2000;
    auto d = DispatchMain::instance();
    // The sum and the sample count live outside the iterations, so the mean covers all of them.
    std::atomic<long long> totalNs{0};
    long long samples = 0;
    for (auto _ : state) {
        std::atomic<long> ran{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&] {
                std::atomic<bool> done{false};
                for (int i = 0; i < PerProducer; ++i) {
                    done.store(false, std::memory_order_relaxed);
                    // Taken before the post, so retries on a full ring count as latency; the end
                    // is read inside the item, so the producer's own wake-up does not.
                    const auto t0 = Clock::now();
                    postWith(method, *d, [&totalNs, &done, &ran, t0] {
                        totalNs.fetch_add(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count(),
                            std::memory_order_relaxed);
                        // From here on the producer may leave its loop and `done` may be gone. The
                        // item therefore touches only `ran` afterwards, which outlives the main
                        // loop's wait.
                        done.store(true, std::memory_order_release);
                        ran.fetch_add(1, std::memory_order_release);
                    });
                    while (!done.load(std::memory_order_acquire))
                        std::this_thread::yield();
                }
            });
        }
        runMainLoopUntil(ran, long(producers) * PerProducer);
        for (auto &t : threads)
            t.join();
        samples += long(producers) * PerProducer;
    }
    // Nanoseconds to microseconds per item: 40,000,000 ns over 8000 samples give 5 us.
    state.counters["latency_us"] = double(totalNs.load()) / double(samples) / 1000.0;
}

// Keeps the three methods next to each other for each producer count, 12 combinations in all. Wall
// time is used because the main thread sleeps while it waits and the producers' work is not in its
// CPU time.
void methodsAndProducers(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"method", "producers"});
    for (int producers : {1, 2, 4, 8})
        for (int method : {Ring, Queue, InvokeMethod})
            b->Args({method, producers});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Throughput)->Apply(methodsAndProducers);
BENCHMARK(BM_Latency)->Apply(methodsAndProducers);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QObject target;
    // Created on the main thread, so queued calls to it run in that thread's event loop; it has to
    // outlive the benchmark runs.
    g_target = &target;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
