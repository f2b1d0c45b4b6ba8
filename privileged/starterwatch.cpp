#include "privileged/starterwatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

StarterWatch::StarterWatch(QObject *parent)
    : QObject(parent)
{}

StarterWatch::~StarterWatch()
{
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

void StarterWatch::start()
{
    m_starter = int(::getppid());
    if (m_starter > 1)
        m_pidFd = int(::syscall(SYS_pidfd_open, m_starter, 0));
    // Opened after the parent had ended already (and the process was handed to another one):
    // the parent seen now differs.
    if (m_starter <= 1 || int(::getppid()) != m_starter) {
        QMetaObject::invokeMethod(this, &StarterWatch::reportGone, Qt::QueuedConnection);
        return;
    }
    if (m_pidFd >= 0) {
        m_notifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &StarterWatch::reportGone);
        return;
    }
    // Kernels before 5.3: look once a second whether the parent changed.
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (int(::getppid()) != m_starter)
            reportGone();
    });
    m_poll->start(1000);
}

void StarterWatch::reportGone()
{
    if (m_reported)
        return;
    m_reported = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_poll)
        m_poll->stop();
    Q_EMIT gone();
}
