/*
 * Builds the parts of the web-service client in dependency order and then forwards nearly every
 * call to one of them. The request layer reads the sign-in's token, while the sign-in calls back
 * into the token sharing and the addresses, which are built after it. The client itself keeps just
 * the manual address, the changelog and the update's progress object, and announces their changes
 * by signal. Discovery data goes to the addresses, the OpenID configuration to the sign-in, and an
 * update that is given up resumes the chain at the OpenID step.
 */
#include "account/apixqj.h"

#include "account/accountlog.h"
#include "account/clientupdatecheck.h"
#include "account/clientupdater.h"
#include "account/o2xqj.h"
#include "account/serviceaddresses.h"
#include "account/servicesettings.h"
#include "account/signin.h"
#include "account/tokensharing.h"
#include "account/torrentsession.h"
#include "account/webrequests.h"

#include <QElapsedTimer>

APIXQJ::APIXQJ(QObject *parent, Reach reach)
    : QObject(parent)
{
    const bool connected = reach == Reach::Online;
    QElapsedTimer initTimer;
    initTimer.start();
    // Both callbacks capture this and look up their part when they run, because neither part
    // exists yet at this point. The token sharing is tested for null since an offline client never
    // gets one.
    m_signIn = std::make_unique<SignIn>(
        *this,
        [this] {
            if (m_tokenSharing)
                m_tokenSharing->pushToken();
        },
        [this] { m_addresses->reportServicesOffline(); }, connected);
    // The lambda asks the sign-in for its token on each call instead of keeping a copy, so a
    // refreshed token is picked up. The raw pointer holds because m_signIn is declared before
    // m_requests and so is destroyed after it.
    m_requests = std::make_unique<WebRequests>(this, [signIn = m_signIn.get()] { return signIn->o2()->token(); });
    m_addresses = std::make_unique<ServiceAddresses>(*this, *m_requests, *m_signIn);
    m_update = std::make_unique<ClientUpdateCheck>(*this, *m_addresses);
    // The session is made when first needed; the self-update's progress object comes with
    // its task side (ClientUpdateCheck::setUpdater).
    m_torrentSession = std::make_unique<TorrentSession>();
    if (connected)
        m_tokenSharing = std::make_unique<TokenSharing>(*this, *m_signIn, *m_requests, *m_addresses);
    qDebug(lcAccount) << "Api Init Time: " << initTimer.elapsed();
}

APIXQJ::~APIXQJ()
{
    // The token sharing goes first, while the parts it refers to still exist. From then on the
    // sign-in's callback finds a null pointer and pushes nothing.
    m_tokenSharing.reset();
    m_torrentSession.reset();
}

APIXQJ::Parts APIXQJ::parts() const
{
    // The references are valid only as long as this client lives; the token sharing is a plain
    // pointer because it may be null.
    return Parts{*m_signIn, *m_requests, *m_addresses, *m_update, *m_torrentSession, m_tokenSharing.get()};
}

// ---- Properties ----------------------------------------------------------------------

QString APIXQJ::loginStatus() const
{
    return m_signIn->loginStatus();
}

void APIXQJ::setLoginStatus(const QString &value)
{
    m_signIn->setLoginStatus(value);
}

QString APIXQJ::userName() const
{
    return m_signIn->userName();
}

void APIXQJ::setOaManualUrl(const QString &value)
{
    // An unchanged value sends no signal, so bindings are not evaluated again for nothing.
    if (m_oaManualUrl == value)
        return;
    m_oaManualUrl = value;
    Q_EMIT oaManualUrlChanged();
}

void APIXQJ::setOaChangelog(const QString &value)
{
    if (m_oaChangelog == value)
        return;
    m_oaChangelog = value;
    Q_EMIT oaChangelogChanged();
}

// Swaps the pointer only: the previous object is not deleted here, unlike in
// checkClientUpdateAvailable.
void APIXQJ::setClientUpdateProgress(QObject *value)
{
    if (m_clientUpdateProgress == value)
        return;
    m_clientUpdateProgress = value;
    Q_EMIT clientUpdateProgressChanged();
}

// ---- Requests ------------------------------------------------------------------------

QNetworkReply *APIXQJ::sendGetRequest(QNetworkRequest &request, bool withToken, bool acceptBrotli)
{
    return m_requests->sendGetRequest(request, withToken, acceptBrotli);
}

QByteArray APIXQJ::decompressBrotli(const QByteArray &data)
{
    return WebRequests::decompressBrotli(data);
}

// ---- Addresses -----------------------------------------------------------------------

QString APIXQJ::additionalsCategoriesUrl() const
{
    return m_addresses->additionalsCategoriesUrl();
}

QString APIXQJ::additionalsFilesUrl() const
{
    return m_addresses->additionalsFilesUrl();
}

QString APIXQJ::doricoChangelogUrl() const
{
    return m_addresses->doricoChangelogUrl();
}

QString APIXQJ::fileDownloadUrl(const QString &fileId) const
{
    return m_addresses->fileDownloadUrl(fileId);
}

QString APIXQJ::imageUrl(const QString &a, const QString &b) const
{
    return m_addresses->imageUrl(a, b);
}

QString APIXQJ::lastChangesUrl(const QString &prod, int version) const
{
    return m_addresses->lastChangesUrl(prod, version);
}

QString APIXQJ::userLicensesUrl() const
{
    return m_addresses->userLicensesUrl();
}

QString APIXQJ::productChangelogUrl(const QString &prod) const
{
    return m_addresses->productChangelogUrl(prod);
}

QString APIXQJ::productsInfoUrl() const
{
    return m_addresses->productsInfoUrl();
}

QString APIXQJ::softwareVersionUrl() const
{
    return m_addresses->softwareVersionUrl();
}

// ---- Discovery chain -----------------------------------------------------------------

void APIXQJ::getDiscoveryDoc()
{
    m_addresses->getDiscoveryDoc();
}

// The result is the reverse of readDiscoveryDoc's: true when that returns false, with the manual's
// address left as it was, and false once the document has been read.
bool APIXQJ::parseDiscoveryDoc(const QByteArray &data)
{
    if (!m_addresses->readDiscoveryDoc(data))
        return true;
    // Set directly instead of through the setter, so the signal goes out after every document
    // read, even when the address stays the same.
    m_oaManualUrl = ServiceSettings::manualUrl();
    Q_EMIT oaManualUrlChanged();
    return false;
}

void APIXQJ::getOpenIdConfig()
{
    m_addresses->getOpenIdConfig();
}

void APIXQJ::parseOpenIdConfig(const QByteArray &data)
{
    m_signIn->parseOpenIdConfig(data);
}

// ---- Self-update ---------------------------------------------------------------------

bool APIXQJ::checkClientUpdateAvailable()
{
    // An empty optional means that no update was started. The pointer inside is a separate matter
    // and is not tested.
    const std::optional<QObject *> download = m_update->startIfNewer();
    if (!download)
        return false;
    // The old progress object is deleted later, not at once, since views may still be using it
    // until control returns to the event loop.
    if (m_clientUpdateProgress)
        m_clientUpdateProgress->deleteLater();
    m_clientUpdateProgress = *download;
    // The progress signal comes before the announcement, so whoever reacts to
    // clientUpdateAvailable already reads the new download object.
    Q_EMIT clientUpdateProgressChanged();
    Q_EMIT clientUpdateAvailable();
    return true;
}

void APIXQJ::clientUpdateGivenUp()
{
    // The OpenID request is started before the failure is announced, so sign-in does not depend on
    // anyone handling the signal.
    getOpenIdConfig();
    Q_EMIT clientUpdateFailed();
}

void APIXQJ::removeClientUpdateFile()
{
    m_update->removeUpdateFile();
}

void APIXQJ::updateOAChangelog()
{
    // On a failed request the text handed over is the error message, which then stands in the
    // property like a changelog. Capturing this works because m_update belongs to the client and
    // drops the callback when it is destroyed.
    m_update->fetchChangelog([this](const QString &html) {
        m_oaChangelog = html;
        Q_EMIT oaChangelogChanged();
    });
}

// ---- Sign-in -------------------------------------------------------------------------

void APIXQJ::getUserData()
{
    m_signIn->getUserData();
}

void APIXQJ::connectLinkingSucceeded()
{
    m_signIn->connectLinkingSucceeded();
}

void APIXQJ::autoLogin()
{
    m_signIn->autoLogin();
}

void APIXQJ::login()
{
    m_signIn->login();
}

void APIXQJ::logout()
{
    m_signIn->logout();
}

bool APIXQJ::isTokenValid()
{
    return m_signIn->isTokenValid();
}

void APIXQJ::refreshToken()
{
    m_signIn->refreshToken();
}

void APIXQJ::passAuthCallback(const QString &url)
{
    m_signIn->o2()->onAppCallbackReceived(url);
}

// ---- Token sharing and the BitTorrent session ----------------------------------------

std::string APIXQJ::accessTokenForSharing()
{
    // Without token sharing the caller gets an empty string, the same as having no token to give.
    return m_tokenSharing ? m_tokenSharing->accessTokenForSharing() : std::string();
}

void APIXQJ::provideMQAccessTokenFromExt()
{
    if (m_tokenSharing)
        m_tokenSharing->provideMQAccessTokenFromExt();
}

libtorrent::session *APIXQJ::torrentSession()
{
    // The first call pays for making the session; calls before that point are what a caller should
    // avoid if start-up time matters.
    return m_torrentSession->session();
}
