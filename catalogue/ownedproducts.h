#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The account's owned-products list ("/user/licenses"), read into the two working tables
// that the product-data parse joins with the catalogue.
namespace catalogue {

struct OwnedDownloadFiles
{
    QDateTime lastChange;
    QJsonObject fullStandard;
    QJsonObject updateStandard;
    QJsonObject fullLossless;
    QJsonObject updateLossless;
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

// Reads the reply into the tables. False (tables left empty) when the body is not a JSON
// array. Entries whose id is not GUID-shaped are dropped with a log line.
bool parseOwnedProducts(const QByteArray &data, OwnedProductsTables &tables);

} // namespace catalogue
