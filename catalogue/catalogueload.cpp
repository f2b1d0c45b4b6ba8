// Loading the catalogue into ProductModel: both replies are read on the thread pool, then the
// records are built, inserted and evaluated on the main thread in slices of a few
// milliseconds, so the window keeps drawing while thousands of products are built.
#include "catalogue/productmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <spdlog/spdlog.h>

#include <utility>

#include "account/apixqj.h"
#include "base/constants.h"
#include "base/runonpool.h"
#include "base/timeslicer.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/catalogueparser.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/picturecache.h"
#include "catalogue/productdatabase.h"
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
// the main thread), then gives the memory the allocator holds free back to the system: the
// replies and their parse took hundreds of megabytes for a large catalogue.
template<typename... T>
void releaseOnPool(T... values)
{
    (void)QtConcurrent::run([... values = std::move(values)]() mutable {
        (T(std::move(values)), ...);
        platform::releaseFreeMemory();
    });
}

QByteArray decodedBody(const QByteArray &body, bool brotli)
{
    return brotli ? APIXQJ::decompressBrotli(body) : body;
}

} // namespace

void ProductModel::loadProducts()
{
    if (m_modelReady)
        return;
    m_modelLoading = true;
    m_modelReady = true;
    emit modelLoadingChanged();

    // A new load: replies of any earlier one no longer count.
    const quint64 generation = ++m_loadGeneration;
    abandonRequests();
    m_owned.clear();
    m_ownedListParsed = false;
    m_loadTimer.restart();

    if (!m_api) {
        spdlog::warn("Product model has no web client; nothing is requested");
        return;
    }

    QNetworkRequest licenseRequest{QUrl(m_api->userLicensesUrl())};
    m_licenseReply = m_api->sendGetRequest(licenseRequest, true, true);
    connect(
        m_licenseReply, &QNetworkReply::finished, this,
        [this, reply = m_licenseReply.data(), generation] { onLicenseReply(reply, generation); }, Qt::QueuedConnection);

    QNetworkRequest productRequest{QUrl(m_api->productsInfoUrl())};
    m_productReply = m_api->sendGetRequest(productRequest, false, true);
    connect(
        m_productReply, &QNetworkReply::finished, this,
        [this, reply = m_productReply.data(), generation] { onProductReply(reply, generation); }, Qt::QueuedConnection);
}

void ProductModel::abandonRequests()
{
    // Aborting makes a reply finish; its handler sees an old generation and drops it.
    for (QPointer<QNetworkReply> *reply : {&m_licenseReply, &m_productReply}) {
        if (*reply && (*reply)->isRunning())
            (*reply)->abort();
        *reply = nullptr;
    }
    abandonBuild();
}

void ProductModel::abandonBuild()
{
    // Bodies still being read on the pool come back with an old generation and are dropped.
    m_productDataRead = false;
    m_productDocument.reset();
    m_preparing = false;
    m_cachedPictures.reset();
    m_buildSlicer->stop();
    m_loadStep = LoadStep::Build;
    m_loadedProducts.clear();
    m_batchingStatusChanges = false;
    if (!m_builtProducts.isEmpty())
        releaseOnPool(std::exchange(m_builtProducts, {}));
    if (!m_build)
        return;
    // Products built for this load but not yet in the list: out of the lookups, then gone.
    for (QObject *object : m_build->takeNewProducts()) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product)
            continue;
        for (QObject *componentObject : product->components()->objects()) {
            auto *component = qobject_cast<ComponentObject *>(componentObject);
            if (component && m_componentsByGuid.value(component->compID()) == component)
                m_componentsByGuid.remove(component->compID());
        }
        if (m_productsByGuid.value(product->productID()) == product)
            m_productsByGuid.remove(product->productID());
        delete product;
    }
    releaseOnPool(m_build->takePrepared());
    m_build.reset();
}

void ProductModel::onLicenseReply(QNetworkReply *reply, quint64 generation)
{
    reply->deleteLater();
    if (generation != m_loadGeneration)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        failLoad("Error on fetching license data: ", reply->errorString());
        return;
    }
    runOnPool(
        this,
        [body = reply->readAll(), brotli = APIXQJ::isBrotliBody(reply)] {
            OwnedListRead read;
            read.ok = catalogue::parseOwnedProducts(decodedBody(body, brotli), read.tables);
            return read;
        },
        [this, generation](OwnedListRead read) {
            if (generation != m_loadGeneration)
                return;
            if (!read.ok) {
                failLoad("Error on fetching license data: ", QStringLiteral("the reply is not the expected JSON"));
                return;
            }
            m_owned = std::move(read.tables);
            m_ownedListParsed = true;
            startBuildWhenRead();
        });
}

void ProductModel::onProductReply(QNetworkReply *reply, quint64 generation)
{
    reply->deleteLater();
    if (generation != m_loadGeneration)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        failLoad("Error on fetching product data: ", reply->errorString());
        return;
    }
    runOnPool(
        this,
        [body = reply->readAll(), brotli = APIXQJ::isBrotliBody(reply)] {
            const QByteArray data = decodedBody(body, brotli);
            ProductDataRead read;
            read.empty = data.isEmpty();
            if (!read.empty)
                read.document = catalogue::readProductData(data);
            return read;
        },
        [this, generation](ProductDataRead read) {
            if (generation != m_loadGeneration)
                return;
            if (read.empty && !m_ownedListParsed) {
                failLoad("Error on fetching product data: ", QStringLiteral("the reply is empty"));
                return;
            }
            m_productDataRead = true;
            m_productDocument = std::move(read.document);
            startBuildWhenRead();
        });
}

void ProductModel::startBuildWhenRead()
{
    // The owned list is always joined in: the build waits for both replies.
    if (!m_ownedListParsed || !m_productDataRead || m_preparing || m_build)
        return;
    if (!m_productDocument) {
        failLoad("Error on fetching product data: ", QStringLiteral("the reply is not the expected JSON"));
        return;
    }
    // The join, and what a product's picture would otherwise ask of the disk one file at a
    // time, are done on the pool; the parsed reply and the tables are dropped there too.
    m_preparing = true;
    const quint64 generation = m_loadGeneration;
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
            if (generation != m_loadGeneration) {
                releaseOnPool(std::move(read.products));
                return;
            }
            m_preparing = false;
            m_cachedPictures = std::move(read.cachedPictures);
            beginBuild(std::move(read.products));
            m_buildSlicer->start([this](const QDeadlineTimer &deadline) { return continueLoad(deadline); },
                                 [this] { finishLoad(); });
        });
}

catalogue::PrepareOptions ProductModel::prepareOptions() const
{
    return {osVersionSufficient(QString::fromLatin1(catalogue::windows1809)), m_requiredSubComponentNames};
}

void ProductModel::failLoad(const char *what, const QString &errorText)
{
    spdlog::error("{}{}", what, errorText.toStdString());
    // The load is over: the other reply of it no longer counts, and a new load may start.
    ++m_loadGeneration;
    abandonRequests();
    m_owned.clear();
    m_refreshing = false;
    m_modelReady = false;
    setModelLoading(false);
    emit openCustomPopup(serverErrorText());
}

bool ProductModel::parseLicenseData(const QByteArray &data)
{
    return catalogue::parseOwnedProducts(data, m_owned);
}

bool ProductModel::parseProductData(const QByteArray &data)
{
    const std::shared_ptr<const catalogue::ProductDataDocument> document = catalogue::readProductData(data);
    if (!document)
        return false;
    abandonBuild();
    m_cachedPictures = catalogue::PictureCache::listing(catalogue::pictureCacheFolder());
    beginBuild(catalogue::prepareProducts(*document, m_owned, prepareOptions()));
    while (!continueLoad(QDeadlineTimer(QDeadlineTimer::Forever))) {}
    finishLoad();
    return true;
}

void ProductModel::beginBuild(QList<catalogue::PreparedProduct> products)
{
    // Status changes do not recount per product while the load runs; its end counts once.
    m_batchingStatusChanges = true;
    m_build = std::make_unique<CatalogueParser>(*this);
    m_build->begin(std::move(products));
    m_loadStep = LoadStep::Build;
}

bool ProductModel::continueLoad(const QDeadlineTimer &deadline)
{
    if (m_loadStep == LoadStep::Build) {
        if (!m_build->buildSome(deadline))
            return false;
        // One insertion for all new products: views see one change, not one per product.
        m_products->addMany(m_build->takeNewProducts());
        m_builtProducts = m_build->takePrepared();
        m_build.reset();
        m_cachedPictures.reset();
        if (!m_refreshing) {
            const QFileInfoList betaDescriptors = QDir(betaCachePath()).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo &descriptor : betaDescriptors)
                loadBetaProduct(descriptor.absoluteFilePath());
        }
        m_loadedProducts.clear();
        for (QObject *object : m_products->objects()) {
            if (auto *product = qobject_cast<ProductObject *>(object))
                m_loadedProducts.append(product);
        }
        m_loadIndex = 0;
        m_loadStep = LoadStep::Evaluate;
        // The views take in the insertion before the evaluation goes on.
        return false;
    }
    if (m_loadStep == LoadStep::Evaluate) {
        const ProductDatabaseReadHold database;
        while (m_loadIndex < m_loadedProducts.size()) {
            if (ProductObject *product = m_loadedProducts.at(m_loadIndex++)) {
                refreshContentVersion(product);
                refreshSoftwareStatus(product);
                if (m_debugMode)
                    product->setHiddenInView(false);
            }
            if (deadline.hasExpired())
                return false;
        }
        emit productLineFilterChanged();
        if (m_refreshing)
            return true;
        m_loadIndex = 0;
        m_loadStep = LoadStep::Replacements;
    }
    while (m_loadIndex < m_loadedProducts.size()) {
        if (ProductObject *product = m_loadedProducts.at(m_loadIndex++))
            checkReplacementProductState(product);
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

void ProductModel::finishLoad()
{
    m_loadedProducts.clear();
    m_loadStep = LoadStep::Build;
    if (!m_refreshing && m_openUpdateTabWhenReady) {
        m_openUpdateTabWhenReady = false;
        emit openUpdateTab();
    }
    m_batchingStatusChanges = false;
    // Counted once for the whole load, refresh included.
    m_refreshing = false;
    updateProductCounters();

    releaseOnPool(std::exchange(m_builtProducts, {}), std::exchange(m_owned, {}));
    m_modelLoading = false;
    emit modelLoadingChanged();
    emit modelReadyChanged();
    qCDebug(lcCatalogue) << "Product Model Create Time:" << m_loadTimer.elapsed();
}

void ProductModel::refreshModel()
{
    m_refreshing = true;
    m_modelReady = false;
    loadProducts();
}

void ProductModel::clearModel()
{
    ++m_loadGeneration;
    abandonRequests();
    ++m_pictureGeneration;
    m_pictureQueue.clear();
    m_picturesInFlight = 0;
    m_modelReady = false;
    m_products->resetModel();
    m_productLineFilter.clear();
    m_productsByGuid.clear();
    m_componentsByGuid.clear();
}
