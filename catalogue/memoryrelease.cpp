/*
 * Folds a burst of requests into one release: each requestSoon() restarts the single-shot timer,
 * whose timeout runs the release on a pool thread.
 */
#include "catalogue/memoryrelease.h"

#include <QtConcurrent/QtConcurrentRun>

#include "platform/memory.h"

MemoryRelease::MemoryRelease(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DelayMs);
    connect(&m_timer, &QTimer::timeout, this, [] { (void)QtConcurrent::run(platform::releaseFreeMemory); });
}

void MemoryRelease::requestSoon()
{
    m_timer.start();
}
