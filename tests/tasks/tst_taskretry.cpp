// Retry of every task kind that offers it, through the task list and its lanes: a run fails,
// its cause is mended, Retry runs the kind's work again from the beginning, and the lane is
// free for the next task afterwards. Transfers against the test double of the service and a
// loopback swarm, installs with real packages and the stand-in of the install helper.
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/downloadwrapper.h"
#include "tasks/installers/installtaskfactory.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/transfers/transfertaskfactory.h"
#include "tests/support/fakeinstallhelper.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/swarm/swarm.h"
#include "tests/support/testsupport.h"
#include "tests/tasks/transferfixture.h"
#include "tests/tasks/vksfixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>

using namespace fakeservice;

// Each row sends one task kind through the same steps. A branch chosen by the row sets up a first
// run that must fail and leaves two closures behind: one removes the cause, the other checks the
// result. The common tail waits for the failure and an idle lane, mends, retries, waits for the
// finish and checks. The service, its routes and the signed-in API live for the whole class, while
// the test root, the install helper and the model are new for each row.
class TstTaskRetry : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_service;
    // Built on a reference to the service, so it must not outlive it.
    std::unique_ptr<FileRoutes> m_files;
    std::unique_ptr<APIXQJ> m_api;

    QString root() const { return testsupport::testRoot(); }

    // Runs until the task reached the status or the time is up.
    static bool waitFor(DownloadWrapper *task, StatusCodes::Value status, int ms)
    {
        // The lambda reads the status between rounds of event processing, so the task has to stay
        // alive for the whole wait. It suits end states; a status held only briefly could be
        // missed.
        return QTest::qWaitFor([&] { return task->downloadStatus() == status; }, ms);
    }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<FakeService>();
        QVERIFY(m_service->start());
        m_files = std::make_unique<FileRoutes>(*m_service);
        transfers::useService(*m_service);
        m_api = std::make_unique<APIXQJ>();
        QVERIFY(transfers::signIn(*m_api));
        // The session belongs to the API object, so both torrent rows run through this one
        // configured session.
        swarm::Swarm::configureDownloader(*m_api->torrentSession());
    }

    void cleanupTestCase()
    {
        // Reverse order of construction: the routes still refer to the service when they are
        // destroyed.
        m_api.reset();
        m_files.reset();
        m_service.reset();
    }

    void retryRunsTheTaskAgain_data()
    {
        // The value picks the branch in the test. Both torrent kinds are matched by their common
        // start, and "setup" has no comparison of its own: it lands in the final else, as would an
        // unknown value.
        QTest::addColumn<QString>("kind");
        QTest::newRow("HTTP download") << "http";
        QTest::newRow("BitTorrent download, metainfo missing") << "torrent metainfo";
        QTest::newRow("BitTorrent download, folder blocked") << "torrent storage";
        QTest::newRow("library install") << "library";
        QTest::newRow("VKS install") << "vks";
        QTest::newRow("setup") << "setup";
    }

    void retryRunsTheTaskAgain()
    {
        QFETCH(QString, kind);
        // Rows reuse the same fixed folders, so what an earlier row left there must be gone first.
        testsupport::resetTestRoot();
        testsupport::FakeInstallHelper helper;
        QVERIFY(helper.listen());

        const QString downloads = root() + QStringLiteral("/downloads");
        const QString library = root() + QStringLiteral("/library");
        QVERIFY(QDir().mkpath(downloads));
        // Declared before the model, which is given its address, so it is destroyed after the
        // model.
        ProductObject product;
        product.setProductID(QStringLiteral("5d1f0c9a-1111-4c3e-9f60-000000000001"));
        product.setName(QStringLiteral("Strings"));
        auto *component = new ComponentObject;
        component->setCompID(QStringLiteral("5d1f0c9a-2222-4c3e-9f60-000000000002"));
        component->setName(QStringLiteral("Strings Core"));
        // The routes outlive a row, so each row needs its own ID: a file added by one row must not
        // let another row's first run succeed. "torrent storage" becomes "retry-torrent-storage".
        // The replacement works on a copy because the branches below still compare the kind with
        // its space.
        component->setDownloadID(QStringLiteral("retry-") + QString(kind).replace(QLatin1Char(' '), QLatin1Char('-')));
        product.components()->add(component);
        DownloadModel model(m_api.get());
        // The transfer factory receives the install factory, so this one model can create both
        // sorts of task. It has to be in place before the first task is added.
        model.parts().factories.setTaskFactory(
            std::make_unique<TransferTaskFactory>(m_api.get(), std::make_unique<InstallTaskFactory>()));
        // An existing VST2 folder: the installs send no request to make one.
        model.setVst2LocationPath(downloads);

        // What the first run meets, what mends it, and what the second run must leave.
        std::function<void()> mend;
        // Both closures run after their branch's block has ended. They therefore take block locals
        // by value and hold references only to objects of the whole function.
        std::function<void()> checkDone;
        // Declared outside the branch so that the seeder is still running when the retry downloads
        // from it.
        std::unique_ptr<swarm::Swarm> swarm;
        if (kind == QLatin1String("http")) {
            product.setProductType(ProductType::Software);
            model.addFileDownload(&product, component, downloads, QString(), true, false, false);
            FileRoutes::File setup;
            setup.data = FileRoutes::content(200000, 5);
            // Until this runs the service has no file under the download ID, and that is what
            // fails the first run.
            mend = [this, component, setup] { m_files->add(component->downloadID(), setup); };
            // A failing comparison inside this closure records the failure but returns only from
            // the closure, not from the test.
            checkDone = [&model, setup] {
                auto *task = qobject_cast<DownloadWrapper *>(model.downloads()->get(0));
                QCOMPARE(testsupport::readFileBytes(task->filePath()), setup.data);
            };
        } else if (kind.startsWith(QLatin1String("torrent"))) {
            product.setProductType(ProductType::KALibrary);
            swarm = std::make_unique<swarm::Swarm>(root() + QStringLiteral("/swarm"));
            QVERIFY2(
                swarm->makeTorrent(QStringLiteral("Pack"),
                                   {{QStringLiteral("Data/c.zcw"), 1 << 20}, {QStringLiteral("package.info"), 4096}}),
                qPrintable(swarm->error()));
            // The seeder is up before the first run in both torrent rows, so only the missing
            // metainfo or the blocked folder can be the cause of the failure.
            QVERIFY2(swarm->start(), qPrintable(swarm->error()));
            FileRoutes::File metainfo;
            metainfo.data = testsupport::readFileBytes(swarm->torrentFile());
            if (kind == QLatin1String("torrent storage")) {
                // A file where the torrent's folder goes: the first run cannot write.
                m_files->add(component->downloadID(), metainfo);
                testsupport::writeFileBytes(downloads + QStringLiteral("/Pack"), "in the way");
                mend = [downloads] { QFile::remove(downloads + QStringLiteral("/Pack")); };
            } else {
                mend = [this, component, metainfo] { m_files->add(component->downloadID(), metainfo); };
            }
            // Added only after the route and the blocking file are prepared: no start call
            // follows, so adding the task is what sets it going.
            model.addTorrentDownload(&product, component, downloads, QString(), true, false);
            swarm::Swarm *seeder = swarm.get();
            checkDone = [&model, downloads, seeder] {
                auto *task = qobject_cast<DownloadWrapper *>(model.downloads()->get(0));
                QCOMPARE(task->destination(), downloads + QStringLiteral("/Pack"));
                QCOMPARE(task->filePath(), downloads + QStringLiteral("/Pack/package.info"));
                // The .zcw file is compared under its stored name, which carries the extra suffix,
                // with the seeder's plain one.
                QCOMPARE(swarm::Swarm::fileHash(downloads + QStringLiteral("/Pack/Data/c.zcw.__tmp")),
                         seeder->seedHash(QStringLiteral("Pack/Data/c.zcw")));
            };
        } else if (kind == QLatin1String("library")) {
            product.setProductType(ProductType::TALPack);
            testsupport::CopyPackageSpec spec;
            spec.type = QStringLiteral("roompack");
            spec.productGuid = product.productID();
            spec.componentGuid = component->compID();
            auto generated = testsupport::writeCopyPackage(downloads + QStringLiteral("/pkg"), spec);
            // A damaged checksum fails the install; the downloaded package stays for a retry.
            const QJsonObject intact = generated.descriptor;
            QJsonArray files = generated.descriptor.value(QStringLiteral("files")).toArray();
            const qsizetype lastIndex = files.size() - 1;
            QJsonObject last = files.at(lastIndex).toObject();
            // Flipping the lowest bit gives a value that is sure to differ from the real checksum,
            // for example 0x10 becomes 0x11. The signed 64-bit type holds every unsigned 32-bit
            // value without turning it negative.
            last[QStringLiteral("checksum")] = qint64(generated.files.back().crc ^ 1u);
            // The JSON getters return copies, so the changed entry goes back into the array and
            // the array back into the descriptor.
            files[lastIndex] = last;
            generated.descriptor[QStringLiteral("files")] = files;
            testsupport::writeDescriptor(generated.descriptorPath, generated.descriptor);
            mend = [generated, intact] { testsupport::writeDescriptor(generated.descriptorPath, intact); };
            model.addLibInstall(-1, &product, component, generated.descriptorPath, library, false);
            checkDone = [&product, library, generated] {
                QCOMPARE(product.location(), library + QStringLiteral("/Strings Library"));
                for (const testsupport::GeneratedFile &file : generated.files)
                    QCOMPARE(testsupport::fileCrc32(product.location() + QLatin1Char('/') + file.file), file.crc);
            };
        } else if (kind == QLatin1String("vks")) {
            product.setProductType(ProductType::XQJVKS);
            const QString archive = downloads + QStringLiteral("/Strings.zip");
            QVERIFY(vksfixture::makeArchive(archive, {}));
            // The helper refuses the description file at first.
            helper.setReplyCodes({2});
            // One scripted refusal is used up by the first run, so nothing is left to mend.
            mend = [] {};
            model.addVKSInstall(-1, &product, component, archive, library, false);
            // The archive is gone after success, yet the retry needed it, so the failed run must
            // have left it in place.
            checkDone = [&helper, component, library, archive] {
                QCOMPARE(component->location(), library + QStringLiteral("/XQJ VKS/") + vksfixture::contentFolder);
                QVERIFY(QFileInfo(component->location() + QStringLiteral("/Samples/Long/violins.zcw")).isFile());
                QVERIFY(helper.requests().last().startsWith(QLatin1String("writevksreg ")));
                QVERIFY(!QFileInfo::exists(archive));
            };
        } else {
            product.setProductType(ProductType::Software);
            // An uninstall command names no file: the helper alone decides, and fails at first.
            helper.setReplyCodes({3});
            model.addSoftInstall(-1, &product, component, QStringLiteral("\"/opt/Strings/unins000\""), library);
            mend = [] {};
            // Exactly two equal requests: the refused one and its repetition by the retry.
            checkDone = [&helper] {
                QCOMPARE(helper.requests().size(), 2);
                QVERIFY(helper.requests().at(0).startsWith(QLatin1String("runinstall ")));
                QCOMPARE(helper.requests().at(1), helper.requests().at(0));
            };
        }

        QCOMPARE(model.downloads()->size(), 1);
        // Turns null if the task is deleted, which the later check after the retry relies on.
        QPointer<DownloadWrapper> task = qobject_cast<DownloadWrapper *>(model.downloads()->get(0));
        QVERIFY(task);
        QVERIFY2(waitFor(task, StatusCodes::Cancelled, 60000), qPrintable(task->statusText()));
        QVERIFY(task->retryPossible());
        // The retry must not overlap with the end of the first run, so the lane has to be idle
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(!model.checkDownloadsRunning(), 10000);

        mend();
        task->retry();
        // A short task may be finished before the first look, so that counts as well as queued or
        // running.
        QTRY_VERIFY_WITH_TIMEOUT(task->queued() || task->running() || task->downloadStatus() == StatusCodes::Finished,
                                 10000);
        QVERIFY2(waitFor(task, StatusCodes::Finished, 60000), qPrintable(task->statusText()));
        QVERIFY(task);
        QCOMPARE(task->statusText(), QStringLiteral("Finished!"));
        checkDone();

        // The lane is free again: nothing waits behind the retried task.
        QTRY_VERIFY_WITH_TIMEOUT(!model.checkDownloadsRunning(), 10000);
    }
};

QTEST_GUILESS_MAIN(TstTaskRetry)
#include "tst_taskretry.moc"
