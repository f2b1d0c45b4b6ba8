/*
 * Checks a list model of QObjects: where inserted rows land, which signals go out and in what
 * order, and who owns an object after it is added, taken, replaced or cleared. The methods build
 * their own model and fill it mostly through named(), whose object names let names() turn the list
 * into strings that QCOMPARE can compare and print. Ownership is observed through parent() and
 * QPointer, signals through QSignalSpy or recording lambdas, and the consistency of the row
 * notifications through Qt's model tester.
 */
#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "catalogue/objectmodel.h"

class TestObjectModel : public QObject
{
    Q_OBJECT

private slots:
    void sequenceUnderModelTester();
    // QtTest pairs the two by name: the _data method fills the table, then insertIndexes runs once
    // per row of it.
    void insertIndexes_data();
    void insertIndexes();
    void notificationOrder();
    void ownership();
    void replaceAndInternalChange();
    void contentListProperty();
};

namespace {

// The object starts without a parent, so the caller owns it until a model adopts it.
QObject *named(const char *name)
{
    auto *object = new QObject;
    object->setObjectName(QLatin1String(name));
    return object;
}

QStringList names(const ObjectModel &model)
{
    QStringList out;
    for (QObject *object : model.objects())
        out.append(object ? object->objectName() : QStringLiteral("null"));
    return out;
}

} // namespace

void TestObjectModel::sequenceUnderModelTester()
{
    // The tester expects the display role to hold text; this model gives the row's object
    // for every role by design. Any other complaint of the tester fails the test.
    static QStringList complaints;
    // The message handler is a plain function pointer, so its lambda can't capture. The list is
    // static for that reason, and is emptied here because it outlives the call.
    complaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtDebugMsg && !text.contains(QLatin1String("canConvert<QString>")))
                complaints.append(text);
        });
    ObjectModel model;
    // Warning mode sends the tester's findings through the message handler above, where they can
    // be collected; Fatal mode would abort the program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.add(named("a"));
    model.insert(named("b"), 0);
    model.insert(named("c"), 1);
    model.addMany({named("d"), named("e")});
    // Traced: a; b at 0 gives b a; c at 1 gives b c a; the pair goes to the end.
    QCOMPARE(names(model), (QStringList{"b", "c", "a", "d", "e"}));
    delete model.take(1);
    QObject *old = model.replace(named("f"), 0);
    delete old;
    model.internalChange(model.get(2));
    QCOMPARE(names(model), (QStringList{"f", "a", "d", "e"}));
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.data(model.index(1), ObjectModel::ObjectRole).value<QObject *>(), model.get(1));
    // Any role gives the row's object; a row outside the list gives nothing.
    QCOMPARE(model.data(model.index(1), Qt::DisplayRole).value<QObject *>(), model.get(1));
    QVERIFY(!model.data(model.index(9), ObjectModel::ObjectRole).isValid());
    // The whole hash is compared, so an added role fails here as well as a renamed one.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "object"}}));
    model.clearModel();
    QCOMPARE(model.rowCount(), 0);
    model.add(named("g"));
    model.resetModel();
    QCOMPARE(model.size(), 0);
    qInstallMessageHandler(previous);
    QCOMPARE(complaints, QStringList());
}

void TestObjectModel::insertIndexes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("negative appends") << -1 << QStringList{"a", "b", "n"};
    QTest::newRow("past the end appends") << 7 << QStringList{"a", "b", "n"};
    QTest::newRow("count appends") << 2 << QStringList{"a", "b", "n"};
    QTest::newRow("front") << 0 << QStringList{"n", "a", "b"};
    QTest::newRow("middle") << 1 << QStringList{"a", "n", "b"};
}

void TestObjectModel::insertIndexes()
{
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    ObjectModel model;
    model.add(named("a"));
    model.add(named("b"));
    // Created after the first two rows, so the spy counts the insert under test alone.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.insert(named("n"), index);
    QCOMPARE(names(model), expected);
    QCOMPARE(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row. It must be the row really used, not the one
    // asked for: index 7 on two rows has to report 2.
    QCOMPARE(inserted.at(0).at(1).toInt(), int(expected.indexOf("n")));
}

void TestObjectModel::notificationOrder()
{
    ObjectModel model;
    QStringList events;
    // The size is read inside the slot, which shows that the list has already changed when
    // sizeChanged goes out.
    connect(&model, &ObjectModel::sizeChanged, this, [&] { events << QStringLiteral("size %1").arg(model.size()); });
    connect(&model, &ObjectModel::rowAdded, this, [&] { events << QStringLiteral("added"); });
    connect(&model, &ObjectModel::rowRemoved, this, [&] { events << QStringLiteral("removed"); });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&] { events << QStringLiteral("inserted"); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [&] { events << QStringLiteral("rows removed"); });
    model.add(named("a"));
    delete model.take(0);
    model.add(named("b"));
    model.resetModel();
    model.add(named("c"));
    model.clearModel();
    // resetModel and clearModel add no entry of their own. That they emptied the list shows in the
    // next add, which reports size 1 again and not 2.
    QCOMPARE(events,
             (QStringList{"size 1", "added", "inserted", "size 0", "removed", "rows removed", "size 1", "added",
                          "inserted", "size 1", "added", "inserted"}));
}

void TestObjectModel::ownership()
{
    auto *model = new ObjectModel;
    QPointer<QObject> a = named("a");
    QPointer<QObject> b = named("b");
    QPointer<QObject> c = named("c");
    model->add(a);
    model->add(b);
    model->add(c);
    QCOMPARE(a->parent(), model);

    // take gives the object back without a parent, so the caller now has to delete it.
    QObject *taken = model->take(0);
    QCOMPARE(taken, a.data());
    QCOMPARE(taken->parent(), nullptr);
    QCOMPARE(model->size(), 2);
    // Two rows are left, so 2 is the first index past the end; it gives null and removes nothing.
    QVERIFY(!model->take(2));
    QVERIFY(!model->get(-1));

    // clearModel empties the list; the objects live on as children of the model.
    model->clearModel();
    QVERIFY(b && c);
    QCOMPARE(b->parent(), model);

    // Only b goes back into the list. c stays a child of the model without being listed, which
    // separates what resetModel deletes from what the destructor deletes.
    model->add(b);
    model->resetModel();
    QVERIFY(!b); // deleted at once
    QVERIFY(c);  // not listed any more: only the model's destruction takes it
    delete model;
    QVERIFY(!c);
    QVERIFY(a);
    delete a;
}

void TestObjectModel::replaceAndInternalChange()
{
    ObjectModel model;
    QObject *a = named("a");
    model.add(a);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy size(&model, &ObjectModel::sizeChanged);

    QObject *n = named("n");
    // A refused replace returns null and leaves the list as it was; n is still free to be used in
    // the next call.
    QVERIFY(!model.replace(n, 1));
    QCOMPARE(names(model), QStringList{"a"});
    QCOMPARE(model.replace(n, 0), a);
    QCOMPARE(a->parent(), &model); // the caller decides the old object's fate
    QCOMPARE(n->parent(), &model);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(size.count(), 0);

    QObject stranger;
    model.internalChange(&stranger);
    QCOMPARE(changed.count(), 1);
    model.internalChange(n);
    QCOMPARE(changed.count(), 2);
    // The first argument of dataChanged is the top left index, here the row that holds n.
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>().row(), 0);
}

void TestObjectModel::contentListProperty()
{
    ObjectModel model;
    QQmlListProperty<QObject> content = model.content();
    QObject outside;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Appending through the list property bypasses add: the row count grows, but no rowsInserted
    // goes out and the object gets no parent.
    content.append(&content, &outside);
    QCOMPARE(content.count(&content), 1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(outside.parent(), nullptr);
    content.clear(&content);
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestObjectModel)
#include "tst_objectmodel.moc"
