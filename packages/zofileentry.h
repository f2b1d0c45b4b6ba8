#pragma once

#include <QString>

#include <cstdint>

// One "files" entry of a ZO package: a stored file (scrambled, zstd-compressed FLAC) and the
// file it becomes under the install folder.
struct ZoFileEntry
{
    QString file;               // installed path, relative, "/" separators
    QString fileZ;              // stored path relative to the descriptor's folder
    std::uint32_t checksum = 0; // CRC-32 of the stored file's bytes as stored
    qint64 fileSize = 0;        // size of the stored file
    qint64 installedSize = 0;   // size of the installed file
    int contentVersion = 1;
    bool required = false; // kept from the descriptor; nothing uses it
};
