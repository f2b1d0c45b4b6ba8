#include "tst_demo.h"

#include "account/connectionretry.h"
#include "account/serviceaddresses.h"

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

    api->parts().addresses.connectionRetry()->configure(300, false);
    service.server().setFault(discovery, down);
    api->getDiscoveryDoc();
    QTRY_VERIFY_WITH_TIMEOUT(messagePopup(notice), 10000);
    QCOMPARE(button->property("text").toString(), QStringLiteral("No connection..."));
    QVERIFY(button->isEnabled());
    saveScreenshot(window, QStringLiteral("no-connection.png"));
    service.server().clearFault(discovery);
    QTRY_COMPARE_WITH_TIMEOUT(api->loginStatus(), QStringLiteral("Login"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!messagePopup(notice, "visible"), 5000);

    api->parts().addresses.connectionRetry()->configure(600000, false);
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
