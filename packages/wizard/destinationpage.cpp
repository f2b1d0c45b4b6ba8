/*
 * Offers the folders where a library can go, checks the one the user picks and passes it to the
 * wizard. The wizard hands over the component names and needed bytes first and then has the folder
 * list rebuilt, so validatePage works with values that match the current choice. The two radio
 * buttons decide whether the list or the line edit supplies the target. validatePage runs its
 * checks in a fixed order, and a refusal ends them and keeps the user on the page. Questions and
 * warnings go through the wizard's prompts object, so the page needs an InstallerWizard around it
 * to accept a folder.
 */
#include "packages/wizard/destinationpage.h"

#include "base/pathhelpers.h"
#include "packages/package.h"
#include "packages/wizard/installerwizard.h"
#include "packages/wizard/wizardformats.h"
#include "platform/probefile.h"
#include "platform/systemfolders.h"
#include "platform/volumes.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace ZONext {

namespace {

// An empty path becomes "/", which callers have to tell apart from a real folder.
QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Stops at one character so that the root "/" survives; "/Music//" becomes "/Music" and "C:/"
// becomes "C:".
QString withoutSlash(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

// File systems that hold large libraries badly. "vfat" is FAT32 as Linux names it.
bool isSlowFileSystem(const QString &type)
{
    // Whole names are compared without regard to case, so "FAT32" matches while a longer name that
    // merely contains it does not.
    for (const char *slow : {"exfat", "msdos", "fat32", "vfat"}) {
        if (type.compare(QLatin1String(slow), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Folders for programs, never for libraries: the systems' program folders, and ours.
bool isForbiddenFolder(const QString &target)
{
    // The caller passes a path that ends in a slash, and the endsWith tests below could not match
    // without removing it. "/Applications" is tested as a prefix and so covers what lies inside
    // it, while the Program Files tests match the folder alone: "D:/Program Files" is refused,
    // "D:/Program Files/Libs" is not.
    const QString path = withoutSlash(target);
    if (path.startsWith(QLatin1String("/Applications")) || path.endsWith(QLatin1String(":/Program Files"))
        || path.endsWith(QLatin1String(":/Program Files (x86)")))
        return true;
    for (const platform::SpecialFolder folder :
         {platform::SpecialFolder::ProgramFiles, platform::SpecialFolder::CommonProgramFiles}) {
        // The platform may know no such folder and give an empty path, which is passed over. Both
        // sides are cleaned so that differences in notation do not hide a match.
        const QString programs = platform::specialFolder(folder);
        if (!programs.isEmpty() && QDir::cleanPath(path) == QDir::cleanPath(programs))
            return true;
    }
    return false;
}

// A file can be made in the folder. The test file is created exclusively, so a file of that
// name that someone keeps there is neither truncated nor removed.
bool isWritableFolder(const QString &folder)
{
    const QString path = withSlash(folder) + QStringLiteral("checkwrite.tmp");
    platform::ProbeFile probe;
    if (probe.create(path, platform::ProbeFile::Access::Write, false)) {
        // Closed before removal, because Windows does not normally delete a file that is still
        // open.
        probe.close();
        QFile::remove(path);
        return true;
    }
    // EEXIST only says that the name is taken, not that the folder can be written, so a second
    // attempt follows with a random name. With any other error the folder counts as not writable.
    // QTemporaryFile deletes its file when it goes out of scope.
    if (probe.error() != EEXIST)
        return false;
    QTemporaryFile other(withSlash(folder) + QStringLiteral("checkwrite.XXXXXX.tmp"));
    return other.open();
}

} // namespace

DestinationPage::DestinationPage(QWidget *parent)
    : QWizardPage(parent)
    , m_existing(new QRadioButton(tr("&Existing content folder"), this))
    , m_folders(new QComboBox(this))
    , m_new(new QRadioButton(tr("New &folder"), this))
    , m_edit(new QLineEdit(this))
    , m_browse(new QPushButton(tr("B&rowse..."), this))
    , m_space(new QLabel(QStringLiteral("Space information"), this))
{
    setTitle(tr("Select Destination Location"));
    setSubTitle(tr("Where should the library files be installed?"));
    // Checked before the signals are connected, so no slot runs for it; the radioChanged call at
    // the end of the constructor brings the other controls into line. The two radio buttons
    // exclude each other because they share this page as parent.
    m_existing->setChecked(true);
    m_space->setWordWrap(true);

    auto *icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/images/folder@2x.png"))
                        .scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *where = new QLabel(tr("Setup will install the library files in the following folder."), this);
    auto *hint = new QLabel(tr("\nTo continue, click Next. If you would like to select a different folder, browse the "
                               "list of content folders or enter a new folder name.\n\nInstalling to an SSD drive is "
                               "recommended for best performance!\n"),
                            this);
    hint->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(where, 1);
    layout->addLayout(top);
    layout->addWidget(hint);
    layout->addWidget(m_existing);
    layout->addWidget(m_folders);
    layout->addSpacerItem(new QSpacerItem(16, 16, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout->addWidget(m_new);
    auto *edit = new QHBoxLayout;
    edit->addWidget(m_edit, 1);
    edit->addWidget(m_browse);
    layout->addLayout(edit);
    layout->addSpacerItem(new QSpacerItem(16, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(m_space);

    // One click toggles both buttons and so calls radioChanged twice. That does no harm, since the
    // slot derives everything from the current state and keeps none of its own.
    connect(m_existing, &QRadioButton::toggled, this, &DestinationPage::radioChanged);
    connect(m_new, &QRadioButton::toggled, this, &DestinationPage::radioChanged);
    connect(m_browse, &QPushButton::clicked, this, &DestinationPage::btnBrowse_clicked);
    radioChanged();
}

void DestinationPage::radioChanged()
{
    const bool existing = m_existing->isChecked();
    m_folders->setEnabled(existing);
    m_edit->setEnabled(!existing);
    m_browse->setEnabled(!existing);
}

void DestinationPage::btnBrowse_clicked()
{
    auto *owner = qobject_cast<InstallerWizard *>(wizard());
    if (!owner)
        return;
    // The dialog starts from what is typed in the edit, else from the folder selected in the list.
    // An empty answer leaves the edit unchanged.
    const QString start = m_edit->text().isEmpty() ? m_folders->currentText() : m_edit->text();
    const QString chosen = owner->prompts().existingFolder(this, tr("Select a destination folder..."), start);
    if (!chosen.isEmpty())
        m_edit->setText(QDir::toNativeSeparators(chosen));
}

QStringList DestinationPage::libraryRoots(const QStringList &contentFolders)
{
    // All paths are brought to one notation before any is compared, since the parent test and the
    // duplicate test below work on plain text.
    QStringList folders;
    for (const QString &folder : contentFolders)
        folders.append(QDir::cleanPath(QDir::fromNativeSeparators(folder)));

    QStringList roots;
    // With "/Audio/Libs" and "/Audio/Libs/Kalrion A" listed, the first is skipped as the parent of
    // the second. The second holds no "Kalrion *" folder itself, so its parent "/Audio/Libs"
    // becomes the root, and it is entered once however many such siblings follow.
    for (const QString &folder : std::as_const(folders)) {
        const bool parentOfAnother = std::any_of(folders.cbegin(), folders.cend(), [&folder](const QString &other) {
            // A root folder is its own parent in QFileInfo, so without the first test "/" would
            // count as the parent of another folder.
            return other != folder && QFileInfo(other).path() == folder;
        });
        if (parentOfAnother)
            continue;
        QString root = folder;
        // Links do not count as library folders. A folder that does not exist gives an empty list
        // and is therefore treated like one without libraries: its parent is taken.
        const QStringList players = QDir(folder).entryList({QStringLiteral("Kalrion *")},
                                                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        if (players.isEmpty()) {
            const QString parent = QFileInfo(folder).path();
            if (parent == folder || parent == QLatin1String("."))
                continue; // no parent: a root or a bare name
            root = parent;
        }
        if (!roots.contains(root))
            roots.append(root);
    }
    return roots;
}

// Runs each time the page is reached. Without a wizard or a package there are no roots, and the
// page falls back to entering a new folder.
void DestinationPage::reloadDirs()
{
    auto *owner = qobject_cast<InstallerWizard *>(wizard());
    Package *package = owner ? owner->package() : nullptr;
    const QStringList roots = package ? libraryRoots(package->contentFolders()) : QStringList();

    // Read before clear() empties the list, so the user's selection survives a rebuild. The
    // package's last install folder is used only when nothing was selected.
    const QString remembered = m_folders->currentText();
    m_folders->clear();
    // Inserting at the top reverses the order: roots A, B, C are listed as C, B, A.
    for (const QString &root : roots)
        m_folders->insertItem(0, QDir::toNativeSeparators(root));
    const QString wanted = remembered.isEmpty() && package ? QDir::toNativeSeparators(package->lastInstallDir())
                                                           : remembered;
    // The entries were stored with native separators, so the wanted text needs the same form to be
    // found. Without a match the list keeps its own selection.
    const int index = m_folders->findText(wanted);
    if (index >= 0)
        m_folders->setCurrentIndex(index);

    // With nothing to choose from, the mode is switched first and the other button disabled after.
    // When roots turn up later the button is enabled again, but the mode stays as it is.
    if (roots.isEmpty()) {
        m_new->setChecked(true);
        m_existing->setEnabled(false);
    } else {
        m_existing->setEnabled(true);
    }
    radioChanged();
}

void DestinationPage::addInstallPath()
{
    if (auto *owner = qobject_cast<InstallerWizard *>(wizard()))
        owner->addLogEntry(tr("Adding path to repository..."));
    setEnabled(false);
}

void DestinationPage::selectEdit()
{
    m_edit->setFocus();
    m_edit->selectAll();
}

// The result is false in every case, which lets validatePage show the message and refuse in one
// return statement. The edit gets the focus after the message box is gone, with its text selected
// so that typing replaces it.
bool DestinationPage::refuse(const QString &title, const QString &text, bool select)
{
    if (auto *owner = qobject_cast<InstallerWizard *>(wizard()))
        owner->prompts().warning(this, title, text);
    if (select)
        selectEdit();
    return false;
}

// QWizard calls this before it leaves the page forwards, and false keeps the page open. Checks
// that only look at the path come before the step that creates the folder, so a target they refuse
// leaves no new folder behind.
bool DestinationPage::validatePage()
{
    auto *owner = qobject_cast<InstallerWizard *>(wizard());
    if (!owner)
        return false;
    WizardPrompts &prompts = owner->prompts();
    const bool existingMode = m_existing->isChecked();

    QString target;
    if (existingMode) {
        target = m_folders->currentText();
    } else {
        target = m_edit->text().trimmed();
        m_edit->setText(target);
    }
    // Set before the checks, so the wizard's target folder alone does not show that the folder was
    // accepted; the status signal does.
    owner->setTargetFolder(target);
    if (target.isEmpty())
        return refuse(tr("Validation"), tr("Please select an installation folder before continuing."), false);

    const QString targetPath = QDir::fromNativeSeparators(target);
    // The closing slashes make the prefix test stop at a folder name: source "/Media/Pack/"
    // matches "/Media/Pack/Sub/" but not "/Media/Pack2/". A source of just "/" is left out,
    // because it would match every absolute Unix path.
    const QString absoluteTarget = withSlash(QFileInfo(targetPath).absoluteFilePath());
    if (Package *package = owner->package()) {
        const QString source = withSlash(QFileInfo(package->sourceFolder()).absoluteFilePath());
        if (source.size() > 1 && absoluteTarget.startsWith(source))
            return refuse(tr("Invalid Destination"),
                          tr("Cannot install to source directory. Please choose a different destination folder."),
                          true);
    }

    // When the volume cannot be determined the check is skipped. The question is asked only for a
    // slow file system, and the user may go ahead.
    if (const std::optional<platform::Volume> volume = platform::volumeOf(absoluteTarget)) {
        if (isSlowFileSystem(volume->fileSystemType)
            && !prompts.installOnSlowFileSystem(this, volume->fileSystemType)) {
            selectEdit();
            return false;
        }
    }

    if (isForbiddenFolder(absoluteTarget))
        return refuse(tr("Invalid Destination"),
                      tr("Cannot install to '%1'. Please choose a different destination folder.").arg(target), true);

    // A folder from the list may have vanished since the list was built, and it is not created
    // again. A new folder is made together with its missing parents, but not where a file already
    // has that name.
    if (!QFileInfo(targetPath).isDir()) {
        if (existingMode)
            return refuse(tr("Validation"), tr("Destination folder does not exist."), false);
        if (QFileInfo::exists(targetPath) || !QDir().mkpath(targetPath))
            return refuse(tr("Validation"), tr("Cannot create a new folder."), false);
        // A folder created here is stored as an absolute path with a closing slash, while one that
        // already existed stays as it was entered or listed.
        owner->setTargetFolder(absoluteTarget);
    }

    if (!isWritableFolder(targetPath))
        return refuse(tr("Validation"), tr("Folder is not writable."), false);

    // Needs the folder to exist by now, as canonicalFilePath is empty for a missing path. If the
    // free space cannot be read the check is skipped. With 5 GB needed and 3 GB free, the message
    // asks for 2 GB more, and the user may still choose to continue.
    quint64 total = 0;
    quint64 free = 0;
    if (m_requiredSize != 0 && diskFreeSpace(targetPath, total, free) && free < m_requiredSize) {
        const QString canonical = QDir::toNativeSeparators(QFileInfo(targetPath).canonicalFilePath());
        const QString text = tr("The destination directory doesn't have\nenough free space for the installation.\n"
                                "    %1 (%2 free, need %3 more)\n\nPlease press Ok and specify a different directory.")
                                 .arg(canonical, formatByteSize(free), formatByteSize(m_requiredSize - free));
        if (!prompts.ignoreMissingSpace(this, tr("Attention"), text)) {
            m_edit->setFocus();
            return false;
        }
    }

    // Each component goes on its own indented line: the names "A" and "B" become two lines with
    // eight spaces in front of each. Carriage returns are dropped so that only line feeds separate
    // the names.
    QString components = m_componentsText;
    components.remove(QLatin1Char('\r'));
    components.replace(QLatin1Char('\n'), QStringLiteral("\n        "));
    components.prepend(QStringLiteral("        "));
    // All three values are given to a single arg() call, which replaces them in one pass, so a
    // "%2" inside a folder name is not taken for a placeholder.
    const QString summary = tr("Destination location:\n        %1\n\nModule size:\n        %2\n\n"
                               "Installed components:\n%3\n")
                                .arg(QDir::toNativeSeparators(owner->targetFolder()), formatByteSize(m_requiredSize),
                                     components);
    emit status(summary);
    return true;
}

} // namespace ZONext
