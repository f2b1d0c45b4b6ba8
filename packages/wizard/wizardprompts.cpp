/*
 * Shows modal Qt dialogs and reduces the user's answer to a bool or a path. Each call blocks until
 * its dialog closes and keeps no state, so acting on the answer is left to the caller. The methods
 * are virtual, so a subclass can answer without opening a window.
 */
#include "packages/wizard/wizardprompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ZONext {

WizardPrompts::~WizardPrompts() = default;

void WizardPrompts::warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text);
}

void WizardPrompts::critical(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

bool WizardPrompts::installOnSlowFileSystem(QWidget *parent, const QString &fileSystemType)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Critical);
    box.setText(QStringLiteral("Incompatible filesystem"));
    // The type is escaped because the message is HTML. The two-argument arg() replaces both
    // markers in one pass, so a "%2" inside the type would stay as it is.
    box.setInformativeText(QStringLiteral("The target drive is using an unsupported filesystem: <b>%1</b>.<br><br>"
                                          "Installing to this drive could be VERY SLOW.For best performance, "
                                          "install to an <b>%2</b> drive.")
                               .arg(fileSystemType.toHtmlEscaped(), QStringLiteral("'NTFS'")));
    QPushButton *anyway = box.addButton(QStringLiteral("Install Anyway"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Back"), QMessageBox::RejectRole);
    box.exec();
    // With custom buttons the answer is read from the clicked button, not from exec(). Escape
    // counts as Back, the only button with the reject role, and gives false.
    return box.clickedButton() == anyway;
}

bool WizardPrompts::ignoreMissingSpace(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::warning(parent, title, text, QMessageBox::Ok | QMessageBox::Ignore) == QMessageBox::Ignore;
}

QString WizardPrompts::existingFolder(QWidget *parent, const QString &title, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

} // namespace ZONext
