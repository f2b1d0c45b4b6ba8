#pragma once

#include <QString>
#include <QtGlobal>

// Texts of the installer wizard's sizes and times.
namespace ZONext {

// Component sizes: below 1024 bytes "N B"; otherwise the whole number (halves up) in the
// largest of KB, MB, GB and TB (powers of 1024) in which the size reaches 1, where 1024 of a
// unit shows as 1 of the next. Numbers in the system locale's format.
QString formatComponentSize(quint64 bytes);

// Sizes in messages, two decimals: above 1 GiB "x GB", above 1 MiB "x MB", above 1024 bytes
// "x kB", else "N Bytes" (so exactly 1 MiB is "1024.00 kB").
QString formatByteSize(quint64 bytes);

// Whole seconds: "59s", "1m0s", "1h0m0s" (no zero-filling).
QString formatDuration(qint64 seconds);

} // namespace ZONext
