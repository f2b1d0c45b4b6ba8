#pragma once

#include "catalogue/objectmodel.h"
#include "tasks/cataloguelookup.h"
#include "tasks/queue/downloadsettings.h"
#include "tasks/queue/droppedfiletasks.h"
#include "tasks/queue/installchecks.h"
#include "tasks/queue/packagechecktransfers.h"
#include "tasks/queue/productactions.h"
#include "tasks/queue/storageobject.h"
#include "tasks/queue/taskends.h"
#include "tasks/queue/taskfactories.h"
#include "tasks/queue/taskqueue.h"
#include "tasks/queue/transferstatistics.h"
#include "tasks/taskfactory.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>

class APIXQJ;
class ComponentObject;
class DownloadWrapper;
class ProductObject;
class StorageManagement;

// The task queue behind the downloads view, as QML and the rest of the program see it. It owns
// every task in its "downloads" list and forwards to its parts: the lanes (TaskQueue), task
// creation (TaskFactories), the end of tasks (TaskEnds), the product actions (ProductActions),
// the checks (InstallChecks), dropped files (DroppedFileTasks), the overall figures (TransferStatistics), the folders
// and options (DownloadSettings) and the package check (PackageCheckTransfers).
//
// Task kinds reach the list through one TaskFactory; the lanes know only DownloadWrapper.
class DownloadModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ObjectModel *downloads READ downloads NOTIFY downloadsChanged)
    Q_PROPERTY(StorageObject *downloadLocation READ downloadLocation NOTIFY downloadLocationChanged)
    Q_PROPERTY(StorageObject *libraryLocation READ libraryLocation NOTIFY libraryLocationChanged)
    Q_PROPERTY(StorageObject *applicationLocation READ applicationLocation NOTIFY applicationLocationChanged)
    Q_PROPERTY(StorageObject *currentInstallLocation READ currentInstallLocation NOTIFY currentInstallLocationChanged)
    Q_PROPERTY(QString vst2Location READ vst2Location WRITE setVst2LocationPath NOTIFY vst2LocationChanged)
    Q_PROPERTY(ObjectModel *favoritePaths READ favoritePaths NOTIFY favoritePathsChanged)
    Q_PROPERTY(int downloadFinishedCount MEMBER m_downloadFinishedCount NOTIFY downloadFinishedCountChanged)
    Q_PROPERTY(QString overallSizeLeft MEMBER m_overallSizeLeft NOTIFY overallSizeLeftChanged)
    Q_PROPERTY(QString overallTimeLeft MEMBER m_overallTimeLeft NOTIFY overallTimeLeftChanged)
    Q_PROPERTY(QString overallSpeed MEMBER m_overallSpeed NOTIFY overallSpeedChanged)
    Q_PROPERTY(int taskBarProgress MEMBER m_taskBarProgress NOTIFY taskBarProgressChanged)
    Q_PROPERTY(QList<double> speedDisplayValues READ speedDisplayValues WRITE setSpeedDisplayValues NOTIFY
                   speedDisplayValuesChanged)
    Q_PROPERTY(double speedDisplayAverage MEMBER m_speedDisplayAverage NOTIFY speedDisplayAverageChanged)
    Q_PROPERTY(QString speedDisplayAverageFormatted MEMBER m_speedDisplayAverageFormatted NOTIFY
                   speedDisplayAverageFormattedChanged)
    Q_PROPERTY(double speedDisplayMax MEMBER m_speedDisplayMax NOTIFY speedDisplayMaxChanged)
    Q_PROPERTY(bool speedDisplayRunning MEMBER m_speedDisplayRunning NOTIFY speedDisplayRunningChanged)
    Q_PROPERTY(int speedLimit READ speedLimit WRITE setSpeedLimit NOTIFY speedLimitChanged)
    Q_PROPERTY(bool speedDisplayMbit READ speedDisplayMbit WRITE setSpeedDisplayMbit NOTIFY speedDisplayMbitChanged)
    Q_PROPERTY(bool vksAutoInstall READ vksAutoInstall WRITE setVksAutoInstall NOTIFY vksAutoInstallChanged)
    Q_PROPERTY(int bulkTask READ bulkTask WRITE setBulkTask NOTIFY bulkTaskChanged)
    Q_PROPERTY(QString bulkStatus MEMBER m_bulkStatus NOTIFY bulkStatusChanged)
    Q_PROPERTY(QString bulkSelectedCount MEMBER m_bulkSelectedCount NOTIFY bulkSelectedCountChanged)
    Q_PROPERTY(QString bulkDownloadSizeNeeded MEMBER m_bulkDownloadSizeNeeded NOTIFY bulkDownloadSizeNeededChanged)
    Q_PROPERTY(
        QString bulkInstallSizeNeededLibs MEMBER m_bulkInstallSizeNeededLibs NOTIFY bulkInstallSizeNeededLibsChanged)
    Q_PROPERTY(
        QString bulkInstallSizeNeededSoft MEMBER m_bulkInstallSizeNeededSoft NOTIFY bulkInstallSizeNeededSoftChanged)

public:
    // The kinds of bulk task, the values of bulkTask.
    enum BulkTask { BulkInstall = 0, BulkDownload = 1, BulkUninstall = 2, BulkMove = 3, BulkCopy = 4 };
    Q_ENUM(BulkTask)

    // The lookup answers the product actions' questions to the catalogue.
    explicit DownloadModel(APIXQJ *api, const CatalogueLookup *lookup = nullptr, QObject *parent = nullptr);
    ~DownloadModel() override;

    // The parts the model forwards to, for the program's wiring and the tests: the task factory
    // (without one no task can be created), the lanes, the dropped files' tasks, the folders and
    // options, the end of tasks and the free-space reservations.
    struct Parts
    {
        TaskQueue &queue;
        TaskFactories &factories;
        DroppedFileTasks &dropped;
        DownloadSettings &settings;
        TaskEnds &ends;
        StorageManagement &storage;
    };
    Parts parts() const;

    ObjectModel *downloads() const { return m_downloads; }
    StorageObject *downloadLocation() const { return m_locations->downloadLocation(); }
    StorageObject *libraryLocation() const { return m_locations->libraryLocation(); }
    StorageObject *applicationLocation() const { return m_locations->applicationLocation(); }
    StorageObject *currentInstallLocation() const { return m_locations->currentInstallLocation(); }
    ObjectModel *favoritePaths() const { return m_locations->favoritePaths(); }
    QString vst2Location() const { return m_locations->vst2Location(); }
    int speedLimit() const { return m_locations->speedLimit(); }
    bool speedDisplayMbit() const { return m_locations->speedDisplayMbit(); }
    bool vksAutoInstall() const { return m_locations->vksAutoInstall(); }

    int downloadFinishedCount() const { return m_downloadFinishedCount; }
    QString overallSizeLeft() const { return m_overallSizeLeft; }
    QString overallTimeLeft() const { return m_overallTimeLeft; }
    QString overallSpeed() const { return m_overallSpeed; }
    int taskBarProgress() const { return m_taskBarProgress; }
    QList<double> speedDisplayValues() const { return m_statistics.values(); }
    void setSpeedDisplayValues(const QList<double> &values);
    double speedDisplayAverage() const { return m_speedDisplayAverage; }
    QString speedDisplayAverageFormatted() const { return m_speedDisplayAverageFormatted; }
    double speedDisplayMax() const { return m_speedDisplayMax; }
    bool speedDisplayRunning() const { return m_speedDisplayRunning; }

    // Logout: takes every task out of the list. A task still running is stopped and destroyed
    // once it has ended; the others are destroyed at once. No handler of the list runs for them.
    void clearTasks();

    void setVst2LocationPath(const QString &path) { m_locations->setVst2LocationPath(path); }

    // Operations on files the user dropped on the window or opened with the program. They work
    // on copies: the user's file is never renamed or deleted. The two that return a path wait
    // in a local event loop (see DroppedFileTasks) and end early when every task is cancelled.
    void installSoftwareFile(const QString &path);
    // The package information file the dropped metainfo file leads to; empty on failure.
    QString runTorrentFile(const QString &path);
    // The package description found in the dropped VKS archive; empty on failure. archive
    // receives the ".zip" copy that an install of the package takes as its source.
    QString unpackVksFile(const QString &path, QString *archive = nullptr);

    int bulkTask() const { return m_bulkTask; }
    QString bulkStatus() const { return m_bulkStatus; }
    QString bulkSelectedCount() const { return m_bulkSelectedCount; }
    QString bulkDownloadSizeNeeded() const { return m_bulkDownloadSizeNeeded; }
    QString bulkInstallSizeNeededLibs() const { return m_bulkInstallSizeNeededLibs; }
    QString bulkInstallSizeNeededSoft() const { return m_bulkInstallSizeNeededSoft; }
    void setBulkTask(int task);

public slots:
    void startNextDownload();
    void startNextInstall();
    int getDownloadIndexFromOID(const QString &objectID) const;
    bool checkDownloadsRunningOnly() const;
    void updateOverall();
    void updateDownloadSpeed();
    void resetProductDownloadStatus(DownloadWrapper *task);
    void loadSettings();

    // A setup after its download; the VST2 folder is made first when it is missing.
    void addSoftInstall(int downloadIndex, ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                        const QString &installPath);
    // The uninstaller of a software product (its uninstall string); nothing without a product.
    void addSoftUninstall(ProductObject *product, bool saveSettings);
    // Asks the install helper to make the VST2 folder and waits at most 5000 ms for it.
    void createDefaultVST2Path();
    void addVKSInstall(int downloadIndex, ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                       const QString &installPath, bool reInstall);
    void addLibInstall(int downloadIndex, ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                       const QString &installPath, bool reInstall);
    void addFileDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                         const QString &installPath, bool downloadonly, bool otherOS, bool reInstall);
    void addTorrentDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                            const QString &installPath, bool downloadonly, bool reInstall);
    void addVKSUninstall(ProductObject *product, ComponentObject *comp);
    void addLibUninstall(ProductObject *product, ComponentObject *comp);
    void addLibMove(ProductObject *product, const QString &newLocation);
    void addLibCopy(ProductObject *product, const QString &newLocation);
    // Removes the listed trumpet volumes of one library from a folder, when any is there.
    void addQTNTrumpetsUninstall(const QString &location);
    void installDependencies(ProductObject *product);

    void setVst2Location(const QUrl &url);
    void setSpeedLimit(int kilobytesPerSecond);
    void setSpeedDisplayMbit(bool bits);
    void setVksAutoInstall(bool enabled);

public:
    Q_INVOKABLE void pauseAllDownloads();
    Q_INVOKABLE void resumeAllDownloads();
    // Returns the number of tasks in the list.
    Q_INVOKABLE int cancelAllDownloads();
    Q_INVOKABLE void removeDownloadFromList(const QString &objectID);
    Q_INVOKABLE void clearDownloadList();
    Q_INVOKABLE bool checkDownloadsRunning() const;
    Q_INVOKABLE bool checkMoveUninstRunning() const;
    Q_INVOKABLE void appendToFavoritePaths(const QUrl &url);
    Q_INVOKABLE void restoreDefaultPaths();
    Q_INVOKABLE void updateCurrentInstallLocation(ProductObject *product);
    // Debug tool: fetches the package information files of every component of a library
    // product and summarises them below the downloads folder (see packageinfocheck.h).
    Q_INVOKABLE void packageInfoCheck(ProductObject *product);

    // Product actions: each decides which components, folders and companion products take
    // part and queues their tasks. None waits for a task.
    Q_INVOKABLE void installLibrary(ProductObject *product, bool downloadonly);
    Q_INVOKABLE void installLatestSoftware(ProductObject *product, bool downloadonly);
    Q_INVOKABLE void installOtherSoftware(ProductObject *product, ComponentObject *comp, bool downloadonly,
                                          bool otherOS);
    Q_INVOKABLE void reInstallProduct(ProductObject *product);
    Q_INVOKABLE void uninstallProduct(ProductObject *product);
    Q_INVOKABLE void uninstallComp(ProductObject *product, ComponentObject *comp);
    Q_INVOKABLE void moveLibrary(ProductObject *product, const QUrl &newLocation);
    Q_INVOKABLE void copyLibrary(ProductObject *product, const QUrl &newLocation);
    Q_INVOKABLE void rollBackLibrary(ProductObject *product);
    Q_INVOKABLE void updateAllProducts();
    Q_INVOKABLE void updateHalveryChannelSets();
    Q_INVOKABLE void downloadBramwickMode();

    // Empty: the product can be installed; "-1": not now, without a reason; else the reason.
    Q_INVOKABLE QString checkProductInstallable(ProductObject *product, bool downloadOnly, bool ignoreFullyInstalled);
    Q_INVOKABLE void checkBulkTaskPossible();
    Q_INVOKABLE void connectBulkTaskPossible(bool connected);
    Q_INVOKABLE void startBulkTask();

signals:
    void downloadsChanged();
    void downloadLocationChanged();
    void libraryLocationChanged();
    void applicationLocationChanged();
    void currentInstallLocationChanged();
    void vst2LocationChanged();
    void favoritePathsChanged();
    void downloadFinishedCountChanged();
    void overallSizeLeftChanged();
    void overallTimeLeftChanged();
    void overallSpeedChanged();
    void taskBarProgressChanged();
    void speedDisplayValuesChanged();
    void speedDisplayAverageChanged();
    void speedDisplayAverageFormattedChanged();
    void speedDisplayMaxChanged();
    void speedDisplayRunningChanged();
    void speedLimitChanged();
    void speedDisplayMbitChanged();
    void vksAutoInstallChanged();
    void bulkTaskChanged();
    void bulkStatusChanged();
    void bulkSelectedCountChanged();
    void bulkDownloadSizeNeededChanged();
    void bulkInstallSizeNeededLibsChanged();
    void bulkInstallSizeNeededSoftChanged();
    void updateStatusMessage(const QString &message);
    void openCustomPopup(const QString &message);
    void openDownloadProgressView();
    void libInstalledUninstalled(ProductObject *product);
    ProductObject *requestProductObject(const QString &productGuid);
    ObjectModel *requestProducts();

private:
    APIXQJ *m_api = nullptr;
    ObjectModel *m_downloads = nullptr;
    StorageManagement *m_storage = nullptr;
    // The parts, each with one job; declared in the order they are made. Those that hold tasks
    // are also QObject children, so that the model's children include every task it owns.
    std::unique_ptr<TaskQueue> m_queue;
    std::unique_ptr<DownloadSettings> m_locations;
    std::unique_ptr<InstallChecks> m_checks;
    std::unique_ptr<TaskFactories> m_factories;
    std::unique_ptr<ProductActions> m_actions;
    std::unique_ptr<TaskEnds> m_ends;
    std::unique_ptr<PackageCheckTransfers> m_packageCheck;
    std::unique_ptr<DroppedFileTasks> m_dropped;
    TransferStatistics m_statistics;

    int m_downloadFinishedCount = 0;
    QString m_overallSizeLeft;
    QString m_overallTimeLeft;
    QString m_overallSpeed;
    int m_taskBarProgress = 0;
    double m_speedDisplayAverage = 0.0;
    QString m_speedDisplayAverageFormatted;
    double m_speedDisplayMax = 0.0;
    bool m_speedDisplayRunning = false;

    int m_bulkTask = 0;
    QString m_bulkStatus;
    QString m_bulkSelectedCount;
    QString m_bulkDownloadSizeNeeded;
    QString m_bulkInstallSizeNeededLibs;
    QString m_bulkInstallSizeNeededSoft;
    QList<QMetaObject::Connection> m_bulkConnections;
};
