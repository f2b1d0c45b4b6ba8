#pragma once

#include <QString>

#include <atomic>

// ZIP archives, read and written in-process (no shell, no outside program). Entry names are
// UTF-8 and marked so in the archive.

// Unpacks every entry below targetFolder, creating the folders each entry needs and
// overwriting existing files. An entry is written completely (after its checksum was
// verified) or not at all. Entries whose names would leave the folder (absolute names, ".."
// parts, "\" separators, drive letters) and entries that would write through a symbolic link
// are refused. False when the archive cannot be opened, holds no entry, or any entry failed;
// the other entries are still unpacked. When stop is given and becomes true, the extraction
// ends after the current block (the entry being written is dropped) and returns false.
bool extractZip(const QString &archivePath, const QString &targetFolder, const std::atomic<bool> *stop = nullptr);

// Packs everything inside sourceFolder (files and folders, not the folder itself; symbolic
// links are left out) into zipPath. The archive is built beside zipPath and replaces a
// previous file of that name only when complete. False on any failure, leaving no partial file.
bool compressFolderToZip(const QString &zipPath, const QString &sourceFolder);
