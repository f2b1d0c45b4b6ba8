#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// The cache of product pictures: "<id>_thumbnail.jpg" and "<id>_hero.jpg" in one folder.
// File names are lower case (the ids are lower-case GUIDs), so lookups need no case folding.
namespace catalogue {

inline constexpr char thumbnailSuffix[] = "_thumbnail.jpg";
inline constexpr char heroSuffix[] = "_hero.jpg";
inline constexpr char zoSeriesHeroResource[] = ":/img/productpictures/ZO_Series_Hero.jpg";
inline constexpr char zoSeriesHeroUrl[] = "qrc:/img/productpictures/ZO_Series_Hero.jpg";

// The program's image cache folder, ending in "/".
QString pictureCacheFolder();

class PictureCache
{
public:
    enum Kind { Thumbnail, Hero };

    // With the names of the folder's files (listing()), lookups ask the disk nothing.
    explicit PictureCache(const QString &folder, const QSet<QString> *fileNames = nullptr);

    // The names of the files in a folder.
    static QSet<QString> listing(const QString &folder);

    // Path of the cached picture, empty when there is none.
    QString cachedPicture(const QString &pictureId, Kind kind) const;
    // Writes a downloaded picture (temporary file, then rename) and returns its path; empty
    // when the id is not GUID-shaped, the body is empty or the file cannot be written.
    QString store(const QString &pictureId, Kind kind, const QByteArray &bytes) const;

private:
    QString pathFor(const QString &pictureId, Kind kind) const;

    QString m_folder;
    const QSet<QString> *m_fileNames = nullptr;
};

} // namespace catalogue
