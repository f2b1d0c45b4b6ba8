// Qt Quick Test of the shell's QML: the tst_*.qml files beside this file.
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tests/support/qmlwarnings.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)

// What the page tests set on records that QML cannot write: sizes in bytes and the
// user's hidden state without touching the settings.
class RecordHelper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void setBytes(QObject *sub, double download, double installed)
    {
        if (auto *part = qobject_cast<SubComponentObject *>(sub)) {
            part->setDownloadBytes(qint64(download));
            part->setInstalledBytes(qint64(installed));
        }
    }
    Q_INVOKABLE void initUserHidden(QObject *product, bool hidden)
    {
        if (auto *record = qobject_cast<ProductObject *>(product))
            record->initUserHiddenInView(hidden);
    }
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // An error in the program's QML or in these tests fails the test that meets it.
        testsupport::failOnQmlWarnings(engine, {QStringLiteral(QUICK_TEST_SOURCE_DIR)});
        engine->addImportPath(QStringLiteral("qrc:/gui"));
        // The catalogue's records, so that the page tests use real products.
        qmlRegisterType<ProductObject>("CatalogueRecords", 1, 0, "ProductObject");
        qmlRegisterType<ComponentObject>("CatalogueRecords", 1, 0, "ComponentObject");
        qmlRegisterType<SubComponentObject>("CatalogueRecords", 1, 0, "SubComponentObject");
        qmlRegisterType<ObjectModel>("CatalogueRecords", 1, 0, "ObjectModel");
        qmlRegisterSingletonInstance("CatalogueRecords", 1, 0, "RecordHelper", new RecordHelper(engine));
    }
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    const int failed = quick_test_main_with_setup(argc, argv, "shell", QUICK_TEST_SOURCE_DIR, &setup);
    const QStringList outside = testsupport::qmlWarningsOutsideTests();
    for (const QString &warning : outside)
        std::fprintf(stderr, "FAIL!  : QML warning outside a test: %s\n", qPrintable(warning));
    return failed ? failed : outside.isEmpty() ? 0 : 1;
}

#include "tst_shell.moc"
