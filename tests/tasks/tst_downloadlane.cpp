// Both transfer kinds through DownloadModel's factory slots, its download lane and the transfer
// task factory,
// end to end: an HTTP download from the test double of the service and a BitTorrent download
// from a loopback swarm.
#include "catalogue/additionalsobject.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/transfers/additionalsdownload.h"
#include "tasks/transfers/filedownload.h"
#include "tasks/transfers/torrentdownload.h"
#include "tasks/transfers/transfertaskfactory.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/swarm/swarm.h"
#include "tests/tasks/transferfixture.h"

#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

using namespace fakeservice;

// The first test looks at the requests and tasks without transferring anything. The other two run
// real transfers against local servers, so they need the event loop and have generous time limits.
class TstDownloadLane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the factory fills for a torrent download: source, destination and skipped files.
    void torrentTaskFilled_data()
    {
        QTest::addColumn<bool>("reInstall");
        QTest::addColumn<bool>("downloadOnly");
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("packageFile");
        QTest::addColumn<bool>("lossless");
        QTest::addColumn<QString>("productLocation");
        QTest::addColumn<QString>("source"); // a file id, or the package file
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("skipped");
        // Matches the update files set on the component; a normal download or update leaves them
        // out.
        const QStringList selection{QStringLiteral("u1.zcw")};
        // The files of sub-component b, which is set up as not installed. A re-install skips these
        // instead of the update files, so it fetches again just what is on disk.
        const QStringList notInstalled{QStringLiteral("b1.zcw"), QStringLiteral("b2.zcw")};
        QTest::newRow("selection") << false << false << false << QString() << false << QString()
                                   << QStringLiteral("dl-id") << QStringLiteral("/dl") << selection;
        // With nothing to be installed, no file is skipped.
        QTest::newRow("download only") << false << true << false << QString() << false << QString()
                                       << QStringLiteral("dl-id") << QStringLiteral("/dl") << QStringList();
        QTest::newRow("re-install") << true << false << false << QString() << false << QString()
                                    << QStringLiteral("dl-id") << QStringLiteral("/dl") << notInstalled;
        // The status Update switches the source from the download id to the update id.
        QTest::newRow("update") << false << false << true << QString() << false << QString() << QStringLiteral("up-id")
                                << QStringLiteral("/dl") << selection;
        // A package file on the component takes precedence over both ids, and its path is used as
        // the source unchanged.
        QTest::newRow("local metainfo") << false << false << true << QStringLiteral("/in/x.xqjdownload") << false
                                        << QString() << QStringLiteral("/in/x.xqjdownload") << QStringLiteral("/dl")
                                        << selection;
        // Lossless content goes to the folder above the product's location, so /lib/Strings gives
        // /lib, and the download folder /dl is not used.
        QTest::newRow("lossless in place")
            << false << false << false << QString() << true << QStringLiteral("/lib/Strings") << QStringLiteral("dl-id")
            << QStringLiteral("/lib") << selection;
        // The parent of D:/Strings must keep its slash, because on Windows a bare D: means the
        // current directory of that drive.
        QTest::newRow("lossless on a drive root")
            << false << false << false << QString() << true << QStringLiteral("D:/Strings") << QStringLiteral("dl-id")
            << QStringLiteral("D:/") << selection;
        // Without a location there is no parent folder to use, so the install path takes the place
        // of the download folder.
        QTest::newRow("lossless not installed") << false << false << false << QString() << true << QString()
                                                << QStringLiteral("dl-id") << QStringLiteral("/install") << selection;
    }

    // Works in two halves: the model turns the call into a request, which a recorder catches, and
    // the real transfer factory then turns that request into a task whose fields are compared with
    // the row.
    void torrentTaskFilled()
    {
        QFETCH(bool, reInstall);
        QFETCH(bool, downloadOnly);
        QFETCH(bool, update);
        QFETCH(QString, packageFile);
        QFETCH(bool, lossless);
        QFETCH(QString, productLocation);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QStringList, skipped);

        // Declared before the model, the factory and the task, which are given its address, so it
        // is destroyed after them.
        APIXQJ api;
        ProductObject product;
        // The update column acts through the product's status; addTorrentDownload has no argument
        // for it.
        product.setStatus(update ? StatusCodes::Update : StatusCodes::Installed);
        product.setIsLosslessContent(lossless);
        product.setLocation(productLocation);
        ComponentObject comp;
        comp.setDownloadID(QStringLiteral("dl-id"));
        comp.setUpdateID(QStringLiteral("up-id"));
        comp.setKind(2);
        comp.setPackageFile(packageFile);
        comp.setUpdateFiles({QStringLiteral("u1.zcw")});
        auto *subs = new ObjectModel(&comp);
        // Gives a1.zcw and a2.zcw to an installed sub-component, b1.zcw and b2.zcw to one that is
        // not.
        for (const auto &[name, installed] :
             {std::pair{QStringLiteral("a"), true}, std::pair{QStringLiteral("b"), false}}) {
            auto *sub = new SubComponentObject;
            sub->setInstalled(installed);
            sub->setTorrentFiles({name + QStringLiteral("1.zcw"), name + QStringLiteral("2.zcw")});
            subs->add(sub);
        }
        comp.setSubComponents(subs);

        // The model's slot decides; the transfer factory applies the request to the kind.
        struct Recorder : TaskFactory
        {
            // Returning null means that no task comes into being; the request is kept as a copy
            // and can be used after the call.
            DownloadWrapper *createTask(const TaskRequest &request) override
            {
                requests.append(request);
                return nullptr;
            }
            QList<TaskRequest> requests;
        };
        DownloadModel model(&api);
        auto recorder = std::make_unique<Recorder>();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty. It stays
        // valid while the model keeps this factory.
        Recorder *recorded = recorder.get();
        model.parts().factories.setTaskFactory(std::move(recorder));
        // Both folders are passed in every row, so the destination shows which of them the model
        // chose.
        model.addTorrentDownload(&product, &comp, QStringLiteral("/dl"), QStringLiteral("/install"), downloadOnly,
                                 reInstall);
        QCOMPARE(recorded->requests.size(), 1);
        const TaskRequest request = recorded->requests.first();
        QCOMPARE(request.origin, TaskOrigin::TorrentDownload);

        TransferTaskFactory factory(&api);
        std::unique_ptr<DownloadWrapper> task(factory.createTask(request));
        QVERIFY(qobject_cast<TorrentDownload *>(task.get()));
        QCOMPARE(task->downloadType(), DownloadType::LibDownload);
        // A leading slash marks the package file, which is expected as it is. Other values are
        // file ids, which the task holds as the service's download address.
        QCOMPARE(task->source(), source.startsWith(QLatin1Char('/')) ? source : api.fileDownloadUrl(source));
        QCOMPARE(task->destination(), destination);
        QCOMPARE(task->fileList(), skipped);

        // A copy with just the origin changed, so a null result can come from nothing else.
        TaskRequest install = request;
        install.origin = TaskOrigin::LibInstall;
        QVERIFY(!factory.createTask(install)); // not a transfer, and no next factory
    }

    // An additional download carries a file download task that fetches its file with the
    // account's token into the download folder and records the downloaded version; cancelled,
    // the task goes back to no status and no progress and no version is recorded.
    void additionalDownload_data()
    {
        QTest::addColumn<bool>("cancel");
        // Downloaded versions are kept by id across rows.
        QTest::addColumn<int>("id");
        QTest::newRow("finished") << false << 7;
        QTest::newRow("cancelled") << true << 8;
    }

    void additionalDownload()
    {
        QFETCH(bool, cancel);
        QFETCH(int, id);
        FakeService service;
        QVERIFY(service.start());
        FileRoutes files(service);
        FileRoutes::File file;
        file.data = QByteArray(300000, 'x');
        files.add(QStringLiteral("extra-1"), file);
        // The service address and the sign-in have to be in place before the download starts,
        // since the request carries the account's token.
        transfers::useService(service);
        APIXQJ api;
        QVERIFY(transfers::signIn(api));

        QTemporaryDir downloads;
        // The task takes its folder from this setting, not from an argument; the file is looked
        // for there at the end.
        QSettings().setValue(QStringLiteral("Paths/downloadLocation"), downloads.path());
        // Registered before the object is built, because its download task is asked for right
        // afterwards.
        registerAdditionalsDownloads();
        // The display name contains markup and differs from the file name, so saving under the
        // wrong one would be noticed.
        const QJsonObject json{{QStringLiteral("id"), id},
                               {QStringLiteral("version"), 3},
                               {QStringLiteral("displayName"), QStringLiteral("Extra <b>Presets</b>")},
                               {QStringLiteral("fileName"), QStringLiteral("Extra Presets.zip")},
                               {QStringLiteral("downloadUrl"), files.url(QStringLiteral("extra-1"))}};
        AdditionalsObject additional(json, &api);
        auto *task = qobject_cast<FileDownload *>(additional.additionalDownload());
        QVERIFY(task);
        // Connected before the start, so a signal that comes early is still counted.
        QSignalSpy finished(task, &DownloadWrapper::finished);
        additional.startAdditionalDownload();
        if (cancel) {
            QVERIFY(task->running());
            // Moves the progress away from 0 first; otherwise the reset to 0.0 below would prove
            // nothing.
            task->setProgress(0.5);
            task->stop();
            QCOMPARE(task->downloadStatus(), StatusCodes::Null);
            QCOMPARE(task->progress(), 0.0);
            // -1 stands for no recorded version. With id 7 the 3 stored by the finished row would
            // be read here instead.
            QCOMPARE(additional.getDownloadedVersion(), -1);
            return;
        }
        // The signal may already have arrived, in which case waiting for another one would run
        // into the 20 second limit.
        QVERIFY(finished.size() == 1 || finished.wait(20000));

        QFile downloaded(downloads.path() + QStringLiteral("/Extra Presets.zip"));
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        QCOMPARE(downloaded.readAll(), file.data);
        QCOMPARE(additional.getDownloadedVersion(), 3);
    }

    // Runs both kinds side by side in one model. The torrent's metainfo is itself served over HTTP
    // under the component's download id, so that task first fetches it from the service and then
    // takes the content from the swarm.
    void httpAndTorrentThroughTheLane()
    {
        FakeService service;
        QVERIFY(service.start());
        FileRoutes files(service);
        transfers::useService(service);
        APIXQJ api;
        QVERIFY(transfers::signIn(api));
        // The session is configured before a torrent is added to it, so the task runs with these
        // settings from its start.
        swarm::Swarm::configureDownloader(*api.torrentSession());

        QTemporaryDir work;
        // Declared after its folder, so the swarm is gone before the folder is removed. The same
        // holds for the model and the downloads folder further down.
        swarm::Swarm swarm(work.path());
        // A 1 MiB file in a subfolder and a 4096 byte package.info at the top, covering nested
        // paths and the file that filePath() must report.
        QVERIFY2(swarm.makeTorrent(QStringLiteral("Pack"),
                                   {{QStringLiteral("Data/c.zcw"), 1 << 20}, {QStringLiteral("package.info"), 4096}}),
                 qPrintable(swarm.error()));
        QVERIFY2(swarm.start(), qPrintable(swarm.error()));
        QFile torrent(swarm.torrentFile());
        QVERIFY(torrent.open(QIODevice::ReadOnly));
        FileRoutes::File metainfo;
        // Read after makeTorrent, which writes the file.
        metainfo.data = torrent.readAll();
        files.add(QStringLiteral("pack-torrent"), metainfo);
        FileRoutes::File setup;
        setup.data = FileRoutes::content(300000, 31);
        files.add(QStringLiteral("setup-file"), setup);

        ProductObject software;
        software.setName(QStringLiteral("Player"));
        software.setProductType(ProductType::Software);
        ComponentObject setupComp;
        setupComp.setName(QStringLiteral("Player Setup"));
        setupComp.setDownloadID(QStringLiteral("setup-file"));
        ProductObject library;
        library.setName(QStringLiteral("Strings"));
        ComponentObject libraryComp;
        libraryComp.setName(QStringLiteral("Strings Core"));
        libraryComp.setCompID(QStringLiteral("5d1f0c9a-2222-4c3e-9f60-000000000002"));
        libraryComp.setDownloadID(QStringLiteral("pack-torrent"));

        QTemporaryDir downloads;
        DownloadModel model(&api);
        // The factory must be set before the first download is added, since it creates the tasks.
        model.parts().factories.setTaskFactory(std::make_unique<TransferTaskFactory>(&api));

        // Both calls ask for a download without an install, hence the empty install path.
        model.addFileDownload(&software, &setupComp, downloads.path(), QString(), true, false, false);
        model.addTorrentDownload(&library, &libraryComp, downloads.path(), QString(), true, false);
        // The list keeps the order in which the downloads were added. A failed cast gives null,
        // which the checks below catch before the tasks are used.
        auto *httpTask = qobject_cast<FileDownload *>(model.downloads()->get(0));
        auto *btTask = qobject_cast<TorrentDownload *>(model.downloads()->get(1));
        QVERIFY(httpTask);
        QVERIFY(btTask);
        // Software is shown under the product name alone, a library under product and component.
        // The saved file is named after the component: "Player Setup" becomes "Player Setup.exe".
        QCOMPARE(httpTask->downloadName(), QStringLiteral("Download: Player"));
        QCOMPARE(btTask->downloadName(), QStringLiteral("Download: Strings - Strings Core"));
        QCOMPARE(httpTask->fileName(), QStringLiteral("Player Setup.exe"));
        QVERIFY(httpTask->useToken());
        QCOMPARE(model.downloads()->size(), 2);

        // The macro keeps the event loop running while it polls, which both transfers depend on.
        // They share one limit of 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(httpTask->downloadStatus() == StatusCodes::Finished
                                     && btTask->downloadStatus() == StatusCodes::Finished,
                                 60000);
        QCOMPARE(httpTask->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(btTask->statusText(), QStringLiteral("Finished!"));
        // Content is compared by its SHA-256 in hexadecimal, so the hash of the served bytes is
        // converted to the same form.
        QCOMPARE(swarm::Swarm::fileHash(downloads.path() + QStringLiteral("/Player Setup.exe")),
                 QString::fromLatin1(QCryptographicHash::hash(setup.data, QCryptographicHash::Sha256).toHex()));
        // Download-only with a product: the content keeps the ".__tmp" names for the install.
        QCOMPARE(swarm::Swarm::fileHash(downloads.path() + QStringLiteral("/Pack/Data/c.zcw.__tmp")),
                 swarm.seedHash(QStringLiteral("Pack/Data/c.zcw")));
        // The reported path carries the plain name, without the temporary suffix.
        QCOMPARE(btTask->filePath(), downloads.path() + QStringLiteral("/Pack/package.info"));
        // Finished tasks must not count as running, even though they were never removed from the
        // list here.
        QVERIFY(!model.checkDownloadsRunning());
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstDownloadLane)
#include "tst_downloadlane.moc"
