#pragma once

namespace libtorrent {
struct session;
}

// Keeps the block requests outstanding at a peer below the request queue the peer advertises
// ("reqq" in its extension handshake). libtorrent fills that queue to the last place, and
// some peers (transmission among them) refuse the request that fills it and tell so only
// seconds later, which holds the last piece of a download back. A request beyond the peer's
// room waits in the connection and goes out as soon as an answer makes room.
class RequestPacing
{
public:
    // Adds the pacing to every torrent of the session.
    static void install(libtorrent::session &session);
};
