#pragma once

#include <QString>

namespace testsupport {

// The scratch root that ctest gives this test program (ORVANE_ROOT); ends the program
// when there is none.
QString testRoot();

// Empties the scratch root, so a test starts from a clean "computer".
void resetTestRoot();

// A file below tests/support/data.
QString dataFile(const QString &relative);

// Folder of the built programs.
QString binDir();

} // namespace testsupport
