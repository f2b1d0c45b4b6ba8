#pragma once

#include <QMetaObject>
#include <QTimer>
#include <QWizardPage>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace ZONext {

class InstallerWizard;

// Runs the package's install and shows its progress (polled every 100 ms); Stop asks the
// package to cancel. An aborted or cancelled install deletes what it wrote. Both ends are
// final and complete.
class ProgressPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ProgressPage(QWidget *parent = nullptr);

    QLabel *statusLabel() const { return m_status; }
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *stopButton() const { return m_stop; }
    QLabel *timeLabel() const { return m_time; }
    QPlainTextEdit *log() const { return m_log; }
    bool timerActive() const { return m_timer.isActive(); }

    // When set, a completed install ends the application with exit code 10.
    void setQuitOnCompletion(bool quit) { m_quitOnCompletion = quit; }

    void initializePage() override;
    bool isComplete() const override;

public slots:
    void runInstall();
    void abortInstallation();
    void finishInstallation();

private:
    InstallerWizard *owner() const;
    void tick();
    void appendLog(const QString &text);
    void endAs(const QString &title, const QString &subTitle);

    QLabel *m_status;
    QProgressBar *m_bar;
    QPushButton *m_stop;
    QLabel *m_time;
    QPlainTextEdit *m_log;
    QTimer m_timer;
    bool m_complete = false;
    bool m_quitOnCompletion = false;
    QList<QMetaObject::Connection> m_packageConnections;
};

} // namespace ZONext
