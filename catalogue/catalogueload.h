#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "catalogue/ownedproducts.h"
#include "catalogue/productdata.h"

class CatalogueParser;
class ProductModel;
class ProductObject;
class QNetworkReply;
class TimeSlicer;

// Loads the catalogue into a ProductModel: the owned-products list and the product data are
// requested together and read on the thread pool; once both are read the records are built,
// inserted and evaluated on the main thread in slices of a few milliseconds, so the window
// keeps drawing while thousands of products are built. Each load has its own generation;
// replies and pool results of an earlier one are dropped.
class CatalogueLoad : public QObject
{
public:
    // How long after a load its leftovers wait to be freed: past the ready catalogue's first
    // frames. The allocator gives them back MemoryRelease::DelayMs later.
    static constexpr int LeftoversReleaseDelayMs = 1000;

    explicit CatalogueLoad(ProductModel &model);
    ~CatalogueLoad() override;

    // Requests both replies; the model has already marked itself loading.
    void start();
    // Ends the running load, if any: its requests are aborted and its build dropped.
    void abandon();
    // The owned-products list read into the working tables at once (false: not the JSON).
    bool parseLicenseData(const QByteArray &data);
    // The product data built into records and the load ended at once (false: not the JSON).
    bool parseProductData(const QByteArray &data);
    // The length of the slices in which a load builds and evaluates records on the main
    // thread (default 8 ms); tests shorten it to see the event loop's turns.
    void setSliceMs(int ms);
    // Whether this computer meets a minimum Windows version; the shell's check unless a
    // test puts its own in place.
    bool osVersionSufficient(const QString &minimum) const;
    void setOsVersionCheck(std::function<bool(const QString &)> check) { m_osVersionCheck = std::move(check); }

    quint64 generation() const { return m_generation; }
    // While records are built: the names of the picture cache's files, read once; else null.
    const QSet<QString> *cachedPictures() const { return m_cachedPictures ? &*m_cachedPictures : nullptr; }

private:
    void onLicenseReply(QNetworkReply *reply, quint64 generation);
    void onProductReply(QNetworkReply *reply, quint64 generation);
    void startBuildWhenRead();
    void fail(const char *what, const QString &errorText);
    // The last part of a load: records built and inserted, every product evaluated, the
    // replacements checked. continueBuild goes on until the deadline and returns true when
    // all is done; finish then counts and tells the views.
    void beginBuild(QList<catalogue::PreparedProduct> products);
    catalogue::PrepareOptions prepareOptions() const;
    bool continueBuild(const QDeadlineTimer &deadline);
    void finish();
    // Stops the requests and the build; products built for the list but not yet in it are
    // dropped.
    void abandonRequests();
    void abandonBuild();

    ProductModel &m_model;
    quint64 m_generation = 0;
    QPointer<QNetworkReply> m_licenseReply;
    QPointer<QNetworkReply> m_productReply;
    // What each reply brought so far, taken as it arrived.
    QList<QByteArray> m_licenseBody;
    QList<QByteArray> m_productBody;
    bool m_ownedListParsed = false;
    bool m_productDataRead = false;
    catalogue::OwnedProductsTables m_owned;
    // The product data once read (null when it is not the expected JSON), until it is
    // joined with the owned list on the pool; the join's result is built into records.
    std::shared_ptr<const catalogue::ProductDataDocument> m_productDocument;
    bool m_preparing = false;
    std::optional<QSet<QString>> m_cachedPictures;
    // The running build, where the load's last part stands, and the slices it runs in.
    enum class Step { Build, List, Evaluate, Replacements };
    std::unique_ptr<CatalogueParser> m_build;
    // What the build was made from, until the load ends.
    QList<catalogue::PreparedProduct> m_builtProducts;
    Step m_step = Step::Build;
    QList<QObject *> m_listing;
    QList<QPointer<ProductObject>> m_loadedProducts;
    qsizetype m_index = 0;
    TimeSlicer *m_slicer = nullptr;
    QElapsedTimer m_timer;
    std::function<bool(const QString &)> m_osVersionCheck;
};
