#pragma once

#include "packages/wizard/wizardprompts.h"

#include <QWizard>

#include <memory>

class Package;

namespace ZONext {

class IntroPage;
class LicensePage;
class DestinationPage;
class ProgressPage;

// A classic four-page installer for one opened library package: welcome with the component
// choice, licence, destination, progress. The package stays its owner's. The program's own
// installs run through the install task; this wizard is for a front end of its own.
class InstallerWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId { IntroPageId = 0, LicensePageId = 1, DestinationPageId = 2, ProgressPageId = 5 };

    // prompts: the message boxes and the folder dialog (the standard ones when null).
    explicit InstallerWizard(Package *package, QWidget *parent = nullptr, std::unique_ptr<WizardPrompts> prompts = {});
    ~InstallerWizard() override;

    Package *package() const { return m_package; }
    WizardPrompts &prompts() const { return *m_prompts; }

    QString targetFolder() const { return m_targetFolder; }
    void setTargetFolder(const QString &folder) { m_targetFolder = folder; }
    // False while an install runs; true once it finished or was aborted.
    bool installEnded() const { return m_installEnded; }
    void setInstallEnded(bool ended) { m_installEnded = ended; }

    IntroPage *introPage() const { return m_intro; }
    LicensePage *licensePage() const { return m_license; }
    DestinationPage *destinationPage() const { return m_destination; }
    ProgressPage *progressPage() const { return m_progress; }

    // Closing while an install runs only asks the package to stop; the wizard stays until the
    // install has ended.
    void reject() override;

public slots:
    // Appends the line to the progress page's log and shows it as its status, while that page
    // is visible.
    void addLogEntry(const QString &txt);

private:
    void fillFromPackage();
    void prepareDestination();
    bool installRunning() const;

    Package *m_package;
    std::unique_ptr<WizardPrompts> m_prompts;
    QString m_targetFolder;
    bool m_installEnded = true;
    IntroPage *m_intro;
    LicensePage *m_license;
    DestinationPage *m_destination;
    ProgressPage *m_progress;
};

} // namespace ZONext
