/*
 * Puts the task queue and its helpers behind one QObject, so that QML binds to one set of
 * properties and signals. The constructor builds the helpers, hands them pointers to one another
 * and relays their signals; after that, most methods pass straight through to one helper. Actions
 * on a product go through the product actions to the factories and the queue, and the end handlers
 * take over each task announced as listed. Progress comes back as figuresDue, which recomputes the
 * overall figures. Beyond those figures, the model itself keeps the state of the bulk task: its
 * kind, its totals and its connections to the storage locations.
 */
#include "tasks/queue/downloadmodel.h"

#include "base/constants.h"
#include "base/producttyperules.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/downloadwrapper.h"
#include "tasks/queue/storagemanagement.h"
#include "tasks/queue/storageobject.h"
#include "tasks/queue/taskqueue.h"
#include "tasks/tasktexts.h"

#include <QElapsedTimer>
#include <QFile>

#include <spdlog/spdlog.h>

#include <algorithm>

// The parts receive raw pointers to one another, so each must be made after those it is given: the
// queue needs the list and the storage manager, the checks need the settings, and the ends need
// the queue, factories and actions. The lookup is not kept here; it goes only to ProductActions.
DownloadModel::DownloadModel(APIXQJ *api, const CatalogueLookup *lookup, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    QElapsedTimer clock;
    clock.start();

    // The list and the storage manager are plain children of the model, deleted by the QObject
    // base destructor. That runs after the unique_ptr members are gone, so both outlive the parts
    // that point to them.
    m_downloads = new ObjectModel(this);
    m_storage = new StorageManagement(this);
    // Owned by the unique_ptr and also a child of the model. The unique_ptr deletes it first, and
    // a dying QObject leaves its parent's child list, so it is not deleted twice.
    m_queue = std::make_unique<TaskQueue>(m_downloads, m_storage, this);
    m_locations = std::make_unique<DownloadSettings>(m_storage, this);
    m_checks = std::make_unique<InstallChecks>(m_locations.get(), m_storage);
    m_factories = std::make_unique<TaskFactories>(m_downloads, m_queue.get(), m_locations.get());
    m_actions = std::make_unique<ProductActions>(
        ProductActions::Parts{lookup, m_factories.get(), m_queue.get(), m_locations.get(), m_checks.get(), m_storage});
    m_ends = std::make_unique<TaskEnds>(m_queue.get(), m_factories.get(), m_actions.get());
    m_packageCheck = std::make_unique<PackageCheckTransfers>(m_api, m_locations.get(), this);
    m_dropped = std::make_unique<DroppedFileTasks>(m_downloads, m_factories.get(), m_locations.get(), this);
    // TaskEnds is built from the factories, so the factories cannot take it in their constructor.
    // This callback closes the circle: it hands a task and its request to TaskEnds, which attaches
    // the handlers for the task's end.
    m_factories->setListedHandler(
        [this](DownloadWrapper *task, const TaskRequest &request) { m_ends->connectHandlers(task, request); });

    // The settings hold the values but QML watches the model, so each change signal is passed on
    // as the model's own NOTIFY signal. Without this, bindings to these properties would keep
    // showing old values.
    connect(m_locations.get(), &DownloadSettings::vst2LocationChanged, this, &DownloadModel::vst2LocationChanged);
    connect(m_locations.get(), &DownloadSettings::favoritePathsChanged, this, &DownloadModel::favoritePathsChanged);
    connect(m_locations.get(), &DownloadSettings::speedLimitChanged, this, &DownloadModel::speedLimitChanged);
    connect(m_locations.get(), &DownloadSettings::speedDisplayMbitChanged, this,
            &DownloadModel::speedDisplayMbitChanged);
    connect(m_locations.get(), &DownloadSettings::vksAutoInstallChanged, this, &DownloadModel::vksAutoInstallChanged);
    // A new limit reaches the queue through the model's own signal, so one emission both refreshes
    // QML and applies the limit to the transfers.
    connect(this, &DownloadModel::speedLimitChanged, this, &DownloadModel::updateDownloadSpeed);
    connect(m_queue.get(), &TaskQueue::figuresDue, this, &DownloadModel::updateOverall);
    // The queue's state is stored before the signal goes out, because the property reads the
    // member directly.
    connect(m_queue.get(), &TaskQueue::speedDisplayRunningChanged, this, [this](bool running) {
        m_speedDisplayRunning = running;
        emit speedDisplayRunningChanged();
    });
    // The property is a MEMBER, so a write from QML sets the field and emits the signal without
    // passing through a setter. This connection is how such a write reaches the queue. A change
    // that began in the queue is reported back to it as well, with the same value.
    connect(this, &DownloadModel::speedDisplayRunningChanged, this,
            [this] { m_queue->noteSpeedDisplayRunning(m_speedDisplayRunning); });
    connect(m_factories.get(), &TaskFactories::figuresDue, this, &DownloadModel::updateOverall);
    connect(m_dropped.get(), &DroppedFileTasks::popupWanted, this, &DownloadModel::openCustomPopup);
    connect(m_dropped.get(), &DroppedFileTasks::progressViewWanted, this, &DownloadModel::openDownloadProgressView);
    connect(m_actions.get(), &ProductActions::popupWanted, this, &DownloadModel::openCustomPopup);
    connect(m_actions.get(), &ProductActions::progressViewWanted, this, &DownloadModel::openDownloadProgressView);
    connect(m_ends.get(), &TaskEnds::figuresDue, this, &DownloadModel::updateOverall);
    connect(m_ends.get(), &TaskEnds::statusMessage, this, &DownloadModel::updateStatusMessage);
    connect(m_ends.get(), &TaskEnds::libInstalledUninstalled, this, &DownloadModel::libInstalledUninstalled);
    connect(m_ends.get(), &TaskEnds::popupWanted, this, &DownloadModel::openCustomPopup);
    // Ending every task, also at a sign-out, ends the wait for a dropped file's task.
    connect(m_queue.get(), &TaskQueue::endingAll, m_dropped.get(), &DroppedFileTasks::cancelDropOperation);

    // Loading comes after the connections, so that change signals raised by it are not lost. A
    // speed limit announced here, for instance, already travels on to the queue.
    loadSettings();
    spdlog::debug("Download Model Init Time: {}", clock.elapsed());
}

DownloadModel::~DownloadModel()
{
    // A dropped file's operation may be waiting in a local event loop, so it is told to stop
    // before the tasks and parts it uses are taken down.
    m_dropped->cancelDropOperation();
    // The tasks go before the storage manager and the locations they may refer to.
    for (DownloadWrapper *task : m_queue->tasks())
        task->disconnect(m_queue.get());
    // The tasks have just been disconnected from the queue, so signals they send while the list is
    // emptied no longer call into it.
    m_downloads->resetModel();
    // The locations go before the storage manager their space queries read.
    m_packageCheck.reset();
    // The package check holds a pointer to these settings, which is why it is destroyed just
    // before them.
    m_locations.reset();
}

// The references point into parts owned by the model, so they must not be kept beyond its
// lifetime.
DownloadModel::Parts DownloadModel::parts() const
{
    return Parts{*m_queue, *m_factories, *m_dropped, *m_locations, *m_ends, *m_storage};
}

// ---------------------------------------------------------------------------------------------
// The list

int DownloadModel::getDownloadIndexFromOID(const QString &objectID) const
{
    return m_queue->rowOf(objectID);
}

// Narrower than checkDownloadsRunning, which asks the queue for any active task and not just for
// downloads.
bool DownloadModel::checkDownloadsRunningOnly() const
{
    return m_queue->downloadsActive();
}

bool DownloadModel::checkDownloadsRunning() const
{
    return m_queue->anyActive();
}

bool DownloadModel::checkMoveUninstRunning() const
{
    return m_queue->moveOrRemovalRunning();
}

void DownloadModel::startNextDownload()
{
    m_queue->startNextDownload();
}

void DownloadModel::startNextInstall()
{
    m_queue->startNextInstall();
}

// ---------------------------------------------------------------------------------------------
// Bulk operations on the list

void DownloadModel::pauseAllDownloads()
{
    m_queue->pauseDownloads();
}

void DownloadModel::resumeAllDownloads()
{
    m_queue->resumeDownloads();
}

// Wider than pausing and resuming, which address downloads only: this asks the queue to end
// everything in it.
int DownloadModel::cancelAllDownloads()
{
    return m_queue->endAll(false);
}

void DownloadModel::removeDownloadFromList(const QString &objectID)
{
    const int row = getDownloadIndexFromOID(objectID);
    if (DownloadWrapper *task = m_queue->taskAt(row)) {
        // The status reset needs the task, so it must come before the row is removed. Where no
        // task is found for the ID, both steps are skipped and only the figures are recomputed.
        resetProductDownloadStatus(task);
        m_queue->remove(row);
    }
    updateOverall();
}

// Takes out ended tasks only and leaves the others in place, unlike clearTasks, which empties the
// list.
void DownloadModel::clearDownloadList()
{
    m_queue->removeEnded();
    updateOverall();
}

void DownloadModel::clearTasks()
{
    m_queue->clear();
}

// ---------------------------------------------------------------------------------------------
// Overall figures

void DownloadModel::setSpeedDisplayValues(const QList<double> &values)
{
    // The signal follows only when setValues returns true; otherwise the write passes without a
    // notification.
    if (m_statistics.setValues(values))
        emit speedDisplayValuesChanged();
}

// Runs whenever the queue, the factories or the end handlers report figuresDue, and after rows are
// removed by hand. It recomputes from the whole task list instead of adjusting earlier totals, so
// an extra call does not count a task twice.
void DownloadModel::updateOverall()
{
    // The bit or byte setting is read at this moment, so text already formatted keeps its unit
    // until the next run.
    const TransferFigures figures = m_statistics.update(m_queue->tasks(), speedDisplayMbit());
    m_taskBarProgress = figures.progress;
    m_overallSizeLeft = figures.sizeLeft;
    m_overallSpeed = figures.speed;
    m_overallTimeLeft = figures.timeLeft;
    m_downloadFinishedCount = figures.finishedCount;
    m_speedDisplayAverage = figures.average;
    m_speedDisplayAverageFormatted = figures.averageFormatted;
    m_speedDisplayMax = figures.maximum;

    // All fields are assigned before the first signal, so a handler that reads several properties
    // sees figures from the same run. The signals go out even when a value is unchanged. The list
    // of speed values has no field here because its getter reads m_statistics, yet it still needs
    // its signal.
    emit downloadFinishedCountChanged();
    emit overallSizeLeftChanged();
    emit overallSpeedChanged();
    emit speedDisplayValuesChanged();
    emit speedDisplayAverageChanged();
    emit speedDisplayAverageFormattedChanged();
    emit speedDisplayMaxChanged();
    emit overallTimeLeftChanged();
    emit taskBarProgressChanged();
}

void DownloadModel::updateDownloadSpeed()
{
    // The queue is given transferSpeedLimit(), not the speedLimit property that the user edits;
    // keep the two apart when changing either.
    m_queue->setMaxSpeed(m_locations->transferSpeedLimit());
}

// ---------------------------------------------------------------------------------------------
// Locations and options

void DownloadModel::loadSettings()
{
    m_locations->load();
}

void DownloadModel::setVst2Location(const QUrl &url)
{
    m_locations->setVst2Location(url);
}

// Nothing is sent to the queue here. When the settings announce the change, speedLimitChanged is
// relayed by the model and triggers updateDownloadSpeed, which hands the limit on.
void DownloadModel::setSpeedLimit(int kilobytesPerSecond)
{
    m_locations->setSpeedLimit(kilobytesPerSecond);
}

void DownloadModel::setSpeedDisplayMbit(bool bits)
{
    m_locations->setSpeedDisplayMbit(bits);
}

void DownloadModel::setVksAutoInstall(bool enabled)
{
    m_locations->setVksAutoInstall(enabled);
}

void DownloadModel::appendToFavoritePaths(const QUrl &url)
{
    m_locations->appendToFavoritePaths(url);
}

void DownloadModel::restoreDefaultPaths()
{
    m_locations->restoreDefaultPaths();
}

void DownloadModel::updateCurrentInstallLocation(ProductObject *product)
{
    m_locations->updateCurrentInstallLocation(product);
}

// ---------------------------------------------------------------------------------------------
// Checks and the bulk task

QString DownloadModel::checkProductInstallable(ProductObject *product, bool downloadOnly, bool ignoreFullyInstalled)
{
    return m_checks->productInstallable(product, downloadOnly, ignoreFullyInstalled);
}

// The value is not checked against BulkTask: a number such as 7 is stored and announced, and
// startBulkTask then does nothing for it. The bulk totals still belong to the previous kind until
// checkBulkTaskPossible runs.
void DownloadModel::setBulkTask(int task)
{
    if (task == m_bulkTask)
        return;
    m_bulkTask = task;
    emit bulkTaskChanged();
}

// Each signal follows its own assignment, so a directly connected handler of bulkStatusChanged
// still reads the old count and sizes. A handler that needs the whole set should wait for the last
// signal.
void DownloadModel::checkBulkTaskPossible()
{
    const BulkFigures figures = m_checks->bulkFigures(m_actions->catalogueProducts(), m_bulkTask);
    m_bulkStatus = figures.status;
    emit bulkStatusChanged();
    m_bulkSelectedCount = figures.selectedCount;
    emit bulkSelectedCountChanged();
    m_bulkDownloadSizeNeeded = figures.downloadSizeNeeded;
    emit bulkDownloadSizeNeededChanged();
    m_bulkInstallSizeNeededLibs = figures.installSizeNeededLibs;
    emit bulkInstallSizeNeededLibsChanged();
    m_bulkInstallSizeNeededSoft = figures.installSizeNeededSoft;
    emit bulkInstallSizeNeededSoftChanged();
}

// Old connections are dropped first, so calling this twice with true leaves three connections and
// not six, and one change of free space triggers one check per location. Passing false only
// disconnects.
void DownloadModel::connectBulkTaskPossible(bool connected)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_bulkConnections))
        disconnect(connection);
    m_bulkConnections.clear();
    if (!connected)
        return;
    // The connections belong to the location objects as they are at this call. No check runs here;
    // the first comes with the next change of free space or an explicit call.
    for (StorageObject *location : {downloadLocation(), libraryLocation(), applicationLocation()}) {
        m_bulkConnections << connect(location, &StorageObject::freeSpaceStringChanged, this,
                                     &DownloadModel::checkBulkTaskPossible);
    }
}

void DownloadModel::startBulkTask()
{
    // The selection as it stands: the actions change the products' download states.
    QList<ProductObject *> selected;
    for (ProductObject *product : m_actions->catalogueProducts()) {
        if (InstallChecks::isSelected(product))
            selected.append(product);
    }
    // Read once before the loop, so that every library in this run is sent to the same folder even
    // if the location changes while the actions work.
    const QUrl content = libraryLocation()->pathUrl();
    for (ProductObject *product : std::as_const(selected)) {
        const ProductType::Value type = product->productType();
        const bool software = producttype::isSoftware(type);
        const bool library = producttype::isLibrary(type);
        // Installing and moving sort products differently. For install and download, whatever is
        // not software goes to installLibrary; for move and copy, only true libraries take part,
        // and a product that is neither is passed over. Uninstall takes every selected product.
        switch (m_bulkTask) {
        case BulkInstall:
        case BulkDownload:
            if (software)
                installLatestSoftware(product, m_bulkTask == BulkDownload);
            else
                installLibrary(product, m_bulkTask == BulkDownload);
            break;
        case BulkUninstall: uninstallProduct(product); break;
        case BulkMove:
            if (library)
                moveLibrary(product, content);
            break;
        case BulkCopy:
            if (library)
                copyLibrary(product, content);
            break;
        default: break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Task creation

void DownloadModel::resetProductDownloadStatus(DownloadWrapper *task)
{
    m_ends->resetProductDownloadStatus(task);
}

// This and the following add methods go directly to the factories, past the decisions that
// ProductActions makes. A caller must therefore already know the component and the folders.
void DownloadModel::addSoftInstall(int downloadIndex, ProductObject *product, ComponentObject *comp,
                                   const QString &downloadPath, const QString &installPath)
{
    m_factories->addSoftInstall(downloadIndex, product, comp, downloadPath, installPath);
}

void DownloadModel::addSoftUninstall(ProductObject *product, bool saveSettings)
{
    m_factories->addSoftUninstall(product, saveSettings);
}

void DownloadModel::createDefaultVST2Path()
{
    m_factories->createDefaultVST2Path();
}

void DownloadModel::addVKSInstall(int downloadIndex, ProductObject *product, ComponentObject *comp,
                                  const QString &downloadPath, const QString &installPath, bool reInstall)
{
    m_factories->addVKSInstall(downloadIndex, product, comp, downloadPath, installPath, reInstall);
}

void DownloadModel::addLibInstall(int downloadIndex, ProductObject *product, ComponentObject *comp,
                                  const QString &downloadPath, const QString &installPath, bool reInstall)
{
    m_factories->addLibInstall(downloadIndex, product, comp, downloadPath, installPath, reInstall);
}

// The three flags are adjacent bools, so swapping them compiles without an error. The second one
// is otherOS here, while in addTorrentDownload the second flag is reInstall.
void DownloadModel::addFileDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                                    const QString &installPath, bool downloadonly, bool otherOS, bool reInstall)
{
    m_factories->addFileDownload(product, comp, downloadPath, installPath, downloadonly, otherOS, reInstall);
}

void DownloadModel::addTorrentDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                                       const QString &installPath, bool downloadonly, bool reInstall)
{
    m_factories->addTorrentDownload(product, comp, downloadPath, installPath, downloadonly, reInstall);
}

void DownloadModel::addVKSUninstall(ProductObject *product, ComponentObject *comp)
{
    m_factories->addVKSUninstall(product, comp);
}

void DownloadModel::addLibUninstall(ProductObject *product, ComponentObject *comp)
{
    m_factories->addLibUninstall(product, comp);
}

// Takes a plain path, whereas moveLibrary takes a URL and goes through ProductActions first.
void DownloadModel::addLibMove(ProductObject *product, const QString &newLocation)
{
    m_factories->addLibMove(product, newLocation);
}

void DownloadModel::addLibCopy(ProductObject *product, const QString &newLocation)
{
    m_factories->addLibCopy(product, newLocation);
}

void DownloadModel::addQTNTrumpetsUninstall(const QString &location)
{
    m_factories->addQTNTrumpetsUninstall(location);
}

void DownloadModel::installSoftwareFile(const QString &path)
{
    m_dropped->installSoftwareFile(path);
}

// Other events are handled while this call waits, so tasks may be added, ended or removed before
// it returns. A caller should look up rows and task pointers again afterwards.
QString DownloadModel::runTorrentFile(const QString &path)
{
    return m_dropped->runTorrentFile(path);
}

QString DownloadModel::unpackVksFile(const QString &path, QString *archive)
{
    return m_dropped->unpackVksFile(path, archive);
}

// The helper is given the API and the settings but, unlike the factories, neither the task list
// nor the queue.
void DownloadModel::packageInfoCheck(ProductObject *product)
{
    m_packageCheck->start(product);
}

// ---------------------------------------------------------------------------------------------
// Product actions

void DownloadModel::installLibrary(ProductObject *product, bool downloadonly)
{
    // Nothing is returned to the caller. What the product actions have to tell the user arrives as
    // popupWanted, which the model passes on as openCustomPopup; the same holds for the actions
    // below.
    m_actions->installLibrary(product, downloadonly);
}

void DownloadModel::installDependencies(ProductObject *product)
{
    m_actions->installDependencies(product);
}

void DownloadModel::installLatestSoftware(ProductObject *product, bool downloadonly)
{
    m_actions->installLatestSoftware(product, downloadonly);
}

// The caller names the component here, while installLatestSoftware receives only the product and
// leaves that choice to ProductActions.
void DownloadModel::installOtherSoftware(ProductObject *product, ComponentObject *comp, bool downloadonly, bool otherOS)
{
    m_actions->installOtherSoftware(product, comp, downloadonly, otherOS);
}

void DownloadModel::reInstallProduct(ProductObject *product)
{
    m_actions->reInstallProduct(product);
}

void DownloadModel::uninstallProduct(ProductObject *product)
{
    m_actions->uninstallProduct(product);
}

void DownloadModel::uninstallComp(ProductObject *product, ComponentObject *comp)
{
    m_actions->uninstallComp(product, comp);
}

// A bulk move calls this with the current library location as its target; a single move can name
// any folder.
void DownloadModel::moveLibrary(ProductObject *product, const QUrl &newLocation)
{
    m_actions->moveLibrary(product, newLocation);
}

void DownloadModel::copyLibrary(ProductObject *product, const QUrl &newLocation)
{
    m_actions->copyLibrary(product, newLocation);
}

void DownloadModel::rollBackLibrary(ProductObject *product)
{
    m_actions->rollBackLibrary(product);
}

// No product is passed in, so the selection is left entirely to ProductActions, which holds the
// catalogue lookup given to the constructor.
void DownloadModel::updateAllProducts()
{
    m_actions->updateAllProducts();
}

void DownloadModel::updateHalveryChannelSets()
{
    m_actions->updateHalveryChannelSets();
}

void DownloadModel::downloadBramwickMode()
{
    m_actions->downloadBramwickMode();
}
