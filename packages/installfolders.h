#pragma once

#include <QHash>
#include <QString>

class QIODevice;

// The folder name the built-in table ":/resources/installfolders.csv" gives for a product
// GUID (upper case, no braces; compared exactly), or an empty string. The table is read once,
// at the first call, and kept for the run. Throws std::runtime_error with the file's error
// text when the resource cannot be opened. Safe to call from any thread.
QString installFolderForGuid(const QString &guid);

// Reads lines "GUID;Folder" (CR LF or LF): a line with exactly two ";"-separated parts maps
// the trimmed first to the trimmed second, a later line replacing an earlier one; every other
// line is ignored.
QHash<QString, QString> readInstallFolderTable(QIODevice &device);
