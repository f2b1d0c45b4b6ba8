// The window's figures, each beside its reference in the same run. One command each:
//   bench_shell startup [rounds] [earlier bench_shell]
//       time from process start to the first frame of the login view, beside a minimal Qt
//       Quick window (medians); with an earlier build's bench_shell, its program is timed too
//   bench_shell stall [products]
//       sign-in to a ready main view with the test double's catalogue of that many products
//       (default 5,000, and those of the built-in tables): the longest main-thread stall (a
//       1 ms timer on the main thread, watched until 1.5 s after the view is ready), the time
//       in all and from the catalogue's request, beside a bare QJsonDocument parse of the same
//       two replies; and the most resident memory by then
//   bench_shell views [rounds] [products]
//       with the catalogue shown and its pictures arrived (or a minute passed, for a large
//       catalogue): switching between grid and list,
//       typing a search term and clearing it; the longest main-thread stall and the frame
//       times (an animation keeps frames coming), beside the same steps with the product list
//       emptied
//   bench_shell memory [products] [refreshes]
//       resident memory (VmRSS) signed in with the catalogue shown, and after each of the
//       refreshes (default 50), beside a minimal Qt Quick window's
// Run under an X display in a private D-Bus session with an unlocked keyring, as the program
// runs, for instance:
//   xvfb-run -a -s "-screen 0 1600x1000x24" tests/support/session.sh --keep-display build/bench/bench_shell stall 60000
// The first line of each report names the platform the window was drawn on.
#include "shellprobes.h"

#include "account/apixqj.h"
#include "app/backend.h"
#include "app/oaapplication.h"
#include "app/startup.h"
#include "base/utils.h"
#include "catalogue/catalogueload.h"
#include "catalogue/memoryrelease.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "platform/memory.h"
#include "platform/systemfolders.h"
#include "tests/support/fakeservice/cataloguedata.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QQmlComponent>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(OrvanePlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

namespace {

// The minimal window; with "rss", it prints its resident memory two seconds after its first
// frame instead of ending at once.
int minimalWindow(int argc, char **argv)
{
    const bool rss = argc > 2 && QByteArray(argv[2]) == "rss";
    QGuiApplication application(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickView view;
    view.setSource(QUrl(QStringLiteral("data:text/plain,")));
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { width: 1280; height: 720; color: 'black'\n"
                      "  Text { anchors.centerIn: parent; text: 'Login' } }\n",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    root->setParentItem(view.contentItem());
    view.resize(1280, 720);
    if (rss) {
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, &application,
            [] {
                QTimer::singleShot(2000, [] {
                    std::printf("rss %.1f\n", residentMiB());
                    std::fflush(stdout);
                    ::_exit(0);
                });
            },
            Qt::SingleShotConnection);
    } else {
        reportFirstFrame(&view);
    }
    view.show();
    return application.exec();
}

// The program's start-up up to its window, as main does it (without the install helper).
struct Program
{
    QObject contextOwner;
    std::unique_ptr<Backend> backend = std::make_unique<Backend>(&contextOwner);
    Utils utils{&contextOwner};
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
    app::setUpQuick();
    app::registerQmlTypes();
}

// Sets up the first instance; a second one passes its arguments on and returns false.
bool setUpPrimary(OAApplication &application)
{
    if (application.isSecondary()) {
        app::forwardArguments(application, QCoreApplication::arguments());
        return false;
    }
    setUpApplication();
    return true;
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
        std::printf("  earlier build's program %.1f ms, ratio %.2f\n", median(earlier),
                    median(earlier) / median(minimal));
    return 0;
}

// Starts the test double with a catalogue of that many products in its own process and
// points the program's environment at it; false when it did not start.
bool startService(QProcess &service, int products)
{
    service.start(QStringLiteral(ORV_FAKEXQJ),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--products"),
                   QString::number(products), QStringLiteral("--quiet")});
    QByteArray greeting;
    while (!greeting.contains('\n') && service.waitForReadyRead(300000))
        greeting += service.readAllStandardOutput();
    const QByteArray host = greeting.left(greeting.indexOf('\n')).split(' ').value(3);
    if (!host.startsWith("http"))
        return false;
    qputenv("ORV_API_HOST", host);
    qputenv("PATH", QByteArray(ORV_TESTBROWSER_DIR ":") + qgetenv("PATH"));
    qputenv("ORV_URL_HANDLER", QFile::encodeName(QCoreApplication::applicationFilePath()));
    return true;
}

// later instance started by the sign-in's redirect hands its argument over.
struct Session
{
    QProcess service;
    std::unique_ptr<Program> program;
    APIXQJ *api = nullptr;
    ProductModel *products = nullptr;

    bool start(OAApplication &application, int productCount)
    {
        std::printf("platform %s, %d products asked for\n", qPrintable(QGuiApplication::platformName()), productCount);
        if (!startService(service, productCount))
            return false;
        program = std::make_unique<Program>();
        QObject::connect(
            &application, &SingleApplication::receivedMessage, program->backend.get(),
            [b = program->backend.get()](quint32, const QByteArray &message) {
                b->handleArguments({QString::fromUtf8(message)});
            },
            Qt::QueuedConnection);
        program->load();
        api = program->backend->apiXQJ();
        products = program->backend->productModel();
        // Wait for the sign-in to be offered, drawn, and a second more, as a user's first click
        // comes: the start-up's own later work (the window's settings written, its first frames)
        // is not the sign-in's.
        bool drawn = false;
        QMetaObject::Connection drawing;
        if (program->window)
            drawing = QObject::connect(
                program->window, &QQuickWindow::frameSwapped, program->window, [&drawn] { drawn = true; },
                Qt::QueuedConnection);
        QElapsedTimer waited;
        waited.start();
        while ((api->loginStatus() != QLatin1String("Login") || !drawn) && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QObject::disconnect(drawing);
        wait(1000);
        return program->window && api->loginStatus() == QLatin1String("Login");
    }
    bool ready() const { return products->modelReady() && !products->modelLoading(); }
    // Signs in as the button does and waits for the catalogue.
    bool signIn()
    {
        QMetaObject::invokeMethod(api, "login", Qt::QueuedConnection);
        return waitReady(600000);
    }
    bool waitReady(int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (!ready() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return ready();
    }
    // Waits until the pictures of the catalogue have arrived (no product got one in the last
    // three seconds); their downloads are work of their own. Seconds waited.
    // Until no picture has come for 3 s, or for at most the given time (a large catalogue's
    // pictures take many minutes; the rest keep coming while the figures are taken).
    double waitForPictures(int mostMs = 600000)
    {
        const auto missing = [this] {
            int count = 0;
            for (QObject *object : products->products()->objects()) {
                if (auto *product = qobject_cast<ProductObject *>(object); product && product->image().isEmpty())
                    ++count;
            }
            return count;
        };
        QElapsedTimer waited, still;
        waited.start();
        still.start();
        int last = missing();
        while (still.elapsed() < 3000 && waited.elapsed() < mostMs) {
            wait(250);
            const int now = missing();
            if (now != last)
                still.restart();
            last = now;
        }
        if (last > 0)
            std::printf("%d pictures still to come\n", last);
        return waited.elapsed() / 1e3;
    }
    // The popups of a first sign-in closed, the tour hidden.
    void closePopups()
    {
        for (QObject *object : program->window->findChildren<QObject *>()) {
            if (object->inherits("QQuickPopup") && object->property("opened").toBool())
                QMetaObject::invokeMethod(object, "close");
        }
        if (auto *guide = program->window->property("guide").value<QObject *>())
            QMetaObject::invokeMethod(guide, "hide");
    }
    void stop()
    {
        service.terminate();
        service.waitForFinished(5000);
    }
};

int views(int argc, char **argv)
{
    platform::applyOverrideRoot();
    OAApplication application(argc, argv);
    if (!setUpPrimary(application))
        return 0;
    const int rounds = std::max(1, argument(argc, argv, 2, 5));
    Session session;
    if (!session.start(application, argument(argc, argv, 3, 5000)) || !session.signIn())
        return 1;
    std::printf("pictures arrived after %.0f s\n", session.waitForPictures(60000));
    session.closePopups();
    ProductModel *products = session.products;
    QQuickWindow *window = session.program->window;
    QObject *view = window->findChild<QObject *>(QStringLiteral("productsView"));
    QObject *search = window->findChild<QObject *>(QStringLiteral("productSearch"));
    if (!view || !search)
        return 1;
    view->setProperty("statusFilterQML", 0);

    // A small item that turns for ever, so that frames keep coming and each interval is a
    // frame's time.
    QQmlComponent spinner(&session.program->engine);
    spinner.setData("import QtQuick\nRectangle { width: 2; height: 2; color: '#202022'\n"
                    "  NumberAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }\n",
                    QUrl());
    auto *spin = qobject_cast<QQuickItem *>(spinner.create());
    spin->setParentItem(window->contentItem());
    wait(1500);

    const QString term = products->products()->size() > 0
        ? qobject_cast<ProductObject *>(products->products()->get(products->products()->size() / 2))->name().left(6)
        : QStringLiteral("violin");
    using Step = std::function<void()>;
    const QList<QPair<QByteArray, Step>> steps = {
        {"grid to list", [&] { view->setProperty("gridLayout", false); }},
        {"list to grid", [&] { view->setProperty("gridLayout", true); }},
        {"typing a search term",
         [&] {
             for (qsizetype i = 1; i <= term.size(); ++i) {
                 search->setProperty("text", term.left(i));
                 wait(120); // a quick typist
             }
         }},
        {"clearing the search", [&] { search->setProperty("text", QString()); }},
    };

    FrameProbe probe(window);
    const auto measure = [&](QMap<QByteArray, StepFigures> &figures) {
        for (int round = 0; round < rounds; ++round) {
            for (const auto &[name, step] : steps) {
                probe.start();
                step();
                wait(1000); // past the 250 ms pause of the search and the rebuild it starts
                const auto [stallMs, intervals] = probe.stop();
                StepFigures &f = figures[name];
                f.longestStall.append(double(stallMs));
                f.longestBusy.append(probe.longestBusy());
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
        std::printf("  %-22s longest stall %5.0f ms (%3.0f), worked without a turn %4.0f ms (%3.0f), longest frame "
                    "%5.1f ms (%4.1f), median frame %4.1f ms (%4.1f)\n",
                    name.constData(), median(f.longestStall), median(e.longestStall), median(f.longestBusy),
                    median(e.longestBusy), median(f.longestFrame), median(e.longestFrame), median(f.medianFrame),
                    median(e.medianFrame));
    }
    double worst = 0;
    QList<double> medians, emptyMedians;
    for (const auto &[name, step] : steps) {
        worst = std::max(worst, *std::max_element(full[name].longestFrame.begin(), full[name].longestFrame.end()));
        medians += full[name].medianFrame;
        emptyMedians += empty[name].medianFrame;
    }
    std::printf("  longest frame of all rounds: %.1f ms (goal: at most 50 ms); median frame %.1f ms, with no "
                "products %.1f ms, ratio %.2f (goal: at most 1.1)\n",
                worst, median(medians), median(emptyMedians), median(medians) / median(emptyMedians));
    session.stop();
    return 0;
}

// Median milliseconds of a bare QJsonDocument parse of the test double's two catalogue
// replies for that many products.
double bareParseMs(int products)
{
    const fakeservice::CatalogueData data = fakeservice::generateCatalogue(6, products);
    QList<double> times;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QJsonDocument info = QJsonDocument::fromJson(data.productsInfo);
        const QJsonDocument licenses = QJsonDocument::fromJson(data.userLicenses);
        times.append(timer.nsecsElapsed() / 1e6);
        if (info.isNull() || licenses.isNull())
            return -1;
    }
    return median(times);
}

// How long the stall benchmark goes on counting after the view is ready and drawn.
constexpr qint64 SettleMs = 1500;

int stall(int argc, char **argv)
{
    platform::applyOverrideRoot();
    OAApplication application(argc, argv);
    if (!setUpPrimary(application))
        return 0;
    const int productCount = argument(argc, argv, 2, 5000);
    // The test double in a process of its own, as in the demo: its work is not the program's.
    Session session;
    if (!session.start(application, productCount))
        return 1;
    APIXQJ *api = session.api;
    ProductModel *products = session.products;
    QQuickWindow *window = session.program->window;

    QElapsedTimer sinceTick, total;
    qint64 longest = 0;
    double longestBusy = 0, cpuAtTick = threadCpuMs();
    QTimer ticker;
    ticker.setInterval(1);
    QList<QPair<qint64, qint64>> stalls; // (when it ended, how long), the long ones
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.elapsed();
        longest = std::max(longest, gap);
        if (gap > 50)
            stalls.append({total.elapsed(), gap});
        sinceTick.restart();
        const double cpu = threadCpuMs();
        longestBusy = std::max(longestBusy, cpu - cpuAtTick);
        cpuAtTick = cpu;
    });
    QList<QPair<qint64, QByteArray>> events;
    qint64 signedIn = -1;
    QObject::connect(api, &APIXQJ::loginSuccess, [&] {
        signedIn = total.elapsed();
        events.append({signedIn, "signed in, catalogue asked for"});
    });
    QObject::connect(products, &ProductModel::modelReadyChanged, [&] {
        events.append({total.elapsed(), "catalogue ready"});
    });
    QObject::connect(products, &ProductModel::updateProductView, [&] { events.append({total.elapsed(), "counters"}); });
    sinceTick.start();
    total.start();
    ticker.start();
    QMetaObject::invokeMethod(api, "login", Qt::QueuedConnection);
    // Ready: the catalogue loaded and the main view has been drawn once.
    bool drawn = false;
    // Frames are swapped on the render thread; the main thread takes note when it is free.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { drawn = window->property("visibleView").toInt() == 1; },
        Qt::QueuedConnection);
    while (!(session.ready() && drawn) && total.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 allMs = total.elapsed();
    // The stalls go on being counted for a while: what follows the ready view (its rows drawn,
    // the popups and checks that come after it) is part of signing in too.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < SettleMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The time since the last tick counts too: the work that made the view ready may have
    // blocked the thread right up to here.
    const qint64 lastGap = sinceTick.elapsed();
    longest = std::max(longest, lastGap);
    longestBusy = std::max(longestBusy, threadCpuMs() - cpuAtTick);
    if (lastGap > 50)
        stalls.append({total.elapsed(), lastGap});
    ticker.stop();
    if (qEnvironmentVariableIsSet("ORV_BENCH_VERBOSE")) {
        for (const auto &[when, what] : events)
            std::printf("  %6lld ms  %s\n", when, what.constData());
        for (const auto &[when, gap] : stalls)
            std::printf("  %6lld ms  stall of %lld ms ended\n", when, gap);
    }
    const bool ok = session.ready();
    const double peakMiB = statusMiB("VmHWM");
    session.stop();
    const double bare = bareParseMs(productCount);
    const qint64 fromRequest = signedIn < 0 ? -1 : allMs - signedIn;
    std::printf("sign-in to ready main view with %d products: %lld ms in all, %lld ms from the catalogue's request; "
                "longest main-thread stall %lld ms (goal: at most 50 ms), longest the thread worked without a "
                "turn of its event loop %.0f ms\n",
                products->products()->size(), allMs, fromRequest, longest, longestBusy);
    std::printf("  bare QJsonDocument parse of the two replies %.0f ms; ready from the request / bare parse %.2f "
                "(goal: at most 2)\n",
                bare, double(fromRequest) / bare);
    std::printf("  most resident memory up to then (VmHWM) %.0f MiB\n", peakMiB);
    return ok ? 0 : 1;
}

// Resident memory of a minimal Qt Quick window, from a process of its own.
double minimalWindowMiB()
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--minimal"), QStringLiteral("rss")});
    if (!process.waitForFinished(60000))
        return -1;
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.indexOf("rss ");
    return at < 0 ? -1 : output.mid(at + 4).trimmed().toDouble();
}

int memory(int argc, char **argv)
{
    platform::applyOverrideRoot();
    OAApplication application(argc, argv);
    if (!setUpPrimary(application))
        return 0;
    const int productCount = argument(argc, argv, 2, 5000);
    const int refreshes = argument(argc, argv, 3, 50);
    const double minimal = minimalWindowMiB();
    Session session;
    if (!session.start(application, productCount) || !session.signIn())
        return 1;
    // The main view drawn, the pictures of the first load fetched.
    std::printf("pictures arrived after %.0f s\n", session.waitForPictures());
    session.closePopups();
    wait(CatalogueLoad::LeftoversReleaseDelayMs + MemoryRelease::DelayMs + 500);
    const double loaded = residentMiB();
    std::printf("signed in with %d products, catalogue shown: %.0f MiB resident (%.0f MiB allocated); minimal Qt "
                "Quick window %.0f MiB\n",
                session.products->products()->size(), loaded, allocatedMiB(), minimal);
    double last = loaded;
    for (int i = 1; i <= refreshes; ++i) {
        session.products->refreshModel();
        if (!session.waitReady(600000))
            return 1;
        // A ready catalogue asks again for what the user has not answered yet (usage data,
        // the tour): the popups are closed, as a user would.
        wait(300);
        session.closePopups();
        // The memory a load freed goes back to the system a moment after its end: its
        // leftovers are freed a second after it, and given back after the release's delay.
        wait(CatalogueLoad::LeftoversReleaseDelayMs + MemoryRelease::DelayMs + 500);
        last = residentMiB();
        if (i == 1 || i % 10 == 0 || i == refreshes)
            std::printf("  after %2d refreshes: %.0f MiB resident (%.0f MiB allocated)\n", i, last, allocatedMiB());
    }
    std::printf("resident memory after %d refreshes %.0f MiB, %+.1f %% from the first load (goal: at most +5 %%); "
                "first load %.0f MiB, goal at most 250 MiB with 5,000 products\n",
                refreshes, last, 100 * (last - loaded) / loaded, loaded);
    session.stop();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // As the program's main does; the minimal window stays as it is.
    if (mode != "--minimal")
        platform::shareFewHeaps();
    if (mode == "--minimal")
        return minimalWindow(argc, argv);
    if (mode == "--program")
        return programWindow(argc, argv);
    if (mode == "stall")
        return stall(argc, argv);
    if (mode == "views")
        return views(argc, argv);
    if (mode == "memory")
        return memory(argc, argv);
    // A later instance handing the sign-in's redirect over.
    if (mode.startsWith("oa-callback"))
        return stall(argc, argv);
    return startup(argc, argv);
}
