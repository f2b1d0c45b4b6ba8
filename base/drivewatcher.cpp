/*
 * Keeps the set of known mounts and compares it with a new reading to tell arrivals from
 * departures. The constructor takes the first set silently, then opens a lasting handle whose
 * notifier calls refresh().
 */
#include "base/drivewatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kMountInfo[] = "/proc/self/mountinfo";

} // namespace

DriveWatcher::DriveWatcher(QObject *parent)
    : DriveWatcher(QString::fromLatin1(kMountInfo), parent)
{}

DriveWatcher::DriveWatcher(const QString &mountInfoPath, QObject *parent)
    : QObject(parent)
    , m_path(mountInfoPath)
{
    // An unreadable table counts as empty here, so the first successful refresh() announces every
    // mount in it.
    m_mounts = readMounts().value_or(QSet<QByteArray>());
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        spdlog::warn("Drive changes are not followed: cannot open {}", m_path.toStdString());
        return;
    }
    // A Read notifier would not do: the file counts as readable all the time.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DriveWatcher::refresh);
}

DriveWatcher::~DriveWatcher()
{
    // The notifier goes before its descriptor is closed, or it would watch a closed or reused
    // number.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<QSet<QByteArray>> DriveWatcher::readMounts() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray table = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QSet<QByteArray> mounts;
    // Each line: mount id, parent id, major:minor, root, mount point, options, ...
    for (const QByteArray &line : table.split('\n')) {
        // "36 25 8:1 / /mnt/usb rw" becomes "36 /mnt/usb". The id makes a remount at the same
        // place visible.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 5 && !fields.at(0).isEmpty())
            mounts.insert(fields.at(0) + ' ' + fields.at(4));
    }
    return mounts;
}

void DriveWatcher::refresh()
{
    // The table is read through its own handle; the notifier's handle only carries the events.
    std::optional<QSet<QByteArray>> read = readMounts();
    if (!read || *read == m_mounts)
        return;
    const QSet<QByteArray> now = std::move(*read);
    // Stored before emitting, so a slot that calls refresh() compares with the new state.
    const QSet<QByteArray> before = std::exchange(m_mounts, now);
    for (const QByteArray &mount : now) {
        if (!before.contains(mount))
            emit driveConnected();
    }
    for (const QByteArray &mount : before) {
        if (!now.contains(mount))
            emit driveDisconnected();
    }
}
