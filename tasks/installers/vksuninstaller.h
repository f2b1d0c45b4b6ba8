#pragma once

#include "tasks/downloadwrapper.h"

#include <QFuture>
#include <QFutureWatcher>

class InstallHelperClient;

// Removes the VKS content of one component: the installed sub-folders of its content folder
// (source), then the content folder itself when only the resource folders ("PAResources",
// ".previews") remain, and in that case the package's description file in the service-hub
// folder ("deletefile", when it is there) and the product's VKS registry values
// ("deletevksreg") through the install helper.
//
// Entries that are absolute or step out with "..", and the description and resource entries,
// are never removed one by one. An empty or relative content folder is refused before
// anything is removed. A refusal of the helper ends the task with "Error: ..."; it cannot be
// stopped.
class VKSUninstaller : public DownloadWrapper
{
    Q_OBJECT

public:
    explicit VKSUninstaller(QObject *parent = nullptr);
    // Waits for a running removal job.
    ~VKSUninstaller() override;

    void setInstalledEntries(const QStringList &entries) { m_installedEntries = entries; }
    QStringList installedEntries() const { return m_installedEntries; }
    void setDescriptionFileName(const QString &name) { m_descriptionFileName = name; }
    QString descriptionFileName() const { return m_descriptionFileName; }
    bool otherContentRemains() const { return m_otherContentRemains; }
    InstallHelperClient *helperClient() const { return m_helperClient; }

private slots:
    void updateProduct();

public:
    Q_INVOKABLE void start() override;

private:
    enum class Step { Idle, Removing, DeletingFile, DeletingValues, Ended };

    void onRemoved();
    void onHelperResult(bool succeeded);
    void deleteValues();
    void end(const QString &error = {});

    QStringList m_installedEntries;
    QString m_descriptionFileName;
    bool m_otherContentRemains = false;
    InstallHelperClient *m_helperClient;
    Step m_step = Step::Idle;
    QFuture<bool> m_workerFuture; // other content remains
    QFutureWatcher<bool> m_watcher;
};
