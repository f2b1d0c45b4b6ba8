#pragma once

#include "tasks/queue/speedhistory.h"

#include <QList>
#include <QString>

class DownloadWrapper;

// The overall figures of the task list at one tick, as the downloads view shows them.
struct TransferFigures
{
    int finishedCount = 0; // tasks whose status is Finished or Cancelled
    QString sizeLeft;
    QString timeLeft;
    QString speed;
    int progress = 0; // 0 to 100
    double average = 0.0;
    QString averageFormatted;
    double maximum = 0.0;
};

// Works out the overall figures of the listed tasks once per tick and keeps the speed history
// they are drawn from.
class TransferStatistics
{
public:
    // Appends the tasks' current total speed to the history and works out the figures; bits
    // shows speeds in bits per second.
    TransferFigures update(const QList<DownloadWrapper *> &tasks, bool bits);

    const QList<double> &values() const { return m_history.values(); }
    // False when the values are those already held.
    bool setValues(const QList<double> &values);

private:
    SpeedHistory m_history;
};
