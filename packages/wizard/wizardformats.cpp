/*
 * Turns byte counts and seconds into display text with three independent, stateless functions, of
 * which only formatComponentSize follows the system locale; the others use the C-locale digits of
 * QString::arg.
 */
#include "packages/wizard/wizardformats.h"

#include <QLocale>

namespace ZONext {

QString formatComponentSize(quint64 bytes)
{
    static const char *const units[] = {" KB", " MB", " GB", " TB"};
    const QLocale locale = QLocale::system();
    if (bytes < 1024)
        return locale.toString(bytes) + QStringLiteral(" B");
    int unit = 0;
    quint64 size = quint64(1) << 10;
    while (unit < 3 && bytes / size >= 1024) {
        ++unit;
        size <<= 10;
    }
    // Nearest whole number, halves upwards, without overflowing near the top of the range.
    const quint64 remainder = bytes % size;
    quint64 value = bytes / size + (remainder >= size - remainder ? 1 : 0);
    // Rounding can reach 1024: 1048575 bytes give 1023 plus 1, shown as "1 MB" rather than "1024
    // KB". TB has no next unit, so larger numbers stay in TB.
    if (value == 1024 && unit < 3) {
        value = 1;
        ++unit;
    }
    return locale.toString(value) + QLatin1String(units[unit]);
}

QString formatByteSize(quint64 bytes)
{
    constexpr quint64 kiB = 1024, miB = kiB * 1024, giB = miB * 1024;
    if (bytes > giB)
        return QStringLiteral("%1 GB").arg(double(bytes) / double(giB), 0, 'f', 2);
    if (bytes > miB)
        return QStringLiteral("%1 MB").arg(double(bytes) / double(miB), 0, 'f', 2);
    if (bytes > kiB)
        return QStringLiteral("%1 kB").arg(double(bytes) / double(kiB), 0, 'f', 2);
    return QStringLiteral("%1 Bytes").arg(bytes);
}

QString formatDuration(qint64 seconds)
{
    // arg() fills the lowest-numbered marker present, so %2 takes the only argument here. Negative
    // input also lands in this branch: -5 gives "-5s".
    if (seconds < 60)
        return QStringLiteral("%2s").arg(seconds);
    if (seconds >= 3600)
        return QStringLiteral("%1h%2m%3s").arg(seconds / 3600).arg(seconds % 3600 / 60).arg(seconds % 60);
    return QStringLiteral("%1m%2s").arg(seconds / 60).arg(seconds % 60);
}

} // namespace ZONext
