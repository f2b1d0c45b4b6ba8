/*
 * Shows the agreement and holds the user back until it is accepted. The accept button is the whole
 * state: isComplete reads it, and radioChanged only tells QWizard to ask again.
 */
#include "packages/wizard/licensepage.h"

#include <QLabel>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace ZONext {

LicensePage::LicensePage(QWidget *parent)
    : QWizardPage(parent)
    , m_text(new QTextEdit(this))
    , m_accept(new QRadioButton(tr("I accept the agreement"), this))
    , m_decline(new QRadioButton(tr("I do not accept the agreement"), this))
{
    setTitle(tr("License Agreement"));
    setSubTitle(tr("Please read the following important information before continuing."));
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(true);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Declined is the starting state, so acceptance takes a deliberate click.
    m_decline->setChecked(true);

    auto *intro = new QLabel(tr("Please read the following License Agreement. You must accept the terms of this "
                                "agreement before continuing with the installation."),
                             this);
    intro->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_text);
    layout->addWidget(m_accept);
    layout->addWidget(m_decline);

    // clicked is sent for user actions only. Code that calls setChecked on these buttons has to
    // emit completeChanged itself, or the Next button keeps its old state.
    connect(m_accept, &QRadioButton::clicked, this, &LicensePage::radioChanged);
    connect(m_decline, &QRadioButton::clicked, this, &LicensePage::radioChanged);
}

void LicensePage::radioChanged(bool)
{
    emit completeChanged();
}

bool LicensePage::isComplete() const
{
    return m_accept->isChecked();
}

} // namespace ZONext
