#pragma once

#include <QString>
#include <QStringList>

// The ZO player's settings that the packages of its content use (its Qt INI store
// "xqjdirs1" of organisation "XQJ"): the content folders it scans and the folder it last
// installed to. Shared by the ZO and Corvanel package types.
namespace zoplayer {

// The display names of the player's two editions.
QStringList productNames();

// "bankdirs"; empty when absent.
QStringList contentFolders();

// Adds the folder to "bankdirs" and rebuilds the volume list. Throws std::runtime_error
// "Invalid directory: <folder>" for a folder that does not exist.
void registerContentFolder(const QString &folder);

// "lastInstallDir"; empty when absent.
QString lastInstallDir();

// Writes "lastInstallDir"; false when the store could not be read or written (then it is
// left as it was).
bool storeLastInstallDir(const QString &folder);

} // namespace zoplayer
