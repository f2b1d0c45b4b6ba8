#include "catalogue/ownedproducts.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cmath>

#include <spdlog/spdlog.h>

#include "catalogue/inputchecks.h"

namespace catalogue {

namespace {

enum class Slot { None, FullStandard, UpdateStandard, FullLossless, UpdateLossless };

Slot slotFor(const QString &type, bool lossless)
{
    if (type == QLatin1String("ZipVks"))
        return Slot::FullStandard;
    if (type.endsWith(QLatin1String("TorrentUpd")))
        return lossless ? Slot::UpdateLossless : Slot::UpdateStandard;
    if (type.endsWith(QLatin1String("Torrent")))
        return lossless ? Slot::FullLossless : Slot::FullStandard;
    return Slot::None;
}

QJsonObject &slotObject(OwnedDownloadFiles &record, Slot slot)
{
    switch (slot) {
    case Slot::UpdateStandard:
        return record.updateStandard;
    case Slot::FullLossless:
        return record.fullLossless;
    case Slot::UpdateLossless:
        return record.updateLossless;
    default:
        return record.fullStandard;
    }
}

QDateTime utcDateTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Date and clock time as written, taken as UTC whatever zone the text names.
    return QDateTime(time.date(), time.time(), Qt::UTC);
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

QString fileIdText(const QJsonObject &file)
{
    const QJsonValue value = file.value(QLatin1String("fileId"));
    if (!value.isDouble())
        return QStringLiteral("0");
    const double number = value.toDouble();
    // Every digit is kept: a number text of six significant digits ("1.23457e+06") would
    // name another file, or none. Whole numbers up to 2^53 are exact in a double.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return QStringLiteral("0");
    return QString::number(qint64(number));
}

bool parseOwnedProducts(const QByteArray &data, OwnedProductsTables &tables)
{
    tables.clear();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        spdlog::error("Owned products reply is not a JSON array");
        return false;
    }

    QSet<QString> installerIds;
    const QJsonArray entries = document.array();
    for (const QJsonValue &entryValue : entries) {
        const QJsonObject entry = entryValue.toObject();
        const QDateTime lastChange = utcDateTime(entry.value(QLatin1String("lastChange")).toString());
        const QString id = entry.value(QLatin1String("id")).toString();
        if (!isGuidShaped(id)) {
            spdlog::warn("Owned products: entry with an invalid id skipped");
            continue;
        }

        const QJsonArray files = entry.value(QLatin1String("downloadFileData")).toArray();
        for (const QJsonValue &fileValue : files) {
            const QJsonObject file = fileValue.toObject();
            const QString type = file.value(QLatin1String("type")).toString();
            const int version = int(file.value(QLatin1String("version")).toDouble());
            if (file.value(QLatin1String("state")).toString() != QLatin1String("Available"))
                continue;

            if (type == QLatin1String("InstallerWin") || type == QLatin1String("InstallerMac")) {
                const QString fileId = fileIdText(file);
                if (installerIds.contains(fileId))
                    continue;
                installerIds.insert(fileId);
                const QJsonObject meta = file.value(QLatin1String("meta")).toObject();
                tables.ownedInstallerFiles[id].append(InstallerFile{
                    lastChange, fileId, type, file.value(QLatin1String("versionReadable")).toString(), version,
                    meta.value(QLatin1String("minOS")).toString()});
                continue;
            }

            const Slot slot =
                slotFor(type, isLosslessContent(file.value(QLatin1String("torrentInfo")).toArray()));
            auto found = tables.ownedDownloadFiles.find(id);
            if (found == tables.ownedDownloadFiles.end()) {
                found = tables.ownedDownloadFiles.insert(id, OwnedDownloadFiles{});
                found->lastChange = lastChange;
                if (slot != Slot::None)
                    slotObject(*found, slot) = file;
                continue;
            }
            if (found->lastChange < lastChange)
                found->lastChange = lastChange;
            if (slot == Slot::None)
                continue;
            QJsonObject &current = slotObject(*found, slot);
            const int currentVersion = current.isEmpty() ? 0 : int(current.value(QLatin1String("version")).toDouble());
            if (version >= currentVersion)
                current = file;
        }
    }
    return true;
}

} // namespace catalogue
