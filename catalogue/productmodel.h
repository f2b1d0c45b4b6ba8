#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "catalogue/ownedproducts.h"
#include "catalogue/productdata.h"

class APIXQJ;
class CatalogueLoad;
class MemoryRelease;
class CatalogueParser;
class ComponentObject;
class DriveWatcher;
class NotificationManager;
#include "catalogue/objectmodel.h"
class PictureDownloads;
class ProductObject;

// The catalogue's root object for QML: the user's products with their components, the
// lookups by GUID, the product-line and drive lists and the tab counters. Loads the
// catalogue from the web API: the owned-products list and the product data are requested
// together and read on the thread pool; the records are built once the owned list is read,
// in slices between which the event loop runs, and join the list in one insertion.
class ProductModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool modelLoading READ modelLoading WRITE setModelLoading NOTIFY modelLoadingChanged)
    Q_PROPERTY(bool modelReady READ modelReady NOTIFY modelReadyChanged)
    Q_PROPERTY(ObjectModel *products READ products NOTIFY productsChanged)
    Q_PROPERTY(
        QStringList productLineFilter READ productLineFilter WRITE setProductLineFilter NOTIFY productLineFilterChanged)
    Q_PROPERTY(QStringList driveFilter READ driveFilter WRITE setDriveFilter NOTIFY driveFilterChanged)
    Q_PROPERTY(
        QString currentDriveFilter READ currentDriveFilter WRITE setCurrentDriveFilter NOTIFY currentDriveFilterChanged)
    Q_PROPERTY(QString ohdLocation READ ohdLocation NOTIFY ohdLocationChanged)
    Q_PROPERTY(int newCounter READ newCounter WRITE setNewCounter NOTIFY newCounterChanged)
    Q_PROPERTY(int updateCounter READ updateCounter WRITE setUpdateCounter NOTIFY updateCounterChanged)
    Q_PROPERTY(int instCounter READ instCounter WRITE setInstCounter NOTIFY instCounterChanged)
    Q_PROPERTY(int notInstCounter READ notInstCounter WRITE setNotInstCounter NOTIFY notInstCounterChanged)
    Q_PROPERTY(
        int notInstLibsCounter READ notInstLibsCounter WRITE setNotInstLibsCounter NOTIFY notInstLibsCounterChanged)
    Q_PROPERTY(int hiddenCount READ hiddenCount WRITE setHiddenCount NOTIFY hiddenCountChanged)

public:
    explicit ProductModel(APIXQJ *api, QObject *parent = nullptr);
    ~ProductModel() override;

    bool modelLoading() const { return m_modelLoading; }
    void setModelLoading(bool value);
    bool modelReady() const { return m_modelReady; }
    ObjectModel *products() const { return m_products; }
    QStringList productLineFilter() const { return m_productLineFilter; }
    void setProductLineFilter(const QStringList &value);
    QStringList driveFilter() const { return m_driveFilter; }
    void setDriveFilter(const QStringList &value);
    QString currentDriveFilter() const { return m_currentDriveFilter; }
    void setCurrentDriveFilter(const QString &value);
    QString ohdLocation() const { return m_ohdLocation; }
    Q_INVOKABLE void setOhdLocation(const QUrl &url);
    int newCounter() const { return m_newCounter; }
    void setNewCounter(int value);
    int updateCounter() const { return m_updateCounter; }
    void setUpdateCounter(int value);
    int instCounter() const { return m_instCounter; }
    void setInstCounter(int value);
    int notInstCounter() const { return m_notInstCounter; }
    void setNotInstCounter(int value);
    int notInstLibsCounter() const { return m_notInstLibsCounter; }
    void setNotInstLibsCounter(int value);
    int hiddenCount() const { return m_hiddenCount; }
    void setHiddenCount(int value);

    bool debugMode() const { return m_debugMode; }
    void setDebugMode(bool value) { m_debugMode = value; }

    // The parts the model forwards to, for the tests: the load of the catalogue (its slice
    // length and the Windows version check) and the pictures' downloads.
    struct Parts
    {
        CatalogueLoad &load;
        PictureDownloads &pictures;
    };
    Parts parts() const;

    // Starts a load unless the model is ready or loading (modelReady is the guard).
    void loadProducts();
    // Drops every record; called when the user logs out.
    void clearModel();
    ProductObject *getProductFromGuid(const QString &guid) const;

    Q_INVOKABLE void refreshModel();
    Q_INVOKABLE void updateProductCounters();
    Q_INVOKABLE void updateProductChangelog(QObject *product);
    Q_INVOKABLE void updateCompChangelog(QObject *product, QObject *comp);
    // Products database: the one-time migration of the older per-component files, and the
    // players' content-folder lists written again from the installed libraries.
    Q_INVOKABLE void rebuildOADatabase();
    Q_INVOKABLE void rebuildPlayerDatabase();
    // Searches a folder for installed library volumes on the thread pool and attaches them to
    // their products; cancelScanThread stops the walk.
    Q_INVOKABLE void addExistingLibs(const QUrl &folder);
    Q_INVOKABLE void cancelScanThread();

    // Catalogue actions (catalogueactions.cpp). bulkTask: 0 install, 1 download, 2 uninstall,
    // 3 move, 4 copy.
    Q_INVOKABLE void selectAllProducts(bool selected, int bulkTask);
    Q_INVOKABLE void selectProductLine(const QString &series, bool selected, int bulkTask);
    Q_INVOKABLE bool checkProductLineSelected(const QString &series, int bulkTask) const;
    Q_INVOKABLE void selectAllBramwickMode(bool selected, bool win, bool macOS);
    Q_INVOKABLE void createProductLink(QObject *product);
    Q_INVOKABLE void copyProductID(QObject *product);
    Q_INVOKABLE void copyCompIDs(QObject *product);
    Q_INVOKABLE void deleteProductPreferences(QObject *product);
    Q_INVOKABLE bool checkOHDAvailable();
    // Asks the service for the newest build of a software product and shows the
    // "Updates available" toast once per run when the installed build is older.
    void checkSoftwareUpdates(const QString &productGuid);
    // The products of an "oa-download://download" link: one id opens its product's page,
    // several open the tab of new or of not installed products.
    void openProductsFromLink(const QStringList &productIds);
    // Packages dropped on the window or passed at start, as (associated file, descriptor) pairs:
    // builds their products and opens the fitting view or message.
    void handleDroppedFiles(const QList<QPair<QString, QString>> &files);

public slots:
    // A product from a package descriptor, or what the package adds to a known product; null
    // when the descriptor cannot be read or an update package has no product here.
    ProductObject *createProductFromPackageFile(const QString &path, const QString &torrentFile, const QString &vksZip);
    // Registers every package descriptor below the hard-drive product's folder as a local source.
    void updateCompLocalSource();
    void checkAllProductStates();
    QObject *getCompFromGuid(const QString &compGuid) const;
    int getProductIndexFromOID(const QString &objectID) const;
    void setProductPicture(ProductObject *product);
    void setRequiredGroups(ProductObject *product);
    QString setMinOSVersionOnComp(const QString &productGuid, const QString &versionString);
    void setReplacementGuids(ProductObject *product);
    void checkReplacementProductState(ProductObject *product);
    void setVKSDependencies(ProductObject *product);
    // A product from a descriptor of the beta cache, when the products database names an
    // existing folder that still holds its volumes.
    void loadBetaProduct(const QString &filePath);
    // Reads the owned-products list into the working tables. False when the body is not
    // the expected JSON.
    bool parseLicenseData(const QByteArray &data);
    // Builds the records and ends the load. False (a failed load) when the body is not
    // the expected JSON.
    bool parseProductData(const QByteArray &data);
    bool isLosslessContent(const QJsonArray &torrentInfo) const;

signals:
    void modelLoadingChanged();
    void modelReadyChanged();
    void productsChanged();
    void productLineFilterChanged();
    void driveFilterChanged();
    void currentDriveFilterChanged();
    void ohdLocationChanged();
    void newCounterChanged();
    void updateCounterChanged();
    void instCounterChanged();
    void notInstCounterChanged();
    void notInstLibsCounterChanged();
    void hiddenCountChanged();
    void selectionChanged();
    void openDetailViewFromPackageDrop(QObject *product);
    void openBetaReinstallPopup(QObject *product);
    void openNotInstalledTab();
    void openNewTab();
    void openUpdateTab();
    void updateNotificationClicked();
    void updateNotificationDismissed();
    void updateProductView();
    void openOHDPopup();
    void openBusyPopup(const QString &message);
    void closeBusyPopup();
    void openCustomPopup(const QString &message);

private:
    friend class CatalogueParser;
    friend class CatalogueLoad;

    void onProductStatusChanged();

    bool m_debugMode = false;
    bool m_modelLoading = false;
    bool m_modelReady = false;
    ObjectModel *m_products = nullptr;
    QStringList m_productLineFilter;
    QStringList m_driveFilter;
    QString m_currentDriveFilter;
    QString m_ohdLocation;
    int m_newCounter = 0;
    int m_updateCounter = 0;
    int m_instCounter = 0;
    int m_notInstCounter = 0;
    int m_notInstLibsCounter = 0;
    int m_hiddenCount = 0;
    QStringList m_requiredSubComponentNames;
    NotificationManager *m_notificationManager = nullptr;
    bool m_openUpdateTabWhenReady = false;
    bool m_updateToastShown = false;
    APIXQJ *m_api = nullptr;
    bool m_refreshing = false;
    QHash<QString, ProductObject *> m_productsByGuid;
    QHash<QString, ComponentObject *> m_componentsByGuid;
    QFutureWatcher<QStringList> m_scanWatcher;
    // Freed memory given back a moment after a load or its pictures.
    MemoryRelease *m_memoryRelease = nullptr;
    // The load of the catalogue from the web API, and the pictures it asks for.
    CatalogueLoad *m_load = nullptr;
    PictureDownloads *m_pictures = nullptr;
    // True while a load builds records and evaluates states: status changes then do not
    // recount per product; the end of the load counts once.
    bool m_batchingStatusChanges = false;
    DriveWatcher *m_driveWatcher = nullptr;
};
