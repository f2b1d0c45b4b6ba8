// The newcomer's path under a real X server: the program's window against the test double of
// the maker's service, "Login" clicked, the browser stand-in approving at once and a second
// instance handing the redirect over; the main view then shows the catalogue's counters.
// Screenshots of both views go to ORV_ARTEFACT_DIR.
#include "app/backend.h"
#include "app/oaapplication.h"
#include "app/startup.h"
#include "base/utils.h"
#include "catalogue/productmodel.h"
#include "platform/systemfolders.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

class TstDemo : public QObject
{
    Q_OBJECT

private slots:
    void signInShowsTheCatalogue();

private:
    static QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
    {
        if (match(root))
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = findItem(child, match))
                return found;
        return nullptr;
    }
    static void saveScreenshot(QQuickWindow *window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("ORV_ARTEFACT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QVERIFY(window->grabWindow().save(folder + QLatin1Char('/') + name));
    }
};

void TstDemo::signInShowsTheCatalogue()
{
    fakeservice::FakeService service;
    QVERIFY(service.start());
    const QProcessEnvironment env = service.environment(QProcessEnvironment());
    for (const QString &key : env.keys())
        qputenv(key.toUtf8().constData(), env.value(key).toUtf8());
    // The browser stand-in first in PATH; it hands the redirect to a second instance of this
    // program, which forwards it here as the program's own later instances do.
    qputenv("PATH", QByteArray(ORV_TESTBROWSER_DIR ":") + qgetenv("PATH"));
    qputenv("ORV_URL_HANDLER", QFile::encodeName(QCoreApplication::applicationFilePath()));
    for (const char *name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP"})
        qunsetenv(name);

    auto backend = std::make_unique<Backend>();
    Utils utils;
    QObject::connect(qobject_cast<SingleApplication *>(QCoreApplication::instance()), &SingleApplication::receivedMessage,
                     backend.get(), [b = backend.get()](quint32, const QByteArray &message) {
                         b->handleArguments({QString::fromUtf8(message)});
                     }, Qt::QueuedConnection);
    QVERIFY(backend->handleArguments(QCoreApplication::arguments()));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/gui"));
    engine.rootContext()->setContextProperty(QStringLiteral("backend"), backend.get());
    engine.rootContext()->setContextProperty(QStringLiteral("utils"), &utils);
    engine.rootContext()->setContextProperty(QStringLiteral("winVersionSTR"), app::versionText());
    engine.load(QUrl(QStringLiteral("qrc:/gui/gui/Main.qml")));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->size(), QSize(1280, 720));

    // The button offers the sign-in once the service has answered.
    QQuickItem *button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = findItem(window->contentItem(), [](QQuickItem *i) {
                                  return i->objectName() == QLatin1String("loginButton");
                              })) && button->property("text").toString() == QLatin1String("Login")
                                 && button->isEnabled(),
                             20000);
    saveScreenshot(window, QStringLiteral("login-view.png"));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());

    ProductModel *products = backend->productModel();
    QTRY_VERIFY_WITH_TIMEOUT(products->modelReady() && !products->modelLoading(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->property("visibleView").toInt(), 1, 10000);
    QVERIFY(products->notInstCounter() > 0);

    // The sidebar shows the counters; the first popup of a first sign-in stands above it.
    QQuickItem *notInstalled = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((notInstalled = findItem(window->contentItem(), [](QQuickItem *i) {
                                  return i->property("text").toString() == QLatin1String("Not Installed")
                                      && i->property("counter").isValid();
                              })) != nullptr,
                             10000);
    QCOMPARE(notInstalled->property("counter").toInt(), products->notInstCounter());
    QTRY_VERIFY_WITH_TIMEOUT(notInstalled->property("checked").toBool(), 5000);
    QTest::qWait(500); // let the popup's fade end before the picture
    saveScreenshot(window, QStringLiteral("main-view.png"));

    window->setProperty("closeCheckIgnored", true);
    window->close();
}

int main(int argc, char *argv[])
{
    platform::applyOverrideRoot();
    OAApplication application(argc, argv);
    if (application.isSecondary()) {
        app::forwardArguments(application, QCoreApplication::arguments());
        return 0;
    }
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    app::registerQmlTypes();
    TstDemo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demo.moc"
