#pragma once

#include "tasks/downloadwrapper.h"
#include "tasks/installers/vkscontentjobs.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <atomic>
#include <functional>

class InstallHelperClient;

// Installs the VKS content of one component from its ZIP archive (source, ending ".zip"):
// unpacks it in the process beside the archive, copies the content folder below destination on
// the global thread pool, has the install helper write the package's ".xml" description into
// the service-hub folder ("writefile") and the product's VKS registry values
// ("writevksreg"), then deletes the archive and the unpacked folder.
//
// In unpack-only mode the task only unpacks and reports the package's ".xqjinfo" in filePath.
//
// Ends once per run: finished, or cancelled with "Cancelled!" after a stop during unpacking or
// copying, or with "Error: ..." when the archive, the package or a copy is bad or the helper
// refuses a request. Before a cancelled or failed run ends, the clean-up removes the unpacked
// folder, the content it began to install and, when nothing else is left in the content
// folder, that folder and the description file; a failed run keeps its archive for a retry.
class VKSInstaller : public DownloadWrapper
{
    Q_OBJECT

public:
    explicit VKSInstaller(QObject *parent = nullptr);
    // Stops and waits for a running job.
    ~VKSInstaller() override;

    void setUnpackOnly(bool unpackOnly) { m_unpackOnly = unpackOnly; }
    bool unpackOnly() const { return m_unpackOnly; }
    void setVst64Dir(const QString &folder) { m_vst64Dir = folder; }
    QString vst64Dir() const { return m_vst64Dir; }

    QString unpackFolder() const { return m_unpackFolder; }
    QString descriptionFile() const { return m_descriptionFile; }
    QStringList installedFolders() const { return m_installedFolders; }
    InstallHelperClient *helperClient() const { return m_helperClient; }

    // How long the clean-up waits for the helper to delete the description file.
    void setCleanUpHelperTimeout(int milliseconds) { m_cleanUpTimeout = milliseconds; }

private slots:
    void deleteSourceFiles();
    void deleteSourceAndTargetFiles();
    void updateProduct();

public:
    Q_INVOKABLE void start() override;
    Q_INVOKABLE void stop() override;

private:
    enum class Step { Idle, Unpacking, Copying, WritingDescription, WritingValues, DeletingSources, CleaningUp, Ended };
    enum class Failure { None, Stopped, Error };

    struct JobResult
    {
        QString error;
        bool stopped = false;
        QStringList installedFolders;
        bool contentFolderRemoved = false;
    };

    using Progress = std::function<void(double)>;
    void runJob(Step step, std::function<JobResult(const Progress &)> job);
    void onJobFinished();
    void onUnpacked(const JobResult &result);
    void onCopied(const JobResult &result);
    void onHelperResult(bool succeeded);
    void onCleanedUp(const JobResult &result);
    void fail(const QString &error);
    void endCleanUp();
    void end(StatusCodes::Value status, const QString &text);
    QString targetContentFolder() const;
    QString serviceHubFile() const;

    bool m_unpackOnly = false;
    QString m_vst64Dir;
    QString m_givenDestination;
    QString m_unpackFolder;
    QString m_descriptionFile;
    VksContentJobs::Description m_description;
    QStringList m_installedFolders;
    InstallHelperClient *m_helperClient;

    Step m_step = Step::Idle;
    Failure m_failure = Failure::None;
    QString m_error;
    std::atomic<bool> m_stop{false};
    QFuture<JobResult> m_job;
    QFutureWatcher<JobResult> m_watcher;
    QTimer m_cleanUpWait;
    int m_cleanUpTimeout = 5000;
};
