// The program's sign-in path as a second process for the end-to-end test: the application
// object with its single instance, Backend with its web API client, and, standing in for the
// login view, the discovery chain and the "Login" click. The browser is the system's
// (QDesktopServices, so "xdg-open" from PATH).
//
// A later instance forwards its arguments to the primary and ends, as the program does. The
// primary prints one line per event: "status <login status>", "signed-in <user>",
// "login-failed", "logged-out", "catalogue-ready <products>"; it ends when its standard input closes.
// ORV_HOST_LOGIN=1 clicks "Login" when it is offered; ORV_HOST_LOGOUT=1 signs out once signed in.
#include "account/apixqj.h"
#include "app/backend.h"
#include "app/oaapplication.h"
#include "app/startup.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "platform/systemfolders.h"

#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    platform::applyOverrideRoot();
    OAApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
    if (application.isSecondary()) {
        app::forwardArguments(application, QCoreApplication::arguments());
        return 0;
    }

    Backend backend;
    QObject::connect(
        &application, &SingleApplication::receivedMessage, &backend,
        [&backend](quint32, const QByteArray &message) { backend.handleArguments({QString::fromUtf8(message)}); },
        Qt::QueuedConnection);
    backend.handleArguments(QCoreApplication::arguments());

    APIXQJ *api = backend.apiXQJ();
    const bool clickLogin = qEnvironmentVariableIntValue("ORV_HOST_LOGIN") == 1;
    const bool logout = qEnvironmentVariableIntValue("ORV_HOST_LOGOUT") == 1;
    QObject::connect(api, &APIXQJ::loginStatusChanged, api, [api, clickLogin] {
        printLine(QStringLiteral("status ") + api->loginStatus());
        if (clickLogin && api->loginStatus() == QLatin1String("Login"))
            QMetaObject::invokeMethod(api, &APIXQJ::login, Qt::QueuedConnection);
    });
    QObject::connect(api, &APIXQJ::userNameChanged, api, [api, logout] {
        printLine(QStringLiteral("signed-in ") + api->userName());
        if (logout)
            QMetaObject::invokeMethod(api, &APIXQJ::logout, Qt::QueuedConnection);
    });
    QObject::connect(api, &APIXQJ::loginFailed, api, [] { printLine(QStringLiteral("login-failed")); });
    QObject::connect(api, &APIXQJ::logoutSuccess, api, [] { printLine(QStringLiteral("logged-out")); });
    ProductModel *products = backend.productModel();
    QObject::connect(products, &ProductModel::modelReadyChanged, products, [products] {
        if (products->modelReady())
            printLine(QStringLiteral("catalogue-ready ") + QString::number(products->products()->size()));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    // The login view asks for the discovery document when it is shown.
    api->getDiscoveryDoc();
    return QApplication::exec();
}
