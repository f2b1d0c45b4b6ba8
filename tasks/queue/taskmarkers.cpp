/*
 * Keeps one small JSON file per component in the download cache while that component's task is
 * unfinished. Writing stores the product id and the task's name, removal deletes the file with its
 * .xqjdownload companion, and the scan collects the names left behind and deletes what it has
 * read. The files on disk are the only state shared between these calls, so they work across runs
 * of the program.
 */
#include "tasks/queue/taskmarkers.h"

#include "base/constants.h"
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"
#include "tasks/downloadwrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <spdlog/spdlog.h>

namespace {

// Ids that name files in the download cache come from the web service: only a GUID may
// become part of a file name.
bool isGuidShaped(const QString &id)
{
    static const QRegularExpression guid(
        QStringLiteral("^\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?$"));
    return guid.match(id).hasMatch();
}

} // namespace

void TaskMarkers::write(const ComponentObject *comp, const ProductObject *product, const DownloadWrapper *task)
{
    // mkpath also succeeds when the folder already exists, so only an id of the wrong shape or a
    // folder that cannot be made ends the call here.
    if (!isGuidShaped(comp->compID()) || !QDir().mkpath(downloadCachePath()))
        return;
    const QJsonObject marker{{QStringLiteral("productID"), product ? product->productID() : QString()},
                             {QStringLiteral("task"), task->downloadName()}};
    // QSaveFile writes to a temporary file that commit() renames into place, so an interrupted
    // write leaves the earlier marker or none, not half of one.
    QSaveFile file(downloadCachePath() + comp->compID() + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(marker).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        spdlog::error("Could not write {}: {}", file.fileName().toStdString(), file.errorString().toStdString());
}

void TaskMarkers::remove(const QString &compId)
{
    if (!isGuidShaped(compId))
        return;
    const QString base = downloadCachePath() + compId;
    for (const QString &suffix : {QStringLiteral(".json"), QStringLiteral(".xqjdownload")}) {
        const QString file = base + suffix;
        if (QFile::exists(file) && !QFile::remove(file))
            spdlog::error("Could not delete cache file {}", file.toStdString());
    }
}

QStringList TaskMarkers::takeUnfinished(const QSet<QString> &listed)
{
    QStringList names;
    const QDir cache(downloadCachePath());
    for (const QFileInfo &entry : cache.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString compId = entry.completeBaseName();
        if (!isGuidShaped(compId) || listed.contains(compId))
            continue;
        QFile file(entry.absoluteFilePath());
        QJsonObject marker;
        // A file that cannot be opened or parsed, or that the 64 KiB limit cuts short, yields an
        // empty object. Its name is then empty: nothing is reported, yet the file is still removed
        // below.
        if (file.open(QIODevice::ReadOnly))
            marker = QJsonDocument::fromJson(file.read(64 * 1024)).object();
        // Closed before the removal below, since Windows refuses to delete a file that is still
        // open here.
        file.close();
        const QString name = marker.value(QStringLiteral("task")).toString();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
        // Said once: the next install of the component goes on from what is on disk.
        if (!QFile::remove(entry.absoluteFilePath()))
            spdlog::error("Could not delete cache file {}", entry.absoluteFilePath().toStdString());
    }
    return names;
}
