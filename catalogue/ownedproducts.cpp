/*
 * Reads the JSON array of owned products into tables keyed by product id, one element at a time.
 * The overloads for byte arrays feed the one that pulls pieces from a callback, and readEntry()
 * then sorts the files of each element into installers or into one of four download slots. A slot
 * keeps the file with the highest version, even when several elements carry the same id. The set
 * of installer ids lives for the whole parse, so duplicates are found across products. A failed
 * parse leaves the tables empty.
 */
#include "catalogue/ownedproducts.h"

#include <QSet>

#include <cmath>

#include <spdlog/spdlog.h>

#include "catalogue/inputchecks.h"
#include "catalogue/jsonreader_p.h"

namespace catalogue {

namespace {

// A download is either a full package or an update, each in a standard or a lossless form; None
// marks a type that has no slot.
enum class Slot { None, FullStandard, UpdateStandard, FullLossless, UpdateLossless };

Slot slotFor(const QString &type, bool lossless)
{
    // This type is placed in the standard slot whatever the lossless flag says.
    if (type == QLatin1String("ZipVks"))
        return Slot::FullStandard;
    if (type.endsWith(QLatin1String("TorrentUpd")))
        return lossless ? Slot::UpdateLossless : Slot::UpdateStandard;
    if (type.endsWith(QLatin1String("Torrent")))
        return lossless ? Slot::FullLossless : Slot::FullStandard;
    return Slot::None;
}

// None would fall into the default and yield the full standard file, so callers rule it out first.
DownloadFile &slotFile(OwnedDownloadFiles &record, Slot slot)
{
    switch (slot) {
    case Slot::UpdateStandard: return record.updateStandard;
    case Slot::FullLossless: return record.fullLossless;
    case Slot::UpdateLossless: return record.updateLossless;
    default: return record.fullStandard;
    }
}

// For example, 2024-05-01T10:00:00+02:00 becomes 10:00 UTC, not 08:00. Text that fits neither
// format gives an invalid time.
QDateTime utcDateTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Date and clock time as written, taken as UTC whatever zone the text names.
    return QDateTime(time.date(), time.time(), Qt::UTC);
}

// For example, 1234567 gives "1234567", while 12.5, a non-number or an infinite value gives "0".
// The range check also has to precede the cast, as converting a double beyond the range of qint64
// is undefined.
QString idText(bool isNumber, double number)
{
    // Every digit is kept: a number text of six significant digits ("1.23457e+06") would
    // name another file, or none. Whole numbers up to 2^53 are exact in a double.
    if (!isNumber || !std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return QStringLiteral("0");
    return QString::number(qint64(number));
}

QString fileIdOf(const json::Value &file)
{
    const json::Value *fileId = json::member(file, "fileId");
    return idText(fileId && fileId->IsNumber(), json::number(fileId));
}

// One entry without a downloadFileName makes the whole list lossless; an empty list is not.
// isLosslessContent() applies the same rule to Qt's JSON types, so change both together.
bool isLossless(rapidjson::GenericArray<true, json::Value> torrentInfo)
{
    for (const json::Value &entry : torrentInfo) {
        if (!json::has(entry, "downloadFileName"))
            return true;
    }
    return false;
}

DownloadFile readDownloadFile(const json::Value &file, int version)
{
    DownloadFile result;
    result.present = true;
    result.version = version;
    result.fileId = fileIdOf(file);
    if (const json::Value *meta = json::member(file, "meta"))
        result.originalFileName = json::text(*meta, "originalFileName");
    const auto entries = json::array(file, "torrentInfo");
    result.torrentInfo.reserve(entries.Size());
    // Collected over the loop so that a file logs at most one warning, however many entries are
    // skipped.
    bool unsafe = false;
    for (const json::Value &entry : entries) {
        TorrentEntry e;
        e.installFileName = json::text(entry, "installFileName");
        // Presence is asked separately because a missing download name is allowed, as in lossless
        // content, while one that is present must pass the name check.
        const bool hasDownloadName = json::has(entry, "downloadFileName");
        e.downloadFileName = json::text(entry, "downloadFileName");
        if (!isPlainFileName(e.installFileName) || (hasDownloadName && !isPlainFileName(e.downloadFileName))) {
            unsafe = true;
            continue;
        }
        e.installBytes = json::kib(entry, "installFileSize");
        e.downloadBytes = json::kib(entry, "downloadFileSize");
        result.torrentInfo.append(std::move(e));
    }
    if (unsafe)
        spdlog::warn("Catalogue: torrent entry with an unsafe file name skipped");
    return result;
}

void readEntry(const json::Value &entry, OwnedProductsTables &tables, QSet<QString> &installerIds)
{
    const QDateTime lastChange = utcDateTime(json::text(entry, "lastChange"));
    const QString id = json::text(entry, "id");
    // Without a valid id there is no table key, so the whole entry is dropped, its installers
    // included.
    if (!isGuidShaped(id)) {
        spdlog::warn("Owned products: entry with an invalid id skipped");
        return;
    }

    for (const json::Value &file : json::array(entry, "downloadFileData")) {
        const QString type = json::text(file, "type");
        const int version = int(json::number(file, "version"));
        if (!json::textIs(file, "state", "Available"))
            continue;

        if (type == QLatin1String("InstallerWin") || type == QLatin1String("InstallerMac")) {
            const QString fileId = fileIdOf(file);
            // The same installer can be listed under several products; only the first one met
            // records it.
            if (installerIds.contains(fileId))
                continue;
            installerIds.insert(fileId);
            const json::Value *meta = json::member(file, "meta");
            tables.ownedInstallerFiles[id].append(InstallerFile{lastChange, fileId, type,
                                                                json::text(file, "versionReadable"), version,
                                                                meta ? json::text(*meta, "minOS") : QString()});
            continue;
        }

        const Slot slot = slotFor(type, isLossless(json::array(file, "torrentInfo")));
        // The record is created even when the type has no slot, so the product still appears with
        // its change time.
        auto found = tables.ownedDownloadFiles.find(id);
        if (found == tables.ownedDownloadFiles.end()) {
            found = tables.ownedDownloadFiles.insert(id, OwnedDownloadFiles{});
            found->lastChange = lastChange;
            if (slot != Slot::None)
                slotFile(*found, slot) = readDownloadFile(file, version);
            continue;
        }
        // Several entries may share an id; the record keeps the latest of their change times.
        if (found->lastChange < lastChange)
            found->lastChange = lastChange;
        if (slot == Slot::None)
            continue;
        DownloadFile &current = slotFile(*found, slot);
        // An equal version replaces too, so the later file wins a tie: versions 3, 2 and 3 end
        // with the last one. An empty slot counts as version 0.
        if (version >= (current.isEmpty() ? 0 : current.version))
            current = readDownloadFile(file, version);
    }
}

} // namespace

bool isLosslessContent(const QJsonArray &torrentInfo)
{
    for (const QJsonValue &entry : torrentInfo) {
        if (!entry.toObject().contains(QLatin1String("downloadFileName")))
            return true;
    }
    return false;
}

// Goes through the same idText() as the stream reader, so both give one file the same id text; a
// missing fileId gives "0".
QString fileIdText(const QJsonObject &file)
{
    const QJsonValue value = file.value(QLatin1String("fileId"));
    return idText(value.isDouble(), value.toDouble());
}

bool parseOwnedProducts(const std::function<QByteArrayView()> &nextPiece, OwnedProductsTables &tables)
{
    tables.clear();
    // One entry at a time: the list of a large account is hundreds of megabytes of text.
    QSet<QString> installerIds;
    json::PieceStream stream(nextPiece);
    const bool ok = json::forEachElement(stream, [&](const json::Value &entry) {
        readEntry(entry, tables, installerIds);
        return true;
    });
    // Entries read before the failure are already in the tables, so they are cleared again rather
    // than left as a partial list.
    if (!ok) {
        tables.clear();
        spdlog::error("Owned products reply is not a JSON array");
    }
    return ok;
}

bool parseOwnedProducts(const QList<QByteArray> &pieces, OwnedProductsTables &tables)
{
    // Captured by reference, so each call of the lambda moves on to the next piece. The views
    // point into pieces, which has to stay unchanged until the parse returns.
    qsizetype index = 0;
    return parseOwnedProducts(
        [&]() -> QByteArrayView {
            // An empty piece would read as the end.
            while (index < pieces.size() && pieces.at(index).isEmpty())
                ++index;
            return index < pieces.size() ? QByteArrayView(pieces.at(index++)) : QByteArrayView();
        },
        tables);
}

bool parseOwnedProducts(const QByteArray &data, OwnedProductsTables &tables)
{
    return parseOwnedProducts(QList<QByteArray>{data}, tables);
}

} // namespace catalogue
