#include "account/requestpacing.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/peer_request.hpp>
#include <libtorrent/session.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <set>
#include <utility>

namespace lt = libtorrent;

namespace {

constexpr std::uint8_t kRequestMessage = 6;
constexpr char kFastExtensionBit = 0x04; // reserved byte 7

class PacedPeer final : public lt::peer_plugin
{
public:
    explicit PacedPeer(lt::peer_connection_handle connection)
        : m_connection(std::move(connection))
    {}

    lt::string_view type() const override { return "request pacing"; }

    bool on_handshake(lt::span<char const> reserved) override
    {
        m_fast = reserved.size() >= 8 && (reserved[7] & kFastExtensionBit) != 0;
        return true;
    }

    bool on_extension_handshake(lt::bdecode_node const &handshake) override
    {
        const std::int64_t queue = handshake.dict_find_int_value("reqq", 0);
        if (queue > 0)
            m_room = int(std::clamp<std::int64_t>(queue - 1, 1, INT_MAX));
        return true;
    }

    // Called before libtorrent sends a request; true means this plugin sends it.
    bool write_request(lt::peer_request const &request) override
    {
        if (m_waiting.empty() && int(m_outstanding.size()) < m_room)
            return false; // libtorrent sends it; sent_request() counts it
        m_waiting.push_back(request);
        return true;
    }

    void sent_request(lt::peer_request const &request) override { m_outstanding.insert(key(request)); }

    bool on_piece(lt::peer_request const &piece, lt::span<char const>) override
    {
        answered(piece);
        return false;
    }

    bool on_reject(lt::peer_request const &request) override
    {
        answered(request);
        return false;
    }

    bool on_choke() override
    {
        if (m_fast) {
            // The peer answers every open request of a choked connection with a reject, which
            // is how libtorrent learns they are gone: those waiting here must reach it too.
            while (!m_waiting.empty())
                sendNext();
        } else {
            // Without the fast extension libtorrent drops its open requests itself.
            m_waiting.clear();
            m_outstanding.clear();
        }
        return false;
    }

    void sent_cancel(lt::peer_request const &request) override
    {
        // libtorrent waits for the peer's answer to a cancelled request; one that never left
        // goes out now so that the peer answers it.
        const auto waiting = std::find(m_waiting.begin(), m_waiting.end(), request);
        if (waiting == m_waiting.end())
            return;
        const lt::peer_request cancelled = *waiting;
        m_waiting.erase(waiting);
        send(cancelled);
    }

private:
    using Key = std::pair<int, int>;
    static Key key(lt::peer_request const &request) { return {static_cast<int>(request.piece), request.start}; }

    void answered(lt::peer_request const &request)
    {
        m_outstanding.erase(key(request));
        while (!m_waiting.empty() && int(m_outstanding.size()) < m_room)
            sendNext();
    }

    void sendNext()
    {
        const lt::peer_request next = m_waiting.front();
        m_waiting.pop_front();
        send(next);
    }

    // The request message of the peer wire protocol; the connection encrypts it like the rest.
    void send(lt::peer_request const &request)
    {
        char message[17];
        auto put = [&message](int at, std::uint32_t value) {
            message[at] = char(value >> 24);
            message[at + 1] = char(value >> 16);
            message[at + 2] = char(value >> 8);
            message[at + 3] = char(value);
        };
        put(0, 13);
        message[4] = char(kRequestMessage);
        put(5, std::uint32_t(static_cast<int>(request.piece)));
        put(9, std::uint32_t(request.start));
        put(13, std::uint32_t(request.length));
        m_connection.send_buffer(message, int(sizeof message));
        m_outstanding.insert(key(request));
    }

    lt::peer_connection_handle m_connection;
    int m_room = INT_MAX; // until the peer tells its queue
    bool m_fast = false;
    std::set<Key> m_outstanding;
    std::deque<lt::peer_request> m_waiting;
};

class PacedTorrent final : public lt::torrent_plugin
{
public:
    std::shared_ptr<lt::peer_plugin> new_connection(lt::peer_connection_handle const &connection) override
    {
        if (connection.type() != lt::connection_type::bittorrent)
            return {};
        return std::make_shared<PacedPeer>(connection);
    }
};

} // namespace

void RequestPacing::install(lt::session &session)
{
    session.add_extension([](lt::torrent_handle const &, lt::client_data_t) -> std::shared_ptr<lt::torrent_plugin> {
        return std::make_shared<PacedTorrent>();
    });
}
