/*
 * Builds task requests and puts the tasks they describe on the list. The add methods fill a
 * TaskRequest for one kind of work, and addTask does the rest in a fixed order: create the task,
 * claim space, set product and component, write the marker, list it, tell the callback, then start
 * its lane. The order matters, since a started task must already be listed and its handlers
 * connected. TaskEnds undoes the effects on product, component, markers and claims. VKS and
 * software installs first ask for the VST2 folder if it is missing, which blocks in a local event
 * loop.
 */
#include "tasks/queue/taskfactories.h"

#include "base/constants.h"
#include "base/installhelperclient.h"
#include "base/pathhelpers.h"
#include "base/producttyperules.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/inputchecks.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/recordlists.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/downloadwrapper.h"
#include "tasks/installers/softwareinstaller.h"
#include "tasks/queue/downloadsettings.h"
#include "tasks/queue/storagemanagement.h"
#include "tasks/queue/storageobject.h"
#include "tasks/queue/taskmarkers.h"
#include "tasks/queue/taskqueue.h"
#include "tasks/tasktexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <spdlog/spdlog.h>

namespace {

// A name from the web service that a download is saved under: its last path element, and only
// when that is a plain file name. Otherwise the server's own name is asked for.
QString plainDownloadName(const QString &name)
{
    QString last = name;
    // Both separators count: "a\b/set.exe" becomes "a/b/set.exe", of which the last section,
    // "set.exe", is kept.
    last.replace(QLatin1Char('\\'), QLatin1Char('/'));
    last = last.section(QLatin1Char('/'), -1);
    if (!catalogue::isPlainFileName(last)) {
        spdlog::error("Download file name refused: {}", name.toStdString());
        return {};
    }
    return last;
}

} // namespace

TaskFactories::TaskFactories(ObjectModel *downloads, TaskQueue *queue, DownloadSettings *locations)
    : m_downloads(downloads)
    , m_queue(queue)
    , m_locations(locations)
{}

// Takes ownership. Until a factory is set, addTask returns null and lists nothing.
void TaskFactories::setTaskFactory(std::unique_ptr<TaskFactory> factory)
{
    m_factory = std::move(factory);
}

// Returns null, with nothing claimed, listed or marked, when there is no factory, no product where
// one is needed, or no task came back. The row counts for installs only; tasks of another kind go
// to the end of the list whatever it says.
DownloadWrapper *TaskFactories::addTask(const TaskRequest &request, int row)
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
        m_queue->claim(TaskQueue::Claim::Install, comp->compID(), task, request.installPath,
                       comp->selectedInstallBytes());
    // A move within one drive claims nothing, as it needs no second copy of the files; across
    // drives the full installed size is claimed at the target.
    if (product && origin == TaskOrigin::LibMove
        && !StorageManagement::sameDrive(product->location(), request.downloadPath))
        m_queue->claim(TaskQueue::Claim::Move, product->productID(), task, request.downloadPath,
                       product->internalSizeInstalled());
    if (product && origin == TaskOrigin::LibCopy)
        m_queue->claim(TaskQueue::Claim::Copy, product->productID(), task, request.downloadPath,
                       product->internalSizeInstalled());

    // Set before the task is listed and started, because the handlers in TaskEnds read both from
    // the task.
    task->setProduct(product);
    task->setComponent(comp);

    if (product)
        task->setDownloadName(tasktexts::taskName(origin, product, comp));

    if (isTransfer(origin)) {
        task->setMaxSpeed(m_locations->transferSpeedLimit());
        if (comp)
            task->setBytesTo(comp->selectedDownloadBytes());
    }

    // The task shown for the product or the component.
    const bool infoOnProduct = origin == TaskOrigin::SoftInstall
        || (origin == TaskOrigin::FileDownload && product && producttype::isSoftware(product->productType()));
    // Either the product or the component points at the task, not both. Software downloads and
    // setups go to the product, other transfers and installs to the component; removals, moves and
    // copies set neither.
    if (infoOnProduct && product) {
        product->setDownloadInfo(task);
    } else if (comp && (isTransfer(origin) || origin == TaskOrigin::LibInstall || origin == TaskOrigin::VKSInstall)) {
        comp->setDownloadInfo(task);
        comp->setDownloadActive(true);
    }

    // Written before the task can start, so a program end midway leaves a marker that
    // reportInterruptedTasks can name at the next start.
    if (comp && (isTransfer(origin) || isInstall(origin)))
        TaskMarkers::write(comp, product, task);

    task->setQueued(true);
    // Row 2 of a list of 5 is replaced, while -1 or 5 falls outside 0 to 4 and leads to an append.
    if (isInstall(origin) && row >= 0 && row < m_downloads->size()) {
        // The install task takes its download's row; the download goes.
        QObject *replaced = m_downloads->replace(task, row);
        // The old download goes to the queue rather than being deleted here, since its finished
        // handler is still running when followUpDownload queues the install.
        if (auto *old = qobject_cast<DownloadWrapper *>(replaced))
            m_queue->retire(old);
        else
            delete replaced;
    } else {
        m_downloads->add(task);
    }
    // Called once the task is in the list and before its lane starts, so that handlers connected
    // here miss no signal of the run.
    if (m_listed)
        m_listed(task, request);

    // The files are moved aside before the lane starts, out of the uninstaller's way;
    // restorePreferenceFiles brings them back by the same suffix. A failed rename is logged and
    // the removal goes on.
    if (product && origin == TaskOrigin::SoftUninstall && request.saveSettings) {
        for (const QString &file : product->preferenceFiles()) {
            if (QFile::exists(file) && !QFile::rename(file, file + QStringLiteral("_temp")))
                spdlog::error("Could not keep preference file {}", file.toStdString());
        }
    }

    m_queue->startNext(TaskQueue::laneOf(task));

    if (product) {
        const StatusCodes::Value status = tasktexts::productStatus(origin, product);
        if (status != StatusCodes::Null)
            product->setDownloadStatus(status);
    }
    emit figuresDue();
    return task;
}

TaskRequest TaskFactories::request(TaskOrigin origin, ProductObject *product, ComponentObject *comp)
{
    TaskRequest r;
    r.origin = origin;
    r.product = product;
    r.component = comp;
    return r;
}

// Both path pairs are filled from the same arguments: the downloaded file is downloadPath and
// source, the install folder is installPath and destination. addTask reads installPath for the
// space claim.
TaskRequest TaskFactories::installRequest(TaskOrigin origin, ProductObject *product, ComponentObject *comp,
                                          const QString &downloadPath, const QString &installPath)
{
    TaskRequest r = request(origin, product, comp);
    r.downloadPath = downloadPath;
    r.installPath = installPath;
    r.source = downloadPath;
    r.destination = installPath;
    return r;
}

void TaskFactories::ensureVst2Folder()
{
    if (!QFileInfo(m_locations->vst2Location()).isDir())
        createDefaultVST2Path();
}

// ---------------------------------------------------------------------------------------------
// Transfers

void TaskFactories::addFileDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                                    const QString &installPath, bool downloadonly, bool otherOS, bool reInstall)
{
    if (!comp)
        return;
    TaskRequest r = request(TaskOrigin::FileDownload, product, comp);
    r.downloadPath = downloadPath;
    r.installPath = installPath;
    r.downloadOnly = downloadonly;
    r.otherOS = otherOS;
    r.reInstall = reInstall;
    r.sourceFileId = otherOS ? comp->downloadIDOtherOS() : comp->downloadID();
    r.destination = downloadPath;
    // Component "Pad" is saved as "Pad.exe", or as "Pad.zip" for the other system; VKS products
    // use the component's download file name instead.
    if (product && producttype::isVks(product->productType()))
        r.fileName = plainDownloadName(comp->downloadFileName());
    else
        r.fileName = plainDownloadName(comp->name() + (otherOS ? QStringLiteral(".zip") : QStringLiteral(".exe")));
    addTask(r);
}

void TaskFactories::addTorrentDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                                       const QString &installPath, bool downloadonly, bool reInstall)
{
    if (!comp)
        return;
    TaskRequest r = request(TaskOrigin::TorrentDownload, product, comp);
    r.downloadPath = downloadPath;
    r.installPath = installPath;
    r.downloadOnly = downloadonly;
    r.reInstall = reInstall;

    // A package file on the component wins over the ids. Otherwise a product with a pending update
    // takes the update id from a kind 2 component, and other cases take the plain download id.
    if (!comp->packageFile().isEmpty())
        r.source = comp->packageFile();
    else if (product && product->status() == StatusCodes::Update && comp->kind() == 2)
        r.sourceFileId = comp->updateID();
    else
        r.sourceFileId = comp->downloadID();

    r.destination = downloadPath;
    if (product && product->isLosslessContent()) {
        // Lossless content goes straight to its final place.
        if (!product->location().isEmpty()) {
            r.destination = parentPath(product->location());
            // On Windows "D:" alone means the current folder of that drive, so a bare drive gets
            // its slash: "D:" becomes "D:/".
            if (r.destination.endsWith(QLatin1Char(':')))
                r.destination += QLatin1Char('/');
        } else {
            r.destination = installPath;
        }
    }

    if (reInstall) {
        // A re-install fetches the files of sub-components that are not installed. Otherwise the
        // component's updateFiles are taken, and a download-only task leaves the list empty.
        for (const SubComponentObject *sub : subComponentsOf(comp)) {
            if (!sub->installed())
                r.fileList += sub->torrentFiles();
        }
    } else if (!downloadonly) {
        r.fileList = comp->updateFiles();
    }
    addTask(r);
}

// ---------------------------------------------------------------------------------------------
// Installs

static QStringList installFileList(const ComponentObject *comp, bool reInstall)
{
    if (!comp)
        return {};
    // Must pick the same sub-components as addTorrentDownload does for a re-install, so that the
    // files installed are those that were fetched.
    if (!reInstall)
        return comp->installFiles();
    QStringList list;
    for (const SubComponentObject *sub : subComponentsOf(comp)) {
        if (!sub->installed())
            list += sub->installedFileNames();
    }
    return list;
}

void TaskFactories::addLibInstall(int downloadIndex, ProductObject *product, ComponentObject *comp,
                                  const QString &downloadPath, const QString &installPath, bool reInstall)
{
    TaskRequest r = installRequest(TaskOrigin::LibInstall, product, comp, downloadPath, installPath);
    r.reInstall = reInstall;
    r.fileList = installFileList(comp, reInstall);
    addTask(r, downloadIndex);
}

void TaskFactories::addVKSInstall(int downloadIndex, ProductObject *product, ComponentObject *comp,
                                  const QString &downloadPath, const QString &installPath, bool reInstall)
{
    // The folder is seen to before the request is built because its path goes to the installer.
    ensureVst2Folder();
    TaskRequest r = installRequest(TaskOrigin::VKSInstall, product, comp, downloadPath, installPath);
    r.reInstall = reInstall;
    r.vst2Location = m_locations->vst2Location();
    r.fileList = installFileList(comp, reInstall);
    addTask(r, downloadIndex);
}

void TaskFactories::addSoftInstall(int downloadIndex, ProductObject *product, ComponentObject *comp,
                                   const QString &downloadPath, const QString &installPath)
{
    ensureVst2Folder();
    TaskRequest r = installRequest(TaskOrigin::SoftInstall, product, comp, downloadPath, installPath);
    r.vst2Location = m_locations->vst2Location();
    r.arguments = SoftwareInstaller::setupArguments(m_locations->vst2Location());
    addTask(r, downloadIndex);
}

// ---------------------------------------------------------------------------------------------
// Removals, moves and copies

void TaskFactories::addSoftUninstall(ProductObject *product, bool saveSettings)
{
    if (!product)
        return;
    TaskRequest r = request(TaskOrigin::SoftUninstall, product, nullptr);
    r.saveSettings = saveSettings;
    r.source = product->uninstallString();
    r.arguments = SoftwareInstaller::uninstallArguments();
    r.downloadType = DownloadType::RemoveProduct;
    addTask(r);
}

void TaskFactories::addVKSUninstall(ProductObject *product, ComponentObject *comp)
{
    if (!product)
        return;
    TaskRequest r = request(TaskOrigin::VKSUninstall, product, comp);
    r.source = comp ? comp->location() : QString();
    for (const SubComponentObject *sub : subComponentsOf(comp)) {
        if (sub->installed())
            r.fileList += sub->installedFileNames();
    }
    // If several entries end in ".xml", the last one stays; with none the name is left at its
    // default.
    for (const QString &entry : std::as_const(r.fileList)) {
        if (entry.endsWith(QLatin1String(".xml")))
            r.descriptionFileName = entry;
    }
    addTask(r);
}

void TaskFactories::addLibUninstall(ProductObject *product, ComponentObject *comp)
{
    if (!product)
        return;
    TaskRequest r = request(TaskOrigin::LibUninstall, product, comp);
    r.source = product->location();
    r.filesMode = LibraryFilesMode::Delete;
    r.downloadType = DownloadType::RemoveProduct;
    if (comp) {
        r.fileList = comp->installedFiles();
        const catalogue::CatalogueConfig &config = catalogue::config();
        // The extra volumes belong to one pair of product and component, so both ids must match
        // before their names join the list.
        if (product->productID() == config.extraVolumesProductGuid
            && comp->compID() == config.extraVolumesComponentGuid)
            r.fileList += config.extraVolumeNames;
    }
    addTask(r);
}

static QStringList installedFilesOfProduct(const ProductObject *product)
{
    QStringList files;
    for (const ComponentObject *comp : componentsOf(product))
        files += comp->installedFiles();
    return files;
}

void TaskFactories::addLibMove(ProductObject *product, const QString &newLocation)
{
    addLibFiles(TaskOrigin::LibMove, LibraryFilesMode::Move, product, newLocation);
}

void TaskFactories::addLibCopy(ProductObject *product, const QString &newLocation)
{
    addLibFiles(TaskOrigin::LibCopy, LibraryFilesMode::Copy, product, newLocation);
}

void TaskFactories::addLibFiles(TaskOrigin origin, LibraryFilesMode mode, ProductObject *product,
                                const QString &newLocation)
{
    if (!product)
        return;
    TaskRequest r = request(origin, product, nullptr);
    // The target is set twice because addTask reads downloadPath for the space claim, while
    // destination tells the task where the files go.
    r.downloadPath = newLocation;
    r.source = product->location();
    r.destination = newLocation;
    r.filesMode = mode;
    r.fileList = installedFilesOfProduct(product);
    addTask(r);
}

void TaskFactories::addQTNTrumpetsUninstall(const QString &location)
{
    const catalogue::CatalogueConfig &config = catalogue::config();
    const bool any = std::any_of(
        config.trumpetVolumeNames.cbegin(), config.trumpetVolumeNames.cend(),
        [&location](const QString &name) { return QFileInfo::exists(joinPath(location, name)); });
    // One volume found is enough to queue the removal, which then lists the configured names,
    // found or not. An empty location ends here whatever the search gave.
    if (location.isEmpty() || !any)
        return;
    TaskRequest r = request(TaskOrigin::QTNTrumpetsUninstall, nullptr, nullptr);
    r.source = location;
    r.filesMode = LibraryFilesMode::Delete;
    r.fileList = config.trumpetVolumeNames;
    r.downloadType = DownloadType::RemoveProduct;
    // addTask names tasks by their product, which is missing here, so the name is set afterwards.
    if (DownloadWrapper *task = addTask(r)) {
        task->setDownloadName(QCoreApplication::translate("DownloadModel", "Uninstall: ",
                                                          "Name of task in process list, product name after colon")
                              + config.trumpetProductName);
    }
}

// ---------------------------------------------------------------------------------------------
// The VST2 folder

void TaskFactories::createDefaultVST2Path()
{
    // The folder lies where only the helper may write; it is asked and awaited for a while.
    auto *client = new InstallHelperClient;
    QEventLoop loop;
    // Three things end the wait: the client's finished signal, its cancelled signal or the 5
    // second timer. The caller goes on after each of them, so later steps cannot count on the
    // folder being there.
    connect(client, &InstallHelperClient::finished, &loop, &QEventLoop::quit);
    connect(client, &InstallHelperClient::cancelled, &loop, [&loop] {
        spdlog::error("Could not create default VST2 path");
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    client->createDirectory(m_locations->vst2Location());
    loop.exec();
    // The loop is a local object while the client lives until the deferred deletion runs, so their
    // connections are cut first.
    client->disconnect(&loop);
    client->deleteLater();
}
