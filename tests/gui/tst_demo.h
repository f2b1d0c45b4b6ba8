#pragma once

// The newcomer's path: the test class, its program window and the demo's service; the tests
// are in tst_demo.cpp and tst_demo_road.cpp.

#include "demodriver.h"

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
#include "tasks/downloadwrapper.h"
#include "tasks/queue/downloadmodel.h"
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

#include <algorithm>
#include <cstdio>
#include <memory>

class TstDemo : public QObject, public DemoDriver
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

    fakeservice::FakeService service;
    std::unique_ptr<fakeservice::FileRoutes> files;
    QTemporaryDir swarmDir;
    std::unique_ptr<demo::LibrarySwarm> library;
    std::unique_ptr<Backend> backend;
    Utils utils;
    std::unique_ptr<QQmlApplicationEngine> engine;
};
