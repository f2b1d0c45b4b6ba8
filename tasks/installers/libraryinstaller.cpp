/*
 * Installs a library from a folder that holds a package descriptor, either by handing it to a
 * Package or, for lossless content, by moving or copying the content files on a worker thread.
 * start() checks the source and picks the path; both paths choose the install folder and note the
 * outdated update files before they write anything. Success on either path passes through m_endJob
 * and its watcher to endSuccess(), while a package that was cancelled or aborted is first cleaned
 * up by m_cleanUpJob and then reported by endCancel(). m_ended lets one end be reported per run
 * and tells the next start() to reset the state. The workers get copies of the paths and lists
 * they need, so the members stay with the object's own thread.
 */
#include "tasks/installers/libraryinstaller.h"

#include "base/constants.h"
#include "base/pathhelpers.h"
#include "base/playersettings.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "packages/package.h"
#include "packages/packagefactory.h"
#include "packages/packagepaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>

namespace {

const QString kTmpSuffix = QStringLiteral(".__tmp");

// Limits what staleUpdateFiles() may pick for deletion: a name in an update list that matches none
// of these patterns stays in the install folder.
QStringList contentPatterns()
{
    return {QStringLiteral("*.kavolume"), QStringLiteral("*.zovolume"), QStringLiteral("*.tal"),
            QStringLiteral("*.zmi"),      QStringLiteral("*.tal3d"),    QStringLiteral("*.corvanel")};
}

// Each kind is listed with and without the temporary suffix, because the lossless path does not
// call restoreTemporaryNames(). startLossless() and the worker must use the same list: a file the
// worker writes but startLossless() did not foresee could count as stale and be deleted right
// after its installation.
QStringList losslessPatterns()
{
    return {QStringLiteral("*.kavolume"), QStringLiteral("*.kavolume.__tmp"),
            QStringLiteral("*.tal3d"),    QStringLiteral("*.tal3d.__tmp"),
            QStringLiteral("*.tal"),      QStringLiteral("*.tal.__tmp"),
            QStringLiteral("*.corvanel"), QStringLiteral("*.corvanel.__tmp")};
}

void removeFiles(const QStringList &files)
{
    for (const QString &file : files)
        QFile::remove(file);
}

// canonicalFilePath() resolves links but is empty for a path that does not exist, such as an
// install folder not made yet; the cleaned absolute path stands in then.
QString canonicalOrClean(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// True when folder is the protected folder or lies above it.
bool holdsFolder(const QString &folder, const QString &protectedFolder)
{
    const QString outer = canonicalOrClean(folder);
    const QString inner = canonicalOrClean(protectedFolder);
    // The slash keeps a mere common prefix from matching: "/data/lib" holds "/data/lib/x" but not
    // "/data/library". A root "/" already ends in one and gets no second.
    return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

// Deletes the package folder unless it is the file-system root or holds the install folder.
void removePackageFolder(const QString &folder, const QString &installPath)
{
    if (folder.isEmpty() || canonicalOrClean(folder) == QLatin1String("/"))
        return;
    // The user may have chosen a destination inside the download folder; deleting that recursively
    // would take the fresh install with it.
    if (holdsFolder(folder, installPath)) {
        spdlog::error("Library install error: package folder {} holds the install folder; kept", folder.toStdString());
        return;
    }
    QDir(folder).removeRecursively();
}

// Gives the files a download stored as "name.__tmp" their own names back. In the program's
// own download folder every such file is one the download named, at any depth, and a rename
// may replace a leftover of an earlier run. In a folder the user gave, only the files directly
// in it are renamed, and never over an existing file: that one is the user's.
void restoreTemporaryNames(const QString &folder, bool usersFolder)
{
    const QDirIterator::IteratorFlags depth = usersFolder ? QDirIterator::NoIteratorFlags
                                                          : QDirIterator::Subdirectories;
    QDirIterator it(folder, {QStringLiteral("*") + kTmpSuffix}, QDir::Files | QDir::Hidden, depth);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString name = info.fileName();
        name.remove(kTmpSuffix);
        // A file called just ".__tmp" has no name left once the suffix is gone.
        if (name.isEmpty())
            continue;
        const QString target = info.path() + QLatin1Char('/') + name;
        if (usersFolder) {
            // exists() is false for a link whose target is gone, so isSymLink() is asked as well;
            // such a link also occupies the name.
            if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
                spdlog::warn("Library install: {} left as it is beside the existing {}", info.filePath().toStdString(),
                             target.toStdString());
            } else if (!QFile::rename(info.filePath(), target)) {
                spdlog::error("Library install error: could not rename {}", info.filePath().toStdString());
            }
            continue;
        }
        // std::rename replaces an existing target on POSIX systems, whereas QFile::rename refuses
        // to. That is what lets a leftover of an earlier run be overwritten here.
        if (std::rename(QFile::encodeName(info.filePath()).constData(), QFile::encodeName(target).constData()) != 0)
            spdlog::error("Library install error: could not rename {}", info.filePath().toStdString());
    }
}

// The folder and every entry below it, as clean paths; empty when the folder does not exist.
// Linked folders are followed (each once): a library spread over drives through links keeps
// what lies behind them, and the install names those files by paths through the link.
QSet<QString> entriesBelow(const QString &folder)
{
    QSet<QString> entries;
    if (!QFileInfo(folder).isDir())
        return entries;
    entries.insert(QDir::cleanPath(folder));
    // Hidden and System entries, broken links among them, are listed too. An entry left out of
    // this set would look new to removeAddedEntries() and could be deleted after a failed install.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext())
        entries.insert(QDir::cleanPath(it.next()));
    return entries;
}

// Removes what a failed or cancelled install added: the listed files and folders that were not
// there before it began (a file it replaced stays, in its new and checked form), folders only
// when nothing else is in them, deepest first, and last the install folder when it is new and
// empty.
void removeAddedEntries(const QStringList &installed, const QSet<QString> &before, const QString &installFolder)
{
    QStringList folders;
    for (const QString &entry : installed) {
        const QString path = QDir::cleanPath(entry);
        // The set holds cleaned paths, so the entry has to be cleaned in the same way before the
        // lookup.
        if (before.contains(path))
            continue;
        const QFileInfo info(path);
        // A link to a folder counts as a file here: the link itself is removed and the folder
        // behind it is left alone.
        if (info.isDir() && !info.isSymLink())
            folders.append(path);
        else if (info.exists() || info.isSymLink())
            QFile::remove(path);
    }
    const QString folder = QDir::cleanPath(installFolder);
    if (!before.contains(folder))
        folders.append(folder);
    // A folder's path is longer than that of any folder above it, so sorting by length puts
    // children first: "/a/b/c" (6) goes before "/a/b" (4). The other order would leave parents
    // behind, since rmdir refuses a folder that still has entries.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &path : folders)
        QDir().rmdir(path);
}

} // namespace

LibraryInstaller::LibraryInstaller(QObject *parent)
    : DownloadWrapper(parent)
    , m_opener([](const QByteArray &path) { return openPackage(path.constData()); })
{
    setStatusText(tr("Install pending..."));
    setDownloadType(DownloadType::LibInstall);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &LibraryInstaller::updateStatus, Qt::QueuedConnection);
    // Shared end of both paths. An empty text from the worker means success; any other text is
    // shown as the error and ends the task as cancelled.
    connect(
        &m_endWatcher, &QFutureWatcher<QString>::finished, this,
        [this] {
            const QString error = m_endJob.isValid() && m_endJob.resultCount() > 0 ? m_endJob.result() : QString();
            m_losslessRunning = false;
            if (error.isEmpty()) {
                endSuccess();
            } else {
                spdlog::error("Library install error: {}", error.toStdString());
                setStatusText(QStringLiteral("Error: ") + error);
                endCancel();
            }
        },
        Qt::QueuedConnection);
    // The cancellation is reported once the clean-up job is done, so a retry started on that
    // signal does not run into files still being deleted.
    connect(&m_cleanUpWatcher, &QFutureWatcher<void>::finished, this, &LibraryInstaller::endCancel,
            Qt::QueuedConnection);
}

// Waits for both workers. The lossless worker posts its progress to this object, so the object has
// to outlive it; for a large library this can block for as long as the copying takes.
LibraryInstaller::~LibraryInstaller()
{
    m_timer.stop();
    if (m_package) {
        m_package->cancel();
        m_package.reset();
    }
    m_endJob.waitForFinished();
    m_cleanUpJob.waitForFinished();
}

QString LibraryInstaller::installFolderSuffix()
{
    return QStringLiteral(" Library");
}

// On the package path the open package knows the folder name; on the lossless path there is no
// package and m_installFolder holds it.
QString LibraryInstaller::installFolder() const
{
    return m_package ? m_package->installFolder() : m_installFolder;
}

QString LibraryInstaller::packageFolder() const
{
    return QFileInfo(source()).path();
}

QString LibraryInstaller::installPath() const
{
    return joinPath(destination(), installFolder());
}

// A local source is a folder the user gave: its files are copied instead of moved, and it is not
// deleted after the install or a cancellation.
bool LibraryInstaller::hasLocalSource() const
{
    return component() && !component()->localSource().isEmpty();
}

// Drops characters that are not allowed or awkward in folder names and spells out two umlauts:
// "Grün: Vol/2" becomes "Gruen Vol2", to which chooseInstallFolder() adds " Library".
QString LibraryInstaller::getCleanInstallFolder(const QString &installFolder)
{
    QString name = installFolder;
    for (const QChar c : {QChar(0x00BB), QChar(0x00AB), QChar('<'), QChar('>'), QChar(':'), QChar('"'), QChar('\\'),
                          QChar('/'), QChar('|'), QChar('?'), QChar('*')})
        name.remove(c);
    name.replace(QString(QChar(0x00FC)), QStringLiteral("ue"));
    name.replace(QString(QChar(0x00F6)), QStringLiteral("oe"));
    return name;
}

// Ends the task for a problem found while starting. With m_ended set, a late endSuccess() or
// endCancel() does nothing, and the next start() begins with a reset.
void LibraryInstaller::fail(const QString &text)
{
    m_ended = true;
    setStatusText(text);
    setDownloadStatus(StatusCodes::Cancelled);
    setRunning(false);
    if (product())
        refreshSoftwareStatus(product());
    emit cancelled();
}

void LibraryInstaller::start()
{
    if (running())
        return;
    // A retry runs the install again from the beginning; the clean-up of the last run has
    // ended before it reported the end.
    if (m_ended)
        resetForRetry();
    if (source().isEmpty() || !product()) {
        fail(tr("Error: Source files missing"));
        return;
    }
    const QString fileName = QFileInfo(source()).fileName();
    if (fileName != QLatin1String("package.xqjinfo") && fileName != QLatin1String("package.info")) {
        fail(tr("Error: Source does not contain XQJ content to install"));
        return;
    }
    // Keeps a copy of a beta component's descriptor in the beta cache. The ID becomes a file name,
    // so it must be a plain one. A failed copy is logged and does not stop the install.
    if (component() && component()->isBetaComp() && isPlainFolderName(component()->compID())) {
        QDir().mkpath(betaCachePath());
        const QString copy = joinPath(betaCachePath(), component()->compID() + QStringLiteral(".xqjinfo"));
        // QFile::copy does not overwrite, so the copy of an earlier install has to go first.
        QFile::remove(copy);
        if (!QFile::copy(source(), copy))
            spdlog::error("Library install error: could not copy the descriptor to {}", copy.toStdString());
    }
    if (product()->isLosslessContent())
        startLossless();
    else
        startPackage();
}

void LibraryInstaller::resetForRetry()
{
    m_ended = false;
    m_timer.stop();
    // Has to be dropped before a retry, because installFolder() prefers an open package over
    // m_installFolder.
    m_package.reset();
    m_installFolder.clear();
    m_entriesBefore.clear();
    m_staleFiles.clear();
    m_deleteSourceOnCleanUp = false;
    setProgress(0.0);
}

// The folder to install into: the installed product's own folder (destination becomes its
// parent), or a new folder named after the product. False after failing the task.
bool LibraryInstaller::chooseInstallFolder(QString &folderName)
{
    QString location = product()->location();
    // Trailing slashes would make the last path part empty. For "/data/Foo Library/" the
    // destination becomes the parent folder and folderName "Foo Library". The size check leaves a
    // lone "/" as it is.
    while (location.size() > 1 && location.endsWith(QLatin1Char('/')))
        location.chop(1);
    if (!location.isEmpty()) {
        setDestination(parentPath(location));
        folderName = location.mid(location.lastIndexOf(QLatin1Char('/')) + 1);
    } else {
        folderName = getCleanInstallFolder(product()->name()) + installFolderSuffix();
    }
    if (!isPlainFolderName(folderName)) {
        const QString message = QStringLiteral("Invalid install folder name: ") + folderName;
        spdlog::error("Library install error: {}", message.toStdString());
        fail(tr("Error: ") + message);
        return false;
    }
    return true;
}

// Before an update: the content files of the installed sub-components' update lists that lie
// directly in the install folder, less those the install writes itself. They are deleted only
// after the install succeeded, so that a failed update leaves the library as it was.
QStringList LibraryInstaller::staleUpdateFiles(const QString &folder, bool withRollback,
                                               const QStringList &written) const
{
    if (product()->status() != StatusCodes::Update || !component() || component()->kind() == 2)
        return {};
    QStringList names;
    if (ObjectModel *subs = component()->subComponents()) {
        for (int i = 0; i < subs->size(); ++i) {
            const auto *sub = qobject_cast<SubComponentObject *>(subs->get(i));
            // A sub-component that is not installed has no files of its own to replace.
            if (!sub || !sub->installed())
                continue;
            // Set by the lossless path, which also clears out the files listed for a rollback.
            if (withRollback)
                names += sub->rollBackFileNamesUpdate();
            names += sub->installedFileNamesUpdate();
        }
    }
    QStringList stale;
    if (names.isEmpty())
        return stale;
    const QFileInfoList files = QDir(folder).entryInfoList(contentPatterns(), QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        // A file that the install writes under the same name is the new version by the time the
        // stale files are deleted, so it must not be on the list.
        if (names.contains(file.fileName()) && !written.contains(file.fileName()))
            stale.append(file.filePath());
    }
    return stale;
}

void LibraryInstaller::startPackage()
{
    try {
        // Done before the package is opened, so that the content files already have their own
        // names when it looks for them.
        restoreTemporaryNames(packageFolder(), hasLocalSource());
        m_package.reset(m_opener(source().toUtf8()));
        if (!m_package) {
            fail(tr("Error: Source does not contain XQJ content to install"));
            return;
        }
        const std::vector<PackageComponent> components = m_package->components();
        QString folderName;
        if (!chooseInstallFolder(folderName))
            return;
        // installPath() asks the package for its folder, so the name has to be set before the
        // listing below and the stale file search.
        m_package->installFolderName = folderName;
        // Taken before the package writes anything; the clean-up treats whatever is missing from
        // this set as added by the install.
        m_entriesBefore = entriesBelow(installPath());

        QSet<int> chosen;
        QStringList written;
        for (int i = 0; i < int(components.size()); ++i) {
            // fileList() works as a list of exclusions: an available component is installed unless
            // its file is named there. chosen holds indexes into components, the form install()
            // takes.
            if (components[size_t(i)].available && !fileList().contains(components[size_t(i)].file)) {
                chosen.insert(i);
                written.append(components[size_t(i)].file);
            }
        }
        if (chosen.isEmpty()) {
            fail(tr("Error: Source files missing"));
            return;
        }
        m_staleFiles = staleUpdateFiles(installPath(), false, written);
        Package *package = m_package.get();
        // The three ends of a package differ in what they delete: finished removes the stale files
        // and the download, cancelled the added files and the download, aborted just the added
        // files, so that the download is still there for a retry. The queued connections run the
        // handlers from this object's event loop, not inside the package's own call.
        connect(package, &Package::finished, this, &LibraryInstaller::deleteTorrentFiles, Qt::QueuedConnection);
        connect(package, &Package::cancelled, this, &LibraryInstaller::onPackageCancelled, Qt::QueuedConnection);
        connect(package, &Package::aborted, this, &LibraryInstaller::deleteInstallFiles, Qt::QueuedConnection);
        connect(package, &Package::logText, this, &LibraryInstaller::onPackageLog, Qt::QueuedConnection);
        package->install(destination(), chosen);
        m_timer.start();
        setStatusText(tr("Installing..."));
        setRunning(true);
        emit started();
    } catch (const std::exception &e) {
        spdlog::error("Library install error: {}", e.what());
        fail(tr("Error: ") + QString::fromUtf8(e.what()));
    }
}

void LibraryInstaller::startLossless()
{
    if (!chooseInstallFolder(m_installFolder))
        return;
    QStringList written;
    // Foresees the names the worker will write: "a.tal.__tmp" is noted as "a.tal".
    for (const QFileInfo &file : QDir(packageFolder()).entryInfoList(losslessPatterns(), QDir::Files | QDir::Hidden))
        written.append(file.fileName().remove(kTmpSuffix));
    m_staleFiles = staleUpdateFiles(installPath(), true, written);
    setStatusText(tr("Installing..."));
    setRunning(true);
    emit started();
    renameTorrentFiles();
}

void LibraryInstaller::updateStatus()
{
    // A queued tick can still arrive after the run has ended and must not change the progress
    // then.
    if (running() && m_package)
        setProgress(m_package->progress());
}

// The text outlives the end of the run, since endCancel() sets no status text of its own.
void LibraryInstaller::onPackageLog(const QString &line)
{
    spdlog::error("Library install error: {}", line.toStdString());
    setStatusText(QStringLiteral("Error: ") + line);
}

// The clean-up will delete the download, so there would be nothing left to retry from. The flag is
// set before deleteInstallFiles() because that reads it.
void LibraryInstaller::onPackageCancelled()
{
    m_deleteSourceOnCleanUp = true;
    setRetryPossible(false);
    deleteInstallFiles();
}

void LibraryInstaller::deleteTorrentFiles()
{
    m_timer.stop();
    // An empty folder tells the worker to leave the source alone.
    const QString folder = hasLocalSource() ? QString() : packageFolder();
    const QString target = installPath();
    const QStringList stale = m_staleFiles;
    // The job gives no error text, so the watcher goes on to endSuccess() even if a file could not
    // be deleted; the library itself is installed by now.
    m_endJob = QtConcurrent::run([folder, target, stale] {
        removeFiles(stale);
        if (!folder.isEmpty())
            removePackageFolder(folder, target);
        return QString();
    });
    m_endWatcher.setFuture(m_endJob);
}

void LibraryInstaller::deleteInstallFiles()
{
    m_timer.stop();
    const QString folder = m_deleteSourceOnCleanUp && !hasLocalSource() ? packageFolder() : QString();
    // Read here, before the job starts, so that the worker needs no access to the package.
    const QStringList files = m_package ? m_package->installedFiles() : QStringList();
    const QString target = installPath();
    const QSet<QString> before = m_entriesBefore;
    m_cleanUpJob = QtConcurrent::run([folder, files, target, before] {
        if (!folder.isEmpty())
            removePackageFolder(folder, target);
        removeAddedEntries(files, before, target);
    });
    m_cleanUpWatcher.setFuture(m_cleanUpJob);
}

void LibraryInstaller::renameTorrentFiles()
{
    const QString folder = packageFolder();
    const QString target = installPath();
    const bool copy = hasLocalSource();
    const QStringList stale = m_staleFiles;
    // Makes stop() do nothing until the watcher's handler clears it on this object's thread.
    m_losslessRunning = true;
    LibraryInstaller *self = this;
    m_endJob = QtConcurrent::run([self, folder, target, copy, stale]() -> QString {
        const QFileInfoList files = QDir(folder).entryInfoList(losslessPatterns(), QDir::Files | QDir::Hidden);
        if (!QDir().mkpath(target))
            return QStringLiteral("Could not create directory: ") + target;
        int done = 0;
        for (const QFileInfo &file : files) {
            QString name = file.fileName();
            name.remove(kTmpSuffix);
            const QString destination = target + QLatin1Char('/') + name;
            // Neither a rename on every platform nor QFile::copy replaces an existing file, so an
            // older version has to go first.
            QFile::remove(destination);
            bool moved = false;
            if (!copy)
                moved = std::rename(QFile::encodeName(file.filePath()).constData(),
                                    QFile::encodeName(destination).constData())
                    == 0;
            // A rename fails between file systems, for example from a download on one drive to a
            // library on another; the file is then copied and its source removed below. A local
            // source skips the rename and is always copied.
            if (!moved && !QFile::copy(file.filePath(), destination)) {
                // A half-written copy must not stay under the name of a complete file.
                QFile::remove(destination);
                return QStringLiteral("Could not move file: ") + file.filePath();
            }
            if (!moved && !copy)
                QFile::remove(file.filePath());
            ++done;
            const double progress = double(done) / double(files.size());
            // setProgress() has to run on the object's own thread, so the worker posts it. With 4
            // files the first one reports 0.25.
            QMetaObject::invokeMethod(
                self, [self, progress] { self->setProgress(progress); }, Qt::QueuedConnection);
        }
        // Reached once every file is in place; an earlier return on an error leaves the stale
        // files where they are.
        removeFiles(stale);
        if (!copy)
            removePackageFolder(folder, target);
        return QString();
    });
    m_endWatcher.setFuture(m_endJob);
}

void LibraryInstaller::updateProduct()
{
    if (!product())
        return;
    // Set first, as the registration with the player and the database entry are made for the
    // product at its new location.
    product()->setLocation(installPath());
    registerProductFolderWithPlayer(product()->productType(), product()->location());
    refreshSoftwareStatus(product());
    // A failed entry is just logged: the files are in place, so the install still counts as
    // finished.
    if (!writeProductDatabaseEntry(product()))
        spdlog::warn("Products database entry not written for {}", product()->productID().toStdString());
}

void LibraryInstaller::endSuccess()
{
    if (m_ended)
        return;
    m_ended = true;
    // Comes before finished() is emitted, so whoever listens finds the product with its new
    // location and status.
    updateProduct();
    setProgress(1.0);
    setStatusText(tr("Finished!", "Download/Installation finished"));
    setDownloadStatus(StatusCodes::Finished);
    setRunning(false);
    emit finished();
}

void LibraryInstaller::endCancel()
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer.stop();
    setDownloadStatus(StatusCodes::Cancelled);
    setRunning(false);
    if (product())
        refreshSoftwareStatus(product());
    emit cancelled();
}

void LibraryInstaller::stop()
{
    if (m_ended || m_losslessRunning)
        return; // the lossless move cannot be interrupted; it ends by itself
    if (m_package) {
        m_timer.stop();
        // m_ended stays false here: the package's answer starts the clean-up, and endCancel()
        // reports the end after it.
        m_package->cancel();
        return;
    }
    // No package is open and no lossless run is going on, so there is nothing to clean up and the
    // end can be reported at once.
    m_ended = true;
    setDownloadStatus(StatusCodes::Cancelled);
    setRunning(false);
    emit cancelled();
}
