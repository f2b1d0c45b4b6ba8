/*
 * Carries termination signals out of the handler into the Qt event loop: onSignal writes a byte,
 * the notifier wakes the loop, and readSignals emits the byte as the signal number. Pipe and saved
 * handlers are process-wide, so watcherExists admits one watcher at a time.
 */
#include "platform/sessionend.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int watchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

int pipeFds[2] = {-1, -1};
std::atomic_bool watcherExists{false};
struct sigaction previousActions[std::size(watchedSignals)];

void onSignal(int signalNumber)
{
    // The handler may interrupt code between a failed call and its look at errno, which write
    // could change.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe means the main thread already has a signal to read.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

SessionEndWatcher::SessionEndWatcher(QObject *parent)
    : QObject(parent)
{
    // A refused watcher stays inactive, so its destructor leaves the first one's pipe and handlers
    // alone.
    if (watcherExists.exchange(true))
        return;
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        watcherExists = false;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SessionEndWatcher::readSignals);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (size_t i = 0; i < std::size(watchedSignals); ++i)
        ::sigaction(watchedSignals[i], &action, &previousActions[i]);
    m_active = true;
}

SessionEndWatcher::~SessionEndWatcher()
{
    if (!m_active)
        return;
    // Handlers go back before the pipe closes, or a late signal would write to a closed or reused
    // descriptor.
    for (size_t i = 0; i < std::size(watchedSignals); ++i)
        ::sigaction(watchedSignals[i], &previousActions[i], nullptr);
    m_notifier.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
    watcherExists = false;
}

void SessionEndWatcher::readSignals()
{
    unsigned char bytes[16];
    ssize_t count;
    // The pipe is non-blocking, so the loop ends once it is drained.
    while ((count = ::read(pipeFds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit sessionEnding(bytes[i]);
    }
}

} // namespace platform
