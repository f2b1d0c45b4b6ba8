// The shell's views in German under Qt Quick Test: german/germanviews.qml, with the
// translation the program embeds installed as the program installs it.
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTranslator>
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
        if (m_translator.load(QStringLiteral(":/i18n/i18n/app_de.qm"), QString(), QString(), QString()))
            QCoreApplication::installTranslator(&m_translator);
        else
            qFatal("The German translation is not in the resources");
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/gui"));
        qmlRegisterType<ProductObject>("CatalogueRecords", 1, 0, "ProductObject");
        qmlRegisterType<ObjectModel>("CatalogueRecords", 1, 0, "ObjectModel");
        // Where the pictures of the views go; empty: none are saved.
        engine->rootContext()->setContextProperty(QStringLiteral("artefactDir"), qEnvironmentVariable("ORV_ARTEFACT_DIR"));
    }

private:
    QTranslator m_translator;
};

QUICK_TEST_MAIN_WITH_SETUP(germanviews, Setup)

#include "tst_germanviews.moc"
