#pragma once

#include <QList>
#include <QString>

class DownloadSettings;
class ProductObject;
class StorageManagement;

// The bulk panel's texts for one selection.
struct BulkFigures
{
    QString status; // empty, or why the bulk task cannot run
    QString selectedCount;
    QString downloadSizeNeeded;
    QString installSizeNeededLibs;
    QString installSizeNeededSoft;
};

// Whether a product or a selection of the catalogue can be installed, downloaded, removed,
// moved or copied now: valid folders, chosen components, system requirements and free space
// net of what queued tasks have claimed.
class InstallChecks
{
public:
    InstallChecks(const DownloadSettings *locations, const StorageManagement *storage);

    // Empty: the product can be installed; "-1": not now, without a reason; else the reason.
    QString productInstallable(ProductObject *product, bool downloadOnly, bool ignoreFullyInstalled) const;
    // bulkTask: a DownloadModel::BulkTask.
    BulkFigures bulkFigures(const QList<ProductObject *> &products, int bulkTask) const;
    // On one drive both folders must hold the sum; on two each its own part.
    bool spaceFor(const QString &downloadFolder, qint64 downloadBytes, const QString &installFolder,
                  qint64 installBytes, bool *downloadOk, bool *installOk) const;

    // A product of the catalogue that a bulk task takes.
    static bool isSelected(const ProductObject *product);

private:
    const DownloadSettings *m_locations = nullptr;
    const StorageManagement *m_storage = nullptr;
};
