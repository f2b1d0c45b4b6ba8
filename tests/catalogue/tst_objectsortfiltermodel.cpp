/*
 * Checks a sort and filter proxy placed over an ObjectModel whose rows are plain QObjects with
 * dynamic properties. The data-driven methods describe rows with p(), load them with fill(), apply
 * proxy settings by property name with configure(), call componentComplete() and then mostly
 * compare shownNames() with the expected order. The completion call matters: before it the proxy
 * passes rows through unfiltered and unsorted. Other methods check row numbers in both directions,
 * queued re-sorting, signals, and a declaration from QML, where the engine makes the completion
 * call itself.
 */
#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "base/enums.h"
#include "catalogue/objectmodel.h"
#include "catalogue/objectsortfiltermodel.h"

// Pulls the statically linked QML plugin into the executable. Without a reference to it the linker
// may drop it, and the import in declaredInQml would not resolve.
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)

using Properties = QVariantMap;
using Rows = QList<Properties>;

// Filter and sort rules of the list proxy, over plain objects with dynamic properties.
class TestObjectSortFilterModel : public QObject
{
    Q_OBJECT

private slots:
    void acceptsAllAndKeepsOrderBeforeCompletion();
    // For each _data and test pair QtTest runs the test once per table row, so every row starts
    // with a new model and proxy.
    void filter_data();
    void filter();
    void sort_data();
    void sort();
    void orderingIsStrict_data();
    void orderingIsStrict();
    void rowMapping();
    void dataChangeResortsAfterTheEvent();
    void countAndFilteringDone();
    void underModelTester();
    void declaredInQml();
};

namespace {

// Exposes the comparison for the ordering checks.
class Proxy : public ObjectSortFilterModel
{
public:
    using ObjectSortFilterModel::lessThan;
};

// Rows are added one at a time, so a proxy that is already attached sees one insertion per row.
// The model becomes the parent of the new objects and frees them.
void fill(ObjectModel &model, const Rows &rows)
{
    for (const Properties &properties : rows) {
        auto *object = new QObject;
        for (auto it = properties.begin(); it != properties.end(); ++it)
            object->setProperty(it.key().toUtf8().constData(), it.value());
        model.add(object);
    }
}

// setProperty returns false for a name that is not a declared property, so a misspelt setting in a
// table fails here instead of silently becoming a dynamic property. The map iterates in key order,
// so settings are applied alphabetically and not as written in the table. QVERIFY2 leaves only
// this helper when it fails; the calling test goes on, already marked as failed.
void configure(ObjectSortFilterModel &proxy, const Properties &settings)
{
    for (auto it = settings.begin(); it != settings.end(); ++it)
        QVERIFY2(proxy.setProperty(it.key().toUtf8().constData(), it.value()), qPrintable(it.key()));
}

// get takes a row of the source model, so the proxy row is translated first. Passing the proxy row
// directly would name the wrong object as soon as sorting or filtering moves a row.
QStringList shownNames(const ObjectSortFilterModel &proxy)
{
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row)
        names.append(proxy.get(proxy.mapToSource(row))->property("name").toString());
    return names;
}

// Gives a nested brace list a definite type; a bare one can't be an operand of << in the data
// tables.
Properties p(std::initializer_list<std::pair<const QString, QVariant>> list)
{
    return Properties(list);
}

} // namespace

void TestObjectSortFilterModel::acceptsAllAndKeepsOrderBeforeCompletion()
{
    ObjectModel model;
    fill(model, {p({{"name", "b"}}), p({{"name", "a"}})});
    ObjectSortFilterModel proxy;
    proxy.setSourceModel(&model);
    // The filter matches neither name and the sort is requested by hand, yet both rows stay in
    // source order because the proxy is not complete.
    proxy.setNameFilter(QStringLiteral("zzz"));
    proxy.sort(0);
    QCOMPARE(shownNames(proxy), (QStringList{"b", "a"}));

    // Once complete, an empty sort key still never reorders.
    proxy.setNameFilter(QString());
    // The key has to be emptied explicitly: a proxy left at its defaults sorts by name, as the
    // first row of sort_data shows.
    proxy.setSortProperty(QString());
    proxy.componentComplete();
    QCOMPARE(shownNames(proxy), (QStringList{"b", "a"}));
    // After completion a new key takes effect within the setter, with no further call and no event
    // loop.
    proxy.setSortProperty(QStringLiteral("name"));
    QCOMPARE(shownNames(proxy), (QStringList{"a", "b"}));
}

void TestObjectSortFilterModel::filter_data()
{
    QTest::addColumn<Properties>("settings");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("shown");

    // The search word of a case can be in the name of one row and the product line of another,
    // which shows the properties each mode reads.
    const Rows named{p({{"name", "Tenor Horn"}, {"productLine", "Brass"}}),
                     p({{"name", "Violin"}, {"productLine", "Strings"}})};
    QTest::newRow("default: trimmed, any case")
        << p({{"nameFilter", "  tENOR "}}) << named << QStringList{"Tenor Horn"};
    QTest::newRow("default: empty shows all") << Properties() << named << QStringList{"Tenor Horn", "Violin"};
    // "brass" occurs only in a product line, so the default mode finds nothing.
    QTest::newRow("default: line not searched") << p({{"nameFilter", "brass"}}) << named << QStringList();
    QTest::newRow("additionals: name or line")
        << p({{"modelName", "additionals"}, {"nameFilter", "string"}}) << named << QStringList{"Violin"};
    // The word is in downloadName and not in name. Row a is found through the first, so its own
    // name does not have to match.
    QTest::newRow("downloads: task name")
        << p({{"modelName", "downloads"}, {"nameFilter", "cello"}})
        << Rows{p({{"name", "a"}, {"downloadName", "Cello Ensemble"}}), p({{"name", "b"}, {"downloadName", "Harp"}})}
        << QStringList{"a"};
    // Neither name contains the filter text, yet the software row is shown: this mode decides by
    // product type alone.
    QTest::newRow("bramwickmode: software only")
        << p({{"modelName", "bramwickmode"}, {"nameFilter", "ignored"}})
        << Rows{p({{"name", "player"}, {"productType", int(ProductType::Software)}}),
                p({{"name", "library"}, {"productType", int(ProductType::KALibrary)}})}
        << QStringList{"player"};

    // Organ has an empty tag list; it is the row that separates the cases below.
    const Rows tagged{p({{"name", "Alto"}, {"tags", QStringList{"Woodwinds", "Solo"}}}),
                      p({{"name", "Organ"}, {"tags", QStringList()}}),
                      p({{"name", "Choir"}, {"tags", QStringList{"Vocal"}}})};
    QTest::newRow("productsinfo: empty search shows all")
        << p({{"modelName", "productsinfo"}}) << tagged << QStringList{"Alto", "Organ", "Choir"};
    // No name contains "zzz", so tags alone decide. An empty tag filter matches any tag, which
    // keeps Alto and Choir, while Organ has no tag to match.
    QTest::newRow("productsinfo: empty tag filter needs a tag")
        << p({{"modelName", "productsinfo"}, {"nameFilter", "zzz"}}) << tagged << QStringList{"Alto", "Choir"};
    // The two filters are alternatives: Organ passes by its name although it has no tags.
    QTest::newRow("productsinfo: name or tag")
        << p({{"modelName", "productsinfo"}, {"nameFilter", "organ"}, {"tagFilter", "organ"}}) << tagged
        << QStringList{"Organ"};
    // No name contains "solo". Alto passes by its tag, with the tag filter trimmed and compared in
    // any case.
    QTest::newRow("productsinfo: tag") << p(
        {{"modelName", "productsinfo"}, {"nameFilter", "solo"}, {"tagFilter", " SOLO "}})
                                       << tagged << QStringList{"Alto"};

    // The three rows differ in installation, low resource flag and group, and the searched words
    // are spread over endPointName and instrumentInfo.
    const Rows endpoints{p({{"name", "a"},
                            {"endPointName", "Solo Violin"},
                            {"instrumentInfo", "legato"},
                            {"instrumentGroup", "Strings"},
                            {"productInstalled", true},
                            {"lowResource", false}}),
                         p({{"name", "b"},
                            {"endPointName", "Horn"},
                            {"instrumentInfo", "French horn"},
                            {"instrumentGroup", "Brass"},
                            {"productInstalled", true},
                            {"lowResource", true}}),
                         p({{"name", "c"},
                            {"endPointName", "Flute"},
                            {"instrumentInfo", "solo"},
                            {"instrumentGroup", "Woodwinds"},
                            {"productInstalled", false},
                            {"lowResource", true}})};
    // c is not installed and drops out without any setting. The remaining rows have different
    // lowResource values, so that flag does not restrict the list unless it is set.
    QTest::newRow("dorico: installed only by default")
        << p({{"modelName", "dorico"}}) << endpoints << QStringList{"a", "b"};
    QTest::newRow("dorico: all") << p({{"modelName", "dorico"}, {"onlyInstalledProducts", false}}) << endpoints
                                 << QStringList{"a", "b", "c"};
    QTest::newRow("dorico: low resource")
        << p({{"modelName", "dorico"}, {"onlyInstalledProducts", false}, {"lowResource", true}}) << endpoints
        << QStringList{"b", "c"};
    // Quotes keep words together, and the terms are alternatives: "french horn" finds b in
    // instrumentInfo, flute finds c in endPointName.
    QTest::newRow("dorico: quoted phrase or word")
        << p({{"modelName", "dorico"}, {"onlyInstalledProducts", false}, {"nameFilter", "\"french horn\" flute"}})
        << endpoints << QStringList{"b", "c"};
    // Row a holds "Solo Violin", so both words are there but not in this order, and the phrase
    // does not match.
    QTest::newRow("dorico: phrase is not two words")
        << p({{"modelName", "dorico"}, {"onlyInstalledProducts", false}, {"nameFilter", "\"violin solo\""}})
        << endpoints << QStringList();
    // Unlike the text search, the group filter compares case: "Brass" finds b, and "brass" in the
    // next case finds nothing.
    QTest::newRow("dorico: group exact") << p(
        {{"modelName", "dorico"}, {"onlyInstalledProducts", false}, {"productLineFilter", "Brass"}})
                                         << endpoints << QStringList{"b"};
    QTest::newRow("dorico: group case-sensitive")
        << p({{"modelName", "dorico"}, {"onlyInstalledProducts", false}, {"productLineFilter", "brass"}}) << endpoints
        << QStringList();
}

void TestObjectSortFilterModel::filter()
{
    QFETCH(Properties, settings);
    QFETCH(Rows, rows);
    QFETCH(QStringList, shown);
    ObjectModel model;
    fill(model, rows);
    ObjectSortFilterModel proxy;
    proxy.setSourceModel(&model);
    // An empty key keeps source order, so the expected lists depend on the filter alone. It is set
    // before configure so that a table row could still override it.
    proxy.setSortProperty(QString());
    configure(proxy, settings);
    proxy.componentComplete();
    QCOMPARE(shownNames(proxy), shown);
}

// Cases without a sortProperty rely on the default key, the name.
void TestObjectSortFilterModel::sort_data()
{
    QTest::addColumn<Properties>("settings");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("shown");

    // The two rows named b compare as equal. The extra property on the second does not take part
    // in the order.
    const Rows texts{p({{"name", "b"}}), p({{"name", "B"}}), p({{"name", "a"}}), p({{"name", "b"}, {"x", 1}})};
    // Upper case comes before lower case by code unit: B is 0x42, a is 0x61. A comparison that
    // ignores case would put a first.
    QTest::newRow("text by code units") << Properties() << texts << QStringList{"B", "a", "b", "b"};
    QTest::newRow("text descending") << p({{"descendingOrder", true}}) << texts << QStringList{"b", "b", "a", "B"};

    // The values expose a wrong comparison type. As text, 10 and 11 would come before 9. The low
    // 32 bits of both 5 << 33 and 7 << 33 are zero, so cut to 32 bits they would tie with each
    // other and sort before 1.
    const Rows numbers{p({{"name", "ten"}, {"sortID", 10}, {"internalSizeInstalled", qint64(5) << 33}}),
                       p({{"name", "nine"}, {"sortID", 9}, {"internalSizeInstalled", qint64(7) << 33}}),
                       p({{"name", "eleven"}, {"sortID", 11}, {"internalSizeInstalled", qint64(1)}})};
    QTest::newRow("sortID as number") << p({{"sortProperty", "sortID"}}) << numbers
                                      << QStringList{"nine", "ten", "eleven"};
    QTest::newRow("size as 64-bit") << p({{"sortProperty", "internalSizeInstalled"}}) << numbers
                                    << QStringList{"eleven", "ten", "nine"};
    QTest::newRow("size descending") << p({{"sortProperty", "internalSizeInstalled"}, {"descendingOrder", true}})
                                     << numbers << QStringList{"nine", "ten", "eleven"};

    // The third status is neither finished nor cancelled, so the rows that carry it are placed by
    // their running and queued flags or fall into the last group.
    const int cancelled = StatusCodes::Cancelled, finished = StatusCodes::Finished, other = StatusCodes::Downloading;
    const Rows tasks{p({{"name", "finished"}, {"downloadStatus", finished}}),
                     p({{"name", "queued"}, {"queued", true}, {"downloadStatus", other}}),
                     p({{"name", "idle"}, {"downloadStatus", other}}),
                     p({{"name", "cancelled"}, {"downloadStatus", cancelled}}),
                     p({{"name", "running"}, {"running", true}, {"downloadStatus", other}}),
                     p({{"name", "finished 2"}, {"downloadStatus", finished}})};
    // The groups come before the name: running, queued, cancelled, finished, then the rest. By
    // name alone, cancelled would lead and idle would not be last.
    QTest::newRow("downloads") << p({{"modelName", "downloads"}}) << tasks
                               << QStringList{"running", "queued", "cancelled", "finished", "finished 2", "idle"};

    const Rows additionals{p({{"name", "z"}, {"productLine", "Other"}, {"priority", 1}}),
                           p({{"name", "y"}, {"productLine", "Second"}, {"priority", 2}}),
                           p({{"name", "x"}, {"productLine", "First"}, {"priority", 3}}),
                           p({{"name", "w"}, {"productLine", "First"}, {"priority", 1}}),
                           p({{"name", "v"}, {"productLine", "Another"}, {"priority", 9}})};
    // Listed lines come first, in list order, and priority decides within a line: w has 1 and x
    // has 3, both in First. Unlisted lines follow by line name, so v (Another, priority 9) stands
    // before z (Other, priority 1).
    QTest::newRow("additionals by listed line") << p({{"modelName", "additionals"},
                                                      {"sortProperty", "priority"},
                                                      {"additionalsProductLines", QStringList{"First", "Second"}}})
                                                << additionals << QStringList{"w", "x", "y", "v", "z"};
    // Descending order turns only the priority within a line around: x now comes before w, while
    // First, Second, Another and Other keep their places.
    QTest::newRow("additionals: lines stay ascending")
        << p({{"modelName", "additionals"},
              {"sortProperty", "priority"},
              {"descendingOrder", true},
              {"additionalsProductLines", QStringList{"First", "Second"}}})
        << additionals << QStringList{"x", "w", "y", "v", "z"};
}

void TestObjectSortFilterModel::sort()
{
    QFETCH(Properties, settings);
    QFETCH(Rows, rows);
    QFETCH(QStringList, shown);
    ObjectModel model;
    fill(model, rows);
    ObjectSortFilterModel proxy;
    proxy.setSourceModel(&model);
    // The sort key is left alone before this call, unlike in filter(), because the default key is
    // part of what is tested.
    configure(proxy, settings);
    proxy.componentComplete();
    QCOMPARE(shownNames(proxy), shown);
}

void TestObjectSortFilterModel::orderingIsStrict_data()
{
    QTest::addColumn<Properties>("settings");
    QTest::newRow("ascending") << Properties();
    // Descending order is the critical case. If it were made by negating "less than", two equal
    // rows would each come before the other.
    QTest::newRow("descending") << p({{"descendingOrder", true}});
    QTest::newRow("descending sortID") << p({{"descendingOrder", true}, {"sortProperty", "sortID"}});
    QTest::newRow("descending additionals") << p({{"descendingOrder", true}, {"modelName", "additionals"}});
    QTest::newRow("downloads") << p({{"modelName", "downloads"}});
}

void TestObjectSortFilterModel::orderingIsStrict()
{
    // A sort comparison must never say a < b and b < a at once (or a < a): the sort
    // algorithm's result is undefined otherwise.
    QFETCH(Properties, settings);
    ObjectModel model;
    // The two rows named b also share sortID 2, so name and number both have a tie to compare.
    // Their different product lines and states break it in the other modes.
    fill(model,
         {p({{"name", "a"}, {"sortID", 1}, {"productLine", "L"}, {"running", true}}),
          p({{"name", "b"}, {"sortID", 2}, {"productLine", "L"}, {"downloadStatus", int(StatusCodes::Finished)}}),
          p({{"name", "b"}, {"sortID", 2}, {"productLine", "M"}, {"queued", true}}),
          p({{"name", "c"}, {"sortID", 0}, {"productLine", "L"}, {"downloadStatus", int(StatusCodes::Cancelled)}})});
    Proxy proxy;
    proxy.setSourceModel(&model);
    configure(proxy, settings);
    proxy.componentComplete();
    // lessThan takes indexes of the source model, so the loops run over the model's rows and not
    // the proxy's.
    for (int i = 0; i < model.size(); ++i) {
        QVERIFY(!proxy.lessThan(model.index(i), model.index(i)));
        for (int j = 0; j < model.size(); ++j)
            QVERIFY2(
                !(proxy.lessThan(model.index(i), model.index(j)) && proxy.lessThan(model.index(j), model.index(i))),
                qPrintable(QStringLiteral("rows %1 and %2").arg(i).arg(j)));
    }
}

void TestObjectSortFilterModel::rowMapping()
{
    // Without a source model the mappings give -1 and get gives null.
    ObjectSortFilterModel empty;
    QCOMPARE(empty.mapFromSource(0), -1);
    QCOMPARE(empty.mapToSource(0), -1);
    QCOMPARE(empty.get(0), nullptr);

    ObjectModel model;
    // The names are out of order on purpose. Source row 2 (keep a) becomes proxy row 0, source row
    // 0 (keep b) becomes proxy row 1, and row 1 is filtered out.
    fill(model, {p({{"name", "keep b"}}), p({{"name", "drop"}}), p({{"name", "keep a"}})});
    ObjectSortFilterModel proxy;
    proxy.setSourceModel(&model);
    proxy.setNameFilter(QStringLiteral("keep"));
    proxy.componentComplete();
    QCOMPARE(proxy.count(), 2);
    QCOMPARE(proxy.mapToSource(0), 2);
    QCOMPARE(proxy.mapToSource(1), 0);
    QCOMPARE(proxy.mapToSource(2), -1);
    QCOMPARE(proxy.mapToSource(-1), -1);
    QCOMPARE(proxy.mapFromSource(0), 1);
    // A row hidden by the filter and a row that does not exist both give -1, so a caller can't
    // tell the two apart by the result.
    QCOMPARE(proxy.mapFromSource(1), -1);
    QCOMPARE(proxy.mapFromSource(7), -1);
    // get counts in source rows and ignores the filter: row 1 is the hidden "drop" object, and it
    // is still returned.
    QCOMPARE(proxy.get(1), model.get(1));
}

void TestObjectSortFilterModel::dataChangeResortsAfterTheEvent()
{
    ObjectModel model;
    fill(model, {p({{"name", "a"}, {"status", 2}}), p({{"name", "b"}, {"status", 1}})});
    ObjectSortFilterModel proxy;
    proxy.setSortProperty(QStringLiteral("status"));
    proxy.setSourceModel(&model);
    // With the dynamic setting on, QSortFilterProxyModel itself would re-sort on dataChanged, and
    // the check before the event loop runs would see the new order.
    proxy.setDynamicSortFilter(false); // only the proxy's own queued re-run may reorder
    proxy.componentComplete();
    QCOMPARE(shownNames(proxy), (QStringList{"b", "a"}));

    QObject *b = model.get(1);
    b->setProperty("status", 3);
    // Setting a dynamic property tells the model nothing, so the change has to be announced by
    // hand.
    model.internalChange(b);
    // Status 3 now puts b after a (2), but the old order stands until control returns to the event
    // loop. QTRY_COMPARE runs that loop and repeats the comparison until it holds or times out.
    QCOMPARE(shownNames(proxy), (QStringList{"b", "a"}));
    QTRY_COMPARE(shownNames(proxy), (QStringList{"a", "b"}));
}

void TestObjectSortFilterModel::countAndFilteringDone()
{
    ObjectModel model;
    ObjectSortFilterModel proxy;
    proxy.setSourceModel(&model);
    proxy.componentComplete();
    // The spies start after completion, so signals from the setup are not counted.
    QSignalSpy count(&proxy, &ObjectSortFilterModel::countChanged);
    QSignalSpy done(&proxy, &ObjectSortFilterModel::filteringDone);
    fill(model, {p({{"name", "a"}}), p({{"name", "b"}})});
    QCOMPARE(proxy.count(), 2);
    // One countChanged per added row, sent at once. filteringDone arrives later, also once per
    // row: the queued runs are not merged into one.
    QCOMPARE(count.size(), 2);
    QCOMPARE(done.size(), 0); // queued
    QTRY_COMPARE(done.size(), 2);
    proxy.setNameFilter(QStringLiteral("a"));
    QCOMPARE(proxy.count(), 1);
    // How many signals a filter change sends is left open; at least one more has to come.
    QVERIFY(count.size() > 2);
}

void TestObjectSortFilterModel::underModelTester()
{
    // The tester expects text in the display role; the rows hold objects by design.
    static QStringList complaints;
    complaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtDebugMsg && !text.contains(QLatin1String("canConvert<QString>")))
                complaints.append(text);
        });
    ObjectModel model;
    ObjectSortFilterModel proxy;
    // The tester is attached before the source model is set, so it also follows that change.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
    proxy.setSourceModel(&model);
    proxy.componentComplete();
    fill(model, {p({{"name", "c"}}), p({{"name", "a"}}), p({{"name", "b"}})});
    // Narrowing to b removes two rows and the empty filter brings them back, which makes the proxy
    // announce removals and insertions in turn.
    proxy.setNameFilter(QStringLiteral("b"));
    proxy.setNameFilter(QString());
    proxy.setDescendingOrder(true);
    // Source row 1 is a, so c and b remain, and row 0 in the next lines is c.
    delete model.take(1);
    model.get(0)->setProperty("name", "z");
    model.internalChange(model.get(0));
    // The re-run queued by the data change has to happen here, while rows still exist and the
    // handler still collects complaints.
    QCoreApplication::processEvents();
    model.resetModel();
    qInstallMessageHandler(previous);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
}

void TestObjectSortFilterModel::declaredInQml()
{
    // Registered while the application object was built; QML completes the declaration.
    ObjectModel model;
    fill(model, {p({{"name", "Viola"}}), p({{"name", "Cello"}}), p({{"name", "Bass"}})});
    // Declared after the model, so the engine, the component and the created object are destroyed
    // before the model they refer to.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("listModel"), &model);
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport ObjectSortFilterModel 1.0\n"
                      "ObjectSortFilterModel { sourceModel: listModel; nameFilter: 'l'; descendingOrder: true }\n",
                      QUrl(QStringLiteral("qrc:/test/Proxy.qml")));
    // create() finishes the declaration, including componentComplete(), and leaves the object to
    // the caller, here the unique_ptr. On failure it returns null and errorString() holds the
    // cause.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *proxy = qobject_cast<ObjectSortFilterModel *>(object.get());
    QVERIFY(proxy);
    // The filter "l" keeps Viola and Cello and drops Bass; descending order then puts Viola first.
    QCOMPARE(shownNames(*proxy), (QStringList{"Viola", "Cello"}));
}

QTEST_MAIN(TestObjectSortFilterModel)
#include "tst_objectsortfiltermodel.moc"
