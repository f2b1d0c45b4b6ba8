#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

// The account's owned-products list ("/user/licenses"), read into the two working tables
// that the product-data parse joins with the catalogue. Plain values: the tables are read,
// used and dropped on any thread.
namespace catalogue {

// One file of a torrent as the download service lists it; sizes in bytes.
struct TorrentEntry
{
    QString installFileName;
    QString downloadFileName;
    qint64 installBytes = 0;
    qint64 downloadBytes = 0;
};

// One file of the download service, as far as the catalogue reads it; empty when the slot
// holds none.
struct DownloadFile
{
    bool present = false;
    int version = 0;
    // "fileId" as text (fileIdText).
    QString fileId = QStringLiteral("0");
    // "meta" -> "originalFileName".
    QString originalFileName;
    // The torrent's files; entries with a file name that is no plain name are left out.
    QList<TorrentEntry> torrentInfo;

    bool isEmpty() const { return !present; }
};

struct OwnedDownloadFiles
{
    QDateTime lastChange;
    DownloadFile fullStandard;
    DownloadFile updateStandard;
    DownloadFile fullLossless;
    DownloadFile updateLossless;
};

struct InstallerFile
{
    QDateTime lastChange;
    QString fileId;
    QString type;
    QString versionReadable;
    int version = 0;
    QString minOS;
};

struct OwnedProductsTables
{
    QHash<QString, OwnedDownloadFiles> ownedDownloadFiles;
    QHash<QString, QList<InstallerFile>> ownedInstallerFiles;

    void clear()
    {
        ownedDownloadFiles.clear();
        ownedInstallerFiles.clear();
    }
};

// A download whose torrent lists at least one file without "downloadFileName" is lossless.
bool isLosslessContent(const QJsonArray &torrentInfo);

// "fileId" as text: the integer's own digits; "0" when missing or not a whole number.
QString fileIdText(const QJsonObject &file);
inline QString fileIdText(const DownloadFile &file)
{
    return file.fileId;
}

// Reads the reply into the tables. False (tables left empty) when the body is not a JSON
// array. Entries whose id is not GUID-shaped are dropped with a log line.
bool parseOwnedProducts(const QByteArray &data, OwnedProductsTables &tables);
// The same for a body that comes in pieces: nextPiece gives each in turn, and an empty one at
// the end; a piece stays valid until the next is asked for.
bool parseOwnedProducts(const std::function<QByteArrayView()> &nextPiece, OwnedProductsTables &tables);
// The same for a body held in pieces, as it arrived.
bool parseOwnedProducts(const QList<QByteArray> &pieces, OwnedProductsTables &tables);

} // namespace catalogue
