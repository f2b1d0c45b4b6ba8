// The newcomer's path under a real X server: the program's window against the test double of
// the maker's service with its large catalogue, "Login" clicked, the browser stand-in
// approving at once and a second instance handing the redirect over; the main view then shows
// the catalogue's counters. Then the catalogue is browsed as a user does: the grid, a search
// that narrows it, the list, a product page and its context menu. Last, a library seeded by a
// loopback swarm is installed from its page: the downloads view shows the download, the
// install and "Finished!", and the page then shows the library as installed. Screenshots go to
// ORV_ARTEFACT_DIR.
#include "app/backend.h"
#include "app/oaapplication.h"
#include "app/startup.h"
#include "base/utils.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "platform/systemfolders.h"
#include "tasks/downloadwrapper.h"
#include "tasks/downloadmodel.h"
#include "tests/support/demo/libraryswarm.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/testsupport.h"

#include <QAccessible>
#include <QDir>
#include <QMetaObject>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

class TstDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signInShowsTheCatalogue();
    void searchNarrowsTheGrid();
    void listLayout();
    void productPageAndMenu();
    void installALibraryFromItsPage();
    void keyboardReachesTheCatalogue();
    void dialogsHaveAccessibleNames();
    void cleanupTestCase();

private:
    QQuickItem *item(const QString &objectName) const
    {
        return findItem(window->contentItem(), [&objectName](QQuickItem *i) {
            return i->objectName() == objectName && i->isVisible();
        });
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
    // The products the grid shows now.
    QList<QObject *> shownProducts() const
    {
        QList<QObject *> shown;
        QObject *view = window->findChild<QObject *>(QStringLiteral("productsView"));
        auto *rows = view ? view->property("proxy").value<QObject *>()->property("proxyModel").value<ObjectModel *>() : nullptr;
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
        return focused && (focused->objectName() == QLatin1String("productTile")
                           || focused->objectName() == QLatin1String("productRow"))
            ? focused : nullptr;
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
                     qPrintable(QStringLiteral("an unnamed popup: ") + QString::fromLatin1(object->metaObject()->className())));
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

    backend = std::make_unique<Backend>();
    QObject::connect(qobject_cast<SingleApplication *>(QCoreApplication::instance()), &SingleApplication::receivedMessage,
                     backend.get(), [b = backend.get()](quint32, const QByteArray &message) {
                         b->handleArguments({QString::fromUtf8(message)});
                     }, Qt::QueuedConnection);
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

void TstDemo::signInShowsTheCatalogue()
{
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
    // The version stays in the corner of the main view.
    QQuickItem *version = item(QStringLiteral("versionLabel"));
    QVERIFY(version);
    QCOMPARE(version->property("text").toString(), QStringLiteral("v ") + app::versionText());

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
    closePopups();
}

void TstDemo::searchNarrowsTheGrid()
{
    click(itemWithText(QStringLiteral("All")));
    QTRY_COMPARE(window->findChild<QObject *>(QStringLiteral("productsView"))->property("statusFilterQML").toInt(), 0);
    QQuickItem *grid = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((grid = item(QStringLiteral("productGrid"))) && grid->property("count").toInt() > 0, 10000);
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
    QTRY_VERIFY_WITH_TIMEOUT((row = findItem(window->contentItem(), [wanted](QQuickItem *i) {
                                  return i->objectName() == QLatin1String("productRow") && i->isVisible()
                                      && i->property("product").value<ProductObject *>() == wanted;
                              })) != nullptr,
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
    QTRY_VERIFY_WITH_TIMEOUT(findItem(window->contentItem(), [](QQuickItem *i) {
                                 return i->objectName() == QLatin1String("progressFill") && i->isVisible() && i->width() > 0;
                             }) != nullptr,
                             30000);
    saveScreenshot(window, QStringLiteral("download-running.png"));
    const auto rows = [this] {
        QStringList texts;
        for (QObject *task : backend->downloadModel()->downloads()->objects())
            texts.append(task->property("downloadName").toString() + QLatin1String(": ")
                         + task->property("statusText").toString());
        return texts.join(QLatin1String("; "));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(findItem(window->contentItem(), [](QQuickItem *i) {
                                  return i->objectName() == QLatin1String("statusLine") && i->isVisible()
                                      && i->property("text").toString() == QLatin1String("Finished!");
                              }) != nullptr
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
    bus.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
                                            QStringLiteral("--print-reply"), QStringLiteral("/org/a11y/bus"),
                                            QStringLiteral("org.a11y.Bus.GetAddress")});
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
    openAndCheck([this] { QMetaObject::invokeMethod(window, "openBusy", Q_ARG(QVariant, QStringLiteral("Scanning..."))); });

    // A location popup from the preferences, and its folder chooser, opening in the location.
    QVERIFY(QMetaObject::invokeMethod(window, "openSettings"));
    QQuickItem *change = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((change = findItem(window->contentItem(), [](QQuickItem *i) {
                                  return i->property("text").toString() == QLatin1String("Change content location")
                                      && i->isVisible();
                              })) != nullptr,
                             5000);
    click(change);
    QQuickItem *browse = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((browse = findItem(window->contentItem(), [](QQuickItem *i) {
                                  return i->property("text").toString() == QLatin1String("Browse") && i->isVisible();
                              })) != nullptr,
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
    QCOMPARE(chooser->property("currentPath").toString(), backend->downloadModel()->libraryLocation()->property("pathString").toString());
    QTest::qWait(300);
    saveScreenshot(window, QStringLiteral("folder-chooser.png"));
    verifyShownPopupsNamed(3);
    closePopups();

    // The tour's bubble.
    QVERIFY(QMetaObject::invokeMethod(window, "startGuide"));
    QQuickItem *bubble = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((bubble = findItem(window->contentItem(), [](QQuickItem *i) {
                                  return i->isVisible() && i->property("markerAt").isValid();
                              })) != nullptr,
                             5000);
    QAccessibleInterface *tour = QAccessible::queryAccessibleInterface(bubble);
    QVERIFY(tour);
    QCOMPARE(tour->role(), QAccessible::Dialog);
    QVERIFY(!tour->text(QAccessible::Name).isEmpty());
    QVERIFY(tour->text(QAccessible::Description).startsWith(QLatin1String("Welcome to your Orvane Raduziver.")));
    closePopups();
}

void TstDemo::cleanupTestCase()
{
    if (window) {
        window->setProperty("closeCheckIgnored", true);
        window->close();
    }
    engine.reset();
    backend.reset();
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
