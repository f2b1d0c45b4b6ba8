// Installed-state detection against a scratch computer: registry hives, content folders and the
// products database file below ORVANE_ROOT, and an injected clock.
#include "base/constants.h"
#include "base/enums.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "platform/registry.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTest>
#include <QtEndian>

namespace {

// Ends in a backslash because the tests append the subkey name directly, as in "Test Synth_is1".
const QString kUninstall = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString kSoft = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
// kSuite7 and kSuite8 are configured with the same uninstall key, so the major version stored
// there has to tell them apart.
const QString kSuite7 = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000007");
const QString kSuite8 = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000008");
const QString kLib = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000001");
const QString kNeverNew = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000f");
// A fixed moment that initTestCase() injects as the clock. ago() counts back from the same value,
// so day limits give the same result whenever the tests run.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);

// Opens a key through the platform layer and stores every pair in it. A failed QVERIFY here
// returns from this helper only, so the calling test is marked as failed but runs on.
void writeRegistry(const QString &key, const QHash<QString, QString> &values)
{
    auto settings = platform::openRegistryKey(key);
    QVERIFY(settings);
    for (auto it = values.begin(); it != values.end(); ++it)
        settings->setValue(it.key(), it.value());
    // Pushes the values out before detection opens the same key for reading.
    settings->sync();
}

// Creates or overwrites a file. The one-byte default content is for files whose presence is all
// that matters; a volume with a readable header needs explicit content. The file is closed when
// the function returns, so detection can read it afterwards.
void writeFile(const QString &path, const QByteArray &content = QByteArray("x"))
{
    // QFile::open creates a missing file but not its folders; mkpath also succeeds when the folder
    // already exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A volume header: flag at 4, the JSON length at 24 or 36, then the JSON.
QByteArray volume(quint32 flag, const QByteArray &json, qint64 declaredLength = -1)
{
    // The header ends right after the four-byte length: 24 + 4 = 28 bytes with flag 0, 36 + 4 = 40
    // with any other flag. The JSON must start exactly there, so this size and the length offset
    // below have to change together.
    QByteArray data(flag ? 40 : 28, '\0');
    qToLittleEndian<quint32>(7, data.data());
    qToLittleEndian<quint32>(flag, data.data() + 4);
    // A negative declaredLength means "use the real size". The parameter is 64 bits wide so that a
    // length such as 0xFFFFFFF0 stays positive and can be told from that default.
    qToLittleEndian<quint32>(quint32(declaredLength < 0 ? json.size() : declaredLength),
                             data.data() + (flag ? 36 : 24));
    return data + json;
}

// Builds a catalogue component and adds it to the product. Each pair in subs becomes one
// subcomponent: first the file names of the installation, then those of its updates. The returned
// pointer lets a test adjust the component before detection runs.
ComponentObject *addComponent(ProductObject *product, const QString &latest, bool owned,
                              const QList<QPair<QStringList, QStringList>> &subs, int contentVersion = 1)
{
    auto *component = new ComponentObject;
    // The index is read before the component is added and padded to 12 digits, so ids are unique
    // within a product: the first ends in 000000000000, the second in 000000000001.
    component->setCompID(
        QStringLiteral("cccccccc-0000-4000-8000-%1").arg(product->components()->size(), 12, 10, QLatin1Char('0')));
    component->setLatestVersion(latest);
    component->setLicenseStatus(owned);
    for (const auto &[files, updateFiles] : subs) {
        auto *sub = new SubComponentObject;
        sub->setName(QStringLiteral("Part"));
        sub->setInstalledFileNames(files);
        sub->setInstalledFileNamesUpdate(updateFiles);
        sub->setContentVersion(contentVersion);
        // software() expects this same download size on the installer of a build that detection
        // adds itself.
        sub->setDownloadBytes(1000);
        sub->setInstalledBytes(2000);
        component->subComponents()->add(sub);
    }
    product->components()->add(component);
    return component;
}

// Creates a product without components; callers hold it in a unique_ptr. The library tests leave
// latest empty and give a version to the component only.
ProductObject *makeProduct(const QString &guid, ProductType::Value type, const QString &latest = QString())
{
    auto *product = new ProductObject;
    product->setProductID(guid);
    product->setProductType(type);
    product->setName(QStringLiteral("Product"));
    product->setLatestVersion(latest);
    return product;
}

// Runs the two refresh steps in a fixed order, content version before status. The library
// expectations rest on both: installed content 2 against catalogue content 3 has to end as Update.
void detect(ProductObject *product)
{
    refreshContentVersion(product);
    refreshSoftwareStatus(product);
}

// Gives a date as the text that setBoughtOn() and setReleaseDate() receive. ago(14) is 1 June
// 2026, noon UTC.
QString ago(int days)
{
    return kNow.addDays(-days).toString(Qt::TextDate);
}

} // namespace

// Most tests follow one path: put registry values, files or the database in place, build a product
// in memory, run detect() and compare the product's properties. The last two call the volume
// reader and the folder probe directly. Configuration and clock are set once for the run, while
// the scratch computer is reset before every data row, so rows must not rely on each other.
class TestInstalledState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must stay a reference: changes to a copy would not reach the configuration that
        // detection uses.
        auto &config = catalogue::installedStateConfig();
        config.softwareUninstallKeys.insert(kSoft, kUninstall + QStringLiteral("Test Synth_is1"));
        config.softwareUninstallKeys.insert(kSuite7, kUninstall + QStringLiteral("Test Suite_is1"));
        config.softwareUninstallKeys.insert(kSuite8, kUninstall + QStringLiteral("Test Suite_is1"));
        // Each suite is mapped to the major version that belongs to the other one. Version 8 under
        // the shared key therefore rules out kSuite7, and version 7 rules out kSuite8.
        config.sharedKeyOtherMajor.insert(kSuite7, 8);
        config.sharedKeyOtherMajor.insert(kSuite8, 7);
        config.neverNewProductGuid = kNeverNew;
        catalogue::setClockForTesting([] { return kNow; });
        catalogue::setVeltraneHostForTesting(1);
    }

    // Qt Test calls this before each data row. Without the reset, an uninstall key from one row
    // would make a later "nothing installed" row find a product.
    void init() { testsupport::resetTestRoot(); }

    void software_data()
    {
        QTest::addColumn<QString>("displayVersion");
        QTest::addColumn<QStringList>("listed"); // latestVersion of each component
        QTest::addColumn<bool>("owned");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("currentVersion");
        // True when detection has to append a component for a build the catalogue lacks. That
        // includes an empty current version, which matches no listed build either.
        QTest::addColumn<bool>("extraComponent");

        const QStringList builds = {QStringLiteral("7.2.1480"), QStringLiteral("7.3.0")};
        QTest::newRow("two-part version is not installed")
            << "7.2" << builds << true << int(StatusCodes::NotInstalled) << "" << true;
        QTest::newRow("listed latest build")
            << "7.3.0" << builds << true << int(StatusCodes::Installed) << "7.3.0" << false;
        QTest::newRow("listed older build, owned")
            << "7.2.1480" << builds << true << int(StatusCodes::Update) << "7.2.1480" << false;
        // Same build as the row above; only ownership differs. An older build is reported as
        // Update to owners and as plain Installed to others.
        QTest::newRow("listed older build, not owned")
            << "7.2.1480" << builds << false << int(StatusCodes::Installed) << "7.2.1480" << false;
        // 7.2.9 matches no listed build but is below the latest, 7.3.0, so an owner still gets
        // Update. In the next row 7.4.0 is above it and counts as Installed.
        QTest::newRow("unlisted build, owned")
            << "7.2.9" << builds << true << int(StatusCodes::Update) << "7.2.9" << true;
        QTest::newRow("unlisted newest build")
            << "7.4.0" << builds << true << int(StatusCodes::Installed) << "7.4.0" << true;
        QTest::newRow("nothing installed, not owned") << "" << builds << false << int(StatusCodes::Shop) << "" << true;
        // Three numeric parts are enough to count as installed, and the suffix is kept in the
        // current version. The full text differs from "7.3.0", so the build is treated as
        // unlisted.
        QTest::newRow("suffix after three parts")
            << "7.3.0-beta" << builds << true << int(StatusCodes::Installed) << "7.3.0-beta" << true;
    }

    void software()
    {
        QFETCH(QString, displayVersion);
        QFETCH(QStringList, listed);
        QFETCH(bool, owned);
        QFETCH(int, status);
        QFETCH(QString, currentVersion);
        QFETCH(bool, extraComponent);

        // The folder is created in every row, even without a registry entry, so a folder on its
        // own must not make the product installed.
        const QString installFolder = testsupport::testRoot() + QStringLiteral("/progs/Test Synth");
        QDir().mkpath(installFolder);
        // An empty version stands for no uninstall entry at all, not for an entry with an empty
        // value.
        if (!displayVersion.isEmpty())
            writeRegistry(kUninstall + QStringLiteral("Test Synth_is1"),
                          {{QStringLiteral("DisplayVersion"), displayVersion},
                           {QStringLiteral("InstallLocation"), installFolder},
                           {QStringLiteral("UninstallString"), QStringLiteral("\"unins000.exe\"")}});

        // Relies on the builds being listed from oldest to newest; the last one also gets the
        // latest-build mark below.
        std::unique_ptr<ProductObject> product(makeProduct(kSoft, ProductType::Software, listed.last()));
        for (const QString &version : listed) {
            ComponentObject *c = addComponent(product.get(), version, owned, {{{QStringLiteral("setup.exe")}, {}}});
            c->setIsLatestBuild(version == listed.last());
        }
        detect(product.get());

        QCOMPARE(int(product->status()), status);
        QCOMPARE(product->currentVersion(), currentVersion);
        QCOMPARE(product->components()->size(), listed.size() + (extraComponent ? 1 : 0));
        if (extraComponent) {
            // The appended component comes after the catalogue ones, so it is the last object.
            auto *extra = qobject_cast<ComponentObject *>(product->components()->objects().last());
            QVERIFY(extra->buildNotInDatabase());
            QCOMPARE(extra->latestVersion(), currentVersion);
            // 38 characters is the length of a GUID in braces; the ids made by addComponent() have
            // no braces and are 36 long.
            QCOMPARE(extra->compID().size(), 38);
            auto *installer = qobject_cast<SubComponentObject *>(extra->subComponents()->objects().first());
            QCOMPARE(installer->name(), QStringLiteral("Installer"));
            QVERIFY(installer->required());
            QCOMPARE(installer->downloadBytes(), 1000);
            // With no installed version the extra component still exists, but its installer state
            // is left unchecked.
            if (!currentVersion.isEmpty())
                QVERIFY(installer->installed());
        }
        if (!currentVersion.isEmpty()) {
            QCOMPARE(product->location(), installFolder);
            QCOMPARE(product->uninstallString(), QStringLiteral("\"unins000.exe\""));
            QVERIFY(product->fullyInstalled());
        }
        // Components of other builds are NotInstalled and selectable.
        for (QObject *object : product->components()->objects()) {
            auto *c = qobject_cast<ComponentObject *>(object);
            if (c->latestVersion() != currentVersion)
                QCOMPARE(int(c->status()), int(StatusCodes::NotInstalled));
        }
    }

    void sharedUninstallKey_data()
    {
        QTest::addColumn<QString>("displayVersion");
        QTest::addColumn<QString>("suite7Version");
        QTest::addColumn<QString>("suite8Version");
        QTest::newRow("8 installed") << "8.0.1"
                                     << ""
                                     << "8.0.1";
        QTest::newRow("7 installed") << "7.5.2"
                                     << "7.5.2"
                                     << "";
    }

    // One registry entry is judged for both products. With 8.0.1, kSuite7 sees the other suite's
    // major and reports no version, while kSuite8 accepts it. With 7.5.2 the roles are swapped.
    void sharedUninstallKey()
    {
        QFETCH(QString, displayVersion);
        QFETCH(QString, suite7Version);
        QFETCH(QString, suite8Version);
        writeRegistry(kUninstall + QStringLiteral("Test Suite_is1"),
                      {{QStringLiteral("DisplayVersion"), displayVersion}});
        std::unique_ptr<ProductObject> suite7(makeProduct(kSuite7, ProductType::Software, QStringLiteral("7.5.2")));
        addComponent(suite7.get(), QStringLiteral("7.5.2"), true, {{{}, {}}});
        std::unique_ptr<ProductObject> suite8(makeProduct(kSuite8, ProductType::Software, QStringLiteral("8.0.1")));
        addComponent(suite8.get(), QStringLiteral("8.0.1"), true, {{{}, {}}});
        detect(suite7.get());
        detect(suite8.get());
        QCOMPARE(suite7->currentVersion(), suite7Version);
        QCOMPARE(suite8->currentVersion(), suite8Version);
        // Both suites are owned, so the one that is missing is NotInstalled and not Shop.
        QCOMPARE(int(suite7->status()),
                 int(suite7Version.isEmpty() ? StatusCodes::NotInstalled : StatusCodes::Installed));
        QCOMPARE(int(suite8->status()),
                 int(suite8Version.isEmpty() ? StatusCodes::NotInstalled : StatusCodes::Installed));
    }

    void library_data()
    {
        QTest::addColumn<int>("installedContent"); // content version in the volumes; 0 no volumes
        QTest::addColumn<int>("catalogueContent");
        QTest::addColumn<QStringList>("updateFilesPresent");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        // With installed content 2 or 3 the last part follows that number, as in 2 and "1.0.2".
        // Content 1 with both update files also expects "1.0.2". With no volumes the component
        // shows the catalogue's "1.0.5".
        QTest::addColumn<QString>("currentVersion");

        const QStringList none;
        const QStringList both = {QStringLiteral("Lib_Update1.kavolume"), QStringLiteral("Lib_Update2.kavolume")};
        QTest::newRow("content update") << 2 << 3 << both << true << int(StatusCodes::Update) << 0 << "1.0.2";
        // The content versions are equal here, so the missing second update file alone causes
        // Update. Kind 2 separates this from the content update above, which has kind 0.
        QTest::newRow("incremental update")
            << 3 << 3 << QStringList{both.first()} << true << int(StatusCodes::Update) << 2 << "1.0.3";
        QTest::newRow("up to date") << 3 << 3 << both << true << int(StatusCodes::Installed) << 2 << "1.0.3";
        QTest::newRow("first release") << 1 << 1 << both << true << int(StatusCodes::Installed) << 2 << "1.0.2";
        // Both the content and the update files are behind, yet without ownership the library
        // stays Installed.
        QTest::newRow("not owned, outdated") << 2 << 3 << none << false << int(StatusCodes::Installed) << 2 << "1.0.2";
        QTest::newRow("nothing installed, owned")
            << 0 << 1 << none << true << int(StatusCodes::NotInstalled) << 2 << "1.0.5";
        QTest::newRow("nothing installed, not owned")
            << 0 << 1 << none << false << int(StatusCodes::Shop) << 2 << "1.0.5";
    }

    void library()
    {
        QFETCH(int, installedContent);
        QFETCH(int, catalogueContent);
        QFETCH(QStringList, updateFilesPresent);
        QFETCH(bool, owned);
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(QString, currentVersion);

        // The folder is created and recorded in the database in every row. In the rows without
        // volumes it is empty, and the product must then report no location.
        const QString folder = testsupport::testRoot() + QStringLiteral("/Libraries/Lib");
        QDir().mkpath(folder);
        if (installedContent > 0) {
            const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("contentVersion"), installedContent}})
                                        .toJson();
            writeFile(folder + QStringLiteral("/Lib.kavolume"), volume(1, json));
        }
        // These files hold only the default byte and no volume header; being present is what marks
        // an update as applied.
        for (const QString &name : updateFilesPresent)
            writeFile(folder + QLatin1Char('/') + name);
        writeFile(userDatabasePath(), QJsonDocument(QJsonObject{{kLib, folder}}).toJson());

        std::unique_ptr<ProductObject> product(makeProduct(kLib, ProductType::KALibrary));
        // 400 days keeps both dates outside the New period, so the owned row with nothing
        // installed can expect NotInstalled.
        product->setBoughtOn(ago(400));
        product->setReleaseDate(ago(400));
        addComponent(product.get(), QStringLiteral("1.0.5"), owned,
                     {{{QStringLiteral("Lib.kavolume")},
                       {QStringLiteral("Lib_Update1.kavolume"), QStringLiteral("Lib_Update2.kavolume")}}},
                     catalogueContent);
        detect(product.get());

        auto *component = qobject_cast<ComponentObject *>(product->components()->objects().first());
        QCOMPARE(int(product->status()), status);
        QCOMPARE(component->kind(), kind);
        QCOMPARE(component->currentVersion(), currentVersion);
        QCOMPARE(product->location(), installedContent > 0 ? folder : QString());
        auto *sub = qobject_cast<SubComponentObject *>(component->subComponents()->objects().first());
        QCOMPARE(sub->installed(), installedContent > 0);
        // Without volumes there is no installed content version to compare.
        if (installedContent > 0)
            QCOMPARE(sub->installedContentVersion(), installedContent);
    }

    // A library recorded on a drive that is gone: location empty, last known location kept,
    // never New however recent the purchase.
    void libraryOnMissingDrive_data()
    {
        // Three days would be New for a product with no recorded folder, since newRule() expects
        // New even at 14 days. The database record has to take precedence.
        QTest::addColumn<int>("boughtDaysAgo");
        QTest::newRow("bought recently") << 3;
        QTest::newRow("bought long ago") << 300;
    }

    void libraryOnMissingDrive()
    {
        QFETCH(int, boughtDaysAgo);
        // Lies outside the test root and is not created, which imitates a drive that is no longer
        // connected.
        const QString gone = QStringLiteral("/nonexistent-drive/Libraries/Lib");
        writeFile(userDatabasePath(), QJsonDocument(QJsonObject{{kLib, gone}}).toJson());
        std::unique_ptr<ProductObject> product(makeProduct(kLib, ProductType::ZOLibrary));
        product->setBoughtOn(ago(boughtDaysAgo));
        product->setReleaseDate(ago(boughtDaysAgo));
        addComponent(product.get(), QStringLiteral("1.0.0"), true, {{{QStringLiteral("Lib.zovolume")}, {}}});
        detect(product.get());
        QCOMPARE(product->location(), QString());
        QCOMPARE(product->lastKnownLocation(), gone);
        QCOMPARE(int(product->status()), int(StatusCodes::NotInstalled));
    }

    void newRule_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<int>("boughtDaysAgo");
        QTest::addColumn<int>("releasedDaysAgo");
        QTest::addColumn<int>("status");
        // One recent date is enough: 14 days since purchase outweighs a release 400 days ago, and
        // the next row shows the reverse. With 90 and 60 days neither date qualifies.
        QTest::newRow("bought two weeks ago") << kLib << 14 << 400 << int(StatusCodes::New);
        QTest::newRow("released two weeks ago") << kLib << 90 << 14 << int(StatusCodes::New);
        QTest::newRow("both older than a month") << kLib << 90 << 60 << int(StatusCodes::NotInstalled);
        // Both dates are recent enough for New, so only the configured GUID exception can give
        // NotInstalled.
        QTest::newRow("never-new product") << kNeverNew << 2 << 2 << int(StatusCodes::NotInstalled);
    }

    void newRule()
    {
        QFETCH(QString, guid);
        QFETCH(int, boughtDaysAgo);
        QFETCH(int, releasedDaysAgo);
        QFETCH(int, status);
        // No database record or library file is written, so the product is owned, not installed
        // and without a known location, unlike in libraryOnMissingDrive().
        std::unique_ptr<ProductObject> product(makeProduct(guid, ProductType::ZOLibrary));
        product->setBoughtOn(ago(boughtDaysAgo));
        product->setReleaseDate(ago(releasedDaysAgo));
        addComponent(product.get(), QStringLiteral("1.0.0"), true, {{{QStringLiteral("Lib.zovolume")}, {}}});
        detect(product.get());
        QCOMPARE(int(product->status()), status);
    }

    void visibility_data()
    {
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<bool>("hidden");
        // "Hidden" applies even to an owner, whereas "Legacy" in the next two rows hides the
        // product only from those who do not own it.
        QTest::newRow("hidden") << "Hidden" << true << true;
        QTest::newRow("legacy, not owned") << "Legacy" << false << true;
        QTest::newRow("legacy, owned") << "Legacy" << true << false;
        QTest::newRow("plain") << "" << false << false;
    }

    void visibility()
    {
        QFETCH(QString, statusText);
        QFETCH(bool, owned);
        QFETCH(bool, hidden);
        std::unique_ptr<ProductObject> product(makeProduct(kLib, ProductType::ZOLibrary));
        product->setStatusText(statusText);
        addComponent(product.get(), QStringLiteral("1.0.0"), owned, {{{QStringLiteral("Lib.zovolume")}, {}}});
        detect(product.get());
        QCOMPARE(product->hiddenInView(), hidden);
    }

    void vks_data()
    {
        QTest::addColumn<QString>("contentVersion");
        QTest::addColumn<bool>("installed");
        QTest::newRow("real version") << "1.2.0" << true;
        // The registry key, XML file and content folder exist in this row as well, so the
        // placeholder version alone must make the pack count as not installed.
        QTest::newRow("placeholder 1.0.0.1") << "1.0.0.1" << false;
        QTest::newRow("placeholder 1.0.0.2") << "1.0.0.2" << false;
    }

    void vks()
    {
        QFETCH(QString, contentVersion);
        QFETCH(bool, installed);
        const QString content = testsupport::testRoot() + QStringLiteral("/VKS/Test Pack Library");
        QDir().mkpath(content);
        writeFile(vksServiceHubPath() + QStringLiteral("/Test Pack.xml"));
        // The key has the same base name as the XML file. ContentDir is stored with backslashes,
        // but the location is expected with forward slashes, so detection has to convert it. The
        // replacement works on a copy because content is compared again below.
        writeRegistry(xqjRegistryKey() + QStringLiteral("Test Pack"),
                      {{QStringLiteral("ContentVersion"), contentVersion},
                       {QStringLiteral("ContentDir"), QString(content).replace('/', '\\')}});

        std::unique_ptr<ProductObject> product(makeProduct(kLib, ProductType::XQJVKS));
        ComponentObject *component = addComponent(
            product.get(), QStringLiteral("1.3.0"), true,
            {{{QStringLiteral("Test Pack.xml")}, {}}, {{QStringLiteral("Content")}, {}}});
        // addComponent() names every subcomponent "Part"; the first one, which holds the XML file,
        // needs its own name before detection runs.
        qobject_cast<SubComponentObject *>(component->subComponents()->objects().first())
            ->setName(QStringLiteral("XML"));
        detect(product.get());
        QCOMPARE(component->location(), installed ? content : QString());
        // 1.2.0 is below the catalogue's 1.3.0 and the pack is owned, hence Update. When it is not
        // installed, the current version falls back to 1.3.0.
        QCOMPARE(int(product->status()), int(installed ? StatusCodes::Update : StatusCodes::NotInstalled));
        QCOMPARE(product->currentVersion(), installed ? contentVersion : QStringLiteral("1.3.0"));
    }

    void jsonContentVersion_data()
    {
        QTest::addColumn<QByteArray>("content");
        // 1 is the fallback for anything unreadable, so a caller cannot tell a damaged volume from
        // one with content version 1.
        QTest::addColumn<int>("version");
        const QByteArray json = R"({"contentVersion": 4})";
        QTest::newRow("flag 0") << volume(0, json) << 4;
        QTest::newRow("flag set") << volume(1, json) << 4;
        QTest::newRow("zero version") << volume(0, R"({"contentVersion": 0})") << 1;
        QTest::newRow("no version") << volume(0, R"({"other": 2})") << 1;
        QTest::newRow("bad JSON") << volume(0, "{contentVersion") << 1;
        // Valid JSON, but not an object, so there is no contentVersion to look up.
        QTest::newRow("JSON array") << volume(0, "[4]") << 1;
        // The header takes 28 bytes, so 7 bytes of JSON remain while the declared length is still
        // 21.
        QTest::newRow("truncated JSON") << volume(0, json).left(35) << 1;
        // Ten bytes end before the length field at offset 24, so the reader must check the size
        // before using it.
        QTest::newRow("truncated header") << QByteArray(10, '\0') << 1;
        // Declares nearly 4 GiB in a file of 49 bytes; the declared length must not be taken at
        // face value.
        QTest::newRow("huge length") << volume(0, json, 0xFFFFFFF0u) << 1;
        QTest::newRow("empty file") << QByteArray() << 1;
    }

    void jsonContentVersion()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, version);
        const QString path = testsupport::testRoot() + QStringLiteral("/v.kavolume");
        writeFile(path, content);
        QCOMPARE(readJsonContentVersion(path), version);
        // A file that does not exist gives the same fallback as a damaged one.
        QCOMPARE(readJsonContentVersion(path + QStringLiteral(".missing")), 1);
    }

    void libraryContentProbe()
    {
        const QString folder = testsupport::testRoot() + QStringLiteral("/probe");
        QDir().mkpath(folder + QStringLiteral("/sub"));
        // A library file one level down must not count; the probe looks only at the folder itself.
        writeFile(folder + QStringLiteral("/sub/deep.kavolume"));
        writeFile(folder + QStringLiteral("/readme.txt"));
        QVERIFY(!folderHasLibraryContent(folder));
        // Qt treats an empty QDir path as the current directory, so an empty path needs its own
        // answer: no content.
        QVERIFY(!folderHasLibraryContent(QString()));
        // The only change between the two checks, so this file alone must turn the result to true.
        writeFile(folder + QStringLiteral("/a.tal3d"));
        QVERIFY(folderHasLibraryContent(folder));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestInstalledState)
#include "tst_installedstate.moc"
