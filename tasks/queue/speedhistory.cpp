/*
 * Keeps a sliding window of speed samples, trimmed from the front, and works out mean and peak on
 * request.
 */
#include "tasks/queue/speedhistory.h"

#include <algorithm>
#include <numeric>

void SpeedHistory::append(double bytesPerSecond)
{
    // With 250 values stored, 250 - 250 + 1 = 1 is removed, so 249 remain before the append.
    if (m_values.size() >= capacity)
        m_values.remove(0, m_values.size() - capacity + 1);
    m_values.append(bytesPerSecond);
}

void SpeedHistory::assign(const QList<double> &values)
{
    m_values = values.size() > capacity ? values.mid(values.size() - capacity) : values;
}

double SpeedHistory::average() const
{
    if (m_values.isEmpty())
        return 0.0;
    return std::accumulate(m_values.cbegin(), m_values.cend(), 0.0) / double(m_values.size());
}

double SpeedHistory::maximum() const
{
    if (m_values.isEmpty())
        return 0.0;
    return *std::max_element(m_values.cbegin(), m_values.cend());
}
