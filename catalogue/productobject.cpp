/*
 * Keeps the state of one catalogue product and signals its changes, while ProductSizes works out
 * sizes and selection from the component list. A new status runs updateInstalledSelection and
 * updateSelectionSizes, which turn the totals into display text, before the view status is
 * derived. Selection flows both ways: setEnabled pushes a choice down to the sub-components, and
 * updateSelectionSizes reads the result back into m_enabled. All products share one change
 * counter, raised by creation and by changes to sort ID, names, tags, product line or internal
 * size.
 */
#include "catalogue/productobject.h"

#include <QSettings>
#include <QStandardPaths>

#include <atomic>

#include "base/producttyperules.h"
#include "base/texthelpers.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/drivelabel_p.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productsizes.h"
#include "catalogue/subcomponentobject.h"

namespace {

// Settings key of the list of product IDs the user has hidden.
const QString hiddenProductsKey = QStringLiteral("hiddenProducts");

// Shared by all products, so a change in it says that some product changed, not which one. Relaxed
// order is enough because no other data is published through it.
std::atomic<quint64> listingChanges{0};

void noteListingChange()
{
    listingChanges.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

ProductObject::ProductObject(QObject *parent)
    : QObject(parent)
    , m_components(new ObjectModel(this))
{
    noteListingChange();
}

ProductObject::~ProductObject()
{
    // Done here while the product's members still exist; ~QObject deletes a child list only after
    // they are gone.
    m_components->resetModel();
}

// Compare with a value kept earlier: a different number means a product was created or a counted
// field changed since.
quint64 ProductObject::listingGeneration()
{
    return listingChanges.load(std::memory_order_relaxed);
}

// The view status is derived and signalled even when the status stays the same, so a repeated call
// picks up a changed m_fullyInstalled or m_productType, whose setters leave it alone. Example:
// Installed, not fully installed and not software gives NotInstalled; once fully installed, the
// same call gives Null.
void ProductObject::setStatus(StatusCodes::Value value)
{
    if (m_status != value) {
        m_status = value;
        emit statusChanged();
        updateInstalledSelection();
        updateSelectionSizes();
    }
    if (m_status == StatusCodes::Update)
        m_viewStatus = StatusCodes::Installed;
    else if (m_status == StatusCodes::New)
        m_viewStatus = StatusCodes::NotInstalled;
    else if (m_status == StatusCodes::Installed && !m_fullyInstalled && !producttype::isSoftware(m_productType))
        m_viewStatus = StatusCodes::NotInstalled;
    else
        m_viewStatus = StatusCodes::Null;
    emit viewStatusChanged();
}

void ProductObject::setEnabled(int value)
{
    m_enabled = value;
    emit enabledChanged();
    // Only 2 (select) and 0 (deselect) reach the sub-components; other values are just stored and
    // signalled.
    if (value != 2 && value != 0)
        return;
    for (QObject *object : m_components->objects()) {
        auto *component = qobject_cast<ComponentObject *>(object);
        if (!component)
            continue;
        for (QObject *subObject : component->subComponents()->objects()) {
            auto *sub = qobject_cast<SubComponentObject *>(subObject);
            if (!sub)
                continue;
            // Installed sub-components keep their state both ways. Ownership matters only for
            // switching on: with 2, of an installed, an owned and an unowned one, all switched
            // off, only the owned one is enabled.
            if (value == 2 && !sub->enabled() && !sub->installed() && sub->owned())
                sub->setEnabled(true);
            else if (value == 0 && sub->enabled() && !sub->installed())
                sub->setEnabled(false);
        }
    }
}

void ProductObject::setLocation(const QString &value)
{
    if (m_location == value)
        return;
    m_location = value;
    emit locationChanged();
    m_drive = catalogue::driveLabel(value);
}

// The user's own choice, saved at once under m_productID, so the ID must be set first. An
// unchanged value returns before the settings are read.
void ProductObject::setUserHiddenInView(bool value)
{
    if (m_userHiddenInView == value)
        return;
    m_userHiddenInView = value;
    emit userHiddenInViewChanged();

    QSettings settings;
    QStringList hidden = settings.value(hiddenProductsKey).toStringList();
    if (!value) {
        hidden.removeAll(m_productID);
        settings.setValue(hiddenProductsKey, hidden);
    } else if (!hidden.contains(m_productID)) {
        // The contains check above keeps an ID from being listed twice.
        hidden.append(m_productID);
        settings.setValue(hiddenProductsKey, hidden);
    }
}

// Sets and signals the flag like setUserHiddenInView but leaves the settings untouched.
void ProductObject::initUserHiddenInView(bool value)
{
    if (m_userHiddenInView == value)
        return;
    m_userHiddenInView = value;
    emit userHiddenInViewChanged();
}

// Emits no signal, like the next two setters, so readers must fetch the list when they need it.
void ProductObject::setDependencies(const QStringList &value)
{
    if (m_dependencies != value)
        m_dependencies = value;
}

void ProductObject::setVksDependencies(const QStringList &value)
{
    if (m_vksDependencies != value)
        m_vksDependencies = value;
}

void ProductObject::setReplacementGuids(const QStringList &value)
{
    if (m_replacementGuids != value)
        m_replacementGuids = value;
}

// Builds the paths from the names configured for this product ID, without checking that the files
// exist. No configured names gives an empty list.
QStringList ProductObject::preferenceFiles() const
{
    const QStringList names = catalogue::config().preferenceFileNames.value(m_productID);
    if (names.isEmpty())
        return {};
    // The organisation's folder under the roaming application data.
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Removing the application's folder name turns "Org/App" into "Org/", which already ends in a
    // slash; the check below adds one only where it is missing.
    base.replace(QStringLiteral("Orvane Raduziver"), QString());
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QStringList files;
    files.reserve(names.size());
    for (const QString &name : names)
        files.append(base + name + QLatin1String(".ini"));
    return files;
}

void ProductObject::updateInstalledSelection()
{
    // A held pass is dropped, not queued: the totals stay as they were until a later call made
    // when m_passesHeld is back to zero.
    if (m_passesHeld > 0)
        return;
    const ProductSizes::Installed totals = ProductSizes(m_components, m_productType, m_status, m_location).installed();
    setSizeDownload(formatDataSize(totals.download));
    setSizeInstalled(formatDataSize(totals.installed));
    // Compares the number rather than the formatted text, so a change too small to show in the
    // text still counts.
    if (m_internalSizeInstalled != totals.internal) {
        m_internalSizeInstalled = totals.internal;
        noteListingChange();
        emit internalSizeInstalledChanged();
    }
}

void ProductObject::updateSelectionSizes()
{
    if (m_passesHeld > 0)
        return;
    const ProductSizes sizes(m_components, m_productType, m_status, m_location);
    const ProductSizes::Selection selection = sizes.selection();
    setSelectionSizeDownload(formatDataSize(selection.download));
    setSelectionSizeInstalled(formatDataSize(selection.install));
    // Assigned directly because setEnabled would push a 2 or 0 back down onto the sub-components
    // this value was just read from.
    if (m_enabled != selection.enabled) {
        m_enabled = selection.enabled;
        emit enabledChanged();
    }
    // Comes last, so the sizes and m_enabled above describe the selection as it was before the
    // required groups are enabled.
    sizes.enableRequired(selection.requiredGroups);
}

void ProductObject::setSortID(int value)
{
    if (m_sortID == value)
        return;
    m_sortID = value;
    // Counted before the signal, so a slot that checks listingGeneration() already sees the new
    // number. The other counted setters keep this order.
    noteListingChange();
    emit sortIDChanged();
}

void ProductObject::setObjectID(const QString &value)
{
    if (m_objectID == value)
        return;
    m_objectID = value;
    emit objectIDChanged();
}

// This ID is the key for the saved hidden list and for the preference file names.
void ProductObject::setProductID(const QString &value)
{
    if (m_productID == value)
        return;
    m_productID = value;
    emit productIDChanged();
}

void ProductObject::setDownloadStatus(StatusCodes::Value value)
{
    if (m_downloadStatus == value)
        return;
    m_downloadStatus = value;
    emit downloadStatusChanged();
}

void ProductObject::setImage(const QString &value)
{
    if (m_image == value)
        return;
    m_image = value;
    emit imageChanged();
}

void ProductObject::setImageWide(const QString &value)
{
    if (m_imageWide == value)
        return;
    m_imageWide = value;
    emit imageWideChanged();
}

void ProductObject::setName(const QString &value)
{
    if (m_name == value)
        return;
    m_name = value;
    noteListingChange();
    emit nameChanged();
}

void ProductObject::setShortName(const QString &value)
{
    if (m_shortName == value)
        return;
    m_shortName = value;
    noteListingChange();
    emit shortNameChanged();
}

void ProductObject::setLatestVersion(const QString &value)
{
    if (m_latestVersion == value)
        return;
    m_latestVersion = value;
    emit latestVersionChanged();
}

// Takes text that is already formatted, so two totals that format alike cause no signal.
void ProductObject::setSizeDownload(const QString &value)
{
    if (m_sizeDownload == value)
        return;
    m_sizeDownload = value;
    emit sizeDownloadChanged();
}

void ProductObject::setSizeInstalled(const QString &value)
{
    if (m_sizeInstalled == value)
        return;
    m_sizeInstalled = value;
    emit sizeInstalledChanged();
}

void ProductObject::setSelectionSizeDownload(const QString &value)
{
    if (m_selectionSizeDownload == value)
        return;
    m_selectionSizeDownload = value;
    emit selectionSizeDownloadChanged();
}

void ProductObject::setSelectionSizeInstalled(const QString &value)
{
    if (m_selectionSizeInstalled == value)
        return;
    m_selectionSizeInstalled = value;
    emit selectionSizeInstalledChanged();
}

void ProductObject::setTags(const QStringList &value)
{
    if (m_tags == value)
        return;
    m_tags = value;
    noteListingChange();
    emit tagsChanged();
}

void ProductObject::setProductLine(const QString &value)
{
    if (m_productLine == value)
        return;
    m_productLine = value;
    noteListingChange();
    emit productLineChanged();
}

void ProductObject::setShopLink(const QString &value)
{
    if (m_shopLink == value)
        return;
    m_shopLink = value;
    emit shopLinkChanged();
}

void ProductObject::setManualLink(const QString &value)
{
    if (m_manualLink == value)
        return;
    m_manualLink = value;
    emit manualLinkChanged();
}

// readBack is an already parsed date that saves parsing the text later. It must belong to the same
// text, which is not checked; an invalid one is ignored and leaves the parsing to boughtOnTime().
void ProductObject::setBoughtOn(const QString &value, const QDateTime &readBack)
{
    if (m_boughtOn != value) {
        m_boughtOn = value;
        // Cleared before the signal, so a slot asking for the time gets the new date and not the
        // cached old one.
        m_boughtOnTime.reset();
        emit boughtOnChanged();
    }
    if (readBack.isValid())
        m_boughtOnTime = readBack;
}

QDateTime ProductObject::boughtOnTime() const
{
    // Parsed on first use. Text that cannot be parsed is cached as an invalid date, so it is not
    // tried again until the text changes.
    if (!m_boughtOnTime)
        m_boughtOnTime = QDateTime::fromString(m_boughtOn, Qt::TextDate);
    return *m_boughtOnTime;
}

QDateTime ProductObject::releaseDateTime() const
{
    if (!m_releaseDateTime)
        m_releaseDateTime = QDateTime::fromString(m_releaseDate, Qt::TextDate);
    return *m_releaseDateTime;
}

// Follows setBoughtOn: new text clears the cached date, and a valid readBack fills it even when
// the text is unchanged.
void ProductObject::setReleaseDate(const QString &value, const QDateTime &readBack)
{
    if (m_releaseDate != value) {
        m_releaseDate = value;
        m_releaseDateTime.reset();
        emit releaseDateChanged();
    }
    if (readBack.isValid())
        m_releaseDateTime = readBack;
}

void ProductObject::setDescription(const QString &value)
{
    if (m_description == value)
        return;
    m_description = value;
    emit descriptionChanged();
}

void ProductObject::setChangelog(const QString &value)
{
    if (m_changelog == value)
        return;
    m_changelog = value;
    emit changelogChanged();
}

void ProductObject::setRequiredPlayer(const QString &value)
{
    if (m_requiredPlayer == value)
        return;
    m_requiredPlayer = value;
    emit requiredPlayerChanged();
}

// Neither deletes the old list nor takes ownership of the new one. The value must not be null and
// must outlive its use here, since setEnabled and the destructor use it unchecked. Sizes are not
// recomputed.
void ProductObject::setComponents(ObjectModel *value)
{
    if (m_components == value)
        return;
    m_components = value;
    emit componentsChanged();
}

void ProductObject::setLocalSourceAvailable(bool value)
{
    if (m_localSourceAvailable == value)
        return;
    m_localSourceAvailable = value;
    emit localSourceAvailableChanged();
}

void ProductObject::setIsBetaProduct(bool value)
{
    if (m_isBetaProduct == value)
        return;
    m_isBetaProduct = value;
    emit isBetaProductChanged();
}

// Compares and stores the pointer only; ownership stays with the caller.
void ProductObject::setDownloadInfo(QObject *value)
{
    if (m_downloadInfo == value)
        return;
    m_downloadInfo = value;
    emit downloadInfoChanged();
}

void ProductObject::setCurrentVersion(const QString &value)
{
    if (m_currentVersion == value)
        return;
    m_currentVersion = value;
    emit currentVersionChanged();
}

void ProductObject::setUninstallString(const QString &value)
{
    if (m_uninstallString == value)
        return;
    m_uninstallString = value;
    emit uninstallStringChanged();
}

// The type feeds the sizes and the view status, but neither is recomputed here; the next update
// pass or setStatus call uses it.
void ProductObject::setProductType(ProductType::Value value)
{
    if (m_productType == value)
        return;
    m_productType = value;
    emit productTypeChanged();
}

// Set this before calling setStatus, which reads it to choose the view status.
void ProductObject::setFullyInstalled(bool value)
{
    if (m_fullyInstalled == value)
        return;
    m_fullyInstalled = value;
    emit fullyInstalledChanged();
}

// Separate from the user's own hiding: this flag is not saved.
void ProductObject::setHiddenInView(bool value)
{
    if (m_hiddenInView == value)
        return;
    m_hiddenInView = value;
    emit hiddenInViewChanged();
}

void ProductObject::setOsVersionInsufficient(bool value)
{
    if (m_osVersionInsufficient == value)
        return;
    m_osVersionInsufficient = value;
    emit osVersionInsufficientChanged();
}

void ProductObject::setIsLosslessContent(bool value)
{
    if (m_isLosslessContent == value)
        return;
    m_isLosslessContent = value;
    emit isLosslessContentChanged();
}

// Unlike setEnabled, this and setMacEnabled only store a flag and do not walk the sub-components.
void ProductObject::setWinEnabled(bool value)
{
    if (m_winEnabled == value)
        return;
    m_winEnabled = value;
    emit winEnabledChanged();
}

void ProductObject::setMacEnabled(bool value)
{
    if (m_macEnabled == value)
        return;
    m_macEnabled = value;
    emit macEnabledChanged();
}
