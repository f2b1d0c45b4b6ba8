#pragma once

#include "base/enums.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// Content folders registered with the maker's player programs, kept in the players' own
// settings files (all below the folder "XQJ" of the user's roaming application-data folder):
//   Kalrion player  shared INI "Orvane Kalrion.ini", "volumeScanPaths" (JSON array of
//                   objects with "path", "speed", "preCacheSampleCount")
//   ZO player       Qt INI "xqjdirs1.ini", "bankdirs" and "volumes_mfx"
//   TAL products    Qt INI "Orvane TAL Pro 3D.ini" "tal/roompackFolders",
//                   "Orvane TAL Pro.ini" "tal/roompackFolder"
// Every call opens the file, changes what it must and writes it back atomically; keys and
// members written by the players are kept. A file that cannot be parsed is left alone and
// the call answers false. Callers may ignore the result: a failed registration leaves the
// folder unregistered and nothing else changed.

// By product type: ZOLibrary, KALibrary and TALPack; other types do nothing. They take the
// type and the folder rather than the product record: base/ lies below the catalogue and
// knows no ProductObject, so the caller passes its productType and location.
void registerProductFolderWithPlayer(ProductType::Value type, const QString &location);
void unregisterProductFolderWithPlayer(ProductType::Value type, const QString &location);
QStringList playerContentFolders(ProductType::Value type);

bool addKalrionVolumeScanPath(const QString &folder);
bool removeKalrionVolumeScanPath(const QString &folder);
QStringList readKalrionVolumeScanPaths();
// The folder's "preCacheSampleCount" as decimal text, or "Unknown".
QString kalrionPreloadCacheForPath(const QString &folder);

// Fails with "Invalid directory: <folder>" (in error, and logged) when the folder does not
// exist; nothing is written then.
bool addZoBankDir(const QString &folder, QString *error = nullptr);
bool removeZoBankDir(const QString &folder);
QStringList readZoBankDirs();

bool registerTalRoomPackFolder(const QString &folder);
bool unregisterTalRoomPackFolder(const QString &folder);
QStringList readTalRoomPackFolders();

// Empties every player's content-folder list (the single TAL folder stays).
bool clearPlayerContentFolders();

// The Kalrion player's usage-data consent ("enableUsageDataCollection", default false).
bool isUsageDataCollectionEnabled();
bool setUsageDataCollectionEnabled(bool enabled);

// The ZO volume header: the first 364 bytes of a ".zovolume" file, stored scrambled.
inline constexpr std::size_t kMfxHeaderSize = 364;
using MfxHeader = std::array<std::uint8_t, kMfxHeaderSize>;

// Fills the record with its defaults: "MFX1.06\0", 65536 (64-bit) at 20, 58 at 28,
// 1 (64-bit) at 292, little-endian, every other byte 0.
void writeMfxHeader(MfxHeader &header);

// Unscrambles length bytes in place; position is the file offset of data[0] (taken modulo
// 65,536). The table is the one of scrambletable.h.
void descrambleMfxPayload(std::uint32_t position, std::uint8_t *data, std::uint32_t length);
