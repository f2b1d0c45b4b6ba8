/*
 * Turns the session's alerts into one torrentChanged per torrent and batch. The session's thread
 * only sets m_posted and queues deliver(); popping, sorting out and announcing happen on this
 * object's thread.
 */
#include "account/torrentevents.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>

#include <algorithm>
#include <sstream>
#include <vector>

namespace lt = libtorrent;

namespace {

// For a torrent with both hashes this is the v2 one, cut to the length of a v1 hash, so the text
// has 40 digits either way.
QByteArray hexOf(const lt::info_hash_t &hashes)
{
    std::ostringstream hex;
    hex << hashes.get_best();
    return QByteArray::fromStdString(hex.str());
}

} // namespace

TorrentEvents::TorrentEvents(lt::session &session, QObject *parent)
    : QObject(parent)
    , m_session(&session)
{
    // Runs on the session's thread whenever its alert queue stops being empty.
    m_session->set_alert_notify([this] {
        if (!m_posted.exchange(true))
            QMetaObject::invokeMethod(this, &TorrentEvents::deliver, Qt::QueuedConnection);
    });
}

TorrentEvents::~TorrentEvents()
{
    detach();
}

void TorrentEvents::detach()
{
    // May run twice, as the destructor calls it again. The null pointer also makes a deliver()
    // that is still queued return without touching the session.
    if (m_session)
        m_session->set_alert_notify({});
    m_session = nullptr;
}

int TorrentEvents::alertMask()
{
    return int(static_cast<std::uint32_t>(lt::alert_category::status | lt::alert_category::storage
                                          | lt::alert_category::error));
}

void TorrentEvents::deliver()
{
    // Cleared before the pop: an alert arriving right after the pop must be able to queue a new
    // call. Cleared later, that notification would be lost, and the session does not notify again
    // until its queue has been emptied.
    m_posted = false;
    if (!m_session)
        return;
    std::vector<lt::alert *> alerts;
    m_session->pop_alerts(&alerts);
    // The alerts stay valid until the next pop; take what is needed before anyone reacts.
    std::vector<QByteArray> changed;
    for (const lt::alert *alert : alerts) {
        QByteArray hash;
        // These three are torrent alerts too, but their handle may no longer be valid, so they are
        // tested first and the hash comes from the alert itself.
        if (const auto *removed = lt::alert_cast<lt::torrent_removed_alert>(alert))
            hash = hexOf(removed->info_hashes);
        else if (const auto *deleted = lt::alert_cast<lt::torrent_deleted_alert>(alert))
            hash = hexOf(deleted->info_hashes);
        else if (const auto *failed = lt::alert_cast<lt::torrent_delete_failed_alert>(alert))
            hash = hexOf(failed->info_hashes);
        else if (const auto *torrent = dynamic_cast<const lt::torrent_alert *>(alert))
            hash = torrent->handle.is_valid() ? hexOf(torrent->handle.info_hashes()) : QByteArray();
        // Alerts for torrents A, B, A announce A and B once each, in order of first appearance.
        if (!hash.isEmpty() && std::find(changed.begin(), changed.end(), hash) == changed.end())
            changed.push_back(hash);
    }
    for (const QByteArray &hash : changed)
        Q_EMIT torrentChanged(hash);
}
