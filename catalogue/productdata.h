#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "base/enums.h"
#include "catalogue/ownedproducts.h"

// The product-data reply ("/products/info") read and joined with the owned-products tables
// into plain values: everything of the catalogue parse that needs no record of the model.
// Runs on any thread; the product model turns the result into its records.
namespace catalogue {

class ProductDataDocument;

// The reply parsed; null (logged) when it is not a JSON object with a "Series" array.
std::shared_ptr<const ProductDataDocument> readProductData(QByteArray data);

struct PreparedSubComponent
{
    QString name;
    int contentVersion = 0;
    bool required = false;
    QStringList installedFileNames;
    QStringList torrentFiles;
    QStringList installedFileNamesUpdate;
    QStringList torrentFilesUpdate;
    QStringList rollBackFileNamesUpdate;
    QStringList previousUpdateFileNames;
    qint64 downloadBytes = 0;
    qint64 installedBytes = 0;
    qint64 updateDownloadBytes = 0;
    qint64 updateInstalledBytes = 0;
    // formatDataSize of the two byte counts.
    QString sizeDownload;
    QString sizeInstalled;
    int latestUpdateNumber = 0;
};

// A component of a library or VKS product. The ids are set only where the owned files give
// them; an existing record keeps its others.
struct PreparedComponent
{
    QString id;
    QString name;
    QString latestVersion;
    QList<PreparedSubComponent> subComponents;
    bool owned = false;
    QString boughtOn;
    // boughtOn read back in Qt's text date format.
    QDateTime boughtOnTime;
    std::optional<QString> downloadID;
    std::optional<QString> updateID;
    std::optional<QString> libRollbackID;
    std::optional<QString> libRollbackUpdateID;
    std::optional<QString> downloadFileName;
    // What the owned files make of the product: lossless content, a system too old for it.
    bool losslessContent = false;
    bool osVersionInsufficient = false;
};

// A software product's builds are made from the owned installer files by the model, which
// knows the builds it already has.
struct PreparedSoftware
{
    QString baseId;
    qint64 installerDownloadBytes = 0;
    qint64 installerInstalledBytes = 0;
    // Newest first; those with a version text that is no plain name are left out.
    QList<InstallerFile> installers;
    // The version of the build shown when none is owned; empty when there is none.
    QString fallbackVersion;
};

struct PreparedProduct
{
    QString id;
    ProductType::Value type = ProductType::Software;
    int sortID = 0;
    QString name;
    QString shortName;
    QStringList tags;
    QStringList dependencies;
    QString statusText;
    QString releaseDate;
    // releaseDate read back in Qt's text date format.
    QDateTime releaseDateTime;
    QString productLine;
    QString shopLink;
    QString manualLink;
    QString description;
    QList<PreparedComponent> components;
    std::optional<PreparedSoftware> software;
};

struct PrepareOptions
{
    // This computer meets the minimum Windows version of lossless content.
    bool losslessSupported = true;
    // Markers of sub-components that are required and ordered last.
    QStringList requiredSubComponentNames;
};

// The products of the document in catalogue order, joined with the tables; products and
// components without a valid id, and the excluded product, are left out.
QList<PreparedProduct> prepareProducts(const ProductDataDocument &document, const OwnedProductsTables &owned,
                                       const PrepareOptions &options);

} // namespace catalogue
