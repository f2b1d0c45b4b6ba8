#pragma once

#include <memory>

namespace libtorrent {
struct session;
}

class TorrentEvents;

// The program's one BitTorrent session with its events on the main thread, made on first
// use so the window's first frame does not wait for it. Destroyed, it detaches the events
// and waits for the session's threads.
class TorrentSession
{
public:
    TorrentSession();
    ~TorrentSession();
    TorrentSession(const TorrentSession &) = delete;
    TorrentSession &operator=(const TorrentSession &) = delete;

    libtorrent::session *session();
    TorrentEvents *events();

private:
    void create();

    std::unique_ptr<libtorrent::session> m_session;
    std::unique_ptr<TorrentEvents> m_events;
};
