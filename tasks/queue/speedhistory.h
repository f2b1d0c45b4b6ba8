#pragma once

#include <QList>

// The last total speeds of the task list, one per tick, oldest first, at most 250 values.
class SpeedHistory
{
public:
    static constexpr int capacity = 250;

    // Drops the oldest value when the history is full, then appends.
    void append(double bytesPerSecond);
    // Keeps the newest values of the list, at most capacity of them.
    void assign(const QList<double> &values);

    const QList<double> &values() const { return m_values; }
    // 0 for an empty history.
    double average() const;
    double maximum() const;

private:
    QList<double> m_values;
};
