#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// How fast the drives under content folders read blocks at random positions.
//
// Each folder must pass a write test (the probe file "__ka_testwritable"); the folders are
// grouped by the volume they lie on (the longest mount path that holds the folder's real
// path), and each volume is measured once, through the first of its folders that still
// exists, with readSpeedTest. The probe files are created exclusively, never through a link,
// and removed afterwards; an entry of a probe file's name that is not a leftover of an
// earlier measurement is left alone and its folder gets 0.

// The speed in MiB per second for each folder, in input order; 0 for a folder that does not
// exist, cannot be written, lies on no listed volume or whose volume could not be measured.
// mountPaths: the volumes' mount paths, each ending with "/" (listVolumes() by default).
QList<double> measureFolderReadSpeeds(const QStringList &folders, qint64 readSize, qint64 testFileSize);
QList<double> measureFolderReadSpeeds(const QStringList &folders, qint64 readSize, qint64 testFileSize,
                                      const QStringList &mountPaths);
// The same with the volume test given: it is called once per volume with the folder chosen.
QList<double> measureFolderReadSpeeds(const QStringList &folders, const QStringList &mountPaths,
                                      const std::function<double(const QString &folder)> &volumeTest);

// Writes the probe file "__latencytest" of testFileSize bytes (whole MiB) of pseudo-random
// data into the folder, then reads readSize bytes at random 64 KiB-aligned offsets for at
// most one second or 10000 reads, and removes the file. The bytes read per second in MiB, or
// 0 when the test could not be run. readSize is at most 1 MiB and a multiple of 4096;
// testFileSize at least 1 MiB and not smaller than readSize.
double readSpeedTest(const QString &folder, qint64 readSize, qint64 testFileSize);

// The probe files' names.
inline constexpr char kWriteProbeName[] = "__ka_testwritable";
inline constexpr char kSpeedProbeName[] = "__latencytest";
