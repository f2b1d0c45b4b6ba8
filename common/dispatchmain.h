#pragma once

#include "common/inplacefunction.h"

#include <QEvent>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace xqj::utils {

class DispatchReceiver;

// Moves work from any thread onto the main thread (the process's initial thread, which runs
// the Qt event loop). Work is queued here and a posted event wakes the main thread, where a
// hidden receiver object runs it.
//
// Two paths: post() appends to an unbounded queue guarded by a mutex and wakes the main thread
// once per batch; tryPost() uses a lock-free ring of 4096 preallocated cells whose work is
// stored in place, so it never allocates, and fails when the ring is full.
//
// A lifetime token (a weak reference to any object) makes work conditional: queued work whose
// token has expired is skipped. An exception escaping a work item is logged and dropped; the
// other queued items still run.
class DispatchMain : public std::enable_shared_from_this<DispatchMain>
{
    struct Passkey
    {};

public:
    using Work = std::function<void()>;
    using InplaceWork = InplaceFunction<32, 8>;
    using Token = std::optional<std::weak_ptr<const void>>;

    static constexpr std::size_t RingSize = 4096;
    // Event types of the two wake-ups: run the ring, run the overflow queue.
    static constexpr QEvent::Type RingEvent = static_cast<QEvent::Type>(QEvent::User + 1);
    static constexpr QEvent::Type OverflowEvent = static_cast<QEvent::Type>(QEvent::User + 2);

    // The current dispatcher, or a new one when none is alive.
    static std::shared_ptr<DispatchMain> instance();

    // True on the process's initial thread.
    static bool isMainThread();

    // Runs the work at once when called on the main thread and alwaysQueue is false;
    // otherwise queues it. Never fails.
    void post(Work work, bool alwaysQueue = false, Token token = std::nullopt);

    // Like post() through the lock-free ring; false when the work was dropped (ring full).
    bool tryPost(InplaceWork work, bool alwaysQueue = false, Token token = std::nullopt);

    explicit DispatchMain(Passkey);
    ~DispatchMain();

    DispatchMain(const DispatchMain &) = delete;
    DispatchMain &operator=(const DispatchMain &) = delete;

private:
    friend class DispatchReceiver;

    struct Cell
    {
        std::atomic<std::uint64_t> sequence{0};
        Token token;
        InplaceWork work;
    };

    struct OverflowEntry
    {
        Token token;
        Work work;
    };

    bool enqueue(InplaceWork &work, Token &token);
    bool dequeue(InplaceWork &work, Token &token);
    void wakeRing();
    void runRing();
    void runOverflow();

    std::unique_ptr<Cell[]> m_ring;
    static constexpr std::uint64_t RingMask = RingSize - 1;
    alignas(64) std::atomic<std::uint64_t> m_enqueuePos{0};
    alignas(64) std::atomic<std::uint64_t> m_dequeuePos{0};
    alignas(64) std::atomic<bool> m_ringWakePending{false};

    std::mutex m_overflowMutex;
    std::deque<OverflowEntry> m_overflow;
    bool m_overflowWakePending = false;

    DispatchReceiver *m_receiver = nullptr;
};

} // namespace xqj::utils
