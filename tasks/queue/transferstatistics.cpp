/*
 * Works out one tick's figures in two passes over the tasks. The first adds up the speeds of the
 * running tasks and appends the sum to the history. The second uses the average read back from
 * that history to estimate the tasks that are not running, so the append has to come first.
 * Numbers are formatted only at the end, and a zero becomes an empty string.
 */
#include "tasks/queue/transferstatistics.h"

#include "base/texthelpers.h"
#include "base/utils.h"
#include "tasks/downloadwrapper.h"

#include <algorithm>
#include <limits>

bool TransferStatistics::setValues(const QList<double> &values)
{
    if (values == m_history.values())
        return false;
    m_history.assign(values);
    return true;
}

TransferFigures TransferStatistics::update(const QList<DownloadWrapper *> &tasks, bool bits)
{
    TransferFigures figures;
    double totalSpeed = 0.0;
    for (const DownloadWrapper *task : tasks) {
        if (task->running() && task->speed() > 0)
            totalSpeed += task->speed();
    }
    m_history.append(totalSpeed);
    figures.average = m_history.average();
    figures.averageFormatted = figures.average > 0 ? Utils::formatSpeed(figures.average, bits) : QString();
    figures.maximum = m_history.maximum();

    const qsizetype rows = tasks.size();
    int ended = 0;
    qint64 sizeLeft = 0;
    int percent = 0;
    qint64 timeLeft = 0;
    for (const DownloadWrapper *task : tasks) {
        const StatusCodes::Value status = task->downloadStatus();
        if (status == StatusCodes::Finished || status == StatusCodes::Cancelled)
            ++ended;
        if (status == StatusCodes::Cancelled)
            continue;
        sizeLeft += task->bytesTo() - task->bytesFrom();
        // Cut to a whole number after each task: three finished rows give 33, 66, then 99. The
        // check after the loop lifts this to 100 once all rows have ended.
        percent = int(percent + task->progress() * 100.0 / double(rows));
        // A waiting task is estimated from its full size: 500 MB at an average of 5 MB/s adds 100
        // s. The cap keeps the quotient within qint64 when the average is tiny.
        if (task->running())
            timeLeft += task->timeLeft();
        else if (figures.average > 0)
            timeLeft += qint64(std::min(double(task->bytesTo()) / figures.average, 1e15));
    }
    if (percent > 100 || ended == rows || rows == 0)
        percent = 100;
    timeLeft = std::clamp<qint64>(timeLeft, 0, std::numeric_limits<int>::max());

    figures.progress = percent;
    figures.sizeLeft = sizeLeft != 0 ? formatDataSize(sizeLeft) + QStringLiteral(" left") : QString();
    figures.speed = totalSpeed != 0 ? Utils::formatSpeed(totalSpeed, bits) : QString();
    figures.timeLeft = timeLeft != 0 ? Utils::formatTime(int(timeLeft)) : QString();
    figures.finishedCount = ended;
    return figures;
}
