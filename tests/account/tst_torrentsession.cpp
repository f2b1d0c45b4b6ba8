// The account client's BitTorrent session beyond its settings: its alerts reach the main thread
// as events of the torrents they concern, and its requests stay below the queue a peer
// advertises. Real sessions on loopback, forced RC4 as the program uses it.
#include "account/apixqj.h"
#include "account/torrentevents.h"
#include "account/torrentsession.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/swarm/loopbacksettings.h"
#include "tests/support/swarm/swarm.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/address.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/peer_request.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <atomic>
#include <memory>

namespace lt = libtorrent;

namespace {

// Counts, at the seeding end, the requests a downloader has open there at once.
struct OpenRequests
{
    // Requests taken in and not yet answered. libtorrent calls the plugins on its own network
    // thread while the test reads the counters from the main thread, hence the atomics.
    std::atomic<int> open{0};
    // The highest value `open` has reached; it never goes down.
    std::atomic<int> most{0};
};

// One per connection, but the counters behind it are shared. An arriving request adds one, and a
// piece or a reject sent for it takes one away again.
class CountingPeer final : public lt::peer_plugin
{
public:
    explicit CountingPeer(std::shared_ptr<OpenRequests> counts)
        : m_counts(std::move(counts))
    {}
    // Returning false leaves the request to libtorrent's own handling, so counting does not change
    // how the seeder answers.
    bool on_request(lt::peer_request const &) override
    {
        const int now = ++m_counts->open;
        int most = m_counts->most;
        // A failed exchange reloads `most`, so a higher value stored meanwhile is kept. With `now`
        // 3 and `most` 2 it stores 3; had another call just stored 4, `most` becomes 4 and the
        // loop ends.
        while (now > most && !m_counts->most.compare_exchange_weak(most, now)) {}
        return false;
    }
    void sent_piece(lt::peer_request const &) override { --m_counts->open; }
    // A rejected request is answered too; without this `open` would drift upwards and the maximum
    // would be too high.
    void sent_reject_request(lt::peer_request const &) override { --m_counts->open; }

private:
    std::shared_ptr<OpenRequests> m_counts;
};

class CountingTorrent final : public lt::torrent_plugin
{
public:
    explicit CountingTorrent(std::shared_ptr<OpenRequests> counts)
        : m_counts(std::move(counts))
    {}
    // Every connection gets its own plugin on the same counters, so the maximum covers all
    // connections of the torrent together.
    std::shared_ptr<lt::peer_plugin> new_connection(lt::peer_connection_handle const &) override
    {
        return std::make_shared<CountingPeer>(m_counts);
    }

private:
    std::shared_ptr<OpenRequests> m_counts;
};

} // namespace

class TstTorrentSession : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<fakeservice::FakeService> service;
    std::unique_ptr<APIXQJ> api;
    // Lives as long as the test object, not just one test, so each test uses directory names of
    // its own below it.
    QTemporaryDir scratch;

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<fakeservice::FakeService>();
        QVERIFY(service->start());
        // Set before the client is created, so the test double's address is in place however early
        // it is read.
        qputenv("ORV_API_HOST", service->baseUrl().toUtf8());
        api = std::make_unique<APIXQJ>();
    }

    void cleanup()
    {
        // The client goes first, while the service it was pointed at still exists.
        api.reset();
        service.reset();
    }

    void eventsNameTheirTorrentOnTheMainThread()
    {
        swarm::Swarm content(scratch.filePath(QStringLiteral("events")));
        QVERIFY(content.makeTorrent(QStringLiteral("Lib"), {{QStringLiteral("a.bin"), 64 * 1024}}));
        lt::session *session = api->torrentSession();
        TorrentEvents *events = api->parts().torrent.events();
        QVERIFY(events);
        QList<QByteArray> hashes;
        bool mainThread = true;
        connect(events, &TorrentEvents::torrentChanged, this, [&](const QByteArray &hash) {
            mainThread = mainThread && QThread::currentThread() == thread();
            hashes.append(hash);
        });

        lt::add_torrent_params params;
        params.ti = std::make_shared<lt::torrent_info>(content.torrentFile().toStdString());
        params.save_path = scratch.filePath(QStringLiteral("events-data")).toStdString();
        lt::torrent_handle handle = session->add_torrent(std::move(params));
        const QByteArray hash = content.infoHash().toLatin1();
        QTRY_VERIFY_WITH_TIMEOUT(hashes.contains(hash), 20000);

        // Forget the events of adding, so that they cannot satisfy the wait for the removal's
        // event.
        hashes.clear();
        session->remove_torrent(handle, lt::session::delete_files);
        QTRY_VERIFY_WITH_TIMEOUT(hashes.contains(hash), 20000);
        QVERIFY(mainThread);
        // Forty zeros are an empty info hash in hexadecimal: an event about the removed torrent
        // must still carry the real one.
        QVERIFY(!hashes.contains(QByteArray(40, '0')));
    }

    // A peer that takes four requests at a time gets three at most, and every byte arrives
    // intact: the requests held back go out later on the same encrypted connection.
    void requestsStayBelowTheAdvertisedQueue()
    {
        swarm::Swarm content(scratch.filePath(QStringLiteral("pacing")));
        // 3 MiB are 192 blocks of 16 KiB, far more requests than the seeder's queue of four holds,
        // so the downloader has to pace itself.
        QVERIFY(content.makeTorrent(QStringLiteral("Lib"), {{QStringLiteral("a.bin"), 3 * 1024 * 1024}}, 16 * 1024));

        using sp = lt::settings_pack;
        const quint16 seederPort = swarm::Swarm::freePort();
        lt::settings_pack pack = swarm::loopbackPack(std::to_string(seederPort));
        // libtorrent tells its peers this limit in the extension handshake; it is the advertised
        // queue the downloader must stay below.
        pack.set_int(sp::max_allowed_in_request_queue, 4);
        lt::session seeder(std::move(pack));
        auto counts = std::make_shared<OpenRequests>();
        // Has to come before the torrent is added, because libtorrent offers an extension only the
        // torrents added after it.
        seeder.add_extension(
            [counts](lt::torrent_handle const &, lt::client_data_t) -> std::shared_ptr<lt::torrent_plugin> {
                return std::make_shared<CountingTorrent>(counts);
            });
        lt::add_torrent_params seed;
        seed.ti = std::make_shared<lt::torrent_info>(content.torrentFile().toStdString());
        seed.save_path = content.seedDir().toStdString();
        // Takes the files in the seed directory as complete, without checking them first.
        seed.flags |= lt::torrent_flags::seed_mode;
        seeder.add_torrent(std::move(seed));

        lt::session *session = api->torrentSession();
        swarm::Swarm::configureDownloader(*session);
        lt::add_torrent_params params;
        params.ti = std::make_shared<lt::torrent_info>(content.torrentFile().toStdString());
        const QString target = scratch.filePath(QStringLiteral("pacing-data"));
        params.save_path = target.toStdString();
        lt::torrent_handle handle = session->add_torrent(std::move(params));
        // The seeder is named directly, so the test does not depend on any peer discovery.
        handle.connect_peer(lt::tcp::endpoint(lt::make_address("127.0.0.1"), seederPort));

        QTRY_VERIFY_WITH_TIMEOUT(handle.status().is_finished, 60000);
        // Without this, a plugin that was never attached would leave the maximum at 0 and pass the
        // next check unnoticed.
        QVERIFY(counts->most > 0);
        QVERIFY2(counts->most <= 3, qPrintable(QStringLiteral("%1 requests open at once").arg(counts->most)));
        QCOMPARE(swarm::Swarm::fileHash(target + QStringLiteral("/Lib/a.bin")),
                 content.seedHash(QStringLiteral("Lib/a.bin")));
        session->remove_torrent(handle);
    }
};

QTEST_GUILESS_MAIN(TstTorrentSession)
#include "tst_torrentsession.moc"
