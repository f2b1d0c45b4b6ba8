#include "account/apixqj.h"
#include "app/backend.h"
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
        QCOMPARE(backend.downloadModel()->parent(), &backend);
        QCOMPARE(backend.productModel()->parent(), &backend);
        // The web API client comes first: the models use it from their constructors on.
        QCOMPARE(backend.children().first(), backend.apiXQJ());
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

        emit backend.apiXQJ()->logoutSuccess();
        QCOMPARE(backend.productModel()->products()->size(), 0);
        QCOMPARE(backend.downloadModel()->downloads()->size(), 0);
        QTRY_VERIFY(product.isNull());
    }
};

QTEST_MAIN(tst_Backend)
#include "tst_backend.moc"
