/*
 * Builds the product model's records from prepared product data, a few products per call, so that
 * the caller can return to the event loop in between. begin() stores the input and rewinds the
 * cursor, and buildSome() passes one entry after another to buildProduct(). That finds or creates
 * the record, fills the common fields, hands over to the library or the software builder for the
 * components and ends in finishProduct(). Records already known keep their object and get new
 * values. New ones enter the model's GUID tables here, while new products also wait in
 * m_newProducts until the caller inserts them.
 */
#include "catalogue/catalogueparser.h"

#include <QDateTime>
#include <QSettings>
#include <QUuid>

#include <spdlog/spdlog.h>

#include "base/texthelpers.h"
#include "catalogue/catalogueload.h"
#include "catalogue/componentobject.h"
#include "catalogue/inputchecks.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

using catalogue::PreparedComponent;
using catalogue::PreparedProduct;
using catalogue::PreparedSubComponent;

namespace {

void connectSelection(SubComponentObject *sub, ProductObject *product)
{
    QObject::connect(sub, &SubComponentObject::enabledChanged, product, &ProductObject::updateSelectionSizes);
}

// The subcomponent is made without a parent; the caller hands it on by adding it to a component's
// list.
SubComponentObject *makeSubComponent(const PreparedSubComponent &prepared, ProductObject *product)
{
    auto *sub = new SubComponentObject;
    connectSelection(sub, product);
    sub->setName(prepared.name);
    sub->setContentVersion(prepared.contentVersion);
    sub->setRequired(prepared.required);
    sub->setInstalledFileNames(prepared.installedFileNames);
    sub->setTorrentFiles(prepared.torrentFiles);
    sub->setInstalledFileNamesUpdate(prepared.installedFileNamesUpdate);
    sub->setTorrentFilesUpdate(prepared.torrentFilesUpdate);
    sub->setRollBackFileNamesUpdate(prepared.rollBackFileNamesUpdate);
    sub->setPreviousUpdateFileNames(prepared.previousUpdateFileNames);
    sub->setDownloadBytes(prepared.downloadBytes, prepared.sizeDownload);
    sub->setInstalledBytes(prepared.installedBytes, prepared.sizeInstalled);
    sub->setUpdateDownloadBytes(prepared.updateDownloadBytes);
    sub->setUpdateInstalledBytes(prepared.updateInstalledBytes);
    sub->setLatestUpdateNumber(prepared.latestUpdateNumber);
    return sub;
}

} // namespace

CatalogueParser::CatalogueParser(ProductModel &model)
    : m_model(model)
{}

// The hidden products are read from the settings once per build, so a change to the setting during
// a build is not seen. Clearing m_newProducts only forgets pointers and deletes no product, so the
// caller has to take or drop those of an earlier build first.
void CatalogueParser::begin(QList<PreparedProduct> products)
{
    m_hiddenProducts = QSettings().value(QStringLiteral("hiddenProducts")).toStringList();
    m_products = std::move(products);
    m_next = 0;
    m_newProducts.clear();
}

bool CatalogueParser::buildSome(const QDeadlineTimer &deadline)
{
    while (m_next < m_products.size()) {
        buildProduct(m_products.at(m_next++));
        // Checked after the build, so even an expired deadline gets one product further: three
        // products then take three calls, returning false, false and true. An empty list returns
        // true at once.
        if (deadline.hasExpired())
            break;
    }
    return m_next >= m_products.size();
}

void CatalogueParser::buildProduct(const PreparedProduct &prepared)
{
    ProductObject *product = m_model.getProductFromGuid(prepared.id);
    const bool isNew = !product;
    // A task works on it: it keeps every value.
    if (product && product->downloadStatus() != StatusCodes::Null)
        return;
    // A new product belongs to the list it will join: the one insertion of all new products
    // then has no parent left to set.
    if (isNew)
        product = new ProductObject(m_model.m_products);

    product->setProductType(prepared.type);
    // The random object ID is given once; a later load that finds the product again leaves it
    // unchanged.
    if (isNew)
        product->setObjectID(QUuid::createUuid().toString());
    product->setSortID(prepared.sortID);
    product->setProductID(prepared.id);
    product->initUserHiddenInView(m_hiddenProducts.contains(prepared.id));
    product->setName(prepared.name);
    product->setShortName(prepared.shortName);
    product->setTags(prepared.tags);
    product->setDependencies(prepared.dependencies);
    product->setStatusText(prepared.statusText);
    product->setReleaseDate(prepared.releaseDate, prepared.releaseDateTime);

    product->setProductLine(prepared.productLine);
    // Lines are kept in the order they first appear: starting empty, products of lines A, B, A
    // leave A, B.
    if (!m_model.m_productLineFilter.contains(prepared.productLine))
        m_model.m_productLineFilter.append(prepared.productLine);

    product->setShopLink(prepared.shopLink);
    product->setManualLink(prepared.manualLink);
    product->setDescription(prepared.description);

    // The component builders read the product's name, ID and dependencies back from the record, so
    // those must be set before this point.
    if (prepared.software)
        buildSoftwareComponents(product, *prepared.software);
    else
        buildLibraryComponents(product, prepared);

    finishProduct(product, isNew);
}

void CatalogueParser::buildLibraryComponents(ProductObject *product, const PreparedProduct &prepared)
{
    for (const PreparedComponent &preparedComponent : prepared.components) {
        auto *component = qobject_cast<ComponentObject *>(m_model.getCompFromGuid(preparedComponent.id));
        const bool isNew = !component;
        if (isNew)
            component = new ComponentObject;
        component->setCompID(preparedComponent.id);
        component->setName(preparedComponent.name);
        component->setDependencies(product->dependencies());
        // The subcomponents are always made anew. Without this reset a component that already
        // exists would list its old ones beside the new ones.
        if (!isNew)
            component->subComponents()->resetModel();

        QList<QObject *> subs;
        subs.reserve(preparedComponent.subComponents.size());
        for (const PreparedSubComponent &sub : preparedComponent.subComponents)
            subs.append(makeSubComponent(sub, product));
        component->subComponents()->addMany(subs);

        if (preparedComponent.owned) {
            product->setBoughtOn(preparedComponent.boughtOn, preparedComponent.boughtOnTime);
            component->setLicenseStatus(true);
        }
        // This flag and the next are only raised here: one such component marks the whole product,
        // and a later one without it does not take the mark back.
        if (preparedComponent.osVersionInsufficient)
            product->setOsVersionInsufficient(true);
        if (preparedComponent.losslessContent)
            product->setIsLosslessContent(true);
        // A value missing from the prepared data leaves what an existing component already holds;
        // nothing is cleared for it.
        if (preparedComponent.downloadID)
            component->setDownloadID(*preparedComponent.downloadID);
        if (preparedComponent.updateID)
            component->setUpdateID(*preparedComponent.updateID);
        if (preparedComponent.libRollbackID)
            component->setLibRollbackID(*preparedComponent.libRollbackID);
        if (preparedComponent.libRollbackUpdateID)
            component->setLibRollbackUpdateID(*preparedComponent.libRollbackUpdateID);
        if (preparedComponent.downloadFileName)
            component->setDownloadFileName(*preparedComponent.downloadFileName);

        component->setLatestVersion(preparedComponent.latestVersion);
        // Keeps the highest version seen. Starting empty, components 1.0.0, 1.2.0 and 1.1.0 leave
        // the product at 1.2.0.
        if (product->latestVersion().isEmpty()
            || isVersionGreater(component->latestVersion(), product->latestVersion()))
            product->setLatestVersion(component->latestVersion());

        // An existing component is already in the product's list and the GUID table; adding it
        // again would show it twice.
        if (isNew) {
            product->components()->add(component);
            m_model.m_componentsByGuid.insert(component->compID(), component);
        }
    }
}

// Makes one component per installer version, with a single required "Installer" subcomponent, then
// picks the product's latest version among them. Without a base ID no component ID can be formed,
// so the product is left as it is.
void CatalogueParser::buildSoftwareComponents(ProductObject *product, const catalogue::PreparedSoftware &software)
{
    if (software.baseId.isEmpty())
        return;
    const auto addInstaller = [&](ComponentObject *component, bool enabled) {
        auto *sub = new SubComponentObject;
        sub->setName(QStringLiteral("Installer"));
        sub->setRequired(true);
        sub->setEnabled(enabled);
        sub->setDownloadBytes(software.installerDownloadBytes);
        sub->setUpdateDownloadBytes(software.installerDownloadBytes);
        sub->setInstalledBytes(software.installerInstalledBytes);
        sub->setUpdateInstalledBytes(software.installerInstalledBytes);
        // Connected after setEnabled, so the initial state does not set off the product's size
        // update.
        connectSelection(sub, product);
        component->subComponents()->add(sub);
    };
    // Every '7' is taken out because the version is appended below: "Name7" with version 7.5.0
    // becomes "Name 7.5.0", not "Name7 7.5.0".
    QString productNameWithout7 = product->name();
    productNameWithout7.remove(QLatin1Char('7'));

    for (const catalogue::InstallerFile &file : software.installers) {
        // The ID holds no platform, so the Windows file and the other system's file of one version
        // share it: base "abc" and version 7.5.0 give "abc_7.5.0" for both.
        const QString compId = software.baseId + QLatin1Char('_') + file.versionReadable;
        const bool isWin = file.type == QLatin1String("InstallerWin");
        auto *component = qobject_cast<ComponentObject *>(m_model.getCompFromGuid(compId));
        const bool isNew = !component;
        // Captures the component pointer by reference, so it also works on one created after this
        // point. Call it once the component exists and has its latest version, which the lookup of
        // the minimum Windows version needs when the file names none.
        const auto setIdAndOs = [&] {
            if (isWin) {
                component->setDownloadID(file.fileId);
                component->setRequiredOSVersion(file.minOS.isEmpty() ? m_model.setMinOSVersionOnComp(
                                                    product->productID(), component->latestVersion())
                                                                     : file.minOS);
            } else {
                component->setDownloadIDOtherOS(file.fileId);
            }
        };
        if (!isNew) {
            setIdAndOs();
            component->subComponents()->resetModel();
        } else {
            component = new ComponentObject;
            component->setCompID(compId);
            component->setName(productNameWithout7 + QLatin1Char(' ') + file.versionReadable);
            component->setLatestVersion(file.versionReadable);
            setIdAndOs();
            if (product->boughtOn().isEmpty() || product->boughtOnTime() < file.lastChange)
                product->setBoughtOn(file.lastChange.toString(Qt::TextDate));
            component->setLicenseStatus(true);
            component->setVersionNumber(file.version);
        }
        addInstaller(component, true);
        // Needs the required version that setIdAndOs has just stored. The mark on the component
        // also keeps it out of the choice of the latest version below.
        if (isWin && !m_model.m_load->osVersionSufficient(component->requiredOSVersion())) {
            product->setOsVersionInsufficient(true);
            component->setOsVersionInsufficient(true);
        }
        if (isNew) {
            product->components()->add(component);
            m_model.m_componentsByGuid.insert(compId, component);
        }
    }

    // With no component at all, a stand-alone entry is made from the fallback version. It has no
    // download ID and its installer starts switched off. A version text that isPlainFileName
    // rejects leaves the product without components.
    if (product->components()->size() == 0) {
        const QString &version = software.fallbackVersion;
        if (catalogue::isPlainFileName(version)) {
            auto *component = new ComponentObject;
            component->setCompID(software.baseId + QLatin1Char('_') + version);
            component->setName(productNameWithout7 + QLatin1Char(' ') + version);
            component->setLatestVersion(version);
            addInstaller(component, false);
            product->components()->add(component);
            m_model.m_componentsByGuid.insert(component->compID(), component);
        } else {
            spdlog::warn("Catalogue: software product with an unsafe version text has no fallback build");
        }
    }

    // Builds that this computer's Windows is too old for, or that are marked as not in the
    // database, do not count: with 7.6.0 so marked, 7.5.2 and 7.4.0 give 7.5.2. If none counts,
    // the product's version is 0.0.0.
    QString latest = QStringLiteral("0.0.0");
    for (QObject *object : product->components()->objects()) {
        auto *component = qobject_cast<ComponentObject *>(object);
        if (component && !component->osVersionInsufficient() && !component->buildNotInDatabase()
            && isVersionGreater(component->latestVersion(), latest))
            latest = component->latestVersion();
    }
    product->setLatestVersion(latest);
    // A second pass, because the latest version is known only after the first; it also takes the
    // mark from builds that were latest before.
    for (QObject *object : product->components()->objects()) {
        if (auto *component = qobject_cast<ComponentObject *>(object))
            component->setIsLatestBuild(component->latestVersion() == latest);
    }
}

void CatalogueParser::finishProduct(ProductObject *product, bool isNew)
{
    m_model.setRequiredGroups(product);
    if (product->image().isEmpty() || product->imageWide().isEmpty())
        m_model.setProductPicture(product);
    // A refresh leaves status, replacements and these dependencies as they are.
    if (!m_model.m_refreshing) {
        // The state evaluation at the end of the load runs the size passes.
        {
            const ProductObject::HeldPasses held(product);
            product->setStatus(StatusCodes::Shop);
        }
        m_model.setReplacementGuids(product);
        m_model.setVKSDependencies(product);
    }
    if (isNew) {
        // Connected after the status is set above, so the model's handler does not run for that
        // first change.
        QObject::connect(product, &ProductObject::statusChanged, &m_model, &ProductModel::onProductStatusChanged);
        m_newProducts.append(product);
        // From here the product can be found by GUID, although the list receives it only when the
        // caller inserts the new products.
        m_model.m_productsByGuid.insert(product->productID(), product);
    }
}
