// TorrentDownload with the program's own session settings against seeders that go away and come
// back, and against a foreign seeder (transmission-daemon). Times are measured at the session.
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"
#include "tasks/transfers/torrentdownload.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/swarm/swarm.h"
#include "tests/tasks/transferfixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libtorrent/peer_info.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

using namespace fakeservice;
using swarm::Swarm;

Q_DECLARE_METATYPE(Swarm::SeederKind)
Q_DECLARE_METATYPE(swarm::TransmissionSeeder::Encryption)

namespace {

constexpr int kStartGoalMs = 1500;
constexpr int kResumeGoalMs = 5000;
constexpr int kComebackGoalMs = 10000;

} // namespace

class TstTorrentPeers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<FileRoutes> files;
    std::unique_ptr<APIXQJ> api;
    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<Swarm> swarm;
    std::unique_ptr<QTemporaryDir> dir;
    ProductObject product;
    ComponentObject component;
    int swarms = 0;

    // A fresh swarm of one seeder kind with a few MiB of content, its metainfo file served by
    // the test double; a task that fetches it into a fresh folder.
    std::unique_ptr<TorrentDownload> makeTask(
        Swarm::SeederKind kind,
        swarm::TransmissionSeeder::Encryption encryption = swarm::TransmissionSeeder::Encryption::Preferred)
    {
        swarm.reset();
        work = std::make_unique<QTemporaryDir>();
        dir = std::make_unique<QTemporaryDir>();
        swarm = std::make_unique<Swarm>(work->path());
        swarm->transmissionOptions().encryption = encryption;
        if (!swarm->makeTorrent(QStringLiteral("Lib"),
                                {{QStringLiteral("Data/a.zcw"), 6 << 20}, {QStringLiteral("package.xqjinfo"), 3000}},
                                65536)
            || !swarm->start(30000, kind)) {
            qWarning("swarm: %s", qPrintable(swarm->error()));
            return nullptr;
        }
        QFile torrent(swarm->torrentFile());
        if (!torrent.open(QIODevice::ReadOnly))
            return nullptr;
        FileRoutes::File f;
        f.data = torrent.readAll();
        const QString id = QStringLiteral("lib-%1").arg(++swarms);
        files->add(id, f);
        auto task = std::make_unique<TorrentDownload>(api.get());
        task->setSource(files->url(id));
        task->setDestination(dir->path());
        task->setProduct(&product);
        task->setComponent(&component);
        return task;
    }

    libtorrent::torrent_status status() const
    {
        const std::vector<libtorrent::torrent_handle> torrents = api->torrentSession()->get_torrents();
        return torrents.empty() ? libtorrent::torrent_status() : torrents.front().status();
    }

    // Milliseconds until the condition holds, or -1 after timeoutMs.
    template<typename Condition>
    static qint64 msUntil(Condition condition, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (condition())
                return clock.elapsed();
            QTest::qWait(50);
        }
        return -1;
    }

    qint64 msUntilMoreData(int timeoutMs)
    {
        const qint64 from = status().total_wanted_done;
        return msUntil([&] { return status().total_wanted_done > from; }, timeoutMs);
    }

    static void skipWithout(Swarm::SeederKind kind)
    {
        if (!Swarm::seederAvailable(kind))
            QSKIP("transmission-daemon is not installed (scripts/install-deps installs it)");
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<Swarm::SeederKind>();
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        files = std::make_unique<FileRoutes>(*service);
        transfers::useService(*service);
        api = std::make_unique<APIXQJ>();
        QVERIFY(transfers::signIn(*api));
        // Loopback only; the transports stay the program's.
        Swarm::configureDownloader(*api->torrentSession());
        product.setName(QStringLiteral("Strings"));
        component.setCompID(QStringLiteral("0e7c7a8e-3333-4c3e-9f60-000000000003"));
    }

    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(api->torrentSession()->get_torrents().empty(), 5000);
        swarm.reset();
    }

    void cleanupTestCase()
    {
        api.reset();
        swarm.reset();
    }

    // A whole download from a foreign seeder finishes with the program's settings: over TCP,
    // since uTP connections to such seeders stalled for a minute after a burst of lost datagrams.
    void foreignSeeder_data()
    {
        QTest::addColumn<swarm::TransmissionSeeder::Encryption>("encryption");
        QTest::newRow("encryption preferred") << swarm::TransmissionSeeder::Encryption::Preferred;
        QTest::newRow("encryption required") << swarm::TransmissionSeeder::Encryption::Required;
    }

    void foreignSeeder()
    {
        QFETCH(swarm::TransmissionSeeder::Encryption, encryption);
        skipWithout(Swarm::SeederKind::Transmission);
        auto task = makeTask(Swarm::SeederKind::Transmission, encryption);
        QVERIFY(task);
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        task->start();
        bool overUtp = false;
        const qint64 ms = msUntil(
            [&] {
                for (const libtorrent::torrent_handle &h : api->torrentSession()->get_torrents()) {
                    std::vector<libtorrent::peer_info> peers;
                    h.get_peer_info(peers);
                    for (const libtorrent::peer_info &p : peers)
                        overUtp = overUtp || (p.flags & libtorrent::peer_info::utp_socket);
                }
                return !finished.isEmpty() || !cancelled.isEmpty();
            },
            120000);
        QVERIFY2(ms >= 0, qPrintable(task->statusText() + QStringLiteral(" at ") + QString::number(task->progress())));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!overUtp);
        QCOMPARE(Swarm::fileHash(dir->path() + QStringLiteral("/Lib/Data/a.zcw.__tmp")),
                 swarm->seedHash(QStringLiteral("Lib/Data/a.zcw")));
    }

    // A new download keeps its first connection to the seeder: data comes within a moment of
    // the torrent joining the session, not after a retry dropped the handshake and asked the
    // tracker again. Several downloads in a row, as a user starts them.
    void startGetsDataSoon()
    {
        for (int round = 0; round < 3; ++round) {
            auto task = makeTask(Swarm::SeederKind::Ours);
            QVERIFY(task);
            task->setMaxSpeed(300000);
            task->start();
            QVERIFY(msUntil([&] { return !api->torrentSession()->get_torrents().empty(); }, 10000) >= 0);
            const qint64 ms = msUntil([&] { return status().total_wanted_done > 0; }, 30000);
            QVERIFY2(ms >= 0 && ms <= kStartGoalMs,
                     qPrintable(QStringLiteral("round %1: data after %2 ms").arg(round).arg(ms)));
            task->stop();
            QTRY_VERIFY_WITH_TIMEOUT(api->torrentSession()->get_torrents().empty(), 5000);
        }
    }

    // Resume after a pause: the seeder that was there a moment ago sends again within seconds
    // (not after libtorrent's reconnect back-off of a minute and more).
    void resumeGetsDataSoon()
    {
        auto task = makeTask(Swarm::SeederKind::Ours);
        QVERIFY(task);
        task->setMaxSpeed(300000); // the download lasts well beyond the test
        task->start();
        QVERIFY(msUntil([&] { return status().total_wanted_done > 0; }, 30000) >= 0);
        for (int round = 0; round < 2; ++round) {
            task->pause();
            QVERIFY(msUntil([&] { return status().num_peers == 0; }, 10000) >= 0);
            QTest::qWait(1500);
            task->resume();
            const qint64 ms = msUntilMoreData(30000);
            QVERIFY2(ms >= 0 && ms <= kResumeGoalMs, qPrintable(QStringLiteral("data after %1 ms").arg(ms)));
        }
        task->stop();
    }

    // A seeder killed (the tracker still lists it) and started again on the same port is
    // connected again within the goal, after the downloader failed to reach it meanwhile.
    void seederComesBack_data()
    {
        QTest::addColumn<Swarm::SeederKind>("kind");
        QTest::newRow("our seeder") << Swarm::SeederKind::Ours;
        QTest::newRow("transmission") << Swarm::SeederKind::Transmission;
    }

    void seederComesBack()
    {
        QFETCH(Swarm::SeederKind, kind);
        skipWithout(kind);
        auto task = makeTask(kind);
        QVERIFY(task);
        task->setMaxSpeed(300000);
        task->start();
        QVERIFY(msUntil([&] { return status().total_wanted_done > 0; }, 40000) >= 0);

        swarm->stopSeeder(true);
        QVERIFY(msUntil([&] { return status().num_peers == 0; }, 15000) >= 0);
        QTest::qWait(8000); // attempts to reach it fail meanwhile
        QVERIFY2(swarm->restartSeeder(30000), qPrintable(swarm->error()));
        const qint64 connected = msUntil([&] { return status().num_peers > 0; }, 60000);
        QVERIFY2(connected >= 0 && connected <= kComebackGoalMs,
                 qPrintable(QStringLiteral("connected after %1 ms").arg(connected)));
        // A foreign seeder unchokes on its own schedule; the data follows within a bounded time.
        const qint64 data = msUntilMoreData(kind == Swarm::SeederKind::Ours ? kComebackGoalMs : 30000);
        QVERIFY2(data >= 0, "no data from the seeder that came back");
        QVERIFY(task->running());
        task->stop();
    }
};

QTEST_GUILESS_MAIN(TstTorrentPeers)
#include "tst_torrentpeers.moc"
