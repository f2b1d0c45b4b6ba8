#pragma once

// Shared set-up of the transfer tests: the account client signed in at the test double of the
// maker's service (through the test browser and the private keyring of the test session).

#include "account/apixqj.h"
#include "account/signin.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/testbrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

namespace transfers {

// Points the client at the service, under a client id of its own so that the sign-in it
// keeps in the shared test keyring is fresh; call before the client is created.
inline void useService(fakeservice::FakeService &service)
{
    service.setClientId(QUuid::createUuid().toString(QUuid::Id128));
    qputenv("ORV_API_HOST", service.baseUrl().toUtf8());
    qputenv("ORV_CLIENT_ID", service.clientId().toUtf8());
}

// Discovery, then the browser sign-in; true once the client holds a token.
inline bool signIn(APIXQJ &api)
{
    QUrl opened;
    api.parts().signIn.setBrowserOpener([&opened](const QUrl &url) {
        opened = url;
        return true;
    });
    api.getDiscoveryDoc();
    QSignalSpy status(&api, &APIXQJ::loginStatusChanged);
    while (api.loginStatus() == QLatin1String("Checking services...") && status.wait(10000)) {}
    if (api.loginStatus() != QLatin1String("Login"))
        return false;
    QSignalSpy success(&api, &APIXQJ::loginSuccess);
    api.login();
    if (!opened.isValid())
        return false;
    api.passAuthCallback(fakeservice::followAuthorization(opened));
    return success.size() == 1 || success.wait(10000);
}

// Files below a folder, relative, sorted.
inline QStringList filesBelow(const QString &folder)
{
    QStringList out;
    const QDir root(folder);
    const std::function<void(const QString &)> walk = [&](const QString &dir) {
        const QFileInfoList entries = QDir(dir).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo &e : entries) {
            if (e.isDir())
                walk(e.absoluteFilePath());
            else
                out << root.relativeFilePath(e.absoluteFilePath());
        }
    };
    walk(folder);
    out.sort();
    return out;
}

} // namespace transfers
