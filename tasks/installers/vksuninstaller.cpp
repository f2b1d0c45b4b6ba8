/*
 * Removes installed content in a worker job and then, through the install helper, the description
 * file and the registry values. The job's one result, whether other content remains, decides in
 * onRemoved if the helper is asked at all. Helper answers come to onHelperResult, which goes by
 * m_step, so the step is set before each request. Every path closes in end(), which updates the
 * catalogue once the removal job has run, even when a helper request failed.
 */
#include "tasks/installers/vksuninstaller.h"

#include "base/constants.h"
#include "base/installhelperclient.h"
#include "base/pathhelpers.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/productobject.h"
#include "tasks/installers/libraryfilejob.h"
#include "tasks/installers/vkscontentjobs.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include <spdlog/spdlog.h>

namespace {

// A description file name is a plain file name; anything else names no file of the package.
bool plainFileName(const QString &name)
{
    // Both separators are refused on every platform, since the name is joined to the service-hub
    // folder and "../x.xml" would lead out of it.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

VKSUninstaller::VKSUninstaller(QObject *parent)
    : DownloadWrapper(parent)
    , m_helperClient(new InstallHelperClient(this))
{
    setDownloadType(DownloadType::RemoveProduct);
    connect(&m_watcher, &QFutureWatcher<bool>::finished, this, &VKSUninstaller::onRemoved);
    connect(m_helperClient, &InstallHelperClient::finished, this, [this] { onHelperResult(true); });
    connect(m_helperClient, &InstallHelperClient::cancelled, this, [this] { onHelperResult(false); });
    connect(m_helperClient, &InstallHelperClient::userDeclinedHelper, this, [this] { onHelperResult(false); });
}

VKSUninstaller::~VKSUninstaller()
{
    // The job works on copies and has no stop flag, so destruction blocks until the removal is
    // complete. Disconnecting first keeps onRemoved from being called.
    m_watcher.disconnect(this);
    m_workerFuture.waitForFinished();
}

void VKSUninstaller::start()
{
    if (m_step != Step::Idle && m_step != Step::Ended)
        return;
    m_otherContentRemains = false;
    setRunning(true);
    emit started();

    // Cleaned before the comparison so that "/lib/.." is recognised as "/". On a refusal m_step is
    // still Idle or Ended, which tells end() that nothing was removed.
    const QString folder = QDir::cleanPath(source());
    if (source().isEmpty() || QDir::isRelativePath(source()) || folder == QLatin1String("/")) {
        // It would mean the working folder or the root of the file system.
        end(tr("The VKS content folder \"%1\" is not a valid folder").arg(source()));
        return;
    }
    m_step = Step::Removing;
    const QStringList entries = m_installedEntries;
    m_workerFuture = QtConcurrent::run([folder, entries] {
        for (const QString &entry : entries) {
            // Resource folders may serve content that stays, so they are left until the check
            // after the loop has decided about the whole folder.
            if (VksContentJobs::isResourceName(entry) || entry.endsWith(QLatin1String(".xml")))
                continue;
            if (LibraryFileJob::isUnsafeName(entry)) {
                spdlog::warn("VKS entry passed over: {}", entry.toStdString());
                continue;
            }
            VksContentJobs::removeFolder(joinPath(folder, QDir::cleanPath(entry)));
        }
        // Must follow the loop, or the entries just removed would count as other content. A
        // content folder that no longer exists gives false, so the description file and registry
        // values are still dealt with.
        const bool otherContent = QFileInfo(folder).isDir() && VksContentJobs::hasOtherContent(folder);
        if (!otherContent)
            VksContentJobs::removeFolder(folder);
        return otherContent;
    });
    m_watcher.setFuture(m_workerFuture);
}

void VKSUninstaller::onRemoved()
{
    m_otherContentRemains = m_workerFuture.result();
    m_workerFuture = {};
    if (m_otherContentRemains) {
        // The description file and the registry values stay for the remaining content.
        end();
        return;
    }
    // The name leads to both the file and the registry key; without a usable one the task finishes
    // with the content removed and asks nothing of the helper.
    if (!plainFileName(m_descriptionFileName)) {
        if (!m_descriptionFileName.isEmpty())
            spdlog::warn("VKS description file name not used: {}", m_descriptionFileName.toStdString());
        end();
        return;
    }
    const QString path = joinPath(vksServiceHubPath(), m_descriptionFileName);
    // A description file that is already gone is no error; the registry values are deleted
    // straight away.
    if (QFileInfo(path).isFile()) {
        m_step = Step::DeletingFile;
        m_helperClient->deleteFile(path);
        return;
    }
    deleteValues();
}

void VKSUninstaller::deleteValues()
{
    m_step = Step::DeletingValues;
    m_helperClient->deleteVKSReg(vksRegistryKeyName(m_descriptionFileName));
}

void VKSUninstaller::onHelperResult(bool succeeded)
{
    const QString unreachable = tr("The install helper is not running");
    switch (m_step) {
    case Step::DeletingFile:
        // A refusal here ends the task before the registry values are touched.
        if (!succeeded) {
            end(m_helperClient->helperUnreachable()
                    ? unreachable
                    : tr("The install helper could not delete the VKS description file \"%1\"")
                          .arg(m_descriptionFileName));
            return;
        }
        deleteValues();
        return;
    case Step::DeletingValues:
        if (!succeeded) {
            end(m_helperClient->helperUnreachable()
                    ? unreachable
                    : tr("The install helper could not delete the VKS registry values of \"%1\"")
                          .arg(vksRegistryKeyName(m_descriptionFileName)));
            return;
        }
        end();
        return;
    default: return;
    }
}

// The product keeps its location while other content remains, but the component's is cleared in
// either case. The refresh comes last so that it sees the new locations.
void VKSUninstaller::updateProduct()
{
    if (ProductObject *item = product(); item && !m_otherContentRemains)
        item->setLocation(QString());
    if (ComponentObject *comp = component())
        comp->setLocation(QString());
    if (ProductObject *item = product())
        refreshSoftwareStatus(item);
}

void VKSUninstaller::end(const QString &error)
{
    // Read before m_step is overwritten; it is false just for a folder refused in start(), where
    // the catalogue must stay as it is.
    const bool removed = m_step != Step::Idle && m_step != Step::Ended;
    m_step = Step::Ended;
    if (removed)
        updateProduct(); // the content is gone in either case
    // An error leaves the progress where it was instead of showing a full bar.
    setProgress(error.isEmpty() ? 1.0 : progress());
    if (error.isEmpty()) {
        setStatusText(tr("Finished!", "Download/Installation finished"));
        setDownloadStatus(StatusCodes::Finished);
    } else {
        spdlog::error("VKS removal error: {}", error.toStdString());
        setStatusText(tr("Error: ") + error);
        setDownloadStatus(StatusCodes::Cancelled);
    }
    setRunning(false);
    if (error.isEmpty())
        emit finished();
    else
        emit cancelled();
}
