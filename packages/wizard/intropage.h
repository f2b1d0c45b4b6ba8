#pragma once

#include <QSet>
#include <QWizardPage>

class QLabel;
class QStandardItemModel;
class QTreeView;

namespace ZONext {

// Welcome page with the component choice: one row per component of the package (row number =
// component index), the install box in column 0, the size in bytes under role kSizeRole in
// column 2. The wizard fills the table and the labels.
class IntroPage : public QWizardPage
{
    Q_OBJECT

public:
    static constexpr int kSizeRole = Qt::UserRole + 1;

    explicit IntroPage(QWidget *parent = nullptr);

    QStandardItemModel *componentModel() const { return m_components; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *descriptionLabel() const { return m_description; }
    QLabel *sizeLabel() const { return m_size; }
    // Rows whose install box is checked.
    QSet<int> checkedComponents() const;
    // Bytes of the checked rows.
    quint64 checkedSize() const;

    // Refuses the page while a required component's files are missing from the package.
    bool validatePage() override;

private:
    void updateSize();

    QStandardItemModel *m_components;
    QTreeView *m_tree;
    QLabel *m_title;
    QLabel *m_description;
    QLabel *m_size;
};

} // namespace ZONext
