/*
 * Maps a picture id and kind to one file in the cache folder, for lookup as well as storing.
 * cachedPicture and store check the id before it becomes part of a path, then build the path in
 * pathFor, so a stored picture is found again under the same name. Neither call changes the
 * object.
 */
#include "catalogue/picturecache.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <spdlog/spdlog.h>

#include "base/constants.h"
#include "catalogue/inputchecks.h"

namespace catalogue {

QString pictureCacheFolder()
{
    return imageCachePath();
}

PictureCache::PictureCache(const QString &folder, const QSet<QString> *fileNames)
    : m_folder(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))
    , m_fileNames(fileNames)
{}

QSet<QString> PictureCache::listing(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(names.cbegin(), names.cend());
}

QString PictureCache::pathFor(const QString &pictureId, Kind kind) const
{
    return m_folder + pictureId.toLower() + QLatin1String(kind == Thumbnail ? thumbnailSuffix : heroSuffix);
}

QString PictureCache::cachedPicture(const QString &pictureId, Kind kind) const
{
    if (!isGuidShaped(pictureId))
        return {};
    const QString path = pathFor(pictureId, kind);
    // The set holds bare names, so the folder part is cut off. store does not add to it, so a
    // picture written after the listing is not found this way.
    if (m_fileNames)
        return m_fileNames->contains(path.mid(m_folder.size())) ? path : QString();
    return QFileInfo(path).isFile() ? path : QString();
}

QString PictureCache::store(const QString &pictureId, Kind kind, const QByteArray &bytes) const
{
    if (!isGuidShaped(pictureId) || bytes.isEmpty())
        return {};
    if (!QDir().mkpath(m_folder)) {
        spdlog::error("Could not create image cache path");
        return {};
    }
    const QString path = pathFor(pictureId, kind);
    QSaveFile file(path);
    // If a step fails, the temporary file is discarded and an earlier picture stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        spdlog::error("Could not write picture {}", path.toStdString());
        return {};
    }
    return path;
}

} // namespace catalogue
