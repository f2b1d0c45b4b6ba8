// A sample library from download to installed content: a BitTorrent download from a loopback
// swarm through the download lane, then the library install task it queues in the install lane.
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"
#include "packages/talpackage.h"
#include "tasks/installers/installtaskfactory.h"
#include "tasks/installers/libraryinstaller.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/transfers/transfertaskfactory.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/swarm/swarm.h"
#include "tests/tasks/transferfixture.h"

#include <QTemporaryDir>
#include <QUuid>

using namespace fakeservice;

class TstLibraryInstallSwarm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void downloadThenInstall()
    {
        // Declared first so that it is destroyed last: the routes, the API object and the model
        // below are all gone before the service is.
        FakeService service;
        QVERIFY(service.start());
        FileRoutes files(service);
        transfers::useService(service);
        APIXQJ api;
        QVERIFY(transfers::signIn(api));
        swarm::Swarm::configureDownloader(*api.torrentSession());

        QTemporaryDir work;
        swarm::Swarm swarm(work.path());
        testsupport::CopyPackageSpec spec;
        spec.type = QStringLiteral("roompack");
        // Four files of 1048576, 4096, 70000 and 0 bytes. The empty one has no payload bytes in a
        // torrent, so it has to come out of the file list alone.
        spec.sizes = {1 << 20, 4096, 70000, 0};
        const auto generated = testsupport::writeCopyPackage(swarm.seedDir() + QStringLiteral("/Rooms"), spec);
        // The package must already lie in the seed folder under this same name, and the torrent
        // must exist before the swarm starts.
        QVERIFY2(swarm.makeTorrentOfContent(QStringLiteral("Rooms")), qPrintable(swarm.error()));
        QVERIFY2(swarm.start(), qPrintable(swarm.error()));
        QFile torrent(swarm.torrentFile());
        QVERIFY(torrent.open(QIODevice::ReadOnly));
        FileRoutes::File metainfo;
        metainfo.data = torrent.readAll();
        // This name ties the route to the catalogue: the component below carries the same string
        // as its download ID, and a mismatch would leave the torrent unfound.
        files.add(QStringLiteral("rooms-torrent"), metainfo);

        ProductObject product;
        product.setName(QStringLiteral("Concert Rooms"));
        product.setProductType(ProductType::TALPack);
        ComponentObject component;
        component.setName(QStringLiteral("Rooms"));
        component.setCompID(QStringLiteral("5d1f0c9a-3333-4c3e-9f60-000000000003"));
        component.setDownloadID(QStringLiteral("rooms-torrent"));

        QTemporaryDir downloads;
        QTemporaryDir library;
        DownloadModel model(&api);
        // Set before the download is added, so that both lanes can get their tasks: the transfer
        // factory takes the install factory as its second stage.
        model.parts().factories.setTaskFactory(
            std::make_unique<TransferTaskFactory>(&api, std::make_unique<InstallTaskFactory>()));
        QSignalSpy installed(&model, &DownloadModel::libInstalledUninstalled);

        model.addTorrentDownload(&product, &component, downloads.path(), library.path(), false, false);
        QCOMPARE(model.downloads()->size(), 1);

        // The spy may have caught the signal already, and wait() reports only a new one, so the
        // count is looked at first.
        QVERIFY(installed.size() == 1 || installed.wait(90000));
        const QString folder = library.path() + QStringLiteral("/Concert Rooms Library");
        QCOMPARE(product.location(), folder);
        for (const auto &file : generated.files)
            QCOMPARE(testsupport::fileCrc32(folder + QLatin1Char('/') + file.file), file.crc);
        QCOMPARE(transfers::filesBelow(downloads.path()), QStringList()); // package folder gone
        QCOMPARE(TALPackage::roomPackFolder(), folder);                   // registered with the TAL product
        // The cast gives null for any other kind of task, so this also shows that the install task
        // holds the first entry at the end.
        auto *task = qobject_cast<LibraryInstaller *>(model.downloads()->get(0));
        QVERIFY(task);
        QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
        QCOMPARE(task->downloadStatus(), StatusCodes::Finished);
    }
};

QTEST_GUILESS_MAIN(TstLibraryInstallSwarm)
#include "tst_libraryinstallswarm.moc"
