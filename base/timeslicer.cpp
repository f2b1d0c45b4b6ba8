#include "base/timeslicer.h"

#include <utility>

TimeSlicer::TimeSlicer(QObject *parent)
    : QObject(parent)
{
    // A zero timer fires once the events waiting before it have been handled.
    m_timer.setInterval(0);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TimeSlicer::runSlice);
}

TimeSlicer::~TimeSlicer() = default;

void TimeSlicer::start(Step step, std::function<void()> finished)
{
    ++m_run;
    m_step = std::move(step);
    m_finished = std::move(finished);
    m_timer.start();
}

void TimeSlicer::stop()
{
    ++m_run;
    m_timer.stop();
    m_step = nullptr;
    m_finished = nullptr;
}

void TimeSlicer::runSlice()
{
    if (!m_step) {
        // The work ended in the slice before: its end (often a large change for the views)
        // gets a turn of its own.
        const std::function<void()> finished = std::exchange(m_finished, nullptr);
        ++m_run;
        if (finished)
            finished();
        return;
    }
    // The step may stop this slicer or start new work: it runs from a copy, and what it did
    // is seen by the changed run number.
    const quint64 run = m_run;
    const Step step = m_step;
    const bool done = step(QDeadlineTimer(m_sliceMs, Qt::PreciseTimer));
    if (run != m_run)
        return;
    if (done)
        m_step = nullptr;
    m_timer.start();
}
