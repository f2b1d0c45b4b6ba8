#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <atomic>

class ObjectModel;

// The folder walk of "Add existing libraries": every library volume file ("*.kavolume",
// "*.zovolume", "*.tal", "*.tal3d", "*.corvanel", any letter case) below a folder, as
// absolute paths in walk order. Symbolic links to folders are not followed. The walk stops
// early, with what it has found so far, once cancel becomes true.
QStringList findLibraryVolumeFiles(const QString &folder, const std::atomic_bool *cancel = nullptr);

// The walk on the global thread pool; QFuture::cancel() stops it.
QFuture<QStringList> startLibraryScan(const QString &folder);

// Attaches the found volume files to the library products that list them: location set to the
// file's folder, folder registered with the players, state evaluated, database entry written.
// True when any product was found.
bool attachFoundLibraries(ObjectModel *products, const QStringList &paths);

// True for a volume file name of the scan.
bool isLibraryVolumeName(const QString &fileName);
