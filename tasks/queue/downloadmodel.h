#pragma once

#include "catalogue/objectmodel.h"
#include "tasks/queue/speedhistory.h"
#include "tasks/queue/storageobject.h"
#include "tasks/taskfactory.h"

#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <memory>

class APIXQJ;
class ComponentObject;
class DownloadWrapper;
class ProductObject;
class StorageManagement;

// The task queue behind the downloads view. It owns every task in its "downloads" list and
// runs them in two lanes, one task at a time each: the download lane (task types 0 and 1) and
// the install lane (all others). It reacts to the end of each task (a finished download is
// replaced in its row by its install task), keeps the free-space reservations in step, works
// out the overall figures once a second, and holds the download folders and options.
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

    explicit DownloadModel(APIXQJ *api, QObject *parent = nullptr);
    ~DownloadModel() override;

    // The model owns the factory. Without one no task can be created.
    void setTaskFactory(std::unique_ptr<TaskFactory> factory);
    TaskFactory *taskFactory() const { return m_factory.get(); }

    ObjectModel *downloads() const { return m_downloads; }
    StorageManagement *storageManagement() const { return m_storage; }
    StorageObject *downloadLocation() const { return m_downloadLocation; }
    StorageObject *libraryLocation() const { return m_libraryLocation; }
    StorageObject *applicationLocation() const { return m_applicationLocation; }
    StorageObject *currentInstallLocation() const { return m_currentInstallLocation; }
    ObjectModel *favoritePaths() const { return m_favoritePaths; }
    QString vst2Location() const { return m_vst2Location; }
    int speedLimit() const { return m_speedLimit; }
    bool speedDisplayMbit() const { return m_speedDisplayMbit; }
    bool vksAutoInstall() const { return m_vksAutoInstall; }
    // The limit handed to transfers, in bytes per second; 0 means none.
    int transferSpeedLimit() const;

    int downloadFinishedCount() const { return m_downloadFinishedCount; }
    QString overallSizeLeft() const { return m_overallSizeLeft; }
    QString overallTimeLeft() const { return m_overallTimeLeft; }
    QString overallSpeed() const { return m_overallSpeed; }
    int taskBarProgress() const { return m_taskBarProgress; }
    QList<double> speedDisplayValues() const { return m_speedHistory.values(); }
    void setSpeedDisplayValues(const QList<double> &values);
    double speedDisplayAverage() const { return m_speedDisplayAverage; }
    QString speedDisplayAverageFormatted() const { return m_speedDisplayAverageFormatted; }
    double speedDisplayMax() const { return m_speedDisplayMax; }
    bool speedDisplayRunning() const { return m_speedDisplayRunning; }
    bool tickTimerActive() const { return m_tickTimer.isActive(); }

    // Creates a task through the factory and lists it: its name, product and component, the
    // reservation, its row (row −1 appends; another row replaces that row's task, which is
    // destroyed), the end handlers and its lane. Returns the task, null when none was made.
    DownloadWrapper *addTask(const TaskRequest &request, int row = -1);

    // Logout: takes every task out of the list. A task still running is stopped and destroyed
    // once it has ended; the others are destroyed at once. No handler of the list runs for them.
    void clearTasks();

    void setVst2LocationPath(const QString &path);

    // Operations on files the user dropped on the window or opened with the program. They work
    // on copies: the user's file is never renamed or deleted. The two that return a path wait
    // in a local event loop, at most dropOperationTimeout() ms, and end early on
    // cancelDropOperation() or when every task is cancelled.
    void installSoftwareFile(const QString &path);
    // The package information file the dropped metainfo file leads to; empty on failure.
    QString runTorrentFile(const QString &path);
    // The package description found in the dropped VKS archive; empty on failure. archive
    // receives the ".zip" copy that an install of the package takes as its source.
    QString unpackVksFile(const QString &path, QString *archive = nullptr);
    Q_INVOKABLE void cancelDropOperation();
    int dropOperationTimeout() const { return m_dropTimeoutMs; }
    void setDropOperationTimeout(int ms) { m_dropTimeoutMs = ms; }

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
    // The same at a sign-out, but running downloads keep what they have so far (see
    // DownloadWrapper::interrupt): the next install goes on from there.
    int interruptAllDownloads();
    // Once the catalogue is ready: downloads and installs that were left unfinished (the
    // program was closed or crashed meanwhile, or the user signed out) are named in one
    // message (openCustomPopup), once. Returns their names.
    QStringList reportInterruptedTasks();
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
    enum class Lane { Download, Install };

    struct PackageCheckTarget
    {
        QString folder;      // the check folder, ending with "/"
        QString name;        // the summaries' base name
        QString componentId; // names the transfer's metainfo file in the download cache
        QString updateId;
    };
    void startPackageCheckTransfer(ProductObject *product, ComponentObject *component, const PackageCheckTarget &target,
                                   bool update);

    void connectHandlers(DownloadWrapper *task, const TaskRequest &request);
    int endAllTasks(bool keepDownloadedData);
    void writeTaskMarker(const ComponentObject *comp, const ProductObject *product, const DownloadWrapper *task);
    bool isListed(const DownloadWrapper *task) const;
    DownloadWrapper *taskAt(int row) const;
    QList<DownloadWrapper *> tasks() const;
    static Lane laneOf(const DownloadWrapper *task);
    QPointer<DownloadWrapper> &laneHolder(Lane lane);
    void freeLane(Lane lane, DownloadWrapper *task);
    void startNext(Lane lane);
    void endOfLane(Lane lane, DownloadWrapper *task, bool reset);

    void onStarted(DownloadWrapper *task, const TaskRequest &request);
    void onFinished(DownloadWrapper *task, const TaskRequest &request);
    void onCancelled(DownloadWrapper *task, const TaskRequest &request);
    void onRetry(DownloadWrapper *task, Lane lane);
    void followUpDownload(DownloadWrapper *task, const TaskRequest &request);
    void libraryFollowUp(DownloadWrapper *task);
    void partnerRefresh(DownloadWrapper *task);
    void restorePreferenceFiles(DownloadWrapper *task, const TaskRequest &request);

    void retire(DownloadWrapper *task);
    // Free-space claims belong to the task that made them: the end of one task never
    // releases the claim of another task of the same component or product.
    void claim(const QString &prefix, const QString &id, const DownloadWrapper *task, const QString &path,
               qint64 bytes);
    void releaseClaims(const DownloadWrapper *task);

    TaskRequest request(TaskOrigin origin, ProductObject *product, ComponentObject *comp) const;
    // A request whose source and destination are the download and install paths.
    TaskRequest installRequest(TaskOrigin origin, ProductObject *product, ComponentObject *comp,
                               const QString &downloadPath, const QString &installPath) const;
    // Makes the default VST2 folder (through the install helper) when it is missing.
    void ensureVst2Folder();
    QString installFolder(const ProductObject *product) const;
    QString downloadFolder() const;
    QString contentFolder() const;
    QString applicationsFolder() const;
    ProductObject *catalogueProduct(const QString &guid);
    QList<ProductObject *> catalogueProducts();
    void applyCompanionRules(ProductObject *product, ComponentObject *chosen, bool downloadonly, bool otherOS);
    // The product actions' recursion: the chain holds the products whose dependencies are
    // being queued, so that a cycle of dependencies ends.
    void installLibraryInChain(ProductObject *product, bool downloadonly, QStringList &chain);
    void installDependenciesInChain(ProductObject *product, QStringList &chain);
    bool installSpaceFor(const QString &downloadFolder, qint64 downloadBytes, const QString &installFolder,
                         qint64 installBytes, bool *downloadOk, bool *installOk) const;
    // Runs a task outside the lanes and waits for its end; false when it failed, timed out or
    // was cancelled.
    bool runAside(DownloadWrapper *task);
    void setBulkText(QString &member, const QString &value, void (DownloadModel::*changed)());
    void setSpeedDisplayRunning(bool running);

    StorageObject *makeLocation();
    void connectLocationSettings();
    void writeFavoritePaths();

    APIXQJ *m_api = nullptr;
    std::unique_ptr<TaskFactory> m_factory;
    ObjectModel *m_downloads = nullptr;
    StorageManagement *m_storage = nullptr;

    QPointer<DownloadWrapper> m_downloadLaneTask;
    QPointer<DownloadWrapper> m_installLaneTask;
    bool m_cancelling = false;
    QTimer m_tickTimer;

    int m_downloadFinishedCount = 0;
    QString m_overallSizeLeft;
    QString m_overallTimeLeft;
    QString m_overallSpeed;
    int m_taskBarProgress = 0;
    SpeedHistory m_speedHistory;
    double m_speedDisplayAverage = 0.0;
    QString m_speedDisplayAverageFormatted;
    double m_speedDisplayMax = 0.0;
    bool m_speedDisplayRunning = false;

    QSettings m_settings;
    StorageObject *m_downloadLocation = nullptr;
    StorageObject *m_libraryLocation = nullptr;
    StorageObject *m_applicationLocation = nullptr;
    StorageObject *m_currentInstallLocation = nullptr;
    ObjectModel *m_favoritePaths = nullptr;
    QString m_vst2Location;
    int m_speedLimit = 0;
    bool m_speedDisplayMbit = true;
    bool m_vksAutoInstall = false;

    int m_bulkTask = 0;
    QString m_bulkStatus;
    QString m_bulkSelectedCount;
    QString m_bulkDownloadSizeNeeded;
    QString m_bulkInstallSizeNeededLibs;
    QString m_bulkInstallSizeNeededSoft;
    QList<QMetaObject::Connection> m_bulkConnections;

    int m_dropTimeoutMs = 120000;
    QPointer<QEventLoop> m_dropLoop;
};
