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
#include "account/apixqj.h"
#include "account/connectionretry.h"
#include "app/backend.h"
#include "app/oaapplication.h"
#include "app/startup.h"
#include "base/utils.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "platform/systemfolders.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/downloadwrapper.h"
#include "tests/support/demo/libraryswarm.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/qmlwarnings.h"
#include "tests/support/testsupport.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

class TstDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serviceOutageIsTriedAgain();
    void signInShowsTheCatalogue();
    void searchNarrowsTheGrid();
    void tilesShowNameAndLine();
    void listLayout();
    void productPageAndMenu();
    void installALibraryFromItsPage();
    void uninstallAComponentFromItsPage();
    void aDownloadTheDemoCannotDeliverSaysWhy();
    void signingOutDuringADownloadKeepsItsData();
    void anUnfinishedDownloadIsNamedAfterARestart();
    void supportFileAsksAndSaysWhere();
    void keyboardReachesTheCatalogue();
    void dialogsHaveAccessibleNames();
    void demoServiceEndsItsSwarm();
    void cleanupTestCase();

private:
    QQuickItem *item(const QString &objectName) const
    {
        return findItem(window->contentItem(),
                        [&objectName](QQuickItem *i) { return i->objectName() == objectName && i->isVisible(); });
    }
    QQuickItem *itemWithText(const QString &text) const
    {
        return findItem(window->contentItem(), [&text](QQuickItem *i) {
            return i->property("text").toString() == text && i->isVisible() && i->property("checkable").isValid();
        });
    }
    static void click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton)
    {
        QVERIFY(target);
        QTest::mouseClick(target->window(), button, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Every popup that stands over the main view (the first sign-in's questions) is closed,
    // including one still fading in and one the sequence opens after the last was closed.
    void closePopups()
    {
        const auto closeShown = [this] {
            bool shown = false;
            const QList<QObject *> objects = window->findChildren<QObject *>();
            for (QObject *object : objects) {
                if (!object->inherits("QQuickPopup") || !object->property("visible").toBool())
                    continue;
                shown = true;
                // Until a popup's fade has ended, its modal shade takes the clicks.
                if (object->property("opened").toBool())
                    QMetaObject::invokeMethod(object, "close");
            }
            if (auto *guide = window->property("guide").value<QObject *>())
                QMetaObject::invokeMethod(guide, "hide");
            return !shown;
        };
        QTRY_VERIFY_WITH_TIMEOUT(closeShown(), 15000);
    }
    // The message popup whose text contains the given text: once it is open, or (state
    // "visible") from the start of its fade in to the end of its fade out.
    QObject *messagePopup(const QString &text, const char *state = "opened") const
    {
        const QList<QObject *> objects = window->findChildren<QObject *>();
        for (QObject *object : objects) {
            if (object->inherits("QQuickPopup") && object->property(state).toBool()
                && object->property("message").toString().contains(text))
                return object;
        }
        return nullptr;
    }
    // Clicks a button of a message popup ("acceptButton" or "declineButton") and waits until
    // the popup is gone (until its fade has ended, its modal shade takes the clicks).
    static void answer(QObject *popup, const char *button)
    {
        QVERIFY(popup);
        auto *target = popup->findChild<QQuickItem *>(QLatin1String(button));
        QVERIFY(target);
        const QPointer<QObject> guard(popup);
        click(target);
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->property("visible").toBool(), 5000);
    }
    // Signs in with the login view's button and waits for the catalogue.
    void signIn()
    {
        QQuickItem *button = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((button = item(QStringLiteral("loginButton")))
                                     && button->property("text").toString() == QLatin1String("Login"),
                                 20000);
        click(button);
        QTRY_VERIFY_WITH_TIMEOUT(backend->productModel()->modelReady() && !backend->productModel()->modelLoading(),
                                 60000);
        QTRY_COMPARE_WITH_TIMEOUT(window->property("visibleView").toInt(), 1, 10000);
    }
    // The first task of a product in the list.
    DownloadWrapper *taskOf(const ProductObject *product) const
    {
        for (QObject *object : backend->downloadModel()->downloads()->objects()) {
            auto *task = qobject_cast<DownloadWrapper *>(object);
            if (task && task->product() == product)
                return task;
        }
        return nullptr;
    }
    // Uninstalls an installed library and waits until it counts as not installed.
    void uninstall(ProductObject *product)
    {
        backend->downloadModel()->uninstallProduct(product);
        QTRY_COMPARE_WITH_TIMEOUT(product->status(), StatusCodes::NotInstalled, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(product->downloadStatus(), StatusCodes::Null, 10000);
        backend->downloadModel()->clearDownloadList();
    }
    // The window with a new root object: a start of the program on the same profile.
    void openWindow();
    // As the program ends: the window, then the root object with its tasks.
    void closeWindow();

    // The products the grid shows now.
    QList<QObject *> shownProducts() const
    {
        QList<QObject *> shown;
        QObject *view = window->findChild<QObject *>(QStringLiteral("productsView"));
        auto *rows = view ? view->property("proxy").value<QObject *>()->property("proxyModel").value<ObjectModel *>()
                          : nullptr;
        if (!rows)
            return shown;
        for (QObject *row : rows->objects()) {
            for (ProductObject *product : row->property("products").value<QList<ProductObject *>>())
                shown.append(product);
        }
        return shown;
    }

    // The item that has the keyboard focus, when it is a product tile or list row.
    QQuickItem *focusedTile() const
    {
        QQuickItem *focused = window->activeFocusItem();
        return focused
                && (focused->objectName() == QLatin1String("productTile")
                    || focused->objectName() == QLatin1String("productRow"))
            ? focused
            : nullptr;
    }
    // The popups (not menus or tooltips) that are shown now.
    QList<QObject *> shownPopups(const char *state = "visible") const
    {
        QList<QObject *> objects = window->findChildren<QObject *>();
        objects += window->contentItem()->findChildren<QObject *>();
        QList<QObject *> shown;
        for (QObject *object : objects) {
            if (!shown.contains(object) && object->inherits("QQuickPopup") && !object->inherits("QQuickMenu")
                && !object->inherits("QQuickToolTip") && object->property(state).toBool())
                shown.append(object);
        }
        return shown;
    }
    // Every popup shown now is announced with a name: a dialog by its title, a message by its
    // first sentence.
    void verifyShownPopupsNamed(int atLeast)
    {
        const QList<QObject *> shown = shownPopups();
        QVERIFY2(shown.size() >= atLeast, "the popup did not open");
        for (QObject *object : shown) {
            auto *content = object->property("contentItem").value<QQuickItem *>();
            QVERIFY(content && content->parentItem());
            QAccessibleInterface *popup = QAccessible::queryAccessibleInterface(content->parentItem());
            QVERIFY(popup);
            QVERIFY2(!popup->text(QAccessible::Name).isEmpty(),
                     qPrintable(QStringLiteral("an unnamed popup: ")
                                + QString::fromLatin1(object->metaObject()->className())));
            QCOMPARE(popup->role(), QAccessible::Dialog);
        }
    }
    // Opens a popup with one of the window's functions, checks every shown popup's name and
    // closes them again.
    void openAndCheck(const std::function<void()> &open)
    {
        open();
        QTRY_VERIFY_WITH_TIMEOUT(!shownPopups("opened").isEmpty(), 5000);
        verifyShownPopupsNamed(1);
        closePopups();
    }

    fakeservice::FakeService service;
    std::unique_ptr<fakeservice::FileRoutes> files;
    QTemporaryDir swarmDir;
    std::unique_ptr<demo::LibrarySwarm> library;
    std::unique_ptr<Backend> backend;
    Utils utils;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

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
void TstDemo::keyboardReachesTheCatalogue()
{
    if (QQuickItem *back = item(QStringLiteral("pageBackButton")))
        click(back);
    click(item(QStringLiteral("gridViewButton")));
    click(itemWithText(QStringLiteral("All")));
    QQuickItem *search = item(QStringLiteral("productSearch"));
    click(search);
    if (!search->property("text").toString().isEmpty())
        click(search->findChild<QQuickItem *>(QStringLiteral("searchClearButton")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("productTile")) != nullptr && shownProducts().size() > 100, 10000);
    QTRY_VERIFY(search->hasActiveFocus());

    for (int i = 0; i < 40 && !focusedTile(); ++i)
        QTest::keyClick(window, Qt::Key_Tab);
    QQuickItem *tile = focusedTile();
    QVERIFY2(tile, "Tab never reached a product tile");
    const QList<QQuickItem *> marks = tile->findChildren<QQuickItem *>();
    QVERIFY(std::any_of(marks.cbegin(), marks.cend(),
                        [](QQuickItem *i) { return i->property("shown").toBool() && i->isVisible(); }));
    saveScreenshot(window, QStringLiteral("keyboard-tile.png"));

    QTest::keyClick(window, Qt::Key_Right);
    QVERIFY(focusedTile() && focusedTile() != tile);
    auto *product = focusedTile()->property("product").value<ProductObject *>();
    QVERIFY(product);
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem *detail = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((detail = item(QStringLiteral("productDetailView"))) != nullptr, 5000);
    QCOMPARE(detail->property("product").value<ProductObject *>(), product);
    QTRY_COMPARE(window->activeFocusItem()->objectName(), QStringLiteral("mainActionButton"));
    saveScreenshot(window, QStringLiteral("keyboard-page.png"));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("productDetailView")) == nullptr, 5000);
    QTRY_VERIFY(focusedTile() && focusedTile()->property("product").value<ProductObject *>() == product);

    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(shownPopups("opened").size() == 1, 5000);
    QVERIFY(QStringList({QStringLiteral("Preferences"), QStringLiteral("Confirm your settings")})
                .contains(shownPopups().first()->property("title").toString()));
    saveScreenshot(window, QStringLiteral("keyboard-settings.png"));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(shownPopups().isEmpty(), 5000);
}

// With the session's accessibility bus on, as for a screen-reader user, every dialog the
// program shows is announced with a name: the preferences, the support-file consent, the
// changelog, the bulk instructions, the offline notice, the busy popup, a location popup and
// its folder chooser; the tour's bubble is a named dialog with its text.
void TstDemo::dialogsHaveAccessibleNames()
{
    // The session bus starts the accessibility bus when asked for its address; the program
    // (QT_LINUX_ACCESSIBILITY_ALWAYS_ON) joins it as soon as it is there.
    QProcess bus;
    bus.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("--print-reply"),
               QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
    QVERIFY(bus.waitForFinished(15000));
    QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "no accessibility bus (at-spi2-core)", 15000);
    QObject *popups = window->property("popups").value<QObject *>();
    QVERIFY(popups);
    const auto call = [](QObject *object, const char *name) {
        return [object, name] { QVERIFY(QMetaObject::invokeMethod(object, name)); };
    };
    openAndCheck(call(window, "openSettings"));
    openAndCheck(call(popups, "supportFile"));
    openAndCheck([popups] { QMetaObject::invokeMethod(popups, "programChangelog", Q_ARG(QVariant, QVariant())); });
    openAndCheck(call(popups, "bulkInstructions"));
    openAndCheck(call(popups, "servicesOffline"));
    openAndCheck(
        [this] { QMetaObject::invokeMethod(window, "openBusy", Q_ARG(QVariant, QStringLiteral("Scanning..."))); });

    // A location popup from the preferences, and its folder chooser, opening in the location.
    QVERIFY(QMetaObject::invokeMethod(window, "openSettings"));
    QQuickItem *change = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((change = findItem(window->contentItem(),
                                                [](QQuickItem *i) {
                                                    return i->property("text").toString()
                                                        == QLatin1String("Change content location")
                                                        && i->isVisible();
                                                }))
                                 != nullptr,
                             5000);
    click(change);
    QQuickItem *browse = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((browse = findItem(window->contentItem(),
                                                [](QQuickItem *i) {
                                                    return i->property("text").toString() == QLatin1String("Browse")
                                                        && i->isVisible();
                                                }))
                                 != nullptr,
                             5000);
    QTest::qWait(300);
    verifyShownPopupsNamed(2);
    click(browse);
    const auto openChooser = [this]() -> QObject * {
        const QList<QObject *> choosers = window->findChildren<QObject *>(QStringLiteral("folderChooser"));
        const auto open = std::find_if(choosers.cbegin(), choosers.cend(),
                                       [](QObject *c) { return c->property("opened").toBool(); });
        return open == choosers.cend() ? nullptr : *open;
    };
    QObject *chooser = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((chooser = openChooser()) != nullptr, 5000);
    QCOMPARE(chooser->property("currentPath").toString(),
             backend->downloadModel()->libraryLocation()->property("pathString").toString());
    QTest::qWait(300);
    saveScreenshot(window, QStringLiteral("folder-chooser.png"));
    verifyShownPopupsNamed(3);
    closePopups();

    // The tour's bubble.
    QVERIFY(QMetaObject::invokeMethod(window, "startGuide"));
    QQuickItem *bubble = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (bubble = findItem(window->contentItem(),
                           [](QQuickItem *i) { return i->isVisible() && i->property("markerAt").isValid(); }))
            != nullptr,
        5000);
    QAccessibleInterface *tour = QAccessible::queryAccessibleInterface(bubble);
    QVERIFY(tour);
    QCOMPARE(tour->role(), QAccessible::Dialog);
    QVERIFY(!tour->text(QAccessible::Name).isEmpty());
    QVERIFY(tour->text(QAccessible::Description).startsWith(QLatin1String("Welcome to your Orvane Raduziver.")));
    closePopups();
}

// The service out and back: "No connection..." with its notice. The program asks again by
// itself (here after a short pause, standing in for the network coming back) and the notice
// goes; once the notice was closed, a click on the button asks again.
void TstDemo::serviceOutageIsTriedAgain()
{
    APIXQJ *api = backend->apiXQJ();
    QTRY_COMPARE_WITH_TIMEOUT(api->loginStatus(), QStringLiteral("Login"), 20000);
    QQuickItem *button = item(QStringLiteral("loginButton"));
    QVERIFY(button);
    const QString discovery = fakeservice::FakeService::discoveryPath();
    const QString notice = QStringLiteral("not connected to the internet");
    fakeservice::Fault down;
    down.status = 503;

    api->connectionRetry()->configure(300, false);
    service.server().setFault(discovery, down);
    api->getDiscoveryDoc();
    QTRY_VERIFY_WITH_TIMEOUT(messagePopup(notice), 10000);
    QCOMPARE(button->property("text").toString(), QStringLiteral("No connection..."));
    QVERIFY(button->isEnabled());
    saveScreenshot(window, QStringLiteral("no-connection.png"));
    service.server().clearFault(discovery);
    QTRY_COMPARE_WITH_TIMEOUT(api->loginStatus(), QStringLiteral("Login"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!messagePopup(notice, "visible"), 5000);

    api->connectionRetry()->configure(600000, false);
    service.server().setFault(discovery, down);
    api->getDiscoveryDoc();
    QObject *popup = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((popup = messagePopup(notice)), 10000);
    QMetaObject::invokeMethod(popup, "close");
    // Until its fade has ended, its modal shade takes the clicks.
    QTRY_VERIFY_WITH_TIMEOUT(!messagePopup(notice, "visible"), 5000);
    service.server().clearFault(discovery);
    QTRY_VERIFY_WITH_TIMEOUT(
        button->isEnabled() && button->property("text").toString() == QLatin1String("No connection..."), 10000);
    click(button);
    QTRY_COMPARE_WITH_TIMEOUT(api->loginStatus(), QStringLiteral("Login"), 20000);
}

// The grid's pictures carry each product's name and line as the maker's artwork does: of a
// tile's size, white text on them, and different for different products.
void TstDemo::tilesShowNameAndLine()
{
    QList<ProductObject *> pictured;
    const auto twoPictured = [&] {
        pictured.clear();
        for (QObject *object : backend->productModel()->products()->objects()) {
            auto *product = qobject_cast<ProductObject *>(object);
            if (product && !product->image().isEmpty() && QUrl(product->image()).isLocalFile())
                pictured.append(product);
            if (pictured.size() == 2)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(twoPictured(), 60000);
    const QImage first(QUrl(pictured.at(0)->image()).toLocalFile());
    const QImage second(QUrl(pictured.at(1)->image()).toLocalFile());
    QVERIFY2(first.width() >= 200 && first.height() >= 200, qPrintable(pictured.at(0)->image()));
    QVERIFY(first != second);
    int white = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x)
            white += qGray(first.pixel(x, y)) > 230 ? 1 : 0;
    }
    QVERIFY2(white > 50, "no text on the picture");
}

// The bin beside an installed component asks first, then removes the component: the page's
// call reaches the download model (QML once refused its component argument).
void TstDemo::uninstallAComponentFromItsPage()
{
    ProductObject *wanted = backend->productModel()->getProductFromGuid(library->productId());
    QCOMPARE(wanted->status(), StatusCodes::Installed);
    const QString location = wanted->location();
    for (const QString &name : library->fileNames())
        QVERIFY2(QFile::exists(location + QLatin1Char('/') + name), qPrintable(name));
    QQuickItem *bin = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((bin = item(QStringLiteral("uninstallComponentButton"))) && bin->isEnabled(), 10000);
    click(bin);
    QObject *question = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (question = messagePopup(QStringLiteral("Please ensure that all running XQJ software is closed"))), 5000);
    answer(question, "acceptButton");
    QTRY_COMPARE_WITH_TIMEOUT(wanted->status(), StatusCodes::NotInstalled, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(wanted->downloadStatus(), StatusCodes::Null, 10000);
    for (const QString &name : library->fileNames())
        QVERIFY2(!QFile::exists(location + QLatin1Char('/') + name), qPrintable(name));
    backend->downloadModel()->clearDownloadList();
}

// Another owned library, which the demo does not deliver: its download ends with the reason on
// its row ("Error: " and the service's answer), not as a cancel, and at 0 %.
void TstDemo::aDownloadTheDemoCannotDeliverSaysWhy()
{
    ProductObject *other = nullptr;
    for (QObject *object : backend->productModel()->products()->objects()) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product || product->productType() != ProductType::KALibrary
            || product->status() != StatusCodes::NotInstalled || product->productID() == library->productId())
            continue;
        const QList<QObject *> components = product->components()->objects();
        if (std::any_of(components.cbegin(), components.cend(),
                        [](QObject *c) { return qobject_cast<ComponentObject *>(c)->licenseStatus(); })) {
            other = product;
            break;
        }
    }
    QVERIFY(other);
    other->setEnabled(2);
    backend->downloadModel()->installLibrary(other, false);
    DownloadWrapper *task = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((task = taskOf(other)) && task->downloadStatus() == StatusCodes::Cancelled, 20000);
    QVERIFY2(task->statusText().startsWith(QLatin1String("Error: ")), qPrintable(task->statusText()));
    QVERIFY2(task->statusText().contains(QLatin1String("Not part of this demo")), qPrintable(task->statusText()));
    QCOMPARE(task->progress(), 0.0);

    // The downloads view shows it on the row.
    QQuickItem *view = findItem(window->contentItem(), [](QQuickItem *i) {
        return i->property("fullViewVisible").isValid() && i->property("showDetails").isValid();
    });
    QVERIFY(view);
    view->setProperty("fullViewVisible", true);
    QTRY_VERIFY_WITH_TIMEOUT(findItem(window->contentItem(),
                                      [task](QQuickItem *i) {
                                          return i->objectName() == QLatin1String("statusLine") && i->isVisible()
                                              && i->property("text").toString() == task->statusText();
                                      })
                                 != nullptr,
                             10000);
    saveScreenshot(window, QStringLiteral("download-failed.png"));
    view->setProperty("fullViewVisible", false);
    backend->downloadModel()->clearDownloadList();
}

// Signing out during a download: the question says downloads can be continued, and they are.
// The partial files stay; after signing in again a message names the download, and the next
// install starts from them (at a crawl of 1 kB/s, the bytes it has at once can only come from
// the disk) and finishes.
void TstDemo::signingOutDuringADownloadKeepsItsData()
{
    DownloadModel *downloads = backend->downloadModel();
    ProductObject *wanted = backend->productModel()->getProductFromGuid(library->productId());
    QCOMPARE(wanted->status(), StatusCodes::NotInstalled);
    downloads->setSpeedLimit(100);
    wanted->setEnabled(2);
    downloads->installLibrary(wanted, false);
    DownloadWrapper *task = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((task = taskOf(wanted)) && task->bytesFrom() >= 300 * 1000, 60000);
    const QString folder = task->destination();
    const QString name = task->downloadName();
    const qint64 before = task->bytesFrom();

    click(itemWithText(QStringLiteral("Main menu")));
    QQuickItem *logout = nullptr;
    // The menu lies in the window's overlay, below its root item as well.
    QTRY_VERIFY_WITH_TIMEOUT((logout = findItem(window->contentItem(),
                                                [](QQuickItem *i) {
                                                    return i->property("text").toString() == QLatin1String("Logout")
                                                        && i->isVisible();
                                                }))
                                 != nullptr,
                             5000);
    click(logout);
    QObject *question = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((question = messagePopup(QStringLiteral("Library downloads can be continued"))), 5000);
    answer(question, "acceptButton");
    QTRY_COMPARE_WITH_TIMEOUT(window->property("visibleView").toInt(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(backend->downloadModel()->downloads()->size() == 0, 10000);
    QVERIFY2(!QDir(folder).entryList({QStringLiteral("*.__tmp")}, QDir::Files).isEmpty(), qPrintable(folder));

    // Signed in again, the catalogue comes with a message that names the download.
    signIn();
    QTRY_VERIFY_WITH_TIMEOUT(messagePopup(QLatin1Char('\n') + name + QLatin1Char('\n')), 20000);
    closePopups();
    wanted = backend->productModel()->getProductFromGuid(library->productId());
    downloads->setSpeedLimit(1);
    wanted->setEnabled(2);
    downloads->installLibrary(wanted, false);
    QTRY_VERIFY_WITH_TIMEOUT((task = taskOf(wanted)) && task->bytesFrom() >= before, 60000);
    downloads->setSpeedLimit(0);
    QTRY_COMPARE_WITH_TIMEOUT(wanted->status(), StatusCodes::Installed, 100000);
    QTRY_COMPARE_WITH_TIMEOUT(wanted->downloadStatus(), StatusCodes::Null, 10000);
    downloads->clearDownloadList();
}

// The program ends during a download (closed with the task running; a crash leaves the same
// behind): at the next start a message names the unfinished download, and installing again
// finishes it.
void TstDemo::anUnfinishedDownloadIsNamedAfterARestart()
{
    ProductObject *wanted = backend->productModel()->getProductFromGuid(library->productId());
    uninstall(wanted);
    backend->downloadModel()->setSpeedLimit(100);
    wanted->setEnabled(2);
    backend->downloadModel()->installLibrary(wanted, false);
    DownloadWrapper *task = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((task = taskOf(wanted)) && task->bytesFrom() > 0, 60000);
    const QString name = task->downloadName();

    closeWindow();
    openWindow();
    // Signed in with the stored tokens, the catalogue comes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(backend->productModel()->modelReady() && !backend->productModel()->modelLoading(), 60000);
    QObject *message = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((message = messagePopup(QLatin1Char('\n') + name + QLatin1Char('\n'))), 20000);
    const QString text = message->property("message").toString();
    QVERIFY2(text.startsWith(QLatin1String("These downloads and installations did not finish")), qPrintable(text));
    QTest::qWait(500); // the popup's fade
    saveScreenshot(window, QStringLiteral("unfinished-after-restart.png"));
    answer(message, "acceptButton");
    closePopups();

    DownloadModel *downloads = backend->downloadModel();
    downloads->setSpeedLimit(0);
    wanted = backend->productModel()->getProductFromGuid(library->productId());
    wanted->setEnabled(2);
    downloads->installLibrary(wanted, false);
    QTRY_COMPARE_WITH_TIMEOUT(wanted->status(), StatusCodes::Installed, 100000);
    QTRY_COMPARE_WITH_TIMEOUT(wanted->downloadStatus(), StatusCodes::Null, 10000);
}

// Ctrl+S asks as the menu entry does (the archive holds the user's logs and settings), and once
// the file is written a message says where it went.
void TstDemo::supportFileAsksAndSaysWhere()
{
    closePopups();
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QObject *question = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((question = messagePopup(QStringLiteral("Create a zip file with useful information"))),
                             5000);
    answer(question, "acceptButton");
    QObject *told = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((told = messagePopup(QStringLiteral("The support file was saved as:"))), 60000);
    const QString path = told->property("message").toString().section(QLatin1Char('\n'), 1);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("XQJ Support File_")), qPrintable(path));
    answer(told, "acceptButton");
}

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

#include "tst_demo.moc"
