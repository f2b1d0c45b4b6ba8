// Both transfer kinds through DownloadModel's download lane and the transfer task factory,
// end to end: an HTTP download from the test double of the service and a BitTorrent download
// from a loopback swarm.
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/downloadmodel.h"
#include "tasks/filedownload.h"
#include "tasks/torrentdownload.h"
#include "tasks/transfertaskfactory.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/swarm/swarm.h"
#include "tests/tasks/transferfixture.h"

#include <QTemporaryDir>
#include <QUuid>

using namespace fakeservice;

class TstDownloadLane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void httpAndTorrentThroughTheLane()
    {
        FakeService service;
        QVERIFY(service.start());
        service.setClientId(QUuid::createUuid().toString(QUuid::Id128));
        FileRoutes files(service);
        transfers::useService(service);
        APIXQJ api;
        QVERIFY(transfers::signIn(api));
        swarm::Swarm::configureDownloader(*api.torrentSession());

        QTemporaryDir work;
        swarm::Swarm swarm(work.path());
        QVERIFY2(swarm.makeTorrent(QStringLiteral("Pack"),
                                   {{QStringLiteral("Data/c.ncw"), 1 << 20}, {QStringLiteral("package.info"), 4096}}),
                 qPrintable(swarm.error()));
        QVERIFY2(swarm.start(), qPrintable(swarm.error()));
        QFile torrent(swarm.torrentFile());
        QVERIFY(torrent.open(QIODevice::ReadOnly));
        FileRoutes::File metainfo;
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
        model.setTaskFactory(std::make_unique<TransferTaskFactory>(&api));

        TaskRequest http;
        http.origin = TaskOrigin::FileDownload;
        http.product = &software;
        http.component = &setupComp;
        http.downloadPath = downloads.path();
        http.downloadOnly = true;
        TaskRequest bt;
        bt.origin = TaskOrigin::TorrentDownload;
        bt.product = &library;
        bt.component = &libraryComp;
        bt.downloadPath = downloads.path();
        bt.downloadOnly = true;

        auto *httpTask = qobject_cast<FileDownload *>(model.addTask(http));
        auto *btTask = qobject_cast<TorrentDownload *>(model.addTask(bt));
        QVERIFY(httpTask);
        QVERIFY(btTask);
        QCOMPARE(httpTask->downloadName(), QStringLiteral("Download: Player"));
        QCOMPARE(btTask->downloadName(), QStringLiteral("Download: Strings - Strings Core"));
        QCOMPARE(httpTask->fileName(), QStringLiteral("Player Setup.exe"));
        QVERIFY(httpTask->useToken());
        QCOMPARE(model.downloads()->size(), 2);

        QTRY_VERIFY_WITH_TIMEOUT(httpTask->downloadStatus() == StatusCodes::Finished
                                     && btTask->downloadStatus() == StatusCodes::Finished,
                                 60000);
        QCOMPARE(httpTask->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(btTask->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(swarm::Swarm::fileHash(downloads.path() + QStringLiteral("/Player Setup.exe")),
                 QString::fromLatin1(QCryptographicHash::hash(setup.data, QCryptographicHash::Sha256).toHex()));
        // Download-only with a product: the content keeps the ".__tmp" names for the install.
        QCOMPARE(swarm::Swarm::fileHash(downloads.path() + QStringLiteral("/Pack/Data/c.ncw.__tmp")),
                 swarm.seedHash(QStringLiteral("Pack/Data/c.ncw")));
        QCOMPARE(btTask->filePath(), downloads.path() + QStringLiteral("/Pack/package.info"));
        QVERIFY(!model.checkDownloadsRunning());
    }
};

QTEST_GUILESS_MAIN(TstDownloadLane)
#include "tst_downloadlane.moc"
