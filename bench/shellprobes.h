#pragma once

// The figures of bench_shell: resident and allocated memory, the thread's CPU time, the first
// frame, the longest main-thread stall and the frame intervals.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPair>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <mutex>
#include <unistd.h>

namespace {

// Resident memory of this process in MiB.
// A figure of /proc/self/status in MiB: "VmRSS" now, "VmHWM" the most there has been.
double statusMiB(const QByteArray &field = "VmRSS")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

double residentMiB()
{
    return statusMiB();
}

// CPU time of the calling thread in milliseconds: the thread's own work, without the time it
// waited or other processes had the processor (the machine may be shared).
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Bytes the allocator has handed out and not got back, in MiB.
double allocatedMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024 * 1024);
}

void reportFirstFrame(QQuickWindow *window)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::printf("first-frame\n");
            std::fflush(stdout);
            ::_exit(0);
        },
        Qt::DirectConnection);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The longest main-thread stall (a 1 ms timer) and every frame interval while it runs.
class FrameProbe
{
public:
    explicit FrameProbe(QQuickWindow *window)
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longestStall = std::max(m_longestStall, m_sinceTick.restart());
            const double cpu = threadCpuMs();
            m_longestBusy = std::max(m_longestBusy, cpu - m_cpuAtTick);
            m_cpuAtTick = cpu;
        });
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                const std::lock_guard lock(m_mutex);
                if (m_running)
                    m_frames.append(m_clock.nsecsElapsed() / 1e6);
            },
            Qt::DirectConnection);
        m_clock.start();
    }
    void start()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_frames.clear();
            m_running = true;
        }
        m_longestStall = 0;
        m_longestBusy = 0;
        m_cpuAtTick = threadCpuMs();
        m_sinceTick.start();
        m_ticker.start();
    }
    // The longest time the thread itself worked between two turns of the timer.
    double longestBusy() const { return m_longestBusy; }
    // Stops; returns the longest stall and the frame intervals.
    QPair<qint64, QList<double>> stop()
    {
        m_ticker.stop();
        const std::lock_guard lock(m_mutex);
        m_running = false;
        QList<double> intervals;
        for (qsizetype i = 1; i < m_frames.size(); ++i)
            intervals.append(m_frames.at(i) - m_frames.at(i - 1));
        return {m_longestStall, intervals};
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_clock;
    qint64 m_longestStall = 0;
    double m_longestBusy = 0;
    double m_cpuAtTick = 0;
    std::mutex m_mutex;
    bool m_running = false;
    QList<double> m_frames;
};

struct StepFigures
{
    QList<double> longestStall;
    QList<double> longestBusy;
    QList<double> longestFrame;
    QList<double> medianFrame;
};

int argument(int argc, char **argv, int index, int fallback)
{
    return argc > index ? std::max(0, atoi(argv[index])) : fallback;
}

// The program against the test double, as main starts it (without the install helper); a

} // namespace
