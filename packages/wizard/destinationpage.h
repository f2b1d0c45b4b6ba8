#pragma once

#include <QWizardPage>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ZONext {

// Where the library goes: one of the player's content folders, or a new folder. validatePage
// checks the target thoroughly (not the package's own folder, no forbidden or slow file
// system without asking, created when new, writable, enough free space) and makes it the
// wizard's target folder.
class DestinationPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit DestinationPage(QWidget *parent = nullptr);

    QRadioButton *existingFolderButton() const { return m_existing; }
    QRadioButton *newFolderButton() const { return m_new; }
    QComboBox *folderList() const { return m_folders; }
    QLineEdit *folderEdit() const { return m_edit; }
    QPushButton *browseButton() const { return m_browse; }
    QLabel *spaceLabel() const { return m_space; }

    // Set by the wizard before the page is checked: the chosen components, one per line, and
    // the bytes they need (0: no free-space check).
    void setComponentsText(const QString &text) { m_componentsText = text; }
    QString componentsText() const { return m_componentsText; }
    void setRequiredSize(quint64 bytes) { m_requiredSize = bytes; }
    quint64 requiredSize() const { return m_requiredSize; }

    // The library roots of the player's content folders (each folder that holds "Kalrion *"
    // folders, else its parent; folders that are the direct parent of another listed folder
    // are passed over), in the order found.
    static QStringList libraryRoots(const QStringList &contentFolders);

signals:
    // The summary of an accepted destination.
    void status(const QString &text);

public slots:
    void reloadDirs();
    void radioChanged();
    void btnBrowse_clicked();
    void addInstallPath();
    bool validatePage() override;

private:
    bool refuse(const QString &title, const QString &text, bool selectEdit);
    void selectEdit();

    QRadioButton *m_existing;
    QComboBox *m_folders;
    QRadioButton *m_new;
    QLineEdit *m_edit;
    QPushButton *m_browse;
    QLabel *m_space;
    QString m_componentsText;
    quint64 m_requiredSize = 0;
};

} // namespace ZONext
