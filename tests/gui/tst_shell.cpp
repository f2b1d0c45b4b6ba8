// Qt Quick Test of the shell's QML: the tst_*.qml files beside this file.
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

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
    }
};

QUICK_TEST_MAIN_WITH_SETUP(shell, Setup)

#include "tst_shell.moc"
