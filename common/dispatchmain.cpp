#include "common/dispatchmain.h"
#include "common/dispatchmain_p.h"

#include <QCoreApplication>
#include <QThread>

#include <spdlog/spdlog.h>

#include <exception>
#include <stdexcept>

#include <sys/types.h>
#include <unistd.h>

namespace xqj::utils {

namespace {

// The process-wide dispatcher slot.
std::mutex g_instanceMutex;
std::weak_ptr<DispatchMain> g_instance;

bool tokenExpired(const DispatchMain::Token &token)
{
    return token.has_value() && token->expired();
}

template<typename F>
void runGuarded(F &f, const char *path)
{
    try {
        f();
    } catch (const std::exception &e) {
        spdlog::error("Main-thread work ({}) failed: {}", path, e.what());
    } catch (...) {
        spdlog::error("Main-thread work ({}) failed with an unknown exception", path);
    }
}

// Static storage for ring wake-up events: at most a few are in flight at a time (one pending,
// one being delivered, more only under nested event loops).
struct RingEventPool
{
    static constexpr int Slots = 16;
    alignas(std::max_align_t) unsigned char storage[Slots][sizeof(QEvent) + 16];
    std::atomic<bool> used[Slots] = {};
};
RingEventPool g_ringEventPool;

} // namespace

RingWakeEvent::RingWakeEvent()
    : QEvent(DispatchMain::RingEvent)
{}

void *RingWakeEvent::operator new(std::size_t size)
{
    if (size <= sizeof(g_ringEventPool.storage[0])) {
        for (int i = 0; i < RingEventPool::Slots; ++i) {
            if (!g_ringEventPool.used[i].load(std::memory_order_relaxed)
                && !g_ringEventPool.used[i].exchange(true, std::memory_order_acquire))
                return g_ringEventPool.storage[i];
        }
    }
    return ::operator new(size);
}

void RingWakeEvent::operator delete(void *p, std::size_t size) noexcept
{
    auto *bytes = static_cast<unsigned char *>(p);
    auto *first = &g_ringEventPool.storage[0][0];
    auto *end = first + sizeof(g_ringEventPool.storage);
    if (bytes >= first && bytes < end) {
        const auto slot = (bytes - first) / sizeof(g_ringEventPool.storage[0]);
        g_ringEventPool.used[slot].store(false, std::memory_order_release);
        return;
    }
    // Unsized: clang declares the sized form only with -fsized-deallocation.
    (void)size;
    ::operator delete(p);
}

bool DispatchReceiver::event(QEvent *event)
{
    const auto type = event->type();
    if (type != DispatchMain::RingEvent && type != DispatchMain::OverflowEvent)
        return QObject::event(event);
    // Keeps the dispatcher alive while its work runs; a wake-up for a dispatcher that is gone
    // finds nothing to do.
    const std::shared_ptr<DispatchMain> dispatcher = m_dispatcher.lock();
    if (!dispatcher)
        return true;
    ++m_depth;
    if (type == DispatchMain::RingEvent)
        dispatcher->runRing();
    else
        dispatcher->runOverflow();
    --m_depth;
    return true;
}

std::shared_ptr<DispatchMain> DispatchMain::instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (auto current = g_instance.lock())
        return current;
    auto created = std::make_shared<DispatchMain>(Passkey{});
    created->m_receiver->attach(created);
    g_instance = created;
    return created;
}

bool DispatchMain::isMainThread()
{
    // The initial thread of a process is the one whose thread id equals the process id.
    thread_local const bool isMain = ::gettid() == ::getpid();
    return isMain;
}

DispatchMain::DispatchMain(Passkey)
    : m_ring(new Cell[RingSize])
{
    for (std::uint64_t i = 0; i < RingSize; ++i)
        m_ring[i].sequence.store(i, std::memory_order_relaxed);

    // The receiver must live on the thread that runs the main event loop.
    QThread *target = nullptr;
    if (auto *app = QCoreApplication::instance())
        target = app->thread();
    else if (isMainThread())
        target = QThread::currentThread();
    if (!target)
        throw std::runtime_error("Unable to create the XQJ main-thread message window");
    m_receiver = new DispatchReceiver;
    if (m_receiver->thread() != target)
        m_receiver->moveToThread(target);
}

DispatchMain::~DispatchMain()
{
    // The receiver may be in the middle of delivering (the last holder can be a work item),
    // or live on another thread: then it goes later, on its own thread.
    if (m_receiver) {
        if (m_receiver->thread() == QThread::currentThread() && !m_receiver->handling())
            delete m_receiver;
        else
            m_receiver->deleteLater();
    }
    // Queued work is dropped without running.
}

void DispatchMain::post(Work work, bool alwaysQueue, Token token)
{
    if (!alwaysQueue && isMainThread()) {
        work();
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_overflowMutex);
        m_overflow.push_back(OverflowEntry{std::move(token), std::move(work)});
        // One wake-up per batch: a pending wake-up covers every entry added before it is
        // handled, and the flag is cleared only when the queue is taken.
        if (!m_overflowWakePending) {
            m_overflowWakePending = true;
            wake = true;
        }
    }
    if (wake)
        QCoreApplication::postEvent(m_receiver, new QEvent(OverflowEvent));
}

bool DispatchMain::tryPost(InplaceWork work, bool alwaysQueue, Token token)
{
    if (!alwaysQueue && isMainThread()) {
        work();
        return true;
    }
    if (!m_receiver || !enqueue(work, token))
        return false;
    wakeRing();
    return true;
}

void DispatchMain::wakeRing()
{
    // The plain load keeps producers off the flag's cache line while a wake-up is pending; the
    // sequentially consistent order with the consumer's clear-then-read makes it safe.
    if (!m_ringWakePending.load(std::memory_order_seq_cst)
        && !m_ringWakePending.exchange(true, std::memory_order_seq_cst))
        QCoreApplication::postEvent(m_receiver, new RingWakeEvent);
}

bool DispatchMain::enqueue(InplaceWork &work, Token &token)
{
    std::uint64_t pos = m_enqueuePos.load(std::memory_order_relaxed);
    for (;;) {
        Cell &cell = m_ring[pos & RingMask];
        const std::uint64_t seq = cell.sequence.load(std::memory_order_acquire);
        if (seq == pos) {
            if (m_enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.token = std::move(token);
                cell.work = std::move(work);
                cell.sequence.store(pos + 1, std::memory_order_seq_cst);
                return true;
            }
        } else if (seq < pos) {
            return false; // full
        } else {
            pos = m_enqueuePos.load(std::memory_order_relaxed);
        }
    }
}

bool DispatchMain::dequeue(InplaceWork &work, Token &token)
{
    std::uint64_t pos = m_dequeuePos.load(std::memory_order_relaxed);
    for (;;) {
        Cell &cell = m_ring[pos & RingMask];
        const std::uint64_t seq = cell.sequence.load(std::memory_order_seq_cst);
        if (seq == pos + 1) {
            if (m_dequeuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                work = std::move(cell.work);
                token = std::move(cell.token);
                cell.token.reset();
                cell.sequence.store(pos + RingSize, std::memory_order_release);
                return true;
            }
        } else if (seq < pos + 1) {
            return false; // empty
        } else {
            pos = m_dequeuePos.load(std::memory_order_relaxed);
        }
    }
}

void DispatchMain::runRing()
{
    // Cleared before taking items: an item enqueued after this point either is taken below or
    // posts a new wake-up.
    m_ringWakePending.store(false, std::memory_order_seq_cst);
    InplaceWork work;
    Token token;
    // At most one ring's worth per wake-up, so producers cannot starve the event loop.
    for (std::size_t n = 0; n < RingSize; ++n) {
        if (!dequeue(work, token))
            return;
        if (!tokenExpired(token))
            runGuarded(work, "ring");
        work.reset();
        token.reset();
    }
    wakeRing();
}

void DispatchMain::runOverflow()
{
    std::deque<OverflowEntry> batch;
    {
        std::lock_guard lock(m_overflowMutex);
        batch.swap(m_overflow);
        m_overflowWakePending = false;
    }
    for (OverflowEntry &entry : batch) {
        if (!tokenExpired(entry.token))
            runGuarded(entry.work, "queue");
    }
}

} // namespace xqj::utils
