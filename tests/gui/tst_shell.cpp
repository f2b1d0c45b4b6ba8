// Qt Quick Test of the shell's QML: the tst_*.qml files beside this file.
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)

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
        engine->addImportPath(QStringLiteral("qrc:/gui"));
        // The catalogue's records, so that the page tests use real products.
        qmlRegisterType<ProductObject>("CatalogueRecords", 1, 0, "ProductObject");
        qmlRegisterType<ComponentObject>("CatalogueRecords", 1, 0, "ComponentObject");
        qmlRegisterType<SubComponentObject>("CatalogueRecords", 1, 0, "SubComponentObject");
        qmlRegisterType<ObjectModel>("CatalogueRecords", 1, 0, "ObjectModel");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(shell, Setup)

#include "tst_shell.moc"
