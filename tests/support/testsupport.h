#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// A file's bytes; empty when it cannot be read.
QByteArray readFileBytes(const QString &path);

// Writes the bytes to path, creating its folder; ends the program when it cannot.
void writeFileBytes(const QString &path, const QByteArray &bytes);

// Every file below the folder (hidden ones too), as sorted relative paths.
QStringList filesBelow(const QString &folder);

} // namespace testsupport
