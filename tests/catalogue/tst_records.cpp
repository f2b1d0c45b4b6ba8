/*
 * Checks the product, component and sub-component records: defaults, view status, how a selection
 * spreads, and the sizes and file lists that follow from it. Tree builds a small product and
 * connects its sub-components to ProductObject::updateSelectionSizes, so a change at the bottom is
 * worked out again further up. In the other direction, setEnabled() on a product or component
 * reaches the sub-components that can be selected. Stored settings are shared between tests, so
 * init() clears them before each one, and main() names the application before the tests run.
 */
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/texthelpers.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

// A product built by hand: components of sub-components wired as the catalogue wires them.
struct Tree
{
    // The tree deletes the product at the end of the test. Don't copy a Tree, since both copies
    // would delete the same product.
    ProductObject *product = new ProductObject;
    ~Tree() { delete product; }

    ComponentObject *component(int kind = 2)
    {
        auto *component = new ComponentObject;
        component->setKind(kind);
        product->components()->add(component);
        return component;
    }
    SubComponentObject *sub(ComponentObject *component, const QString &name, bool owned = true, qint64 bytes = 1024)
    {
        auto *sub = new SubComponentObject;
        sub->setName(name);
        sub->setOwned(owned);
        sub->setDownloadBytes(bytes);
        // Twice the download size, so a mix-up of the two shows in the totals: 1024 bytes to
        // fetch, 2048 on disk by default.
        sub->setInstalledBytes(bytes * 2);
        // Without this connection, switching a single sub-component would not make the product
        // work out its totals again.
        QObject::connect(sub, &SubComponentObject::enabledChanged, product, &ProductObject::updateSelectionSizes);
        component->subComponents()->add(sub);
        return sub;
    }
};

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void defaults();
    void viewStatus_data();
    void viewStatus();
    void productSelectionPropagates();
    void componentSelection();
    void requiredGroupsFollowSelection();
    void kalrionUpdateSkipsPresentFiles();
    void sizesByStatus_data();
    void sizesByStatus();
    void hiddenProductsSetting();
    void preferenceFiles();
    void taskPointerIsGuarded();
};

void TestRecords::defaults()
{
    ComponentObject component;
    QCOMPARE(component.requiredOSVersion(), QStringLiteral("10.0.17763"));
    QCOMPARE(component.requiredOSVersionPretty(), QStringLiteral("1809"));
    QCOMPARE(component.kind(), 2);
    QCOMPARE(component.versionNumber(), -1);
    QVERIFY(!component.isLatestBuild());

    SubComponentObject sub;
    QCOMPARE(sub.contentVersion(), 1);
    QCOMPARE(sub.installedContentVersion(), 1);
    QSignalSpy size(&sub, &SubComponentObject::sizeDownloadChanged);
    sub.setDownloadBytes(0);
    QCOMPARE(sub.sizeDownload(), formatDataSize(0));
    QCOMPARE(size.count(), 1);

    ProductObject product;
    QCOMPARE(product.productType(), ProductType::Software);
    QVERIFY(product.winEnabled() && product.macEnabled());
    // Subtracting the offset removes the inherited properties and leaves those ProductObject
    // declares itself. Adding or removing one means changing this number.
    QCOMPARE(product.metaObject()->propertyCount() - product.metaObject()->propertyOffset(), 41);
    product.updateSelectionSizes();
    // With no components nothing is left unselected, so the pass reports 2, the value for all, and
    // not 0.
    QCOMPARE(product.enabled(), 2);
    QCOMPARE(product.selectionSizeDownload(), formatDataSize(0));

    // setInstallFiles is ignored while a download is active.
    component.setInstallFiles({"a"});
    component.setDownloadActive(true);
    component.setInstallFiles({"b"});
    QCOMPARE(component.installFiles(), QStringList{"a"});
}

void TestRecords::viewStatus_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("fully");
    QTest::addColumn<int>("view");
    QTest::newRow("update") << int(ProductType::KALibrary) << int(StatusCodes::Update) << true
                            << int(StatusCodes::Installed);
    QTest::newRow("new") << int(ProductType::KALibrary) << int(StatusCodes::New) << false
                         << int(StatusCodes::NotInstalled);
    // A library that is installed but not complete still shows as NotInstalled; once complete it
    // gets Null. Software gets Null even with the flag false.
    QTest::newRow("partly installed library")
        << int(ProductType::KALibrary) << int(StatusCodes::Installed) << false << int(StatusCodes::NotInstalled);
    QTest::newRow("fully installed library")
        << int(ProductType::KALibrary) << int(StatusCodes::Installed) << true << int(StatusCodes::Null);
    QTest::newRow("software") << int(ProductType::Software) << int(StatusCodes::Installed) << false
                              << int(StatusCodes::Null);
}

void TestRecords::viewStatus()
{
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(bool, fully);
    QFETCH(int, view);
    ProductObject product;
    // Type and flag go in before the status, since setStatus() derives the view status from them,
    // and before the spies, so the counts come from the two setStatus() calls.
    product.setProductType(ProductType::Value(type));
    product.setFullyInstalled(fully);
    QSignalSpy statusSpy(&product, &ProductObject::statusChanged);
    QSignalSpy viewSpy(&product, &ProductObject::viewStatusChanged);
    product.setStatus(StatusCodes::Value(status));
    product.setStatus(StatusCodes::Value(status));
    QCOMPARE(int(product.viewStatus()), view);
    QCOMPARE(statusSpy.count(), 1);
    QCOMPARE(viewSpy.count(), 2); // re-derived and announced on every call
}

void TestRecords::productSelectionPropagates()
{
    Tree t;
    t.product->setProductType(ProductType::ZOLibrary);
    ComponentObject *a = t.component();
    SubComponentObject *a1 = t.sub(a, "A1");
    SubComponentObject *a2 = t.sub(a, "A2");
    SubComponentObject *installed = t.sub(a, "A3");
    installed->setInstalled(true);
    ComponentObject *b = t.component();
    SubComponentObject *notOwned = t.sub(b, "B1", false);

    QSignalSpy enabled(t.product, &ProductObject::enabledChanged);
    // The request for all reaches A1 and A2 but passes over A3, which is installed, and B1, which
    // is not owned.
    t.product->setEnabled(2);
    QVERIFY(a1->enabled() && a2->enabled());
    QVERIFY(!installed->enabled() && !notOwned->enabled());
    // What was written is not what the selection pass finds: one component is partly
    // selected, one not at all.
    QCOMPARE(a->enabled(), 1);
    QCOMPARE(b->enabled(), 0);
    QCOMPARE(t.product->enabled(), 1);
    QCOMPARE(a->selectedDownloadBytes(), 2048);
    QCOMPARE(t.product->selectionSizeDownload(), formatDataSize(2048));
    const int afterFirst = int(enabled.count());
    t.product->setEnabled(2);
    QVERIFY(enabled.count() > afterFirst); // every write is announced

    t.product->setEnabled(0);
    QVERIFY(!a1->enabled() && !a2->enabled());
    QCOMPARE(t.product->enabled(), 0);
    QCOMPARE(a->updateFiles(), QStringList());
}

void TestRecords::componentSelection()
{
    Tree t;
    t.product->setProductType(ProductType::ZOLibrary);
    ComponentObject *c = t.component();
    SubComponentObject *s1 = t.sub(c, "S1");
    t.sub(c, "S2");
    SubComponentObject *s3 = t.sub(c, "S3", false);
    s1->setTorrentFiles({"s1.z"});
    s1->setInstalledFileNames({"s1.zovolume"});
    s3->setTorrentFiles({"s3.z"});
    s3->setInstalledFileNames({"s3.zovolume"});

    QSignalSpy spy(c, &ComponentObject::enabledChanged);
    // S3 is not owned and stays off, so the 2 written here settles at 1. Writing 1 afterwards is
    // then no change and stays silent.
    c->setEnabled(2);
    QVERIFY(!s3->enabled());
    QCOMPARE(c->enabled(), 1);
    spy.clear();
    c->setEnabled(1);
    QCOMPARE(spy.count(), 0); // unchanged value

    s1->setEnabled(false);
    QCOMPARE(c->enabled(), 1); // one of three
    // Both lists name the files of the sub-components left out: S1, now switched off, and S3. S2
    // is selected and adds nothing.
    QCOMPARE(c->updateFiles(), (QStringList{"s1.z", "s3.z"}));
    QCOMPARE(c->installFiles(), (QStringList{"s1.zovolume", "s3.zovolume"}));
    // In productSelectionPropagates the product fell to 1 because one component had no selection
    // at all; here the lone component is at 1.
    QCOMPARE(t.product->enabled(), 2); // a partly selected component does not clear "all"
}

void TestRecords::requiredGroupsFollowSelection()
{
    Tree t;
    t.product->setProductType(ProductType::KALibrary);
    ComponentObject *c = t.component();
    SubComponentObject *full = t.sub(c, "Full");
    SubComponentObject *other = t.sub(c, "Other");
    // Full and Patches stay in the default group, Other and Other Patches share group 1. A
    // required sub-component follows the selection within its own group.
    other->setRequiredGroup(1);
    SubComponentObject *patches0 = t.sub(c, "Patches");
    patches0->setRequired(true);
    SubComponentObject *patches1 = t.sub(c, "Other Patches");
    patches1->setRequired(true);
    patches1->setRequiredGroup(1);

    full->setEnabled(true);
    QVERIFY(patches0->enabled());
    QVERIFY(!patches1->enabled());
    other->setEnabled(true);
    QVERIFY(patches1->enabled());
    // Turning Full off takes Patches with it, while Other still holds the patches of group 1.
    full->setEnabled(false);
    QVERIFY(!patches0->enabled());
    QVERIFY(patches1->enabled());
}

void TestRecords::kalrionUpdateSkipsPresentFiles()
{
    QTemporaryDir folder;
    // The file is left empty: being present under its name is enough for it to be skipped.
    QFile present(folder.filePath("Str Standard_Update02.kavolume"));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.close();

    Tree t;
    t.product->setProductType(ProductType::KALibrary);
    t.product->setLocation(folder.path());
    ComponentObject *c = t.component(2);
    SubComponentObject *s = t.sub(c, "Standard");
    s->setInstalled(true);
    s->setInstalledFileNamesUpdate({"Str Standard_Update02.kavolume", "Str Standard_Update03.kavolume"});
    s->setUpdateDownloadBytes(100);
    s->setUpdateInstalledBytes(300);
    t.product->setStatus(StatusCodes::Update);

    QCOMPARE(c->selectedDownloadBytes(), 100); // only the missing file
    // These lists name what is left out, so they hold the present Update02 and not the missing
    // Update03. One .kavolume file corresponds to two download files, .x and .y.
    QCOMPARE(c->updateFiles(), (QStringList{"Str Standard_Update02.x", "Str Standard_Update02.y"}));
    QCOMPARE(c->installFiles(), QStringList{"Str Standard_Update02.kavolume"});
    QCOMPARE(t.product->sizeDownload(), formatDataSize(100));
    QCOMPARE(c->installedFiles(), (QStringList{"Str Standard_Update02.kavolume", "Str Standard_Update03.kavolume"}));
}

void TestRecords::sizesByStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("download");
    QTest::addColumn<qint64>("installedSize");
    QTest::addColumn<qint64>("internal");
    // Two sub-components of 1024/2048 bytes with updates of 10/20; the first is installed
    // and owned, the second neither.
    QTest::newRow("installed") << int(StatusCodes::Installed) << qint64(2 * 1034) << qint64(2048) << qint64(2048);
    QTest::newRow("shop") << int(StatusCodes::Shop) << qint64(2 * 1034) << qint64(2 * 2068) << qint64(2 * 2068);
    // An update costs its own bytes, 10 and 20, for the installed sub-component, while the
    // internal size stays at the full 2048.
    QTest::newRow("update") << int(StatusCodes::Update) << qint64(10) << qint64(20) << qint64(2048);
    QTest::newRow("not installed") << int(StatusCodes::NotInstalled) << qint64(1034) << qint64(2068) << qint64(2068);
}

void TestRecords::sizesByStatus()
{
    QFETCH(int, status);
    QFETCH(qint64, download);
    QFETCH(qint64, installedSize);
    QFETCH(qint64, internal);
    Tree t;
    t.product->setProductType(ProductType::ZOLibrary);
    ComponentObject *c = t.component();
    SubComponentObject *a = t.sub(c, "A");
    SubComponentObject *b = t.sub(c, "B", false);
    for (SubComponentObject *s : {a, b}) {
        s->setUpdateDownloadBytes(10);
        s->setUpdateInstalledBytes(20);
    }
    a->setInstalled(true);
    // The status goes last, as it decides which sub-components and which of their bytes enter the
    // sizes.
    t.product->setStatus(StatusCodes::Value(status));
    QCOMPARE(t.product->sizeDownload(), formatDataSize(download));
    QCOMPARE(t.product->sizeInstalled(), formatDataSize(installedSize));
    QCOMPARE(t.product->internalSizeInstalled(), internal);
}

void TestRecords::hiddenProductsSetting()
{
    const QString key = QStringLiteral("hiddenProducts");
    // The doubled entry shows two rules: hiding a listed product adds nothing, and showing it
    // again removes both copies of its ID.
    QSettings().setValue(key, QStringList{"x", "p", "p"});
    ProductObject product;
    product.setProductID("p");
    product.setUserHiddenInView(true);
    QCOMPARE(QSettings().value(key).toStringList(), (QStringList{"x", "p", "p"})); // already listed
    product.setUserHiddenInView(false);
    QCOMPARE(QSettings().value(key).toStringList(), QStringList{"x"});
    product.setUserHiddenInView(true);
    QCOMPARE(QSettings().value(key).toStringList(), (QStringList{"x", "p"}));
    // This sets the state without writing it, so p stays in the stored list although false is
    // passed.
    product.initUserHiddenInView(false);
    QCOMPARE(QSettings().value(key).toStringList(), (QStringList{"x", "p"}));
}

void TestRecords::preferenceFiles()
{
    ProductObject product;
    product.setProductID("00000000-0000-4000-8000-000000000000");
    QVERIFY(product.preferenceFiles().isEmpty());
    const auto &table = catalogue::config().preferenceFileNames;
    // The first entry is taken so that the test doesn't depend on a particular ID. The table must
    // not be empty, since constFirst() needs an element.
    const QString guid = table.keys().constFirst();
    product.setProductID(guid);
    const QStringList files = product.preferenceFiles();
    QCOMPARE(files.size(), table.value(guid).size());
    QVERIFY(files.constFirst().endsWith(QLatin1Char('/') + table.value(guid).constFirst() + QStringLiteral(".ini")));
    // The path must not contain the application name, and the check can catch that because main()
    // sets this very name.
    QVERIFY(!files.constFirst().contains(QStringLiteral("Orvane Raduziver")));
}

void TestRecords::taskPointerIsGuarded()
{
    ProductObject product;
    ComponentObject component;
    auto *task = new QObject;
    product.setDownloadInfo(task);
    component.setDownloadInfo(task);
    QCOMPARE(product.downloadInfo(), task);
    // Neither record owns the task. Once it is deleted elsewhere, both must return null and not a
    // dangling pointer.
    delete task;
    QCOMPARE(product.downloadInfo(), nullptr);
    QCOMPARE(component.downloadInfo(), nullptr);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // QSettings() without arguments finds its storage through these two names, so they are set
    // before the tests run. They also decide what init() clears.
    app.setOrganizationName(QStringLiteral("XQJ"));
    app.setApplicationName(QStringLiteral("Orvane Raduziver"));
    TestRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_records.moc"
