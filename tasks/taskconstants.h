#pragma once

#include <QString>

// Built-in product identifiers the task list knows by name (lower case, without braces).
namespace taskconstants {

// Two software products installed as a pair: after one is installed, the catalogue evaluates
// the other's installed state again.
inline const QString partnerSoftwareA = QStringLiteral("6f1c2a8e-3b47-4d2e-9a51-0c8d7e4b2f10");
inline const QString partnerSoftwareB = QStringLiteral("a93e5d02-7c1f-4b68-8e24-5d1f0b6c9a37");

} // namespace taskconstants
