#include "account/signin.h"

#include "account/apixqj.h"
#include "account/o0keychainstore.h"
#include "account/o2xqj.h"
#include "account/serviceaddresses.h"
#include "account/servicesettings.h"
#include "account/webrequests.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <spdlog/spdlog.h>

namespace {

constexpr int kBrowserTimeoutMs = 60000;
constexpr int kTokenMargin = 60;

// The login button's texts: the view compares them as they are and shows them translated.
const QString kWaiting = QStringLiteral(QT_TRANSLATE_NOOP("APIXQJ", "Waiting for authentication..."));
const QString kLogin = QStringLiteral(QT_TRANSLATE_NOOP("APIXQJ", "Login"));

} // namespace

SignIn::SignIn(APIXQJ &api, std::function<void()> tokenChanged, std::function<void()> servicesUnreachable,
               bool readStored)
    : m_api(api)
    , m_tokenChanged(std::move(tokenChanged))
    , m_servicesUnreachable(std::move(servicesUnreachable))
    , m_o2(new O2XQJ(&api))
{
    m_browserTimer.setSingleShot(true);
    m_o2->setClientId(ServiceSettings::clientId());
    m_o2->setLocalPort(31573);
    m_o2->setScope(QStringLiteral("openid profile email dataservice offline_access"));
    m_o2->setGrantFlow(O2::GrantFlowPKCE);

    const QString credentialService = ServiceSettings::credentialService();
    m_store = new o0keyChainStore(credentialService, credentialService + QStringLiteral("/API"), &api);
    m_o2->setStore(m_store);
    // Read while the window comes up; the first use of a value waits for the rest.
    if (readStored)
        m_store->startFetch();

    connect(m_o2, &O2::openBrowser, this, &SignIn::onOpenBrowser);
    connect(m_o2, &O2::closeBrowser, this, &SignIn::onCloseBrowser);
    connect(m_o2, &O2::linkingFailed, this, &SignIn::onLinkingFailed);
    connect(m_o2, &O2::refreshFinished, this, &SignIn::onRefreshFinished);
    connect(&m_browserTimer, &QTimer::timeout, this, &SignIn::onBrowserTimeout);
    m_browserTimer.setInterval(kBrowserTimeoutMs);
}

void SignIn::setLoginStatus(const QString &value)
{
    if (m_loginStatus != value)
        showStatus(value);
}

void SignIn::showStatus(const QString &value)
{
    m_loginStatus = value;
    Q_EMIT m_api.loginStatusChanged();
}

void SignIn::parseOpenIdConfig(const QByteArray &data)
{
    const QJsonObject config = QJsonDocument::fromJson(data).object();
    m_o2->setRequestUrl(QUrl(config.value(QStringLiteral("authorization_endpoint")).toString()));
    const QUrl tokenUrl(config.value(QStringLiteral("token_endpoint")).toString());
    m_o2->setTokenUrl(tokenUrl);
    m_o2->setRefreshTokenUrl(tokenUrl);
}

void SignIn::getUserData()
{
    QNetworkRequest request(QUrl(m_api.parts().addresses.dataServiceEndpoint() + QStringLiteral("/user/info")));
    QNetworkReply *reply = m_api.sendGetRequest(request, true, true);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            spdlog::error("Error on fetching user data: {}", reply->errorString().toStdString());
            return;
        }
        const QString email =
            QJsonDocument::fromJson(WebRequests::readBody(reply)).object().value(QStringLiteral("email")).toString();
        m_userName = email.isEmpty() ? QStringLiteral("online") : email;
        Q_EMIT m_api.userNameChanged();
    });
}

void SignIn::connectLinkingSucceeded()
{
    // Connected once however often the chain runs, so one sign-in runs the handler once.
    connect(m_o2, &O2::linkingSucceeded, this, &SignIn::onLinkingSucceeded, Qt::UniqueConnection);
}

void SignIn::autoLogin()
{
    connectLinkingSucceeded();
    if (m_o2->linked()) {
        showStatus(kWaiting);
        refreshToken();
        return;
    }
    showStatus(kLogin);
}

void SignIn::login()
{
    connectLinkingSucceeded();
    // The status goes first: a sign-in that fails at once must end at "Login".
    showStatus(kWaiting);
    m_o2->link();
}

void SignIn::logout()
{
    if (m_o2->linked())
        m_o2->unlink();
    showStatus(kLogin);
    Q_EMIT m_api.logoutSuccess();
}

void SignIn::onOpenBrowser(const QUrl &url)
{
    // The address comes from the service's OpenID configuration: only a web address goes
    // to the browser.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        spdlog::error("Sign-in address is not a web address; sign-in stopped");
        m_o2->cancelPendingLink();
        onLinkingFailed();
        return;
    }
    m_waitingForBrowser = true;
    m_browserTimer.start(kBrowserTimeoutMs);
    bool opened = false;
    if (m_browserOpener) {
        opened = m_browserOpener(url);
    } else {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            opened = QDesktopServices::openUrl(url);
        // Platforms without desktop services (offscreen, minimal): the desktop's opener.
        if (!opened)
            opened = QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    }
    if (!opened)
        spdlog::warn("Could not open the web browser for the sign-in");
}

void SignIn::onCloseBrowser()
{
    m_waitingForBrowser = false;
    m_browserTimer.stop();
}

void SignIn::onBrowserTimeout()
{
    if (m_waitingForBrowser) {
        // The sign-in is over: an answer that still comes is dropped.
        m_o2->cancelPendingLink();
        m_store->clearFromKeychain();
        showStatus(kLogin);
        Q_EMIT m_api.loginFailed();
        spdlog::error("Login timed out: No data received from browser");
    }
    m_waitingForBrowser = false;
    m_browserTimer.stop();
}

void SignIn::onLinkingSucceeded()
{
    if (m_o2->linked()) {
        m_store->persist();
        Q_EMIT m_api.loginSuccess();
        getUserData();
    } else {
        m_store->clearFromKeychain();
        showStatus(kLogin);
    }
    // Consumers learn the new token, or after signing out an empty one.
    m_tokenChanged();
}

void SignIn::onLinkingFailed()
{
    m_store->clearFromKeychain();
    showStatus(kLogin);
    Q_EMIT m_api.loginFailed();
}

void SignIn::onRefreshFinished(QNetworkReply::NetworkError error)
{
    m_refreshRunning = false;
    if (error == QNetworkReply::NoError) {
        Q_EMIT m_api.tokenRefreshFinished();
        return;
    }
    Q_EMIT m_api.tokenRefreshFailed();
    // The service could not be reached: the stored sign-in stays for the next start.
    if (m_o2->linked() && m_loginStatus == kWaiting)
        m_servicesUnreachable();
}

bool SignIn::isTokenValid() const
{
    return m_o2->linked() && !m_o2->token().isEmpty() && m_o2->expires() > m_o2->now() + kTokenMargin;
}

void SignIn::refreshToken()
{
    if (m_refreshRunning)
        return;
    m_refreshRunning = true;
    m_o2->refresh();
}
