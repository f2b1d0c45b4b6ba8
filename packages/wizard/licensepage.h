#pragma once

#include <QWizardPage>

class QRadioButton;
class QTextEdit;

namespace ZONext {

// The licence agreement: Next is available only while "I accept the agreement" is checked.
class LicensePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit LicensePage(QWidget *parent = nullptr);

    QTextEdit *textView() const { return m_text; }
    QRadioButton *acceptButton() const { return m_accept; }
    QRadioButton *declineButton() const { return m_decline; }

    bool isComplete() const override;

public slots:
    void radioChanged(bool val);

private:
    QTextEdit *m_text;
    QRadioButton *m_accept;
    QRadioButton *m_decline;
};

} // namespace ZONext
