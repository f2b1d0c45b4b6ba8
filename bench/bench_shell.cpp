// The window's two figures, each beside its reference in the same run.
//   bench_shell startup [rounds]  time from process start to the first frame of the login
//                                 view, beside a minimal Qt Quick window (medians)
//   bench_shell stall             the longest time the main thread is blocked between the
//                                 sign-in and a ready main view, with the test double's
//                                 5,000-product catalogue (a 1 ms timer on the main thread)
//   bench_shell views [rounds]    with the catalogue shown: switching between grid and list
//                                 and typing a search term, the longest main-thread stall and
//                                 the frame times (an animation keeps frames coming), beside
//                                 the same steps with the product list emptied
// Run under a display (xvfb-run -a) in a private D-Bus session with a keyring
// (tests/support/session.sh), as the program runs.
#include "app/backend.h"
#include "app/oaapplication.h"
#include "account/apixqj.h"
#include "app/startup.h"
#include "base/utils.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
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

#include <QQmlComponent>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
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

// Starts this program in a mode; milliseconds until it reports its first frame.
double timeToFirstFrame(const QString &mode)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {mode});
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
    QList<double> minimal, program;
    timeToFirstFrame(QStringLiteral("--program")); // warm the caches of both
    timeToFirstFrame(QStringLiteral("--minimal"));
    for (int i = 0; i < rounds; ++i) {
        minimal.append(timeToFirstFrame(QStringLiteral("--minimal")));
        program.append(timeToFirstFrame(QStringLiteral("--program")));
    }
    std::printf("first frame, median of %d: program %.1f ms, minimal Qt Quick window %.1f ms, ratio %.2f\n", rounds,
                median(program), median(minimal), median(program) / median(minimal));
    return 0;
}

// Starts the test double with the large catalogue in its own process and points the
// program's environment at it; false when it did not start.
bool startService(QProcess &service)
{
    service.start(QStringLiteral(ORV_FAKEXQJ), {QStringLiteral("--port"), QStringLiteral("0"),
                                                QStringLiteral("--large-catalogue"), QStringLiteral("--quiet")});
    QByteArray greeting;
    while (!greeting.contains('\n') && service.waitForReadyRead(30000))
        greeting += service.readAllStandardOutput();
    const QByteArray host = greeting.left(greeting.indexOf('\n')).split(' ').value(3);
    if (!host.startsWith("http"))
        return false;
    qputenv("ORV_API_HOST", host);
    qputenv("PATH", QByteArray(ORV_TESTBROWSER_DIR ":") + qgetenv("PATH"));
    qputenv("ORV_URL_HANDLER", QFile::encodeName(QCoreApplication::applicationFilePath()));
    return true;
}

void wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The longest main-thread stall (a 1 ms timer) and every frame interval while it runs.
class FrameProbe
{
public:
    explicit FrameProbe(QQuickWindow *window)
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longestStall = std::max(m_longestStall, m_sinceTick.restart());
        });
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            const std::lock_guard lock(m_mutex);
            if (m_running)
                m_frames.append(m_clock.nsecsElapsed() / 1e6);
        }, Qt::DirectConnection);
        m_clock.start();
    }
    void start()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_frames.clear();
            m_running = true;
        }
        m_longestStall = 0;
        m_sinceTick.start();
        m_ticker.start();
    }
    // Stops; returns the longest stall and the frame intervals.
    QPair<qint64, QList<double>> stop()
    {
        m_ticker.stop();
        const std::lock_guard lock(m_mutex);
        m_running = false;
        QList<double> intervals;
        for (qsizetype i = 1; i < m_frames.size(); ++i)
            intervals.append(m_frames.at(i) - m_frames.at(i - 1));
        return {m_longestStall, intervals};
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_clock;
    qint64 m_longestStall = 0;
    std::mutex m_mutex;
    bool m_running = false;
    QList<double> m_frames;
};

struct StepFigures
{
    QList<double> longestStall;
    QList<double> longestFrame;
    QList<double> medianFrame;
};

int views(int argc, char **argv)
{
    platform::applyOverrideRoot();
    OAApplication application(argc, argv);
    if (application.isSecondary()) {
        app::forwardArguments(application, QCoreApplication::arguments());
        return 0;
    }
    setUpApplication();
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QProcess service;
    if (!startService(service))
        return 1;
    Program program;
    QObject::connect(&application, &SingleApplication::receivedMessage, program.backend.get(),
                     [b = program.backend.get()](quint32, const QByteArray &message) {
                         b->handleArguments({QString::fromUtf8(message)});
                     }, Qt::QueuedConnection);
    program.load();
    APIXQJ *api = program.backend->apiXQJ();
    ProductModel *products = program.backend->productModel();
    QElapsedTimer waited;
    waited.start();
    while (api->loginStatus() != QLatin1String("Login") && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QMetaObject::invokeMethod(api, "login", Qt::QueuedConnection);
    while (!(products->modelReady() && !products->modelLoading()) && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    wait(2000);

    // The popups of a first sign-in closed, all products shown.
    for (QObject *object : program.window->findChildren<QObject *>()) {
        if (object->inherits("QQuickPopup") && object->property("opened").toBool())
            QMetaObject::invokeMethod(object, "close");
    }
    if (auto *guide = program.window->property("guide").value<QObject *>())
        QMetaObject::invokeMethod(guide, "hide");
    QObject *view = program.window->findChild<QObject *>(QStringLiteral("productsView"));
    QObject *search = program.window->findChild<QObject *>(QStringLiteral("productSearch"));
    if (!view || !search)
        return 1;
    view->setProperty("statusFilterQML", 0);

    // A small item that turns for ever, so that frames keep coming and each interval is a
    // frame's time.
    QQmlComponent spinner(&program.engine);
    spinner.setData("import QtQuick\nRectangle { width: 2; height: 2; color: '#202022'\n"
                    "  NumberAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }\n",
                    QUrl());
    auto *spin = qobject_cast<QQuickItem *>(spinner.create());
    spin->setParentItem(program.window->contentItem());
    wait(1500);

    const QString term = products->products()->size() > 0
                             ? qobject_cast<ProductObject *>(products->products()->get(products->products()->size() / 2))
                                   ->name().left(6)
                             : QStringLiteral("violin");
    using Step = std::function<void()>;
    const QList<QPair<QByteArray, Step>> steps = {
        {"grid to list", [&] { view->setProperty("gridLayout", false); }},
        {"list to grid", [&] { view->setProperty("gridLayout", true); }},
        {"typing a search term", [&] {
             for (qsizetype i = 1; i <= term.size(); ++i) {
                 search->setProperty("text", term.left(i));
                 wait(120); // a quick typist
             }
         }},
        {"clearing the search", [&] { search->setProperty("text", QString()); }},
    };

    FrameProbe probe(program.window);
    const auto measure = [&](QMap<QByteArray, StepFigures> &figures) {
        for (int round = 0; round < rounds; ++round) {
            for (const auto &[name, step] : steps) {
                probe.start();
                step();
                wait(1000); // past the 250 ms pause of the search and the rebuild it starts
                const auto [stallMs, intervals] = probe.stop();
                StepFigures &f = figures[name];
                f.longestStall.append(double(stallMs));
                f.longestFrame.append(intervals.isEmpty() ? 0 : *std::max_element(intervals.begin(), intervals.end()));
                f.medianFrame.append(median(intervals));
            }
        }
    };
    QMap<QByteArray, StepFigures> full, empty;
    const int productCount = products->products()->size();
    measure(full);
    products->products()->clearModel(); // the records stay alive: the rows still point at them
    QMetaObject::invokeMethod(view, "updateView");
    wait(1000);
    measure(empty);

    std::printf("views with %d products (and with none), medians of %d rounds under this display:\n", productCount,
                rounds);
    for (const auto &[name, step] : steps) {
        const StepFigures &f = full[name];
        const StepFigures &e = empty[name];
        std::printf("  %-22s longest stall %5.0f ms (%3.0f), longest frame %5.1f ms (%4.1f), median frame %4.1f ms (%4.1f)\n",
                    name.constData(), median(f.longestStall), median(e.longestStall), median(f.longestFrame),
                    median(e.longestFrame), median(f.medianFrame), median(e.medianFrame));
    }
    double worst = 0;
    for (const auto &[name, step] : steps)
        worst = std::max(worst, *std::max_element(full[name].longestFrame.begin(), full[name].longestFrame.end()));
    std::printf("  longest frame of all rounds: %.1f ms (goal: at most 50 ms)\n", worst);
    service.terminate();
    service.waitForFinished(5000);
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
    if (!startService(service))
        return 1;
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
    QObject::connect(program.window, &QQuickWindow::frameSwapped, [&] {
        drawn = program.window->property("visibleView").toInt() == 1;
    });
    while (!(products->modelReady() && !products->modelLoading() && drawn) && total.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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
    if (mode == "stall")
        return stall(argc, argv);
    if (mode == "views")
        return views(argc, argv);
    // A later instance handing the sign-in's redirect over.
    if (mode.startsWith("oa-callback"))
        return stall(argc, argv);
    return startup(argc, argv);
}
