// The products database file: writes, removals, a corrupt file, and the migration of the older
// per-component files through a stand-in install helper.
#include "base/constants.h"
#include "base/enums.h"
#include "base/playersettings.h"
#include "base/settingskeys.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tests/support/fakeinstallhelper.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSettings>
#include <QTest>

namespace {

// The tests write or look up kLibA as the product in hand and use kLibB for the entry or product
// beside it, so damage to a neighbour shows up.
const QString kLibA = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000a");
const QString kLibB = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");

// A file that cannot be opened and one that does not parse both give an empty object. A check that
// a key is absent would therefore pass on a lost file, so pair it with a check for an entry that
// must be there.
QJsonObject databaseObject()
{
    QFile file(userDatabasePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// QVERIFY leaves only this function when the open fails: the test is marked as failed, but the
// caller carries on. The content is flushed when the QFile goes out of scope, so it is on disk by
// the time the caller reads it.
void writeFile(const QString &path, const QByteArray &content)
{
    // Opening a file for writing does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// With a null model the caller owns the returned product and should hold it in a unique_ptr. With
// a model the product is added to it, and the pointer returned is for looking only.
ProductObject *makeLibrary(ObjectModel *model, const QString &guid, const QStringList &compIds,
                           ProductType::Value type = ProductType::KALibrary)
{
    auto *product = new ProductObject;
    product->setProductID(guid);
    product->setProductType(type);
    // Each id becomes one licensed component with one subcomponent, which expects Lib.kavolume.
    // The migration test puts a file of that name in its library folders. An empty id list gives a
    // product without components.
    for (const QString &id : compIds) {
        auto *component = new ComponentObject;
        component->setCompID(id);
        component->setLicenseStatus(true);
        auto *sub = new SubComponentObject;
        sub->setInstalledFileNames({QStringLiteral("Lib.kavolume")});
        component->subComponents()->add(sub);
        product->components()->add(component);
    }
    if (model)
        model->add(product);
    return product;
}

} // namespace

// The tests share no members, only the state outside the object: the files under the test root,
// the settings and the helper timeout. Each test therefore builds the files and products it needs,
// calls one function of the database code, and judges it by what is left on disk, in the products
// or in the helper's request list.
class TestProductDatabase : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. The organization and application names must be set by then
    // because a QSettings built without arguments, as in the migration test, takes its storage
    // place from them. The timeout bounds the wait for a helper that never answers.
    void initTestCase()
    {
        // The helper's socket goes into this test's own scratch folder.
        const QString tmp = testsupport::testRoot() + QStringLiteral("-tmp");
        // The folder lies beside the test root, not inside it, so it is not part of what init
        // resets before every test.
        QDir().mkpath(tmp);
        qputenv("TMPDIR", tmp.toLocal8Bit());
        QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
        catalogue::setHelperTimeoutForTesting(300);
    }

    // Qt Test calls this before each data row as well, so one row's database cannot leak into the
    // next.
    void init() { testsupport::resetTestRoot(); }

    // The rows state the rule for one product: a library is stored when it is installed or has an
    // update, and force stores it even when it is not installed. Software and VKS are never
    // stored, not even with force.
    void writeEntry_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("stored");
        QTest::newRow("installed library")
            << int(ProductType::KALibrary) << int(StatusCodes::Installed) << false << true;
        QTest::newRow("library with update")
            << int(ProductType::ZOLibrary) << int(StatusCodes::Update) << false << true;
        QTest::newRow("removed library") << int(ProductType::TALPack) << int(StatusCodes::NotInstalled) << false
                                         << false;
        QTest::newRow("forced") << int(ProductType::KALibrary) << int(StatusCodes::NotInstalled) << true << true;
        QTest::newRow("software") << int(ProductType::Software) << int(StatusCodes::Installed) << true << false;
        QTest::newRow("VKS") << int(ProductType::XQJVKS) << int(StatusCodes::Installed) << true << false;
    }

    void writeEntry()
    {
        QFETCH(int, type);
        QFETCH(int, status);
        QFETCH(bool, force);
        QFETCH(bool, stored);
        // Another library's entry and the product's own older entry.
        writeFile(userDatabasePath(),
                  QJsonDocument(QJsonObject{{kLibB, QStringLiteral("/b")}, {kLibA, QStringLiteral("/old")}}).toJson());
        std::unique_ptr<ProductObject> product(makeLibrary(nullptr, kLibA, {}, ProductType::Value(type)));
        product->setLocation(QStringLiteral("/libs/A"));
        product->setStatus(StatusCodes::Value(status));
        // The return value is not looked at here; the file itself decides.
        writeProductDatabaseEntry(product.get(), force);

        const QJsonObject object = databaseObject();
        // The neighbour's entry must survive every row. It also shows that the file still parses,
        // without which the absence check below would mean nothing.
        QCOMPARE(object.value(kLibB).toString(), QStringLiteral("/b"));
        // A false "stored" has two meanings. For "removed library" the old entry must be gone,
        // while for "software" and "VKS" the write must not touch it, so it still reads /old.
        const bool library = type != int(ProductType::Software) && type != int(ProductType::XQJVKS);
        if (stored)
            QCOMPARE(object.value(kLibA).toString(), QStringLiteral("/libs/A"));
        else if (library)
            QVERIFY(!object.contains(kLibA));
        else
            QCOMPARE(object.value(kLibA).toString(), QStringLiteral("/old"));
        // A lock file left behind could hold up the next writer.
        QVERIFY(!QFile::exists(userDatabasePath() + QStringLiteral(".lock")));
    }

    void firstWriteCreatesFile()
    {
        std::unique_ptr<ProductObject> product(makeLibrary(nullptr, kLibA, {}));
        product->setLocation(QStringLiteral("/libs/A"));
        product->setStatus(StatusCodes::Installed);
        QVERIFY(writeProductDatabaseEntry(product.get()));
        // The whole object is compared, so an extra entry would fail as well.
        QCOMPARE(databaseObject(), (QJsonObject{{kLibA, QStringLiteral("/libs/A")}}));
        QVERIFY(QFileInfo(userDatabasePath()).fileName().startsWith(QLatin1Char('.')));
    }

    // A file that does not parse keeps every byte: writing would drop the other entries.
    void corruptFileIsKept()
    {
        // The text breaks off after a comma, so it looks like a database but is not valid JSON.
        const QByteArray corrupt = "{\"" + kLibB.toUtf8() + "\": \"/b\", ";
        writeFile(userDatabasePath(), corrupt);
        std::unique_ptr<ProductObject> product(makeLibrary(nullptr, kLibA, {}));
        product->setLocation(QStringLiteral("/libs/A"));
        product->setStatus(StatusCodes::Installed);
        // The product is installed and the write is forced, so only the unreadable file can be the
        // cause of the refusal.
        QVERIFY(!writeProductDatabaseEntry(product.get(), true));
        QFile file(userDatabasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), corrupt);

        // The detection leaves the location as it was.
        product->setLocation(QStringLiteral("/kept"));
        // The location was changed to a value the test never tried to write, so both clearing it
        // and setting it anew would be noticed.
        refreshContentVersion(product.get());
        QCOMPARE(product->location(), QStringLiteral("/kept"));
    }

    void heldLockIsRespected()
    {
        QDir().mkpath(QFileInfo(userDatabasePath()).absolutePath());
        // A second QLockFile on the same path is refused even within one process, so this object
        // can play another running program.
        QLockFile other(userDatabasePath() + QStringLiteral(".lock"));
        QVERIFY(other.tryLock(0));
        std::unique_ptr<ProductObject> product(makeLibrary(nullptr, kLibA, {}));
        product->setStatus(StatusCodes::Installed);
        // Waits for the lock, then gives up without touching the file.
        QVERIFY(!writeProductDatabaseEntry(product.get()));
        QVERIFY(!QFile::exists(userDatabasePath()));
    }

    // The expectations are the same for all three rows: the outcome of the migration does not
    // depend on whether the helper deletes the old files.
    void migration_data()
    {
        QTest::addColumn<int>("helperReply"); // 0: no answer
        QTest::newRow("helper deletes") << 1;
        QTest::newRow("helper fails") << 3;
        QTest::newRow("helper silent") << 0;
    }

    void migration()
    {
        QFETCH(int, helperReply);
        // With the marker already at 4 the first rebuild would do nothing, as the second call
        // further down shows.
        QSettings().remove(QLatin1String(settingskeys::databaseVersion));
        testsupport::FakeInstallHelper helper;
        helper.setReplyCode(helperReply);
        QVERIFY(helper.listen());

        const QString first = testsupport::testRoot() + QStringLiteral("/libs/first");
        const QString second = testsupport::testRoot() + QStringLiteral("/libs/second");
        writeFile(first + QStringLiteral("/Lib.kavolume"), "x");
        writeFile(second + QStringLiteral("/Lib.kavolume"), "x");
        const QString c1 = QStringLiteral("cccccccc-0000-4000-8000-000000000001");
        const QString c2 = QStringLiteral("cccccccc-0000-4000-8000-000000000002");
        const QString c3 = QStringLiteral("cccccccc-0000-4000-8000-000000000003");
        writeFile(productsDataPath() + c1 + QStringLiteral(".json"),
                  QJsonDocument(QJsonObject{{QStringLiteral("productLocation"), first}}).toJson());
        writeFile(productsDataPath() + c2 + QStringLiteral(".json"),
                  QJsonDocument(QJsonObject{{QStringLiteral("productLocation"), second}}).toJson());
        // A location that is no folder is not taken.
        writeFile(productsDataPath() + c3 + QStringLiteral(".json"),
                  QJsonDocument(QJsonObject{{QStringLiteral("productLocation"), QStringLiteral("/no/such/folder")}})
                      .toJson());

        ObjectModel products;
        ProductObject *a = makeLibrary(&products, kLibA, {c1, c2});
        ProductObject *b = makeLibrary(&products, kLibB, {c3});
        // The callbacks must fire once for the whole run, not once per product or file.
        int opened = 0;
        int closed = 0;
        rebuildOADatabase(
            &products, [&](const QString &) { ++opened; }, [&] { ++closed; });
        QCOMPARE(opened, 1);
        QCOMPARE(closed, 1);

        // Both of A's files name an existing folder, and the one for c2, the later component,
        // decides. B's only file names no folder, so B gets neither a location nor an entry.
        QCOMPARE(a->location(), second);
        QCOMPARE(int(a->status()), int(StatusCodes::Installed));
        QCOMPARE(b->location(), QString());
        QCOMPARE(databaseObject(), (QJsonObject{{kLibA, second}}));
        // Requests follow the order of products and components. The file for c3 is handed over for
        // deletion too, although its location was rejected.
        QCOMPARE(helper.requests(),
                 (QStringList{QStringLiteral("deletefile ") + productsDataPath() + c1 + QStringLiteral(".json"),
                              QStringLiteral("deletefile ") + productsDataPath() + c2 + QStringLiteral(".json"),
                              QStringLiteral("deletefile ") + productsDataPath() + c3 + QStringLiteral(".json")}));
        // The marker is written even when the helper failed or stayed silent, so the migration is
        // not tried again.
        QCOMPARE(QSettings().value(QLatin1String(settingskeys::databaseVersion)).toInt(), 4);

        // Once the marker is 4 nothing runs again.
        rebuildOADatabase(
            &products, [&](const QString &) { ++opened; }, [&] { ++closed; });
        QCOMPARE(opened, 1);
        QCOMPARE(helper.requests().size(), 3);
    }

    void deleteEntry_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("result");
        QTest::newRow("deleted") << "cccccccc-0000-4000-8000-000000000001" << true << true;
        QTest::newRow("no helper") << "cccccccc-0000-4000-8000-000000000001" << false << false;
        // The helper is listening in this row, so the refusal comes from the id and not from a
        // missing helper.
        QTest::newRow("not a GUID") << "../../etc/passwd" << true << false;
    }

    void deleteEntry()
    {
        QFETCH(QString, guid);
        QFETCH(bool, listening);
        QFETCH(bool, result);
        testsupport::FakeInstallHelper helper;
        if (listening)
            QVERIFY(helper.listen());
        QCOMPARE(deleteProductDatabaseEntry(guid), result);
        // No request may be sent at all: the id has to be refused before it becomes part of a
        // path.
        if (guid.contains(QLatin1Char('/')))
            QVERIFY(helper.requests().isEmpty());
    }

    void rebuildPlayers()
    {
        ObjectModel products;
        ProductObject *installed = makeLibrary(&products, kLibA, {}, ProductType::ZOLibrary);
        installed->setLocation(testsupport::testRoot() + QStringLiteral("/libs/A"));
        QDir().mkpath(installed->location());
        installed->setStatus(StatusCodes::Installed);
        ProductObject *absent = makeLibrary(&products, kLibB, {}, ProductType::ZOLibrary);
        absent->setLocation(testsupport::testRoot() + QStringLiteral("/libs/B"));
        absent->setStatus(StatusCodes::NotInstalled);
        QDir().mkpath(testsupport::testRoot() + QStringLiteral("/stale"));
        // This folder belongs to no product in the model, so the rebuild has to drop it.
        registerProductFolderWithPlayer(ProductType::ZOLibrary, testsupport::testRoot() + QStringLiteral("/stale"));
        QCOMPARE(playerContentFolders(ProductType::ZOLibrary).size(), 1);
        rebuildPlayerDatabase(&products);
        QCOMPARE(playerContentFolders(ProductType::ZOLibrary), QStringList{installed->location()});

        // The folder stays on disk and only the status changes, which shows that the status alone
        // is enough to take a product out.
        installed->setStatus(StatusCodes::NotInstalled);
        rebuildPlayerDatabase(&products);
        QVERIFY(playerContentFolders(ProductType::ZOLibrary).isEmpty());
    }
};

// Supplies main with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestProductDatabase)
#include "tst_productdatabase.moc"
