#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>

namespace libtorrent {
struct session;
}

// Brings the BitTorrent session's alerts to the main thread: the session wakes it from its
// own thread, one queued call per batch, and the main thread takes every waiting alert and
// announces the torrents they concern. A task reads its torrent's status when told, instead
// of waiting for its next poll.
class TorrentEvents : public QObject
{
    Q_OBJECT

public:
    // Installs itself as the session's alert notification; the session must not outlive
    // this object with the notification in place (see detach()).
    explicit TorrentEvents(libtorrent::session &session, QObject *parent = nullptr);
    ~TorrentEvents() override;

    // Removes the notification from the session.
    void detach();

    // The alert categories the session must post for these events.
    static int alertMask();

Q_SIGNALS:
    // Something happened to the torrent with this info-hash (hex, v1 or v2): it finished,
    // changed state, failed, or left the session.
    void torrentChanged(const QByteArray &infoHash);

private:
    void deliver();

    libtorrent::session *m_session;
    std::atomic<bool> m_posted{false};
};
