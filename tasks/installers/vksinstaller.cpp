/*
 * Runs one install as a chain of steps, with m_step saying which one is current. Worker jobs end
 * in onJobFinished and helper requests in onHelperResult; both choose the next step by m_step, so
 * it must be set before a job or request begins. A good run goes through unpacking, copying, the
 * two helper writes and the deletion of the sources. A stop or an error turns off into
 * deleteSourceAndTargetFiles, and endCleanUp then reports the kept m_failure and m_error. The jobs
 * work on copies of the paths; the one member that unpacking and copying share with the task is
 * the atomic m_stop.
 */
#include "tasks/installers/vksinstaller.h"

#include "base/archivehelpers.h"
#include "base/constants.h"
#include "base/installhelperclient.h"
#include "base/pathhelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/productobject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent>

#include <spdlog/spdlog.h>

namespace {

constexpr int kProgressSteps = 1000;

// The archive's path without its ".zip", made unique: a folder of that name that is already
// there may be the user's, and the clean-up removes the unpacked folder whole.
QString makeUnpackFolder(const QString &archive)
{
    // The caller has checked the suffix, so the last four characters are ".zip": "/d/Pack.zip"
    // gives "/d/Pack", then "/d/Pack (2)" when that is taken.
    const QString base = QFileInfo(archive).absoluteFilePath().chopped(4);
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? base : base + QStringLiteral(" (%1)").arg(n);
        // exists() follows links and is false for a link whose target is gone, hence the second
        // test.
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        // mkdir fails for a folder that has appeared since the test above, so such a name is
        // passed over like a taken one.
        if (QDir().mkdir(candidate))
            return candidate;
    }
    // Reached after 999 names, also when the parent folder cannot be written to; the caller takes
    // the empty path as a failure.
    return {};
}

} // namespace

VKSInstaller::VKSInstaller(QObject *parent)
    : DownloadWrapper(parent)
    , m_helperClient(new InstallHelperClient(this))
{
    setStatusText(tr("Install pending..."));
    setDownloadType(DownloadType::VKSInstall);
    connect(&m_watcher, &QFutureWatcher<JobResult>::finished, this, &VKSInstaller::onJobFinished);
    connect(&m_watcher, &QFutureWatcher<JobResult>::progressValueChanged, this, [this](int value) {
        if (m_step == Step::Copying)
            setProgress(double(value) / kProgressSteps);
    });
    // The three answers of the helper client become one flag: a user who declines the helper
    // counts as a refused request.
    connect(m_helperClient, &InstallHelperClient::finished, this, [this] { onHelperResult(true); });
    connect(m_helperClient, &InstallHelperClient::cancelled, this, [this] { onHelperResult(false); });
    connect(m_helperClient, &InstallHelperClient::userDeclinedHelper, this, [this] { onHelperResult(false); });
    m_cleanUpWait.setSingleShot(true);
    connect(&m_cleanUpWait, &QTimer::timeout, this, &VKSInstaller::endCleanUp);
}

VKSInstaller::~VKSInstaller()
{
    // The unpacking and copying jobs read m_stop through this, so the members must outlive them.
    // The flag cuts those two short; the deletion jobs do not look at it and are waited for in
    // full. The watcher is disconnected first so that no slot runs on a task being destroyed.
    m_stop = true;
    m_watcher.disconnect(this);
    m_job.waitForFinished();
}

QString VKSInstaller::targetContentFolder() const
{
    return joinPath(destination(), m_description.contentFolder);
}

QString VKSInstaller::serviceHubFile() const
{
    return joinPath(vksServiceHubPath(), QFileInfo(m_descriptionFile).fileName());
}

void VKSInstaller::start()
{
    // A call during a run is ignored; Ended lets the same task be started again for a retry.
    if (m_step != Step::Idle && m_step != Step::Ended)
        return;
    // No job is running here, so the flag can be lowered. The paths must be emptied before the
    // checks below: fail() runs the clean-up, which would otherwise remove folders remembered from
    // the previous run.
    m_stop = false;
    m_failure = Failure::None;
    m_error.clear();
    m_installedFolders.clear();
    m_descriptionFile.clear();
    m_description = {};
    m_unpackFolder.clear();
    setProgress(0.0);

    if (!m_unpackOnly) {
        // A retry starts from the folder the task was given, not from the one it chose.
        if (m_givenDestination.isNull())
            m_givenDestination = destination();
        // With "/content" given, the first run targets "/content/XQJ VKS"; a retry based on
        // destination() would nest a second "XQJ VKS" in it. A product that already has a location
        // keeps it.
        if (ProductObject *item = product(); item && !item->location().isEmpty())
            setDestination(item->location());
        else
            setDestination(joinPath(m_givenDestination, QStringLiteral("XQJ VKS")));
    }
    setStatusText(tr("Installing..."));
    setRunning(true);
    emit started();

    // The comparison is case-sensitive, so "Pack.ZIP" is refused. Even this early failure goes
    // through the clean-up job, so the run ends later and not inside start().
    if (QFileInfo(source()).suffix() != QLatin1String("zip") || !QFileInfo(source()).isFile()) {
        fail(tr("The VKS archive \"%1\" is not a ZIP file that exists").arg(source()));
        return;
    }
    if (!m_unpackOnly && (destination().isEmpty() || QDir::isRelativePath(destination()))) {
        fail(tr("The VKS folder \"%1\" is not a valid folder").arg(destination()));
        return;
    }
    m_unpackFolder = makeUnpackFolder(source());
    if (m_unpackFolder.isEmpty()) {
        fail(tr("Could not create a folder to unpack \"%1\"").arg(source()));
        return;
    }
    const QString archive = source();
    const QString folder = m_unpackFolder;
    runJob(Step::Unpacking, [this, archive, folder](const Progress &) {
        JobResult result;
        if (!extractZip(archive, folder, &m_stop)) {
            // extractZip returns false for a stop as well as for a bad archive; the flag tells
            // them apart, so that a stop is not reported as an error.
            if (m_stop)
                result.stopped = true;
            else
                result.error = tr("Could not unzip VKS installer \"%1\"").arg(QFileInfo(archive).fileName());
        }
        return result;
    });
}

// Raises a flag and returns; the run ends later, after the job has noticed it and the clean-up is
// done. In the other steps the run goes on to its normal end, but a retry is ruled out in any
// case.
void VKSInstaller::stop()
{
    setRetryPossible(false);
    // Once the files are in place, the helper's steps and the deletion of the sources finish.
    if (m_step == Step::Unpacking || m_step == Step::Copying)
        m_stop = true;
}

// Starts the one job the task may have at a time, since m_job and m_watcher are replaced. The
// watcher reports through the event loop, so even a job that is done at once reaches onJobFinished
// after the caller has returned.
void VKSInstaller::runJob(Step step, std::function<JobResult(const Progress &)> job)
{
    m_step = step;
    m_job = QtConcurrent::run([job = std::move(job)](QPromise<JobResult> &promise) {
        promise.setProgressRange(0, kProgressSteps);
        promise.addResult(
            job([&promise](double fraction) { promise.setProgressValue(int(fraction * kProgressSteps)); }));
    });
    m_watcher.setFuture(m_job);
}

void VKSInstaller::onJobFinished()
{
    const JobResult result = m_job.resultCount() > 0 ? m_job.result() : JobResult{};
    // Cleared before the switch, because the handlers may start the next job, which puts its own
    // future here.
    m_job = {};
    switch (m_step) {
    case Step::Unpacking: onUnpacked(result); return;
    case Step::Copying: onCopied(result); return;
    // The job's result is not looked at: a source that could not be deleted does not undo an
    // install that is complete.
    case Step::DeletingSources:
        updateProduct();
        setProgress(1.0);
        end(StatusCodes::Finished, tr("Finished!", "Download/Installation finished"));
        return;
    case Step::CleaningUp: onCleanedUp(result); return;
    case Step::Idle:
    case Step::WritingDescription:
    case Step::WritingValues:
    case Step::Ended: return;
    }
}

void VKSInstaller::onUnpacked(const JobResult &result)
{
    if (result.stopped) {
        m_failure = Failure::Stopped;
        deleteSourceAndTargetFiles();
        return;
    }
    if (!result.error.isEmpty()) {
        spdlog::error("Could not unzip VKS installer: {}", source().toStdString());
        fail(result.error);
        return;
    }
    const VksContentJobs::PackageFiles files = VksContentJobs::findPackageFiles(m_unpackFolder);
    setFilePath(files.info);
    m_descriptionFile = files.description;
    if (m_unpackOnly) {
        // The unpacked folder stays for the caller.
        setProgress(1.0);
        end(StatusCodes::Finished, tr("Finished!", "Download/Installation finished"));
        return;
    }

    QString error;
    m_description = VksContentJobs::readDescription(files.info, &error);
    if (error.isEmpty() && m_descriptionFile.isEmpty())
        error = tr("The package holds no VKS description file (.xml)");
    // The description may have been read well when just the ".xml" is missing. The clean-up goes
    // by contentFolder, and with the name still set it could remove a folder from an earlier
    // install.
    if (!error.isEmpty()) {
        m_description.contentFolder.clear(); // nothing of the target is touched
        fail(error);
        return;
    }

    // Without elevation this may fail; the helper makes the folder when it writes the file.
    QDir().mkpath(vksServiceHubPath());
    // A copy for the worker thread. The task's file list names the folders to leave out, not those
    // to install.
    VksContentJobs::CopySettings settings;
    settings.unpackFolder = m_unpackFolder;
    settings.destination = destination();
    settings.description = m_description;
    settings.leftOut = fileList();
    runJob(Step::Copying, [this, settings](const Progress &progress) {
        const VksContentJobs::CopyResult copied = VksContentJobs::copyContent(settings, m_stop, progress);
        return JobResult{copied.error, copied.stopped, copied.installedFolders, false};
    });
}

void VKSInstaller::onCopied(const JobResult &result)
{
    // Taken before the result is judged, since a stopped or failed copy may have put some folders
    // in place that the clean-up has to remove.
    m_installedFolders = result.installedFolders;
    if (result.stopped) {
        m_failure = Failure::Stopped;
        deleteSourceAndTargetFiles();
        return;
    }
    if (!result.error.isEmpty()) {
        fail(result.error);
        return;
    }
    QFile description(m_descriptionFile);
    if (!description.open(QIODevice::ReadOnly)) {
        fail(tr("Could not read the VKS description file \"%1\"").arg(QFileInfo(m_descriptionFile).fileName()));
        return;
    }
    const QByteArray data = description.readAll();
    // Set before the request, so that an answer given inside the call already finds the right
    // step.
    m_step = Step::WritingDescription;
    m_helperClient->writeFile(serviceHubFile(), data);
}

// Handles the answer to the request of the current step; one that arrives in a step without a
// request is dropped.
void VKSInstaller::onHelperResult(bool succeeded)
{
    switch (m_step) {
    case Step::WritingDescription:
        if (!succeeded) {
            fail(m_helperClient->helperUnreachable()
                     ? tr("The install helper is not running; the VKS description file was not written")
                     : tr("The install helper could not write the VKS description file \"%1\"").arg(serviceHubFile()));
            return;
        }
        m_step = Step::WritingValues;
        // Destination "D:/VKS" and content folder "Pack" are joined as "D:/VKS/Pack" before the
        // separators are converted.
        m_helperClient->writeVKSReg(vksRegistryKeyName(m_descriptionFile), toBackslashes(m_vst64Dir),
                                    toBackslashes(destination() + QLatin1Char('/') + m_description.contentFolder),
                                    m_description.currentVersion);
        return;
    case Step::WritingValues:
        if (!succeeded) {
            fail(m_helperClient->helperUnreachable()
                     ? tr("The install helper is not running; the VKS registry values were not written")
                     : tr("The install helper could not write the VKS registry values of \"%1\"")
                           .arg(vksRegistryKeyName(m_descriptionFile)));
            return;
        }
        // The archive goes after both helper writes have succeeded, so a failure up to here still
        // has it for a retry.
        deleteSourceFiles();
        return;
    case Step::CleaningUp:
        // The answer to the clean-up's deletion of the description file, whatever it is.
        if (m_cleanUpWait.isActive()) {
            // A running timer means the answer is still awaited. Once it has run out, endCleanUp
            // has ended the run, and a late answer finds nothing to do.
            m_cleanUpWait.stop();
            endCleanUp();
        }
        return;
    default: return;
    }
}

void VKSInstaller::deleteSourceFiles()
{
    if (ComponentObject *comp = component())
        comp->setCurrentVersion(m_description.currentVersion);
    const QString archive = source();
    const QString folder = m_unpackFolder;
    // Captures copies and not the task. A failed deletion of the archive is logged and the
    // unpacked folder is still removed.
    runJob(Step::DeletingSources, [archive, folder](const Progress &) {
        if (QFileInfo::exists(archive) && !QFile::remove(archive))
            spdlog::warn("VKS archive not deleted: {}", archive.toStdString());
        VksContentJobs::removeFolder(folder);
        return JobResult{};
    });
}

void VKSInstaller::updateProduct()
{
    // Both locations are set before the status is refreshed, so that the refresh sees the new
    // ones.
    if (ProductObject *item = product())
        item->setLocation(destination());
    if (ComponentObject *comp = component())
        comp->setLocation(targetContentFolder());
    if (ProductObject *item = product())
        refreshSoftwareStatus(item);
}

// Does not end the run: it keeps the text for endCleanUp and starts the clean-up job, so a caller
// must return right after it. m_failure is set first because the clean-up decides by it whether
// the archive goes.
void VKSInstaller::fail(const QString &error)
{
    spdlog::error("VKS install error: {}", error.toStdString());
    m_failure = Failure::Error;
    m_error = error;
    deleteSourceAndTargetFiles();
}

void VKSInstaller::deleteSourceAndTargetFiles()
{
    // A stop deletes the archive as well; after a failure it stays for a retry.
    const QString archive = (m_failure == Failure::Stopped && !m_unpackOnly) ? source() : QString();
    const QString unpacked = m_unpackFolder;
    const QStringList installed = m_installedFolders;
    const QString content = m_description.contentFolder.isEmpty() ? QString() : targetContentFolder();
    runJob(Step::CleaningUp, [archive, unpacked, installed, content](const Progress &) {
        JobResult result;
        if (!archive.isEmpty() && QFileInfo::exists(archive))
            QFile::remove(archive);
        VksContentJobs::removeFolder(unpacked);
        for (const QString &folder : installed) {
            if (!folder.contains(QLatin1String("PAResources")) && !folder.contains(QLatin1String(".previews")))
                VksContentJobs::removeFolder(folder);
        }
        // Looked at after this run's folders are gone. If "PAResources" alone is left, the whole
        // folder goes; if a folder "B" from another package is there, both stay, and so does the
        // description file.
        if (!content.isEmpty() && QFileInfo(content).isDir() && !VksContentJobs::hasOtherContent(content)) {
            VksContentJobs::removeFolder(content);
            result.contentFolderRemoved = true;
        }
        return result;
    });
}

void VKSInstaller::onCleanedUp(const JobResult &result)
{
    if (result.contentFolderRemoved && !m_descriptionFile.isEmpty()) {
        // The description file goes with the content; the answer is awaited for a while.
        m_cleanUpWait.start(m_cleanUpTimeout);
        // The timer is already running, so an answer that comes inside this call still counts as
        // awaited.
        m_helperClient->deleteFile(serviceHubFile());
        return;
    }
    endCleanUp();
}

// Reached directly, by the helper's answer or by the timeout; the step check lets the first of
// them end the run and turns later ones away.
void VKSInstaller::endCleanUp()
{
    if (m_step != Step::CleaningUp)
        return;
    if (m_failure == Failure::Error)
        end(StatusCodes::Cancelled, tr("Error: ") + m_error);
    else
        end(StatusCodes::Cancelled, tr("Cancelled!", "Download/Installation cancelled"));
}

// The step is set first and the signal sent last: a slot that calls start() again passes its guard
// and finds the status complete.
void VKSInstaller::end(StatusCodes::Value status, const QString &text)
{
    m_step = Step::Ended;
    setStatusText(text);
    setDownloadStatus(status);
    setRunning(false);
    if (status == StatusCodes::Finished)
        emit finished();
    else
        emit cancelled();
}
