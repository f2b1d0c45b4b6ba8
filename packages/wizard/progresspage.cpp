/*
 * Runs the install and shows how it goes and how it ended. initializePage resets the page and
 * queues runInstall, which connects to the package and starts it. While it works, a timer polls
 * progress and status text; the end arrives as a signal and leads to either finishInstallation or
 * abortInstallation. Both stop the timer, set the wizard's ended flag and mark the page complete,
 * and an abort also deletes what was written.
 */
#include "packages/wizard/progresspage.h"

#include "packages/package.h"
#include "packages/wizard/installerwizard.h"
#include "packages/wizard/intropage.h"
#include "packages/wizard/wizardformats.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace ZONext {

namespace {

// Fractions of a second are cut off, and without a package the time is 0.
qint64 wholeSeconds(Package *package)
{
    return package ? qint64(package->elapsedSeconds()) : 0;
}

} // namespace

ProgressPage::ProgressPage(QWidget *parent)
    : QWizardPage(parent)
    , m_status(new QLabel(tr("Preparing installation..."), this))
    , m_bar(new QProgressBar(this))
    , m_stop(new QPushButton(tr("Stop"), this))
    , m_time(new QLabel(this))
    , m_log(new QPlainTextEdit(this))
{
    setTitle(tr("Installation progress"));
    setSubTitle(tr("Please wait while files are being installed..."));
    m_log->setReadOnly(true);
    // Escape triggers Stop, but the button takes no focus and is never the default, so Enter or
    // the space bar cannot stop an install by accident.
    m_stop->setShortcut(QKeySequence(Qt::Key_Escape));
    m_stop->setDefault(false);
    m_stop->setAutoDefault(false);
    m_stop->setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    row->addWidget(m_stop);
    row->addWidget(m_time);
    row->addSpacerItem(new QSpacerItem(210, 16, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    layout->addWidget(m_log);

    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &ProgressPage::tick);
    // Only asks the package to stop. The page changes when the package answers with its cancelled
    // or aborted signal.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (InstallerWizard *wizard = owner(); wizard && wizard->package())
            wizard->package()->cancel();
    });
}

void ProgressPage::tick()
{
    InstallerWizard *owner = this->owner();
    Package *package = owner ? owner->package() : nullptr;
    if (!package)
        return;
    // Progress is a fraction, clamped so that a value slightly out of range cannot leave the bar's
    // scale: with a maximum of 100, 0.25 shows 25 and 1.02 shows 100.
    m_bar->setValue(int(double(m_bar->maximum()) * std::clamp(package->progress(), 0.0, 1.0)));
    m_status->setText(package->statusText());
}

void ProgressPage::appendLog(const QString &text)
{
    m_log->appendPlainText(text);
}

void ProgressPage::initializePage()
{
    if (QWizard *owner = wizard()) {
        for (const QWizard::WizardButton button : {QWizard::NextButton, QWizard::BackButton, QWizard::FinishButton}) {
            if (QAbstractButton *b = owner->button(button))
                b->setEnabled(false);
        }
    }
    m_stop->setEnabled(true);
    m_log->clear();
    m_timer.start();
    // QWizard calls initializePage before the page is shown. Queuing the start lets the page
    // appear first; addLogEntry would drop lines that come while it is hidden.
    QMetaObject::invokeMethod(this, &ProgressPage::runInstall, Qt::QueuedConnection);
}

void ProgressPage::runInstall()
{
    InstallerWizard *owner = this->owner();
    Package *package = owner ? owner->package() : nullptr;
    if (!package)
        return;
    // Cleared before the install starts, so that closing the wizard from here on asks the package
    // to stop and does not close the window.
    owner->setInstallEnded(false);
    if (QAbstractButton *back = owner->button(QWizard::BackButton))
        back->setVisible(false);

    // Connections from an earlier run are removed first, or each signal would be handled once for
    // every run.
    for (const QMetaObject::Connection &connection : std::as_const(m_packageConnections))
        disconnect(connection);
    m_packageConnections.clear();
    // cancelled and aborted may come from the package's worker: only queued calls reach the page.
    const auto endWith = [this, owner](const QString &line) {
        // Posted ahead of the abort, so the log gives the reason before the lines about the
        // cleanup.
        QMetaObject::invokeMethod(
            owner, [owner, line] { owner->addLogEntry(line); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &ProgressPage::abortInstallation, Qt::QueuedConnection);
    };
    // The direct connection runs the lambda in the thread that emits the signal, which is why it
    // does nothing but post calls. finished is connected to the page in the ordinary way, and Qt
    // queues it by itself when it comes from another thread.
    m_packageConnections << connect(
        package, &Package::cancelled, package,
        [endWith] { endWith(QStringLiteral("Installation cancelled by user.")); }, Qt::DirectConnection);
    m_packageConnections << connect(
        package, &Package::aborted, package, [endWith] { endWith(QStringLiteral("Installation aborted.")); },
        Qt::DirectConnection);
    m_packageConnections << connect(package, &Package::finished, this, &ProgressPage::finishInstallation);

    // Row numbers of the checked components. The install is started last, when all connections are
    // in place, so that an early signal is not lost.
    QSet<int> selection;
    if (auto *intro = qobject_cast<IntroPage *>(owner->page(InstallerWizard::IntroPageId)))
        selection = intro->checkedComponents();
    package->install(owner->targetFolder(), selection);
}

// Common to both outcomes. Callers must emit completeChanged afterwards, because QWizard reads
// isComplete only when told to.
void ProgressPage::endAs(const QString &title, const QString &subTitle)
{
    setTitle(title);
    setSubTitle(subTitle);
    setFinalPage(true);
    m_complete = true;
}

// Reached through a queued call for a cancelled as well as an aborted install, so the widgets are
// used in their own thread.
void ProgressPage::abortInstallation()
{
    InstallerWizard *owner = this->owner();
    Package *package = owner ? owner->package() : nullptr;
    m_timer.stop();
    m_status->setText(QStringLiteral("Aborted"));
    m_time->setText(QStringLiteral("Aborted after: ") + formatDuration(wholeSeconds(package)));
    m_stop->setEnabled(false);
    if (owner)
        owner->setInstallEnded(true);
    appendLog(tr("Deleting installed files..."));

    // Files first, in the order written; then the folders left empty, the deepest first.
    const QStringList written = package ? package->installedFiles() : QStringList();
    QStringList folders;
    m_bar->setRange(0, 100);
    for (qsizetype i = 0; i < written.size(); ++i) {
        // Share of the entries already handled: for the fourth of 12, i is 3 and the bar shows 25.
        // An empty list never gets here, so there is no division by zero.
        m_bar->setValue(int(100 * i / written.size()));
        const QFileInfo entry(written.at(i));
        // isDir follows links, so a link to a folder is sorted out here and removed as a link,
        // leaving its target alone. A broken link does not "exist" for QFileInfo and needs the
        // second isSymLink test to be removed.
        if (entry.isDir() && !entry.isSymLink())
            folders.append(QDir::cleanPath(entry.absoluteFilePath()));
        else if (entry.exists() || entry.isSymLink())
            QFile::remove(entry.absoluteFilePath());
    }
    // The number of slashes gives the depth: "/L/A/B" with 3 comes before "/L/A" with 2, so a
    // parent is already rid of its subfolders when its turn comes. The paths were cleaned above,
    // since doubled slashes would falsify the count.
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    for (const QString &folder : std::as_const(folders))
        QDir().rmdir(folder); // only an empty folder goes
    m_bar->setValue(0);
    appendLog(tr("Aborted."));

    if (owner) {
        if (QAbstractButton *back = owner->button(QWizard::BackButton)) {
            back->setEnabled(false);
            back->setVisible(false);
        }
    }
    endAs(tr("Installation was incomplete"), tr("Press Quit button to exit setup."));
    emit completeChanged();
}

void ProgressPage::finishInstallation()
{
    InstallerWizard *owner = this->owner();
    Package *package = owner ? owner->package() : nullptr;
    m_timer.stop();
    m_bar->setValue(m_bar->maximum());
    m_time->setText(QStringLiteral("Total: ") + formatDuration(wholeSeconds(package)));
    m_stop->setEnabled(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(100);
    setEnabled(true);
    // Title and completeness are set before completeChanged is emitted, and the Finish button is
    // enabled after it, when QWizard has updated its buttons.
    endAs(tr("Installation completed!"), tr("Press Finish to exit setup."));
    if (owner)
        owner->setInstallEnded(true);
    appendLog(QStringLiteral("Completed."));
    emit completeChanged();
    if (owner) {
        if (QAbstractButton *finish = owner->button(QWizard::FinishButton)) {
            finish->setVisible(true);
            finish->setEnabled(true);
        }
        owner->raise();
        owner->activateWindow();
        QApplication::alert(owner);
    }
    // Ends the application's event loop with 10 as its return value, once control is back in that
    // loop.
    if (m_quitOnCompletion)
        QCoreApplication::exit(10);
}

// Null when the page is in no wizard or in one of another class, so callers test the result.
InstallerWizard *ProgressPage::owner() const
{
    return qobject_cast<InstallerWizard *>(wizard());
}

bool ProgressPage::isComplete() const
{
    return m_complete;
}

} // namespace ZONext
