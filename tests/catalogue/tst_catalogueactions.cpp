// Catalogue actions of the product model: selection for bulk tasks, product-line checks,
// clipboard texts, preference files and the software update check against the test double.
#include "account/apixqj.h"
#include "base/enums.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "platform/registry.h"
#include "tests/support/fakenotifications.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/testsupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using fakeservice::FakeService;

namespace {

// The software product under test, in lower case. softwareUpdate() also passes it in upper case.
const QString kSoft = QStringLiteral("aaaaaaaa-0000-4000-8000-0000000000a1");

// One product per row of the selection table: type, status, line, hidden, user-hidden,
// drive, running task.
struct Row
{
    ProductType::Value type;
    StatusCodes::Value status;
    QString line;
    bool hidden = false;
    bool userHidden = false;
    bool busy = false;
};

} // namespace

// The selection, clipboard and link tests fill a model by hand and give it no client. Only
// softwareUpdate() talks to the service, through the shared client, and reads the uninstall key
// that initTestCase() registers.
class TestCatalogueActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Destroyed before the service, being declared after it.
    std::unique_ptr<APIXQJ> api;

    // Adds one product per row, in row order, each with one component holding one subcomponent, so
    // that there is something to select. Row numbers are therefore indexes into model.products().
    void fill(ProductModel &model, const QList<Row> &rows)
    {
        int n = 0;
        for (const Row &row : rows) {
            auto *product = new ProductObject;
            // The counter is padded to twelve digits to keep the shape of a GUID: the third row
            // ends in 000000000003.
            product->setProductID(QStringLiteral("bbbbbbbb-0000-4000-8000-%1").arg(++n, 12, 10, QLatin1Char('0')));
            product->setProductType(row.type);
            auto *component = new ComponentObject;
            component->subComponents()->add(new SubComponentObject);
            product->components()->add(component);
            product->setStatus(row.status);
            product->setProductLine(row.line);
            product->setHiddenInView(row.hidden);
            product->initUserHiddenInView(row.userHidden);
            if (row.busy)
                product->setDownloadStatus(StatusCodes::Downloading);
            product->updateSelectionSizes();
            model.products()->add(product);
        }
        // Nothing may be selected at the start, otherwise the states compared later would not come
        // from the call under test.
        QCOMPARE(enabledStates(model), QList<int>(rows.size(), 0));
    }

    // The state of each product in model order. enabled() is a number, not a flag: 0 is not
    // selected and 2 is selected.
    static QList<int> enabledStates(ProductModel &model)
    {
        QList<int> states;
        for (QObject *object : model.products()->objects())
            states.append(qobject_cast<ProductObject *>(object)->enabled());
        return states;
    }

    // The expected lists in selectAll_data() and selectLine() follow this order, and selectLine()
    // takes row 4 by index. A row added here needs a value in each of those lists.
    const QList<Row> table = {
        {ProductType::ZOLibrary, StatusCodes::NotInstalled, "A"},
        {ProductType::ZOLibrary, StatusCodes::New, "A"},
        {ProductType::KALibrary, StatusCodes::Installed, "A"},
        {ProductType::KALibrary, StatusCodes::Update, "B"},
        {ProductType::Software, StatusCodes::Installed, "B"},
        {ProductType::KALibrary, StatusCodes::Installed, "B", true},                  // hidden
        {ProductType::KALibrary, StatusCodes::Installed, "B", false, true},           // hidden by the user
        {ProductType::KALibrary, StatusCodes::NotInstalled, "A", false, false, true}, // task running
        {ProductType::ZOLibrary, StatusCodes::Shop, "A"},
    };

private slots:
    void initTestCase()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        qputenv("ORV_API_HOST", service->baseUrl().toUtf8());
        api = std::make_unique<APIXQJ>();
        QVERIFY(!api->parseDiscoveryDoc(QJsonDocument(service->discoveryDocument()).toJson()));
        // softwareUpdate() looks this path up again to write the installed version, and the update
        // check finds the version through the same entry.
        catalogue::installedStateConfig().softwareUninstallKeys.insert(
            kSoft,
            QStringLiteral(
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Test Synth_is1"));
    }

    // Install takes what is not installed or new, uninstall and move what is installed or has an
    // update, and download takes both groups. The last four rows, hidden, hidden by the user, busy
    // and Shop, are left out of each task.
    void selectAll_data()
    {
        QTest::addColumn<int>("bulkTask");
        QTest::addColumn<QList<int>>("enabled");
        QTest::newRow("install") << 0 << QList<int>{2, 2, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("download") << 1 << QList<int>{2, 2, 2, 2, 2, 0, 0, 0, 0};
        QTest::newRow("uninstall") << 2 << QList<int>{0, 0, 2, 2, 2, 0, 0, 0, 0};
        QTest::newRow("move") << 3 << QList<int>{0, 0, 2, 2, 2, 0, 0, 0, 0};
    }

    void selectAll()
    {
        QFETCH(int, bulkTask);
        QFETCH(QList<int>, enabled);
        ProductModel model(nullptr);
        fill(model, table);
        QSignalSpy changed(&model, &ProductModel::selectionChanged);
        model.selectAllProducts(true, bulkTask);
        QCOMPARE(enabledStates(model), enabled);
        // One signal for the whole call, not one per product: the download row selects five
        // products and still counts 1.
        QCOMPARE(changed.size(), 1);
        // Deselecting with the same task has to reach each product that selecting did.
        model.selectAllProducts(false, bulkTask);
        QCOMPARE(enabledStates(model), QList<int>(table.size(), 0));
    }

    void selectLine()
    {
        ProductModel model(nullptr);
        fill(model, table);
        // Line B has products that could be uninstalled, and none is selected yet.
        QVERIFY(!model.checkProductLineSelected(QStringLiteral("B"), 2));
        model.selectProductLine(QStringLiteral("B"), true, 2);
        // Rows 3 to 6 belong to line B. Rows 5 and 6 are hidden, which leaves 3 and 4; the
        // installed product of line A in row 2 stays untouched.
        QCOMPARE(enabledStates(model), (QList<int>{0, 0, 0, 2, 2, 0, 0, 0, 0}));
        QVERIFY(model.checkProductLineSelected(QStringLiteral("B"), 2));
        // For a move the unselected software product of the line does not count.
        qobject_cast<ProductObject *>(model.products()->get(4))->setEnabled(0);
        // Row 4 is the software product just deselected. It counts for an uninstall, so the line
        // is no longer fully selected, whereas the move check looks at row 3 alone.
        QVERIFY(!model.checkProductLineSelected(QStringLiteral("B"), 2));
        QVERIFY(model.checkProductLineSelected(QStringLiteral("B"), 3));
        // A line nobody takes part in counts as selected.
        QVERIFY(model.checkProductLineSelected(QStringLiteral("none"), 0));
    }

    // The drive filter narrows an uninstall but not a download. The filter stays set for both
    // calls, so the difference comes from the task alone.
    void driveFilter()
    {
        ProductModel model(nullptr);
        fill(model, {{ProductType::KALibrary, StatusCodes::Installed, "A"}});
        model.setCurrentDriveFilter(QStringLiteral("no-such-drive"));
        model.selectAllProducts(true, 2);
        QCOMPARE(enabledStates(model), QList<int>{0});
        model.selectAllProducts(true, 1);
        QCOMPARE(enabledStates(model), QList<int>{2});
    }

    // The first argument says whether software takes part, the other two set the Windows and macOS
    // choice. With the first one false the software product gets neither, although both systems
    // are asked for; with it true the product follows the two choices.
    void bramwickMode()
    {
        ProductModel model(nullptr);
        fill(model,
             {{ProductType::Software, StatusCodes::Installed, "A"},
              {ProductType::KALibrary, StatusCodes::Installed, "A"}});
        auto *soft = qobject_cast<ProductObject *>(model.products()->get(0));
        auto *lib = qobject_cast<ProductObject *>(model.products()->get(1));
        model.selectAllBramwickMode(false, true, true);
        QVERIFY(!soft->winEnabled() && !soft->macEnabled());
        QVERIFY(lib->winEnabled() && lib->macEnabled());
        model.selectAllBramwickMode(true, false, true);
        QVERIFY(!soft->winEnabled() && soft->macEnabled());
    }

    void clipboard()
    {
        ProductModel model(nullptr);
        fill(model, {{ProductType::KALibrary, StatusCodes::Installed, "A"}});
        auto *product = qobject_cast<ProductObject *>(model.products()->get(0));
        // Drops the component fill() added, which has no id and would otherwise take part in the
        // copied list.
        product->components()->resetModel();
        for (const char *id : {"cccccccc-0000-4000-8000-000000000001", "cccccccc-0000-4000-8000-000000000002"}) {
            auto *component = new ComponentObject;
            component->setCompID(QString::fromLatin1(id));
            product->components()->add(component);
        }
        model.createProductLink(product);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("oa-download://download?") + product->productID());
        model.copyProductID(product);
        QCOMPARE(QGuiApplication::clipboard()->text(), product->productID());
        model.copyCompIDs(product);
        // Each id ends in a line break, the last one too.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("cccccccc-0000-4000-8000-000000000001\ncccccccc-0000-4000-8000-000000000002\n"));
        // Without a product the clipboard keeps its text, so the ids copied before are expected
        // again.
        model.copyProductID(nullptr);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("cccccccc-0000-4000-8000-000000000001\ncccccccc-0000-4000-8000-000000000002\n"));
    }

    // With no id or several, the counter picks the tab: 0 opens the not-installed tab, 3 the new
    // one. A single id asks for one product, and if that is unknown nothing opens at all.
    void links_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("newCounter");
        QTest::addColumn<int>("notInstalledTab");
        QTest::addColumn<int>("newTab");
        const QStringList two = {QStringLiteral("bbbbbbbb-0000-4000-8000-000000000001"),
                                 QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002")};
        QTest::newRow("two ids, nothing new") << two << 0 << 1 << 0;
        QTest::newRow("two ids, new products") << two << 3 << 0 << 1;
        QTest::newRow("no id") << QStringList() << 0 << 1 << 0;
        // The counter of 3 would open the new tab if a single unknown id were treated like the
        // other rows.
        QTest::newRow("one unknown id") << QStringList{QStringLiteral("BBBBBBBB-0000-4000-8000-0000000000FF")} << 3 << 0
                                        << 0;
    }

    // The model holds no products, so no id can be found and the detail view must stay closed in
    // each row.
    void links()
    {
        QFETCH(QStringList, ids);
        QFETCH(int, newCounter);
        QFETCH(int, notInstalledTab);
        QFETCH(int, newTab);
        ProductModel model(nullptr);
        model.setNewCounter(newCounter);
        QSignalSpy notInstalled(&model, &ProductModel::openNotInstalledTab);
        QSignalSpy fresh(&model, &ProductModel::openNewTab);
        QSignalSpy detail(&model, &ProductModel::openDetailViewFromPackageDrop);
        model.openProductsFromLink(ids);
        QCOMPARE(notInstalled.size(), notInstalledTab);
        QCOMPARE(fresh.size(), newTab);
        QCOMPARE(detail.size(), 0);
    }

    // The installed version comes from the registry, the offered one from the service. An empty
    // installed text stands for a product that is not installed, an empty offered text for one
    // missing from the service's list.
    void softwareUpdate_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("toast");
        QTest::newRow("older build") << "1.2.0"
                                     << "1.3.0" << true;
        QTest::newRow("same build") << "1.3.0"
                                    << "1.3.0" << false;
        QTest::newRow("four parts") << "1.2.0.5"
                                    << "1.3.0" << false;
        QTest::newRow("not installed") << ""
                                       << "1.3.0" << false;
        QTest::newRow("not offered") << "1.2.0"
                                     << "" << false;
    }

    void softwareUpdate()
    {
        QFETCH(QString, installed);
        QFETCH(QString, offered);
        QFETCH(bool, toast);
        {
            // The inner scope releases the key before the model reads the value.
            auto key = platform::openRegistryKey(catalogue::installedStateConfig().softwareUninstallKeys.value(kSoft));
            key->setValue(QStringLiteral("DisplayVersion"), installed);
        }
        // This entry is listed in each row. Its 9.9.9 is higher than any installed version here,
        // so a check that ignored the id would show a toast in the rows that expect none.
        QJsonArray versions{QJsonObject{{QStringLiteral("Id"), QStringLiteral("aaaaaaaa-0000-4000-8000-0000000000ff")},
                                        {QStringLiteral("VersionReadable"), QStringLiteral("9.9.9")}}};
        if (!offered.isEmpty())
            versions.append(QJsonObject{{QStringLiteral("Id"), kSoft},
                                        {QStringLiteral("VersionReadable"), offered},
                                        {QStringLiteral("MinOSWin"), QStringLiteral("6.1")}});
        service->setSoftwareVersions(versions);

        // Started before the model exists, so that a toast of the first check is already caught
        // here.
        testsupport::FakeNotifications notifications;
        QString error;
        QVERIFY2(notifications.start(&error), qPrintable(error));
        ProductModel model(api.get());
        QSignalSpy dismissed(&model, &ProductModel::updateNotificationDismissed);
        // The id is given in upper case while the service's list and the uninstall key hold it in
        // lower case, so the match must ignore case.
        model.checkSoftwareUpdates(kSoft.toUpper());
        if (toast) {
            QTRY_COMPARE_WITH_TIMEOUT(notifications.shown().size(), 1, 5000);
            QCOMPARE(notifications.shown().first().summary, QStringLiteral("Updates available"));
            QCOMPARE(notifications.shown().first().body, QStringLiteral("Click here to open Orvane Raduziver"));
            // The toast goes out once per run: a second update finds it shown already.
            model.checkSoftwareUpdates(kSoft);
            // A check that shows nothing reports updateNotificationDismissed. Only after this
            // signal does the unchanged count of one toast prove anything.
            QTRY_COMPARE_WITH_TIMEOUT(dismissed.size(), 1, 5000);
            QCOMPARE(notifications.shown().size(), 1);
        } else {
            // Waits for the end of the check first. An empty list would otherwise also pass when
            // the reply simply had not come yet.
            QTRY_COMPARE_WITH_TIMEOUT(dismissed.size(), 1, 5000);
            QVERIFY(notifications.shown().isEmpty());
        }
    }
};

// The clipboard needs a QGuiApplication, so the guiless main would not do here.
QTEST_MAIN(TestCatalogueActions)
#include "tst_catalogueactions.moc"
