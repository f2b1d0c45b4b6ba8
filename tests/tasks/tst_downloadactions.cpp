// The product actions of the task list: which components, folders and companion products take
// part, in which order the tasks are queued, and what happens when space is short. The
// catalogue is a small one in memory; the tasks are fake tasks that record their request.
#include "tst_downloadactions.h"

// Each row describes one product with one component and the origin of the single task that
// installLibrary() should queue for it. Neighbouring rows mostly differ in one or two values, so a
// failing row points to the rule that broke.
void TstDownloadActions::installLibraryComponentRules_data()
{
    QTest::addColumn<int>("productType");
    QTest::addColumn<int>("productStatus");
    QTest::addColumn<int>("compStatus");
    QTest::addColumn<bool>("owned");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<QString>("updateID");
    QTest::addColumn<bool>("localSource");
    QTest::addColumn<bool>("fullyInstalled");
    QTest::addColumn<bool>("downloadOnly");
    QTest::addColumn<int>("queued"); // the origin, or -1 for nothing

    const int kl = ProductType::KALibrary, vks = ProductType::XQJVKS;
    const int ni = StatusCodes::NotInstalled, up = StatusCodes::Update, in = StatusCodes::Installed;
    // Returns a reference because QTestData cannot be copied; without the explicit return type the
    // lambda would try to return it by value.
    const auto row = [](const char *tag) -> QTestData & { return QTest::newRow(tag); };
    row("download") << kl << ni << ni << true << 1 << "" << false << false << false << int(Torrent);
    row("vks download") << vks << ni << ni << true << 1 << "" << false << false << false << int(Http);
    row("not owned") << kl << ni << ni << false << 1 << "" << false << false << false << -1;
    row("not selected") << kl << ni << ni << true << 0 << "" << false << false << false << -1;
    // Download only overrides the missing selection: the same component with enabled 0 queues
    // nothing in the row above.
    row("not selected, download only") << kl << ni << ni << true << 0 << "" << false << false << true << int(Torrent);
    row("update without any source") << kl << up << up << true << 1 << "" << false << false << false << -1;
    // Compared with the row before, the update id is what makes the update possible, and it is
    // queued even though the component is not selected.
    row("update") << kl << up << up << true << 0 << "u1" << false << false << false << int(Torrent);
    // The component's own status decides, not the product's: a current component is left alone
    // while its product is marked for update.
    row("product update, component current") << kl << up << in << true << 1 << "" << false << false << false << -1;
    row("fully installed") << kl << in << in << true << 1 << "" << false << true << false << -1;
    // Download only fetches the files again even for a fully installed component, which a normal
    // install skips.
    row("fully installed, download only") << kl << in << in << true << 1 << "" << false << true << true << int(Torrent);
    row("local source") << kl << ni << ni << true << 1 << "" << true << false << false << int(LibInstall);
    row("vks local source") << vks << ni << ni << true << 1 << "" << true << false << false << int(VksInstall);
    // With a local source there is nothing to download, so a download-only request queues no task
    // at all.
    row("local source, download only") << kl << ni << ni << true << 1 << "" << true << false << true << -1;
}

// Builds the product and component from the row, calls installLibrary() once, and compares the
// recorded request. The factory's tasks are fakes, so nothing is downloaded or installed.
void TstDownloadActions::installLibraryComponentRules()
{
    QFETCH(int, productType);
    QFETCH(int, productStatus);
    QFETCH(int, compStatus);
    QFETCH(bool, owned);
    QFETCH(int, enabled);
    QFETCH(QString, updateID);
    QFETCH(bool, localSource);
    QFETCH(bool, fullyInstalled);
    QFETCH(bool, downloadOnly);
    QFETCH(int, queued);

    ProductObject *p = f.product(QStringLiteral("p1"), QStringLiteral("Strings"), ProductType::Value(productType),
                                 StatusCodes::Value(productStatus));
    ComponentObject *c = f.component(p, QStringLiteral("c1"), QStringLiteral("Core"), StatusCodes::Value(compStatus));
    c->setLicenseStatus(owned);
    c->setEnabled(enabled);
    c->setUpdateID(updateID);
    c->setFullyInstalled(fullyInstalled);
    // The folder is really created on the second drive, so the component points to a source that
    // exists on disk.
    if (localSource) {
        const QString folder = f.driveB + QStringLiteral("/own/Strings");
        QDir().mkpath(folder);
        c->setLocalSource(folder);
    }
    f.model->installLibrary(p, downloadOnly);

    // A row with -1 ends here, as there is no request to inspect and first() needs a list that is
    // not empty.
    if (queued < 0) {
        QCOMPARE(f.factory->requests.size(), 0);
        return;
    }
    QCOMPARE(f.origins(), QList<TaskOrigin>{TaskOrigin(queued)});
    const TaskRequest r = f.factory->requests.first();
    QCOMPARE(r.downloadOnly, downloadOnly);
    QCOMPARE(r.installPath, f.content);
    QVERIFY(!r.reInstall);
    // For a download, the path is where the files will be stored. For an install from a local
    // source, the same field holds the folder to read from.
    if (r.origin == Torrent || r.origin == Http)
        QCOMPARE(r.downloadPath, f.downloads);
    else
        QCOMPARE(r.downloadPath, c->localSource());
}

void TstDownloadActions::replacementIsRemovedFirst()
{
    ProductObject *old = f.product(QStringLiteral("old"), QStringLiteral("Strings 1"), ProductType::KALibrary,
                                   StatusCodes::Installed);
    old->setLocation(f.content + QStringLiteral("/Strings 1"));
    f.component(old, QStringLiteral("o1"), QStringLiteral("Core"), StatusCodes::Installed);
    // This product is in the catalogue but not installed, so there is nothing of it to remove.
    ProductObject *gone = f.product(QStringLiteral("gone"), QStringLiteral("Not here"), ProductType::KALibrary);
    f.component(gone, QStringLiteral("g1"), QStringLiteral("Core"), StatusCodes::NotInstalled);
    ProductObject *p = f.product(QStringLiteral("p1"), QStringLiteral("Strings 2"));
    // The unknown and the not installed ids come first on purpose: the search must pass over both
    // and still reach the installed one.
    p->setReplacementGuids({QStringLiteral("unknown"), QStringLiteral("gone"), QStringLiteral("old")});
    f.component(p, QStringLiteral("c1"), QStringLiteral("Core"));
    f.model->installLibrary(p, false);
    // The order matters as much as the content: the old library has to be queued for removal ahead
    // of the new download.
    QCOMPARE(f.origins(), (QList<TaskOrigin>{LibUninstall, Torrent}));
    QCOMPARE(f.task(0)->product(), old);
}

void TstDownloadActions::trumpetVolumesGoBeforeTheInstall()
{
    const catalogue::CatalogueConfig &config = catalogue::config();
    ProductObject *owner = f.product(config.trumpetOwnerGuid, QStringLiteral("Brass"), ProductType::KALibrary,
                                     StatusCodes::Installed);
    owner->setLocation(f.content + QStringLiteral("/Brass"));
    QDir().mkpath(owner->location());
    // An empty file with the first configured volume name is enough to make the volumes count as
    // present in the owner's folder.
    QFile volume(owner->location() + QLatin1Char('/') + config.trumpetVolumeNames.first());
    QVERIFY(volume.open(QIODevice::WriteOnly));
    volume.close();
    ProductObject *p = f.product(config.trumpetRemovalTriggerGuid, QStringLiteral("Trumpets"));
    f.component(p, QStringLiteral("c1"), QStringLiteral("Core"));
    f.model->installLibrary(p, false);
    QCOMPARE(f.origins(), (QList<TaskOrigin>{TaskOrigin::QTNTrumpetsUninstall, Torrent}));
    // The removal works on the folder of the product that owns the volumes, not on that of the
    // product being installed.
    QCOMPARE(f.factory->requests.first().source, owner->location());
}

void TstDownloadActions::dependencies()
{
    const catalogue::CatalogueConfig &config = catalogue::config();
    ProductObject *player = f.product(QStringLiteral("player"), QStringLiteral("Player"), ProductType::Software);
    ComponentObject *build = f.component(player, QStringLiteral("pb"), QStringLiteral("Player 2"));
    // A software product can have several builds, and the one marked as latest is what a
    // dependency on it installs.
    build->setIsLatestBuild(true);
    ProductObject *base = f.product(QStringLiteral("base"), QStringLiteral("Base"));
    f.component(base, QStringLiteral("b1"), QStringLiteral("Base Core"));
    ProductObject *installed = f.product(QStringLiteral("inst"), QStringLiteral("Installed"), ProductType::KALibrary,
                                         StatusCodes::Installed);
    f.component(installed, QStringLiteral("i1"), QStringLiteral("Core"), StatusCodes::Installed);

    // The union product takes its components' lists, each product once.
    ProductObject *p = f.product(config.unionDependenciesGuid, QStringLiteral("Strings"));
    // This id belongs to no product. What gets queued below comes from the lists of the two
    // components.
    p->setDependencies({QStringLiteral("ignored")});
    ComponentObject *c1 = f.component(p, QStringLiteral("c1"), QStringLiteral("One"));
    c1->setDependencies({QStringLiteral("player"), QStringLiteral("base")});
    ComponentObject *c2 = f.component(p, QStringLiteral("c2"), QStringLiteral("Two"));
    // None of these adds a task of its own: base is already named by the first component, inst is
    // already installed, and missing is not in the catalogue.
    c2->setDependencies({QStringLiteral("base"), QStringLiteral("inst"), QStringLiteral("missing")});
    f.model->installLibrary(p, false);
    // The product's own components One and Two come first, then the dependencies in the order they
    // were listed, player before base. Libraries go through Torrent and the software through Http.
    QCOMPARE(f.origins(), (QList<TaskOrigin>{Torrent, Torrent, Http, Torrent}));
    QCOMPARE(f.factory->requests.at(2).product, player);
    // Software goes into the applications folder, not the content folder used for libraries.
    QCOMPARE(f.factory->requests.at(2).installPath, f.applications);
    QCOMPARE(f.factory->requests.at(3).product, base);

    // Nothing for software.
    f.factory->requests.clear();
    player->setDependencies({QStringLiteral("base")});
    // Clears the state left by the first half, so that an empty queue shows the rule for software
    // and not a base product that is still marked as queued.
    base->setDownloadStatus(StatusCodes::Null);
    f.model->installDependencies(player);
    QCOMPARE(f.factory->requests.size(), 0);
}

void TstDownloadActions::dependencyCycleEnds()
{
    // Two libraries that need each other, with nothing to download (no owned component), so
    // that neither gets a download state that would stop the recursion.
    ProductObject *a = f.product(QStringLiteral("a"), QStringLiteral("A"));
    ProductObject *b = f.product(QStringLiteral("b"), QStringLiteral("B"));
    ProductObject *c = f.product(QStringLiteral("c"), QStringLiteral("C"));
    a->setDependencies({QStringLiteral("b")});
    b->setDependencies({QStringLiteral("c"), QStringLiteral("a")});
    // The chain is a to b to c, and c points back to both. Each product therefore leads to one
    // already visited, and only remembering the visited ones can end the walk.
    c->setDependencies({QStringLiteral("a"), QStringLiteral("b")});
    f.component(a, QStringLiteral("a1"), QStringLiteral("Core"))->setLicenseStatus(false);
    f.component(b, QStringLiteral("b1"), QStringLiteral("Core"))->setLicenseStatus(false);
    // This component keeps its licence, so one task proves that the walk got past a and b and
    // reached the end of the chain.
    ComponentObject *c1 = f.component(c, QStringLiteral("c1"), QStringLiteral("Core"));
    f.model->installLibrary(a, false);
    QCOMPARE(f.origins(), QList<TaskOrigin>{Torrent});
    QCOMPARE(f.factory->requests.first().component, c1);
}

void TstDownloadActions::vksDependencies_data()
{
    QTest::addColumn<bool>("autoInstall");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// Six components, one for each reason to take or skip a companion: k1 is not selected, k2 has a
// local source, k3 is installed, k4 is not owned, k5 is already active, and k6 is listed under a
// differently written id.
void TstDownloadActions::vksDependencies()
{
    QFETCH(bool, autoInstall);
    f.model->setVksAutoInstall(autoInstall);
    ProductObject *vks = f.product(QStringLiteral("n"), QStringLiteral("Strings VKS"), ProductType::XQJVKS);
    ComponentObject *wanted = f.component(vks, QStringLiteral("k1"), QStringLiteral("Core VKS"));
    wanted->setEnabled(0);
    ComponentObject *local = f.component(vks, QStringLiteral("k2"), QStringLiteral("Extra VKS"));
    local->setLocalSource(f.driveB);
    ComponentObject *installed = f.component(vks, QStringLiteral("k3"), QStringLiteral("Old VKS"),
                                             StatusCodes::Installed);
    ComponentObject *notOwned = f.component(vks, QStringLiteral("k4"), QStringLiteral("Other VKS"));
    notOwned->setLicenseStatus(false);
    ComponentObject *active = f.component(vks, QStringLiteral("k5"), QStringLiteral("Busy VKS"));
    active->setDownloadActive(true);
    f.component(vks, QStringLiteral("k6"), QStringLiteral("Unlisted VKS"));
    Q_UNUSED(installed);

    ProductObject *p = f.product(QStringLiteral("p"), QStringLiteral("Strings"));
    // The last id is written K6 while the component is k6. It must not be queued, so ids are
    // compared with case.
    p->setVksDependencies({QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3"), QStringLiteral("k4"),
                           QStringLiteral("k5"), QStringLiteral("K6")});
    f.model->installDependencies(p);
    if (!autoInstall) {
        QCOMPARE(f.factory->requests.size(), 0);
        // With the setting off, the selection must stay as it was too, not just the queue.
        QCOMPARE(wanted->enabled(), 0);
        return;
    }
    // k1 is downloaded and k2 is installed straight from its folder, in the order of the
    // dependency list.
    QCOMPARE(f.origins(), (QList<TaskOrigin>{Http, VksInstall}));
    QCOMPARE(f.factory->requests.at(0).component, wanted);
    QCOMPARE(f.factory->requests.at(0).installPath, f.content);
    QCOMPARE(f.factory->requests.at(1).downloadPath, f.driveB);
    // The component started with 0, so queuing a companion also selects it, with the value 2.
    QCOMPARE(wanted->enabled(), 2);
}

void TstDownloadActions::softwareCompanions_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QStringList>("expected"); // product ids of the queued tasks, in order
    const catalogue::CatalogueConfig &config = catalogue::config();
    QTest::newRow("pair") << config.companionSoftwareA
                          << QStringList{config.companionSoftwareA, config.companionSoftwareB};
    // The pairing works in one direction: installing A brings B along, but B does not bring A.
    QTest::newRow("second of the pair alone") << config.companionSoftwareB << QStringList{config.companionSoftwareB};
    // The channel sets are expected because they are not installed yet; the mixer add-on is
    // installed in the test and is therefore left out.
    QTest::newRow("mixer host and its missing add-ons")
        << config.mixerHostGuid << QStringList{config.mixerHostGuid, config.mixerChannelSetsGuid};
    // The replaced product comes last and is an uninstall, not a download, as the check of the
    // last origin in the test confirms.
    QTest::newRow("replacing product removes the older one")
        << config.replacingSoftwareGuid << QStringList{config.replacingSoftwareGuid, config.replacedSoftwareGuid};
}

void TstDownloadActions::softwareCompanions()
{
    QFETCH(QString, product);
    QFETCH(QStringList, expected);
    const catalogue::CatalogueConfig &config = catalogue::config();
    // Adds a product with two builds whose ids are derived from the product id. The older one is
    // added first and the newer one is marked as latest, so picking the first build by mistake
    // would show in the component id.
    const auto software = [this](const QString &id, StatusCodes::Value status) {
        ProductObject *p = f.product(id, id.left(4), ProductType::Software, status);
        f.component(p, id + QStringLiteral("-old"), QStringLiteral("1.0"));
        f.component(p, id + QStringLiteral("-new"), QStringLiteral("2.0"))->setIsLatestBuild(true);
        return p;
    };
    software(config.companionSoftwareA, StatusCodes::NotInstalled);
    software(config.companionSoftwareB, StatusCodes::Installed); // installed "whatever its state"
    ProductObject *host = software(config.mixerHostGuid, StatusCodes::Installed);
    software(config.mixerChannelSetsGuid, StatusCodes::New);
    software(config.mixerAddOnGuid, StatusCodes::Installed);
    ProductObject *replacing = software(config.replacingSoftwareGuid, StatusCodes::NotInstalled);
    software(config.replacedSoftwareGuid, StatusCodes::Update);
    Q_UNUSED(host);
    Q_UNUSED(replacing);

    // The emit expression yields the return value of the slot connected to this signal, which
    // looks the product up by id. An id without a product would give null, and the check below
    // would stop the test.
    ProductObject *p = qobject_cast<ProductObject *>(emit f.model->requestProductObject(product));
    QVERIFY(p);
    f.model->installLatestSoftware(p, true);
    QStringList ids;
    for (const TaskRequest &r : std::as_const(f.factory->requests)) {
        ids.append(r.product->productID());
        // Downloads must carry the download-only flag passed above and the latest build. The
        // uninstall task of the replacing row has another origin and is skipped here.
        if (r.origin == Http) {
            QVERIFY(r.downloadOnly);
            QCOMPARE(r.component->compID(), r.product->productID() + QStringLiteral("-new"));
        }
    }
    QCOMPARE(ids, expected);
    if (product == config.replacingSoftwareGuid)
        QCOMPARE(f.origins().last(), SoftUninstall);

    // Removing reverses the first two rules.
    if (product == config.companionSoftwareA || product == config.mixerHostGuid) {
        f.factory->requests.clear();
        // The install above left a download state on the product; it is cleared so that the
        // removal starts from an idle product.
        p->setDownloadStatus(StatusCodes::Null);
        f.model->uninstallProduct(p);
        // For the mixer host the companion is the add-on, because it is installed. The channel
        // sets have the status New and so are not removed.
        const QString companion = product == config.companionSoftwareA ? config.companionSoftwareB
                                                                       : config.mixerAddOnGuid;
        QCOMPARE(f.origins(), (QList<TaskOrigin>{SoftUninstall, SoftUninstall}));
        // The companion has to go before the product it belongs to, the reverse of the order used
        // for installing.
        QCOMPARE(f.factory->requests.at(0).product->productID(), companion);
        QCOMPARE(f.factory->requests.at(1).product, p);
    }
}

void TstDownloadActions::chosenBuildOfTheCompanion()
{
    const catalogue::CatalogueConfig &config = catalogue::config();
    ProductObject *a = f.product(config.companionSoftwareA, QStringLiteral("A"), ProductType::Software);
    // None of the builds here is marked as latest; the version strings are what ties a build of B
    // to the chosen build of A.
    f.component(a, QStringLiteral("a1"), QStringLiteral("A 1"))->setLatestVersion(QStringLiteral("1.0"));
    ComponentObject *a2 = f.component(a, QStringLiteral("a2"), QStringLiteral("A 2"));
    a2->setLatestVersion(QStringLiteral("2.0"));
    ProductObject *b = f.product(config.companionSoftwareB, QStringLiteral("B"), ProductType::Software);
    // Version 2.0.1 comes first and begins with 2.0, so a search by prefix or by list position
    // would choose it instead of the exact match.
    f.component(b, QStringLiteral("b2"), QStringLiteral("B 2"))->setLatestVersion(QStringLiteral("2.0.1"));
    // The variable is called b2, but it holds the component with the id b3, which is the one
    // expected in the second request.
    ComponentObject *b2 = f.component(b, QStringLiteral("b3"), QStringLiteral("B 2b"));
    b2->setLatestVersion(QStringLiteral("2.0"));
    b2->setDownloadIDOtherOS(QStringLiteral("b3-mac"));
    f.model->installOtherSoftware(a, a2, false, true);
    QCOMPARE(f.factory->requests.size(), 2);
    QCOMPARE(f.factory->requests.at(1).component, b2);
    // The request is for the other operating system, so the file id must come from the field for
    // that system and not from the usual download id.
    QCOMPARE(f.factory->requests.at(1).sourceFileId, QStringLiteral("b3-mac"));
    QVERIFY(f.factory->requests.at(1).otherOS);
}

void TstDownloadActions::reInstallSpace_data()
{
    QTest::addColumn<bool>("otherDrive");
    QTest::addColumn<qint64>("freeA");
    QTest::addColumn<qint64>("freeB");
    QTest::addColumn<bool>("queued");
    // 10 GB to download and 30 GB to install.
    QTest::newRow("one drive, room for both") << false << 41 * GB << 0LL << true;
    // On one drive both needs add up: 10 + 30 = 40 GB. The 35 GB here would hold the installed
    // files alone but not the download as well, while the 41 GB of the row above are enough.
    QTest::newRow("one drive, room for the install only") << false << 35 * GB << 0LL << false;
    QTest::newRow("two drives, both fit") << true << 11 * GB << 31 * GB << true;
    // On two drives each need is checked against its own drive: 11 GB covers the 10 GB download,
    // but 29 GB is short of the 30 GB install.
    QTest::newRow("two drives, only the download fits") << true << 11 * GB << 29 * GB << false;
    QTest::newRow("two drives, only the install fits") << true << 9 * GB << 31 * GB << false;
    QTest::newRow("two drives, neither fits") << true << 9 * GB << 29 * GB << false;
}

void TstDownloadActions::reInstallSpace()
{
    QFETCH(bool, otherDrive);
    QFETCH(qint64, freeA);
    QFETCH(qint64, freeB);
    QFETCH(bool, queued);
    f.setFree(freeA, freeB);
    ProductObject *p = f.product(QStringLiteral("p"), QStringLiteral("Strings"), ProductType::KALibrary,
                                 StatusCodes::Installed);
    // The product's location decides which drive the install counts against, while the downloads
    // stay on the first drive.
    p->setLocation((otherDrive ? f.other : f.content) + QStringLiteral("/Strings"));
    // The flag at the start of each entry decides whether it counts. The 50 GB entry is marked
    // false; if it were added, no row could fit.
    f.component(p, QStringLiteral("c1"), QStringLiteral("Core"), StatusCodes::Installed,
                {{true, {}, {}, 4 * GB, 20 * GB}, {false, {}, {}, 50 * GB, 50 * GB}});
    // Together with the entry above this gives 4 + 6 = 10 GB to download and 20 + 10 = 30 GB to
    // install. The 6 GB count despite the local source: without them the total would be 34 GB, and
    // the one-drive row with 35 GB would pass.
    ComponentObject *local = f.component(p, QStringLiteral("c2"), QStringLiteral("Extra"), StatusCodes::Installed,
                                         {{true, {}, {}, 6 * GB, 10 * GB}});
    local->setLocalSource(f.driveB);
    f.component(p, QStringLiteral("c3"), QStringLiteral("Not owned"))->setLicenseStatus(false);
    QSignalSpy popup(f.model, &DownloadModel::openCustomPopup);
    f.model->reInstallProduct(p);
    // Lack of space stops the whole product: no component is queued, not even the one with a local
    // source, and a single message appears even when both drives are too small.
    if (!queued) {
        QCOMPARE(f.factory->requests.size(), 0);
        QCOMPARE(popup.size(), 1);
        QVERIFY(popup.first().first().toString().startsWith(QLatin1String("There is not enough space to re-install")));
        return;
    }
    QCOMPARE(popup.size(), 0);
    // The component without a local source is downloaded again and the one with a source is
    // installed from it. The one that is not owned gets no task.
    QCOMPARE(f.origins(), (QList<TaskOrigin>{Torrent, LibInstall}));
    for (const TaskRequest &r : std::as_const(f.factory->requests)) {
        QVERIFY(r.reInstall);
        // A re-install goes back to where the product already lies, which in the two-drive row is
        // not the default content folder.
        QCOMPARE(r.installPath, p->location());
    }
}

QTEST_GUILESS_MAIN(TstDownloadActions)
