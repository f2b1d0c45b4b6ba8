/*
 * Holds the catalogue's products for the views and keeps their states, counters, pictures and
 * changelogs current. Loading is handed to CatalogueLoad, pictures to PictureDownloads and the
 * search for existing libraries to a future watched by m_scanWatcher. m_modelReady and
 * m_refreshing decide whether states and counters may be recomputed. A pass over all products sets
 * m_batchingStatusChanges, so the counters are computed once at its end and not after each status
 * change. Lookups by guid go through two maps that clearModel empties together with the model.
 */
#include "catalogue/productmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSettings>

#include <functional>

#include "account/apixqj.h"
#include "base/constants.h"
#include "base/drivewatcher.h"
#include "base/notificationmanager.h"
#include "base/producttyperules.h"
#include "base/texthelpers.h"
#include "base/utils.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/catalogueload.h"
#include "catalogue/changelogtext.h"
#include "catalogue/componentobject.h"
#include "catalogue/drivelabel_p.h"
#include "catalogue/installedstate.h"
#include "catalogue/libraryscan.h"
#include "catalogue/memoryrelease.h"
#include "catalogue/objectmodel.h"
#include "catalogue/picturecache.h"
#include "catalogue/picturedownloads.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productobject.h"
#include "catalogue/producttables.h"

Q_LOGGING_CATEGORY(lcCatalogue, "orv.catalogue")

namespace {

// Asks for a changelog and hands its HTML to `apply` while `record` still exists.
void requestChangelog(QObject *context, APIXQJ *api, const QUrl &url, QObject *record,
                      std::function<void(const QString &)> apply)
{
    // `api` is used unchecked here; both callers return early when it is null.
    QNetworkRequest request(url);
    QNetworkReply *reply = api->sendGetRequest(request, false, true);
    // Turns null when the record is destroyed while the request runs. The callers' lambdas capture
    // the record as a plain pointer, which is valid only because of the check on this one.
    const QPointer<QObject> target(record);
    QObject::connect(
        reply, &QNetworkReply::finished, context,
        [reply, target, apply = std::move(apply)] {
            // The deletion waits for the event loop, so the reply can still be read in the next
            // lines.
            reply->deleteLater();
            if (target)
                apply(catalogue::changelogHtml(reply));
        },
        Qt::QueuedConnection);
}

} // namespace

ProductModel::ProductModel(APIXQJ *api, QObject *parent)
    : QObject(parent)
    , m_products(new ObjectModel(this))
    , m_notificationManager(new NotificationManager(this))
    , m_api(api)
    , m_memoryRelease(new MemoryRelease(this))
    , m_load(new CatalogueLoad(*this))
    , m_pictures(new PictureDownloads(api, m_memoryRelease, this))
{
    QElapsedTimer timer;
    timer.start();
    m_requiredSubComponentNames = {QStringLiteral("Patches"), QStringLiteral("XML"), QStringLiteral("PAResources")};
    m_driveFilter = catalogue::driveList();
    m_driveWatcher = new DriveWatcher(this);
    // Libraries can lie on removable drives, so a drive that comes or goes has all product states
    // checked again.
    connect(m_driveWatcher, &DriveWatcher::driveConnected, this, &ProductModel::checkAllProductStates);
    connect(m_driveWatcher, &DriveWatcher::driveDisconnected, this, &ProductModel::checkAllProductStates);
    connect(m_notificationManager, &NotificationManager::notificationClicked, this, [this] {
        m_updateToastShown = false;
        emit updateNotificationClicked();
        // A click can come before the products are loaded; the wish to open the tab is then kept
        // in m_openUpdateTabWhenReady.
        if (m_modelReady)
            emit openUpdateTab();
        else
            m_openUpdateTabWhenReady = true;
    });
    connect(m_notificationManager, &NotificationManager::notificationDismissed, this, [this] {
        m_updateToastShown = false;
        emit updateNotificationDismissed();
    });
    qCDebug(lcCatalogue) << "Product Model Init Time:" << timer.elapsed();
}

ProductModel::~ProductModel()
{
    // The load is given up first. A running scan is then waited for, since destroying the watcher
    // would not stop the work behind it.
    m_load->abandon();
    if (m_scanWatcher.isRunning())
        m_scanWatcher.waitForFinished();
}

ProductModel::Parts ProductModel::parts() const
{
    return Parts{*m_load, *m_pictures};
}

// --- loading --------------------------------------------------------------------------

void ProductModel::loadProducts()
{
    // m_modelReady is set below before the load starts, not when it ends, so a second call during
    // a load returns here.
    if (m_modelReady)
        return;
    m_modelLoading = true;
    m_modelReady = true;
    emit modelLoadingChanged();
    m_load->start();
}

void ProductModel::refreshModel()
{
    // Holds back updateProductCounters while the products are loaded again, so the counters keep
    // their last values. m_modelReady has to be cleared as well, or loadProducts would return at
    // once.
    m_refreshing = true;
    m_modelReady = false;
    loadProducts();
}

void ProductModel::clearModel()
{
    // The load and the picture downloads work on the records, so both are dealt with before the
    // model is reset. Once the maps are empty, the guid lookups return null. The counters are not
    // touched.
    m_load->abandon();
    m_pictures->clear();
    m_modelReady = false;
    m_products->resetModel();
    m_productLineFilter.clear();
    m_productsByGuid.clear();
    m_componentsByGuid.clear();
}

bool ProductModel::parseLicenseData(const QByteArray &data)
{
    return m_load->parseLicenseData(data);
}

bool ProductModel::parseProductData(const QByteArray &data)
{
    return m_load->parseProductData(data);
}

// --- properties -----------------------------------------------------------------------

void ProductModel::setModelLoading(bool value)
{
    if (m_modelLoading == value)
        return;
    m_modelLoading = value;
    emit modelLoadingChanged();
}

void ProductModel::setProductLineFilter(const QStringList &value)
{
    if (m_productLineFilter == value)
        return;
    m_productLineFilter = value;
    emit productLineFilterChanged();
}

void ProductModel::setDriveFilter(const QStringList &value)
{
    if (m_driveFilter == value)
        return;
    m_driveFilter = value;
    emit driveFilterChanged();
}

void ProductModel::setCurrentDriveFilter(const QString &value)
{
    if (m_currentDriveFilter == value)
        return;
    m_currentDriveFilter = value;
    emit currentDriveFilterChanged();
}

void ProductModel::setOhdLocation(const QUrl &url)
{
    // A url that is no local file gives an empty path, which is stored and signalled like any
    // other change.
    const QString path = url.toLocalFile();
    if (path == m_ohdLocation)
        return;
    m_ohdLocation = path;
    emit ohdLocationChanged();
    QSettings().setValue(QStringLiteral("Paths/ohdLocation"), path);
    // Comes after m_ohdLocation is set, so that the update works with the new folder.
    updateCompLocalSource();
}

// These setters signal only a real change. updateProductCounters does not use them: it assigns the
// members directly and emits all the signals each time.
#define ORV_COUNTER_SETTER(Name, member, signal)                                                                       \
    void ProductModel::Name(int value)                                                                                 \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }
ORV_COUNTER_SETTER(setNewCounter, m_newCounter, newCounterChanged)
ORV_COUNTER_SETTER(setUpdateCounter, m_updateCounter, updateCounterChanged)
ORV_COUNTER_SETTER(setInstCounter, m_instCounter, instCounterChanged)
ORV_COUNTER_SETTER(setNotInstCounter, m_notInstCounter, notInstCounterChanged)
ORV_COUNTER_SETTER(setNotInstLibsCounter, m_notInstLibsCounter, notInstLibsCounterChanged)
ORV_COUNTER_SETTER(setHiddenCount, m_hiddenCount, hiddenCountChanged)
#undef ORV_COUNTER_SETTER

// --- states and lookups ---------------------------------------------------------------

void ProductModel::rebuildOADatabase()
{
    ::rebuildOADatabase(
        m_products, [this](const QString &text) { emit openBusyPopup(text); }, [this] { emit closeBusyPopup(); });
}

void ProductModel::rebuildPlayerDatabase()
{
    ::rebuildPlayerDatabase(m_products);
}

void ProductModel::addExistingLibs(const QUrl &folder)
{
    if (!Utils::checkValidDriveFormat(folder)) {
        emit openCustomPopup(
            tr("The target drive is using an unsupported filesystem. Please install to an 'NTFS' drive."));
        return;
    }
    // Blocks the calling thread until an earlier scan has ended, as one watcher serves all scans.
    if (m_scanWatcher.isRunning())
        m_scanWatcher.waitForFinished();
    // Removes the handler of the earlier scan; otherwise each further scan would run one more copy
    // of it and attach the results again.
    m_scanWatcher.disconnect();
    emit openBusyPopup(
        tr("Searching libraries... This can take several minutes!\nIMPORTANT: Do not interrupt the scan process."));
    connect(
        &m_scanWatcher, &QFutureWatcherBase::finished, this,
        [this] {
            // A cancelled future may hold no result, so result() must not be reached.
            if (m_scanWatcher.isCanceled())
                return;
            const bool found = attachFoundLibraries(m_products, m_scanWatcher.result());
            emit closeBusyPopup();
            if (!found)
                emit openCustomPopup(tr("The selected location does not contain any XQJ libraries or the libraries "
                                        "were already added to the database."));
        },
        Qt::QueuedConnection);
    // The future is set after connecting, because a scan that ends quickly could otherwise finish
    // before the handler is in place.
    m_scanWatcher.setFuture(startLibraryScan(folder.toLocalFile()));
}

void ProductModel::cancelScanThread()
{
    // This only requests the cancellation and does not wait; the finished handler still runs and
    // returns at its isCanceled() check.
    m_scanWatcher.cancel();
}

void ProductModel::checkAllProductStates()
{
    if (!m_modelReady)
        return;
    // The former value is kept, so a call made inside another batch leaves the counters to the
    // outer one.
    const bool wasBatching = std::exchange(m_batchingStatusChanges, true);
    // The whole pass works from one read of the products database and not one file check per
    // product.
    const ProductDatabaseReadHold database;
    for (QObject *object : m_products->objects()) {
        auto *product = qobject_cast<ProductObject *>(object);
        // A product with a download status set is left alone, so this pass does not change its
        // state in the middle of a download.
        if (!product || product->downloadStatus() != StatusCodes::Null)
            continue;
        refreshContentVersion(product);
        refreshSoftwareStatus(product);
    }
    m_batchingStatusChanges = wasBatching;
    if (!wasBatching)
        updateProductCounters();
}

void ProductModel::onProductStatusChanged()
{
    if (!m_batchingStatusChanges)
        updateProductCounters();
}

void ProductModel::updateProductCounters()
{
    // During a load or refresh the list may be incomplete, and counting it would show passing
    // numbers.
    if (!m_modelReady || m_refreshing)
        return;
    int newCount = 0, updateCount = 0, instCount = 0, notInstCount = 0, notInstLibsCount = 0, hiddenCount = 0;
    for (QObject *object : m_products->objects()) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product || product->hiddenInView())
            continue;
        const StatusCodes::Value s = product->status();
        const StatusCodes::Value v = product->viewStatus();
        // Counted as hidden and nowhere else, whatever its viewStatus is.
        if (product->userHiddenInView() && s == StatusCodes::NotInstalled) {
            ++hiddenCount;
            continue;
        }
        // A product has two statuses and can count under both: Installed with viewStatus
        // NotInstalled adds one to instCount and one to notInstCount. If both are NotInstalled it
        // adds two to notInstCount.
        notInstCount += int(s == StatusCodes::NotInstalled) + int(v == StatusCodes::NotInstalled);
        // Moves the view's share from not installed to hidden. For a product hidden by the user
        // with Installed and NotInstalled, notInstCount goes up by one and down again, hiddenCount
        // gains one, and instCount still gains one below.
        if (product->userHiddenInView() && v == StatusCodes::NotInstalled) {
            ++hiddenCount;
            --notInstCount;
        }
        instCount += int(s == StatusCodes::Installed) + int(v == StatusCodes::Installed);
        newCount += int(s == StatusCodes::New) + int(v == StatusCodes::New);
        updateCount += int(s == StatusCodes::Update) + int(v == StatusCodes::Update);
        // Looks at the main status only, so a product counts at most once here. Everything that is
        // not software is included, New as well as NotInstalled.
        if ((s == StatusCodes::NotInstalled || s == StatusCodes::New)
            && !producttype::isSoftware(product->productType()))
            ++notInstLibsCount;
    }
    // All members are assigned before the first signal, so a handler that reads several counters
    // sees numbers of the same pass.
    m_newCounter = newCount;
    m_updateCounter = updateCount;
    m_instCounter = instCount;
    m_notInstCounter = notInstCount;
    m_notInstLibsCounter = notInstLibsCount;
    m_hiddenCount = hiddenCount;
    emit newCounterChanged();
    emit updateCounterChanged();
    emit instCounterChanged();
    emit notInstCounterChanged();
    emit notInstLibsCounterChanged();
    emit hiddenCountChanged();
    emit updateProductView();
}

ProductObject *ProductModel::getProductFromGuid(const QString &guid) const
{
    // An unknown guid gives null, which callers have to check.
    return m_productsByGuid.value(guid);
}

QObject *ProductModel::getCompFromGuid(const QString &compGuid) const
{
    return m_componentsByGuid.value(compGuid);
}

int ProductModel::getProductIndexFromOID(const QString &objectID) const
{
    // Searches row by row and returns -1 if nothing matches. The row holds only until the model
    // changes.
    const QList<QObject *> &objects = m_products->objects();
    for (int row = 0; row < objects.size(); ++row) {
        auto *product = qobject_cast<ProductObject *>(objects.at(row));
        if (product && product->objectID() == objectID)
            return row;
    }
    return -1;
}

bool ProductModel::isLosslessContent(const QJsonArray &torrentInfo) const
{
    return catalogue::isLosslessContent(torrentInfo);
}

void ProductModel::checkReplacementProductState(ProductObject *product)
{
    if (!product || product->replacementGuids().isEmpty())
        return;
    // A product already installed in its own right needs no offer to replace an older one.
    if (product->status() == StatusCodes::Installed || product->status() == StatusCodes::Update)
        return;
    const QStringList &skip = catalogue::config().replacementSkipGuids;
    const QStringList replacementGuids = product->replacementGuids();
    for (const QString &guid : replacementGuids) {
        if (skip.contains(guid))
            continue;
        ProductObject *older = getProductFromGuid(guid);
        if (!older)
            continue;
        // On a system too old for the new product, the older one is shown in its place and marked
        // as limited by the system. This happens whether or not the older one is installed.
        if (product->osVersionInsufficient()) {
            older->setHiddenInView(false);
            older->setOsVersionInsufficient(true);
            product->setHiddenInView(true);
        }
        // Owning the older product turns the new one into an update: with the older one Installed
        // and this one NotInstalled, this product and all its components become Update. The older
        // product's status stays as it is.
        if (older->status() == StatusCodes::Installed || older->status() == StatusCodes::Update) {
            for (QObject *object : product->components()->objects()) {
                if (auto *component = qobject_cast<ComponentObject *>(object)) {
                    component->setKind(1);
                    component->setStatus(StatusCodes::Update);
                }
            }
            product->setStatus(StatusCodes::Update);
            // Selection and sizes are brought up to date only now, after the components have their
            // new status.
            product->updateInstalledSelection();
            product->updateSelectionSizes();
        }
    }
}

// --- tables ---------------------------------------------------------------------------

void ProductModel::setRequiredGroups(ProductObject *product)
{
    catalogue::assignRequiredGroups(product);
}

QString ProductModel::setMinOSVersionOnComp(const QString &productGuid, const QString &versionString)
{
    return catalogue::minimumOsVersion(productGuid, versionString);
}

void ProductModel::setReplacementGuids(ProductObject *product)
{
    if (!product)
        return;
    const QStringList guids = catalogue::replacementGuidsFor(product->productID());
    // Without a table entry the product keeps the guids it has.
    if (!guids.isEmpty())
        product->setReplacementGuids(guids);
}

void ProductModel::setVKSDependencies(ProductObject *product)
{
    if (!product || !producttype::isKaLibrary(product->productType()))
        return;
    QStringList dependencies;
    // The return value decides, not the length of the list: true with an empty list still replaces
    // the product's dependencies, false leaves them alone.
    if (catalogue::vksDependenciesFor(product->productID(), &dependencies))
        product->setVksDependencies(dependencies);
}

// --- pictures and changelogs ----------------------------------------------------------

void ProductModel::setProductPicture(ProductObject *product)
{
    if (!product)
        return;
    const catalogue::CatalogueConfig &cfg = catalogue::config();
    QString pictureId = product->productID();
    // A bundle of which exactly one component is owned shows that component's picture. With none
    // or with two owned, pictureId stays the product's own id; `single` then holds null or the
    // last one found and is not used.
    if (cfg.bundleProductGuids.contains(pictureId)) {
        ComponentObject *single = nullptr;
        int owned = 0;
        for (QObject *object : product->components()->objects()) {
            auto *component = qobject_cast<ComponentObject *>(object);
            if (component && component->licenseStatus()) {
                ++owned;
                single = component;
            }
        }
        if (owned == 1)
            pictureId = single->compID();
    }

    // Such products share one wide picture from the resources, so they need only a thumbnail of
    // their own.
    const bool seriesHero = producttype::isZoLibrary(product->productType())
        && !cfg.ownHeroZoProductGuids.contains(product->productID());
    if (seriesHero && QFileInfo::exists(QString::fromLatin1(catalogue::zoSeriesHeroResource)))
        product->setImageWide(QString::fromLatin1(catalogue::zoSeriesHeroUrl));

    const catalogue::PictureCache cache(catalogue::pictureCacheFolder(), m_load->cachedPictures());
    const QString thumbnail = cache.cachedPicture(pictureId, catalogue::PictureCache::Thumbnail);
    // For a shared wide picture the cached thumbnail is enough to finish.
    if (!thumbnail.isEmpty() && seriesHero) {
        product->setImage(QUrl::fromLocalFile(thumbnail).toString());
        return;
    }
    const QString hero = cache.cachedPicture(pictureId, catalogue::PictureCache::Hero);
    // Other products need both files. If only the thumbnail is cached, neither is set here and
    // both are requested below.
    if (!thumbnail.isEmpty() && !hero.isEmpty()) {
        product->setImage(QUrl::fromLocalFile(thumbnail).toString());
        product->setImageWide(QUrl::fromLocalFile(hero).toString());
        return;
    }
    // Checked after the cache, so a cached picture is shown even for a product that is excluded
    // from downloads.
    if (cfg.noPictureProductGuids.contains(product->productID()))
        return;
    m_pictures->download(product, pictureId, false, m_load->generation());
    // The flag `true` asks for the wide picture, which is left out where the shared one is used.
    if (!seriesHero)
        m_pictures->download(product, pictureId, true, m_load->generation());
}

void ProductModel::updateProductChangelog(QObject *object)
{
    auto *product = qobject_cast<ProductObject *>(object);
    // Fetched on demand: text already present is kept, while a changelog still empty after a reply
    // is asked for again at the next call.
    if (!product || !product->changelog().isEmpty() || !m_api)
        return;
    requestChangelog(this, m_api, QUrl(m_api->productChangelogUrl(product->productID())), product,
                     [product](const QString &html) { product->setChangelog(html); });
}

void ProductModel::updateCompChangelog(QObject *productObject, QObject *compObject)
{
    auto *product = qobject_cast<ProductObject *>(productObject);
    auto *component = qobject_cast<ComponentObject *>(compObject);
    if (!component || !component->changelog().isEmpty() || !product || !m_api)
        return;
    // The address depends on the product and on the component's version number, so both objects
    // are needed, but only the component has to outlive the request.
    requestChangelog(this, m_api, QUrl(m_api->lastChangesUrl(product->productID(), component->versionNumber())),
                     component, [component](const QString &html) { component->setChangelog(html); });
}
