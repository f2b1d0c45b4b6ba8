#pragma once

#include <QJsonObject>
#include <QString>

// The package information check, a support tool of the debug mode: the descriptors of every
// component's full and update packages are fetched into "OA Package Check/<product>/" below
// the user's downloads folder and summarised there, the full packages in "<product>.json" and
// the update packages in "<product>_update.json". DownloadModel::packageInfoCheck starts it.
namespace packagecheck {

// The product's name without ":", as the check folder and the summaries are named; empty
// when nothing usable is left or when it holds a "." or ".." element (it would lead
// elsewhere).
QString productFileName(const QString &productName);

// "<downloads>/OA Package Check/<name>/"; empty when downloadsFolder or name is empty.
QString checkFolder(const QString &downloadsFolder, const QString &name);

// One summary entry: "type", "installFolder", "packageVersion", "productGuid" and
// "componentGuid" (by descriptor version: 2 "guid"/"guid2", 3 and 4 "productGuid"/
// "componentGuid", other versions neither), "title" and "description" ("productName" and
// "componentName" for VKS descriptors). Missing texts are empty, a missing version 0.
QJsonObject summaryEntry(const QJsonObject &descriptor);

// Walks the folder and its subfolders for "*.info" and "*.xqjinfo" files and writes the entries
// of the full packages (updates false) or of the update packages (updates true) to file,
// replacing it atomically. A descriptor that cannot be read is left out; one that does not
// parse to a JSON object counts as a descriptor without keys. False when the file could not
// be written.
bool writeSummary(const QString &folder, const QString &file, bool updates);

} // namespace packagecheck
