/*
 * Checks how a list of products becomes the rows of a grid, and when those rows are rebuilt. A
 * typical test fills an ObjectModel, attaches it to a ProductProxyModel, sets filters, order or
 * row width, and then calls updateModel() to rebuild at once or lets the event loop do it. The
 * rows are read back as text through layout() or shown(). Two signals tell the outcomes apart:
 * modelReset on the inner row model when the rows changed, rowsKept on the proxy when they came
 * out the same. The timing tests count these signals, so it matters exactly where they let events
 * run.
 */
#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "base/enums.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodelrow.h"
#include "catalogue/productobject.h"
#include "catalogue/productproxymodel.h"
#include "tests/support/testsupport.h"

// The product grid's rows: filters, order, rows cut per product line, debounce.
class TestProductProxyModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rows_data();
    void rows();
    void filters_data();
    void filters();
    void sortOrder_data();
    void sortOrder();
    void search_data();
    void search();
    void productChangesAreSeen();
    void sameRowsAreKept();
    void nullSourceLeavesRows();
    void searchIsDebounced();
    void itemsPerRowIsDebounced();
    void sourceDataChangeRebuilds();
    void longRebuildInPasses();
    void oldRowsLiveUntilTheEventIsOver();
    void underModelTester();
};

namespace {

// The status comes last: the view status is derived from the type and the installed state.
ProductObject *product(const QString &name, const QString &line, StatusCodes::Value status = StatusCodes::NotInstalled,
                       ProductType::Value type = ProductType::KALibrary, bool fullyInstalled = false)
{
    // The object gets no parent. Tests pass it to ObjectModel::add() and delete it themselves only
    // after replace() or take() has handed it back.
    auto *p = new ProductObject;
    p->setName(name);
    p->setProductLine(line);
    p->setProductType(type);
    p->setFullyInstalled(fullyInstalled);
    p->setStatus(status);
    return p;
}

// "line: a b c | line: d" for the rows of the grid.
QString layout(const ProductProxyModel &proxy)
{
    // Row borders and product lines are part of the text, so a product in the wrong row fails even
    // when the overall order is right.
    QStringList rows;
    for (QObject *object : proxy.proxyModel()->objects()) {
        auto *row = qobject_cast<ProductModelRow *>(object);
        QStringList names;
        for (ProductObject *p : row->products())
            names.append(p->name());
        rows.append(row->productLine() + QStringLiteral(": ") + names.join(QLatin1Char(' ')));
    }
    return rows.join(QStringLiteral(" | "));
}

QString shown(const ProductProxyModel &proxy)
{
    // Flattens the rows, so filter and order tests don't depend on the row width. Products are
    // still grouped by line: a Brass product comes before a Strings product that was added
    // earlier.
    QStringList names;
    for (QObject *object : proxy.proxyModel()->objects())
        for (ProductObject *p : qobject_cast<ProductModelRow *>(object)->products())
            names.append(p->name());
    return names.join(QLatin1Char(' '));
}

} // namespace

void TestProductProxyModel::initTestCase()
{
    testsupport::resetTestRoot();
}

void TestProductProxyModel::rows_data()
{
    QTest::addColumn<QStringList>("lines"); // one entry per product, in list order
    QTest::addColumn<int>("itemsPerRow");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QString>("expected");

    const QStringList seven(7, QStringLiteral("A"));
    // Seven products cut by three give rows of 3, 3 and 1; the last row is short, not padded.
    QTest::newRow("7 by 3") << seven << 3 << QStringList() << "A: p0 p1 p2 | A: p3 p4 p5 | A: p6";
    // A width below one leaves no room for a product, so 0 and -4 both act as 1 and two products
    // make two rows.
    QTest::newRow("0 is 1") << QStringList{"A", "A"} << 0 << QStringList() << "A: p0 | A: p1";
    QTest::newRow("negative is 1") << QStringList{"A", "A"} << -4 << QStringList() << "A: p0 | A: p1";
    // Products are gathered by line before the cut: p0 and p2 share the A row although p1 of line
    // B stands between them in the list. The A row then ends at two products, since a row holds
    // one line.
    QTest::newRow("new line starts a row")
        << QStringList{"A", "B", "A", "B", "B"} << 3 << QStringList() << "A: p0 p2 | B: p1 p3 p4";
    // Listed lines follow the category list and not the product list, so C comes before A. B and D
    // are unlisted and go after them.
    QTest::newRow("listed lines first") << QStringList{"A", "B", "C", "D"} << 4 << QStringList{"C", "A"}
                                        << "C: p2 | A: p0 | B: p1 | D: p3";
    // Category x has no products and makes no row. The other lines compare with case, so the
    // capital B comes before a and b.
    QTest::newRow("unlisted lines by text")
        << QStringList{"b", "B", "a"} << 2 << QStringList{"x"} << "B: p1 | a: p2 | b: p0";
    QTest::newRow("nothing") << QStringList() << 3 << QStringList() << "";
}

void TestProductProxyModel::rows()
{
    QFETCH(QStringList, lines);
    QFETCH(int, itemsPerRow);
    QFETCH(QStringList, categories);
    QFETCH(QString, expected);
    ObjectModel model;
    for (int i = 0; i < lines.size(); ++i)
        model.add(product(QStringLiteral("p%1").arg(i), lines.at(i)));
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setItemsPerRow(itemsPerRow);
    proxy.setProductCategories(categories);
    proxy.setSortProperty(QStringLiteral("name"));
    proxy.updateModel();
    QCOMPARE(layout(proxy), expected);
}

// Each row sets a few properties by name and leaves the others at their defaults. The product
// named hidden has hiddenInView set and is in none of the results, whatever the filter.
void TestProductProxyModel::filters_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("expected");

    using M = QVariantMap;
    // "Brass" sorts before "Strings".
    QTest::newRow("all") << M() << "update installed new notinst userhidden running software vks softinst";
    // The search text is trimmed and compared without case, so INST with blanks around it finds
    // three names.
    QTest::newRow("search name") << M{{"searchText", "  INST "}} << "installed notinst softinst";
    QTest::newRow("search line") << M{{"searchText", "brass"}} << "update";
    QTest::newRow("search tag") << M{{"searchText", "legato"}} << "new";
    // This text is a placeholder that filters() replaces, as the drive depends on where the test
    // root lies.
    QTest::newRow("drive") << M{{"driveFilter", "drive of the test root"}} << "installed";
    QTest::newRow("tab installed shows updates")
        << M{{"statusFilter", int(StatusCodes::Installed)}} << "update installed softinst";
    QTest::newRow("tab update") << M{{"statusFilter", int(StatusCodes::Update)}} << "update";
    // The product new shows here as well as on its own tab. userhidden is left out until
    // hiddenFilter is set, yet the bulk install and download rows list it without that filter.
    QTest::newRow("tab not installed hides user-hidden")
        << M{{"statusFilter", int(StatusCodes::NotInstalled)}} << "new notinst running software vks";
    QTest::newRow("tab not installed with hidden shown")
        << M{{"statusFilter", int(StatusCodes::NotInstalled)}, {"hiddenFilter", true}}
        << "new notinst userhidden running software vks";
    QTest::newRow("tab new") << M{{"statusFilter", int(StatusCodes::New)}} << "new";
    // running has the same status as notinst but is downloading, which takes it out of the bulk
    // install and download lists.
    QTest::newRow("bulk install") << M{{"bulkFilter", 0}} << "new notinst userhidden software vks";
    QTest::newRow("bulk download") << M{{"bulkFilter", 1}}
                                   << "update installed new notinst userhidden software vks softinst";
    QTest::newRow("bulk uninstall") << M{{"bulkFilter", 2}} << "update installed softinst";
    // softinst can be uninstalled in bulk but not moved or copied, unlike the libraries update and
    // installed.
    QTest::newRow("bulk move") << M{{"bulkFilter", 3}} << "update installed";
    QTest::newRow("bulk copy") << M{{"bulkFilter", 4}} << "update installed";
}

void TestProductProxyModel::filters()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, expected);
    ObjectModel model;
    ProductObject *installed = product("installed", "Strings", StatusCodes::Installed, ProductType::KALibrary, true);
    installed->setLocation(testsupport::testRoot());
    ProductObject *update = product("update", "Brass", StatusCodes::Update);
    ProductObject *fresh = product("new", "Strings", StatusCodes::New);
    fresh->setTags({QStringLiteral("Legato")});
    ProductObject *userHidden = product("userhidden", "Strings");
    userHidden->initUserHiddenInView(true);
    ProductObject *hidden = product("hidden", "Strings", StatusCodes::Installed);
    hidden->setHiddenInView(true);
    ProductObject *running = product("running", "Strings");
    running->setDownloadStatus(StatusCodes::Downloading);
    for (ProductObject *p : {installed, update, fresh, product("notinst", "Strings"), userHidden, hidden, running,
                             product("software", "Strings", StatusCodes::NotInstalled, ProductType::Software),
                             product("vks", "Strings", StatusCodes::NotInstalled, ProductType::XQJVKS),
                             product("softinst", "Strings", StatusCodes::Installed, ProductType::Software, true)})
        model.add(p);
    // The drive row needs a real value: an empty drive could not tell this product from those
    // without a location.
    QVERIFY(!installed->drive().isEmpty());
    if (settings.contains(QStringLiteral("driveFilter")))
        settings.insert(QStringLiteral("driveFilter"), installed->drive());
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortProperty(QString()); // every product compares equal: list order
    // setProperty() returns false for a name that is not a declared property, so a misspelt key
    // fails here instead of leaving the filter unset.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        QVERIFY(proxy.setProperty(it.key().toUtf8().constData(), it.value()));
    proxy.updateModel();
    QCOMPARE(shown(proxy), expected);
}

void TestProductProxyModel::sortOrder_data()
{
    QTest::addColumn<QString>("sortProperty");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("expected");
    // Alpha is added last but comes first: names that differ just in case are not a tie, and the
    // capital sorts before the small letter.
    QTest::newRow("name") << "name" << false << "Alpha alpha beta";
    QTest::newRow("name descending") << "name" << true << "beta alpha Alpha";
    QTest::newRow("sortID keeps ties in list order") << "sortID" << false << "beta alpha Alpha";
    // alpha and Alpha both have 5, beta has 1. Descending swaps the groups but not the order
    // inside the tie; reversing the ascending list would wrongly give "Alpha alpha beta".
    QTest::newRow("sortID descending keeps ties in list order") << "sortID" << true << "alpha Alpha beta";
}

void TestProductProxyModel::sortOrder()
{
    QFETCH(QString, sortProperty);
    QFETCH(bool, descending);
    QFETCH(QString, expected);
    ObjectModel model;
    ProductObject *a = product("alpha", "L");
    a->setSortID(5);
    ProductObject *b = product("beta", "L");
    b->setSortID(1);
    ProductObject *c = product("Alpha", "L");
    c->setSortID(5);
    for (ProductObject *p : {a, b, c})
        model.add(p);
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setItemsPerRow(10);
    proxy.setSortProperty(sortProperty);
    proxy.setDescendingOrder(descending);
    proxy.updateModel();
    QCOMPARE(shown(proxy), expected);
}

void TestProductProxyModel::search_data()
{
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("case of accented letters") << QString::fromUtf8("ÉTUDE") << QString::fromUtf8("étude");
    // The last capital sigma has to match the final form ς, while lowercasing that letter on its
    // own gives σ. Both forms must therefore compare as equal.
    QTest::newRow("final sigma") << QString::fromUtf8("ΣΟΦΟΣ") << QString::fromUtf8("σοφος");
    QTest::newRow("tag") << QString::fromUtf8("ppp") << "alpha";
    QTest::newRow("name and line not joined") << "hab"
                                              << "";
    QTest::newRow("line and tag not joined") << "ep"
                                             << "";
    QTest::newRow("line") << "keys"
                          << "alpha";
    // The name alpha ends in a, yet a followed by a zero character finds nothing: the end of a
    // text can't be matched as if it were a character.
    QTest::newRow("a zero character") << QStringLiteral("a") + QChar(0) << "";
    // The letter is in the name and in the tag Ha, but the product is listed once.
    QTest::newRow("in several texts of one product") << "a"
                                                     << "alpha";
}

void TestProductProxyModel::search()
{
    QFETCH(QString, searchText);
    QFETCH(QString, expected);
    ObjectModel model;
    ProductObject *alpha = product("alpha", "Keys");
    alpha->setTags({QStringLiteral("Pppz"), QStringLiteral("Ha")});
    model.add(alpha);
    model.add(product(QString::fromUtf8("étude"), "Bells"));
    model.add(product(QString::fromUtf8("σοφος"), "Bells"));
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortProperty(QString());
    proxy.setItemsPerRow(10);
    proxy.setSearchText(searchText);
    proxy.updateModel();
    QCOMPARE(shown(proxy), expected);
}

void TestProductProxyModel::productChangesAreSeen()
{
    // The proxy keeps what it read of the products between rebuilds: a product's change
    // must still show at the next one.
    ObjectModel model;
    ProductObject *a = product("alpha", "L");
    ProductObject *b = product("beta", "L");
    a->setSortID(1);
    b->setSortID(2);
    model.add(a);
    model.add(b);
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setItemsPerRow(10);
    proxy.setSortProperty(QStringLiteral("sortID"));
    // Both names contain an a, so at first the sort ID alone decides the order.
    proxy.setSearchText(QStringLiteral("a"));
    proxy.updateModel();
    QCOMPARE(shown(proxy), QStringLiteral("alpha beta"));

    b->setSortID(0);
    proxy.updateModel();
    QCOMPARE(shown(proxy), QStringLiteral("beta alpha"));
    // Neither omicron nor its line L has an a, so the product drops out. The tag Harp brings it
    // back below, in front because its sort ID is still 0.
    b->setName(QStringLiteral("omicron"));
    proxy.updateModel();
    QCOMPARE(shown(proxy), QStringLiteral("alpha"));
    b->setTags({QStringLiteral("Harp")});
    proxy.updateModel();
    QCOMPARE(shown(proxy), QStringLiteral("omicron alpha"));
    b->setProductLine(QStringLiteral("Brass"));
    b->setTags({});
    proxy.setSearchText(QStringLiteral("brass"));
    proxy.updateModel();
    QCOMPARE(shown(proxy), QStringLiteral("omicron"));

    // A product replaced in the list is read anew.
    ProductObject *c = product("cello", "Brass");
    // replace() returns the old product, which the test then deletes. What the proxy kept for it
    // must not be used again.
    delete model.replace(c, 1);
    proxy.updateModel();
    QCOMPARE(shown(proxy), QStringLiteral("cello"));
}

void TestProductProxyModel::sameRowsAreKept()
{
    ObjectModel model;
    for (int i = 0; i < 5; ++i)
        model.add(product(QStringLiteral("p%1").arg(i), "L"));
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setItemsPerRow(2);
    proxy.updateModel();
    // The pointers are compared later, since equal text would not show whether the row objects
    // were made anew.
    const QList<QObject *> rows = proxy.proxyModel()->objects();
    QSignalSpy resets(proxy.proxyModel(), &QAbstractItemModel::modelReset);
    QSignalSpy kept(&proxy, &ProductProxyModel::rowsKept);
    proxy.updateModel();
    // The search ignores case, so P matches p0 to p4 and the changed filter gives the same rows.
    // It counts as kept, not as a reset.
    proxy.setSearchText(QStringLiteral("P"));
    proxy.updateModel();
    QCOMPARE(resets.size(), 0);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(proxy.proxyModel()->objects(), rows);

    proxy.setSearchText(QStringLiteral("p4"));
    proxy.updateModel();
    QCOMPARE(resets.size(), 1);
    QCOMPARE(layout(proxy), QStringLiteral("L: p4"));
}

void TestProductProxyModel::nullSourceLeavesRows()
{
    ObjectModel model;
    model.add(product("a", "L"));
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.updateModel();
    QCOMPARE(layout(proxy), QStringLiteral("L: a"));
    // Without a source a rebuild leaves the grid as it is instead of clearing it. The model is
    // still alive here, and so is the product the row points to.
    proxy.setSourceModel(nullptr);
    proxy.updateModel();
    QCOMPARE(layout(proxy), QStringLiteral("L: a"));
}

void TestProductProxyModel::searchIsDebounced()
{
    ObjectModel model;
    model.add(product("abc", "L"));
    model.add(product("xyz", "L"));
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.updateModel();
    QSignalSpy rebuilds(proxy.proxyModel(), &QAbstractItemModel::modelReset);
    // The three changes come without a return to the event loop, so no timer can fire between them
    // and one rebuild with the last text is expected.
    proxy.setSearchText(QStringLiteral("a"));
    proxy.setSearchText(QStringLiteral("ab"));
    proxy.setSearchText(QStringLiteral("abc"));
    QCOMPARE(rebuilds.size(), 0);
    QTRY_COMPARE(rebuilds.size(), 1);
    QCOMPARE(shown(proxy), QStringLiteral("abc"));
    // Twice the delay gives a second rebuild time to show up if an earlier change had left its own
    // timer running.
    QTest::qWait(2 * ProductProxyModel::DebounceMs);
    QCOMPARE(rebuilds.size(), 1);
}

void TestProductProxyModel::itemsPerRowIsDebounced()
{
    ObjectModel model;
    for (int i = 0; i < 4; ++i)
        model.add(product(QStringLiteral("p%1").arg(i), "L"));
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.updateModel();
    QSignalSpy rebuilds(proxy.proxyModel(), &QAbstractItemModel::modelReset);
    // The width 3 is overtaken before the delay ends: four products give two rows of 2, not 3 and
    // 1.
    proxy.setItemsPerRow(3);
    proxy.setItemsPerRow(2);
    QCOMPARE(rebuilds.size(), 0);
    QTRY_COMPARE(rebuilds.size(), 1);
    QCOMPARE(layout(proxy), QStringLiteral("L: p0 p1 | L: p2 p3"));
    // Filters other than search and width rebuild in the next pass of the event loop, once
    // for all changes of a pass; categories alone do not.
    proxy.setProductCategories({QStringLiteral("L")});
    QCoreApplication::processEvents();
    QCOMPARE(rebuilds.size(), 1);
    // None of the four products is installed, so this filter empties the grid and the rebuild
    // shows as a reset, not as kept rows.
    proxy.setStatusFilter(StatusCodes::Installed);
    proxy.setHiddenFilter(true);
    // This request joins those the two filters made: the count goes from 1 to 2, and the further
    // pass of events adds nothing.
    proxy.scheduleUpdate();
    QCOMPARE(rebuilds.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(rebuilds.size(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(rebuilds.size(), 2);
}

void TestProductProxyModel::sourceDataChangeRebuilds()
{
    ObjectModel first;
    ProductObject *p = product("a", "L");
    first.add(p);
    ProductProxyModel proxy;
    QSignalSpy rebuilds(proxy.proxyModel(), &QAbstractItemModel::modelReset);
    proxy.setSourceModel(&first);
    // This change comes before the connection exists and is lost. The pass that follows builds no
    // rows either, so setting a source does not fill the grid by itself.
    first.internalChange(p);
    QCoreApplication::processEvents();
    QCOMPARE(rebuilds.size(), 0); // the source is connected from the event loop
    first.internalChange(p);
    QCoreApplication::processEvents();
    QCOMPARE(rebuilds.size(), 1);
    QCOMPARE(shown(proxy), QStringLiteral("a"));
    p->setHiddenInView(true);
    first.internalChange(p);
    QCoreApplication::processEvents();
    QCOMPARE(rebuilds.size(), 2);
    QCOMPARE(shown(proxy), QString());

    // A replaced source no longer rebuilds the rows.
    ObjectModel second;
    proxy.setSourceModel(&second);
    // The connection to a new source is made in this pass, so the switch is complete before the
    // first model changes again.
    QCoreApplication::processEvents();
    p->setHiddenInView(false);
    first.internalChange(p);
    QCoreApplication::processEvents();
    QCOMPARE(rebuilds.size(), 2);
}

// A long rebuild goes on over several passes of the event loop and ends with the rows of a
// rebuild at once; a product taken from the list and deleted between its passes is never shown.
void TestProductProxyModel::longRebuildInPasses()
{
    ObjectModel model;
    for (const QString &name : {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")})
        model.add(product(name, QStringLiteral("L")));
    ProductProxyModel proxy;
    proxy.setItemsPerRow(2);
    proxy.setSourceModel(&model);
    proxy.updateModel();
    // With no time budget each stage ends its pass, so one processEvents() runs one stage: read,
    // sort, then rows.
    proxy.setStageBudgetMs(0);
    QSignalSpy rebuilds(proxy.proxyModel(), &QAbstractItemModel::modelReset);

    proxy.setDescendingOrder(true);
    QCoreApplication::processEvents(); // read
    QCoreApplication::processEvents(); // sorted
    // Nothing is published before the last stage, so a view keeps the old rows during the first
    // two.
    QCOMPARE(rebuilds.size(), 0);
    QCoreApplication::processEvents(); // rows
    QCOMPARE(rebuilds.size(), 1);
    QCOMPARE(layout(proxy), QStringLiteral("L: d c | L: b a"));

    proxy.setDescendingOrder(false);
    QCoreApplication::processEvents(); // read
    // The read stage has already seen this product, so the later stages must not follow its
    // pointer. The other three, two to a row, give "a b" and "d".
    delete model.take(0);              // "c", unannounced
    QTRY_COMPARE(rebuilds.size(), 2);
    QTest::qWait(20);
    QCOMPARE(rebuilds.size(), 2);
    QCOMPARE(layout(proxy), QStringLiteral("L: a b | L: d"));

    // A change announced between the passes: the rows of the state before it are not made,
    // only those of the newest (here the rows as they were).
    QSignalSpy kept(&proxy, &ProductProxyModel::rowsKept);
    // Filtering by Installed would empty the grid and cause a reset. Going back to Null after the
    // read stage drops that half-done work, so the resets stay at 2 and one rowsKept comes
    // instead.
    proxy.setStatusFilter(StatusCodes::Installed);
    QCoreApplication::processEvents(); // read
    proxy.setStatusFilter(StatusCodes::Null);
    QTRY_COMPARE(kept.size(), 1);
    QTest::qWait(20);
    QCOMPARE(rebuilds.size(), 2);
    QCOMPARE(layout(proxy), QStringLiteral("L: a b | L: d"));
}

void TestProductProxyModel::oldRowsLiveUntilTheEventIsOver()
{
    ObjectModel model;
    model.add(product("a", "L"));
    ProductProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.updateModel();
    // A QPointer turns null when its object is destroyed, so it shows when the row dies without
    // reading freed memory.
    QPointer<QObject> row = proxy.proxyModel()->get(0);
    QVERIFY(row);
    model.add(product("b", "L"));
    proxy.updateModel();
    QVERIFY(row); // a delegate may still be handling the click that led here
    // Both products are of line L, so two rows also show the default width of one product.
    QCOMPARE(proxy.proxyModel()->size(), 2);
    QVERIFY(proxy.proxyModel()->get(0) != row.data());
    // The replaced row is deleted through a posted event, so it goes when events are delivered and
    // not inside updateModel().
    QCoreApplication::sendPostedEvents();
    QVERIFY(!row);
}

void TestProductProxyModel::underModelTester()
{
    // The handler must convert to a plain function pointer, which rules out captures, so the list
    // is static. It outlives the test and is cleared first.
    static QStringList complaints;
    complaints.clear();
    // In Warning mode the tester logs a broken model rule and goes on; collecting the messages is
    // what turns them into a failure.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtDebugMsg && !text.contains(QLatin1String("canConvert<QString>")))
                complaints.append(text);
        });
    ObjectModel model;
    ProductProxyModel proxy;
    QAbstractItemModelTester tester(proxy.proxyModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    proxy.setSourceModel(&model);
    proxy.updateModel();
    // Odd numbers go to A and even ones to B. With a width of two, p1 p3, p0 p2 and p4 make three
    // rows, which the search then cuts to one.
    for (int i = 0; i < 5; ++i)
        model.add(product(QStringLiteral("p%1").arg(i), i % 2 ? "A" : "B"));
    proxy.setItemsPerRow(2);
    proxy.updateModel();
    proxy.setSearchText(QStringLiteral("p1"));
    proxy.updateModel();
    // Put back before the check, because a failed check returns at once and its report should go
    // through the normal handler. For the same reason no check stands between installing and
    // restoring.
    qInstallMessageHandler(previous);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestProductProxyModel)
#include "tst_productproxymodel.moc"
