#include "catalogue/catalogueload.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <spdlog/spdlog.h>

#include <utility>

#include "account/apixqj.h"
#include "account/webrequests.h"
#include "base/constants.h"
#include "base/runonpool.h"
#include "base/texthelpers.h"
#include "base/timeslicer.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/catalogueparser.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/memoryrelease.h"
#include "catalogue/objectmodel.h"
#include "catalogue/picturecache.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "platform/memory.h"

Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)

namespace {

QString serverErrorText()
{
    return ProductModel::tr("There was an error on getting the data from the server. Please try logging in again.");
}

struct OwnedListRead
{
    bool ok = false;
    catalogue::OwnedProductsTables tables;
};

struct ProductDataRead
{
    bool empty = false;
    std::shared_ptr<const catalogue::ProductDataDocument> document;
};

struct PreparedRead
{
    QList<catalogue::PreparedProduct> products;
    QSet<QString> cachedPictures;
};

// Drops what a load no longer needs on the pool (freeing many small pieces is no work for
// the main thread); the memory goes back to the system a moment later: the replies and their
// parse took hundreds of megabytes for a large catalogue.
template<typename... T>
void releaseOnPool(MemoryRelease *memoryRelease, T... values)
{
    (void)QtConcurrent::run([... values = std::move(values)]() mutable { (T(std::move(values)), ...); });
    memoryRelease->requestSoon();
}

QByteArray decodedBody(QList<QByteArray> chunks, bool brotli)
{
    if (brotli)
        return BrotliPieces(std::move(chunks)).readAll();
    if (chunks.size() == 1)
        return std::move(chunks.first());
    QByteArray body;
    qsizetype size = 0;
    for (const QByteArray &chunk : std::as_const(chunks))
        size += chunk.size();
    body.reserve(size);
    for (const QByteArray &chunk : std::as_const(chunks))
        body += chunk;
    return body;
}

// The owned-products list read as its body is decoded, a piece at a time: the decoded body
// of a large account is hundreds of megabytes, never held whole.
bool readOwnedList(QList<QByteArray> chunks, bool brotli, catalogue::OwnedProductsTables &tables)
{
    if (!brotli)
        return catalogue::parseOwnedProducts(chunks, tables);
    BrotliPieces pieces(std::move(chunks));
    const bool ok = catalogue::parseOwnedProducts([&pieces] { return pieces.next(); }, tables);
    // A body cut short or too large may still end where an array does.
    if (ok && !pieces.complete()) {
        tables.clear();
        spdlog::error("Owned products reply is not a complete Brotli body");
        return false;
    }
    return ok;
}

// A reply's body is held back by the network at this much until it is taken, and taken a
// piece at a time as it comes: a large body is not copied in one go on the main thread.
constexpr qint64 ArrivedPieceSize = 1 << 20;

void takeArrived(QNetworkReply *reply, QList<QByteArray> &chunks)
{
    if (const qint64 available = reply->bytesAvailable(); available > 0)
        chunks.append(reply->read(available));
}

} // namespace

CatalogueLoad::CatalogueLoad(ProductModel &model)
    : QObject(&model)
    , m_model(model)
    , m_slicer(new TimeSlicer(this))
{}

CatalogueLoad::~CatalogueLoad() = default;

void CatalogueLoad::setSliceMs(int ms)
{
    m_slicer->setSliceMs(ms);
}

bool CatalogueLoad::osVersionSufficient(const QString &minimum) const
{
    return m_osVersionCheck ? m_osVersionCheck(minimum) : isOsVersionSufficient(minimum);
}

void CatalogueLoad::abandon()
{
    ++m_generation;
    abandonRequests();
}

void CatalogueLoad::start()
{
    // A new load: replies of any earlier one no longer count.
    const quint64 generation = ++m_generation;
    abandonRequests();
    m_owned.clear();
    m_ownedListParsed = false;
    m_timer.restart();
    // The load's replies and parse take and free hundreds of megabytes on the pool.
    platform::mapLargeBlocksDirectly();

    if (!m_model.m_api) {
        spdlog::warn("Product model has no web client; nothing is requested");
        return;
    }

    QNetworkRequest licenseRequest{QUrl(m_model.m_api->userLicensesUrl())};
    m_licenseReply = m_model.m_api->sendGetRequest(licenseRequest, true, true);
    connect(
        m_licenseReply, &QNetworkReply::finished, this,
        [this, reply = m_licenseReply.data(), generation] { onLicenseReply(reply, generation); }, Qt::QueuedConnection);
    m_licenseReply->setReadBufferSize(ArrivedPieceSize);
    connect(m_licenseReply, &QIODevice::readyRead, this, [this, reply = m_licenseReply.data(), generation] {
        if (generation == m_generation)
            takeArrived(reply, m_licenseBody);
    });

    QNetworkRequest productRequest{QUrl(m_model.m_api->productsInfoUrl())};
    m_productReply = m_model.m_api->sendGetRequest(productRequest, false, true);
    connect(
        m_productReply, &QNetworkReply::finished, this,
        [this, reply = m_productReply.data(), generation] { onProductReply(reply, generation); }, Qt::QueuedConnection);
    m_productReply->setReadBufferSize(ArrivedPieceSize);
    connect(m_productReply, &QIODevice::readyRead, this, [this, reply = m_productReply.data(), generation] {
        if (generation == m_generation)
            takeArrived(reply, m_productBody);
    });
}

void CatalogueLoad::abandonRequests()
{
    // Aborting makes a reply finish; its handler sees an old generation and drops it.
    for (QPointer<QNetworkReply> *reply : {&m_licenseReply, &m_productReply}) {
        if (*reply && (*reply)->isRunning())
            (*reply)->abort();
        *reply = nullptr;
    }
    m_licenseBody.clear();
    m_productBody.clear();
    abandonBuild();
}

void CatalogueLoad::abandonBuild()
{
    // Bodies still being read on the pool come back with an old generation and are dropped.
    m_productDataRead = false;
    m_productDocument.reset();
    m_preparing = false;
    m_cachedPictures.reset();
    m_slicer->stop();
    m_step = Step::Build;
    m_listing.clear();
    m_loadedProducts.clear();
    m_model.m_batchingStatusChanges = false;
    if (!m_builtProducts.isEmpty())
        releaseOnPool(m_model.m_memoryRelease, std::exchange(m_builtProducts, {}));
    if (!m_build)
        return;
    // Products built for this load but not yet in the list: out of the lookups, then gone.
    for (QObject *object : m_build->takeNewProducts()) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product)
            continue;
        for (QObject *componentObject : product->components()->objects()) {
            auto *component = qobject_cast<ComponentObject *>(componentObject);
            if (component && m_model.m_componentsByGuid.value(component->compID()) == component)
                m_model.m_componentsByGuid.remove(component->compID());
        }
        if (m_model.m_productsByGuid.value(product->productID()) == product)
            m_model.m_productsByGuid.remove(product->productID());
        delete product;
    }
    releaseOnPool(m_model.m_memoryRelease, m_build->takePrepared());
    m_build.reset();
}

void CatalogueLoad::onLicenseReply(QNetworkReply *reply, quint64 generation)
{
    reply->deleteLater();
    if (generation != m_generation)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        fail("Error on fetching license data: ", reply->errorString());
        return;
    }
    takeArrived(reply, m_licenseBody);
    runOnPool(
        this,
        [chunks = std::exchange(m_licenseBody, {}), brotli = WebRequests::isBrotliBody(reply)]() mutable {
            OwnedListRead read;
            read.ok = readOwnedList(std::move(chunks), brotli, read.tables);
            return read;
        },
        [this, generation](OwnedListRead read) {
            if (generation != m_generation)
                return;
            if (!read.ok) {
                fail("Error on fetching license data: ", QStringLiteral("the reply is not the expected JSON"));
                return;
            }
            m_owned = std::move(read.tables);
            m_ownedListParsed = true;
            startBuildWhenRead();
        });
}

void CatalogueLoad::onProductReply(QNetworkReply *reply, quint64 generation)
{
    reply->deleteLater();
    if (generation != m_generation)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        fail("Error on fetching product data: ", reply->errorString());
        return;
    }
    takeArrived(reply, m_productBody);
    runOnPool(
        this,
        [chunks = std::exchange(m_productBody, {}), brotli = WebRequests::isBrotliBody(reply)]() mutable {
            QByteArray data = decodedBody(std::move(chunks), brotli);
            ProductDataRead read;
            read.empty = data.isEmpty();
            if (!read.empty)
                read.document = catalogue::readProductData(std::move(data));
            return read;
        },
        [this, generation](ProductDataRead read) {
            if (generation != m_generation)
                return;
            if (read.empty && !m_ownedListParsed) {
                fail("Error on fetching product data: ", QStringLiteral("the reply is empty"));
                return;
            }
            m_productDataRead = true;
            m_productDocument = std::move(read.document);
            startBuildWhenRead();
        });
}

void CatalogueLoad::startBuildWhenRead()
{
    // The owned list is always joined in: the build waits for both replies.
    if (!m_ownedListParsed || !m_productDataRead || m_preparing || m_build)
        return;
    if (!m_productDocument) {
        fail("Error on fetching product data: ", QStringLiteral("the reply is not the expected JSON"));
        return;
    }
    // The join, and what a product's picture would otherwise ask of the disk one file at a
    // time, are done on the pool; the parsed reply and the tables are dropped there too.
    m_preparing = true;
    const quint64 generation = m_generation;
    runOnPool(
        this,
        [document = std::exchange(m_productDocument, nullptr), owned = std::exchange(m_owned, {}),
         options = prepareOptions(), folder = catalogue::pictureCacheFolder()]() mutable {
            PreparedRead read;
            read.products = catalogue::prepareProducts(*document, owned, options);
            document.reset();
            owned.clear();
            read.cachedPictures = catalogue::PictureCache::listing(folder);
            return read;
        },
        [this, generation](PreparedRead read) {
            if (generation != m_generation) {
                releaseOnPool(m_model.m_memoryRelease, std::move(read.products));
                return;
            }
            m_preparing = false;
            m_cachedPictures = std::move(read.cachedPictures);
            beginBuild(std::move(read.products));
            m_slicer->start([this](const QDeadlineTimer &deadline) { return continueBuild(deadline); },
                            [this] { finish(); });
        });
}

catalogue::PrepareOptions CatalogueLoad::prepareOptions() const
{
    return {osVersionSufficient(QString::fromLatin1(catalogue::windows1809)), m_model.m_requiredSubComponentNames};
}

void CatalogueLoad::fail(const char *what, const QString &errorText)
{
    spdlog::error("{}{}", what, errorText.toStdString());
    // The load is over: the other reply of it no longer counts, and a new load may start.
    ++m_generation;
    abandonRequests();
    m_owned.clear();
    m_model.m_refreshing = false;
    m_model.m_modelReady = false;
    m_model.setModelLoading(false);
    emit m_model.openCustomPopup(serverErrorText());
}

bool CatalogueLoad::parseLicenseData(const QByteArray &data)
{
    return catalogue::parseOwnedProducts(data, m_owned);
}

bool CatalogueLoad::parseProductData(const QByteArray &data)
{
    const std::shared_ptr<const catalogue::ProductDataDocument> document = catalogue::readProductData(data);
    if (!document)
        return false;
    abandonBuild();
    m_cachedPictures = catalogue::PictureCache::listing(catalogue::pictureCacheFolder());
    beginBuild(catalogue::prepareProducts(*document, m_owned, prepareOptions()));
    while (!continueBuild(QDeadlineTimer(QDeadlineTimer::Forever))) {}
    finish();
    return true;
}

void CatalogueLoad::beginBuild(QList<catalogue::PreparedProduct> products)
{
    // Status changes do not recount per product while the load runs; its end counts once.
    m_model.m_batchingStatusChanges = true;
    m_build = std::make_unique<CatalogueParser>(m_model);
    m_build->begin(std::move(products));
    m_step = Step::Build;
}

bool CatalogueLoad::continueBuild(const QDeadlineTimer &deadline)
{
    if (m_step == Step::Build) {
        if (!m_build->buildSome(deadline))
            return false;
        // One insertion for all new products: views see one change, not one per product.
        m_model.m_products->addMany(m_build->takeNewProducts());
        m_builtProducts = m_build->takePrepared();
        m_build.reset();
        m_cachedPictures.reset();
        if (!m_model.m_refreshing) {
            const QFileInfoList betaDescriptors = QDir(betaCachePath()).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo &descriptor : betaDescriptors)
                m_model.loadBetaProduct(descriptor.absoluteFilePath());
        }
        m_loadedProducts.clear();
        m_listing = m_model.m_products->objects();
        m_index = 0;
        m_step = Step::List;
        // The views take in the insertion before the evaluation goes on.
        return false;
    }
    if (m_step == Step::List) {
        // The products to evaluate, guarded, a slice at a time. The list shares its data with
        // the model's until the model changes it; then the listing starts again.
        if (m_model.m_products->objects().constData() != m_listing.constData()) {
            m_loadedProducts.clear();
            m_listing = m_model.m_products->objects();
            m_index = 0;
        }
        while (m_index < m_listing.size()) {
            if (auto *product = qobject_cast<ProductObject *>(m_listing.at(m_index)))
                m_loadedProducts.append(product);
            ++m_index;
            if (deadline.hasExpired())
                return false;
        }
        m_listing.clear();
        m_index = 0;
        m_step = Step::Evaluate;
    }
    if (m_step == Step::Evaluate) {
        const ProductDatabaseReadHold database;
        while (m_index < m_loadedProducts.size()) {
            if (ProductObject *product = m_loadedProducts.at(m_index++)) {
                refreshContentVersion(product);
                refreshSoftwareStatus(product);
                if (m_model.m_debugMode)
                    product->setHiddenInView(false);
            }
            if (deadline.hasExpired())
                return false;
        }
        emit m_model.productLineFilterChanged();
        if (m_model.m_refreshing)
            return true;
        m_index = 0;
        m_step = Step::Replacements;
    }
    while (m_index < m_loadedProducts.size()) {
        if (ProductObject *product = m_loadedProducts.at(m_index++))
            m_model.checkReplacementProductState(product);
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

void CatalogueLoad::finish()
{
    m_listing.clear();
    m_loadedProducts.clear();
    m_step = Step::Build;
    if (!m_model.m_refreshing && m_model.m_openUpdateTabWhenReady) {
        m_model.m_openUpdateTabWhenReady = false;
        emit m_model.openUpdateTab();
    }
    m_model.m_batchingStatusChanges = false;
    // Counted once for the whole load, refresh included.
    m_model.m_refreshing = false;
    m_model.updateProductCounters();

    // Freed a moment later: freeing a large load's leftovers takes the heap's lock and fills
    // its free lists while the views build and draw the ready catalogue.
    QTimer::singleShot(LeftoversReleaseDelayMs, m_model.m_memoryRelease,
                       [memoryRelease = m_model.m_memoryRelease, products = std::exchange(m_builtProducts, {}),
                        owned = std::exchange(m_owned, {})]() mutable {
                           releaseOnPool(memoryRelease, std::move(products), std::move(owned));
                       });
    m_model.m_modelLoading = false;
    emit m_model.modelLoadingChanged();
    emit m_model.modelReadyChanged();
    qCDebug(lcCatalogue) << "Product Model Create Time:" << m_timer.elapsed();
}
