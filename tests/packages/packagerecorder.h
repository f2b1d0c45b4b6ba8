/*
 * Turns a package's log, finished, cancelled and aborted signals into one ordered list of strings
 * that a test can wait on and query. Signal handlers append under the mutex and wake the waiter,
 * while the query methods work on a copy taken under the same mutex. Attach a recorder before
 * install(), because earlier signals are not replayed. The connections belong to the package and
 * outlast the recorder, so the recorder must still exist whenever a signal can come.
 */
#pragma once

#include "packages/package.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <condition_variable>
#include <mutex>

// Records a package's signals as they are emitted (on its worker thread) and waits for the
// end of an install without an event loop.
class PackageRecorder
{
public:
    explicit PackageRecorder(Package *package)
    {
        const auto add = [this](const QString &event) {
            std::lock_guard lock(m_mutex);
            m_events.append(event);
            m_changed.notify_all();
        };
        // A direct connection runs the handler in the emitting thread. A queued one would wait for
        // an event loop that a test blocked in waitForEnd() does not run.
        QObject::connect(
            package, &Package::logText, package, [add](const QString &text) { add(QStringLiteral("log:") + text); },
            Qt::DirectConnection);
        QObject::connect(
            package, &Package::finished, package, [add] { add(QStringLiteral("finished")); }, Qt::DirectConnection);
        QObject::connect(
            package, &Package::cancelled, package, [add] { add(QStringLiteral("cancelled")); }, Qt::DirectConnection);
        QObject::connect(
            package, &Package::aborted, package, [add] { add(QStringLiteral("aborted")); }, Qt::DirectConnection);
    }

    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Counts on a copy from events(), which takes the lock itself; m_mutex is not recursive, so
    // don't call this with it held.
    int endCount() const
    {
        int count = 0;
        for (const QString &event : events())
            count += isEnd(event) ? 1 : 0;
        return count;
    }

    // The end signal of the install, or an empty string after the time-out.
    QString waitForEnd(int milliseconds = 20000)
    {
        std::unique_lock lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // The condition is tested before the first wait, so an end signal that came before this
        // call is found at once.
        m_changed.wait_until(lock, deadline, [this] {
            for (const QString &event : m_events)
                if (isEnd(event))
                    return true;
            return false;
        });
        for (const QString &event : m_events)
            if (isEnd(event))
                return event;
        return {};
    }

    // Every "aborted" directly follows a log line.
    bool logBeforeAborted() const
    {
        const QStringList list = events();
        for (int i = 0; i < list.size(); ++i)
            if (list[i] == QLatin1String("aborted") && (i == 0 || !list[i - 1].startsWith(QLatin1String("log:"))))
                return false;
        return true;
    }

    QString lastLog() const
    {
        const QStringList list = events();
        // Searches from the newest event back; mid(4) cuts off "log:".
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            if (it->startsWith(QLatin1String("log:")))
                return it->mid(4);
        return {};
    }

    static bool isEnd(const QString &event)
    {
        return event == QLatin1String("finished") || event == QLatin1String("cancelled")
            || event == QLatin1String("aborted");
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_events;
};
