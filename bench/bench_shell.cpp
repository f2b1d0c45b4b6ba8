// The window's two figures, each beside its reference in the same run.
//   bench_shell startup [rounds] [earlier bench_shell]
//                                 time from process start to the first frame of the login
//                                 view, beside a minimal Qt Quick window (medians); with an
//                                 earlier build's bench_shell, its program is timed as well
//   bench_shell stall             the longest time the main thread is blocked between the
//                                 sign-in and a ready main view, with the test double's
//                                 5,000-product catalogue (a 1 ms timer on the main thread)
// Run under a display (xvfb-run -a) in a private D-Bus session with a keyring
// (tests/support/session.sh), as the program runs.
#include "app/backend.h"
#include "app/oaapplication.h"
#include "account/apixqj.h"
#include "app/startup.h"
#include "base/utils.h"
#include "catalogue/productmodel.h"
#include "platform/systemfolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

namespace {

void reportFirstFrame(QQuickWindow *window)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        std::printf("first-frame\n");
        std::fflush(stdout);
        ::_exit(0);
    }, Qt::DirectConnection);
}

int minimalWindow(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickView view;
    view.setSource(QUrl(QStringLiteral("data:text/plain,")));
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { width: 1280; height: 720; color: 'black'\n"
                      "  Text { anchors.centerIn: parent; text: 'Login' } }\n", QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    root->setParentItem(view.contentItem());
    view.resize(1280, 720);
    reportFirstFrame(&view);
    view.show();
    return application.exec();
}

// The program's start-up up to its window, as main does it (without the install helper).
struct Program
{
    std::unique_ptr<Backend> backend = std::make_unique<Backend>();
    Utils utils;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    Program()
    {
        backend->handleArguments(QCoreApplication::arguments().mid(0, 1));
        engine.addImportPath(QStringLiteral("qrc:/gui"));
        engine.rootContext()->setContextProperty(QStringLiteral("backend"), backend.get());
        engine.rootContext()->setContextProperty(QStringLiteral("utils"), &utils);
        engine.rootContext()->setContextProperty(QStringLiteral("winVersionSTR"), app::versionText());
    }
    void load()
    {
        engine.load(QUrl(QStringLiteral("qrc:/gui/gui/Main.qml")));
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    }
};

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    app::registerQmlTypes();
}

int programWindow(int argc, char **argv)
{
    platform::applyOverrideRoot();
    qputenv("QML_USE_GLYPHCACHE_WORKAROUND", "1");
    OAApplication application(argc, argv);
    setUpApplication();
    Program program;
    program.load();
    if (!program.window)
        return 1;
    reportFirstFrame(program.window);
    return application.exec();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Starts a bench_shell in a mode; milliseconds until it reports its first frame.
double timeToFirstFrame(const QString &mode, const QString &program = QCoreApplication::applicationFilePath())
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {mode});
    if (!process.waitForStarted(10000))
        return -1;
    while (process.waitForReadyRead(30000)) {
        if (process.readAll().contains("first-frame"))
            break;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    process.waitForFinished(10000);
    return ms;
}

int startup(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 11;
    const QString earlierBuild = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QList<double> minimal, program, earlier;
    timeToFirstFrame(QStringLiteral("--program")); // warm the caches of all
    timeToFirstFrame(QStringLiteral("--minimal"));
    if (!earlierBuild.isEmpty())
        timeToFirstFrame(QStringLiteral("--program"), earlierBuild);
    for (int i = 0; i < rounds; ++i) {
        minimal.append(timeToFirstFrame(QStringLiteral("--minimal")));
        program.append(timeToFirstFrame(QStringLiteral("--program")));
        if (!earlierBuild.isEmpty())
            earlier.append(timeToFirstFrame(QStringLiteral("--program"), earlierBuild));
    }
    std::printf("first frame, median of %d: program %.1f ms, minimal Qt Quick window %.1f ms, ratio %.2f\n", rounds,
                median(program), median(minimal), median(program) / median(minimal));
    if (!earlierBuild.isEmpty())
        std::printf("  earlier build's program %.1f ms, ratio %.2f\n", median(earlier), median(earlier) / median(minimal));
    return 0;
}

int stall(int argc, char **argv)
{
    platform::applyOverrideRoot();
    OAApplication application(argc, argv);
    if (application.isSecondary()) {
        app::forwardArguments(application, QCoreApplication::arguments());
        return 0;
    }
    setUpApplication();
    // The test double in a process of its own, as in the demo: its work is not the program's.
    QProcess service;
    service.start(QStringLiteral(ORV_FAKEXQJ), {QStringLiteral("--port"), QStringLiteral("0"),
                                                QStringLiteral("--large-catalogue"), QStringLiteral("--quiet")});
    QByteArray greeting;
    while (!greeting.contains('\n') && service.waitForReadyRead(30000))
        greeting += service.readAllStandardOutput();
    const QByteArray host = greeting.left(greeting.indexOf('\n')).split(' ').value(3);
    if (!host.startsWith("http"))
        return 1;
    qputenv("ORV_API_HOST", host);
    qputenv("PATH", QByteArray(ORV_TESTBROWSER_DIR ":") + qgetenv("PATH"));
    qputenv("ORV_URL_HANDLER", QFile::encodeName(QCoreApplication::applicationFilePath()));
    Program program;
    QObject::connect(&application, &SingleApplication::receivedMessage, program.backend.get(),
                     [b = program.backend.get()](quint32, const QByteArray &message) {
                         b->handleArguments({QString::fromUtf8(message)});
                     }, Qt::QueuedConnection);
    program.load();
    APIXQJ *api = program.backend->apiXQJ();
    ProductModel *products = program.backend->productModel();

    // Wait for the sign-in to be offered, then sign in as the button does.
    QElapsedTimer wait;
    wait.start();
    while (api->loginStatus() != QLatin1String("Login") && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    QElapsedTimer sinceTick, total;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QList<QPair<qint64, qint64>> stalls; // (when it ended, how long), the long ones
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.elapsed();
        longest = std::max(longest, gap);
        if (gap > 50)
            stalls.append({total.elapsed(), gap});
        sinceTick.restart();
    });
    QList<QPair<qint64, QByteArray>> events;
    QObject::connect(api, &APIXQJ::loginSuccess, [&] { events.append({total.elapsed(), "signed in"}); });
    QObject::connect(products, &ProductModel::modelReadyChanged, [&] { events.append({total.elapsed(), "catalogue ready"}); });
    QObject::connect(products, &ProductModel::updateProductView, [&] { events.append({total.elapsed(), "counters"}); });
    sinceTick.start();
    total.start();
    ticker.start();
    QMetaObject::invokeMethod(api, "login", Qt::QueuedConnection);
    // Ready: the catalogue loaded and the main view has been drawn once.
    bool drawn = false;
    // Frames are swapped on the render thread; the main thread takes note when it is free.
    QObject::connect(program.window, &QQuickWindow::frameSwapped, program.window, [&] {
        drawn = program.window->property("visibleView").toInt() == 1;
    }, Qt::QueuedConnection);
    while (!(products->modelReady() && !products->modelLoading() && drawn) && total.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The time since the last tick counts too: the work that made the view ready may have
    // blocked the thread right up to here.
    const qint64 lastGap = sinceTick.elapsed();
    longest = std::max(longest, lastGap);
    if (lastGap > 50)
        stalls.append({total.elapsed(), lastGap});
    ticker.stop();
    if (qEnvironmentVariableIsSet("ORV_BENCH_VERBOSE")) {
        for (const auto &[when, what] : events)
            std::printf("  %6lld ms  %s\n", when, what.constData());
        for (const auto &[when, gap] : stalls)
            std::printf("  %6lld ms  stall of %lld ms ended\n", when, gap);
    }
    std::printf("sign-in to ready main view with %d products: %lld ms in all, longest main-thread stall %lld ms "
                "(goal: at most 50 ms)\n",
                products->products()->size(), total.elapsed(), longest);
    service.terminate();
    service.waitForFinished(5000);
    return products->modelReady() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--minimal")
        return minimalWindow(argc, argv);
    if (mode == "--program")
        return programWindow(argc, argv);
    if (mode == "stall" || mode.startsWith("oa-callback"))
        return stall(argc, argv);
    return startup(argc, argv);
}
