#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

// Built-in Dorico data of the maker's catalogue and the rules that turn a preset name into
// files: the product groups whose endpoints are listed under one product, the product whose
// endpoints the default template leaves out, the folder names of old templates, and where a
// preset and its playback templates lie.
namespace dorico {

// Nine lists of product ids (lower case); the first id of each list is the group's key.
const QList<QStringList> &productGroups();
// Endpoints of this product are never preselected in the default template.
const QString &marquelProductId();
// Folder names of the playback templates an older resource installer wrote.
const QStringList &legacyTemplateNames();

// The key of the first group that holds id (exact comparison), else id itself.
QString mappedProductId(const QString &id);

// A preset name becomes a folder and a file name: it must not be empty nor contain "/",
// "\", ".." or control characters.
bool isValidPresetName(const QString &name);
// The name a save writes: "XQJ " in front unless it begins with "xqj" in any letter case.
QString presetNameToWrite(const QString &name);

// doricoPresetsPath + name + ".json": where a preset is saved.
QString presetFilePath(const QString &name);
// The saved presets: every "*.json" file in the presets folder and its subfolders whose name
// (without ".json") is a valid preset name; the folder's own files first, then the others,
// each group sorted by path.
QFileInfoList presetFiles();
// A preset file's name without ".json".
QString presetName(const QFileInfo &file);
// The names of presetFiles, each once, in their order.
QStringList presetNames();
// The file a listed preset is read from: the one in the presets folder itself, else the
// first one of that name in a subfolder; presetFilePath(name) when there is none.
QString existingPresetFile(const QString &name);

// steinbergAppDataPath + version + "/PlaybackTemplateSpecs/" + name, and the template file in it.
QString templateFolder(const QString &version, const QString &name);
QString templateFile(const QString &version, const QString &name);

// Whether path lies strictly below steinbergAppDataPath (after resolving "." and "..").
bool isBelowDoricoData(const QString &path);
// Deletes path when it is a file below steinbergAppDataPath, then removes its folder when
// that is empty and still below it.
void removeDoricoFile(const QString &path);

} // namespace dorico
