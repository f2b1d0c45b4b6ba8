// FileDownload against the test double of the maker's service over real sockets: file names,
// ranges, redirects, token refresh, broken transfers and the speed limit.
#include "tasks/transfers/filedownload.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/tasks/transferfixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

using namespace fakeservice;

namespace {

// Milliseconds. This is an upper bound for a wait and not a fixed delay, since the loops that use
// it leave as soon as their condition holds.
constexpr int kWait = 20000;

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here.
// The callers compare with non-empty data, which makes a missing file fail the comparison.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The service, its file routes and the signed-in API object are built once and shared by all
// tests, while the destination folder and the request log are fresh for each test and data row.
// The routes are not taken out between tests, so each test adds its file under an id of its own. A
// typical test adds a file, builds a task with makeTask(), drives it with runToEnd() and then
// checks the status, the folder and the requests the service logged.
class TstFileDownload : public QObject
{
    Q_OBJECT

private:
    // The order of these members matters: the routes are built on a reference to the service and
    // must be gone before it. Members are destroyed from last to first, which gives that order
    // even if cleanupTestCase() has not run.
    std::unique_ptr<FakeService> service;
    std::unique_ptr<FileRoutes> files;
    std::unique_ptr<APIXQJ> api;
    std::unique_ptr<QTemporaryDir> dir;

    // The task gets a raw pointer to the shared API object, so it must be destroyed before that
    // object is replaced. An empty file name makes the task ask the server for one, which costs an
    // extra request before the transfer. The token is switched on here, so tests about missing
    // "Authorization" headers check the task's own decision.
    std::unique_ptr<FileDownload> makeTask(const QString &url, const QString &fileName = QStringLiteral("file.bin"))
    {
        auto task = std::make_unique<FileDownload>(api.get());
        task->setSource(url);
        task->setDestination(dir->path());
        task->setFileName(fileName);
        task->setUseToken(true);
        return task;
    }

    // Runs the task to its end; true when it ended within the wait.
    static bool runToEnd(FileDownload &task, int timeoutMs = kWait)
    {
        // Both spies are attached before start(), so an end signalled from within start() is
        // counted too.
        QSignalSpy finished(&task, &DownloadWrapper::finished);
        QSignalSpy cancelled(&task, &DownloadWrapper::cancelled);
        task.start();
        QElapsedTimer clock;
        clock.start();
        // Either signal ends the loop. qWait() runs the event loop, without which neither the
        // sockets of the service nor the task would make progress.
        while (finished.isEmpty() && cancelled.isEmpty() && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        // Nothing further may follow the end.
        QTest::qWait(50);
        // A timeout gives 0, and a repeated signal or one of each gives 2, so both count as
        // failure. A cancelled task still returns true; callers that need success check the status
        // text as well.
        return finished.size() + cancelled.size() == 1;
    }

    // The copies keep the order of the server's log, so callers take first() as the earliest
    // request and last() as the latest. The log is emptied before each test, which is why exact
    // counts can be compared.
    QList<Request> requestsTo(const QString &prefix) const
    {
        QList<Request> out;
        for (const Request &r : service->server().requests())
            if (r.path.startsWith(prefix))
                out << r;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        files = std::make_unique<FileRoutes>(*service);
        // This comes before the API object is created and signs in, so that the sign-in reaches
        // the running fake service.
        transfers::useService(*service);
        api = std::make_unique<APIXQJ>();
        QVERIFY(transfers::signIn(*api));
    }

    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder with
        // everything a test left there. Listings of the folder therefore show the files of the
        // current row alone.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        service->server().clearLog();
    }

    void cleanupTestCase()
    {
        // Taken down in the reverse order of initTestCase(), users before the service they depend
        // on.
        api.reset();
        files.reset();
        service.reset();
    }

    // The name from "Content-Disposition" when the creator set none; the file always lands
    // directly in the destination.
    void fileNameFromServer_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("expected"); // empty: the task fails
        QTest::newRow("plain") << QByteArray("attachment; filename=setup.exe") << QStringLiteral("setup.exe");
        // The quotes count as part of the name, so the file on disk is expected to carry them too.
        QTest::newRow("quoted keeps quotes")
            << QByteArray("attachment; filename=\"setup.exe\"") << QStringLiteral("\"setup.exe\"");
        // Only what follows the last slash or backslash is kept: "../x" gives "x" and "a\b.exe"
        // gives "b.exe". The file therefore cannot land above or below the destination.
        QTest::newRow("parent step") << QByteArray("attachment; filename=../x") << QStringLiteral("x");
        QTest::newRow("backslash") << QByteArray("attachment; filename=a\\b.exe") << QStringLiteral("b.exe");
        QTest::newRow("deep path") << QByteArray("attachment; filename=/etc/cron.d/job") << QStringLiteral("job");
        // Nothing usable is left in these rows: "." and ".." name folders, and "dir/" has nothing
        // after its last separator. The task has to fail instead of inventing a name.
        QTest::newRow("dot dot") << QByteArray("attachment; filename=..") << QString();
        QTest::newRow("dot") << QByteArray("attachment; filename=.") << QString();
        QTest::newRow("trailing slash") << QByteArray("attachment; filename=dir/") << QString();
        QTest::newRow("none") << QByteArray() << QString();
    }

    void fileNameFromServer()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, expected);
        // Spaces in the row's tag become dashes because the id is part of the URL: "dot dot" gives
        // "named-dot-dot".
        const QString id = QStringLiteral("named-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        FileRoutes::File f;
        f.data = FileRoutes::content(70000, 7);
        f.contentDisposition = header;
        // The file is served without a token because the name request does not send one, which the
        // failure branch below checks although the task has its token switched on.
        f.requireToken = false;
        files->add(id, f);

        auto task = makeTask(files->url(id), QString());
        QVERIFY(runToEnd(*task));
        if (expected.isEmpty()) {
            QCOMPARE(task->statusText(), QStringLiteral("Error: Could not fetch download filename"));
            QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
            QCOMPARE(requestsTo(QStringLiteral("/files/")).size(), 1); // only the name request
            // Two bytes are enough to get the response headers, so finding the name does not
            // transfer the 70000 bytes of the file.
            QCOMPARE(requestsTo(QStringLiteral("/files/")).first().header("Range"), QByteArray("bytes=0-1"));
            QVERIFY(!requestsTo(QStringLiteral("/files/")).first().hasHeader("Authorization"));
            QCOMPARE(transfers::filesBelow(dir->path()), QStringList());
        } else {
            QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
            QCOMPARE(task->fileName(), expected);
            QCOMPARE(task->filePath(), dir->path() + QLatin1Char('/') + expected);
            // The listing must hold this one entry, which also rules out a leftover temporary file
            // and a copy in a subfolder.
            QCOMPARE(transfers::filesBelow(dir->path()), QStringList{expected});
            QCOMPARE(readFile(task->filePath()), f.data);
        }
    }

    // A good file at the target stays until a new transfer has completed.
    void existingFileReplacedOnlyWhenComplete()
    {
        const QByteArray old("the old, good file");
        const QString target = dir->path() + QStringLiteral("/file.bin");
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        FileRoutes::File f;
        f.data = FileRoutes::content(600000, 3);
        // The connection breaks halfway through the 600000 bytes. The second task gets the same
        // file whole, so the drop must be used up by the first one.
        f.dropAfter = 300000;
        files->add(QStringLiteral("replace"), f);

        auto broken = makeTask(files->url(QStringLiteral("replace")));
        QSignalSpy started(broken.get(), &DownloadWrapper::started);
        QVERIFY(runToEnd(*broken));
        QVERIFY2(broken->statusText().startsWith(QLatin1String("Error: ")), qPrintable(broken->statusText()));
        // The transfer had begun before it broke, so the old file is tested against a failure in
        // mid-body and not one before any data came.
        QCOMPARE(started.size(), 1);
        QCOMPARE(readFile(target), old);
        QCOMPARE(transfers::filesBelow(dir->path()), QStringList{QStringLiteral("file.bin")});

        auto good = makeTask(files->url(QStringLiteral("replace")));
        QSignalSpy progress(good.get(), &DownloadWrapper::progressChanged);
        QVERIFY(runToEnd(*good));
        QCOMPARE(good->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(good->downloadStatus(), StatusCodes::Finished);
        QCOMPARE(good->progress(), 1.0);
        // The byte count must reach the full 600000 along with a progress of 1.0, so the two
        // cannot drift apart at the end.
        QCOMPARE(good->bytesFrom(), qint64(f.data.size()));
        QVERIFY(!good->running());
        QCOMPARE(readFile(target), f.data);
        QCOMPARE(transfers::filesBelow(dir->path()), QStringList{QStringLiteral("file.bin")});
    }

    // Pause keeps the partial data; resume asks for the rest. A server that ignores the range
    // answers 200 with the whole file, which then starts over. Either way the file is whole.
    void pauseAndResume_data()
    {
        QTest::addColumn<bool>("ignoreRange");
        QTest::newRow("range honoured") << false;
        QTest::newRow("range ignored") << true;
    }

    void pauseAndResume()
    {
        QFETCH(bool, ignoreRange);
        const QString id = ignoreRange ? QStringLiteral("pause-ignore") : QStringLiteral("pause");
        FileRoutes::File f;
        f.data = FileRoutes::content(1500000, 11);
        // At this rate the 1500000 bytes take about 0.75 s. The pause comes after a little more
        // than 200000 bytes, roughly 0.1 s, and so falls well inside the transfer.
        f.bytesPerSecond = 2000000;
        f.ignoreRange = ignoreRange;
        files->add(id, f);

        auto task = makeTask(files->url(id));
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        task->start();
        QTRY_VERIFY_WITH_TIMEOUT(task->bytesFrom() > 200000, kWait);
        task->pause();
        QCOMPARE(task->statusText(), QStringLiteral("Paused..."));
        QVERIFY(task->paused());
        QCOMPARE(task->speed(), 0);
        const qint64 pausedAt = task->bytesFrom();
        // Guards the test itself: on a slow machine the file could be complete before the pause,
        // and the rest would then prove nothing.
        QVERIFY(pausedAt < f.data.size());
        // An unpaused transfer would move about 600000 bytes in this time. The pause must not be
        // reported as an end in the meantime.
        QTest::qWait(300);
        QCOMPARE(finished.size() + cancelled.size(), 0);

        task->resume();
        QCOMPARE(task->statusText(), QStringLiteral("Downloading..."));
        QVERIFY(!task->paused());
        // Read before the event loop runs again, while it is still the offset the second request
        // was built with. It may lie beyond pausedAt but not before it.
        const qint64 offset = task->resumeOffset();
        QVERIFY(offset >= pausedAt);
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() + cancelled.size() == 1, kWait);
        QCOMPARE(finished.size(), 1);
        // Comparing the whole content catches both ways to go wrong: a gap after the resumed part,
        // or a full 200 answer appended to the partial data.
        QCOMPARE(readFile(task->filePath()), f.data);

        const QList<Request> sent = requestsTo(QStringLiteral("/files/"));
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent.first().hasHeader("Range"));
        // The range is open-ended: an offset of 250000 gives "bytes=250000-".
        QCOMPARE(sent.last().header("Range"), "bytes=" + QByteArray::number(offset) + '-');
    }

    // 401 → refresh → the request again: only the body of the answered request is in the file.
    void tokenRefreshedOnce()
    {
        FileRoutes::File f;
        f.data = FileRoutes::content(200000, 5);
        files->add(QStringLiteral("guarded"), f);
        // The API object still holds the token from its sign-in, so the first request goes out
        // with one that the service now refuses.
        service->expireAccessTokens();
        const int tokenRequestsBefore = service->server().count(FakeService::tokenPath());

        auto task = makeTask(files->url(QStringLiteral("guarded")));
        QSignalSpy started(task.get(), &DownloadWrapper::started);
        QVERIFY(runToEnd(*task));
        QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(readFile(task->filePath()), f.data);
        // Two requests, but the refused one must not show up as a start of its own.
        QCOMPARE(started.size(), 1);
        QCOMPARE(service->server().count(FakeService::tokenPath()), tokenRequestsBefore + 1);
        const QList<Request> sent = requestsTo(QStringLiteral("/files/"));
        QCOMPARE(sent.size(), 2);
        // Different headers show that the second request carries the refreshed token and does not
        // repeat the refused one.
        QVERIFY(sent.first().header("Authorization") != sent.last().header("Authorization"));
    }

    // A refresh that fails ends the task instead of leaving it waiting.
    void failedRefreshEndsTask()
    {
        FileRoutes::File f;
        f.data = FileRoutes::content(1000, 5);
        files->add(QStringLiteral("guarded2"), f);
        service->expireAccessTokens();
        // Both steps are needed: the expired access token forces a refresh, and the revoked
        // refresh token makes that refresh fail.
        service->revokeRefreshTokens();

        auto task = makeTask(files->url(QStringLiteral("guarded2")));
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        QVERIFY(runToEnd(*task));
        QCOMPARE(cancelled.size(), 1);
        QVERIFY2(task->statusText().startsWith(QLatin1String("Error: ")), qPrintable(task->statusText()));
        QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
        QVERIFY(!task->running());
        QCOMPARE(transfers::filesBelow(dir->path()), QStringList());

        // Sign in again for the tests after this one.
        task.reset();
        // The task was destroyed first because it points to the old API object. A new object with
        // its own sign-in is needed since the old one's refresh token no longer works.
        api = std::make_unique<APIXQJ>();
        QVERIFY(transfers::signIn(*api));
    }

    // Redirects are followed by hand, at most three, without the bearer token, never to a
    // scheme other than http(s); a loop ends in an error.
    void redirects_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("1 hop") << QStringLiteral("/redirect/1/") << true << QString();
        QTest::newRow("2 hops") << QStringLiteral("/redirect/2/") << true << QString();
        QTest::newRow("3 hops") << QStringLiteral("/redirect/3/") << true << QString();
        QTest::newRow("4 hops") << QStringLiteral("/redirect/4/") << false
                                << QStringLiteral("Error: Too many redirects");
        // A loop has no last hop, so the limit on redirects is what ends it, with the same text as
        // one hop too many.
        QTest::newRow("loop") << QStringLiteral("/loop/") << false << QStringLiteral("Error: Too many redirects");
    }

    void redirects()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        FileRoutes::File f;
        f.data = FileRoutes::content(100000, 13);
        files->add(QStringLiteral("moved"), f);

        auto task = makeTask(service->baseUrl() + path + QStringLiteral("moved"));
        QVERIFY(runToEnd(*task));
        if (ok) {
            QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
            QCOMPARE(readFile(task->filePath()), f.data);
        } else {
            QCOMPARE(task->statusText(), error);
            QCOMPARE(transfers::filesBelow(dir->path()), QStringList());
        }
        // The lists are joined by path, not by time. Each row starts at either "/redirect/" or
        // "/loop/", so the first entry is still the task's original request; "/cdn/" goes last for
        // that reason.
        QList<Request> all = requestsTo(QStringLiteral("/redirect/")) + requestsTo(QStringLiteral("/loop/"));
        all += requestsTo(QStringLiteral("/cdn/"));
        // The original request and three followed redirects make four. In the failing rows the
        // next redirect is refused without another request.
        QVERIFY(all.size() <= 4);
        QVERIFY(all.first().hasHeader("Authorization"));
        for (int i = 1; i < all.size(); ++i)
            QVERIFY2(!all.at(i).hasHeader("Authorization"), qPrintable(all.at(i).path));
        QCOMPARE(task->useToken(), true); // a retry starts again at the service, with the token
    }

    void redirectToOtherScheme()
    {
        service->server().route("GET", QStringLiteral("/to-file"), [](const Request &) {
            return Response::redirect(QStringLiteral("file:///etc/passwd"));
        });
        auto task = makeTask(service->baseUrl() + QStringLiteral("/to-file"));
        QVERIFY(runToEnd(*task));
        // The target is a local path that exists on Unix systems, so following it could succeed
        // there. The error and the empty folder together show that it was not read.
        QVERIFY2(task->statusText().startsWith(QLatin1String("Error: ")), qPrintable(task->statusText()));
        QCOMPARE(transfers::filesBelow(dir->path()), QStringList());
    }

    // A broken transfer: one cancelled, no file, no temporary left; the retry sends no stale range.
    void networkErrorLeavesNothing()
    {
        FileRoutes::File f;
        f.data = FileRoutes::content(800000, 17);
        f.dropAfter = 250000;
        files->add(QStringLiteral("broken"), f);

        auto task = makeTask(files->url(QStringLiteral("broken")));
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        QSignalSpy finished(task.get(), &DownloadWrapper::finished);
        QVERIFY(runToEnd(*task));
        // Longer than the pause built into runToEnd(), to catch a second signal that a late socket
        // error might raise.
        QTest::qWait(200);
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(finished.size(), 0);
        QVERIFY2(task->statusText().startsWith(QLatin1String("Error: ")), qPrintable(task->statusText()));
        QCOMPARE(task->downloadStatus(), StatusCodes::Cancelled);
        QVERIFY(!QFile::exists(task->filePath()));
        QCOMPARE(transfers::filesBelow(dir->path()), QStringList());

        // The retry asks for the whole file.
        service->server().clearLog();
        // The same task object is started again. runToEnd() makes new spies, so the cancelled
        // signal of the first run does not count against this one.
        QVERIFY(runToEnd(*task));
        QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(readFile(task->filePath()), f.data);
        // The first run had received part of the file. A range here would mean that the discarded
        // part was still counted as present.
        QVERIFY(!requestsTo(QStringLiteral("/files/")).first().hasHeader("Range"));
    }

    // A server that sends less than it announced and closes: an error, never "Finished!".
    void shortBodyIsError()
    {
        FileRoutes::File f;
        f.data = FileRoutes::content(500000, 19);
        // One byte short of the 500000 announced, the smallest gap there can be, so a check with
        // any tolerance would miss it.
        f.dropAfter = 499999;
        f.dropTimes = -1;
        files->add(QStringLiteral("short"), f);
        auto task = makeTask(files->url(QStringLiteral("short")));
        QVERIFY(runToEnd(*task));
        QVERIFY2(task->statusText().startsWith(QLatin1String("Error: ")), qPrintable(task->statusText()));
        QVERIFY(!QFile::exists(task->filePath()));
    }

    // The limit paces the transfer: about size / limit seconds, within 10 %.
    void speedLimitHeld()
    {
        const qint64 limit = 1000000;
        FileRoutes::File f;
        f.data = FileRoutes::content(3000000, 23);
        files->add(QStringLiteral("paced"), f);
        auto task = makeTask(files->url(QStringLiteral("paced")));
        task->setMaxSpeed(int(limit));
        QElapsedTimer clock;
        clock.start();
        // At the limit the 3000000 bytes take about 3 s, so 15 s leaves room for a slow machine.
        QVERIFY(runToEnd(*task, 15000));
        // runToEnd() waits another 50 ms after the end, which is not part of the transfer.
        const double seconds = double(clock.elapsed() - 50) / 1000.0;
        QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(readFile(task->filePath()), f.data);
        // The bounds below allow 1100000 down to 500000 bytes per second, which means between
        // about 2.7 s and 6 s for this file.
        const double rate = double(f.data.size()) / seconds;
        // Never more than 10 % over the limit; below it only when a starved machine cannot keep up.
        QVERIFY2(rate <= 1.1 * double(limit) && rate >= 0.5 * double(limit), qPrintable(QString::number(rate)));
    }

    // Stop: "Cancelled!", one cancelled, no file; nothing restarts it afterwards.
    void stopEndsForGood()
    {
        FileRoutes::File f;
        f.data = FileRoutes::content(1000000, 29);
        // The whole file would need 2 s, so it cannot finish within the wait below even if the
        // stop had no effect.
        f.bytesPerSecond = 500000;
        // The header holds a usable name, so an answer handled after the stop would have all it
        // needs to start the transfer.
        f.contentDisposition = "attachment; filename=late.bin";
        files->add(QStringLiteral("stopped"), f);
        auto task = makeTask(files->url(QStringLiteral("stopped")), QString());
        QSignalSpy cancelled(task.get(), &DownloadWrapper::cancelled);
        QSignalSpy started(task.get(), &DownloadWrapper::started);
        task->start();
        // No event loop runs between start() and stop(), so the answer with the name cannot have
        // been handled yet.
        task->stop(); // the name request is still out
        QTest::qWait(400);
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(started.size(), 0);
        QCOMPARE(task->statusText(), QStringLiteral("Cancelled!"));
        // The name request reached the service, but no request for the content followed it.
        QCOMPARE(requestsTo(QStringLiteral("/files/")).size(), 1);
        QCOMPARE(transfers::filesBelow(dir->path()), QStringList());
    }
};

// Runs on a QCoreApplication, so no display is needed, while the event loop for sockets and timers
// is still there.
QTEST_GUILESS_MAIN(TstFileDownload)
#include "tst_filedownload.moc"
