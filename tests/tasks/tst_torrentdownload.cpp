// TorrentDownload: the file plan as a table, and whole downloads from a real swarm on loopback
// (opentracker and our seeder) with the metainfo file from the test double of the service.
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"
#include "tasks/transfers/torrentdownload.h"
#include "tasks/transfers/torrentfileplan.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/swarm/swarm.h"
#include "tests/tasks/transferfixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

using namespace fakeservice;

namespace {

// Milliseconds; the usual upper limit for a transfer step, so passing tests normally end far
// sooner.
constexpr int kWait = 30000;

// Every size is a multiple of the 16384-byte piece, so no piece is shared between two files and
// skipping one leaves no partial pieces. The sum is 3178496 bytes, or 194 pieces; the speed limits
// in the tests are chosen against that amount.
const QList<swarm::ContentFile> kContent{
    {QStringLiteral("Data/a.zcw"), 1 << 20},
    {QStringLiteral("Data/b.zcw"), 2 << 20},
    {QStringLiteral("package.xqjinfo"), 16384},
    {QStringLiteral("readme.txt"), 16384},
};

} // namespace

// Two table tests check the pure helpers, one for the choice and naming of files and one for the
// seeder text. The others run real downloads through a single torrent session that lives as long
// as the class, each in a fresh folder. Signal spies are attached before a task starts, and the
// end of a task is judged by exactly one finished or cancelled signal. Because the session is
// shared, it must be empty again before the next test adds the same torrent.
class TstTorrentDownload : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<FileRoutes> files;
    std::unique_ptr<APIXQJ> api;
    // Declared before the swarm that works in it: members are destroyed in reverse order, so the
    // folder is removed last.
    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<swarm::Swarm> swarm;
    std::unique_ptr<QTemporaryDir> dir;
    // Folder and swarm for the torrent with shared pieces. They stay empty until the first row of
    // that test builds them, and the later rows reuse them.
    std::unique_ptr<QTemporaryDir> partWork;
    std::unique_ptr<swarm::Swarm> partSwarm;
    ProductObject product;
    ComponentObject component;

    // Returns the task unstarted, so that a test can still change the source, set a limit and
    // attach its spies. The task gets plain pointers to the product and component of the fixture,
    // which outlive it.
    std::unique_ptr<TorrentDownload> makeTask()
    {
        auto task = std::make_unique<TorrentDownload>(api.get());
        task->setSource(files->url(QStringLiteral("lib-torrent")));
        task->setDestination(dir->path());
        task->setProduct(&product);
        task->setComponent(&component);
        return task;
    }

    // True only if one end signal came in total. A timeout gives 0, and a task that reported both
    // ends, or one of them twice, gives 2; both count as failure.
    static bool waitForEnd(TorrentDownload &task, QSignalSpy &finished, QSignalSpy &cancelled, int timeoutMs = kWait)
    {
        QElapsedTimer clock;
        clock.start();
        while (finished.isEmpty() && cancelled.isEmpty() && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        // Leaves time for a wrong second signal to arrive before the signals are counted.
        QTest::qWait(50);
        return finished.size() + cancelled.size() == 1;
    }

    bool sessionEmpty() const { return api->torrentSession()->get_torrents().empty(); }

private Q_SLOTS:
    void initTestCase()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        files = std::make_unique<FileRoutes>(*service);
        transfers::useService(*service);
        api = std::make_unique<APIXQJ>();
        QVERIFY(transfers::signIn(*api));
        swarm::Swarm::configureDownloader(*api->torrentSession());

        work = std::make_unique<QTemporaryDir>();
        swarm = std::make_unique<swarm::Swarm>(work->path());
        // The torrent file must exist before it can be read below and served by the double.
        QVERIFY2(swarm->makeTorrent(QStringLiteral("Lib"), kContent, 16384), qPrintable(swarm->error()));
        QVERIFY2(swarm->start(), qPrintable(swarm->error()));
        QFile torrent(swarm->torrentFile());
        QVERIFY(torrent.open(QIODevice::ReadOnly));
        FileRoutes::File f;
        f.data = torrent.readAll();
        // This is the name that makeTask puts into the source address.
        files->add(QStringLiteral("lib-torrent"), f);

        product.setName(QStringLiteral("Strings"));
        // The ID shows up again in the name of the fetched metainfo file, which the full download
        // checks.
        component.setCompID(QStringLiteral("0e7c7a8e-1111-4c3e-9f60-000000000001"));
    }

    void init()
    {
        // Replacing the old object deletes the previous test's folder.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    // Runs after every test and row. A torrent still in the session would make the next test's
    // start fail as a duplicate, and its folder is about to be deleted by init.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(sessionEmpty(), 5000); }

    void cleanupTestCase()
    {
        // The downloading session ends before the seeders it may still be connected to.
        api.reset();
        swarm.reset();
        partSwarm.reset();
    }

    void plan_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<bool>("infoOnly");
        QTest::addColumn<bool>("withProduct");
        // One entry per path: 0 keeps libtorrent from downloading the file, 7 is its highest
        // priority.
        QTest::addColumn<QList<int>>("priorities");
        QTest::addColumn<QStringList>("stored");
        const QStringList lib{QStringLiteral("Lib/Data/a.zcw"), QStringLiteral("Lib/package.xqjinfo"),
                              QStringLiteral("Lib/readme.txt")};
        // A skipped file still receives its suffixed name: priority and renaming are decided
        // independently. The information and text files keep their names.
        QTest::newRow("skip and rename") << lib << QStringList{QStringLiteral("a.zcw")} << false << true
                                         << QList<int>{0, 7, 7}
                                         << QStringList{QStringLiteral("Lib/Data/a.zcw.__tmp"), QString(), QString()};
        // Without a product there is no renaming, but the skip list still applies.
        QTest::newRow("no product keeps names") << lib << QStringList{QStringLiteral("a.zcw")} << false << false
                                                << QList<int>{0, 7, 7} << QStringList{QString(), QString(), QString()};
        // Three near misses for Data/a.zcw: other case, other suffix, and a name with its folder.
        // None of them matches, so all files stay wanted.
        QTest::newRow("skip compares whole names, case-sensitive")
            << lib << QStringList{QStringLiteral("A.zcw"), QStringLiteral("a.nc"), QStringLiteral("Data/a.zcw")}
            << false << true << QList<int>{7, 7, 7}
            << QStringList{QStringLiteral("Lib/Data/a.zcw.__tmp"), QString(), QString()};
        // The name to compare starts after the last backslash, and the new stored path keeps the
        // backslashes.
        QTest::newRow("backslash paths") << QStringList{QStringLiteral("Lib\\Data\\a.zcw"),
                                                        QStringLiteral("Lib\\x.info")}
                                         << QStringList{QStringLiteral("a.zcw")} << false << true << QList<int>{0, 7}
                                         << QStringList{QStringLiteral("Lib\\Data\\a.zcw.__tmp"), QString()};
        // Only the two exact information file names are wanted. The skip list has no say here,
        // since package.info is on it and still gets 7, and mypackage.info shows that a matching
        // ending is not enough. Nothing is renamed, not even the .zcw file.
        QTest::newRow("package info only")
            << QStringList{QStringLiteral("Lib/Data/a.zcw"), QStringLiteral("Lib/package.info"),
                           QStringLiteral("Lib/package.xqjinfo"), QStringLiteral("Lib/mypackage.info")}
            << QStringList{QStringLiteral("package.info")} << true << true << QList<int>{0, 7, 7, 0}
            << QStringList{QString(), QString(), QString(), QString()};
        // An upper-case ending is not recognised as text or information, so these files get the
        // suffix like any content file.
        QTest::newRow("suffix is case-sensitive")
            << QStringList{QStringLiteral("Lib/notes.TXT"), QStringLiteral("Lib/x.INFO")} << QStringList() << false
            << true << QList<int>{7, 7}
            << QStringList{QStringLiteral("Lib/notes.TXT.__tmp"), QStringLiteral("Lib/x.INFO.__tmp")};
        QTest::newRow("empty torrent") << QStringList() << QStringList() << false << true << QList<int>()
                                       << QStringList();
    }

    void plan()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, skipped);
        QFETCH(bool, infoOnly);
        QFETCH(bool, withProduct);
        QFETCH(QList<int>, priorities);
        QFETCH(QStringList, stored);
        // A plain function of its arguments, so the table needs neither session nor swarm.
        const TorrentFilePlan result = planTorrentFiles(paths, skipped, infoOnly, withProduct);
        QCOMPARE(result.priorities, priorities);
        QCOMPARE(result.storedPaths, stored);
    }

    void seederText_data()
    {
        QTest::addColumn<int>("connected");
        QTest::addColumn<int>("known");
        QTest::addColumn<QString>("text");
        QTest::newRow("fewer connected") << 3 << 10 << QStringLiteral("3 / 10");
        // The second number is never below the first: with 4 connected and 2 known, the total
        // shown is raised to 4.
        QTest::newRow("more connected") << 4 << 2 << QStringLiteral("4 / 4");
        QTest::newRow("none") << 0 << 0 << QStringLiteral("0 / 0");
    }

    void seederText()
    {
        QFETCH(int, connected);
        QFETCH(int, known);
        QFETCH(QString, text);
        QCOMPARE(TorrentDownload::seederText(connected, known), text);
    }

    // The whole path: metainfo file fetched with the token, wanted files from the swarm under
    // their stored names, the skipped file absent, equal to the seeder's content.
    void downloadFromSwarm()
    {
        auto task = makeTask();
        // The list names the files to leave out, not those to fetch.
        task->setFileList({QStringLiteral("a.zcw")});
        QSignalSpy started(task.get(), &DownloadWrapper::started);
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        QSignalSpy seeders(task.get(), &TorrentDownload::seederCountChanged);
        task->start();
        // The task counts as running at once, while the metainfo file is still to be fetched.
        QVERIFY(task->running());
        QVERIFY2(waitForEnd(*task, finished, cancelled),
                 qPrintable(task->statusText() + QLatin1Char(' ') + QString::number(task->progress())
                            + QStringLiteral(" seeds ") + task->seederCount()));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(started.size(), 1);
        QVERIFY(!seeders.isEmpty());
        QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(task->downloadStatus(), StatusCodes::Finished);
        QCOMPARE(task->progress(), 1.0);
        // The count has changed during the transfer, as the spy shows, and is back at zero at the
        // end.
        QCOMPARE(task->seederCount(), QStringLiteral("0 / 0"));
        QVERIFY(!task->running());
        // The destination was the save folder before the start and is now the torrent's own folder
        // inside it.
        QCOMPARE(task->destination(), dir->path() + QStringLiteral("/Lib"));
        QCOMPARE(task->filePath(), dir->path() + QStringLiteral("/Lib/package.xqjinfo"));
        QCOMPARE(task->metainfoUrl(), files->url(QStringLiteral("lib-torrent")));
        // The source now names the local copy of the metainfo file; the address it came from is
        // kept separately.
        QVERIFY(task->source().endsWith(component.compID() + QStringLiteral(".xqjdownload")));

        // Keeps entries of the torrent's folder whose next character is not a dot, so hidden files
        // and anything beside that folder stay out of the comparison.
        const QStringList onDisk = transfers::filesBelow(dir->path())
                                       .filter(QRegularExpression(QStringLiteral("^Lib/[^.]")));
        QCOMPARE(onDisk,
                 (QStringList{QStringLiteral("Lib/Data/b.zcw.__tmp"), QStringLiteral("Lib/package.xqjinfo"),
                              QStringLiteral("Lib/readme.txt")}));
        QVERIFY(!QFile::exists(dir->path() + QStringLiteral("/Lib/Data/a.zcw")));
        QCOMPARE(swarm::Swarm::fileHash(dir->path() + QStringLiteral("/Lib/Data/b.zcw.__tmp")),
                 swarm->seedHash(QStringLiteral("Lib/Data/b.zcw")));
        QCOMPARE(swarm::Swarm::fileHash(dir->path() + QStringLiteral("/Lib/package.xqjinfo")),
                 swarm->seedHash(QStringLiteral("Lib/package.xqjinfo")));
        QCOMPARE(swarm::Swarm::fileHash(dir->path() + QStringLiteral("/Lib/readme.txt")),
                 swarm->seedHash(QStringLiteral("Lib/readme.txt")));

        // The fetched metainfo file goes with the task.
        const QString metainfo = task->source();
        QVERIFY(QFile::exists(metainfo));
        task.reset();
        QVERIFY(!QFile::exists(metainfo));
    }

    // The limit holds within 10 % over the transfer (measured at the session from the first
    // verified piece to the last, not through the once-a-second poll).
    void speedLimitHeld()
    {
        // Bytes per second. No file is skipped here, so the full 3178496 bytes take about 4.5
        // seconds at this rate.
        const int limit = 700000;
        auto task = makeTask();
        task->setMaxSpeed(limit);
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        // The limiter is a token bucket: quota earned while a peer waits (a late tick on a
        // loaded machine, the start of the transfer) is spent at once. Counting only from the
        // first finished piece then takes in bytes whose quota was earned before the clock
        // started, so the upper bound is taken over the whole life of the torrent, from before
        // it was added to its end.
        QElapsedTimer whole;
        whole.start();
        task->start();
        QTRY_VERIFY_WITH_TIMEOUT(!api->torrentSession()->get_torrents().empty(), kWait);
        // The session was empty before this test, so the first torrent is the one just added.
        const libtorrent::torrent_handle handle = api->torrentSession()->get_torrents().front();
        qint64 first = 0;
        // The assignment inside the condition keeps the amount seen at the first look that finds
        // verified data. Those bytes came before the second clock starts and are subtracted from
        // its rate.
        QTRY_VERIFY_WITH_TIMEOUT((first = handle.status().total_wanted_done) > 0, kWait);
        QElapsedTimer steady;
        steady.start();
        qint64 total = 0;
        for (;;) {
            // The task takes the torrent out of the session as soon as it finishes: the
            // handle may go invalid between two looks, and its status then throws.
            libtorrent::torrent_status st;
            try {
                st = handle.status();
            } catch (const std::exception &) {
                break;
            }
            if (!st.handle.is_valid())
                break;
            // This is the full size of the wanted files, not what has arrived so far. It is the
            // same at each look, so missing the last one changes nothing.
            total = st.total_wanted;
            if (st.is_finished || steady.elapsed() > kWait)
                break;
            QTest::qWait(20);
        }
        // Bytes times 1000 over milliseconds gives bytes per second: 3178496 bytes in 4600 ms are
        // about 691000, below the allowed 770000.
        const double overall = double(total) * 1000.0 / double(whole.elapsed());
        const double flowing = double(total - first) * 1000.0 / double(steady.elapsed());
        // Never more than 10 % over the limit; below it only when a starved machine cannot
        // keep up (the lower bound only shows the limit is not throttling everything).
        QVERIFY2(overall <= 1.1 * limit, qPrintable(QString::number(overall)));
        QVERIFY2(flowing >= 0.5 * limit, qPrintable(QString::number(flowing)));
        QVERIFY(waitForEnd(*task, finished, cancelled));
        QCOMPARE(finished.size(), 1);
    }

    // Stop removes the torrent's files and the fetched metainfo file and puts the metainfo
    // address back.
    void stopRemovesFiles()
    {
        auto task = makeTask();
        // At this rate the whole content needs about 16 seconds, so the stop falls in the middle
        // of the transfer.
        task->setMaxSpeed(200000);
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        task->start();
        QTRY_VERIFY_WITH_TIMEOUT(task->bytesFrom() > 0, kWait);
        QVERIFY(!transfers::filesBelow(dir->path()).filter(QStringLiteral(".zcw")).isEmpty());
        // Read before the stop, which puts the address back into the source.
        const QString metainfo = task->source();
        QVERIFY(QFile::exists(metainfo));
        task->stop();
        // No events are processed in between, so the signal must come from within the stop call
        // itself.
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(task->statusText(), QStringLiteral("Cancelled!"));
        QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
        QVERIFY(!task->running());
        QCOMPARE(task->source(), files->url(QStringLiteral("lib-torrent")));
        QVERIFY(!QFile::exists(metainfo));
        // The files may disappear a little after the stop has returned, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(transfers::filesBelow(dir->path()).filter(QStringLiteral(".zcw")).isEmpty(), 10000);
    }

    // An interrupt (a sign-out) keeps the files: the next download of the component starts from
    // them (at 1 kB/s the bytes it has at once can only come from the disk) and completes them.
    void interruptKeepsFilesForTheNextDownload()
    {
        auto task = makeTask();
        task->setMaxSpeed(200000);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        task->start();
        // 262144 bytes are 16 pieces, enough to tell data found on disk from what the next task
        // could load slowly.
        QTRY_VERIFY_WITH_TIMEOUT(task->bytesFrom() >= 256 * 1024, kWait);
        const qint64 before = task->bytesFrom();
        task->interrupt();
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
        QVERIFY(!task->running());
        task.reset();
        // The next task adds the same torrent, which the session would refuse while it still holds
        // the first one.
        QTRY_VERIFY_WITH_TIMEOUT(sessionEmpty(), 10000);
        QVERIFY(!transfers::filesBelow(dir->path()).filter(QStringLiteral(".zcw.__tmp")).isEmpty());

        auto next = makeTask();
        // In the 30 seconds allowed below, this rate yields about 30000 bytes, far less than the
        // 262144 or more that the first task had.
        next->setMaxSpeed(1000);
        QSignalSpy finished(next.get(), &DownloadWrapper::finished);
        QSignalSpy failed(next.get(), &DownloadWrapper::cancelled);
        next->start();
        QTRY_VERIFY_WITH_TIMEOUT(next->bytesFrom() >= before, kWait);
        // Zero lifts the limit. At 1000 bytes per second the remainder would take the better part
        // of an hour.
        next->setMaxSpeed(0);
        QVERIFY(waitForEnd(*next, finished, failed));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(swarm::Swarm::fileHash(dir->path() + QStringLiteral("/Lib/Data/b.zcw.__tmp")),
                 swarm->seedHash(QStringLiteral("Lib/Data/b.zcw")));
    }

    // A skipped file that shares pieces with wanted ones makes libtorrent keep those pieces in
    // ".<info-hash>.parts" in the save folder; nothing of it stays once the task has ended.
    void noPartFileLeft_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("finished") << QStringLiteral("finished");
        QTest::newRow("stopped") << QStringLiteral("stopped");
        QTest::newRow("destroyed") << QStringLiteral("destroyed");
    }

    void noPartFileLeft()
    {
        QFETCH(QString, end);
        // Built by whichever row runs first. In the listed order, bytes 98304 to 114687 form one
        // piece that holds the end of the skipped a.zcw, which is 100000 bytes long, and the start
        // of the wanted b.zcw.
        if (!partSwarm) {
            partWork = std::make_unique<QTemporaryDir>();
            partSwarm = std::make_unique<swarm::Swarm>(partWork->path());
            // File boundaries fall inside pieces.
            QVERIFY2(partSwarm->makeTorrent(QStringLiteral("Parts"),
                                            {{QStringLiteral("Data/a.zcw"), 100000},
                                             {QStringLiteral("Data/b.zcw"), 300000},
                                             {QStringLiteral("Data/c.zcw"), 70000},
                                             {QStringLiteral("package.xqjinfo"), 5000}},
                                            16384),
                     qPrintable(partSwarm->error()));
            QVERIFY2(partSwarm->start(), qPrintable(partSwarm->error()));
        }
        const QString dropped = dir->path() + QStringLiteral("/parts.xqjdownload");
        QVERIFY(QFile::copy(partSwarm->torrentFile(), dropped));
        // A folder apart from the dropped file, so that the search for part files sees only what
        // the task wrote.
        const QString target = dir->path() + QStringLiteral("/out");
        auto task = std::make_unique<TorrentDownload>(api.get());
        task->setSource(dropped);
        task->setDestination(target);
        task->setProduct(&product);
        task->setFileList({QStringLiteral("a.zcw"), QStringLiteral("c.zcw")});
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        const auto partFiles = [&] {
            // The part file's name starts with a dot, so a listing without hidden files would miss
            // it and the test would pass for nothing.
            return QDir(target).entryList({QStringLiteral("*.parts")}, QDir::Files | QDir::Hidden);
        };
        // The two wanted files have 305000 bytes, over 7 seconds at this rate, which leaves time
        // to see the part file before the task is ended.
        if (end != QLatin1String("finished"))
            task->setMaxSpeed(40000);
        task->start();
        if (end == QLatin1String("finished")) {
            QVERIFY(waitForEnd(*task, finished, cancelled));
            QCOMPARE(finished.size(), 1);
            QCOMPARE(swarm::Swarm::fileHash(target + QStringLiteral("/Parts/Data/b.zcw.__tmp")),
                     partSwarm->seedHash(QStringLiteral("Parts/Data/b.zcw")));
        } else {
            // The file has to be seen first; otherwise its absence at the end would prove nothing.
            QTRY_VERIFY_WITH_TIMEOUT(!partFiles().isEmpty(), kWait);
            if (end == QLatin1String("stopped"))
                task->stop();
            else
                task.reset();
        }
        // libtorrent finishes with the torrent's storage on its own threads.
        QTRY_VERIFY2_WITH_TIMEOUT(partFiles().isEmpty(), qPrintable(partFiles().join(QLatin1Char(' '))), 5000);
        // The second look catches a part file written again by a storage thread after the first
        // look found none.
        QTest::qWait(1500);
        QVERIFY2(partFiles().isEmpty(), qPrintable(partFiles().join(QLatin1Char(' '))));
        // Does nothing in the row that already destroyed the task. The dropped file belongs to the
        // user and must outlast the task in all three rows.
        task.reset();
        QVERIFY(QFile::exists(dropped));
    }

    // Stop while the metainfo file is still on its way: no torrent starts afterwards.
    void stopDuringMetainfoFetch()
    {
        // A copy of the route's entry, so the fast one used by the other tests stays as it is.
        FileRoutes::File slow = *files->file(QStringLiteral("lib-torrent"));
        slow.bytesPerSecond = 2000;
        files->add(QStringLiteral("slow-torrent"), slow);
        auto task = makeTask();
        task->setSource(files->url(QStringLiteral("slow-torrent")));
        QSignalSpy started(task.get(), &DownloadWrapper::started);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        task->start();
        // At 2000 bytes per second only about 600 bytes can have come by now, so the stop hits the
        // fetch.
        QTest::qWait(300);
        task->stop();
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(task->statusText(), QStringLiteral("Cancelled!"));
        // Time for a late answer to arrive: it must neither start a torrent nor report a second
        // end.
        QTest::qWait(1500);
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(started.size(), 0);
        QVERIFY(sessionEmpty());
        QVERIFY(transfers::filesBelow(dir->path()).isEmpty());
    }

    // A metainfo file that could not be fetched is a failure, not a cancel: the row says why
    // (the service's answer), at the progress it had.
    void metainfoMissing()
    {
        auto task = makeTask();
        task->setSource(files->url(QStringLiteral("no-such-file")));
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        task->start();
        QVERIFY(waitForEnd(*task, finished, cancelled));
        QCOMPARE(cancelled.size(), 1);
        // The prefix tells this apart from a stop by the user, since both end with the same status
        // and signal.
        QVERIFY2(task->statusText().startsWith(QLatin1String("Error: ")), qPrintable(task->statusText()));
        QVERIFY2(task->statusText().contains(QLatin1String("Not Found")), qPrintable(task->statusText()));
        QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
        QCOMPARE(task->progress(), 0.0);
        QVERIFY(!task->running());
    }

    // A dropped metainfo file: only the package information file, and the user's file stays.
    void droppedFilePackageInfoOnly()
    {
        const QString dropped = dir->path() + QStringLiteral("/dropped.xqjdownload");
        QVERIFY(QFile::copy(swarm->torrentFile(), dropped));
        const QString target = dir->path() + QStringLiteral("/out");
        auto task = std::make_unique<TorrentDownload>(api.get());
        task->setSource(dropped);
        task->setDestination(target);
        // Neither product nor component is set: fetching just the information file works without
        // them.
        task->setPackageInfoOnly(true);
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        task->start();
        QVERIFY(waitForEnd(*task, finished, cancelled));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(task->filePath(), target + QStringLiteral("/Lib/package.xqjinfo"));
        QCOMPARE(transfers::filesBelow(target).filter(QRegularExpression(QStringLiteral("^Lib/[^.]"))),
                 QStringList{QStringLiteral("Lib/package.xqjinfo")});
        // Unlike a fetched metainfo file, one given as a local path is not removed with the task.
        task.reset();
        QVERIFY(QFile::exists(dropped));
    }

    // The session refuses a torrent it already has: "Error: " and the message.
    void duplicateTorrentRefused()
    {
        const QString dropped = dir->path() + QStringLiteral("/dup.xqjdownload");
        QVERIFY(QFile::copy(swarm->torrentFile(), dropped));
        auto first = std::make_unique<TorrentDownload>(api.get());
        first->setSource(dropped);
        first->setDestination(dir->path() + QStringLiteral("/one"));
        // Slow enough that the first task still holds the torrent when the second one starts.
        first->setMaxSpeed(1000);
        first->start();
        QVERIFY(first->running());

        auto second = std::make_unique<TorrentDownload>(api.get());
        second->setSource(dropped);
        // A different folder, so the refusal can only be about the torrent itself.
        second->setDestination(dir->path() + QStringLiteral("/two"));
        QSignalSpy cancelled(second.get(), &DownloadWrapper::cancelled);
        second->start();
        // With a local metainfo file the refusal arrives before start returns; no events are
        // processed in between.
        QCOMPARE(cancelled.size(), 1);
        QVERIFY2(second->statusText().startsWith(QLatin1String("Error: ")), qPrintable(second->statusText()));
        QCOMPARE(second->downloadStatus(), StatusCodes::Cancelled);
        second->pause(); // no torrent of its own: nothing happens
        QVERIFY(!second->paused());
        // Ends the remaining torrent so that the check after the test finds the session empty. The
        // dropped file must survive this stop too.
        first->stop();
        QVERIFY(QFile::exists(dropped));
    }

    // A storage error seen by the poll ends the task with "Error: ".
    void storageErrorEndsTask()
    {
        // A regular file where the content folder must go: writes fail.
        QVERIFY(QDir().mkpath(dir->path() + QStringLiteral("/Lib")));
        // Both .zcw files need this path as a folder, so neither can be created.
        QFile blocker(dir->path() + QStringLiteral("/Lib/Data"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto task = makeTask();
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        task->start();
        // The failure comes from the disk during the transfer, not from the start call, so the
        // test has to wait for it.
        QVERIFY(waitForEnd(*task, finished, cancelled));
        QCOMPARE(cancelled.size(), 1);
        QVERIFY2(task->statusText().startsWith(QLatin1String("Error: ")), qPrintable(task->statusText()));
        QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
        QVERIFY(!task->running());
    }
};

QTEST_GUILESS_MAIN(TstTorrentDownload)
#include "tst_torrentdownload.moc"
