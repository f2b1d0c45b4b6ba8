/*
 * Fetches the service endpoints over the network and joins them with fixed paths into the URLs the
 * client asks for. getDiscoveryDoc() and getOpenIdConfig() return at once, and the work goes on in
 * the handlers of their replies. A network error in either one ends in reportServicesOffline(),
 * and the retry armed there starts again from the discovery document, not from the step that
 * failed. The endpoint members are empty until readDiscoveryDoc() has accepted a document, so URLs
 * built from them are complete only after that.
 */
#include "account/serviceaddresses.h"

#include "account/accountlog.h"
#include "account/apixqj.h"
#include "account/connectionretry.h"
#include "account/servicesettings.h"
#include "account/signin.h"
#include "account/webrequests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <spdlog/spdlog.h>

namespace {

// Pause between tries to reach the services when the system cannot say when the network is back.
constexpr int kOfflineRetryMs = 30000;

// The login button's texts: the view compares them as they are and shows them translated.
const QString kCheckingServices = QStringLiteral(QT_TRANSLATE_NOOP("APIXQJ", "Checking services..."));
const QString kNoConnection = QStringLiteral(QT_TRANSLATE_NOOP("APIXQJ", "No connection..."));

} // namespace

ServiceAddresses::ServiceAddresses(APIXQJ &api, WebRequests &requests, SignIn &signIn)
    : m_api(api)
    , m_requests(requests)
    , m_signIn(signIn)
    , m_connectionRetry(new ConnectionRetry(kOfflineRetryMs, true, &api))
{
    // restart() in getDiscoveryDoc() needs a timer that is already running; on an invalid
    // QElapsedTimer its result is undefined.
    m_networkTimer.start();
    connect(m_connectionRetry, &ConnectionRetry::retry, this, [this] {
        getDiscoveryDoc();
        // Set after the call because getDiscoveryDoc() clears the flag. The reply finishes later,
        // from the event loop, and so sees true.
        m_automaticTry = true;
    });
}

// Built from the configured host alone, since this address is needed before any endpoint is known.
QString ServiceAddresses::discoveryDocUrl()
{
    return ServiceSettings::apiHost() + QStringLiteral("/data/.well-known/dataservice-configuration");
}

QString ServiceAddresses::openIdConfigUrl() const
{
    return m_authEndpoint + QStringLiteral("/.well-known/openid-configuration");
}

void ServiceAddresses::getDiscoveryDoc()
{
    m_automaticTry = false;
    // A start by a caller replaces the waiting retry, which would otherwise begin a second chain.
    m_connectionRetry->stop();
    m_networkTimer.restart();
    m_signIn.showStatus(kCheckingServices);

    QNetworkReply *reply = m_requests.get(QNetworkRequest(QUrl(discoveryDocUrl())));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            reportServicesOffline();
            spdlog::error("Error on fetching discovery document: {}", reply->errorString().toStdString());
            return;
        }
        // True means maintenance here, the opposite sense of readDiscoveryDoc(), where true means
        // the endpoints were stored. This branch ends the chain without arming the retry.
        if (m_api.parseDiscoveryDoc(reply->readAll())) {
            Q_EMIT m_api.maintenanceActive();
            return;
        }
        // An available update ends the chain here: neither the OpenID configuration nor the
        // automatic sign-in follows.
        if (m_api.checkClientUpdateAvailable())
            return;
        getOpenIdConfig();
    });
}

bool ServiceAddresses::readDiscoveryDoc(const QByteArray &data)
{
    // Data that is not a JSON object gives an empty object, whose missing serviceState fails the
    // test, so the endpoints from an earlier document stay.
    const QJsonObject doc = QJsonDocument::fromJson(data).object();
    if (doc.value(QStringLiteral("serviceState")).toString() != QLatin1String("Active"))
        return false;
    // A key that is missing or not a string gives an empty string, which overwrites the earlier
    // value; only oaMinWinVersion has a fallback.
    auto text = [&doc](const char *key) { return doc.value(QLatin1String(key)).toString(); };
    m_authEndpoint = text("authEndpoint");
    m_dataServiceEndpoint = text("dataServiceEndpoint");
    m_fileDownloadEndpointv3 = text("fileDownloadEndpointv3");
    m_imageDownloadEndpointv4 = text("imageDownloadEndpointv4");
    m_oaLatestVersionReadable = text("oaLatestVersionReadable");
    m_oaProdGuid = text("oaProdGuid");
    m_oaMinWinVersion = text("oaMinWinVersion");
    if (m_oaMinWinVersion.isEmpty())
        m_oaMinWinVersion = QStringLiteral("10.0.17763");
    return true;
}

void ServiceAddresses::getOpenIdConfig()
{
    QNetworkReply *reply = m_requests.get(QNetworkRequest(QUrl(openIdConfigUrl())));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            reportServicesOffline();
            spdlog::error("Error on fetching openID config: {}", reply->errorString().toStdString());
        } else {
            m_api.parseOpenIdConfig(reply->readAll());
            // Must follow the parsing: with a stored sign-in this refreshes the token at once, and
            // the refresh needs the token address from the configuration.
            m_api.autoLogin();
        }
        // Counts from the last getDiscoveryDoc(), so it covers both requests of the chain, and it
        // is logged after a failure too.
        qDebug(lcAccount) << "Api Network Time: " << m_networkTimer.elapsed();
    });
}

void ServiceAddresses::reportServicesOffline()
{
    m_signIn.showStatus(kNoConnection);
    // A try of its own that fails again changes the button's text, not the notice.
    if (!m_automaticTry)
        Q_EMIT m_api.servicesOffline();
    // Armed after every failure because getDiscoveryDoc() stops the retry when it starts. A first
    // failure gives notice and retry; a failed retry gives only the text and the next retry.
    m_connectionRetry->arm();
}

// ---- Addresses -----------------------------------------------------------------------

QString ServiceAddresses::additionalsCategoriesUrl() const
{
    return m_dataServiceEndpoint + QStringLiteral("/additionals/categories");
}

QString ServiceAddresses::additionalsFilesUrl() const
{
    return m_dataServiceEndpoint + QStringLiteral("/additionals/files");
}

QString ServiceAddresses::doricoChangelogUrl() const
{
    return m_dataServiceEndpoint + QStringLiteral("/products/changelog?prod=") + ServiceSettings::doricoResourcesGuid();
}

QString ServiceAddresses::fileDownloadUrl(const QString &fileId) const
{
    // Nothing is put between the parts here or in imageUrl(), so a separator has to come from the
    // endpoint or the argument.
    return m_fileDownloadEndpointv3 + fileId;
}

QString ServiceAddresses::imageUrl(const QString &a, const QString &b) const
{
    return m_imageDownloadEndpointv4 + a + b;
}

QString ServiceAddresses::lastChangesUrl(const QString &prod, int version) const
{
    QString url = m_dataServiceEndpoint + QStringLiteral("/products/lastchanges?prod=") + prod;
    // Only -1 leaves the version out; 0 is sent as "&version=0".
    if (version != -1)
        url += QStringLiteral("&version=") + QString::number(version);
    return url;
}

QString ServiceAddresses::userLicensesUrl() const
{
    return m_dataServiceEndpoint + QStringLiteral("/user/licenses");
}

QString ServiceAddresses::productChangelogUrl(const QString &prod) const
{
    return m_dataServiceEndpoint + QStringLiteral("/products/changelog?prod=") + prod;
}

QString ServiceAddresses::productsInfoUrl() const
{
    return m_dataServiceEndpoint + QStringLiteral("/products/info");
}

QString ServiceAddresses::softwareVersionUrl() const
{
    // Uses the configured host and not the data service endpoint, so it works before the discovery
    // document is read.
    return ServiceSettings::apiHost() + QStringLiteral("/data/products/swversion");
}

QString ServiceAddresses::clientUpdateUrl() const
{
    // The Linux build of the program.
    return m_dataServiceEndpoint + QStringLiteral("/download/oa?os=") + QStringLiteral("linux");
}
