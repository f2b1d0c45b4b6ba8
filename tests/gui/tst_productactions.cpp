// The catalogue views call the product actions of the download model and the catalogue
// actions of the product model by name from QML. This test keeps those names and their
// argument counts in step with the models. Actions that come with later work are marked as
// expected failures here (and the views report the missing action instead of doing it). Once
// one exists its row passes unexpectedly: mark it present.
#include "catalogue/productmodel.h"
#include "tasks/downloadmodel.h"

#include <QMetaMethod>
#include <QTest>

class TstProductActions : public QObject
{
    Q_OBJECT

private slots:
    void invokable_data();
    void invokable();
    void bulkTaskProperty();
};

namespace {

// Whether the class offers a method of that name with that many arguments to QML.
bool hasInvokable(const QMetaObject &meta, const QByteArray &name, int arguments)
{
    for (int i = 0; i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.name() == name && method.parameterCount() == arguments && method.access() == QMetaMethod::Public
            && method.methodType() != QMetaMethod::Signal)
            return true;
    }
    return false;
}

} // namespace

void TstProductActions::invokable_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("arguments");
    QTest::addColumn<bool>("present");

    const auto row = [](const char *model, const char *name, int arguments, bool present) {
        QTest::addRow("%s::%s", model, name) << QByteArray(model) << QByteArray(name) << arguments << present;
    };
    row("DownloadModel", "checkProductInstallable", 3, true);
    row("DownloadModel", "installLibrary", 2, true);
    row("DownloadModel", "installLatestSoftware", 2, true);
    row("DownloadModel", "installOtherSoftware", 4, true);
    row("DownloadModel", "uninstallComp", 2, true);
    row("DownloadModel", "uninstallProduct", 1, true);
    row("DownloadModel", "reInstallProduct", 1, true);
    row("DownloadModel", "rollBackLibrary", 1, true);
    row("DownloadModel", "moveLibrary", 2, true);
    row("DownloadModel", "copyLibrary", 2, true);
    row("DownloadModel", "updateAllProducts", 0, true);
    row("DownloadModel", "downloadBramwickMode", 0, true);
    row("DownloadModel", "connectBulkTaskPossible", 1, true);
    row("DownloadModel", "checkBulkTaskPossible", 0, true);
    row("DownloadModel", "packageInfoCheck", 1, true);
    // Present.
    row("DownloadModel", "updateCurrentInstallLocation", 1, true);
    row("ProductModel", "refreshModel", 0, true);
    row("ProductModel", "updateProductChangelog", 1, true);
    row("ProductModel", "updateCompChangelog", 2, true);
    row("ProductModel", "updateProductCounters", 0, true);
    row("ProductModel", "selectAllProducts", 2, true);
    row("ProductModel", "selectProductLine", 3, true);
    row("ProductModel", "checkProductLineSelected", 2, true);
    row("ProductModel", "selectAllBramwickMode", 3, true);
    row("ProductModel", "createProductLink", 1, true);
    row("ProductModel", "copyProductID", 1, true);
    row("ProductModel", "copyCompIDs", 1, true);
    row("ProductModel", "deleteProductPreferences", 1, true);
    row("ProductModel", "addExistingLibs", 1, true);
}

void TstProductActions::invokable()
{
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, name);
    QFETCH(int, arguments);
    QFETCH(bool, present);
    const QMetaObject &meta = model == "DownloadModel" ? DownloadModel::staticMetaObject : ProductModel::staticMetaObject;
    if (!present)
        QEXPECT_FAIL("", "not built yet: the views report the missing action", Continue);
    QVERIFY(hasInvokable(meta, name, arguments));
}

void TstProductActions::bulkTaskProperty()
{
    // The products view writes the chosen bulk task into the download model.
    QVERIFY(DownloadModel::staticMetaObject.indexOfProperty("bulkTask") >= 0);
}

QTEST_GUILESS_MAIN(TstProductActions)

#include "tst_productactions.moc"
