/*
 * Shows what the package contains and lets the user choose the components to install. The table
 * model is the only place where the choice is kept: the size label, the destination page's space
 * check and the final install all read the checked rows from it. A change to the model leads to
 * updateSize, so the label follows without the wizard's help. Leaving the page is refused while
 * something the package cannot do without is missing.
 */
#include "packages/wizard/intropage.h"

#include "packages/package.h"
#include "packages/wizard/installerwizard.h"
#include "packages/wizard/wizardformats.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace ZONext {

// The label texts are placeholders until the wizard fills them in. The model starts without rows
// and gets them after construction, which is why the connections below are made here.
IntroPage::IntroPage(QWidget *parent)
    : QWizardPage(parent)
    , m_components(new QStandardItemModel(0, 3, this))
    , m_tree(new QTreeView(this))
    , m_title(new QLabel(QStringLiteral("<b>Package Title</b>"), this))
    , m_description(new QLabel(QStringLiteral("PackageDescription"), this))
    , m_size(new QLabel(QStringLiteral("0 MB"), this))
{
    setTitle(tr("Welcome to the Library Installer"));
    m_components->setHorizontalHeaderLabels(
        {QStringLiteral("Install"), QStringLiteral("Component"), QStringLiteral("Size")});
    m_tree->setModel(m_components);
    m_tree->setRootIsDecorated(false);
    m_tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (QLabel *label : {m_title, m_description, m_size})
        label->setIndent(15);

    auto *warning = new QLabel(
        tr("Please quit all sequencers, XQJ utilities and other audio software before continuing."), this);
    warning->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->addWidget(warning);
    layout->addSpacing(15);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addSpacing(15);
    layout->addWidget(new QLabel(tr("Select components to install:"), this));
    layout->addWidget(m_tree);
    layout->addWidget(m_size);
    layout->addWidget(new QLabel(tr("Press <b>Next</b> to continue the installation"), this));

    // itemChanged covers a box being checked or cleared; the two row signals cover the table being
    // filled or shortened, which itemChanged does not report.
    connect(m_components, &QStandardItemModel::itemChanged, this, &IntroPage::updateSize);
    connect(m_components, &QStandardItemModel::rowsInserted, this, &IntroPage::updateSize);
    connect(m_components, &QStandardItemModel::rowsRemoved, this, &IntroPage::updateSize);
}

QSet<int> IntroPage::checkedComponents() const
{
    QSet<int> rows;
    for (int row = 0; row < m_components->rowCount(); ++row) {
        const QStandardItem *box = m_components->item(row, 0);
        // A row without an item in the first column counts as not checked.
        if (box && box->checkState() == Qt::Checked)
            rows.insert(row);
    }
    return rows;
}

// With rows of 100, 250 and 50 bytes and the last one unchecked, the result is 350. A row without
// a stored size adds 0.
quint64 IntroPage::checkedSize() const
{
    quint64 total = 0;
    for (const int row : checkedComponents()) {
        if (const QStandardItem *size = m_components->item(row, 2))
            total += size->data(kSizeRole).toULongLong();
    }
    return total;
}

void IntroPage::updateSize()
{
    // Uses the same sum that the wizard passes on as the required size, so the label and the space
    // check agree.
    m_size->setText(QStringLiteral("Installation Size: ") + formatComponentSize(checkedSize()));
}

// Looks at the package itself and not at the boxes, since a required component cannot be
// unchecked. The first missing one is reported and ends the check. Optional components that are
// missing do not hold the user up here, and without a package there is nothing to check.
bool IntroPage::validatePage()
{
    auto *owner = qobject_cast<InstallerWizard *>(wizard());
    Package *package = owner ? owner->package() : nullptr;
    if (!package)
        return true;
    for (const PackageComponent &component : package->components()) {
        if (component.required && !component.available) {
            owner->prompts().critical(this, QStringLiteral("Required component missing"),
                                      tr("A component required by this installation package is missing. Please ensure "
                                         "that the installer components are intact, and restart the installation "
                                         "process.\n\n Missing component: '%1'")
                                          .arg(component.name));
            return false;
        }
    }
    return true;
}

} // namespace ZONext
