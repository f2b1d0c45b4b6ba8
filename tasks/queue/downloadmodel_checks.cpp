// Whether a product or the catalogue's selection can be installed, downloaded, removed, moved
// or copied now, and the bulk action over the selection.
#include "tasks/queue/downloadmodel.h"

#include "base/texthelpers.h"
#include "base/utils.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/queue/storagemanagement.h"
#include "tasks/queue/storageobject.h"

#include <spdlog/spdlog.h>

namespace {

// A missing component model gives an empty list and entries of another type are skipped, so
// callers can loop over the result without checks of their own.
QList<ComponentObject *> componentsOf(const ProductObject *product)
{
    QList<ComponentObject *> list;
    ObjectModel *model = product->components();
    for (int i = 0; model && i < model->size(); ++i) {
        if (auto *comp = qobject_cast<ComponentObject *>(model->get(i)))
            list.append(comp);
    }
    return list;
}

bool writable(const QString &folder)
{
    return Utils::checkDirectoryWriteable(QUrl::fromLocalFile(folder));
}

// Both checkBulkTaskPossible and startBulkTask use this test, so the products whose sizes are
// added up are picked by the same rule as those acted on. A product with any download status other
// than Null drops out of both.
bool isSelected(const ProductObject *product)
{
    return product->enabled() != 0 && product->downloadStatus() == StatusCodes::Null;
}

} // namespace

// The result has three forms: an empty string when the product can go ahead, "-1" when the action
// does not apply now and there is no text to show, or a translated message for the user. Tests run
// in order and the first failure is the answer, so the space sums at the end are reached only with
// usable folders and a valid selection.
QString DownloadModel::checkProductInstallable(ProductObject *product, bool downloadOnly, bool ignoreFullyInstalled)
{
    const QString notNow = QStringLiteral("-1");
    if (!product)
        return notNow;
    // A product with an update passes even when it is fully installed; otherwise the caller has to
    // ask for that with ignoreFullyInstalled.
    if (product->status() != StatusCodes::Update && product->fullyInstalled() && !ignoreFullyInstalled)
        return notNow;
    if (product->downloadStatus() != StatusCodes::Null)
        return notNow;

    const std::string name = product->name().toStdString();
    const bool software = product->productType() == ProductType::Software;
    const bool lossless = product->isLosslessContent();
    const QString target = software ? applicationsFolder() : installFolder(product);
    const QString downloads = downloadFolder();

    // The library target is tested only when something will be installed there. Software goes to
    // the applications folder, which is not tested for write access here.
    if (!downloadOnly && !software && !writable(target)) {
        spdlog::error("Install location not valid: {}", name);
        return tr("The selected installation location is not valid. Please select a different one.");
    }
    // Lossless content does not pass through the download folder, so that folder may be read-only
    // for it.
    if (!writable(downloads) && !lossless) {
        spdlog::error("Download location not valid: {}", name);
        return tr("The selected download location is not valid. Please select a different one.");
    }
    // An update needs no selected component, so enabled() may be 0 in that case.
    if (product->status() != StatusCodes::Update && product->enabled() == 0) {
        spdlog::error("No components selected for installation: {}", name);
        return tr("At least one component has to be selected.");
    }
    const QList<ComponentObject *> comps = componentsOf(product);
    // One component marked as latest build is enough. An empty component list also ends here,
    // because none_of is true for an empty range.
    if (software && !downloadOnly
        && std::none_of(comps.cbegin(), comps.cend(), [](const ComponentObject *c) { return c->isLatestBuild(); })) {
        spdlog::error("Minimum system requirements not met: {}", name);
        return tr("The system does not meet the minimum requirements to install this software. Please check the "
                  "archive for alternative downloads.");
    }
    // Only the first component's download ID is looked at, and the isEmpty test must come before
    // first(), which needs a non-empty list. An insufficient system version alone does not refuse
    // the library if that ID is present.
    if (product->productType() == ProductType::KALibrary && product->osVersionInsufficient()
        && (comps.isEmpty() || comps.first()->downloadID().isEmpty()))
        return tr("The system does not meet the minimum requirements to install this library.");

    qint64 installBytes = 0;
    qint64 downloadBytes = 0;
    for (const ComponentObject *comp : comps) {
        if (!downloadOnly)
            installBytes += comp->selectedInstallBytes();
        // A component with a local source has nothing to fetch, so it adds to the install size
        // only.
        if (comp->localSource().isEmpty())
            downloadBytes += comp->selectedDownloadBytes();
    }
    // The whole need is moved to the install side. With 300 MB to download and 500 MB to install,
    // an install asks for 500 MB at the target and a pure download asks for 300 MB there; the
    // download folder is asked for 0 in both cases.
    if (lossless) {
        // Lossless content downloads straight into its folder.
        if (downloadOnly)
            installBytes += downloadBytes;
        downloadBytes = 0;
    }

    bool downloadOk = false;
    bool installOk = false;
    // Both needs go into one call with both folders, and the two flags come back separately so
    // that the message can name the location that is short. If both are short, the download is
    // reported.
    installSpaceFor(downloads, downloadBytes, target, installBytes, &downloadOk, &installOk);
    if (!downloadOk) {
        spdlog::error("Not enough space to download: {}", downloads.toStdString());
        return tr("Not enough space for the download. Please check your download location.");
    }
    if (!installOk) {
        spdlog::error("Not enough space to install: {}", target.toStdString());
        return tr("Not enough space for the installation. Please check your install location.");
    }
    return {};
}

// The signal is sent even when the value is unchanged, so handlers must not rely on a real change.
void DownloadModel::setBulkText(QString &member, const QString &value, void (DownloadModel::*changed)())
{
    member = value;
    emit(this->*changed)();
}

void DownloadModel::setBulkTask(int task)
{
    if (task == m_bulkTask)
        return;
    m_bulkTask = task;
    emit bulkTaskChanged();
}

// Works out the sums, the status text and the selected count for the current bulk task and
// publishes them all through setBulkText. An empty status means that nothing stands in the way. It
// starts nothing and is safe to repeat, because every sum begins at zero.
void DownloadModel::checkBulkTaskPossible()
{
    int count = 0;
    bool librarySelected = false;
    qint64 downloadSize = 0;
    qint64 librarySize = 0;
    qint64 softwareSize = 0;
    for (const ProductObject *product : catalogueProducts()) {
        if (!isSelected(product))
            continue;
        ++count;
        const bool software = product->productType() == ProductType::Software;
        // Only the enabled values 1 and 2 make the content folder's write test below necessary,
        // although any value other than 0 counts as selected.
        if (!software && (product->enabled() == 1 || product->enabled() == 2))
            librarySelected = true;
        // A reference, so that the additions below land directly in the software or the library
        // total.
        qint64 &installSide = software ? softwareSize : librarySize;
        switch (m_bulkTask) {
        case BulkInstall:
        case BulkDownload:
            for (const ComponentObject *comp : componentsOf(product)) {
                if (comp->localSource().isEmpty())
                    downloadSize += comp->selectedDownloadBytes();
                // A bulk download adds to the download total only and leaves both install totals
                // at zero.
                if (m_bulkTask == BulkInstall)
                    installSide += comp->selectedInstallBytes();
            }
            break;
        // For a removal the totals hold the space now taken by the products, not space that is
        // needed, which is why the space checks below skip this task.
        case BulkUninstall: installSide += product->internalSizeInstalled(); break;
        case BulkMove:
        case BulkCopy:
            if (!software)
                librarySize += product->internalSizeInstalled();
            break;
        default: break;
        }
    }

    // Each later failure replaces the text of an earlier one.
    QString status;
    const QString downloads = downloadFolder();
    const QString content = contentFolder();
    if ((m_bulkTask == BulkInstall || m_bulkTask == BulkDownload) && !writable(downloads))
        status = tr("The selected download location is not valid. Please select a different one.");
    // With only software selected the content folder is not used, so its state must not produce a
    // message.
    if ((m_bulkTask == BulkInstall || m_bulkTask == BulkMove || m_bulkTask == BulkCopy) && librarySelected
        && !writable(content))
        status = tr("The selected installation location is not valid. Please select a different one.");
    // This comes after the folder tests so that an empty selection hides their messages; a failed
    // space check below would still replace it.
    if (count == 0)
        status = tr("At least one product has to be selected.");
    if (m_bulkTask != BulkUninstall) {
        bool downloadOk = false;
        bool libraryOk = false;
        installSpaceFor(downloads, downloadSize, content, librarySize, &downloadOk, &libraryOk);
        if (!downloadOk)
            status = tr("Not enough space for the download. Please check your download location.");
        if (!libraryOk)
            status = tr("Not enough space for the installation of the selected library products. Please check your "
                        "content location.");
    }
    // Software is checked against its own folder and only for an install, as the call above covers
    // just the download and library sizes.
    if (m_bulkTask == BulkInstall && !m_storage->hasSpace(applicationsFolder(), softwareSize))
        status = tr("Not enough space for the installation of  the selected sofware products. Please check your "
                    "applications location.");

    setBulkText(m_bulkStatus, status, &DownloadModel::bulkStatusChanged);
    setBulkText(m_bulkSelectedCount,
                QString::number(count)
                    + (count == 1 ? tr(" product selected", "1 product selected")
                                  : tr(" products selected", "eg. 5 products selected")),
                &DownloadModel::bulkSelectedCountChanged);
    setBulkText(m_bulkDownloadSizeNeeded, formatDataSize(downloadSize), &DownloadModel::bulkDownloadSizeNeededChanged);
    setBulkText(m_bulkInstallSizeNeededLibs, formatDataSize(librarySize),
                &DownloadModel::bulkInstallSizeNeededLibsChanged);
    setBulkText(m_bulkInstallSizeNeededSoft, formatDataSize(softwareSize),
                &DownloadModel::bulkInstallSizeNeededSoftChanged);
}

// Old connections are dropped first in either case, so calling this twice with true does not make
// one change of free space run the check twice.
void DownloadModel::connectBulkTaskPossible(bool connected)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_bulkConnections))
        disconnect(connection);
    m_bulkConnections.clear();
    if (!connected)
        return;
    for (StorageObject *location : {m_downloadLocation, m_libraryLocation, m_applicationLocation}) {
        m_bulkConnections << connect(location, &StorageObject::freeSpaceStringChanged, this,
                                     &DownloadModel::checkBulkTaskPossible);
    }
}

// Applies the current bulk task to each selected product in catalogue order. It does not run the
// checks above itself, nor does it look at the status text they publish.
void DownloadModel::startBulkTask()
{
    // The selection as it stands: the actions change the products' download states.
    QList<ProductObject *> selected;
    for (ProductObject *product : catalogueProducts()) {
        if (isSelected(product))
            selected.append(product);
    }
    const QUrl content = m_libraryLocation->pathUrl();
    for (ProductObject *product : std::as_const(selected)) {
        const ProductType::Value type = product->productType();
        const bool software = type == ProductType::Software;
        // Moving and copying are limited to these three types; a selected product of another type
        // is passed over silently.
        const bool library = type == ProductType::ZOLibrary || type == ProductType::KALibrary
            || type == ProductType::TALPack;
        switch (m_bulkTask) {
        case BulkInstall:
        case BulkDownload:
            if (software)
                installLatestSoftware(product, m_bulkTask == BulkDownload);
            else
                installLibrary(product, m_bulkTask == BulkDownload);
            break;
        case BulkUninstall: uninstallProduct(product); break;
        case BulkMove:
            if (library)
                moveLibrary(product, content);
            break;
        case BulkCopy:
            if (library)
                copyLibrary(product, content);
            break;
        default: break;
        }
    }
}
