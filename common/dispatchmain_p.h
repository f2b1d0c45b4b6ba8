#pragma once

#include <QEvent>
#include <QObject>

#include <memory>

namespace xqj::utils {

class DispatchMain;

// The hidden receiver of the dispatcher's wake-ups. It lives on the main thread and runs the
// dispatcher's queued work when one of the two wake-up events arrives.
class DispatchReceiver : public QObject
{
public:
    DispatchReceiver() = default;

    void attach(std::weak_ptr<DispatchMain> dispatcher) { m_dispatcher = std::move(dispatcher); }
    bool handling() const { return m_depth > 0; }

    bool event(QEvent *event) override;

private:
    std::weak_ptr<DispatchMain> m_dispatcher;
    int m_depth = 0;
};

// The ring's wake-up event. Its storage comes from a small static pool, so waking the main
// thread for ring work allocates nothing; the heap is used only when every slot is taken.
class RingWakeEvent : public QEvent
{
public:
    RingWakeEvent();
    static void *operator new(std::size_t size);
    static void operator delete(void *p, std::size_t size) noexcept;
};

} // namespace xqj::utils
