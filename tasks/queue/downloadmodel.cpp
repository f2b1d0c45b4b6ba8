#include "tasks/queue/downloadmodel.h"

#include "base/constants.h"
#include "base/installhelperclient.h"
#include "base/texthelpers.h"
#include "base/utils.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/downloadwrapper.h"
#include "tasks/queue/storagemanagement.h"
#include "tasks/queue/storageobject.h"
#include "tasks/tasktexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

namespace {

const QString downloadKey = QStringLiteral("download_");
const QString installKey = QStringLiteral("install_");
const QString moveKey = QStringLiteral("move_");
const QString copyKey = QStringLiteral("copy_");

// Ids that name files in the download cache come from the web service: only a GUID may
// become part of a file name.
bool isGuidShaped(const QString &id)
{
    static const QRegularExpression guid(
        QStringLiteral("^\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?$"));
    return guid.match(id).hasMatch();
}

} // namespace

DownloadModel::DownloadModel(APIXQJ *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    QElapsedTimer clock;
    clock.start();

    m_downloads = new ObjectModel(this);
    m_storage = new StorageManagement(this);
    m_downloadLocation = makeLocation();
    m_libraryLocation = makeLocation();
    m_applicationLocation = makeLocation();
    m_currentInstallLocation = makeLocation();
    m_favoritePaths = new ObjectModel(this);
    connectLocationSettings();

    connect(this, &DownloadModel::speedLimitChanged, this, &DownloadModel::updateDownloadSpeed);
    m_tickTimer.setInterval(1000);
    connect(&m_tickTimer, &QTimer::timeout, this, &DownloadModel::updateOverall);

    loadSettings();
    spdlog::debug("Download Model Init Time: {}", clock.elapsed());
}

DownloadModel::~DownloadModel()
{
    cancelDropOperation();
    m_tickTimer.stop();
    // The tasks go before the storage manager and the locations they may refer to.
    for (DownloadWrapper *task : tasks())
        task->disconnect(this);
    m_downloads->resetModel();
    // The locations' space queries read the storage manager: they end before it goes.
    delete m_favoritePaths;
    delete m_downloadLocation;
    delete m_libraryLocation;
    delete m_applicationLocation;
    delete m_currentInstallLocation;
}

void DownloadModel::setTaskFactory(std::unique_ptr<TaskFactory> factory)
{
    m_factory = std::move(factory);
}

// ---------------------------------------------------------------------------------------------
// The list

DownloadWrapper *DownloadModel::taskAt(int row) const
{
    return qobject_cast<DownloadWrapper *>(m_downloads->get(row));
}

QList<DownloadWrapper *> DownloadModel::tasks() const
{
    QList<DownloadWrapper *> list;
    const int count = m_downloads->size();
    list.reserve(count);
    for (int row = 0; row < count; ++row) {
        if (DownloadWrapper *task = taskAt(row))
            list.append(task);
    }
    return list;
}

bool DownloadModel::isListed(const DownloadWrapper *task) const
{
    if (!task)
        return false;
    const int count = m_downloads->size();
    for (int row = 0; row < count; ++row) {
        if (m_downloads->get(row) == task)
            return true;
    }
    return false;
}

int DownloadModel::getDownloadIndexFromOID(const QString &objectID) const
{
    const int count = m_downloads->size();
    for (int row = 0; row < count; ++row) {
        const DownloadWrapper *task = taskAt(row);
        if (task && task->objectID() == objectID)
            return row;
    }
    return -1;
}

bool DownloadModel::checkDownloadsRunningOnly() const
{
    const QList<DownloadWrapper *> list = tasks();
    return std::any_of(list.cbegin(), list.cend(), [](const DownloadWrapper *task) {
        return DownloadType::isDownloadLane(task->downloadType()) && (task->running() || task->queued());
    });
}

bool DownloadModel::checkDownloadsRunning() const
{
    const QList<DownloadWrapper *> list = tasks();
    return std::any_of(list.cbegin(), list.cend(),
                       [](const DownloadWrapper *task) { return task->running() || task->queued(); });
}

bool DownloadModel::checkMoveUninstRunning() const
{
    const QList<DownloadWrapper *> list = tasks();
    return std::any_of(list.cbegin(), list.cend(), [](const DownloadWrapper *task) {
        return task->running()
            && (task->downloadType() == DownloadType::CopyMoveProduct
                || task->downloadType() == DownloadType::RemoveProduct);
    });
}

// ---------------------------------------------------------------------------------------------
// Creating tasks

DownloadWrapper *DownloadModel::addTask(const TaskRequest &request, int row)
{
    ProductObject *product = request.product;
    ComponentObject *comp = request.component;
    const TaskOrigin origin = request.origin;
    const bool needsProduct = origin == TaskOrigin::SoftUninstall || origin == TaskOrigin::VKSUninstall
        || origin == TaskOrigin::LibUninstall || origin == TaskOrigin::LibMove || origin == TaskOrigin::LibCopy;
    if ((needsProduct && !product) || !m_factory)
        return nullptr;

    DownloadWrapper *task = m_factory->createTask(request);
    if (!task) {
        spdlog::error("Task could not be created for {}",
                      product ? product->name().toStdString() : std::string("a task without product"));
        return nullptr;
    }
    if (request.downloadType)
        task->setDownloadType(*request.downloadType);

    // Claims of free space, each under the key of its component or product and this task.
    if (comp && (isInstall(origin) || (isTransfer(origin) && !request.downloadOnly)))
        claim(installKey, comp->compID(), task, request.installPath, comp->selectedInstallBytes());
    if (product && origin == TaskOrigin::LibMove
        && !StorageManagement::sameDrive(product->location(), request.downloadPath))
        claim(moveKey, product->productID(), task, request.downloadPath, product->internalSizeInstalled());
    if (product && origin == TaskOrigin::LibCopy)
        claim(copyKey, product->productID(), task, request.downloadPath, product->internalSizeInstalled());

    task->setProduct(product);
    task->setComponent(comp);

    if (product)
        task->setDownloadName(tasktexts::taskName(origin, product, comp));

    if (isTransfer(origin)) {
        task->setMaxSpeed(transferSpeedLimit());
        if (comp)
            task->setBytesTo(comp->selectedDownloadBytes());
    }

    // The task shown for the product or the component.
    const bool infoOnProduct = origin == TaskOrigin::SoftInstall
        || (origin == TaskOrigin::FileDownload && product && product->productType() == ProductType::Software);
    if (infoOnProduct && product) {
        product->setDownloadInfo(task);
    } else if (comp && (isTransfer(origin) || origin == TaskOrigin::LibInstall || origin == TaskOrigin::VKSInstall)) {
        comp->setDownloadInfo(task);
        comp->setDownloadActive(true);
    }

    if (comp && (isTransfer(origin) || isInstall(origin)))
        writeTaskMarker(comp, product, task);

    task->setQueued(true);
    if (isInstall(origin) && row >= 0 && row < m_downloads->size()) {
        // The install task takes its download's row; the download goes.
        QObject *replaced = m_downloads->replace(task, row);
        if (auto *old = qobject_cast<DownloadWrapper *>(replaced))
            retire(old);
        else
            delete replaced;
    } else {
        m_downloads->add(task);
    }
    connectHandlers(task, request);

    if (product && origin == TaskOrigin::SoftUninstall && request.saveSettings) {
        for (const QString &file : product->preferenceFiles()) {
            if (QFile::exists(file) && !QFile::rename(file, file + QStringLiteral("_temp")))
                spdlog::error("Could not keep preference file {}", file.toStdString());
        }
    }

    startNext(laneOf(task));

    if (product) {
        const StatusCodes::Value status = tasktexts::productStatus(origin, product);
        if (status != StatusCodes::Null)
            product->setDownloadStatus(status);
    }
    updateOverall();
    return task;
}

void DownloadModel::claim(const QString &prefix, const QString &id, const DownloadWrapper *task, const QString &path,
                          qint64 bytes)
{
    m_storage->reserve(prefix + id + QLatin1Char('#') + task->objectID(), path, bytes);
}

void DownloadModel::releaseClaims(const DownloadWrapper *task)
{
    const QString suffix = QLatin1Char('#') + task->objectID();
    if (const ComponentObject *comp = task->component()) {
        m_storage->release(downloadKey + comp->compID() + suffix);
        m_storage->release(installKey + comp->compID() + suffix);
    }
    if (const ProductObject *product = task->product()) {
        m_storage->release(moveKey + product->productID() + suffix);
        m_storage->release(copyKey + product->productID() + suffix);
    }
}

// Every handler is queued: it runs from the event loop after the task's own code returned. A
// handler whose task has left the list since (removed, replaced, cleared) does nothing.
void DownloadModel::connectHandlers(DownloadWrapper *task, const TaskRequest &request)
{
    const QPointer<DownloadWrapper> guard(task);
    const TaskOrigin origin = request.origin;
    auto whenListed = [this, guard](auto &&handler) {
        return [this, guard, handler] {
            if (guard && isListed(guard))
                handler(guard.data());
        };
    };

    if (origin != TaskOrigin::QTNTrumpetsUninstall) {
        connect(task, &DownloadWrapper::started, this,
                whenListed([this, request](DownloadWrapper *t) { onStarted(t, request); }), Qt::QueuedConnection);
    }
    connect(task, &DownloadWrapper::finished, this,
            whenListed([this, request](DownloadWrapper *t) { onFinished(t, request); }), Qt::QueuedConnection);
    // Every kind's cancellation ends its lane's turn; a lane never waits for a task that has ended.
    connect(task, &DownloadWrapper::cancelled, this,
            whenListed([this, request](DownloadWrapper *t) { onCancelled(t, request); }), Qt::QueuedConnection);
    if (isTransfer(origin) || isInstall(origin)) {
        const Lane lane = isTransfer(origin) ? Lane::Download : Lane::Install;
        connect(task, &DownloadWrapper::retryClicked, this,
                whenListed([this, lane](DownloadWrapper *t) { onRetry(t, lane); }), Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------------
// Lanes

DownloadModel::Lane DownloadModel::laneOf(const DownloadWrapper *task)
{
    return DownloadType::isDownloadLane(task->downloadType()) ? Lane::Download : Lane::Install;
}

QPointer<DownloadWrapper> &DownloadModel::laneHolder(Lane lane)
{
    return lane == Lane::Download ? m_downloadLaneTask : m_installLaneTask;
}

// Only the task that holds a lane frees it; an old task that ends late cannot free the lane
// of the task that started after it.
void DownloadModel::freeLane(Lane lane, DownloadWrapper *task)
{
    QPointer<DownloadWrapper> &holder = laneHolder(lane);
    if (holder == task)
        holder.clear();
}

void DownloadModel::startNext(Lane lane)
{
    if (lane == Lane::Download)
        startNextDownload();
    else
        startNextInstall();
}

void DownloadModel::setSpeedDisplayRunning(bool running)
{
    m_speedDisplayRunning = running;
    emit speedDisplayRunningChanged();
}

void DownloadModel::startNextDownload()
{
    if (m_cancelling)
        return;
    if (!checkDownloadsRunningOnly()) {
        setSpeedDisplayRunning(false);
        updateOverall();
        // Installs still running keep the figures ticking.
        if (!checkDownloadsRunning())
            m_tickTimer.stop();
        return;
    }
    // The timer may already run for the install lane; the speed graph goes live either way.
    if (!m_tickTimer.isActive())
        m_tickTimer.start();
    if (!m_speedDisplayRunning)
        setSpeedDisplayRunning(true);
    if (m_downloadLaneTask)
        return;

    for (DownloadWrapper *task : tasks()) {
        if (!DownloadType::isDownloadLane(task->downloadType()) || !task->queued())
            continue;
        const QPointer<DownloadWrapper> guard(task);
        m_downloadLaneTask = task;
        task->setQueued(false);
        task->start();
        if (!guard)
            return;
        if (ComponentObject *comp = task->component())
            claim(downloadKey, comp->compID(), task, task->destination(), comp->selectedDownloadBytes());
        return;
    }
}

void DownloadModel::startNextInstall()
{
    if (m_cancelling)
        return;
    if (!checkDownloadsRunning()) {
        setSpeedDisplayRunning(false);
        updateOverall();
        m_tickTimer.stop();
        return;
    }
    if (!m_tickTimer.isActive())
        m_tickTimer.start();
    if (m_installLaneTask)
        return;

    for (DownloadWrapper *task : tasks()) {
        if (DownloadType::isDownloadLane(task->downloadType()) || !task->queued())
            continue;
        m_installLaneTask = task;
        task->setQueued(false);
        task->start();
        return;
    }
}

void DownloadModel::endOfLane(Lane lane, DownloadWrapper *task, bool reset)
{
    freeLane(lane, task);
    startNext(lane);
    if (reset && isListed(task))
        resetProductDownloadStatus(task);
}

// ---------------------------------------------------------------------------------------------
// End handlers

void DownloadModel::onStarted(DownloadWrapper *task, const TaskRequest &request)
{
    const QString message = tasktexts::startMessage(request.origin, task->product(), task->component());
    if (!message.isEmpty())
        emit updateStatusMessage(message);
}

void DownloadModel::onFinished(DownloadWrapper *task, const TaskRequest &request)
{
    const QPointer<DownloadWrapper> guard(task);
    switch (request.origin) {
    case TaskOrigin::FileDownload:
    case TaskOrigin::TorrentDownload:
        freeLane(Lane::Download, task);
        startNextDownload();
        if (guard && isListed(task))
            followUpDownload(task, request);
        return;
    case TaskOrigin::SoftUninstall:
        freeLane(Lane::Install, task);
        restorePreferenceFiles(task, request);
        startNextInstall();
        if (guard && isListed(task))
            resetProductDownloadStatus(task);
        return;
    case TaskOrigin::LibInstall:
        endOfLane(Lane::Install, task, true);
        if (guard && isListed(task))
            libraryFollowUp(task);
        return;
    case TaskOrigin::SoftInstall:
        endOfLane(Lane::Install, task, true);
        if (guard && isListed(task))
            partnerRefresh(task);
        return;
    case TaskOrigin::LibUninstall: {
        ProductObject *product = task->product();
        endOfLane(Lane::Install, task, true);
        emit libInstalledUninstalled(product);
        return;
    }
    case TaskOrigin::VKSInstall:
    case TaskOrigin::VKSUninstall:
    case TaskOrigin::LibMove:
    case TaskOrigin::LibCopy:
    case TaskOrigin::QTNTrumpetsUninstall: endOfLane(Lane::Install, task, true); return;
    }
}

void DownloadModel::onCancelled(DownloadWrapper *task, const TaskRequest &request)
{
    switch (request.origin) {
    case TaskOrigin::FileDownload:
    case TaskOrigin::TorrentDownload: endOfLane(Lane::Download, task, true); return;
    case TaskOrigin::SoftUninstall:
    case TaskOrigin::VKSUninstall:
        if (ProductObject *product = task->product())
            product->setDownloadStatus(StatusCodes::Null);
        freeLane(Lane::Install, task);
        if (request.origin == TaskOrigin::SoftUninstall)
            restorePreferenceFiles(task, request);
        startNextInstall();
        return;
    default: endOfLane(Lane::Install, task, true); return;
    }
}

void DownloadModel::onRetry(DownloadWrapper *task, Lane lane)
{
    // A task that runs again is not queued a second time.
    if (task->running())
        return;
    task->setStatusText(lane == Lane::Download ? tr("Download pending...") : tr("Install pending..."));
    task->setDownloadStatus(StatusCodes::Null);
    task->setQueued(true);
    startNext(lane);
}

void DownloadModel::followUpDownload(DownloadWrapper *task, const TaskRequest &request)
{
    const int row = getDownloadIndexFromOID(task->objectID());
    ProductObject *product = task->product();
    ComponentObject *comp = task->component();
    if (request.downloadOnly || !product || !comp) {
        resetProductDownloadStatus(task);
        return;
    }
    if (request.origin == TaskOrigin::TorrentDownload) {
        addLibInstall(row, product, comp, task->filePath(), request.installPath, request.reInstall);
        return;
    }
    if (product->productType() != ProductType::XQJVKS) {
        addSoftInstall(row, product, comp, task->filePath(), request.installPath);
        return;
    }

    // An VKS archive is installed from its ".zip" name.
    const QString downloaded = task->filePath();
    QString archive = downloaded;
    archive.replace(QStringLiteral(".xqjvks"), QStringLiteral(".zip"));
    if (archive != downloaded) {
        QString error;
        if (QFile::exists(archive) && !QFile::remove(archive))
            error = tr("Could not replace %1").arg(archive);
        else if (!QFile::rename(downloaded, archive))
            error = tr("Could not rename %1").arg(downloaded);
        if (!error.isEmpty()) {
            spdlog::error("Download error: {}", error.toStdString());
            task->setStatusText(tr("Error: ") + error);
            task->setDownloadStatus(StatusCodes::Cancelled);
            resetProductDownloadStatus(task);
            return;
        }
    }
    addVKSInstall(row, product, comp, archive, request.installPath, request.reInstall);
}

void DownloadModel::libraryFollowUp(DownloadWrapper *task)
{
    // A component whose updates come as a separate download: its update follows the install.
    ProductObject *product = task->product();
    if (product) {
        ObjectModel *components = product->components();
        for (int i = 0; components && i < components->size(); ++i) {
            const auto *comp = qobject_cast<ComponentObject *>(components->get(i));
            if (!comp || comp->kind() != 2)
                continue;
            const ProductType::Value type = product->productType();
            if (product->downloadStatus() == StatusCodes::Null && product->status() == StatusCodes::Update
                && (type == ProductType::ZOLibrary || type == ProductType::KALibrary || type == ProductType::TALPack))
                installLibrary(product, false);
            break;
        }
    }
    emit libInstalledUninstalled(product);
}

void DownloadModel::partnerRefresh(DownloadWrapper *task)
{
    ProductObject *product = task->product();
    if (!product)
        return;
    const QString id = product->productID();
    QString other;
    const catalogue::CatalogueConfig &config = catalogue::config();
    if (id == config.companionSoftwareA)
        other = config.companionSoftwareB;
    else if (id == config.companionSoftwareB)
        other = config.companionSoftwareA;
    else
        return;
    if (ProductObject *partner = emit requestProductObject(other))
        refreshSoftwareStatus(partner);
}

void DownloadModel::restorePreferenceFiles(DownloadWrapper *task, const TaskRequest &request)
{
    ProductObject *product = task->product();
    if (!request.saveSettings || !product)
        return;
    for (const QString &file : product->preferenceFiles()) {
        const QString kept = file + QStringLiteral("_temp");
        if (!QFile::exists(kept))
            continue;
        if (QFile::exists(file) && !QFile::remove(file)) {
            spdlog::error("Could not restore preference file {}", file.toStdString());
            continue;
        }
        if (!QFile::rename(kept, file))
            spdlog::error("Could not restore preference file {}", file.toStdString());
    }
}

void DownloadModel::resetProductDownloadStatus(DownloadWrapper *task)
{
    if (!task)
        return;
    if (ProductObject *product = task->product()) {
        const QString id = product->productID();
        const QList<DownloadWrapper *> list = tasks();
        const bool busy = std::any_of(list.cbegin(), list.cend(), [&id](const DownloadWrapper *t) {
            return t->product() && t->product()->productID() == id && (t->running() || t->queued());
        });
        if (!busy) {
            product->setDownloadStatus(StatusCodes::Null);
            product->setDownloadInfo(nullptr);
        }
    }
    if (ComponentObject *comp = task->component()) {
        const QString id = comp->compID();
        if (isGuidShaped(id)) {
            const QString base = downloadCachePath() + id;
            for (const QString &suffix : {QStringLiteral(".json"), QStringLiteral(".xqjdownload")}) {
                const QString file = base + suffix;
                if (QFile::exists(file) && !QFile::remove(file))
                    spdlog::error("Could not delete cache file {}", file.toStdString());
            }
        }
        // A later task of the component keeps it shown as active.
        if (comp->downloadInfo() == task || !comp->downloadInfo()) {
            comp->setDownloadInfo(nullptr);
            comp->setDownloadActive(false);
        }
    }
    releaseClaims(task);
    updateOverall();
}

// ---------------------------------------------------------------------------------------------
// Tasks a former run did not end

// "<compID>.json" in the download cache stands for a download or install of the component
// that has not ended yet; the task's end removes it (resetProductDownloadStatus). One that is
// still there at the next start belongs to a run that ended first.
void DownloadModel::writeTaskMarker(const ComponentObject *comp, const ProductObject *product,
                                    const DownloadWrapper *task)
{
    if (!isGuidShaped(comp->compID()) || !QDir().mkpath(downloadCachePath()))
        return;
    const QJsonObject marker{{QStringLiteral("productID"), product ? product->productID() : QString()},
                             {QStringLiteral("task"), task->downloadName()}};
    QSaveFile file(downloadCachePath() + comp->compID() + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(marker).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        spdlog::error("Could not write {}: {}", file.fileName().toStdString(), file.errorString().toStdString());
}

QStringList DownloadModel::reportInterruptedTasks()
{
    QSet<QString> listed;
    for (const DownloadWrapper *task : tasks()) {
        if (const ComponentObject *comp = task->component())
            listed.insert(comp->compID());
    }
    QStringList names;
    const QDir cache(downloadCachePath());
    for (const QFileInfo &entry : cache.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString compId = entry.completeBaseName();
        if (!isGuidShaped(compId) || listed.contains(compId))
            continue;
        QFile file(entry.absoluteFilePath());
        QJsonObject marker;
        if (file.open(QIODevice::ReadOnly))
            marker = QJsonDocument::fromJson(file.read(64 * 1024)).object();
        file.close();
        const QString name = marker.value(QStringLiteral("task")).toString();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
        // Said once: the next install of the component goes on from what is on disk.
        if (!QFile::remove(entry.absoluteFilePath()))
            spdlog::error("Could not delete cache file {}", entry.absoluteFilePath().toStdString());
    }
    if (names.isEmpty())
        return names;
    spdlog::warn("Tasks that did not finish: {}", names.join(QStringLiteral("; ")).toStdString());
    emit openCustomPopup(
        tr("These downloads and installations did not finish:") + QLatin1Char('\n') + names.join(QLatin1Char('\n'))
        + QStringLiteral("\n\n")
        + tr("Install the products again to finish them: downloads go on from what is already on disk."));
    return names;
}

// ---------------------------------------------------------------------------------------------
// Bulk operations on the list

void DownloadModel::pauseAllDownloads()
{
    for (DownloadWrapper *task : tasks()) {
        if (DownloadType::isDownloadLane(task->downloadType()))
            task->pause();
    }
}

void DownloadModel::resumeAllDownloads()
{
    for (DownloadWrapper *task : tasks()) {
        if (DownloadType::isDownloadLane(task->downloadType()))
            task->resume();
    }
}

int DownloadModel::cancelAllDownloads()
{
    return endAllTasks(false);
}

int DownloadModel::interruptAllDownloads()
{
    return endAllTasks(true);
}

int DownloadModel::endAllTasks(bool keepDownloadedData)
{
    cancelDropOperation();
    m_cancelling = true;
    for (DownloadWrapper *task : tasks()) {
        const QPointer<DownloadWrapper> guard(task);
        switch (task->downloadStatus()) {
        case StatusCodes::Finished:
        case StatusCodes::Cancelled:
        case StatusCodes::Moving:
        case StatusCodes::Copying:
        case StatusCodes::Uninstalling: continue;
        default: break;
        }
        task->setQueued(false);
        if (task->running()) {
            if (keepDownloadedData)
                task->interrupt();
            else
                task->stop();
            continue;
        }
        task->setStatusText(tr("Cancelled!", "Download/Installation cancelled"));
        task->setDownloadStatus(StatusCodes::Cancelled);
        task->setProgress(0.1);
        emit task->cancelled();
        if (guard)
            emit task->runningChanged();
    }
    m_downloadLaneTask.clear();
    m_installLaneTask.clear();
    m_cancelling = false;
    return m_downloads->size();
}

// A task leaves the list: it is destroyed once it no longer runs, never while its own work
// may still touch it. A task that held a lane hands the lane on.
void DownloadModel::retire(DownloadWrapper *task)
{
    task->disconnect(this);
    releaseClaims(task);
    for (const Lane lane : {Lane::Download, Lane::Install}) {
        if (laneHolder(lane) == task) {
            laneHolder(lane).clear();
            QMetaObject::invokeMethod(
                this, [this, lane] { startNext(lane); }, Qt::QueuedConnection);
        }
    }
    if (!task->running()) {
        task->deleteLater();
        return;
    }
    connect(task, &DownloadWrapper::runningChanged, task, [task] {
        if (!task->running())
            task->deleteLater();
    });
    task->stop();
}

void DownloadModel::removeDownloadFromList(const QString &objectID)
{
    const int row = getDownloadIndexFromOID(objectID);
    if (DownloadWrapper *task = taskAt(row)) {
        resetProductDownloadStatus(task);
        task->disconnect(this);
        m_downloads->take(row);
        task->setParent(this);
        retire(task);
    }
    updateOverall();
}

void DownloadModel::clearDownloadList()
{
    int row = 0;
    while (row < m_downloads->size()) {
        DownloadWrapper *task = taskAt(row);
        if (task
            && (task->downloadStatus() == StatusCodes::Finished || task->downloadStatus() == StatusCodes::Cancelled)) {
            task->disconnect(this);
            m_downloads->take(row);
            task->setParent(this);
            retire(task);
            continue;
        }
        ++row;
    }
    updateOverall();
}

void DownloadModel::clearTasks()
{
    const QList<DownloadWrapper *> list = tasks();
    m_downloads->clearModel();
    m_downloadLaneTask.clear();
    m_installLaneTask.clear();
    for (DownloadWrapper *task : list) {
        task->disconnect(this);
        task->setParent(this);
    }
    for (DownloadWrapper *task : list)
        retire(task);
    m_tickTimer.stop();
    updateOverall();
}

// ---------------------------------------------------------------------------------------------
// Overall figures

void DownloadModel::setSpeedDisplayValues(const QList<double> &values)
{
    if (values == m_speedHistory.values())
        return;
    m_speedHistory.assign(values);
    emit speedDisplayValuesChanged();
}

void DownloadModel::updateOverall()
{
    const QList<DownloadWrapper *> list = tasks();

    double totalSpeed = 0.0;
    for (const DownloadWrapper *task : list) {
        if (task->running() && task->speed() > 0)
            totalSpeed += task->speed();
    }
    m_speedHistory.append(totalSpeed);
    m_speedDisplayAverage = m_speedHistory.average();
    m_speedDisplayAverageFormatted = m_speedDisplayAverage > 0
        ? Utils::formatSpeed(m_speedDisplayAverage, m_speedDisplayMbit)
        : QString();
    m_speedDisplayMax = m_speedHistory.maximum();

    const qsizetype rows = list.size();
    int ended = 0;
    qint64 sizeLeft = 0;
    int percent = 0;
    qint64 timeLeft = 0;
    for (const DownloadWrapper *task : list) {
        const StatusCodes::Value status = task->downloadStatus();
        if (status == StatusCodes::Finished || status == StatusCodes::Cancelled)
            ++ended;
        if (status == StatusCodes::Cancelled)
            continue;
        sizeLeft += task->bytesTo() - task->bytesFrom();
        percent = int(percent + task->progress() * 100.0 / double(rows));
        if (task->running())
            timeLeft += task->timeLeft();
        else if (m_speedDisplayAverage > 0)
            timeLeft += qint64(std::min(double(task->bytesTo()) / m_speedDisplayAverage, 1e15));
    }
    if (percent > 100 || ended == rows || rows == 0)
        percent = 100;
    timeLeft = std::clamp<qint64>(timeLeft, 0, std::numeric_limits<int>::max());

    m_taskBarProgress = percent;
    m_overallSizeLeft = sizeLeft != 0 ? formatDataSize(sizeLeft) + QStringLiteral(" left") : QString();
    m_overallSpeed = totalSpeed != 0 ? Utils::formatSpeed(totalSpeed, m_speedDisplayMbit) : QString();
    m_overallTimeLeft = timeLeft != 0 ? Utils::formatTime(int(timeLeft)) : QString();
    m_downloadFinishedCount = ended;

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
    const int limit = transferSpeedLimit();
    for (DownloadWrapper *task : tasks())
        task->setMaxSpeed(limit);
}
