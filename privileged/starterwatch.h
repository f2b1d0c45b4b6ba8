#pragma once

#include <QObject>

class QSocketNotifier;
class QTimer;

// Watches the process that started this one (its parent): the elevated helper must not stay
// behind when the program it serves has gone, however that program ended.
class StarterWatch : public QObject
{
    Q_OBJECT
public:
    explicit StarterWatch(QObject *parent = nullptr);
    ~StarterWatch() override;

    // Starts watching; gone follows from the event loop when the starter has ended already.
    void start();

Q_SIGNALS:
    void gone();

private:
    void reportGone();

    int m_starter = -1;
    int m_pidFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
    bool m_reported = false;
};
