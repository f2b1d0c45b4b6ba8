/*
 * Runs one copy, move or deletion of a library folder on a worker thread, then brings the
 * product's record in line with the result. start checks the folders, hands a snapshot of the
 * settings to LibraryFileJob and returns; the watcher calls onJobFinished on this object's thread.
 * A refused start reaches onJobFinished too, through a queued call, so both ways end in one place.
 * There an error leads to cancelled; otherwise the emptied source folder is removed, the product
 * updated and finished emitted. m_outcome carries the result between these steps.
 */
#include "tasks/installers/libraryuninstaller.h"

#include "base/constants.h"
#include "base/pathhelpers.h"
#include "base/playersettings.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productobject.h"
#include "tasks/installers/libraryfilejob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent>

#include <spdlog/spdlog.h>

namespace {

// A folder the task may work in: absolute, and not the root of the file system.
bool usableFolder(const QString &path)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    // Cleaned before the comparison so that a detour is seen through: "/data/.." becomes "/" and
    // is refused. A drive root such as "C:/" has no file name and fails the second test.
    const QString clean = QDir::cleanPath(path);
    return clean != QLatin1String("/") && !QFileInfo(clean).fileName().isEmpty();
}

const char *logPrefix(LibraryUninstaller::Mode mode)
{
    switch (mode) {
    case LibraryUninstaller::CopyMode: return "Library copy error: ";
    case LibraryUninstaller::DeleteMode: return "Library removal error: ";
    case LibraryUninstaller::MoveMode: break;
    }
    return "Library move error: ";
}

} // namespace

LibraryUninstaller::LibraryUninstaller(QObject *parent)
    : DownloadWrapper(parent)
{
    setDownloadType(DownloadType::CopyMoveProduct);
    // The job counts files, so 3 of 12 gives 0.25. An empty list has no fraction to show and would
    // divide by zero.
    connect(&m_watcher, &QFutureWatcher<Outcome>::progressValueChanged, this, [this](int done) {
        const int count = int(m_files.size());
        if (count > 0)
            setProgress(double(done) / count);
    });
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &LibraryUninstaller::onJobFinished);
}

LibraryUninstaller::~LibraryUninstaller()
{
    // Cut off first, so that the end of the job cannot call onJobFinished on an object being
    // destroyed. The wait then lets the file work run to its end; with no job it returns at once.
    m_watcher.disconnect(this);
    m_job.waitForFinished();
}

QString LibraryUninstaller::targetFolder() const
{
    // The whole folder name: "Strings 1.5" and "Strings 1.6" stay apart.
    return joinPath(QDir::cleanPath(destination()), QFileInfo(QDir::cleanPath(source())).fileName());
}

void LibraryUninstaller::start()
{
    if (running())
        return;
    // Cleared because a refused start runs no job that would replace the outcome of an earlier
    // run.
    m_outcome = {};
    switch (m_mode) {
    case CopyMode: setStatusText(tr("Copying...", "Copying XQJ content to another location")); break;
    case DeleteMode: setStatusText(tr("Deleting...", "Deleting XQJ content")); break;
    case MoveMode: setStatusText(tr("Moving...", "Moving XQJ content to another location")); break;
    }
    setProgress(0.0);
    setRunning(true);
    emit started();

    // Checked before anything is touched: an empty or relative folder would mean the working
    // folder or the root of the file system.
    QString refusal;
    // A deletion needs no destination, and its source may be missing: the run then goes on, and
    // updateProduct can clear the location of a library that is already gone.
    if (!usableFolder(source()))
        refusal = tr("The library folder \"%1\" is not a valid folder").arg(source());
    else if (m_mode != DeleteMode && !usableFolder(destination()))
        refusal = tr("The target folder \"%1\" is not a valid folder").arg(destination());
    else if (m_mode != DeleteMode && !QFileInfo(source()).isDir())
        refusal = tr("The library folder \"%1\" does not exist").arg(source());
    else if (m_mode != DeleteMode && QDir::cleanPath(targetFolder()) == QDir::cleanPath(source()))
        refusal = tr("The library is already in \"%1\"").arg(destination());
    if (!refusal.isEmpty()) {
        m_outcome.error = refusal;
        // Queued, so cancelled is emitted after start has returned, as it is when a real job
        // fails. m_job is empty here, which makes onJobFinished keep the error set above.
        QMetaObject::invokeMethod(this, &LibraryUninstaller::onJobFinished, Qt::QueuedConnection);
        return;
    }

    // The job gets its own copy of everything it needs. The worker never reads members of this
    // object, so setFiles or setMode cannot disturb a running job.
    LibraryFileJob::Settings settings;
    settings.mode = m_mode == CopyMode ? LibraryFileJob::Mode::Copy
        : m_mode == DeleteMode         ? LibraryFileJob::Mode::Delete
                                       : LibraryFileJob::Mode::Move;
    settings.source = QDir::cleanPath(source());
    settings.target = m_mode == DeleteMode ? QString() : QDir::cleanPath(targetFolder());
    settings.files = m_files;
    m_job = QtConcurrent::run([settings](QPromise<Outcome> &promise) {
        promise.setProgressRange(0, int(settings.files.size()));
        const LibraryFileJob::Result result = LibraryFileJob::run(
            settings, [&promise](int done) { promise.setProgressValue(done); });
        // A move that put nothing into the target leaves the library where it is.
        promise.addResult(
            Outcome{result.error,
                    settings.mode == LibraryFileJob::Mode::Move && result.error.isEmpty() && result.inTarget > 0});
    });
    // Set last: the signals were connected in the constructor, so even a job that is already done
    // is still reported.
    m_watcher.setFuture(m_job);
}

void LibraryUninstaller::onJobFinished()
{
    if (m_job.isValid() && m_job.resultCount() > 0)
        m_outcome = m_job.result();
    // Dropped once read; otherwise a later refused start would find this result again and
    // overwrite its own error with it.
    m_job = {};
    if (!m_outcome.error.isEmpty()) {
        spdlog::error("{}{}", logPrefix(m_mode), m_outcome.error.toStdString());
        if (product())
            refreshSoftwareStatus(product());
        setStatusText(tr("Error: ") + m_outcome.error);
        setDownloadStatus(StatusCodes::Cancelled);
        // Set to false before the signal, so a slot connected to cancelled can call start again
        // without being turned away by its running check.
        setRunning(false);
        emit cancelled();
        return;
    }
    // Must come before updateProduct, which takes a deletion as complete when the source folder no
    // longer exists.
    deleteSourceFolder();
    updateProduct();
    setProgress(1.0);
    setStatusText(tr("Finished!", "Download/Installation finished"));
    setDownloadStatus(StatusCodes::Finished);
    setRunning(false);
    emit finished();
}

// Removes the folder itself once nothing is left in it. Hidden and system entries count as
// content, so files that were not in the list keep the folder alive.
void LibraryUninstaller::deleteSourceFolder()
{
    // A copy leaves its source alone.
    if (m_mode == CopyMode || !usableFolder(source()))
        return;
    const QDir folder(source());
    if (folder.exists() && folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QDir().rmdir(QDir::cleanPath(source()));
}

void LibraryUninstaller::updateProduct()
{
    ProductObject *item = product();
    if (!item)
        return;
    // Read before setLocation changes it, because the player's entry is removed under the old
    // path.
    const QString oldLocation = item->location();
    if (m_mode == MoveMode && m_outcome.libraryMoved) {
        unregisterProductFolderWithPlayer(item->productType(), oldLocation);
        item->setLocation(targetFolder());
        registerProductFolderWithPlayer(item->productType(), item->location());
    } else if (m_mode == DeleteMode && !QFileInfo::exists(source())) {
        // Reached when the folder is really gone. If unlisted files kept it, the product keeps its
        // location and its registration with the player.
        unregisterProductFolderWithPlayer(item->productType(), oldLocation);
        item->setLocation(QString());
        if (ComponentObject *comp = component()) {
            const QString betaCopy = betaCachePath() + comp->compID() + QStringLiteral(".xqjinfo");
            if (QFile::exists(betaCopy) && !QFile::remove(betaCopy))
                spdlog::warn("Beta descriptor copy not deleted: {}", betaCopy.toStdString());
            if (comp->isBetaComp())
                comp->setLocalSource(QString());
        }
    }
    // Done in all modes, also after a copy or an empty move, where the location stays as it was.
    refreshSoftwareStatus(item);
    if (!writeProductDatabaseEntry(item))
        spdlog::warn("Products database entry not written for {}", item->productID().toStdString());
}
