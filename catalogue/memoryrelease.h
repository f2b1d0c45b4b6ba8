#pragma once

#include <QObject>
#include <QTimer>

// Gives the memory the allocator holds free back to the system a moment after the last
// request, on the pool: the frees of a load have ended by then, and the release (which holds
// each heap while it works) does not meet the frames the window draws right after the load.
class MemoryRelease : public QObject
{
public:
    explicit MemoryRelease(QObject *parent);

    // Starts the wait again.
    void requestSoon();

    static constexpr int DelayMs = 2000;

private:
    QTimer m_timer;
};
