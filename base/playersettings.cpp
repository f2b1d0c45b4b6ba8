/*
 * Adds, removes, lists and clears the content folders of three players by editing the players' own
 * settings. The product type picks the player: one keeps a JSON array in a GlobalSettings store,
 * the others keep string lists in INI files opened by openPlayerSettings and saved by writeBack. A
 * change reads the stored list, edits it and writes it back whole; nothing is cached between
 * calls. The header and descrambling functions at the end also serve hasMfxMagic, which decides
 * which volume files are listed.
 */
#include "base/playersettings.h"

#include "base/globalsettings.h"
#include "base/scrambletable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

constexpr char kOrganisation[] = "XQJ";
constexpr char kKalrionApp[] = "Orvane Kalrion";
// These names select the settings files, so a changed name reads and writes a different file.
constexpr char kZoApp[] = "xqjdirs1";
constexpr char kTalApp[] = "Orvane TAL Pro";
constexpr char kTal3dApp[] = "Orvane TAL Pro 3D";
constexpr char kVolumeScanPaths[] = "volumeScanPaths";
constexpr int kKalrionPreCacheSampleCount = 3072;

GlobalSettings kalrionSettings()
{
    return GlobalSettings(false, kOrganisation, QCoreApplication::organizationDomain().toStdString(), kKalrionApp);
}

// A player's Qt INI settings, at the same file the shared store of that name uses.
// Null when the file exists but cannot be read or parsed: it must not be rewritten.
std::unique_ptr<QSettings> openPlayerSettings(const char *application)
{
    const QString path = GlobalSettings::filePathFor(false, QLatin1String(kOrganisation), QLatin1String(application));
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // The file is replaced in one step or the sync fails, so a player never finds it half written.
    settings->setAtomicSyncRequired(true);
    // QSettings reads the file when constructed, so errors show here already. A missing file is no
    // error; the first write creates it.
    if (settings->status() != QSettings::NoError) {
        spdlog::error("Player settings {} cannot be read; left unchanged", path.toStdString());
        return nullptr;
    }
    return settings;
}

bool writeBack(QSettings &settings)
{
    // setValue changes only the copy in memory; write errors reach status() through sync.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        spdlog::error("Player settings {} could not be written", settings.fileName().toStdString());
        return false;
    }
    return true;
}

std::string nativeUtf8(const QString &folder)
{
    // Stored paths are compared as text, so adding, removing and looking up must all use this
    // conversion.
    return QDir::toNativeSeparators(folder).toStdString();
}

QString absoluteSlashPath(const QString &path)
{
    // A relative path is resolved against the current directory, then cleaned as text:
    // "/a//b/../c/" becomes "/a/c". Symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// "volumeScanPaths" as an array of the entries that have a non-null "path".
nlohmann::json keptScanPaths(GlobalSettings &store)
{
    nlohmann::json stored = store.getJson(kVolumeScanPaths, nlohmann::json::array());
    nlohmann::json kept = nlohmann::json::array();
    // A stored value of another type counts as an empty list, and the next add or remove replaces
    // it.
    if (!stored.is_array())
        return kept;
    // Kept entries are moved whole, so keys this code does not know survive a rewrite; entries
    // without a usable path disappear with the next write.
    for (auto &entry : stored) {
        if (entry.is_object() && entry.contains("path") && !entry["path"].is_null())
            kept.push_back(std::move(entry));
    }
    return kept;
}

bool samePath(const nlohmann::json &entry, const std::string &folder)
{
    // Exact text comparison: "/a" and "/a/" are different entries.
    const auto it = entry.find("path");
    return it != entry.end() && it->is_string() && it->get_ref<const std::string &>() == folder;
}

// "volumeScanPaths" for reading; reports an empty value on the error stream.
nlohmann::json readScanPaths()
{
    GlobalSettings store = kalrionSettings();
    nlohmann::json value = store.getJson(kVolumeScanPaths, nlohmann::json::array());
    // An empty array is an empty value too, so a cleared list is also reported.
    if (value.empty())
        std::cerr << "Could not get global setting: volumeScanPaths";
    return value;
}

// A file that cannot be read or is shorter than its header is no volume, whatever its first
// bytes say.
bool hasMfxMagic(const QString &volumeFile)
{
    MfxHeader header;
    writeMfxHeader(header);
    QFile file(volumeFile);
    if (!file.open(QIODevice::ReadOnly)
        || file.read(reinterpret_cast<char *>(header.data()), qint64(header.size())) != qint64(header.size()))
        return false;
    // Works in place on the bytes just read; position 0 because they are the first bytes of the
    // file.
    descrambleMfxPayload(0, header.data(), std::uint32_t(header.size()));
    // Eight bytes include the terminating zero, so "MFX1.069" does not match.
    return std::memcmp(header.data(), "MFX1.06", 8) == 0;
}

// The ".corvanel" files and the ".zovolume" files with a valid header directly in the folders.
QStringList volumeFilesIn(const QStringList &bankDirs)
{
    QStringList volumes;
    const QStringList patterns{QStringLiteral("*.zovolume"), QStringLiteral("*.corvanel")};
    for (const QString &dir : bankDirs) {
        const QFileInfoList files = QDir(QDir::fromNativeSeparators(dir)).entryInfoList(patterns, QDir::Files);
        for (const QFileInfo &file : files) {
            // A ".corvanel" file is accepted by its suffix alone; only the others are opened and
            // checked.
            if (file.suffix() == QLatin1String("corvanel") || hasMfxMagic(file.absoluteFilePath()))
                volumes.append(file.absoluteFilePath());
        }
    }
    // A folder listed twice would give its files twice. Sorting makes the stored list independent
    // of the order of the folders.
    volumes.removeDuplicates();
    volumes.sort();
    return volumes;
}

bool writeZoSettings(QSettings &settings, const QStringList &bankDirs)
{
    settings.setValue(QStringLiteral("bankdirs"), bankDirs);
    // The volume list is rebuilt from the folders on every write, so the files of a removed folder
    // drop out without being looked for.
    settings.setValue(QStringLiteral("volumes_mfx"), volumeFilesIn(bankDirs));
    return writeBack(settings);
}

bool hasTalFiles(const QString &folder)
{
    return !QDir(folder).entryList({QStringLiteral("*.tal")}, QDir::Files).isEmpty();
}

// A folder with ".tal" files directly in it is stored as the single folder under kTalApp; any
// other folder goes into the list under kTal3dApp. "/packs/hall" holding "a.tal" takes the first
// way, "/packs" holding only subfolders the second. The files present at the time of the call
// decide, so unregister a folder before deleting its files.
bool changeTalFolder(const QString &folder, bool add)
{
    const QString absolute = absoluteSlashPath(folder);
    const auto list = openPlayerSettings(kTal3dApp);
    if (!list)
        return false;
    QStringList folders = list->value(QStringLiteral("tal/roompackFolders")).toStringList();
    const bool single = hasTalFiles(absolute);
    if (!single) {
        if (add)
            folders.append(absolute);
        else
            folders.removeAll(absolute);
    }
    // Runs after the append, so registering a folder twice leaves one entry. The list is written
    // back in the single-folder case too.
    folders.removeDuplicates();
    list->setValue(QStringLiteral("tal/roompackFolders"), folders);
    bool ok = writeBack(*list);
    if (single) {
        const auto one = openPlayerSettings(kTalApp);
        if (!one)
            return false;
        one->setValue(QStringLiteral("tal/roompackFolder"), add ? absolute : QString());
        // writeBack stands on the left of && so that it runs even when the first write failed.
        ok = writeBack(*one) && ok;
    }
    return ok;
}

} // namespace

void registerProductFolderWithPlayer(ProductType::Value type, const QString &location)
{
    // The results are dropped here and other product types do nothing; a caller that must know
    // whether the change was saved has to call the player's own function.
    switch (type) {
    case ProductType::KALibrary: addKalrionVolumeScanPath(location); break;
    case ProductType::ZOLibrary: addZoBankDir(location); break;
    case ProductType::TALPack: registerTalRoomPackFolder(location); break;
    default: break;
    }
}

void unregisterProductFolderWithPlayer(ProductType::Value type, const QString &location)
{
    switch (type) {
    case ProductType::KALibrary: removeKalrionVolumeScanPath(location); break;
    case ProductType::ZOLibrary: removeZoBankDir(location); break;
    case ProductType::TALPack: unregisterTalRoomPackFolder(location); break;
    default: break;
    }
}

QStringList playerContentFolders(ProductType::Value type)
{
    switch (type) {
    case ProductType::KALibrary: return readKalrionVolumeScanPaths();
    case ProductType::ZOLibrary: return readZoBankDirs();
    case ProductType::TALPack: return readTalRoomPackFolders();
    default: return {};
    }
}

bool addKalrionVolumeScanPath(const QString &folder)
{
    const std::string path = nativeUtf8(folder);
    GlobalSettings store = kalrionSettings();
    nlohmann::json entries = keptScanPaths(store);
    const bool present = std::any_of(entries.begin(), entries.end(),
                                     [&](const nlohmann::json &e) { return samePath(e, path); });
    // An existing entry is left as it is, so a speed or sample count changed in it is kept. The
    // list is written in either case.
    if (!present) {
        entries.push_back({{"path", path}, {"speed", 0.0}, {"preCacheSampleCount", kKalrionPreCacheSampleCount}});
    }
    return store.setJson(kVolumeScanPaths, entries);
}

bool removeKalrionVolumeScanPath(const QString &folder)
{
    const std::string path = nativeUtf8(folder);
    GlobalSettings store = kalrionSettings();
    nlohmann::json entries = keptScanPaths(store);
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const nlohmann::json &e) { return samePath(e, path); });
    // Only the first match goes; addKalrionVolumeScanPath never adds a second entry with the same
    // text.
    if (it != entries.end())
        entries.erase(it);
    return store.setJson(kVolumeScanPaths, entries);
}

QStringList readKalrionVolumeScanPaths()
{
    const nlohmann::json value = readScanPaths();
    QStringList folders;
    if (!value.is_array())
        return folders;
    for (const auto &entry : value) {
        if (!entry.is_object())
            continue;
        const auto it = entry.find("path");
        if (it != entry.end() && it->is_string())
            folders.append(absoluteSlashPath(QString::fromStdString(it->get<std::string>())));
    }
    // Entries that differ as stored can become equal once cleaned, such as "/a" and "/a/".
    folders.removeDuplicates();
    return folders;
}

QString kalrionPreloadCacheForPath(const QString &folder)
{
    const QString unknown = QStringLiteral("Unknown");
    if (folder.isEmpty())
        return unknown;
    const std::string path = nativeUtf8(folder);
    const nlohmann::json value = readScanPaths();
    if (!value.is_array())
        return unknown;
    for (const auto &entry : value) {
        // The first entry with this path decides the result, even when its count is missing or not
        // a number.
        if (!entry.is_object() || !samePath(entry, path))
            continue;
        const auto count = entry.find("preCacheSampleCount");
        if (count == entry.end() || !count->is_number())
            return unknown;
        // Fractions are kept: 1536.5 gives "1536.5", while the integer 3072 gives "3072".
        if (count->is_number_float())
            return QString::number(count->get<double>());
        return QString::number(count->get<qint64>());
    }
    return unknown;
}

bool addZoBankDir(const QString &folder, QString *error)
{
    const QFileInfo info(folder);
    // Empty when the folder does not exist. Links are resolved, so a folder reached by two routes
    // is stored once.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !info.isDir()) {
        const QString message = QStringLiteral("Invalid directory: ") + folder;
        spdlog::error("{}", message.toStdString());
        if (error)
            *error = message;
        return false;
    }
    // error is filled only for an invalid directory; a failure from here on returns false and
    // leaves it untouched.
    const auto settings = openPlayerSettings(kZoApp);
    if (!settings)
        return false;
    QStringList bankDirs = settings->value(QStringLiteral("bankdirs")).toStringList();
    const QString native = QDir::toNativeSeparators(canonical);
    // A folder already present is still written again, which refreshes the list of volume files.
    if (!bankDirs.contains(native))
        bankDirs.append(native);
    return writeZoSettings(*settings, bankDirs);
}

bool removeZoBankDir(const QString &folder)
{
    const auto settings = openPlayerSettings(kZoApp);
    if (!settings)
        return false;
    QStringList bankDirs = settings->value(QStringLiteral("bankdirs")).toStringList();
    // Only the separators are converted, so this also works for a folder that no longer exists.
    // The caller must pass the resolved path that addZoBankDir stored, not a link to it.
    bankDirs.removeAll(QDir::toNativeSeparators(folder));
    return writeZoSettings(*settings, bankDirs);
}

QStringList readZoBankDirs()
{
    const auto settings = openPlayerSettings(kZoApp);
    if (!settings)
        return {};
    QStringList folders;
    for (const QString &dir : settings->value(QStringLiteral("bankdirs")).toStringList())
        folders.append(absoluteSlashPath(dir));
    return folders;
}

bool registerTalRoomPackFolder(const QString &folder)
{
    return changeTalFolder(folder, true);
}

bool unregisterTalRoomPackFolder(const QString &folder)
{
    return changeTalFolder(folder, false);
}

QStringList readTalRoomPackFolders()
{
    const auto settings = openPlayerSettings(kTal3dApp);
    // Returned as stored, since changeTalFolder saves absolute paths; the single folder under
    // kTalApp is not among them.
    return settings ? settings->value(QStringLiteral("tal/roompackFolders")).toStringList() : QStringList();
}

bool clearPlayerContentFolders()
{
    GlobalSettings kalrion = kalrionSettings();
    // Each store is tried even after an earlier one failed; the result is true only when all the
    // writes worked.
    bool ok = kalrion.setJson(kVolumeScanPaths, nlohmann::json::array());
    if (const auto zo = openPlayerSettings(kZoApp)) {
        zo->setValue(QStringLiteral("bankdirs"), QStringList());
        zo->setValue(QStringLiteral("volumes_mfx"), QStringList());
        ok = writeBack(*zo) && ok;
    } else {
        ok = false;
    }
    if (const auto tal = openPlayerSettings(kTal3dApp)) {
        tal->setValue(QStringLiteral("tal/roompackFolders"), QStringList());
        ok = writeBack(*tal) && ok;
    } else {
        ok = false;
    }
    return ok;
}

bool isUsageDataCollectionEnabled()
{
    // The switch lives in the same store as the volume scan paths.
    GlobalSettings store = kalrionSettings();
    return store.getBool("enableUsageDataCollection", false);
}

bool setUsageDataCollectionEnabled(bool enabled)
{
    GlobalSettings store = kalrionSettings();
    return store.setBool("enableUsageDataCollection", enabled);
}

void writeMfxHeader(MfxHeader &header)
{
    header.fill(0);
    std::memcpy(header.data(), "MFX1.06", 8);
    // Writes the lowest byte first on any host: 65536 in eight bytes is 00 00 01 00 00 00 00 00,
    // and 58 in four is 3A 00 00 00. bytes must not exceed 8, or the shift would pass the width of
    // value.
    const auto putLe = [&header](std::size_t offset, std::uint64_t value, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i)
            header[offset + i] = std::uint8_t(value >> (8 * i));
    };
    putLe(20, 65536, 8);
    putLe(28, 58, 4);
    // The last field ends at byte 299, so the header must hold at least 300 bytes.
    putLe(292, 1, 8);
}

void descrambleMfxPayload(std::uint32_t position, std::uint8_t *data, std::uint32_t length)
{
    // Changes data in place, so a caller that still needs the scrambled bytes must copy them
    // first.
    scramble::descramble(position, data, length);
}
