/*
 * Walks a product's components and their sub-components and adds up bytes to download and bytes
 * taken on disk. installed() chooses its sums by the product's status, while selection() works out
 * what the present selection would fetch and which files to leave out. Both are const yet write
 * their partial results into the component objects, so calling them changes the model. selection()
 * also returns the required groups it met; enableRequired() takes such a list and sets enabled
 * flags, which reach the sums only through another selection() call.
 */
#include "catalogue/productsizes.h"

#include <QFile>

#include <utility>

#include "base/producttyperules.h"
#include "base/texthelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/subcomponentobject.h"

namespace {

bool fileExistsIn(const QString &folder, const QString &name)
{
    return QFile::exists(folder + QLatin1Char('/') + name);
}

// Swaps the text kavolume for x and for y: "Lib.kavolume" gives "Lib.x" and "Lib.y". A name
// without that text comes back twice unchanged.
QStringList halvesOf(const QString &name)
{
    QString x = name;
    QString y = name;
    x.replace(QLatin1String("kavolume"), QLatin1String("x"));
    y.replace(QLatin1String("kavolume"), QLatin1String("y"));
    return {x, y};
}

} // namespace

// The component list is kept as a plain pointer and not owned, so it must outlive this object.
// Type, status and location are fixed here; a product whose status changes needs a new
// ProductSizes.
ProductSizes::ProductSizes(ObjectModel *components, ProductType::Value type, StatusCodes::Value status,
                           QString location)
    : m_components(components)
    , m_type(type)
    , m_status(status)
    , m_location(std::move(location))
{}

// Gathers the sums for the whole product, its owned part and its update in one walk, and picks the
// pair that fits m_status at the end. The comp... counters run beside them and restart for each
// component, because they feed that component's own size texts.
ProductSizes::Installed ProductSizes::installed() const
{
    qint64 totalDownload = 0, totalInstalled = 0;
    qint64 ownedDownload = 0, ownedInstalled = 0;
    qint64 updateDownload = 0, updateInstalled = 0;
    qint64 installedTotal = 0;
    const bool isSoftware = producttype::isSoftware(m_type);
    const bool isKa = producttype::isKaLibrary(m_type);
    const bool updatesWhole = producttype::updatesWhole(m_type);

    for (QObject *object : m_components->objects()) {
        auto *component = qobject_cast<ComponentObject *>(object);
        if (!component)
            continue;
        qint64 compDownload = 0, compInstalled = 0, compUpdateDownload = 0, compUpdateInstalled = 0;
        QStringList installedFiles;
        for (QObject *subObject : component->subComponents()->objects()) {
            auto *sub = qobject_cast<SubComponentObject *>(subObject);
            if (!sub)
                continue;
            if (sub->installed()) {
                // Kind 0 has its whole download counted as the update; the other kinds count only
                // the separate update bytes.
                if (component->kind() == 0) {
                    compUpdateDownload += sub->downloadBytes();
                    compUpdateInstalled += sub->installedBytes();
                    updateDownload += sub->downloadBytes();
                    updateInstalled += sub->installedBytes();
                } else if (!isKa) {
                    compUpdateDownload += sub->updateDownloadBytes();
                    compUpdateInstalled += sub->updateInstalledBytes();
                    updateDownload += sub->updateDownloadBytes();
                    updateInstalled += sub->updateInstalledBytes();
                } else {
                    // For KA libraries an update file already in the product's folder counts as
                    // done. The sub-component's update bytes are added once for each name not
                    // found there, so with nothing missing it adds nothing.
                    const QStringList installedFileNamesUpdate = sub->installedFileNamesUpdate();
                    for (const QString &name : installedFileNamesUpdate) {
                        if (fileExistsIn(m_location, name))
                            continue;
                        compUpdateDownload += sub->updateDownloadBytes();
                        compUpdateInstalled += sub->updateInstalledBytes();
                        updateDownload += sub->updateDownloadBytes();
                        updateInstalled += sub->updateInstalledBytes();
                    }
                }
                // Only the base bytes enter the installed total, although the list of installed
                // files takes the update's file names as well.
                installedTotal += sub->installedBytes();
                installedFiles += sub->installedFileNames();
                installedFiles += sub->installedFileNamesUpdate();
            }
            if (isSoftware) {
                // Builds other than the latest add nothing to the software totals, so several
                // listed builds of one program are not summed together.
                if (component->isLatestBuild()) {
                    totalDownload += sub->downloadBytes();
                    totalInstalled += sub->installedBytes();
                    compDownload += sub->downloadBytes();
                    compInstalled += sub->installedBytes();
                    if (sub->owned()) {
                        ownedDownload += sub->downloadBytes();
                        ownedInstalled += sub->installedBytes();
                    }
                }
            } else {
                qint64 download = sub->downloadBytes();
                qint64 installed = sub->installedBytes();
                // Unless updatesWhole holds for the type, a full install is the base plus its
                // update: 500 and 40 bytes count as 540. Where it holds, the base size of 500
                // stands alone.
                if (!updatesWhole) {
                    download += sub->updateDownloadBytes();
                    installed += sub->updateInstalledBytes();
                }
                totalDownload += download;
                totalInstalled += installed;
                compDownload += download;
                compInstalled += installed;
                if (sub->owned()) {
                    ownedDownload += download;
                    ownedInstalled += installed;
                }
                // Kind 1 counts its full size towards the update whether or not the sub-component
                // is installed, as selection() does for the same kind.
                if (component->kind() == 1) {
                    compUpdateDownload += sub->downloadBytes();
                    compUpdateInstalled += sub->installedBytes();
                    updateDownload += sub->downloadBytes();
                    updateInstalled += sub->installedBytes();
                }
            }
        }
        component->setInstalledFiles(installedFiles);
        // The component's own status decides here, not m_status, so one component can show its
        // update size while its neighbour shows its full size.
        if (component->status() == StatusCodes::Update) {
            component->setSizeDownload(formatDataSize(compUpdateDownload));
            component->setSizeInstalled(formatDataSize(compUpdateInstalled));
        } else {
            component->setSizeDownload(formatDataSize(compDownload));
            component->setSizeInstalled(formatDataSize(compInstalled));
        }
    }

    // An installed product pairs the full download with the bytes really installed; a shop product
    // shows the full size for both. Statuses without a case of their own count just the owned
    // sub-components.
    switch (m_status) {
    case StatusCodes::Update: return {updateDownload, updateInstalled, installedTotal};
    case StatusCodes::Installed: return {totalDownload, installedTotal, installedTotal};
    case StatusCodes::Shop: return {totalDownload, totalInstalled, totalInstalled};
    default: return {ownedDownload, ownedInstalled, ownedInstalled};
    }
}

// Sums what would be fetched and fills two skip lists for each component: torrent files not to
// download and files not to install. For an update the sizes follow from kind and installed state,
// and the enabled flags affect only the selection states and the required groups.
ProductSizes::Selection ProductSizes::selection() const
{
    Selection result;
    bool anyComponentSelected = false;
    bool allComponentsSelected = true;
    const bool isSoftware = producttype::isSoftware(m_type);
    const bool isKa = producttype::isKaLibrary(m_type);
    const bool isUpdate = m_status == StatusCodes::Update;

    for (QObject *object : m_components->objects()) {
        auto *component = qobject_cast<ComponentObject *>(object);
        if (!component)
            continue;
        qint64 download = 0, install = 0;
        QStringList downloadSkip, installSkip;
        bool anySubSelected = false;
        bool allSubsSelected = true;
        for (QObject *subObject : component->subComponents()->objects()) {
            auto *sub = qobject_cast<SubComponentObject *>(subObject);
            if (!sub)
                continue;
            if (sub->enabled()) {
                anySubSelected = true;
                // Only optional sub-components ask for a group; the required ones are switched by
                // enableRequired() in answer. A group can be listed more than once, which does not
                // matter to the contains() test there.
                if (!sub->required())
                    result.requiredGroups.append(sub->requiredGroup());
            } else {
                allSubsSelected = false;
            }
            if (isUpdate) {
                switch (component->kind()) {
                case 0:
                    // Only an installed sub-component with older content is fetched again: content
                    // 3 against 4 is counted, 4 against 4 goes to the skip lists.
                    if (sub->installed() && sub->installedContentVersion() < sub->contentVersion()) {
                        download += sub->downloadBytes();
                        install += sub->installedBytes();
                    } else {
                        downloadSkip += sub->torrentFiles();
                        installSkip += sub->installedFileNames();
                    }
                    break;
                case 1:
                    download += sub->downloadBytes();
                    install += sub->installedBytes();
                    break;
                default:
                    if (!sub->installed()) {
                        downloadSkip += sub->torrentFilesUpdate();
                        installSkip += sub->installedFileNamesUpdate();
                        break;
                    }
                    if (isKa) {
                        const QStringList installedFileNamesUpdate = sub->installedFileNamesUpdate();
                        for (const QString &name : installedFileNamesUpdate) {
                            // The file is already there, so its update is skipped. The download
                            // list takes the x and y names made from it, the install list the name
                            // itself.
                            if (fileExistsIn(m_location, name)) {
                                downloadSkip += halvesOf(name);
                                installSkip.append(name);
                            } else {
                                download += sub->updateDownloadBytes();
                                install += sub->updateInstalledBytes();
                            }
                        }
                    } else {
                        download += sub->updateDownloadBytes();
                        install += sub->updateInstalledBytes();
                    }
                    break;
                }
            } else if (isSoftware) {
                // The latest build counts whatever its enabled flags say, and older builds add
                // neither bytes nor skip entries.
                if (component->isLatestBuild()) {
                    download += sub->downloadBytes();
                    install += sub->installedBytes();
                }
            } else if (sub->enabled() && !sub->installed()) {
                // Selecting something already installed costs nothing: it lands in the skip lists
                // together with what is not selected.
                download += sub->downloadBytes();
                install += sub->installedBytes();
            } else {
                downloadSkip += sub->torrentFiles();
                installSkip += sub->installedFileNames();
            }
        }
        component->setSelectedDownloadBytes(download);
        component->setSelectedInstallBytes(install);
        component->setUpdateFiles(downloadSkip);
        component->setInstallFiles(installSkip);

        // The state is 2 when no sub-component is disabled, which includes a component that has
        // none, 1 when only some are enabled, and 0 when all are disabled.
        int state = 0;
        if (allSubsSelected)
            state = 2;
        else if (anySubSelected)
            state = 1;
        else
            allComponentsSelected = false;
        component->storeEnabled(state);
        if (state != 0)
            anyComponentSelected = true;
        result.download += download;
        result.install += install;
    }
    result.enabled = allComponentsSelected ? 2 : (anyComponentSelected ? 1 : 0);
    return result;
}

void ProductSizes::enableRequired(const QList<int> &groups) const
{
    // Without this return, a type that has no groups would have its required sub-components
    // switched off whenever their group number was not in the list.
    if (!producttype::hasRequiredGroups(m_type))
        return;
    for (QObject *object : m_components->objects()) {
        auto *component = qobject_cast<ComponentObject *>(object);
        if (!component)
            continue;
        for (QObject *subObject : component->subComponents()->objects()) {
            auto *sub = qobject_cast<SubComponentObject *>(subObject);
            if (sub && sub->required())
                sub->setEnabled(groups.contains(sub->requiredGroup()));
        }
    }
}
