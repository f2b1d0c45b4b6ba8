// Products from local package descriptors: what a descriptor builds, what a drop opens, the
// beta cache and the hard-drive product's packages.
#include "base/constants.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// The first pair is the product most tests look up. kOtherComponent serves both as the part of
// kOtherProduct and as a second part of kProduct.
const QString kProduct = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString kComponent = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000002");
const QString kOtherProduct = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000003");
const QString kOtherComponent = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000004");

using Files = QList<QJsonObject>;

// One entry of a descriptor's "files" array. Tests pass a content version where the resulting
// product version matters; otherwise it is 1.
QJsonObject file(const QString &title, const QString &name, int contentVersion = 1, qint64 size = 100)
{
    return {{"title", title}, {"file", name}, {"contentVersion", contentVersion}, {"installedSize", size}};
}

// The product GUID is written in upper case while the tests look products up by the lower-case
// constant, so each lookup also checks that case makes no difference. The underscores in the title
// and description are there for the tag check, which expects spaces.
QJsonObject descriptor(const QString &type, const Files &files, const QString &product = kProduct,
                       const QString &component = kComponent, bool update = false)
{
    QJsonArray array;
    for (const QJsonObject &f : files)
        array.append(f);
    return {
        {"type", type},     {"version", 3},         {"productGuid", product.toUpper()}, {"componentGuid", component},
        {"update", update}, {"title", "Dark_Pads"}, {"description", "Main_Part"},       {"files", array}};
}

// Uses qFatal because QVERIFY needs a function that returns void, and this one returns the path so
// that calls can be nested. The file is closed when the function returns, so its content is on
// disk before the model reads it.
QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    out.write(content);
    return path;
}

QString writeDescriptor(const QString &path, const QJsonObject &json)
{
    return writeFile(path, QJsonDocument(json).toJson());
}

// Sub-components as "name:torrent files:required" texts.
QStringList subs(ComponentObject *component)
{
    QStringList result;
    for (QObject *object : component->subComponents()->objects()) {
        auto *sub = qobject_cast<SubComponentObject *>(object);
        // A required part with files reads "Patches:P.x,P.y:required". Without torrent files the
        // middle stays empty, as in "XML::required".
        result.append(sub->name() + QLatin1Char(':') + sub->torrentFiles().join(QLatin1Char(','))
                      + (sub->required() ? QStringLiteral(":required") : QString()));
    }
    return result;
}

// Returns null for a null product or one without components. Callers that use the result directly
// rely on the product having one.
ComponentObject *firstComponent(ProductObject *product)
{
    return product && product->components()->size() ? qobject_cast<ComponentObject *>(product->components()->get(0))
                                                    : nullptr;
}

// Replaces the whole user database with a map from product ID to content folder, so entries from
// an earlier call are lost.
void writeDatabase(const QJsonObject &entries)
{
    writeFile(userDatabasePath(), QJsonDocument(entries).toJson());
}

} // namespace

// Each test writes descriptors below the test root, hands them to a new ProductModel and reads the
// resulting product, component and sub-component objects. Signal spies stand in for the user
// interface.
class TestLocalPackages : public QObject
{
    Q_OBJECT

    QString root() const { return testsupport::testRoot(); }

private slots:
    // Runs before each test and each data row, so rows can reuse the same paths.
    void init() { testsupport::resetTestRoot(); }

    // Each row pairs a descriptor with the parts, version, product line and lossless flag it must
    // produce. The parts are in the text form of subs().
    void descriptorBuildsProduct_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QStringList>("subComponents");
        QTest::addColumn<QString>("latestVersion");
        QTest::addColumn<QString>("productLine");
        QTest::addColumn<bool>("lossless");

        // Content version 3 becomes product version 1.0.3, and one .kavolume is expected as an .x
        // and a .y torrent file.
        QJsonObject strings = descriptor("ka", {file("Standard", "Strings.kavolume", 3)});
        strings.insert("title", "Strings_Ensemble");
        // A content version of 0 still gives 1.0.1, not 1.0.0.
        QJsonObject strings2 = descriptor("ka2", {file("Standard", "Strings.kavolume", 0)});
        strings2.insert("title", "Strings_Ensemble");
        QTest::newRow("ka: x and y volumes") << strings << QStringList{"Standard:Strings.x,Strings.y"} << "1.0.3"
                                             << "Kalrion Strings" << false;
        QTest::newRow("ka2: names kept, lossless") << strings2 << QStringList{"Standard:Strings.kavolume"} << "1.0.1"
                                                   << "Kalrion Strings" << true;
        // The input order is Patches, Standard, Legato, and the parts must come out as Standard,
        // Legato, Patches. The product version follows the highest content version, here 2 from
        // Standard, hence 1.0.2.
        QTest::newRow("ka: Standard first, required last")
            << descriptor(
                   "ka",
                   {file("Patches", "P.kavolume"), file("Standard", "S.kavolume", 2), file("Legato", "L.kavolume")})
            << QStringList{"Standard:S.x,S.y", "Legato:L.x,L.y", "Patches:P.x,P.y:required"} << "1.0.2"
            << "Other Products" << false;
        // The titles "a" and "b" are dropped and both files land in one part. The versions are 1
        // and 4, so the product reads 1.0.4.
        QTest::newRow("zo: one Content part") << descriptor("zo", {file("a", "A.zovolume"), file("b", "B.zovolume", 4)})
                                              << QStringList{"Content:A.z,B.z"} << "1.0.4"
                                              << "Other Products" << false;
        QTest::newRow("room pack: names kept")
            << descriptor("roompack", {file("a", "Hall.tal")}) << QStringList{"Content:Hall.tal"} << "1.0.1"
            << "Other Products" << false;
        // Here the version is taken from currentVersion as it stands, not built from the content
        // versions, and the parts carry no torrent files.
        QJsonObject vks = descriptor("xqjvks", {file("Sounds", "s.vkscnt"), file("XML", "s.xml")});
        vks.insert("currentVersion", "2.1.0");
        vks.insert("productShortName", "DP");
        QTest::newRow("vks") << vks << QStringList{"Sounds:", "XML::required"} << "2.1.0"
                             << "VKS" << false;
    }

    void descriptorBuildsProduct()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QStringList, subComponents);
        QFETCH(QString, latestVersion);
        QFETCH(QString, productLine);
        QFETCH(bool, lossless);
        ProductModel model(nullptr);
        // Connected before the package is read, so that the one product line change it causes is
        // counted.
        QSignalSpy lines(&model, &ProductModel::productLineFilterChanged);
        const QString path = writeDescriptor(root() + "/pkg/package.xqjinfo", json);

        // With no torrent path given, the descriptor's own path becomes the component's local
        // source, as checked below.
        ProductObject *product = model.createProductFromPackageFile(path, QString(), QString());
        QVERIFY(product);
        QCOMPARE(model.getProductFromGuid(kProduct), product);
        QVERIFY(product->isBetaProduct());
        QCOMPARE(product->productLine(), productLine);
        QCOMPARE(model.productLineFilter(), QStringList{productLine});
        QCOMPARE(lines.size(), 1);
        QCOMPARE(product->isLosslessContent(), lossless);
        QCOMPARE(product->latestVersion(), latestVersion);
        QVERIFY(product->localSourceAvailable());
        ComponentObject *component = firstComponent(product);
        QCOMPARE(model.getCompFromGuid(kComponent), component);
        QVERIFY(component->isBetaComp());
        QVERIFY(component->licenseStatus());
        QCOMPARE(component->localSource(), path);
        QCOMPARE(subs(component), subComponents);
        // The last two tags come from the title and the description, in lower case with
        // underscores turned into spaces: "Dark_Pads" gives "dark pads" and "Main_Part" gives
        // "main part". Tags before these two are not checked.
        QCOMPARE(product->tags().mid(product->tags().size() - 2),
                 (QStringList{json.value("title").toString().replace('_', ' ').toLower(), "main part"}));

        // A second package of the same product adds a component and no product line.
        const QString second = writeDescriptor(
            root() + "/pkg2/package.info",
            descriptor(json.value("type").toString(), {file("x", "X.tal")}, kProduct, kOtherComponent));
        // The product ID is the same and the component ID is new, so the existing product must
        // come back with two components. This descriptor is named package.info, which has to be
        // accepted as well.
        QCOMPARE(model.createProductFromPackageFile(second, QString(), QString()), product);
        QCOMPARE(product->components()->size(), 2);
        QCOMPARE(model.products()->size(), 1);
        QCOMPARE(lines.size(), 1);
    }

    // Update packages attach to what the catalogue already holds.
    void updatePackages()
    {
        ProductModel model(nullptr);
        // Gives the catalogue a Standard part at content version 2 and a Patches part at 1, which
        // the update below must find by title.
        const QString full = writeDescriptor(
            root() + "/full/package.xqjinfo",
            descriptor("ka", {file("Standard", "Strings.kavolume", 2), file("Patches", "Strings Patches.kavolume")}));
        ProductObject *product = model.createProductFromPackageFile(full, QString(), QString());
        QVERIFY(product);

        // No product for an update package: nothing is made.
        const QString foreign = writeDescriptor(
            root() + "/foreign/package.xqjinfo",
            descriptor("ka", {file("Standard", "X_Update03.kavolume")}, kOtherProduct, kOtherComponent, true));
        // The update flag is set and the product is unknown, so the result is null and the first
        // product stays the only one.
        QCOMPARE(model.createProductFromPackageFile(foreign, QString(), QString()), nullptr);
        QCOMPARE(model.products()->size(), 1);

        const QString update = writeDescriptor(root() + "/update/package.xqjinfo",
                                               descriptor("ka",
                                                          {file("Standard", "Strings_Update04.kavolume"),
                                                           file("Patches", "Strings Presets_Update04.kavolume")},
                                                          kProduct, kComponent, true));
        // This file is not created on disk; the model just has to store its path.
        const QString torrent = root() + "/update/Strings.xqjdownload";
        QCOMPARE(model.createProductFromPackageFile(update, torrent, QString()), product);
        ComponentObject *component = firstComponent(product);
        // With a torrent path the component is to be downloaded: the path goes to packageFile, and
        // the local source set by the full package is cleared.
        QCOMPARE(component->packageFile(), torrent);
        QVERIFY(component->localSource().isEmpty());
        QVERIFY(product->localSourceIsUpdate());
        // Fetching by index relies on Standard being sorted before Patches. The pointers are used
        // again after the next package, so that package must change the parts in place and not
        // replace them.
        auto *standard = qobject_cast<SubComponentObject *>(component->subComponents()->get(0));
        auto *patches = qobject_cast<SubComponentObject *>(component->subComponents()->get(1));
        QCOMPARE(standard->installedFileNamesUpdate(), QStringList{"Strings_Update04.kavolume"});
        QCOMPARE(patches->installedFileNamesUpdate(), QStringList{"Strings Presets_Update04.kavolume"});
        // The 4 can come only from "_Update04" in the file name, as the update's own content
        // version is the default 1. It is above the main content's 2, so component and product
        // both read 1.0.4.
        QCOMPARE(standard->latestUpdateNumber(), 4);
        QCOMPARE(component->latestVersion(), QStringLiteral("1.0.4"));
        QCOMPARE(product->latestVersion(), QStringLiteral("1.0.4"));

        // A newer full package moves the update names aside.
        const QString newer = writeDescriptor(root() + "/newer/package.xqjinfo",
                                              descriptor("ka", {file("Standard", "Strings.kavolume", 5)}));
        QCOMPARE(model.createProductFromPackageFile(newer, QString(), QString()), product);
        // Content version 5 is above update 4, so the update is out of date: its file name moves
        // to the previous names, the current update list is emptied and the product reads 1.0.5.
        QCOMPARE(standard->contentVersion(), 5);
        QCOMPARE(standard->previousUpdateFileNames(), QStringList{"Strings_Update04.kavolume"});
        QVERIFY(standard->installedFileNamesUpdate().isEmpty());
        QCOMPARE(component->localSource(), newer);
        QCOMPARE(product->latestVersion(), QStringLiteral("1.0.5"));
    }

    // The scene selects the setup in dropOutcomes(). The outcome is "popup:" with the message
    // text, or a short word for the signal that must be emitted.
    void dropOutcomes_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("nothing readable")
            << "missing"
            << "popup:The dropped files/folders do not contain any XQJ content to install.";
        QTest::newRow("id not a GUID") << "badid"
                                       << "popup:The dropped files/folders do not contain any XQJ content to install.";
        QTest::newRow("not a descriptor")
            << "notjson"
            << "popup:The dropped files/folders do not contain any XQJ content to install.";
        QTest::newRow("descriptor without ids")
            << "noids"
            << "popup:The dropped files/folders do not contain any XQJ content to install.";
        QTest::newRow("one new product") << "one"
                                         << "detail";
        QTest::newRow("two new products") << "two"
                                          << "notinstalled";
        QTest::newRow("beta, fully installed") << "installed"
                                               << "reinstall";
        QTest::newRow("two fully installed") << "twoinstalled"
                                             << "popup:All found products are already fully installed.";
        QTest::newRow("update without main content")
            << "updateonly"
            << "popup:The main content for this library update is not installed.";
        QTest::newRow("download file") << "download"
                                       << "detail";
        QTest::newRow("vks archive") << "vks"
                                     << "detail";
    }

    // Builds the dropped files for the scene, passes them to the model in one call and turns the
    // emitted signals into one text to compare with the row.
    void dropOutcomes()
    {
        QFETCH(QString, scene);
        QFETCH(QString, outcome);
        ProductModel model(nullptr);
        QSignalSpy popup(&model, &ProductModel::openCustomPopup);
        QSignalSpy detail(&model, &ProductModel::openDetailViewFromPackageDrop);
        QSignalSpy reinstall(&model, &ProductModel::openBetaReinstallPopup);
        QSignalSpy notInstalled(&model, &ProductModel::openNotInstalledTab);
        QSignalSpy updates(&model, &ProductModel::openUpdateTab);

        const QString first = root() + "/a/package.xqjinfo";
        const QString second = root() + "/b/package.xqjinfo";
        const QString content = root() + "/content";
        // Each pair holds the dropped file and the descriptor that describes it. They are the same
        // path when the descriptor itself is dropped, and differ for a download file or an
        // archive.
        QList<QPair<QString, QString>> drop;
        if (scene == "missing") {
            drop = {{first, first}};
        } else if (scene == "badid") {
            // The text is no GUID, so no product may be made from it; the product count at the end
            // checks this.
            writeDescriptor(first, descriptor("roompack", {file("a", "Hall.tal")}, "../../etc"));
            drop = {{first, first}};
        } else if (scene == "notjson") {
            writeFile(first, "not json");
            drop = {{first, first}};
        } else if (scene == "noids") {
            QJsonObject json = descriptor("roompack", {file("a", "Hall.tal")});
            // The ID keys stay in the file and just the version drops from 3 to 1, which is enough
            // for the descriptor to yield no product.
            json.insert("version", 1);
            writeDescriptor(first, json);
            drop = {{first, first}};
        } else if (scene == "one" || scene == "two" || scene == "installed" || scene == "twoinstalled") {
            // Both descriptors are written in all four scenes, but in "one" and "installed" just
            // the first is dropped, so the second must have no effect.
            writeDescriptor(first, descriptor("roompack", {file("a", "Hall.tal")}));
            writeDescriptor(second, descriptor("roompack", {file("b", "Room.tal")}, kOtherProduct, kOtherComponent));
            drop = {{first, first}};
            if (scene.startsWith("two"))
                drop.append({second, second});
            // Matches "installed" and "twoinstalled". A product counts as fully installed here
            // when the database names its folder and its volume is in that folder.
            if (scene.contains("installed")) {
                writeFile(content + "/Hall.tal", "x");
                writeFile(content + "/Room.tal", "x");
                writeDatabase({{kProduct, content}, {kOtherProduct, content}});
            }
        } else if (scene == "updateonly") {
            // Registers the main package without its content: S.kavolume is not on disk and the
            // database has no entry. The update dropped next therefore has nothing to be applied
            // to.
            writeDescriptor(first, descriptor("ka", {file("Standard", "S.kavolume")}));
            QVERIFY(model.createProductFromPackageFile(first, QString(), QString()));
            writeDescriptor(second,
                            descriptor("ka", {file("Standard", "S_Update02.kavolume")}, kProduct, kComponent, true));
            drop = {{second, second}};
        } else if (scene == "download") {
            writeDescriptor(first, descriptor("ka", {file("Standard", "S.kavolume")}));
            drop = {{root() + "/a/S.xqjdownload", first}};
        } else if (scene == "vks") {
            writeDescriptor(first, descriptor("xqjvks", {file("Sounds", "s.vkscnt")}));
            drop = {{root() + "/a/Sounds.zip", first}};
        }

        // The spies are read right after this call without running the event loop, so the signals
        // must be emitted before it returns.
        model.handleDroppedFiles(drop);

        // The words are joined, so a drop that opens two things gives a text such as
        // "detailupdates", which matches no row. Each row thus also checks that nothing else
        // opened.
        QString seen;
        if (popup.size())
            seen = "popup:" + popup.first().first().toString();
        if (detail.size())
            seen += "detail";
        if (reinstall.size())
            seen += "reinstall";
        if (notInstalled.size())
            seen += "notinstalled";
        if (updates.size())
            seen += "updates";
        QCOMPARE(seen, outcome);
        // A drop without usable content must leave the catalogue empty, not just show the message.
        if (outcome.startsWith("popup:The dropped"))
            QCOMPARE(model.products()->size(), 0);

        // Null in the scenes that build nothing; the branches below use it just where the scene
        // has made the product.
        ProductObject *product = model.getProductFromGuid(kProduct);
        if (scene == "updateonly") {
            // The refused update must leave no source to install from: neither its own path nor
            // the one set when the main package was registered.
            QVERIFY(!product->localSourceAvailable());
            QVERIFY(!product->localSourceIsUpdate());
            QVERIFY(firstComponent(product)->localSource().isEmpty());
            QVERIFY(firstComponent(product)->packageFile().isEmpty());
        } else if (scene == "download") {
            QCOMPARE(firstComponent(product)->packageFile(), root() + "/a/S.xqjdownload");
            QVERIFY(!product->localSourceAvailable());
        } else if (scene == "vks") {
            // The local source is the archive that was dropped, not the descriptor paired with it.
            QCOMPARE(firstComponent(product)->localSource(), root() + "/a/Sounds.zip");
        } else if (scene == "installed") {
            QVERIFY(product->fullyInstalled());
        }
    }

    // The flag tells whether the cached descriptor still leads to a product. One row has
    // everything in place and each other row breaks one condition.
    void betaProduct_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("made");

        QTest::newRow("content present") << "present" << true;
        QTest::newRow("no volume in folder") << "empty" << false;
        QTest::newRow("folder gone") << "gone" << false;
        QTest::newRow("corrupt database") << "corrupt" << false;
        QTest::newRow("version 2 descriptor") << "v2" << false;
    }

    void betaProduct()
    {
        QFETCH(QString, scene);
        QFETCH(bool, made);
        const QString content = root() + "/content";
        QDir().mkpath(content);
        // In the "gone" scene the folder is filled and then removed, so the database entry points
        // to a path that no longer exists. In "empty" the folder stays but holds no volume.
        if (scene != "empty")
            writeFile(content + "/Hall.tal", "x");
        if (scene == "gone")
            QDir(content).removeRecursively();
        // The volume is on disk in this scene as well, so the unreadable database alone must keep
        // the product from being made.
        if (scene == "corrupt")
            writeFile(userDatabasePath(), "{ not json");
        else
            writeDatabase({{kProduct, content}});
        QJsonObject json = descriptor("roompack", {file("a", "Hall.tal")});
        // Replaces the whole descriptor with one that has other ID keys and no files. The database
        // and the content are still valid, so the result depends on the descriptor alone.
        if (scene == "v2")
            json = {{"type", "roompack"}, {"version", 2}, {"guid", kProduct}, {"guid2", kComponent}};
        const QString path = writeDescriptor(betaCachePath() + kComponent + ".xqjinfo", json);

        ProductModel model(nullptr);
        model.loadBetaProduct(path);
        ProductObject *product = model.getProductFromGuid(kProduct);
        QCOMPARE(product != nullptr, made);
        // The rows without a product end here, since the checks below would use a null pointer.
        if (!made)
            return;
        QVERIFY(product->isBetaProduct());
        QCOMPARE(product->components()->size(), 1);
        // Loaded again (a second load): the component is already there.
        model.loadBetaProduct(path);
        QCOMPARE(model.products()->size(), 1);
        QCOMPARE(product->components()->size(), 1);
    }

    // Setting the hard-drive product's folder registers the packages below it.
    void hardDriveProductPackages()
    {
        ProductModel model(nullptr);
        const QString ohd = root() + "/ohd";
        // The two packages sit in different branches and use both descriptor names, package.info
        // and package.xqjinfo, so the search must go below the first level and accept either. The
        // text file beside them must add nothing.
        writeDescriptor(ohd + "/Libraries/Dark Pads/package.info", descriptor("roompack", {file("a", "Hall.tal")}));
        writeDescriptor(ohd + "/Other/deeper/package.xqjinfo",
                        descriptor("roompack", {file("b", "Room.tal")}, kOtherProduct, kOtherComponent));
        writeFile(ohd + "/Other/readme.txt", "x");

        // A folder that does not exist registers nothing and must not keep the next call from
        // working.
        model.setOhdLocation(QUrl::fromLocalFile(root() + "/not-there"));
        QCOMPARE(model.products()->size(), 0);

        model.setOhdLocation(QUrl::fromLocalFile(ohd));
        // Counted straight after the call, so the packages have to be registered before
        // setOhdLocation returns.
        QCOMPARE(model.products()->size(), 2);
        QCOMPARE(firstComponent(model.getProductFromGuid(kProduct))->localSource(),
                 ohd + "/Libraries/Dark Pads/package.info");
        QVERIFY(model.getProductFromGuid(kOtherProduct)->localSourceAvailable());
    }
};

// Runs the tests with a core application and no GUI, so they need no display.
QTEST_GUILESS_MAIN(TestLocalPackages)
#include "tst_localpackages.moc"
