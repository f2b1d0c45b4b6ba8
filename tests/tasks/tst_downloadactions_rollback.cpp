/*
 * These tests call the product actions of f.model and then read the requests that f.factory
 * recorded, rather than doing real transfers or installs. Where an outcome matters, a FakeTask is
 * finished or failed by hand and settle() delivers the resulting events before the state is
 * checked. Expected origin lists are in the order of the calls, so adding or moving a call shifts
 * the indexes used further down in the same test.
 */
#include "tst_downloadactions.h"

// Checks which build a software re-install asks for. With s2 installed and s3 marked latest, the
// request names s2; once s2 has no download id, the same call falls back to s3.
void TstDownloadActions::reInstallSoftware()
{
    ProductObject *p = f.product(QStringLiteral("s"), QStringLiteral("Synth"), ProductType::Software,
                                 StatusCodes::Installed);
    f.component(p, QStringLiteral("s1"), QStringLiteral("1.0"));
    ComponentObject *installed = f.component(p, QStringLiteral("s2"), QStringLiteral("2.0"), StatusCodes::Installed);
    // The latest build differs from the installed one, otherwise the two requests could not be
    // told apart.
    f.component(p, QStringLiteral("s3"), QStringLiteral("3.0"))->setIsLatestBuild(true);
    f.model->reInstallProduct(p);
    QCOMPARE(f.factory->requests.last().component, installed);
    installed->setDownloadID(QString());
    f.model->reInstallProduct(p);
    QCOMPARE(f.factory->requests.last().component->compID(), QStringLiteral("s3"));
}

// Seven calls give five requests. The library yields two, for l1 and l3, because a component in
// Update state is still on disk while l2 is not installed; the VKS product, the software product
// and the single VKS component yield one each.
void TstDownloadActions::uninstall()
{
    ProductObject *lib = f.product(QStringLiteral("l"), QStringLiteral("Strings"), ProductType::ZOLibrary,
                                   StatusCodes::Installed);
    f.component(lib, QStringLiteral("l1"), QStringLiteral("A"), StatusCodes::Installed);
    f.component(lib, QStringLiteral("l2"), QStringLiteral("B"), StatusCodes::NotInstalled);
    f.component(lib, QStringLiteral("l3"), QStringLiteral("C"), StatusCodes::Update);
    ProductObject *vks = f.product(QStringLiteral("n"), QStringLiteral("VKS"), ProductType::XQJVKS,
                                   StatusCodes::Installed);
    ComponentObject *k = f.component(vks, QStringLiteral("n1"), QStringLiteral("K"), StatusCodes::Installed);
    ProductObject *soft = f.product(QStringLiteral("s"), QStringLiteral("Synth"), ProductType::Software,
                                    StatusCodes::Installed);
    f.model->uninstallProduct(lib);
    f.model->uninstallProduct(vks);
    f.model->uninstallProduct(soft);
    f.model->uninstallComp(vks, k);
    // This call and the next two must add nothing: a null component, a component paired with the
    // software product, and a null product.
    f.model->uninstallComp(lib, nullptr);
    f.model->uninstallComp(soft, k);
    f.model->uninstallProduct(nullptr);
    QCOMPARE(f.origins(),
             (QList<TaskOrigin>{LibUninstall, LibUninstall, TaskOrigin::VKSUninstall, SoftUninstall,
                                TaskOrigin::VKSUninstall}));
    // Index 1 is the library's second request, which shows that l2 was skipped and not l3.
    QCOMPARE(f.factory->requests.at(1).component->compID(), QStringLiteral("l3"));
}

// The rows differ in when space counts. A move within the drive is queued with 1 GB free for 8 GB
// of content, since nothing is duplicated, while a copy needs the full size even on the same
// drive.
void TstDownloadActions::moveAndCopySpace_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("sameDrive");
    QTest::addColumn<qint64>("free");
    QTest::addColumn<bool>("queued");
    // The library holds 8 GB.
    QTest::newRow("move within the drive, no space") << false << true << 1 * GB << true;
    QTest::newRow("move to another drive with space") << false << false << 9 * GB << true;
    // 7 GB is below the 8 GB needed, so the request is refused; the row above passes with 9 GB.
    QTest::newRow("move to another drive without space") << false << false << 7 * GB << false;
    QTest::newRow("copy within the drive, no space") << true << true << 1 * GB << false;
    QTest::newRow("copy to another drive with space") << true << false << 9 * GB << true;
}

void TstDownloadActions::moveAndCopySpace()
{
    QFETCH(bool, copy);
    QFETCH(bool, sameDrive);
    QFETCH(qint64, free);
    QFETCH(bool, queued);
    f.setFree(free, free);
    ProductObject *p = f.product(QStringLiteral("p"), QStringLiteral("Strings"), ProductType::TALPack,
                                 StatusCodes::Installed);
    p->setLocation(f.content + QStringLiteral("/Strings"));
    f.component(p, QStringLiteral("c1"), QStringLiteral("Core"), StatusCodes::Installed,
                {{true, {QStringLiteral("a")}, {}, 0, 8 * GB}});
    // The product's installed size is brought up to date from its components here. The check below
    // makes sure the rows really are measured against 8 GB, as a size of 0 would let the refused
    // rows through.
    p->updateInstalledSelection();
    QCOMPARE(p->internalSizeInstalled(), 8 * GB);
    // The target decides whether the drive changes: a folder below f.driveA or the separate
    // f.other.
    const QUrl target = QUrl::fromLocalFile(sameDrive ? f.driveA + QStringLiteral("/elsewhere") : f.other);
    QSignalSpy popup(f.model, &DownloadModel::openCustomPopup);
    if (copy)
        f.model->copyLibrary(p, target);
    else
        f.model->moveLibrary(p, target);
    // Exactly one of the two happens: a request without a popup, or a popup without a request.
    QCOMPARE(f.factory->requests.size(), queued ? 1 : 0);
    QCOMPARE(popup.size(), queued ? 0 : 1);
    if (queued) {
        QCOMPARE(f.factory->requests.first().origin, copy ? TaskOrigin::LibCopy : TaskOrigin::LibMove);
        QCOMPARE(f.factory->requests.first().destination, target.toLocalFile());
    } else {
        // The message must name the action that was refused. Just its beginning is compared, so
        // the rest of the text may vary.
        QVERIFY(popup.first().first().toString().startsWith(copy ? QLatin1String("There is not enough space to copy")
                                                                 : QLatin1String("There is not enough space to move")));
    }
}

// Covers a library that is left alone, then a lossless one that is rolled back, checking the
// swapped state, the request and the state after success.
void TstDownloadActions::rollBack()
{
    ProductObject *plain = f.product(QStringLiteral("x"), QStringLiteral("Plain"), ProductType::KALibrary,
                                     StatusCodes::Installed);
    ComponentObject *pc = f.component(plain, QStringLiteral("x1"), QStringLiteral("Core"), StatusCodes::Installed);
    // A roll-back id alone is not enough: this product is not marked lossless and has no location,
    // so no request is made and the component keeps its own download id.
    pc->setLibRollbackID(QStringLiteral("rb"));
    f.model->rollBackLibrary(plain);
    QCOMPARE(f.factory->requests.size(), 0);
    QCOMPARE(pc->downloadID(), QStringLiteral("x1-dl"));

    ProductObject *p = f.product(QStringLiteral("p"), QStringLiteral("Strings"), ProductType::KALibrary,
                                 StatusCodes::Installed);
    p->setIsLosslessContent(true);
    p->setLocation(f.content + QStringLiteral("/Strings"));
    ComponentObject *c = f.component(p, QStringLiteral("c1"), QStringLiteral("Core"), StatusCodes::Installed,
                                     {{true, {QStringLiteral("a.kavolume")}}});
    c->setLibRollbackID(QStringLiteral("rb-dl"));
    c->setLibRollbackUpdateID(QStringLiteral("rb-up"));
    auto *sub = qobject_cast<SubComponentObject *>(c->subComponents()->get(0));
    // Two names, so that the conversion to torrent files is checked for order as well as for
    // content.
    sub->setRollBackFileNamesUpdate({QStringLiteral("Strings U1.kavolume"), QStringLiteral("Strings U2.kavolume")});
    sub->setContentVersion(3);
    // This component is neither installed nor licensed and has no roll-back id. The single Torrent
    // origin expected below shows that it gets no request.
    f.component(p, QStringLiteral("c2"), QStringLiteral("Not owned"))->setLicenseStatus(false);

    f.model->rollBackLibrary(p);
    // The state changes as soon as the roll-back is requested, before the task has finished, which
    // is why a failure has to undo it.
    QVERIFY(!p->isLosslessContent());
    QCOMPARE(c->downloadID(), QStringLiteral("rb-dl"));
    QCOMPARE(c->updateID(), QStringLiteral("rb-up"));
    QCOMPARE(sub->installedFileNamesUpdate(), sub->rollBackFileNamesUpdate());
    // Each .kavolume name turns into an .x and a .y file, in that order: "Strings U1.kavolume"
    // gives "Strings U1.x" and "Strings U1.y".
    QCOMPARE(sub->torrentFilesUpdate(),
             (QStringList{QStringLiteral("Strings U1.x"), QStringLiteral("Strings U1.y"),
                          QStringLiteral("Strings U2.x"), QStringLiteral("Strings U2.y")}));
    // The version goes from 3 to 1, not down by one.
    QCOMPARE(sub->contentVersion(), 1);
    QCOMPARE(f.origins(), QList<TaskOrigin>{Torrent});
    const TaskRequest r = f.factory->requests.first();
    // The roll-back is an ordinary torrent request flagged as a re-install, with the roll-back id
    // as its source and the current location as the install path.
    QVERIFY(r.reInstall);
    QCOMPARE(r.installPath, p->location());
    QCOMPARE(r.sourceFileId, QStringLiteral("rb-dl"));
    QCOMPARE(r.destination, f.downloads); // no longer lossless: into the download folder

    // A finished roll-back keeps its state.
    auto *task = qobject_cast<FakeTask *>(f.task(0));
    task->finish();
    // The model's reaction to the finished task may be queued. Without this the checks could pass
    // simply because nothing had been handled yet.
    settle();
    QCOMPARE(c->downloadID(), QStringLiteral("rb-dl"));
    QVERIFY(!p->isLosslessContent());
}

// The counterpart of a finished roll-back: when the task fails, the values replaced at the start
// must come back, down to the file lists and the content version.
void TstDownloadActions::failedRollBackGivesTheStateBack()
{
    ProductObject *p = f.product(QStringLiteral("p"), QStringLiteral("Strings"), ProductType::KALibrary,
                                 StatusCodes::Installed);
    p->setIsLosslessContent(true);
    p->setLocation(f.content + QStringLiteral("/Strings"));
    ComponentObject *c = f.component(p, QStringLiteral("c1"), QStringLiteral("Core"), StatusCodes::Installed,
                                     {{true, {QStringLiteral("a.kavolume")}}});
    c->setUpdateID(QStringLiteral("up"));
    c->setLibRollbackID(QStringLiteral("rb-dl"));
    auto *sub = qobject_cast<SubComponentObject *>(c->subComponents()->get(0));
    // The current names differ from the roll-back name "old.kavolume", so a list that was not
    // restored would show.
    sub->setInstalledFileNamesUpdate({QStringLiteral("now.kavolume")});
    sub->setTorrentFilesUpdate({QStringLiteral("now.x")});
    sub->setRollBackFileNamesUpdate({QStringLiteral("old.kavolume")});
    sub->setContentVersion(4);

    f.model->rollBackLibrary(p);
    auto *task = qobject_cast<FakeTask *>(f.task(0));
    // The pointer is tested before running(), and the task has to be under way for the failure to
    // mean anything.
    QVERIFY(task && task->running());
    task->fail(QStringLiteral("no peers"));
    settle();
    QVERIFY(p->isLosslessContent());
    QCOMPARE(c->downloadID(), QStringLiteral("c1-dl"));
    QCOMPARE(c->updateID(), QStringLiteral("up"));
    QCOMPARE(sub->installedFileNamesUpdate(), QStringList{QStringLiteral("now.kavolume")});
    QCOMPARE(sub->torrentFilesUpdate(), QStringList{QStringLiteral("now.x")});
    QCOMPARE(sub->contentVersion(), 4);
    // No retry is offered, because the product has left the rolled-back state that the request was
    // made for. A new roll-back has to start from rollBackLibrary.
    QVERIFY(!task->retryPossible());
    QCOMPARE(p->downloadStatus(), StatusCodes::Null);
}

// Finishing a library install queues the update download by itself as long as the product still
// has the status Update.
void TstDownloadActions::libraryFollowUpQueuesTheUpdate()
{
    ProductObject *p = f.product(QStringLiteral("p"), QStringLiteral("Strings"), ProductType::KALibrary,
                                 StatusCodes::Update);
    ComponentObject *c = f.component(p, QStringLiteral("c1"), QStringLiteral("Core"), StatusCodes::Update);
    c->setUpdateID(QStringLiteral("c1-up"));
    QSignalSpy done(f.model, &DownloadModel::libInstalledUninstalled);
    f.model->addLibInstall(-1, p, c, QStringLiteral("/pkg"), f.content, false);
    qobject_cast<FakeTask *>(f.task(0))->finish();
    settle();
    QCOMPARE(done.size(), 1);
    // The second request was not asked for by the test: it follows from the finished install and
    // uses the update id, not the download id, as its source.
    QCOMPARE(f.origins(), (QList<TaskOrigin>{LibInstall, Torrent}));
    QCOMPARE(f.factory->requests.last().sourceFileId, QStringLiteral("c1-up"));

    // A product that is no longer an update gets nothing more.
    p->setStatus(StatusCodes::Installed);
    f.model->addLibInstall(-1, p, c, QStringLiteral("/pkg"), f.content, false);
    // Index 2, because tasks 0 and 1 are the first install and its follow-up. A total of three
    // requests then means that this install brought no fourth.
    qobject_cast<FakeTask *>(f.task(2))->finish();
    settle();
    QCOMPARE(f.factory->requests.size(), 3);
}

// Runs the actions that pick their products from the catalogue themselves, clearing the recorded
// requests between them so that indexes and counts start from zero again.
void TstDownloadActions::wholeCatalogueActions()
{
    const catalogue::CatalogueConfig &config = catalogue::config();
    ProductObject *lib = f.product(QStringLiteral("l"), QStringLiteral("Strings"), ProductType::KALibrary,
                                   StatusCodes::Update);
    f.component(lib, QStringLiteral("l1"), QStringLiteral("Core"), StatusCodes::Update)
        ->setUpdateID(QStringLiteral("l1-up"));
    ProductObject *busy = f.product(QStringLiteral("b"), QStringLiteral("Busy"), ProductType::KALibrary,
                                    StatusCodes::Update);
    f.component(busy, QStringLiteral("b1"), QStringLiteral("Core"), StatusCodes::Update)
        ->setUpdateID(QStringLiteral("b1-up"));
    // This product needs an update like the first one, but it is already being installed, so
    // updateAllProducts must pass over it.
    busy->setDownloadStatus(StatusCodes::Installing);
    // The product takes its id from the catalogue configuration, which lets an action without a
    // product argument find it.
    ProductObject *sets = f.product(config.mixerChannelSetsGuid, QStringLiteral("Sets"), ProductType::Software,
                                    StatusCodes::Update);
    ComponentObject *newest = f.component(sets, QStringLiteral("s1"), QStringLiteral("Sets 2"));
    newest->setIsLatestBuild(true);
    sets->setWinEnabled(true);
    sets->setMacEnabled(true);
    QSignalSpy opened(f.model, &DownloadModel::openDownloadProgressView);
    f.model->updateAllProducts();
    // The progress view is opened once for the whole run, not once per product.
    QCOMPARE(opened.size(), 1);
    // The library is fetched as a torrent and the software product over HTTP; the busy library
    // would have added a second Torrent.
    QCOMPARE(f.origins(), (QList<TaskOrigin>{Torrent, Http}));
    QCOMPARE(f.factory->requests.at(0).product, lib);

    f.factory->requests.clear();
    // Drops a status left by the request above, since a product that is already in progress would
    // be skipped.
    sets->setDownloadStatus(StatusCodes::Null);
    f.model->updateHalveryChannelSets();
    QCOMPARE(f.origins(), QList<TaskOrigin>{Http});

    f.factory->requests.clear();
    f.model->downloadBramwickMode();
    // One action gives two downloads without an install, first for the running system and then
    // with otherOS set.
    QCOMPARE(f.factory->requests.size(), 2);
    QVERIFY(f.factory->requests.at(0).downloadOnly && !f.factory->requests.at(0).otherOS);
    QVERIFY(f.factory->requests.at(1).downloadOnly && f.factory->requests.at(1).otherOS);
}
