/*
 * Decides whether products can be downloaded or installed now, and adds up the space they need.
 * productInstallable tests one product and stops at the first obstacle, while bulkFigures walks a
 * list, totals the selected products and lets later problems override earlier ones. Both rely on
 * spaceFor, which takes into account whether the download and install folders share a drive.
 * Nothing is changed by these checks: they read the products, the configured folders and the
 * storage manager and hand back texts and figures.
 */
#include "tasks/queue/installchecks.h"

#include "base/producttyperules.h"
#include "base/texthelpers.h"
#include "base/utils.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/recordlists.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/queue/downloadsettings.h"
#include "tasks/queue/storagemanagement.h"

#include <QCoreApplication>

#include <spdlog/spdlog.h>

namespace {

bool writable(const QString &folder)
{
    return Utils::checkDirectoryWriteable(QUrl::fromLocalFile(folder));
}

} // namespace

// Both pointers are kept and used by the later checks, so the objects behind them must outlive
// this one.
InstallChecks::InstallChecks(const DownloadSettings *locations, const StorageManagement *storage)
    : m_locations(locations)
    , m_storage(storage)
{}

bool InstallChecks::isSelected(const ProductObject *product)
{
    // A product that already has a download state is not counted as selected, even if components
    // are still enabled, so bulk figures leave it out.
    return product->enabled() != 0 && product->downloadStatus() == StatusCodes::Null;
}

// The result has three forms: an empty string means go ahead, "-1" means that the product is
// passed over without a message, and any other text is an error to show. The order of the tests
// decides which message is given when several would apply.
QString InstallChecks::productInstallable(ProductObject *product, bool downloadOnly, bool ignoreFullyInstalled) const
{
    const QString notNow = QStringLiteral("-1");
    if (!product)
        return notNow;
    // A pending update passes even when the product is fully installed; otherwise only
    // ignoreFullyInstalled lets a complete product through.
    if (product->status() != StatusCodes::Update && product->fullyInstalled() && !ignoreFullyInstalled)
        return notNow;
    if (product->downloadStatus() != StatusCodes::Null)
        return notNow;

    const std::string name = product->name().toStdString();
    const bool software = producttype::isSoftware(product->productType());
    const bool lossless = product->isLosslessContent();
    const QString target = software ? m_locations->applicationsFolder() : m_locations->installFolder(product);
    const QString downloads = m_locations->downloadFolder();

    // Tested only when a library is to be installed: a plain download puts nothing there, and for
    // software the applications folder is not tested for writing.
    if (!downloadOnly && !software && !writable(target)) {
        spdlog::error("Install location not valid: {}", name);
        return QCoreApplication::translate(
            "DownloadModel", "The selected installation location is not valid. Please select a different one.");
    }
    // Lossless content does not pass through the download folder, so an unusable one does not stop
    // it.
    if (!writable(downloads) && !lossless) {
        spdlog::error("Download location not valid: {}", name);
        return QCoreApplication::translate(
            "DownloadModel", "The selected download location is not valid. Please select a different one.");
    }
    // An update may proceed with no component enabled; any other product needs a selection.
    if (product->status() != StatusCodes::Update && product->enabled() == 0) {
        spdlog::error("No components selected for installation: {}", name);
        return QCoreApplication::translate("DownloadModel", "At least one component has to be selected.");
    }
    const QList<ComponentObject *> comps = componentsOf(product);
    // Software needs at least one component that counts as the latest build. std::none_of is true
    // for an empty list, so software without components is refused here too. A plain download
    // skips this test.
    if (software && !downloadOnly
        && std::none_of(comps.cbegin(), comps.cend(), [](const ComponentObject *c) { return c->isLatestBuild(); })) {
        spdlog::error("Minimum system requirements not met: {}", name);
        return QCoreApplication::translate(
            "DownloadModel",
            "The system does not meet the minimum requirements to install this software. Please check the "
            "archive for alternative downloads.");
    }
    // An insufficient system version alone does not refuse the library: if its first component has
    // a download ID, the checks go on. The empty test has to come before first(), which requires a
    // non-empty list.
    if (producttype::isKaLibrary(product->productType()) && product->osVersionInsufficient()
        && (comps.isEmpty() || comps.first()->downloadID().isEmpty()))
        return QCoreApplication::translate(
            "DownloadModel", "The system does not meet the minimum requirements to install this library.");

    qint64 installBytes = 0;
    qint64 downloadBytes = 0;
    for (const ComponentObject *comp : comps) {
        if (!downloadOnly)
            installBytes += comp->selectedInstallBytes();
        // A component with a local source needs no download, but its installed size still counts
        // above.
        if (comp->localSource().isEmpty())
            downloadBytes += comp->selectedDownloadBytes();
    }
    if (lossless) {
        // Lossless content downloads straight into its folder.
        if (downloadOnly)
            installBytes += downloadBytes;
        downloadBytes = 0;
    }

    bool downloadOk = false;
    bool installOk = false;
    spaceFor(downloads, downloadBytes, target, installBytes, &downloadOk, &installOk);
    // If both flags are false, as can happen on a shared drive, the download message is the one
    // returned.
    if (!downloadOk) {
        spdlog::error("Not enough space to download: {}", downloads.toStdString());
        return QCoreApplication::translate("DownloadModel",
                                           "Not enough space for the download. Please check your download location.");
    }
    if (!installOk) {
        spdlog::error("Not enough space to install: {}", target.toStdString());
        return QCoreApplication::translate(
            "DownloadModel", "Not enough space for the installation. Please check your install location.");
    }
    return {};
}

BulkFigures InstallChecks::bulkFigures(const QList<ProductObject *> &products, int bulkTask) const
{
    int count = 0;
    bool librarySelected = false;
    qint64 downloadSize = 0;
    qint64 librarySize = 0;
    qint64 softwareSize = 0;
    for (const ProductObject *product : products) {
        if (!isSelected(product))
            continue;
        ++count;
        const bool software = producttype::isSoftware(product->productType());
        // Remembered so that the content folder is tested later only when a library is among the
        // selected products; software alone does not need it.
        if (!software && (product->enabled() == 1 || product->enabled() == 2))
            librarySelected = true;
        // A reference, so the additions in the switch go straight to the software or the library
        // total.
        qint64 &installSide = software ? softwareSize : librarySize;
        switch (bulkTask) {
        case DownloadModel::BulkInstall:
        case DownloadModel::BulkDownload:
            for (const ComponentObject *comp : componentsOf(product)) {
                if (comp->localSource().isEmpty())
                    downloadSize += comp->selectedDownloadBytes();
                // BulkDownload shares this loop but leaves both install totals at 0.
                if (bulkTask == DownloadModel::BulkInstall)
                    installSide += comp->selectedInstallBytes();
            }
            break;
        // For an uninstall the total is the size now occupied, for software as well as libraries,
        // and serves for display only, as the space checks below skip this task.
        case DownloadModel::BulkUninstall: installSide += product->internalSizeInstalled(); break;
        case DownloadModel::BulkMove:
        case DownloadModel::BulkCopy:
            // Moving and copying add up libraries only. Selected software still raises the product
            // count but adds no bytes.
            if (!software)
                librarySize += product->internalSizeInstalled();
            break;
        default: break;
        }
    }

    // Each later failure replaces the text of an earlier one.
    QString status;
    const QString downloads = m_locations->downloadFolder();
    const QString content = m_locations->contentFolder();
    if ((bulkTask == DownloadModel::BulkInstall || bulkTask == DownloadModel::BulkDownload) && !writable(downloads))
        status = QCoreApplication::translate(
            "DownloadModel", "The selected download location is not valid. Please select a different one.");
    if ((bulkTask == DownloadModel::BulkInstall || bulkTask == DownloadModel::BulkMove
         || bulkTask == DownloadModel::BulkCopy)
        && librarySelected && !writable(content))
        status = QCoreApplication::translate(
            "DownloadModel", "The selected installation location is not valid. Please select a different one.");
    // With an empty selection this text replaces a complaint about an unwritable folder from
    // above, and can itself be replaced by the space checks that follow.
    if (count == 0)
        status = QCoreApplication::translate("DownloadModel", "At least one product has to be selected.");
    if (bulkTask != DownloadModel::BulkUninstall) {
        bool downloadOk = false;
        bool libraryOk = false;
        spaceFor(downloads, downloadSize, content, librarySize, &downloadOk, &libraryOk);
        if (!downloadOk)
            status = QCoreApplication::translate(
                "DownloadModel", "Not enough space for the download. Please check your download location.");
        if (!libraryOk)
            status = QCoreApplication::translate(
                "DownloadModel",
                "Not enough space for the installation of the selected library products. Please check your "
                "content location.");
    }
    // Software goes to the applications folder, which spaceFor was not given above, so its total
    // is checked here, and for an install only.
    if (bulkTask == DownloadModel::BulkInstall && !m_storage->hasSpace(m_locations->applicationsFolder(), softwareSize))
        status = QCoreApplication::translate(
            "DownloadModel",
            "Not enough space for the installation of  the selected sofware products. Please check your "
            "applications location.");

    BulkFigures figures;
    // An empty status means that no check objected. The figures are filled in either way, so the
    // sizes can be shown next to a message.
    figures.status = status;
    figures.selectedCount = QString::number(count)
        + (count == 1 ? QCoreApplication::translate("DownloadModel", " product selected", "1 product selected")
                      : QCoreApplication::translate("DownloadModel", " products selected", "eg. 5 products selected"));
    figures.downloadSizeNeeded = formatDataSize(downloadSize);
    figures.installSizeNeededLibs = formatDataSize(librarySize);
    figures.installSizeNeededSoft = formatDataSize(softwareSize);
    return figures;
}

// On one drive both folders must hold the sum; on two each its own part.
bool InstallChecks::spaceFor(const QString &downloadFolder, qint64 downloadBytes, const QString &installFolder,
                             qint64 installBytes, bool *downloadOk, bool *installOk) const
{
    // For a 3 GB download and a 5 GB install, a shared drive must have 8 GB free and both flags
    // are tested against that sum. On separate drives the download folder needs 3 GB and the
    // install folder 5 GB.
    if (StorageManagement::sameDrive(downloadFolder, installFolder)) {
        *downloadOk = m_storage->hasSpace(downloadFolder, downloadBytes + installBytes);
        *installOk = m_storage->hasSpace(installFolder, downloadBytes + installBytes);
    } else {
        *downloadOk = m_storage->hasSpace(downloadFolder, downloadBytes);
        *installOk = m_storage->hasSpace(installFolder, installBytes);
    }
    // The callers here read the two flags instead of this combined result, because they give a
    // different message for each folder.
    return *downloadOk && *installOk;
}
