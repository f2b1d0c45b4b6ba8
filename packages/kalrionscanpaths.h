#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The Kalrion player's content folders with their drives' speeds: "volumeScanPaths" of its
// shared settings store (organisation "XQJ", application "Orvane Kalrion"), a JSON array of
// objects {"path", "speed", "preCacheSampleCount"}; other members are kept.

// Speeds in MiB per second, one per folder, in order.
using ReadSpeedMeasure = std::function<QList<double>(const QStringList &folders)>;

// measureFolderReadSpeeds with 64 KiB reads over a 512 MiB test file.
ReadSpeedMeasure defaultReadSpeedMeasure();

// The samples the player pre-loads per sample on a drive of that speed.
int preCacheSampleCountForSpeed(double mibPerSecond);

// Adds the folder (its canonical path) unless an element names the same folder, measures
// every element that has no speed above 0 yet, stores the figures and raises each element's
// pre-cache size to what its speed calls for (never lowers it). Elements without a usable
// "path" (absent, null, empty) are dropped.
//
// Throws std::runtime_error, with nothing written: "Invalid directory: <folder>" when the
// folder does not exist; the JSON library's type error ("type must be string, but is ...",
// "type must be number, but is ...") for a member of the wrong kind, before anything is
// measured; "Could not write volumeScanPaths to <file>" when the store refuses the write.
void registerKalrionScanPath(const QString &folder, const ReadSpeedMeasure &measure);
