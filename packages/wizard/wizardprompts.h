#pragma once

#include <QString>

class QWidget;

// The questions and messages of the installer wizard's pages. The default shows message boxes
// and the folder dialog; tests put their own answers in place.
namespace ZONext {

class WizardPrompts
{
public:
    virtual ~WizardPrompts();

    virtual void warning(QWidget *parent, const QString &title, const QString &text);
    virtual void critical(QWidget *parent, const QString &title, const QString &text);
    // The target lies on a file system of that type: true for "Install Anyway", false for "Back".
    virtual bool installOnSlowFileSystem(QWidget *parent, const QString &fileSystemType);
    // Too little free space (text names it): true for "Ignore", false for "OK".
    virtual bool ignoreMissingSpace(QWidget *parent, const QString &title, const QString &text);
    // An existing folder, or empty when the user cancelled.
    virtual QString existingFolder(QWidget *parent, const QString &title, const QString &startFolder);
};

} // namespace ZONext
