// The factory slots of DownloadModel: one per task kind and purpose. Each works out the task's
// source, destination, file list and the kind's own settings and hands the request to addTask,
// which names, claims, lists, connects and starts the task.
#include "tasks/queue/downloadmodel.h"

#include "base/constants.h"
#include "base/installhelperclient.h"
#include "base/pathhelpers.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/inputchecks.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/downloadwrapper.h"
#include "tasks/installers/softwareinstaller.h"
#include "tasks/queue/storagemanagement.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <spdlog/spdlog.h>

namespace {

// Accepts a null component and returns an empty list for it, which lets addVKSUninstall pass its
// optional component straight in.
QList<SubComponentObject *> subComponentsOf(const ComponentObject *comp)
{
    QList<SubComponentObject *> list;
    if (ObjectModel *subs = comp ? comp->subComponents() : nullptr) {
        for (int i = 0; i < subs->size(); ++i) {
            if (auto *sub = qobject_cast<SubComponentObject *>(subs->get(i)))
                list.append(sub);
        }
    }
    return list;
}

QList<ComponentObject *> componentsOf(const ProductObject *product)
{
    QList<ComponentObject *> list;
    if (ObjectModel *comps = product ? product->components() : nullptr) {
        for (int i = 0; i < comps->size(); ++i) {
            if (auto *comp = qobject_cast<ComponentObject *>(comps->get(i)))
                list.append(comp);
        }
    }
    return list;
}

// A name from the web service that a download is saved under: its last path element, and only
// when that is a plain file name. Otherwise the server's own name is asked for.
QString plainDownloadName(const QString &name)
{
    QString last = name;
    // Both separators are made equal first, so "a\b/c.zip" gives "c.zip" whichever style the
    // service used.
    last.replace(QLatin1Char('\\'), QLatin1Char('/'));
    last = last.section(QLatin1Char('/'), -1);
    if (!catalogue::isPlainFileName(last)) {
        spdlog::error("Download file name refused: {}", name.toStdString());
        return {};
    }
    return last;
}

// The user's dropped file is never renamed or deleted: the tasks get a copy of it (and of a
// signature beside it) in a folder of their own below the download cache.
QString copyDroppedFile(const QString &path, const QString &newName)
{
    const QFileInfo info(path);
    // False for a folder as well as for a missing file, so a dropped folder is refused here.
    if (!info.isFile()) {
        spdlog::error("Dropped file not found: {}", path.toStdString());
        return {};
    }
    // The random folder name keeps two drops of equally named files apart, and it lets
    // runTorrentFile remove the folder afterwards without touching another drop.
    const QString folder = downloadCachePath() + QStringLiteral("dropped/")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        spdlog::error("Could not create {}", folder.toStdString());
        return {};
    }
    const QString copy = folder + newName;
    if (!QFile::copy(path, copy)) {
        spdlog::error("Could not copy dropped file {}", path.toStdString());
        return {};
    }
    // The signature is optional, and a failed copy of it does not fail the drop. It is named after
    // the copy, not the original, so for a file renamed to "x.zip" it becomes "x.zip.sig" and
    // still lies beside its file.
    const QString signature = path + QStringLiteral(".sig");
    if (QFileInfo(signature).isFile())
        QFile::copy(signature, copy + QStringLiteral(".sig"));
    return copy;
}

} // namespace

TaskRequest DownloadModel::request(TaskOrigin origin, ProductObject *product, ComponentObject *comp) const
{
    TaskRequest r;
    r.origin = origin;
    r.product = product;
    r.component = comp;
    return r;
}

// Installs read from the folder the download was saved to and write to the install folder, so the
// two paths are also entered as source and destination.
TaskRequest DownloadModel::installRequest(TaskOrigin origin, ProductObject *product, ComponentObject *comp,
                                          const QString &downloadPath, const QString &installPath) const
{
    TaskRequest r = request(origin, product, comp);
    r.downloadPath = downloadPath;
    r.installPath = installPath;
    r.source = downloadPath;
    r.destination = installPath;
    return r;
}

// May block for up to five seconds while events go on being handled, and gives no result: callers
// go on with m_vst2Location whether or not the folder now exists.
void DownloadModel::ensureVst2Folder()
{
    if (!QFileInfo(m_vst2Location).isDir())
        createDefaultVST2Path();
}

// ---------------------------------------------------------------------------------------------
// Transfers

void DownloadModel::addFileDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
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
    // The other system's package has an ID of its own; the same flag picks the ".zip" ending
    // instead of ".exe" below.
    r.sourceFileId = otherOS ? comp->downloadIDOtherOS() : comp->downloadID();
    r.destination = downloadPath;
    // This product type is saved under the file name from its catalogue entry, while the others
    // get a name built from the component's name. Either may come back empty, and the task is
    // still added.
    if (product && product->productType() == ProductType::XQJVKS)
        r.fileName = plainDownloadName(comp->downloadFileName());
    else
        r.fileName = plainDownloadName(comp->name() + (otherOS ? QStringLiteral(".zip") : QStringLiteral(".exe")));
    addTask(r);
}

void DownloadModel::addTorrentDownload(ProductObject *product, ComponentObject *comp, const QString &downloadPath,
                                       const QString &installPath, bool downloadonly, bool reInstall)
{
    if (!comp)
        return;
    TaskRequest r = request(TaskOrigin::TorrentDownload, product, comp);
    r.downloadPath = downloadPath;
    r.installPath = installPath;
    r.downloadOnly = downloadonly;
    r.reInstall = reInstall;

    // The order matters: a package file already at hand wins and leaves sourceFileId unset. Next
    // comes the update ID, for a product with an update and a component of kind 2, and the normal
    // download ID covers the rest.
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
            // The new files must land where the product already is, so its stored location is
            // preferred over installPath. The parent is taken because the destination is the
            // folder that holds the product's own folder.
            r.destination = parentPath(product->location());
            // On Windows "D:" alone means the current folder on that drive, not its root. A parent
            // of "D:" therefore becomes "D:/".
            if (r.destination.endsWith(QLatin1Char(':')))
                r.destination += QLatin1Char('/');
        } else {
            r.destination = installPath;
        }
    }

    // A reinstall fetches only the files of sub-components that are not installed. Otherwise the
    // component's update files are listed, except for a pure download, which leaves the list
    // empty. If every sub-component is installed, the reinstall list is empty too.
    if (reInstall) {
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
    // A first install or an update takes the component's full list. A reinstall takes just the
    // names belonging to sub-components that are not installed, in step with the selection made in
    // addTorrentDownload.
    if (!reInstall)
        return comp->installFiles();
    QStringList list;
    for (const SubComponentObject *sub : subComponentsOf(comp)) {
        if (!sub->installed())
            list += sub->installedFileNames();
    }
    return list;
}

// The request carries the paths and the file list, while downloadIndex goes to addTask separately
// and is not part of the request.
void DownloadModel::addLibInstall(int downloadIndex, ProductObject *product, ComponentObject *comp,
                                  const QString &downloadPath, const QString &installPath, bool reInstall)
{
    TaskRequest r = installRequest(TaskOrigin::LibInstall, product, comp, downloadPath, installPath);
    r.reInstall = reInstall;
    r.fileList = installFileList(comp, reInstall);
    addTask(r, downloadIndex);
}

void DownloadModel::addVKSInstall(int downloadIndex, ProductObject *product, ComponentObject *comp,
                                  const QString &downloadPath, const QString &installPath, bool reInstall)
{
    // Done before the request is built, so that the wait for the helper is over when the task is
    // added with this folder as its VST2 location.
    ensureVst2Folder();
    TaskRequest r = installRequest(TaskOrigin::VKSInstall, product, comp, downloadPath, installPath);
    r.reInstall = reInstall;
    r.vst2Location = m_vst2Location;
    r.fileList = installFileList(comp, reInstall);
    addTask(r, downloadIndex);
}

void DownloadModel::addSoftInstall(int downloadIndex, ProductObject *product, ComponentObject *comp,
                                   const QString &downloadPath, const QString &installPath)
{
    ensureVst2Folder();
    TaskRequest r = installRequest(TaskOrigin::SoftInstall, product, comp, downloadPath, installPath);
    r.vst2Location = m_vst2Location;
    // The setup receives the VST2 folder through its arguments, which are built from the same
    // member as r.vst2Location; both must be taken from the same value. No file list is set for
    // software.
    r.arguments = SoftwareInstaller::setupArguments(m_vst2Location);
    addTask(r, downloadIndex);
}

// ---------------------------------------------------------------------------------------------
// Removals, moves and copies

void DownloadModel::addSoftUninstall(ProductObject *product, bool saveSettings)
{
    if (!product)
        return;
    TaskRequest r = request(TaskOrigin::SoftUninstall, product, nullptr);
    r.saveSettings = saveSettings;
    // The source here is the product's uninstall command, not a folder or a downloaded file.
    r.source = product->uninstallString();
    r.arguments = SoftwareInstaller::uninstallArguments();
    r.downloadType = DownloadType::RemoveProduct;
    addTask(r);
}

void DownloadModel::addVKSUninstall(ProductObject *product, ComponentObject *comp)
{
    if (!product)
        return;
    TaskRequest r = request(TaskOrigin::VKSUninstall, product, comp);
    r.source = comp ? comp->location() : QString();
    // Only names of sub-components marked as installed are listed for removal. Without a component
    // both the source and the list stay empty, and the task is added all the same.
    for (const SubComponentObject *sub : subComponentsOf(comp)) {
        if (sub->installed())
            r.fileList += sub->installedFileNames();
    }
    // The description file is found by its ending among the files to remove. The comparison is
    // case-sensitive, and with several matches the last one is kept.
    for (const QString &entry : std::as_const(r.fileList)) {
        if (entry.endsWith(QLatin1String(".xml")))
            r.descriptionFileName = entry;
    }
    addTask(r);
}

void DownloadModel::addLibUninstall(ProductObject *product, ComponentObject *comp)
{
    if (!product)
        return;
    TaskRequest r = request(TaskOrigin::LibUninstall, product, comp);
    r.source = product->location();
    r.filesMode = LibraryFilesMode::Delete;
    r.downloadType = DownloadType::RemoveProduct;
    // Without a component the request still goes out, with the product's folder as its source and
    // an empty file list.
    if (comp) {
        r.fileList = comp->installedFiles();
        // Extra volumes are named in the catalogue configuration rather than in the component's
        // own file list. They are added only when both the product and the component match, so
        // other components of the same product do not remove them.
        const catalogue::CatalogueConfig &config = catalogue::config();
        if (product->productID() == config.extraVolumesProductGuid
            && comp->compID() == config.extraVolumesComponentGuid)
            r.fileList += config.extraVolumeNames;
    }
    addTask(r);
}

static QStringList installedFilesOfProduct(const ProductObject *product)
{
    // A move or copy concerns the whole product, so the lists of all its components are joined. A
    // null product gives an empty list.
    QStringList files;
    for (const ComponentObject *comp : componentsOf(product))
        files += comp->installedFiles();
    return files;
}

// Source is the product's present folder and newLocation serves as both download path and
// destination. Only the origin and the files mode set this request apart from the one in
// addLibCopy.
void DownloadModel::addLibMove(ProductObject *product, const QString &newLocation)
{
    if (!product)
        return;
    TaskRequest r = request(TaskOrigin::LibMove, product, nullptr);
    r.downloadPath = newLocation;
    r.source = product->location();
    r.destination = newLocation;
    r.filesMode = LibraryFilesMode::Move;
    r.fileList = installedFilesOfProduct(product);
    addTask(r);
}

void DownloadModel::addLibCopy(ProductObject *product, const QString &newLocation)
{
    if (!product)
        return;
    TaskRequest r = request(TaskOrigin::LibCopy, product, nullptr);
    r.downloadPath = newLocation;
    r.source = product->location();
    r.destination = newLocation;
    r.filesMode = LibraryFilesMode::Copy;
    r.fileList = installedFilesOfProduct(product);
    addTask(r);
}

void DownloadModel::addQTNTrumpetsUninstall(const QString &location)
{
    const catalogue::CatalogueConfig &config = catalogue::config();
    // One volume found in the folder is enough to go ahead. The task then gets the full list of
    // names, so some of them may not exist on disk.
    const bool any = std::any_of(
        config.trumpetVolumeNames.cbegin(), config.trumpetVolumeNames.cend(),
        [&location](const QString &name) { return QFileInfo::exists(joinPath(location, name)); });
    if (location.isEmpty() || !any)
        return;
    TaskRequest r = request(TaskOrigin::QTNTrumpetsUninstall, nullptr, nullptr);
    r.source = location;
    r.filesMode = LibraryFilesMode::Delete;
    r.fileList = config.trumpetVolumeNames;
    r.downloadType = DownloadType::RemoveProduct;
    // There is no product to take a title from, so the name is set here, and only if addTask
    // returned a task.
    if (DownloadWrapper *task = addTask(r)) {
        task->setDownloadName(QCoreApplication::translate("DownloadModel", "Uninstall: ",
                                                          "Name of task in process list, product name after colon")
                              + config.trumpetProductName);
    }
}

// ---------------------------------------------------------------------------------------------
// The VST2 folder

void DownloadModel::createDefaultVST2Path()
{
    // The folder lies where only the helper may write; it is asked and awaited for a while.
    auto *client = new InstallHelperClient;
    // A local loop makes this call wait without freezing the program. Slots of this object can run
    // meanwhile, so members may have changed when it returns.
    QEventLoop loop;
    connect(client, &InstallHelperClient::finished, &loop, &QEventLoop::quit);
    connect(client, &InstallHelperClient::cancelled, &loop, [&loop] {
        spdlog::error("Could not create default VST2 path");
        loop.quit();
    });
    // An upper limit for a helper that never answers. The loop is the timer's context, so a timer
    // still pending when this method returns is dropped with it.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    client->createDirectory(m_vst2Location);
    loop.exec();
    // The client must not signal a loop that is about to go out of scope. It is released through
    // deleteLater because it may still have events of its own to handle.
    client->disconnect(&loop);
    client->deleteLater();
}

// ---------------------------------------------------------------------------------------------
// Dropped files

void DownloadModel::installSoftwareFile(const QString &path)
{
    if (!m_factory)
        return;
    const QString copy = copyDroppedFile(path, QFileInfo(path).fileName());
    if (copy.isEmpty()) {
        // Only a failed copy is shown to the user; a missing factory or a task that could not be
        // created ends the call without a message.
        emit openCustomPopup(tr("The file could not be read: %1").arg(path));
        return;
    }
    ensureVst2Folder();
    TaskRequest r = request(TaskOrigin::SoftInstall, nullptr, nullptr);
    r.source = copy;
    r.destination = m_applicationLocation->pathString();
    r.vst2Location = m_vst2Location;
    r.arguments = SoftwareInstaller::setupArguments(m_vst2Location);
    // The task comes straight from the factory instead of through addTask, so its name and its
    // place in the list have to be set here by hand.
    DownloadWrapper *task = m_factory->createTask(r);
    if (!task)
        return;
    task->setDownloadName(QFileInfo(path).fileName());
    m_downloads->add(task);
    // Outside the lanes: it starts at once, whatever else runs, and no end handler follows.
    task->setQueued(false);
    task->start();
    emit openDownloadProgressView();
}

// Starts a task outside the list and waits for it in a nested event loop. True means that finished
// was signalled; cancelling, a timeout, cancelDropOperation or the loss of either object all give
// false. The caller keeps responsibility for the task and must check that it still exists
// afterwards.
bool DownloadModel::runAside(DownloadWrapper *task)
{
    // Events handled while waiting can destroy the task or this model, so after the loop both are
    // reached only through these guards.
    const QPointer<DownloadWrapper> guard(task);
    const QPointer<DownloadModel> self(this);
    QEventLoop loop;
    bool finished = false;
    // Kept apart from finished because a quit sent before exec has no effect: a task that ends
    // inside start would otherwise leave the loop waiting for the timeout.
    bool ended = false;
    connect(task, &DownloadWrapper::finished, &loop, [&] {
        finished = ended = true;
        loop.quit();
    });
    connect(task, &DownloadWrapper::cancelled, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(m_dropTimeoutMs, &loop, [&loop] {
        spdlog::error("Dropped file: no result in time");
        loop.quit();
    });
    m_dropLoop = &loop;
    task->start();
    // A task that ended inside start is not waited for.
    if (guard && !ended)
        loop.exec();
    // Must come before any use of a member, since m_dropLoop belongs to an object that may be
    // gone.
    if (!self)
        return false;
    m_dropLoop.clear();
    if (!guard)
        return false;
    // The handlers write to local variables by reference, so they are cut off before stop, which
    // may itself signal an end.
    guard->disconnect(&loop);
    // Reached after a timeout or a cancel. The task may go on running for a while after stop,
    // which disposeAside allows for.
    if (!finished && guard->running())
        guard->stop();
    return finished;
}

// Only ends the wait. The rest follows in runAside, which finds the task unfinished, stops it and
// returns false. With no drop in progress this does nothing.
void DownloadModel::cancelDropOperation()
{
    if (m_dropLoop)
        m_dropLoop->quit();
}

// A task run aside is destroyed once it no longer runs.
static void disposeAside(DownloadWrapper *task)
{
    if (!task->running()) {
        task->deleteLater();
        return;
    }
    // The task is its own context here, so the connection vanishes with it and the handler cannot
    // run on a destroyed object.
    QObject::connect(task, &DownloadWrapper::runningChanged, task, [task] {
        if (!task->running())
            task->deleteLater();
    });
}

// Runs the dropped torrent for its information only and returns the task's file path, or an empty
// string on any failure. The call returns only when the task has ended, was cancelled or ran out
// of time.
QString DownloadModel::runTorrentFile(const QString &path)
{
    if (!m_factory)
        return {};
    const QString copy = copyDroppedFile(path, QFileInfo(path).fileName());
    if (copy.isEmpty())
        return {};
    TaskRequest r = request(TaskOrigin::TorrentDownload, nullptr, nullptr);
    r.source = copy;
    r.destination = m_downloadLocation->pathString();
    r.infoOnly = true;
    r.downloadType = DownloadType::LibDownload;
    DownloadWrapper *task = m_factory->createTask(r);
    if (!task)
        return {};
    // As a child of the model the task is destroyed along with it. That empties the guard, so
    // after runAside nothing here touches a member of a model that is gone.
    task->setParent(this);
    task->setDownloadType(DownloadType::LibDownload);
    task->setMaxSpeed(0);
    const QPointer<DownloadWrapper> guard(task);
    const bool ok = runAside(task);
    QString result;
    if (guard) {
        result = ok ? guard->filePath() : QString();
        disposeAside(guard);
    }
    // The files go first because rmdir removes only an empty folder. If anything is left inside,
    // the folder stays.
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral(".sig"));
    QDir().rmdir(QFileInfo(copy).absolutePath());
    return result;
}

// Returns the path the task reports, or an empty string on failure. Unlike runTorrentFile it keeps
// the copy and can hand its path to the caller, who then decides how long the archive is needed.
QString DownloadModel::unpackVksFile(const QString &path, QString *archive)
{
    if (!m_factory)
        return {};
    QString name = QFileInfo(path).fileName();
    // The copy is given a zip name, so "Synth.xqjvks" becomes "Synth.zip". The match is
    // case-sensitive, and a file with another ending keeps its name.
    name.replace(QStringLiteral(".xqjvks"), QStringLiteral(".zip"));
    const QString copy = copyDroppedFile(path, name);
    if (copy.isEmpty())
        return {};
    TaskRequest r = request(TaskOrigin::VKSInstall, nullptr, nullptr);
    r.source = copy;
    r.infoOnly = true;
    DownloadWrapper *task = m_factory->createTask(r);
    if (!task)
        return {};
    task->setParent(this);
    const QPointer<DownloadWrapper> guard(task);
    const bool ok = runAside(task);
    QString result;
    if (guard) {
        result = ok ? guard->filePath() : QString();
        disposeAside(guard);
    }
    // The caller may pass null. Otherwise the archive path is set only together with a result,
    // while the early returns above leave the caller's value as it was.
    if (archive)
        *archive = result.isEmpty() ? QString() : copy;
    return result;
}
