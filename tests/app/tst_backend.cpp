#include "account/apixqj.h"
#include "app/backend.h"
#include "catalogue/additionalsmodel.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "tasks/downloadmodel.h"
#include "tests/support/testsupport.h"

#include <QPointer>
#include <QTest>

// How Backend wires its models together.
class tst_Backend : public QObject
{
    Q_OBJECT
private slots:
    void init() { testsupport::resetTestRoot(); }

    void createsItsModelsAsChildren()
    {
        Backend backend;
        QVERIFY(backend.apiXQJ());
        QCOMPARE(backend.apiXQJ()->parent(), &backend);
        // The web API client comes first: the models use it from their constructors on.
        const QObjectList order{backend.apiXQJ(), backend.additionalsModel(), backend.downloadModel(),
                                backend.productModel()};
        QCOMPARE(backend.children().mid(0, order.size()), order);
        const QMetaProperty additionals =
            backend.metaObject()->property(backend.metaObject()->indexOfProperty("additionalsModel"));
        QVERIFY(additionals.hasNotifySignal());
        QCOMPARE(additionals.read(&backend).value<AdditionalsModel *>(), backend.additionalsModel());
        // The task list can make tasks.
        QVERIFY(backend.downloadModel()->taskFactory());
    }

    void tasksAskTheCatalogueForItsRecords()
    {
        // Loaded products are looked up by the catalogue's own index (tested with the catalogue);
        // here: the answers come from the product model, and an unknown id gives null.
        Backend backend;
        DownloadModel *tasks = backend.downloadModel();
        QCOMPARE(emit tasks->requestProducts(), backend.productModel()->products());
        QCOMPARE(emit tasks->requestProductObject(QStringLiteral("ffffffff-0000-4000-8000-000000000000")),
                 static_cast<ProductObject *>(nullptr));
    }

    void signOutEmptiesTheModels()
    {
        Backend backend;
        QPointer<ProductObject> product = new ProductObject;
        backend.productModel()->products()->add(product);
        QCOMPARE(backend.productModel()->products()->size(), 1);
        QPointer<QObject> additional = new QObject;
        backend.additionalsModel()->additionals()->add(additional);

        emit backend.apiXQJ()->logoutSuccess();
        QCOMPARE(backend.productModel()->products()->size(), 0);
        QCOMPARE(backend.downloadModel()->downloads()->size(), 0);
        QCOMPARE(backend.additionalsModel()->additionals()->size(), 0);
        QTRY_VERIFY(product.isNull());
        QTRY_VERIFY(additional.isNull());
    }
};

QTEST_MAIN(tst_Backend)
#include "tst_backend.moc"
