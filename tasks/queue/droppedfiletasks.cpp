/*
 * Turns a file the user dropped into a task that works on a private copy. A setup file becomes a
 * listed download that is started and left to run, while a torrent or VKS file is run aside: the
 * call blocks in a nested event loop until the task ends, time runs out or cancelDropOperation
 * quits the loop through m_dropLoop. Since events are handled during that wait, the task and even
 * this object can be destroyed before it returns, which is why guarded pointers are tested
 * afterwards.
 */
#include "tasks/queue/droppedfiletasks.h"

#include "base/constants.h"
#include "catalogue/objectmodel.h"
#include "tasks/downloadwrapper.h"
#include "tasks/installers/softwareinstaller.h"
#include "tasks/queue/downloadsettings.h"
#include "tasks/queue/storageobject.h"
#include "tasks/queue/taskfactories.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <spdlog/spdlog.h>

namespace {

// The user's dropped file is never renamed or deleted: the tasks get a copy of it (and of a
// signature beside it) in a folder of their own below the download cache.
QString copyDroppedFile(const QString &path, const QString &newName)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        spdlog::error("Dropped file not found: {}", path.toStdString());
        return {};
    }
    // A fresh UUID folder for each copy keeps two dropped files of the same name apart;
    // QFile::copy does not overwrite an existing file and would fail on the second.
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
    // The signature follows the name of the copy, not of the original: a.xqjvks.sig is copied as
    // a.zip.sig beside a.zip. A file without a signature is still accepted.
    const QString signature = path + QStringLiteral(".sig");
    if (QFileInfo(signature).isFile())
        QFile::copy(signature, copy + QStringLiteral(".sig"));
    return copy;
}

} // namespace

DroppedFileTasks::DroppedFileTasks(ObjectModel *downloads, TaskFactories *factories, const DownloadSettings *locations,
                                   QObject *parent)
    : QObject(parent)
    , m_downloads(downloads)
    , m_factories(factories)
    , m_locations(locations)
{}

DroppedFileTasks::~DroppedFileTasks()
{
    // Quits a loop that is still waiting; runAside then finds its self pointer null and returns
    // without touching members.
    cancelDropOperation();
}

void DroppedFileTasks::installSoftwareFile(const QString &path)
{
    if (!m_factories->taskFactory())
        return;
    const QString copy = copyDroppedFile(path, QFileInfo(path).fileName());
    if (copy.isEmpty()) {
        emit popupWanted(QCoreApplication::translate("DownloadModel", "The file could not be read: %1").arg(path));
        return;
    }
    // Comes before the VST2 location is read for the request and for the setup arguments.
    m_factories->ensureVst2Folder();
    TaskRequest r;
    r.origin = TaskOrigin::SoftInstall;
    r.source = copy;
    r.destination = m_locations->applicationLocation()->pathString();
    r.vst2Location = m_locations->vst2Location();
    r.arguments = SoftwareInstaller::setupArguments(m_locations->vst2Location());
    DownloadWrapper *task = m_factories->taskFactory()->createTask(r);
    if (!task)
        return;
    // The list shows the name of the user's file, while the task reads the copy.
    task->setDownloadName(QFileInfo(path).fileName());
    m_downloads->add(task);
    // Outside the lanes: it starts at once, whatever else runs, and no end handler follows.
    task->setQueued(false);
    task->start();
    emit progressViewWanted();
}

bool DroppedFileTasks::runAside(DownloadWrapper *task)
{
    const QPointer<DownloadWrapper> guard(task);
    const QPointer<DroppedFileTasks> self(this);
    QEventLoop loop;
    bool finished = false;
    // Kept apart from finished, which only success sets. It is needed because quit has no effect
    // on a loop that has not been entered: a task that ends during start would otherwise leave
    // exec waiting for the timeout.
    bool ended = false;
    connect(task, &DownloadWrapper::finished, &loop, [&] {
        finished = ended = true;
        loop.quit();
    });
    connect(task, &DownloadWrapper::cancelled, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // The loop is the context object, so the timer callback and the two connections above
    // disappear with it and cannot reach these locals after the function returns.
    QTimer::singleShot(m_dropTimeoutMs, &loop, [&loop] {
        spdlog::error("Dropped file: no result in time");
        loop.quit();
    });
    m_dropLoop = &loop;
    task->start();
    // A task that ended inside start is not waited for.
    if (guard && !ended)
        loop.exec();
    // Must precede any use of a member, as this object may have been destroyed while the loop ran.
    if (!self)
        return false;
    m_dropLoop.clear();
    if (!guard)
        return false;
    // Disconnected before stop, so that a signal raised by stopping cannot change the result about
    // to be returned.
    guard->disconnect(&loop);
    if (!finished && guard->running())
        guard->stop();
    return finished;
}

void DroppedFileTasks::cancelDropOperation()
{
    if (m_dropLoop)
        m_dropLoop->quit();
}

// A task run aside is destroyed once it no longer runs.
static void disposeAside(DownloadWrapper *task)
{
    // After a timeout or a cancel the task may still be winding down when it gets here, so
    // deletion waits for the running state to drop.
    if (!task->running()) {
        task->deleteLater();
        return;
    }
    QObject::connect(task, &DownloadWrapper::runningChanged, task, [task] {
        if (!task->running())
            task->deleteLater();
    });
}

QString DroppedFileTasks::runAsideForFile(DownloadWrapper *task)
{
    const QPointer<DownloadWrapper> guard(task);
    const bool ok = runAside(task);
    if (!guard)
        return {};
    // The path is read before the task is handed over for deletion.
    const QString result = ok ? guard->filePath() : QString();
    disposeAside(guard);
    return result;
}

QString DroppedFileTasks::runTorrentFile(const QString &path)
{
    if (!m_factories->taskFactory())
        return {};
    const QString copy = copyDroppedFile(path, QFileInfo(path).fileName());
    if (copy.isEmpty())
        return {};
    TaskRequest r;
    r.origin = TaskOrigin::TorrentDownload;
    r.source = copy;
    r.destination = m_locations->downloadLocation()->pathString();
    r.infoOnly = true;
    r.downloadType = DownloadType::LibDownload;
    DownloadWrapper *task = m_factories->taskFactory()->createTask(r);
    if (!task)
        return {};
    // As a child of this object the task is destroyed along with it, which turns the guards in the
    // waiting functions null.
    task->setParent(this);
    task->setDownloadType(DownloadType::LibDownload);
    task->setMaxSpeed(0);
    const QString result = runAsideForFile(task);
    // The copy has served its purpose once the result is known. The files go first because rmdir
    // removes only an empty folder. Just locals are used from here on, since this object may be
    // gone after the wait.
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral(".sig"));
    QDir().rmdir(QFileInfo(copy).absolutePath());
    return result;
}

QString DroppedFileTasks::unpackVksFile(const QString &path, QString *archive)
{
    if (!m_factories->taskFactory())
        return {};
    QString name = QFileInfo(path).fileName();
    // Pack.xqjvks is copied as Pack.zip. The match is case-sensitive, and a name without that
    // suffix stays unchanged.
    name.replace(QStringLiteral(".xqjvks"), QStringLiteral(".zip"));
    const QString copy = copyDroppedFile(path, name);
    if (copy.isEmpty())
        return {};
    TaskRequest r;
    r.origin = TaskOrigin::VKSInstall;
    r.source = copy;
    r.infoOnly = true;
    DownloadWrapper *task = m_factories->taskFactory()->createTask(r);
    if (!task)
        return {};
    task->setParent(this);
    const QString result = runAsideForFile(task);
    // The copy is kept here, unlike in runTorrentFile, because the caller gets it as the archive
    // to install from. The early returns above leave archive as it was, so success is told by the
    // returned path.
    if (archive)
        *archive = result.isEmpty() ? QString() : copy;
    return result;
}
