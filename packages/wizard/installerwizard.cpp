/*
 * Builds the four pages, fills the first two from the package and carries the state they share:
 * the package, the prompts, the target folder and the flag that tells whether an install has
 * ended. The component rows filled in here keep the package's order, and their row numbers later
 * serve as the selection for the install. Each time the destination page is reached it receives
 * the current choice before it rebuilds its folder list. The package is held as a plain pointer,
 * so it has to outlive its use by the wizard and its pages.
 */
#include "packages/wizard/installerwizard.h"

#include "packages/package.h"
#include "packages/wizard/destinationpage.h"
#include "packages/wizard/intropage.h"
#include "packages/wizard/licensepage.h"
#include "packages/wizard/progresspage.h"
#include "packages/wizard/wizardformats.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QTextEdit>

namespace ZONext {

InstallerWizard::InstallerWizard(Package *package, QWidget *parent, std::unique_ptr<WizardPrompts> prompts)
    : QWizard(parent)
    , m_package(package)
    , m_prompts(prompts ? std::move(prompts) : std::make_unique<WizardPrompts>())
    , m_intro(new IntroPage(this))
    , m_license(new LicensePage(this))
    , m_destination(new DestinationPage(this))
    , m_progress(new ProgressPage(this))
{
    setWindowTitle(tr("Library Installer"));
    setWizardStyle(QWizard::ModernStyle);
    // Past the destination there is no way back: the progress page installs.
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setButtonText(QWizard::CancelButton, tr("Quit"));
    setButtonText(QWizard::CommitButton, tr("Install"));
    // A commit page shows the Commit button, labelled "Install" here, in place of Next, and
    // QWizard does not let the user go back past it.
    m_destination->setCommitPage(true);
    // QWizard moves to the next higher id by default, so the ids also set the page order; the gap
    // between 2 and 5 does no harm.
    setPage(IntroPageId, m_intro);
    setPage(LicensePageId, m_license);
    setPage(DestinationPageId, m_destination);
    setPage(ProgressPageId, m_progress);
    fillFromPackage();
    // Queued, so a line sent from a worker thread is added to the log in the wizard's own thread.
    if (m_package)
        connect(m_package, &Package::logText, this, &InstallerWizard::addLogEntry, Qt::QueuedConnection);
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id == DestinationPageId)
            prepareDestination();
    });
}

InstallerWizard::~InstallerWizard() = default;

// Without a package the pages keep their placeholder texts and the table stays empty.
void InstallerWizard::fillFromPackage()
{
    if (!m_package)
        return;
    // The title is escaped because it is placed inside markup; a "<" in it would otherwise be read
    // as a tag.
    m_intro->titleLabel()->setText(QStringLiteral("<b>%1</b>").arg(m_package->title.toHtmlEscaped()));
    m_intro->descriptionLabel()->setText(m_package->description);
    QStandardItemModel *model = m_intro->componentModel();
    for (const PackageComponent &component : m_package->components()) {
        auto *box = new QStandardItem;
        // For a required component only the user's right to change the box is taken away below. It
        // stays checked and so is counted and installed like the others.
        box->setCheckable(true);
        box->setCheckState(Qt::Checked);
        // A required component is always installed.
        if (component.required)
            box->setFlags(box->flags() & ~Qt::ItemIsUserCheckable);
        box->setEditable(false);
        auto *name = new QStandardItem(component.name);
        name->setEditable(false);
        // A negative size counts as 0; cast directly, -1 would become 18446744073709551615 and
        // spoil the total.
        auto *size = new QStandardItem(formatComponentSize(quint64(std::max<qint64>(component.size, 0))));
        // The bytes are kept beside the rounded text, because checkedSize adds up this value and
        // not what is shown.
        size->setData(quint64(std::max<qint64>(component.size, 0)), IntroPage::kSizeRole);
        size->setEditable(false);
        model->appendRow({box, name, size});
    }
    const QString licence = m_package->licenseAgreement;
    if (Qt::mightBeRichText(licence))
        m_license->textView()->setHtml(licence);
    else
        m_license->textView()->setPlainText(licence);
}

void InstallerWizard::prepareDestination()
{
    QStringList names;
    if (m_package) {
        const std::vector<PackageComponent> components = m_package->components();
        const QSet<int> checked = m_intro->checkedComponents();
        // Goes through the components in order and looks each one up, because a QSet has no fixed
        // order and the names should appear as the package lists them.
        for (size_t row = 0; row < components.size(); ++row) {
            if (checked.contains(int(row)))
                names.append(components[row].name);
        }
    }
    m_destination->setComponentsText(names.join(QLatin1Char('\n')));
    m_destination->setRequiredSize(m_intro->checkedSize());
    m_destination->reloadDirs();
}

// Lines that arrive while the progress page is hidden are dropped, not kept for later.
void InstallerWizard::addLogEntry(const QString &txt)
{
    if (!m_progress->isVisible())
        return;
    m_progress->log()->appendPlainText(txt);
    m_progress->statusLabel()->setText(txt);
}

// The flag starts out true and runInstall clears it, so arriving on the progress page does not yet
// count as a running install.
bool InstallerWizard::installRunning() const
{
    return currentId() == ProgressPageId && !m_installEnded;
}

// Quit, Escape and the window's close button can end up here. After the package reports that it
// was cancelled, the progress page sets the ended flag, and the next attempt closes the wizard.
void InstallerWizard::reject()
{
    if (installRunning()) {
        if (m_package)
            m_package->cancel();
        return;
    }
    QWizard::reject();
}

} // namespace ZONext
