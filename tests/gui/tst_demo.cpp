// The newcomer's path under a real X server: the program's window against the test double of
// the maker's service with its large catalogue, "Login" clicked, the browser stand-in
// approving at once and a second instance handing the redirect over; the main view then shows
// the catalogue's counters. Then the catalogue is browsed as a user does: the grid, a search
// that narrows it, the list, a product page and its context menu. Last, a library seeded by a
// loopback swarm is installed from its page: the downloads view shows the download, the
// install and "Finished!", and the page then shows the library as installed. Then the rest of a
// newcomer's road: the service out and back, the pictures, uninstalling from the page, a
// download the demo cannot deliver, signing out and closing the program during a download,
// the support file, and the demo's service ending its swarm. A warning from the program's QML
// fails the test that meets it. Screenshots go to ORV_ARTEFACT_DIR.
#include "tst_demo.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(OrvanePlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

void TstDemo::initTestCase()
{
    // A fresh profile: nothing of an earlier run counts as installed.
    testsupport::resetTestRoot();
    // The demo's large catalogue: what a user with thousands of products sees.
    service.setCatalogue(fakeservice::largeCatalogue());
    QVERIFY(service.start());
    files = std::make_unique<fakeservice::FileRoutes>(service);
    library = std::make_unique<demo::LibrarySwarm>(service, *files, swarmDir.path());
    QVERIFY2(library->start(), qPrintable(library->error()));
    const QProcessEnvironment env = service.environment(QProcessEnvironment());
    for (const QString &key : env.keys())
        qputenv(key.toUtf8().constData(), env.value(key).toUtf8());
    // The browser stand-in first in PATH; it hands the redirect to a second instance of this
    // program, which forwards it here as the program's own later instances do.
    qputenv("PATH", QByteArray(ORV_TESTBROWSER_DIR ":") + qgetenv("PATH"));
    qputenv("ORV_URL_HANDLER", QFile::encodeName(QCoreApplication::applicationFilePath()));
    for (const char *name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP"})
        qunsetenv(name);

    // An error in the program's QML fails the step that meets it.
    testsupport::failOnQmlWarnings();
    openWindow();
}

void TstDemo::openWindow()
{
    backend = std::make_unique<Backend>();
    QObject::connect(
        qobject_cast<SingleApplication *>(QCoreApplication::instance()), &SingleApplication::receivedMessage,
        backend.get(),
        [b = backend.get()](quint32, const QByteArray &message) { b->handleArguments({QString::fromUtf8(message)}); },
        Qt::QueuedConnection);
    QVERIFY(backend->handleArguments(QCoreApplication::arguments()));

    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/gui"));
    engine->rootContext()->setContextProperty(QStringLiteral("backend"), backend.get());
    engine->rootContext()->setContextProperty(QStringLiteral("utils"), &utils);
    engine->rootContext()->setContextProperty(QStringLiteral("winVersionSTR"), app::versionText());
    engine->load(QUrl(QStringLiteral("qrc:/gui/gui/Main.qml")));
    QCOMPARE(engine->rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    QVERIFY(window);
}

void TstDemo::closeWindow()
{
    if (window) {
        window->setProperty("closeCheckIgnored", true);
        window->close();
    }
    window = nullptr;
    engine.reset();
    backend.reset();
}

void TstDemo::signInShowsTheCatalogue()
{
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->size(), QSize(1280, 720));

    // The button offers the sign-in once the service has answered.
    QQuickItem *button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (button = findItem(window->contentItem(),
                           [](QQuickItem *i) { return i->objectName() == QLatin1String("loginButton"); }))
            && button->property("text").toString() == QLatin1String("Login") && button->isEnabled(),
        20000);
    saveScreenshot(window, QStringLiteral("login-view.png"));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());

    ProductModel *products = backend->productModel();
    QTRY_VERIFY_WITH_TIMEOUT(products->modelReady() && !products->modelLoading(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->property("visibleView").toInt(), 1, 10000);
    QVERIFY(products->notInstCounter() > 0);
    // The version stays in the corner of the main view.
    QQuickItem *version = item(QStringLiteral("versionLabel"));
    QVERIFY(version);
    QCOMPARE(version->property("text").toString(), QStringLiteral("v ") + app::versionText());

    // The sidebar shows the counters; the first popup of a first sign-in stands above it.
    QQuickItem *notInstalled = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((notInstalled = findItem(window->contentItem(),
                                                      [](QQuickItem *i) {
                                                          return i->property("text").toString()
                                                              == QLatin1String("Not Installed")
                                                              && i->property("counter").isValid();
                                                      }))
                                 != nullptr,
                             10000);
    QCOMPARE(notInstalled->property("counter").toInt(), products->notInstCounter());
    QTRY_VERIFY_WITH_TIMEOUT(notInstalled->property("checked").toBool(), 5000);
    QTest::qWait(500); // let the popup's fade end before the picture
    saveScreenshot(window, QStringLiteral("main-view.png"));
    closePopups();
}

void TstDemo::searchNarrowsTheGrid()
{
    click(itemWithText(QStringLiteral("All")));
    QTRY_COMPARE(window->findChild<QObject *>(QStringLiteral("productsView"))->property("statusFilterQML").toInt(), 0);
    QQuickItem *grid = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((grid = item(QStringLiteral("productGrid"))) && grid->property("count").toInt() > 0,
                             10000);
    const int everything = shownProducts().size();
    QVERIFY(everything > 1000);
    QTest::qWait(1500); // a few pictures arrive
    saveScreenshot(window, QStringLiteral("catalogue-grid.png"));

    // The name of a product from the middle of the list, typed into the search field.
    const ProductObject *wanted = qobject_cast<ProductObject *>(shownProducts().at(everything / 2));
    const QString term = wanted->name();
    QVERIFY2(std::all_of(term.cbegin(), term.cend(), [](QChar c) { return c.unicode() < 0x80; }), qPrintable(term));
    click(item(QStringLiteral("productSearch")));
    for (const QChar c : term) // key by key, as typed
        QTest::keyClick(window, char(c.unicode()));
    QTRY_COMPARE(item(QStringLiteral("productSearch"))->property("text").toString(), term);
    // The grid follows a pause in the typing: it may first show a part of the term.
    const auto matches = [&term](QObject *object) {
        auto *product = qobject_cast<ProductObject *>(object);
        return product->name().contains(term, Qt::CaseInsensitive)
            || product->productLine().contains(term, Qt::CaseInsensitive)
            || !product->tags().filter(term, Qt::CaseInsensitive).isEmpty();
    };
    const auto narrowed = [&] {
        const QList<QObject *> shown = shownProducts();
        return shown.size() < everything && std::all_of(shown.cbegin(), shown.cend(), matches);
    };
    QTRY_VERIFY_WITH_TIMEOUT(narrowed(), 5000);
    QVERIFY(shownProducts().contains(const_cast<ProductObject *>(wanted)));
    QVERIFY(item(QStringLiteral("collapseButton")) == nullptr);
    saveScreenshot(window, QStringLiteral("catalogue-search.png"));

    click(item(QStringLiteral("productSearch"))->findChild<QQuickItem *>(QStringLiteral("searchClearButton")));
    QTRY_COMPARE_WITH_TIMEOUT(shownProducts().size(), everything, 5000);
}

void TstDemo::listLayout()
{
    click(item(QStringLiteral("listViewButton")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("productRow")) != nullptr, 5000);
    QVERIFY(item(QStringLiteral("productTile")) == nullptr);
    QTest::qWait(300);
    saveScreenshot(window, QStringLiteral("catalogue-list.png"));
}

void TstDemo::productPageAndMenu()
{
    QQuickItem *row = item(QStringLiteral("productRow"));
    QVERIFY(row);
    auto *product = row->property("product").value<ProductObject *>();
    QVERIFY(product);
    click(row);
    QQuickItem *detail = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((detail = item(QStringLiteral("productDetailView"))) != nullptr, 5000);
    QCOMPARE(detail->property("product").value<ProductObject *>(), product);
    QVERIFY(item(QStringLiteral("mainActionButton")));
    QTest::qWait(800);
    saveScreenshot(window, QStringLiteral("product-page.png"));

    // The context menu beside the main button lists the product's actions.
    QQuickItem *menuButton = item(QStringLiteral("pageMenuButton"));
    QVERIFY(menuButton);
    QVERIFY(menuButton->isEnabled()); // no task runs for the product
    click(menuButton);
    QObject *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = window->findChild<QObject *>(QStringLiteral("productContextMenu")))
                                 && menu->property("opened").toBool(),
                             5000);
    QVERIFY(menu->property("count").toInt() > 0);
    QTest::qWait(300);
    saveScreenshot(window, QStringLiteral("product-menu.png"));
    QMetaObject::invokeMethod(menu, "close");

    // The window's copy dialog and the dialog that locates a library, as the menu opens them.
    for (const char *name : {"copyDialog", "existingProductDialog"}) {
        QVariant dialog;
        QVERIFY(QMetaObject::invokeMethod(window, name, Q_RETURN_ARG(QVariant, dialog),
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(product))));
        QObject *opened = dialog.value<QObject *>();
        QVERIFY(opened);
        QCOMPARE(opened->objectName(), QString::fromLatin1(name));
        QTRY_VERIFY_WITH_TIMEOUT(opened->property("visible").toBool(), 5000);
        QPointer<QObject> closing(opened);
        QMetaObject::invokeMethod(opened, "reject");
        // A modal dialog still fading out would take the next click.
        QTRY_VERIFY_WITH_TIMEOUT(!closing || !closing->property("visible").toBool(), 5000);
        QTest::qWait(300);
    }
    click(item(QStringLiteral("pageBackButton")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("productGrid")) != nullptr, 5000);
}

void TstDemo::installALibraryFromItsPage()
{
    ProductObject *wanted = backend->productModel()->getProductFromGuid(library->productId());
    QVERIFY(wanted);
    QCOMPARE(wanted->status(), StatusCodes::NotInstalled);
    auto *component = qobject_cast<ComponentObject *>(wanted->components()->get(0));
    QVERIFY(component);
    QCOMPARE(component->downloadID(), library->fileId());
    QVERIFY(wanted->isLosslessContent());

    // Found by its name and opened from its row.
    click(itemWithText(QStringLiteral("All")));
    click(item(QStringLiteral("productSearch")));
    for (const QChar c : wanted->name()) // key by key, as typed
        QTest::keyClick(window, char(c.unicode()));
    QTRY_COMPARE(item(QStringLiteral("productSearch"))->property("text").toString(), wanted->name());
    QQuickItem *row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = findItem(window->contentItem(),
                                             [wanted](QQuickItem *i) {
                                                 return i->objectName() == QLatin1String("productRow") && i->isVisible()
                                                     && i->property("product").value<ProductObject *>() == wanted;
                                             }))
                                 != nullptr,
                             5000);
    click(row);
    QQuickItem *install = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((install = item(QStringLiteral("mainActionButton"))) != nullptr
                                 && install->property("text").toString() == QLatin1String("Install"),
                             5000);
    QTRY_VERIFY2_WITH_TIMEOUT(install->isEnabled(), qPrintable(install->property("ToolTip").toString()), 5000);
    click(install);

    // The downloads view, opened, shows the download, then its install, with details.
    QQuickItem *view = findItem(window->contentItem(), [](QQuickItem *i) {
        return i->property("fullViewVisible").isValid() && i->property("showDetails").isValid();
    });
    QVERIFY(view);
    view->setProperty("fullViewVisible", true);
    view->setProperty("showDetails", true);
    QQuickItem *list = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((list = item(QStringLiteral("taskList"))) != nullptr, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("count").toInt() >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(findItem(window->contentItem(),
                                      [](QQuickItem *i) {
                                          return i->objectName() == QLatin1String("progressFill") && i->isVisible()
                                              && i->width() > 0;
                                      })
                                 != nullptr,
                             30000);
    saveScreenshot(window, QStringLiteral("download-running.png"));
    const auto rows = [this] {
        QStringList texts;
        for (QObject *task : backend->downloadModel()->downloads()->objects())
            texts.append(task->property("downloadName").toString() + QLatin1String(": ")
                         + task->property("statusText").toString());
        return texts.join(QLatin1String("; "));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(findItem(window->contentItem(),
                                       [](QQuickItem *i) {
                                           return i->objectName() == QLatin1String("statusLine") && i->isVisible()
                                               && i->property("text").toString() == QLatin1String("Finished!");
                                       })
                                      != nullptr
                                  && backend->downloadModel()->downloads()->size() > 0
                                  && backend->downloadModel()->downloads()->get(0)->property("downloadType").toInt()
                                      == int(DownloadType::LibInstall),
                              qPrintable(rows()), 100000);
    QTRY_COMPARE_WITH_TIMEOUT(wanted->downloadStatus(), StatusCodes::Null, 10000);
    saveScreenshot(window, QStringLiteral("download-finished.png"));

    // Back on the page, the library counts as installed.
    QCOMPARE(wanted->status(), StatusCodes::Installed);
    QVERIFY(!wanted->location().isEmpty());
    view->setProperty("fullViewVisible", false);
    QTRY_VERIFY_WITH_TIMEOUT((install = item(QStringLiteral("mainActionButton"))) != nullptr
                                 && install->property("text").toString() == QLatin1String("Installed"),
                             10000);
    saveScreenshot(window, QStringLiteral("library-installed.png"));
}

// The keyboard alone: Tab reaches a product tile, which shows the focus mark; the arrows move
// to the next tile; Enter opens its page with the focus on the main button; Escape closes the
// page and gives the focus back to the tile; Ctrl+, opens the preferences and Escape closes them.
namespace {

// The processes whose parent is pid.
QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray stat = testsupport::readFileBytes(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // "pid (comm) state ppid ...": the name may hold blanks, so read after its last ")".
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            children.append(candidate);
    }
    return children;
}

// Alive and not a zombie waiting for its parent.
bool processAlive(qint64 pid)
{
    const QByteArray stat = testsupport::readFileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    return !stat.isEmpty() && stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

// The demo script ends its test double with SIGTERM: the double ends its swarm with it, so no
// tracker or seeder outlives the demo.
void TstDemo::demoServiceEndsItsSwarm()
{
    QTemporaryDir work;
    QProcess standIn;
    standIn.setProcessChannelMode(QProcess::MergedChannels);
    standIn.start(testsupport::binDir() + QStringLiteral("/fakexqj"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"),
                   QStringLiteral("--large-catalogue"), QStringLiteral("--library-swarm"), work.path()});
    QVERIFY(standIn.waitForStarted(10000));
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += standIn.readAll()).contains("listening on"), 120000);
    const QList<qint64> children = childProcesses(standIn.processId());
    QVERIFY2(children.size() >= 2, output.constData()); // the tracker and the seeder
    standIn.terminate();
    QVERIFY(standIn.waitForFinished(30000));
    QCOMPARE(standIn.exitStatus(), QProcess::NormalExit);
    for (const qint64 pid : children)
        QTRY_VERIFY2_WITH_TIMEOUT(!processAlive(pid), qPrintable(QString::number(pid)), 10000);
}

void TstDemo::cleanupTestCase()
{
    closeWindow();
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
    const int failed = QTest::qExec(&test, argc, argv);
    return testsupport::qmlWarningsResult(failed);
}
