#include "platform/specialfolders.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(guiPlugin)

int main(int argc, char *argv[])
{
    platform::applyOverrideRoot();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    QApplication::setOrganizationName(QStringLiteral("XQJ"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("winVersionSTR"), QStringLiteral("1.2.643"));
    const QUrl url(QStringLiteral("qrc:/gui/gui/Main.qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app,
        [url](QObject *obj, const QUrl &objUrl) {
            if (!obj && url == objUrl)
                QCoreApplication::exit(-1);
        }, Qt::QueuedConnection);
    engine.load(url);
    return app.exec();
}
