/*
 * Turns requests on catalogue products into tasks: install, re-install, remove, move, copy, roll
 * back and bulk updates. The methods decide per product or component what has to be done and hand
 * the work to the factories, which add the tasks. Installing a library queues its own components
 * first and then its dependencies, recursively, with a chain of visited ids to stop cycles;
 * software instead follows fixed companion rules. Re-install, copy and a move to another drive
 * check the free space before they queue anything and report a refusal through a signal.
 */
#include "tasks/queue/productactions.h"

#include "base/producttyperules.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/recordlists.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/cataloguelookup.h"
#include "tasks/downloadwrapper.h"
#include "tasks/queue/downloadsettings.h"
#include "tasks/queue/installchecks.h"
#include "tasks/queue/storagemanagement.h"
#include "tasks/queue/taskfactories.h"
#include "tasks/queue/taskqueue.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <spdlog/spdlog.h>

#include <memory>

namespace {

// Null counts as not installed, so the result of catalogueProduct() can be passed in directly. The
// component overload below needs a valid pointer.
bool isInstalledOrUpdate(const ProductObject *product)
{
    return product && (product->status() == StatusCodes::Installed || product->status() == StatusCodes::Update);
}

bool isInstalledOrUpdate(const ComponentObject *comp)
{
    return comp->status() == StatusCodes::Installed || comp->status() == StatusCodes::Update;
}

bool isSoftware(const ProductObject *product)
{
    return producttype::isSoftware(product->productType());
}

bool isVks(const ProductObject *product)
{
    return producttype::isVks(product->productType());
}

bool isLibraryType(const ProductObject *product)
{
    return producttype::isLibrary(product->productType());
}

// A recorded source whose file has since disappeared does not count, which makes the callers fall
// back to a download.
bool localSourceExists(const ComponentObject *comp)
{
    return !comp->localSource().isEmpty() && QFileInfo::exists(comp->localSource());
}

// A plain path such as "/data/lib" held in a QUrl has no file scheme, and toLocalFile() would
// return an empty string for it; toString() gives the path back.
QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Folders and the catalogue

ProductActions::ProductActions(const Parts &parts)
    : m_parts(parts)
{}

ProductObject *ProductActions::catalogueProduct(const QString &guid) const
{
    if (guid.isEmpty() || !m_parts.lookup)
        return nullptr;
    return m_parts.lookup->productObject(guid);
}

QList<ProductObject *> ProductActions::catalogueProducts() const
{
    return objectsOf<ProductObject>(m_parts.lookup ? m_parts.lookup->products() : nullptr);
}

// ---------------------------------------------------------------------------------------------
// Installs

void ProductActions::installLibrary(ProductObject *product, bool downloadonly)
{
    // Every outside request starts with an empty chain; the recursion below it shares this one
    // list by reference.
    QStringList chain;
    installLibraryInChain(product, downloadonly, chain);
}

// Queues removals of replaced products, then this product's components, then its dependencies. A
// component with an existing local source is installed from it, others are downloaded first. With
// downloadonly set, a component that already has its local source gets no task.
void ProductActions::installLibraryInChain(ProductObject *product, bool downloadonly, QStringList &chain)
{
    if (!product)
        return;
    const catalogue::CatalogueConfig &config = catalogue::config();

    // Products this one replaces go first, so their removal rows come first.
    for (const QString &guid : product->replacementGuids()) {
        spdlog::debug("uninst called for replacement");
        ProductObject *replaced = catalogueProduct(guid);
        if (isInstalledOrUpdate(replaced))
            uninstallProduct(replaced);
    }
    if (product->productID() == config.trumpetRemovalTriggerGuid) {
        if (ProductObject *owner = catalogueProduct(config.trumpetOwnerGuid))
            m_parts.factories->addQTNTrumpetsUninstall(owner->location());
    }

    // Read once before the loop, so that one decision applies to all components of the product.
    const bool productUpdate = product->status() == StatusCodes::Update;
    const QString target = m_parts.locations->installFolder(product);
    for (ComponentObject *comp : componentsOf(product)) {
        if (!comp->licenseStatus())
            continue;
        const bool compUpdate = comp->status() == StatusCodes::Update;
        // An enabled value of 0 leaves a component out of a plain install. Updates and pure
        // downloads go ahead regardless of it.
        if (!compUpdate && comp->enabled() == 0 && !downloadonly)
            continue;
        // Such an update has no id to download by, no local source and no package file, so there
        // is nothing it could be made from.
        if (compUpdate && comp->kind() == 2 && comp->updateID().isEmpty() && comp->localSource().isEmpty()
            && comp->packageFile().isEmpty())
            continue;
        // Updating a product does not add parts to it: with component A at Update and B at
        // NotInstalled, only A is queued, even if B is enabled.
        if (productUpdate && !compUpdate)
            continue;
        // Complete components are skipped, unless they have an update or the user only wants the
        // files.
        if (comp->fullyInstalled() && !compUpdate && !downloadonly)
            continue;

        if (!localSourceExists(comp)) {
            if (isVks(product))
                m_parts.factories->addFileDownload(product, comp, m_parts.locations->downloadFolder(), target,
                                                   downloadonly, false, false);
            else
                m_parts.factories->addTorrentDownload(product, comp, m_parts.locations->downloadFolder(), target,
                                                      downloadonly, false);
        } else if (!downloadonly) {
            if (isVks(product))
                m_parts.factories->addVKSInstall(-1, product, comp, comp->localSource(), target, false);
            else
                m_parts.factories->addLibInstall(-1, product, comp, comp->localSource(), target, false);
        }
    }
    // Comes last, so the product's own tasks are added before those of its dependencies.
    installDependenciesInChain(product, chain);
}

void ProductActions::installDependencies(ProductObject *product)
{
    QStringList chain;
    installDependenciesInChain(product, chain);
}

// Queues what a library or VKS product depends on: whole products first, then single VKS
// components. The ids in chain are products already handled in this request;
// installLibraryInChain() calls back into this method for each library dependency, so the depth
// follows the dependency graph.
void ProductActions::installDependenciesInChain(ProductObject *product, QStringList &chain)
{
    if (!product || isSoftware(product))
        return;
    // A product whose dependencies are being queued is not queued again: a cycle ends here.
    if (chain.contains(product->productID()))
        return;
    // Appended before the recursion and never taken out again. If A needs B and B needs A, B finds
    // A in the chain and skips it. If B and C both need library D, D is queued under B and skipped
    // under C.
    chain.append(product->productID());

    QStringList dependencies;
    // For this one product the dependencies are taken from its components and merged. The
    // contains() test keeps a guid that several components share from being handled twice, and the
    // order of first appearance is kept.
    if (product->productID() == catalogue::config().unionDependenciesGuid) {
        for (const ComponentObject *comp : componentsOf(product)) {
            for (const QString &guid : comp->dependencies()) {
                if (!dependencies.contains(guid))
                    dependencies.append(guid);
            }
        }
    } else {
        dependencies = product->dependencies();
    }
    for (const QString &guid : std::as_const(dependencies)) {
        ProductObject *dependency = catalogueProduct(guid);
        // Guids the catalogue does not know are skipped, as are dependencies that are installed,
        // have an update or already have a download status.
        if (!dependency || dependency->status() != StatusCodes::NotInstalled
            || dependency->downloadStatus() != StatusCodes::Null || chain.contains(dependency->productID()))
            continue;
        if (isSoftware(dependency))
            installLatestSoftware(dependency, false);
        else
            installLibraryInChain(dependency, false, chain);
    }

    // These ids name components, not products, so the owning VKS product has to be found by
    // searching the catalogue. The user's auto-install setting switches this whole step off.
    const QStringList vksComponents = product->vksDependencies();
    if (!m_parts.locations->vksAutoInstall() || vksComponents.isEmpty())
        return;
    for (ProductObject *vks : catalogueProducts()) {
        if (!isVks(vks))
            continue;
        const QString target = m_parts.locations->installFolder(vks);
        for (ComponentObject *comp : componentsOf(vks)) {
            // Besides matching the id, the component must be licensed, not installed and without
            // an active download; the last test prevents a second task when several libraries need
            // the same component.
            if (!vksComponents.contains(comp->compID()) || comp->status() != StatusCodes::NotInstalled
                || !comp->licenseStatus() || comp->downloadActive())
                continue;
            // Marks the component as chosen before its task is added; installLibraryInChain()
            // treats an enabled value of 0 as not chosen.
            comp->setEnabled(2);
            if (localSourceExists(comp))
                m_parts.factories->addVKSInstall(-1, vks, comp, comp->localSource(), target, false);
            else
                m_parts.factories->addFileDownload(vks, comp, m_parts.locations->downloadFolder(), target, false, false,
                                                   false);
        }
    }
}

void ProductActions::installLatestSoftware(ProductObject *product, bool downloadonly)
{
    if (!product)
        return;
    const QList<ComponentObject *> comps = componentsOf(product);
    // Takes the first component flagged as the latest build. Without one, nothing is queued for
    // this product, yet the companion rules still run.
    const auto newest = std::find_if(comps.cbegin(), comps.cend(),
                                     [](const ComponentObject *c) { return c->isLatestBuild(); });
    if (newest != comps.cend())
        m_parts.factories->addFileDownload(product, *newest, m_parts.locations->downloadFolder(),
                                           m_parts.locations->applicationsFolder(), downloadonly, false, false);
    // The null build tells the rules to use the latest build of each companion as well.
    applyCompanionRules(product, nullptr, downloadonly, false);
}

void ProductActions::installOtherSoftware(ProductObject *product, ComponentObject *comp, bool downloadonly,
                                          bool otherOS)
{
    if (!product || !comp)
        return;
    m_parts.factories->addFileDownload(product, comp, m_parts.locations->downloadFolder(),
                                       m_parts.locations->applicationsFolder(), downloadonly, otherOS, false);
    // Passing the chosen build on makes a paired product follow its version instead of taking the
    // latest.
    applyCompanionRules(product, comp, downloadonly, otherOS);
}

// Software products that come and go together. With a chosen build the companion of the pair
// gets its build of the same version.
void ProductActions::applyCompanionRules(ProductObject *product, ComponentObject *chosen, bool downloadonly,
                                         bool otherOS)
{
    // Called after the product's own download is queued. The rules call the install methods again,
    // which come back here for the companion, so configured pairs must not form a loop. The tests
    // against product itself cover a configuration that names the same product on both sides.
    const catalogue::CatalogueConfig &config = catalogue::config();
    const QString id = product->productID();
    if (id == config.companionSoftwareA) {
        if (ProductObject *companion = catalogueProduct(config.companionSoftwareB); companion && companion != product) {
            // The pairing works in one direction: installing the first product brings the second,
            // while installing the second alone brings nothing.
            if (!chosen) {
                installLatestSoftware(companion, downloadonly);
            } else {
                const QList<ComponentObject *> comps = componentsOf(companion);
                // If version 1.4 of the first product was chosen, the companion's first build with
                // version 1.4 is taken; if it has none, the companion is left as it is.
                const auto same = std::find_if(comps.cbegin(), comps.cend(), [chosen](const ComponentObject *c) {
                    return c->latestVersion() == chosen->latestVersion();
                });
                if (same != comps.cend())
                    installOtherSoftware(companion, *same, downloadonly, otherOS);
            }
        }
    }
    if (id == config.mixerHostGuid) {
        for (const QString &guid : {config.mixerChannelSetsGuid, config.mixerAddOnGuid}) {
            ProductObject *addOn = catalogueProduct(guid);
            // Add-ons that are already installed, or that have an update waiting, are left alone
            // here.
            if (addOn && addOn != product
                && (addOn->status() == StatusCodes::NotInstalled || addOn->status() == StatusCodes::New))
                installLatestSoftware(addOn, downloadonly);
        }
    }
    if (id == config.replacingSoftwareGuid) {
        ProductObject *older = catalogueProduct(config.replacedSoftwareGuid);
        // A product absent from the catalogue gives null, which isInstalledOrUpdate() answers with
        // false.
        if (older != product && isInstalledOrUpdate(older))
            uninstallProduct(older);
    }
}

// ---------------------------------------------------------------------------------------------
// Re-install

void ProductActions::reInstallProduct(ProductObject *product)
{
    if (!product)
        return;
    const QList<ComponentObject *> comps = componentsOf(product);
    if (isSoftware(product)) {
        // The build now installed is preferred, so a re-install does not change the version.
        // Without a component at Installed, or when that one has no download id, the latest build
        // is taken.
        const auto installed = std::find_if(comps.cbegin(), comps.cend(), [](const ComponentObject *c) {
            return c->status() == StatusCodes::Installed;
        });
        if (installed != comps.cend() && !(*installed)->downloadID().isEmpty())
            installOtherSoftware(product, *installed, false, false);
        else
            installLatestSoftware(product, false);
        return;
    }

    qint64 downloadBytes = 0;
    qint64 installBytes = 0;
    for (const ComponentObject *comp : comps) {
        // Sizes are summed over installed subcomponents, full and update package together: a 2 GB
        // package with a 500 MB update counts as 2.5 GB. Optional parts the user never installed
        // add nothing.
        for (const SubComponentObject *sub : subComponentsOf(comp)) {
            if (!sub->installed())
                continue;
            downloadBytes += sub->downloadBytes() + sub->updateDownloadBytes();
            installBytes += sub->installedBytes() + sub->updateInstalledBytes();
        }
    }
    // Both the download and the install must fit: a re-install that runs out of space halfway
    // leaves the library broken.
    bool downloadOk = false;
    bool installOk = false;
    // The two answers are kept apart because the folders may lie on different drives. For 10 GB of
    // downloads and 12 GB installed, a shared drive needs 22 GB free, while separate drives need
    // 10 GB and 12 GB.
    m_parts.checks->spaceFor(m_parts.locations->downloadFolder(), downloadBytes, product->location(), installBytes,
                             &downloadOk, &installOk);
    if (!downloadOk || !installOk) {
        emit popupWanted(QCoreApplication::translate(
            "DownloadModel",
            "There is not enough space to re-install this library fully. Please uninstall the "
            "library via the context menu, then use the product view to customize your installation."));
        return;
    }

    // The product's present location is the target, not the configured install folder, so a
    // library that was moved stays where it is.
    const QString location = product->location();
    for (ComponentObject *comp : comps) {
        if (!comp->licenseStatus())
            continue;
        // Same choice of source as in installLibraryInChain(), but with the last argument true,
        // which sets these tasks apart from those of a first install.
        if (localSourceExists(comp)) {
            if (isVks(product))
                m_parts.factories->addVKSInstall(-1, product, comp, comp->localSource(), location, true);
            else
                m_parts.factories->addLibInstall(-1, product, comp, comp->localSource(), location, true);
        } else if (isVks(product)) {
            m_parts.factories->addFileDownload(product, comp, m_parts.locations->downloadFolder(), location, false,
                                               false, true);
        } else {
            m_parts.factories->addTorrentDownload(product, comp, m_parts.locations->downloadFolder(), location, false,
                                                  true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Removal, move, copy

void ProductActions::uninstallProduct(ProductObject *product)
{
    if (!product)
        return;
    // Libraries and VKS products are removed component by component, leaving out components that
    // are not installed; software is removed as a whole further down.
    if (isLibraryType(product) || isVks(product)) {
        for (ComponentObject *comp : componentsOf(product)) {
            if (!isInstalledOrUpdate(comp))
                continue;
            if (isVks(product))
                m_parts.factories->addVKSUninstall(product, comp);
            else
                m_parts.factories->addLibUninstall(product, comp);
        }
        return;
    }
    if (!isSoftware(product))
        return;
    const catalogue::CatalogueConfig &config = catalogue::config();
    QStringList companions;
    // The mirror image of applyCompanionRules(): removing the leading product takes its companions
    // along, while removing a companion on its own leaves the leading product in place.
    if (product->productID() == config.companionSoftwareA)
        companions = {config.companionSoftwareB};
    else if (product->productID() == config.mixerHostGuid)
        companions = {config.mixerChannelSetsGuid, config.mixerAddOnGuid};
    for (const QString &guid : std::as_const(companions)) {
        ProductObject *companion = catalogueProduct(guid);
        // Companions are queued before the product itself, and those not installed get no task.
        if (companion != product && isInstalledOrUpdate(companion))
            m_parts.factories->addSoftUninstall(companion, false);
    }
    m_parts.factories->addSoftUninstall(product, false);
}

// Unlike uninstallProduct(), this does not look at the component's status, so the caller must pass
// one that can be removed. Software is refused because it has no removal by component.
void ProductActions::uninstallComp(ProductObject *product, ComponentObject *comp)
{
    if (!product || !comp || isSoftware(product))
        return;
    if (isVks(product))
        m_parts.factories->addVKSUninstall(product, comp);
    else
        m_parts.factories->addLibUninstall(product, comp);
}

void ProductActions::moveLibrary(ProductObject *product, const QUrl &newLocation)
{
    if (!product)
        return;
    const QString path = localPath(newLocation);
    // Space is asked for only when the drive changes: a 40 GB library can move within a drive that
    // has 5 GB left, but another drive must have room for all 40 GB.
    if (!StorageManagement::sameDrive(product->location(), path)
        && !m_parts.storage->hasSpace(path, product->internalSizeInstalled())) {
        emit popupWanted(
            QCoreApplication::translate("DownloadModel",
                                        "There is not enough space to move this product to the chosen location. Please "
                                        "select another location or free some space."));
        return;
    }
    m_parts.factories->addLibMove(product, path);
}

void ProductActions::copyLibrary(ProductObject *product, const QUrl &newLocation)
{
    if (!product)
        return;
    const QString path = localPath(newLocation);
    // The original stays in place, so the full size is needed even on the same drive.
    if (!m_parts.storage->hasSpace(path, product->internalSizeInstalled())) {
        emit popupWanted(
            QCoreApplication::translate("DownloadModel",
                                        "There is not enough space to copy this product to the chosen location. Please "
                                        "select another location or free some space."));
        return;
    }
    m_parts.factories->addLibCopy(product, path);
}

// ---------------------------------------------------------------------------------------------
// Roll-back

void ProductActions::rollBackLibrary(ProductObject *product)
{
    // The flag also guards against repetition: it is cleared below, so a second call returns here
    // until a cancelled download sets it again.
    if (!product || !product->isLosslessContent())
        return;

    // What the roll-back changes, kept so that a failed download can give it back.
    struct SubState
    {
        QPointer<SubComponentObject> sub;
        QStringList updateNames;
        QStringList updateTorrentFiles;
        int contentVersion = 0;
    };
    struct CompState
    {
        QPointer<ComponentObject> comp;
        QString downloadID;
        QString updateID;
        QList<SubState> subs;
    };

    product->setIsLosslessContent(false);
    for (ComponentObject *comp : componentsOf(product)) {
        if (!comp->licenseStatus())
            continue;
        // One state per component, held by a shared pointer because the handler that uses it runs
        // long after this method has returned.
        auto state = std::make_shared<CompState>();
        state->comp = comp;
        state->downloadID = comp->downloadID();
        state->updateID = comp->updateID();
        // The ids are swapped before the download is queued below, so that the task is created
        // from a component that already points to the roll-back packages.
        comp->setDownloadID(comp->libRollbackID());
        comp->setUpdateID(comp->libRollbackUpdateID());
        for (SubComponentObject *sub : subComponentsOf(comp)) {
            // The old values must be saved before the setters below overwrite them.
            state->subs.append(
                {sub, sub->installedFileNamesUpdate(), sub->torrentFilesUpdate(), sub->contentVersion()});
            const QStringList names = sub->rollBackFileNamesUpdate();
            sub->setInstalledFileNamesUpdate(names);
            QStringList torrentFiles;
            for (const QString &name : names) {
                // Each name gives two torrent files: "lib.kavolume" becomes "lib.x" and "lib.y".
                // replace() changes the string it is called on, hence the temporary copies.
                torrentFiles += QString(name).replace(QStringLiteral("kavolume"), QStringLiteral("x"));
                torrentFiles += QString(name).replace(QStringLiteral("kavolume"), QStringLiteral("y"));
            }
            sub->setTorrentFilesUpdate(torrentFiles);
            sub->setContentVersion(1);
        }

        m_parts.factories->addTorrentDownload(product, comp, m_parts.locations->downloadFolder(), product->location(),
                                              false, true);
        // Read after the download was added, as the task at hand is the one whose end decides
        // whether the old values return. If there is no such task, no handlers are attached.
        auto *task = qobject_cast<DownloadWrapper *>(comp->downloadInfo());
        if (!task)
            continue;
        const QPointer<ProductObject> owner(product);
        // The handlers need the connection handles, which exist only once connect() has returned.
        // They therefore capture a shared list that is filled afterwards.
        auto connections = std::make_shared<QList<QMetaObject::Connection>>();
        *connections << connect(task, &DownloadWrapper::cancelled, m_parts.queue, [task, state, owner, connections] {
            // The catalogue gets back what the roll-back changed; the download, which would
            // fetch the old version into a state that no longer expects it, cannot be retried.
            for (const QMetaObject::Connection &c : std::as_const(*connections))
                QObject::disconnect(c);
            // Component, subcomponents and product are held by QPointer, because any of them may
            // be destroyed while the download runs; those that are gone are skipped.
            if (ComponentObject *c = state->comp) {
                c->setDownloadID(state->downloadID);
                c->setUpdateID(state->updateID);
            }
            for (const SubState &s : std::as_const(state->subs)) {
                if (!s.sub)
                    continue;
                s.sub->setInstalledFileNamesUpdate(s.updateNames);
                s.sub->setTorrentFilesUpdate(s.updateTorrentFiles);
                s.sub->setContentVersion(s.contentVersion);
            }
            if (owner)
                owner->setIsLosslessContent(true);
            task->setRetryPossible(false);
        });
        *connections << connect(task, &DownloadWrapper::finished, m_parts.queue, [connections] {
            for (const QMetaObject::Connection &c : std::as_const(*connections))
                QObject::disconnect(c);
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Whole-catalogue actions

void ProductActions::updateAllProducts()
{
    for (ProductObject *product : catalogueProducts()) {
        // Products that already have a download status are passed over, so calling this twice does
        // not queue the same update again.
        if (product->downloadStatus() != StatusCodes::Null || product->status() != StatusCodes::Update)
            continue;
        if (isSoftware(product))
            installLatestSoftware(product, false);
        else
            installLibrary(product, false);
    }
    // Emitted even when no product had an update.
    emit progressViewWanted();
}

void ProductActions::updateHalveryChannelSets()
{
    ProductObject *channelSets = catalogueProduct(catalogue::config().mixerChannelSetsGuid);
    // The lookup gives null when the catalogue lacks the product, and nothing happens then.
    if (channelSets && channelSets->status() == StatusCodes::Update)
        installLatestSoftware(channelSets, false);
}

// Fetches the latest software builds without installing them, whatever their installed status. The
// companion rules are not applied, since the loop already visits every software product of the
// catalogue.
void ProductActions::downloadBramwickMode()
{
    for (ProductObject *product : catalogueProducts()) {
        if (!isSoftware(product))
            continue;
        for (ComponentObject *comp : componentsOf(product)) {
            // All components with this flag are taken, whereas installLatestSoftware() stops at
            // the first.
            if (!comp->isLatestBuild())
                continue;
            // The two platform tests are independent: a product enabled for both gets two tasks
            // for the same component, which differ only in the next-to-last argument, the otherOS
            // flag.
            if (product->winEnabled())
                m_parts.factories->addFileDownload(product, comp, m_parts.locations->downloadFolder(),
                                                   m_parts.locations->applicationsFolder(), true, false, false);
            if (product->macEnabled())
                m_parts.factories->addFileDownload(product, comp, m_parts.locations->downloadFolder(),
                                                   m_parts.locations->applicationsFolder(), true, true, false);
        }
    }
}
