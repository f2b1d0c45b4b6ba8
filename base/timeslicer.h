#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs a long piece of main-thread work in slices of a few milliseconds and gives the event
// loop a turn between them, so the window keeps drawing and answering. The step gets the
// deadline of its slice and returns true once the work is done; it should check the deadline
// after each small unit and do at least one unit per call. When the work is done, `finished`
// is called in a turn of the event loop of its own (never from start()). Lives on the thread
// that created it.
class TimeSlicer : public QObject
{
    Q_OBJECT
public:
    using Step = std::function<bool(const QDeadlineTimer &deadline)>;

    explicit TimeSlicer(QObject *parent = nullptr);
    ~TimeSlicer() override;

    // Starts new work; work still running is dropped without its `finished`.
    void start(Step step, std::function<void()> finished);
    // Drops the running work: neither the step nor `finished` is called again.
    void stop();
    bool isRunning() const { return m_step || m_finished; }

    // The length of one slice (default 8 ms, half a frame at 60 Hz).
    int sliceMs() const { return m_sliceMs; }
    void setSliceMs(int ms) { m_sliceMs = ms > 0 ? ms : 1; }

private:
    void runSlice();

    QTimer m_timer;
    Step m_step;
    std::function<void()> m_finished;
    int m_sliceMs = 8;
    // Counts start() and stop() calls, so a slice sees when its step changed the work.
    quint64 m_run = 0;
};
