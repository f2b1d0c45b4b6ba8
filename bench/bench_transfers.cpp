// Transfer speed beside references, one run, loopback, data on /dev/shm, each figure the median
// of several runs taken in turns:
//  - an HTTP download by FileDownload beside curl, from the test double of the service and from
//    a foreign server (nginx);
//  - a torrent by TorrentDownload beside aria2c and a bare libtorrent downloader, from our seeder
//    and from a foreign one (transmission-daemon), with forced RC4 encryption; each download
//    connects from a loopback address of its own (transmission refuses every later peer from the
//    address where it saw a downloader finish, taking it for that seed);
//  - both speed limits over a few seconds.
// Usage: bench_transfers [HTTP MiB] [torrent MiB] [runs] [seeders] (defaults 1024, 256, 5, both);
// seeders: "ours", "transmission" or "both". An HTTP size of 0 leaves HTTP out.
#include "account/apixqj.h"
#include "tasks/transfers/filedownload.h"
#include "tasks/transfers/torrentdownload.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/nginx/nginxserver.h"
#include "tests/support/swarm/swarm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lt = libtorrent;
using fakeservice::FakeService;
using fakeservice::FileRoutes;

namespace {

double mbps(qint64 bytes, qint64 ms)
{
    return ms > 0 ? double(bytes) / 1e6 * 1000.0 / double(ms) : 0.0;
}

// A loopback address no downloader of this run has used yet (127.0.0.2 and up).
QString freshLoopbackAddress()
{
    static int used = 0;
    return QStringLiteral("127.0.0.%1").arg(2 + used++ % 253);
}

qint64 median(QList<qint64> ms)
{
    if (ms.contains(-1) || ms.isEmpty())
        return -1;
    std::sort(ms.begin(), ms.end());
    return ms.at(ms.size() / 2);
}

void row(const char *name, qint64 bytes, const QList<qint64> &ms)
{
    const qint64 m = median(ms);
    QStringList each;
    for (const qint64 t : ms)
        each.append(QString::number(double(t) / 1000.0, 'f', 2));
    std::printf("  %-34s %8.1f MB/s  (median %.2f s of %lld runs: %s)\n", name, mbps(bytes, m), double(m) / 1000.0,
                qint64(ms.size()), qPrintable(each.join(QStringLiteral(" "))));
    std::fflush(stdout);
}

// Our time divided by the reference's: above 1 is behind.
double ratio(const QList<qint64> &reference, const QList<qint64> &ours)
{
    const qint64 r = median(reference);
    const qint64 o = median(ours);
    return r > 0 && o > 0 ? double(o) / double(r) : 0.0;
}

// Runs a task until it ends; milliseconds, or -1 on failure.
qint64 runTask(DownloadWrapper &task)
{
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&task, &DownloadWrapper::finished, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&task, &DownloadWrapper::cancelled, &loop, [&] { loop.quit(); });
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(300000, &loop, &QEventLoop::quit); // bounded
    task.start();
    loop.exec();
    if (!ok)
        std::printf("  task failed or timed out: %s (%.1f %%)\n", qPrintable(task.statusText()), task.progress() * 100);
    return ok ? clock.elapsed() : -1;
}

qint64 runProcess(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    // Bounded: a client that never gets a peer must not hold the benchmark up.
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished(3000);
        std::printf("  %s timed out\n", qPrintable(program));
        return -1;
    }
    if (p.exitCode() != 0) {
        std::printf("  %s failed (exit %d)\n", qPrintable(program), p.exitCode());
        return -1;
    }
    return clock.elapsed();
}

// The rate a running task keeps over a few seconds, in bytes per second.
double heldRate(DownloadWrapper &task, int settleMs, int measureMs)
{
    QEventLoop loop;
    QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 from = task.bytesFrom();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(measureMs, &loop, &QEventLoop::quit);
    loop.exec();
    return double(task.bytesFrom() - from) * 1000.0 / double(clock.elapsed());
}

// A bare libtorrent downloader with the program's session settings (forced RC4).
qint64 bareLibtorrent(const QString &torrent, const QString &saveDir, const QString &address)
{
    lt::settings_pack pack;
    using sp = lt::settings_pack;
    pack.set_int(sp::in_enc_policy, sp::pe_forced);
    pack.set_int(sp::out_enc_policy, sp::pe_forced);
    pack.set_int(sp::allowed_enc_level, sp::pe_rc4);
    pack.set_bool(sp::prefer_rc4, true);
    pack.set_bool(sp::rate_limit_ip_overhead, true);
    pack.set_bool(sp::enable_outgoing_utp, false);
    pack.set_bool(sp::enable_incoming_utp, false);
    pack.set_int(sp::alert_mask, lt::alert_category::status);
    lt::session session(std::move(pack));
    swarm::Swarm::configureDownloader(session, address);
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(torrent.toStdString());
    params.save_path = saveDir.toStdString();
    QElapsedTimer clock;
    clock.start();
    lt::torrent_handle h = session.add_torrent(std::move(params));
    for (;;) {
        session.wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert *> alerts;
        session.pop_alerts(&alerts);
        for (lt::alert *a : alerts)
            if (lt::alert_cast<lt::torrent_finished_alert>(a))
                return clock.elapsed();
        if (clock.elapsed() > 600000)
            return -1;
    }
}

// Downloads over HTTP from one server: curl and FileDownload in turns.
void httpRuns(const char *server, APIXQJ &api, const QString &url, const QString &root, qint64 size, int runs)
{
    if (size <= 0)
        return;
    std::printf("HTTP download from %s\n", server);
    QList<qint64> curl, ours;
    for (int i = 0; i < runs; ++i) {
        curl.append(runProcess(QStringLiteral("curl"),
                               {QStringLiteral("-s"), QStringLiteral("-o"), root + QStringLiteral("/curl.bin"), url}));
        QFile::remove(root + QStringLiteral("/curl.bin"));
        FileDownload http(&api);
        http.setSource(url);
        http.setDestination(root + QStringLiteral("/ours"));
        http.setFileName(QStringLiteral("http.bin"));
        ours.append(runTask(http));
        QDir(root + QStringLiteral("/ours")).removeRecursively();
    }
    row("curl", size, curl);
    row("FileDownload", size, ours);
    std::printf("  time ratio to curl: %.2f (goal <= 1.05)\n", ratio(curl, ours));
}

// Downloads of one torrent from one seeder: bare libtorrent, aria2c and TorrentDownload in turns.
void torrentRuns(const char *seeder, APIXQJ &api, const swarm::Swarm &swarm, const QString &root, qint64 size, int runs)
{
    std::printf("BitTorrent download from %s (forced RC4)\n", seeder);
    const QString metainfo = root + QStringLiteral("/bench.xqjdownload");
    QFile::remove(metainfo);
    QFile::copy(swarm.torrentFile(), metainfo);
    QList<qint64> bare, aria, ours;
    for (int i = 0; i < runs; ++i) {
        const QString bareDir = root + QStringLiteral("/bare");
        bare.append(bareLibtorrent(swarm.torrentFile(), bareDir, freshLoopbackAddress()));
        QDir(bareDir).removeRecursively();

        const QString ariaDir = root + QStringLiteral("/aria2");
        aria.append(runProcess(
            QStringLiteral("aria2c"),
            {QStringLiteral("--dir=") + ariaDir, QStringLiteral("--seed-time=0"), QStringLiteral("--enable-dht=false"),
             QStringLiteral("--bt-enable-lpd=false"), QStringLiteral("--enable-peer-exchange=false"),
             QStringLiteral("--bt-require-crypto=true"), QStringLiteral("--bt-min-crypto-level=arc4"),
             QStringLiteral("--file-allocation=none"), QStringLiteral("--summary-interval=0"),
             QStringLiteral("--console-log-level=warn"), QStringLiteral("--interface=") + freshLoopbackAddress(),
             QStringLiteral("--listen-port=%1").arg(swarm::Swarm::freePort()), swarm.torrentFile()}));
        QDir(ariaDir).removeRecursively();

        swarm::Swarm::configureDownloader(*api.torrentSession(), freshLoopbackAddress());
        TorrentDownload torrent(&api);
        torrent.setSource(metainfo);
        torrent.setDestination(root + QStringLiteral("/ourtorrent"));
        ours.append(runTask(torrent));
        QDir(root + QStringLiteral("/ourtorrent")).removeRecursively();
    }
    row("bare libtorrent", size, bare);
    row("aria2c", size, aria);
    row("TorrentDownload", size, ours);
    // From transmission the goal beside aria2c is stricter: aria2c waits for nothing there.
    const bool foreign = std::strcmp(seeder, "our seeder") != 0;
    std::printf("  time ratio to bare libtorrent: %.2f (goal <= 1.05), to aria2c: %.2f (goal <= %.2f)\n",
                ratio(bare, ours), ratio(aria, ours), foreign ? 0.9 : 1.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const qint64 httpMib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 torrentMib = argc > 2 ? QByteArray(argv[2]).toLongLong() : 256;
    const int runs = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 5;
    const QByteArray seeders = argc > 4 ? QByteArray(argv[4]) : QByteArray("both");
    const qint64 httpSize = httpMib << 20;
    const qint64 torrentSize = torrentMib << 20;
    const QString root = QStringLiteral("/dev/shm/orv-bench-transfers");
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    std::printf("Transfers on loopback, HTTP %lld MiB, torrent %lld MiB, medians of %d runs, data in %s, "
                "%d hardware threads\n",
                httpMib, torrentMib, runs, qPrintable(root), QThread::idealThreadCount());

    // ---- HTTP: the test double runs on a thread of its own.
    const QString www = root + QStringLiteral("/www");
    QDir().mkpath(www);
    const QString bigFile = www + QStringLiteral("/http.bin");
    if (!swarm::Swarm::writeContent(bigFile, httpSize, 1))
        return 1;
    QThread serverThread;
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    serverThread.start();
    FakeService *service = nullptr;
    FileRoutes *files = nullptr;
    QSemaphore ready;
    QMetaObject::invokeMethod(&serverContext, [&] {
        service = new FakeService;
        service->start();
        files = new FileRoutes(*service);
        FileRoutes::File f;
        f.path = bigFile;
        f.requireToken = false;
        files->add(QStringLiteral("big"), f);
        ready.release();
    });
    ready.acquire();
    const QString url = files->cdnUrl(QStringLiteral("big"));
    qputenv("ORV_API_HOST", service->baseUrl().toUtf8());
    APIXQJ api;

    httpRuns("the test double", api, url, root, httpSize, runs);

    const qint64 httpLimit = httpSize > 0 ? 50'000'000 : 0;
    FileDownload limited(&api);
    limited.setSource(url);
    limited.setDestination(root + QStringLiteral("/limited"));
    limited.setFileName(QStringLiteral("http.bin"));
    limited.setMaxSpeed(int(httpLimit));
    if (httpLimit > 0) {
        limited.start();
        const double httpHeld = heldRate(limited, 500, 4000);
        limited.stop();
        std::printf("  limit %lld B/s held at %.0f B/s (%.1f %%)\n", httpLimit, httpHeld,
                    100.0 * (httpHeld - double(httpLimit)) / double(httpLimit));
    }
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            delete files;
            delete service;
        },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    if (httpSize > 0 && nginx::NginxServer::available()) {
        nginx::NginxServer server(root + QStringLiteral("/nginx"), www);
        if (server.start())
            httpRuns("nginx", api, server.url(QStringLiteral("http.bin")), root, httpSize, runs);
        else
            std::printf("nginx: %s\n", qPrintable(server.error()));
    } else if (httpSize > 0) {
        std::printf("HTTP download from nginx: skipped, nginx is not installed\n");
    }
    QFile::remove(bigFile);

    if (torrentSize <= 0) {
        QDir(root).removeRecursively();
        return 0;
    }
    // ---- BitTorrent: one tracker and seeder per kind for all three downloaders.
    swarm::Swarm::configureDownloader(*api.torrentSession());
    for (const swarm::Swarm::SeederKind kind :
         {swarm::Swarm::SeederKind::Ours, swarm::Swarm::SeederKind::Transmission}) {
        const char *name = kind == swarm::Swarm::SeederKind::Ours ? "our seeder" : "transmission-daemon";
        if (seeders != "both" && seeders != (kind == swarm::Swarm::SeederKind::Ours ? "ours" : "transmission"))
            continue;
        if (!swarm::Swarm::seederAvailable(kind)) {
            std::printf("BitTorrent download from %s: skipped, not installed\n", name);
            continue;
        }
        const QString swarmDir = root + QStringLiteral("/swarm-") + QString::number(int(kind));
        swarm::Swarm swarm(swarmDir);
        if (!swarm.makeTorrent(QStringLiteral("Bench"), {{QStringLiteral("content.bin"), torrentSize}})
            || !swarm.start(60000, kind)) {
            std::printf("swarm: %s\n", qPrintable(swarm.error()));
            return 1;
        }
        torrentRuns(name, api, swarm, root, torrentSize, runs);

        if (kind != swarm::Swarm::SeederKind::Ours)
            continue;
        // Well below what the swarm delivers here, so the limit is what holds the transfer back.
        const int torrentLimit = 20'000'000;
        TorrentDownload limitedTorrent(&api);
        limitedTorrent.setSource(root + QStringLiteral("/bench.xqjdownload"));
        limitedTorrent.setDestination(root + QStringLiteral("/limitedtorrent"));
        limitedTorrent.setMaxSpeed(torrentLimit);
        limitedTorrent.start();
        double torrentHeld = 0;
        {
            QEventLoop loop;
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
            const std::vector<lt::torrent_handle> handles = api.torrentSession()->get_torrents();
            if (!handles.empty() && handles.front().is_valid()) {
                // At the session, not through the once-a-second poll; until the torrent is done.
                const lt::torrent_handle h = handles.front();
                const qint64 from = h.status().total_wanted_done;
                qint64 last = from;
                QElapsedTimer clock;
                clock.start();
                qint64 lastMs = 0;
                while (clock.elapsed() < 8000) {
                    lt::torrent_status st;
                    try {
                        st = h.status();
                    } catch (const std::exception &) {
                        break; // left the session complete
                    }
                    last = st.total_wanted_done;
                    lastMs = clock.elapsed();
                    if (st.is_finished)
                        break;
                    QTimer::singleShot(100, &loop, &QEventLoop::quit);
                    loop.exec();
                }
                torrentHeld = lastMs > 0 ? double(last - from) * 1000.0 / double(lastMs) : 0.0;
            }
        }
        limitedTorrent.stop();
        std::printf("  limit %d B/s held at %.0f B/s (%.1f %%)\n", torrentLimit, torrentHeld,
                    100.0 * (torrentHeld - torrentLimit) / torrentLimit);
        QDir(root + QStringLiteral("/limitedtorrent")).removeRecursively();
    }

    QDir(root).removeRecursively();
    return 0;
}
