#include "account/apixqj.h"

#include "account/accountlog.h"
#include "account/clientupdater.h"
#include "account/connectionretry.h"
#include "account/mqtokenprovider.h"
#include "account/o0keychainstore.h"
#include "account/o2xqj.h"
#include "account/requestpacing.h"
#include "account/servicesettings.h"
#include "account/torrentevents.h"
#include "base/pathhelpers.h"
#include "base/texthelpers.h"
#include "common/mainthreadexecutor.h"
#include "platform/codesignature.h"
#include "platform/systemfolders.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QVersionNumber>

#include <brotli/decode.h>
#include <spdlog/spdlog.h>

#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

#include <algorithm>
#include <thread>

namespace {

constexpr int kTransferTimeoutMs = 30000;
constexpr int kSharingTimeoutMs = 10000;
constexpr int kBrowserTimeoutMs = 60000;
// Pause between tries to reach the services when the system cannot say when the network is back.
constexpr int kOfflineRetryMs = 30000;
constexpr int kTokenMargin = 60;
constexpr qsizetype kBrotliWindow = 16384;

// The login button's texts: the view compares them as they are and shows them translated.
const QString kCheckingServices = QStringLiteral(QT_TRANSLATE_NOOP("APIXQJ", "Checking services..."));
const QString kNoConnection = QStringLiteral(QT_TRANSLATE_NOOP("APIXQJ", "No connection..."));
const QString kWaiting = QStringLiteral(QT_TRANSLATE_NOOP("APIXQJ", "Waiting for authentication..."));
const QString kLogin = QStringLiteral(QT_TRANSLATE_NOOP("APIXQJ", "Login"));

QString discoveryDocUrl()
{
    return ServiceSettings::apiHost() + QStringLiteral("/data/.well-known/dataservice-configuration");
}

} // namespace

APIXQJ::APIXQJ(QObject *parent)
    : QObject(parent)
{
    browserTimer_.setSingleShot(true);
    apiTimer_.start();

    o2_ = new O2XQJ(this);
    o2_->setClientId(ServiceSettings::clientId());
    o2_->setLocalPort(31573);
    o2_->setScope(QStringLiteral("openid profile email dataservice offline_access"));
    o2_->setGrantFlow(O2::GrantFlowPKCE);

    const QString credentialService = ServiceSettings::credentialService();
    store_ = new o0keyChainStore(credentialService, credentialService + QStringLiteral("/API"), this);
    o2_->setStore(store_);
    store_->fetchFromKeychain();

    manager_ = new QNetworkAccessManager(this);
    manager_->setTransferTimeout(kTransferTimeoutMs);
    connectionRetry_ = new ConnectionRetry(kOfflineRetryMs, true, this);
    connect(connectionRetry_, &ConnectionRetry::retry, this, [this] {
        getDiscoveryDoc();
        automaticTry_ = true;
    });

    // The self-update's progress object comes with its task side (setClientUpdater).

    connect(o2_, &O2::openBrowser, this, &APIXQJ::onOpenBrowser);
    connect(o2_, &O2::closeBrowser, this, &APIXQJ::onCloseBrowser);
    connect(o2_, &O2::linkingFailed, this, &APIXQJ::onLinkingFailed);
    connect(o2_, &O2::refreshFinished, this, &APIXQJ::onRefreshFinished);
    connect(&browserTimer_, &QTimer::timeout, this, &APIXQJ::onBrowserTimeout);
    browserTimer_.setInterval(kBrowserTimeoutMs);

    createTokenProvider();

    qDebug(lcAccount) << "Api Init Time: " << apiTimer_.elapsed();
}

APIXQJ::~APIXQJ()
{
    // First: it stops its transport peer and waits for its tasks.
    tokenProvider_.reset();
    // The session's destructor waits for its threads; none of them notifies afterwards.
    if (torrentEvents_)
        torrentEvents_->detach();
    torrentSession_.reset();
    torrentEvents_.reset();
}

void APIXQJ::createTokenProvider()
{
    try {
        const auto config = xqj::common::auth::authBrokerConfig(ServiceSettings::authBroker());
        tokenProvider_ = std::make_unique<MQTokenProvider>(
            config, [this] { return accessTokenForSharing(); }, xqj::async::MainThreadExecutor());
    } catch (const std::exception &e) {
        // The program runs on; only the token is not shared.
        spdlog::error("Access token sharing is off, the auth broker settings are not usable: {}", e.what());
    }
}

libtorrent::session *APIXQJ::torrentSession()
{
    if (!torrentSession_)
        createTorrentSession();
    return torrentSession_.get();
}

TorrentEvents *APIXQJ::torrentEvents()
{
    if (!torrentSession_)
        createTorrentSession();
    return torrentEvents_.get();
}

void APIXQJ::createTorrentSession()
{
    torrentSession_ = std::make_unique<libtorrent::session>();
    libtorrent::settings_pack pack = torrentSession_->get_settings();
    using sp = libtorrent::settings_pack;
    const int hardwareThreads = int(std::thread::hardware_concurrency());
    pack.set_int(sp::active_seeds, 0);
    pack.set_int(sp::seed_time_limit, 0);
    pack.set_bool(sp::announce_to_all_trackers, false);
    pack.set_bool(sp::announce_to_all_tiers, false);
    pack.set_bool(sp::rate_limit_ip_overhead, true);
    pack.set_int(sp::hashing_threads, std::max(1, hardwareThreads - 1));
    pack.set_int(sp::in_enc_policy, sp::pe_forced);
    pack.set_int(sp::out_enc_policy, sp::pe_forced);
    pack.set_int(sp::allowed_enc_level, sp::pe_rc4);
    pack.set_bool(sp::prefer_rc4, true);
    pack.set_bool(sp::enable_dht, false);
    pack.set_bool(sp::seeding_outgoing_connections, false);
    pack.set_bool(sp::anonymous_mode, true);
    // Peers over TCP only. Over uTP, seeders built on libutp stalled for a minute and more
    // whenever a burst of their datagrams was lost in a full receive buffer.
    pack.set_bool(sp::enable_outgoing_utp, false);
    pack.set_bool(sp::enable_incoming_utp, false);
    // The tasks learn of finished, failed and removed torrents from the session's alerts.
    pack.set_int(sp::alert_mask, TorrentEvents::alertMask());
    torrentSession_->apply_settings(std::move(pack));
    RequestPacing::install(*torrentSession_);
    torrentEvents_ = std::make_unique<TorrentEvents>(*torrentSession_);

    libtorrent::settings_pack unchoke;
    unchoke.set_int(sp::unchoke_slots_limit, 0);
    torrentSession_->apply_settings(std::move(unchoke));
    // libtorrent 2.0 has no "local_upload_rate_limit" (local peer limits are gone);
    // that setting is left out.
}

void APIXQJ::setLoginStatus(const QString &value)
{
    if (loginStatus_ == value)
        return;
    loginStatus_ = value;
    Q_EMIT loginStatusChanged();
}

void APIXQJ::setOaManualUrl(const QString &value)
{
    if (oaManualUrl_ == value)
        return;
    oaManualUrl_ = value;
    Q_EMIT oaManualUrlChanged();
}

void APIXQJ::setOaChangelog(const QString &value)
{
    if (oaChangelog_ == value)
        return;
    oaChangelog_ = value;
    Q_EMIT oaChangelogChanged();
}

void APIXQJ::setClientUpdateProgress(QObject *value)
{
    if (clientUpdateProgress_ == value)
        return;
    clientUpdateProgress_ = value;
    Q_EMIT clientUpdateProgressChanged();
}

void APIXQJ::setBrowserOpener(BrowserOpener opener)
{
    browserOpener_ = std::move(opener);
}

void APIXQJ::setClock(std::function<qint64()> clock)
{
    o2_->setClock(std::move(clock));
}

// ---- Requests ------------------------------------------------------------------------

QByteArray APIXQJ::userAgent()
{
    if (userAgent_.isEmpty()) {
        QString version = QCoreApplication::applicationVersion();
        if (version.isEmpty())
            version = QStringLiteral(ORV_PROGRAM_VERSION);
        userAgent_ = (QStringLiteral("Orvane Raduziver/") + version).toUtf8();
    }
    return userAgent_;
}

QNetworkReply *APIXQJ::sendGetRequest(QNetworkRequest &request, bool withToken, bool acceptBrotli)
{
    request.setRawHeader("User-Agent", userAgent());
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Connection", "keep-alive");
    if (withToken)
        request.setRawHeader("Authorization", "Bearer " + o2_->token().toUtf8());
    if (acceptBrotli)
        request.setRawHeader("Accept-Encoding", "br");
    return manager_->get(request);
}

QByteArray APIXQJ::decompressBrotli(const QByteArray &data)
{
    return decompressBrotli(data, MaxBrotliOutput);
}

QByteArray APIXQJ::decompressBrotli(const QByteArray &data, qsizetype maxOutput)
{
    if (data.isEmpty())
        return {};
    BrotliDecoderState *state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return {};
    // Decoded straight into the result, which grows by doubling: a catalogue reply decodes
    // to hundreds of megabytes. One byte beyond the limit shows a reply that is too large.
    const qsizetype limit = maxOutput + 1;
    QByteArray output(std::min<qsizetype>(std::max<qsizetype>(data.size() * 4, kBrotliWindow), limit),
                      Qt::Uninitialized);
    qsizetype written = 0;
    size_t availableIn = size_t(data.size());
    auto *nextIn = reinterpret_cast<const uint8_t *>(data.constData());
    for (;;) {
        size_t availableOut = size_t(output.size() - written);
        auto *nextOut = reinterpret_cast<uint8_t *>(output.data() + written);
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut,
                                                                         &nextOut, nullptr);
        written = output.size() - qsizetype(availableOut);
        if (written > maxOutput || (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && output.size() >= limit)) {
            BrotliDecoderDestroyInstance(state);
            qCWarning(lcAccount) << "Brotli reply larger than" << maxOutput << "bytes; dropped";
            return {};
        }
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            BrotliDecoderDestroyInstance(state);
            output.truncate(written);
            output.squeeze();
            return output;
        }
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            BrotliDecoderDestroyInstance(state);
            return {};
        }
        output.resize(std::min<qsizetype>(output.size() * 2, limit));
    }
}

QByteArray APIXQJ::readBody(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    return isBrotliBody(reply) ? decompressBrotli(body) : body;
}

bool APIXQJ::isBrotliBody(const QNetworkReply *reply)
{
    // Only a request that asked for "br" itself gets the body as sent; for any other, Qt
    // negotiates and decodes the encoding on its own.
    return reply->request().rawHeader("Accept-Encoding") == "br" && reply->rawHeader("Content-Encoding") == "br";
}

// ---- Addresses -----------------------------------------------------------------------

QString APIXQJ::additionalsCategoriesUrl() const
{
    return dataServiceEndpoint_ + QStringLiteral("/additionals/categories");
}

QString APIXQJ::additionalsFilesUrl() const
{
    return dataServiceEndpoint_ + QStringLiteral("/additionals/files");
}

QString APIXQJ::doricoChangelogUrl() const
{
    return dataServiceEndpoint_ + QStringLiteral("/products/changelog?prod=") + ServiceSettings::doricoResourcesGuid();
}

QString APIXQJ::fileDownloadUrl(const QString &fileId) const
{
    return fileDownloadEndpointv3_ + fileId;
}

QString APIXQJ::imageUrl(const QString &a, const QString &b) const
{
    return imageDownloadEndpointv4_ + a + b;
}

QString APIXQJ::lastChangesUrl(const QString &prod, int version) const
{
    QString url = dataServiceEndpoint_ + QStringLiteral("/products/lastchanges?prod=") + prod;
    if (version != -1)
        url += QStringLiteral("&version=") + QString::number(version);
    return url;
}

QString APIXQJ::userLicensesUrl() const
{
    return dataServiceEndpoint_ + QStringLiteral("/user/licenses");
}

QString APIXQJ::productChangelogUrl(const QString &prod) const
{
    return dataServiceEndpoint_ + QStringLiteral("/products/changelog?prod=") + prod;
}

QString APIXQJ::productsInfoUrl() const
{
    return dataServiceEndpoint_ + QStringLiteral("/products/info");
}

QString APIXQJ::softwareVersionUrl() const
{
    return ServiceSettings::apiHost() + QStringLiteral("/data/products/swversion");
}

// ---- Discovery chain -----------------------------------------------------------------

void APIXQJ::getDiscoveryDoc()
{
    automaticTry_ = false;
    connectionRetry_->stop();
    apiTimer_.restart();
    loginStatus_ = kCheckingServices;
    Q_EMIT loginStatusChanged();

    QNetworkReply *reply = manager_->get(QNetworkRequest(QUrl(discoveryDocUrl())));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            reportServicesOffline();
            spdlog::error("Error on fetching discovery document: {}", reply->errorString().toStdString());
            return;
        }
        if (parseDiscoveryDoc(reply->readAll())) {
            Q_EMIT maintenanceActive();
            return;
        }
        if (checkClientUpdateAvailable())
            return;
        getOpenIdConfig();
    });
}

bool APIXQJ::parseDiscoveryDoc(const QByteArray &data)
{
    const QJsonObject doc = QJsonDocument::fromJson(data).object();
    if (doc.value(QStringLiteral("serviceState")).toString() != QLatin1String("Active"))
        return true;
    auto text = [&doc](const char *key) { return doc.value(QLatin1String(key)).toString(); };
    authEndpoint_ = text("authEndpoint");
    dataServiceEndpoint_ = text("dataServiceEndpoint");
    fileDownloadEndpointv3_ = text("fileDownloadEndpointv3");
    imageDownloadEndpointv4_ = text("imageDownloadEndpointv4");
    oaLatestVersionReadable_ = text("oaLatestVersionReadable");
    oaProdGuid_ = text("oaProdGuid");
    oaMinWinVersion_ = text("oaMinWinVersion");
    if (oaMinWinVersion_.isEmpty())
        oaMinWinVersion_ = QStringLiteral("10.0.17763");
    oaManualUrl_ = ServiceSettings::manualUrl();
    Q_EMIT oaManualUrlChanged();
    return false;
}

QString APIXQJ::clientUpdateFileName()
{
    return QStringLiteral("OA_Client_Update") + QLatin1String(platform::executableSuffix);
}

QString APIXQJ::clientUpdateUrl() const
{
    // The Linux build of the program.
    return dataServiceEndpoint_ + QStringLiteral("/download/oa?os=") + QStringLiteral("linux");
}

QString APIXQJ::readableVersion(const QString &version)
{
    const QVersionNumber number = QVersionNumber::fromString(version);
    if (number.isNull())
        return {};
    if (number.segmentCount() == 4)
        return QStringLiteral("%1.%2.%3").arg(number.segmentAt(0)).arg(number.segmentAt(1)).arg(number.segmentAt(3));
    return version;
}

void APIXQJ::setClientUpdater(std::unique_ptr<ClientUpdater> updater)
{
    clientUpdater_ = std::move(updater);
    if (clientUpdater_ && !clientUpdateProgress_)
        setClientUpdateProgress(clientUpdater_->idleProgress(this));
}

bool APIXQJ::checkClientUpdateAvailable()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(ORV_PROGRAM_VERSION);
    const QString readable = readableVersion(version);
    if (readable.isEmpty() || !clientUpdater_)
        return false;
    if (!isOsVersionSufficient(oaMinWinVersion_) || !isVersionGreater(oaLatestVersionReadable_, readable))
        return false;

    const QString name = tr("Updating Orvane Raduziver to Version: ", "task name, version number after colon")
        + oaLatestVersionReadable_;
    const QString folder = platform::specialFolder(platform::SpecialFolder::Downloads);
    QObject *download = clientUpdater_->startUpdate(this, clientUpdateUrl(), clientUpdateFileName(), name, folder);
    if (clientUpdateProgress_)
        clientUpdateProgress_->deleteLater();
    clientUpdateProgress_ = download;
    Q_EMIT clientUpdateProgressChanged();
    Q_EMIT clientUpdateAvailable();
    return true;
}

void APIXQJ::clientUpdateGivenUp()
{
    getOpenIdConfig();
    Q_EMIT clientUpdateFailed();
}

void APIXQJ::removeClientUpdateFile()
{
    const QString file = joinPath(platform::specialFolder(platform::SpecialFolder::Downloads), clientUpdateFileName());
    if (QFile::exists(file))
        QFile::remove(file);
    QFile::remove(platform::signatureFilePath(file));
}

void APIXQJ::getOpenIdConfig()
{
    QNetworkReply *reply = manager_->get(
        QNetworkRequest(QUrl(authEndpoint_ + QStringLiteral("/.well-known/openid-configuration"))));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            reportServicesOffline();
            spdlog::error("Error on fetching openID config: {}", reply->errorString().toStdString());
        } else {
            parseOpenIdConfig(reply->readAll());
            autoLogin();
        }
        qDebug(lcAccount) << "Api Network Time: " << apiTimer_.elapsed();
    });
}

void APIXQJ::parseOpenIdConfig(const QByteArray &data)
{
    const QJsonObject config = QJsonDocument::fromJson(data).object();
    o2_->setRequestUrl(QUrl(config.value(QStringLiteral("authorization_endpoint")).toString()));
    const QUrl tokenUrl(config.value(QStringLiteral("token_endpoint")).toString());
    o2_->setTokenUrl(tokenUrl);
    o2_->setRefreshTokenUrl(tokenUrl);
}

void APIXQJ::getUserData()
{
    QNetworkRequest request(QUrl(dataServiceEndpoint_ + QStringLiteral("/user/info")));
    QNetworkReply *reply = sendGetRequest(request, true, true);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            spdlog::error("Error on fetching user data: {}", reply->errorString().toStdString());
            return;
        }
        const QString email =
            QJsonDocument::fromJson(readBody(reply)).object().value(QStringLiteral("email")).toString();
        userName_ = email.isEmpty() ? QStringLiteral("online") : email;
        Q_EMIT userNameChanged();
    });
}

void APIXQJ::updateOAChangelog()
{
    QNetworkRequest request(QUrl(dataServiceEndpoint_ + QStringLiteral("/products/lastchanges?prod=") + oaProdGuid_));
    QNetworkReply *reply = sendGetRequest(request, false, true);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            oaChangelog_ = QStringLiteral("Error on loading data.");
        } else {
            QString markdown = QJsonDocument::fromJson(readBody(reply)).object().value(QStringLiteral("En")).toString();
            markdown.remove(QLatin1Char('\r'));
            markdown.replace(QStringLiteral("\n#"), QStringLiteral("\n\n#"));
            QString html = markdown.isEmpty() ? QString() : markdownToHtml(markdown);
            html.replace(QStringLiteral("<h3>"), QStringLiteral("<h5>"));
            html.replace(QStringLiteral("<h2>"), QStringLiteral("<h4>"));
            oaChangelog_ = html;
        }
        Q_EMIT oaChangelogChanged();
    });
}

// ---- Sign-in -------------------------------------------------------------------------

void APIXQJ::connectLinkingSucceeded()
{
    // Connected once however often the chain runs, so one sign-in runs the handler once.
    connect(o2_, &O2::linkingSucceeded, this, &APIXQJ::onLinkingSucceeded, Qt::UniqueConnection);
}

void APIXQJ::autoLogin()
{
    connectLinkingSucceeded();
    if (o2_->linked()) {
        loginStatus_ = kWaiting;
        Q_EMIT loginStatusChanged();
        refreshToken();
        return;
    }
    loginStatus_ = kLogin;
    Q_EMIT loginStatusChanged();
}

void APIXQJ::login()
{
    connectLinkingSucceeded();
    // The status goes first: a sign-in that fails at once must end at "Login".
    loginStatus_ = kWaiting;
    Q_EMIT loginStatusChanged();
    o2_->link();
}

void APIXQJ::logout()
{
    if (o2_->linked())
        o2_->unlink();
    loginStatus_ = kLogin;
    Q_EMIT loginStatusChanged();
    Q_EMIT logoutSuccess();
}

void APIXQJ::onOpenBrowser(const QUrl &url)
{
    // The address comes from the service's OpenID configuration: only a web address goes
    // to the browser.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        spdlog::error("Sign-in address is not a web address; sign-in stopped");
        o2_->cancelPendingLink();
        onLinkingFailed();
        return;
    }
    waitingForBrowser_ = true;
    browserTimer_.start(kBrowserTimeoutMs);
    bool opened = false;
    if (browserOpener_) {
        opened = browserOpener_(url);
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

void APIXQJ::onCloseBrowser()
{
    waitingForBrowser_ = false;
    browserTimer_.stop();
}

void APIXQJ::onBrowserTimeout()
{
    if (waitingForBrowser_) {
        // The sign-in is over: an answer that still comes is dropped.
        o2_->cancelPendingLink();
        store_->clearFromKeychain();
        loginStatus_ = kLogin;
        Q_EMIT loginStatusChanged();
        Q_EMIT loginFailed();
        spdlog::error("Login timed out: No data received from browser");
    }
    waitingForBrowser_ = false;
    browserTimer_.stop();
}

void APIXQJ::onLinkingSucceeded()
{
    if (o2_->linked()) {
        store_->persist();
        Q_EMIT loginSuccess();
        getUserData();
    } else {
        store_->clearFromKeychain();
        loginStatus_ = kLogin;
        Q_EMIT loginStatusChanged();
    }
    // Consumers learn the new token, or after signing out an empty one.
    if (tokenProvider_)
        tokenProvider_->pushToken();
}

void APIXQJ::onLinkingFailed()
{
    store_->clearFromKeychain();
    loginStatus_ = kLogin;
    Q_EMIT loginStatusChanged();
    Q_EMIT loginFailed();
}

void APIXQJ::reportServicesOffline()
{
    loginStatus_ = kNoConnection;
    Q_EMIT loginStatusChanged();
    // A try of its own that fails again changes the button's text, not the notice.
    if (!automaticTry_)
        Q_EMIT servicesOffline();
    connectionRetry_->arm();
}

void APIXQJ::onRefreshFinished(QNetworkReply::NetworkError error)
{
    refreshRunning_ = false;
    if (error == QNetworkReply::NoError) {
        Q_EMIT tokenRefreshFinished();
        return;
    }
    Q_EMIT tokenRefreshFailed();
    // The service could not be reached: the stored sign-in stays for the next start.
    if (o2_->linked() && loginStatus_ == kWaiting) {
        reportServicesOffline();
    }
}

bool APIXQJ::isTokenValid()
{
    return o2_->linked() && !o2_->token().isEmpty() && o2_->expires() > o2_->now() + kTokenMargin;
}

void APIXQJ::refreshToken()
{
    if (refreshRunning_)
        return;
    refreshRunning_ = true;
    o2_->refresh();
}

std::string APIXQJ::accessTokenForSharing()
{
    if (isTokenValid())
        return o2_->token().toStdString();
    // The consumers get an empty token now and the fresh one once a refresh or a sign-in
    // succeeds (one push, however often they asked meanwhile).
    if (tokenProvider_ && !pushOnNextLinking_) {
        pushOnNextLinking_ = true;
        connect(
            o2_, &O2::linkingSucceeded, this,
            [this] {
                pushOnNextLinking_ = false;
                if (tokenProvider_)
                    tokenProvider_->pushToken();
            },
            Qt::SingleShotConnection);
    }
    if (o2_->linked() && !o2_->refreshTokenUrl().isEmpty())
        refreshToken();
    return {};
}

void APIXQJ::passAuthCallback(const QString &url)
{
    o2_->onAppCallbackReceived(url);
}

void APIXQJ::provideMQAccessTokenFromExt()
{
    if (isTokenValid()) {
        pushTokenForSharing();
        return;
    }
    if (!o2_->linked()) {
        Q_EMIT mqTokenInvalid();
        return;
    }
    if (!o2_->refreshTokenUrl().isEmpty())
        refreshForSharing();
    else
        fetchEndpointsForSharing();
}

void APIXQJ::refreshForSharing()
{
    connect(
        o2_, &O2::refreshFinished, this,
        [this](QNetworkReply::NetworkError error) {
            if (error != QNetworkReply::NoError || !isTokenValid()) {
                Q_EMIT mqTokenInvalid();
                return;
            }
            store_->persist();
            pushTokenForSharing();
        },
        Qt::SingleShotConnection);
    refreshToken();
}

// The token was valid: the hand-over counts as done whether or not a program took it, so a
// start that asked for it ends without a window. The log says why nothing was delivered.
void APIXQJ::pushTokenForSharing()
{
    if (!tokenProvider_) {
        spdlog::error("The access token was not handed over: token sharing is off");
        Q_EMIT mqTokenSent();
        return;
    }
    tokenProvider_->pushToken([this](bool delivered) {
        if (!delivered)
            spdlog::error("The access token was not handed over: no program acknowledged it");
        Q_EMIT mqTokenSent();
    });
}

void APIXQJ::fetchEndpointsForSharing()
{
    QNetworkRequest discovery{QUrl(discoveryDocUrl())};
    discovery.setTransferTimeout(kSharingTimeoutMs);
    QNetworkReply *reply = manager_->get(discovery);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError)
            authEndpoint_ =
                QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("authEndpoint")).toString();
        if (authEndpoint_.isEmpty()) {
            Q_EMIT mqTokenInvalid();
            return;
        }
        QNetworkRequest config{QUrl(authEndpoint_ + QStringLiteral("/.well-known/openid-configuration"))};
        config.setTransferTimeout(kSharingTimeoutMs);
        QNetworkReply *configReply = manager_->get(config);
        connect(configReply, &QNetworkReply::finished, this, [this, configReply] {
            configReply->deleteLater();
            if (configReply->error() == QNetworkReply::NoError) {
                const QString tokenUrl = QJsonDocument::fromJson(configReply->readAll())
                                             .object()
                                             .value(QStringLiteral("token_endpoint"))
                                             .toString();
                o2_->setRefreshTokenUrl(QUrl(tokenUrl));
            }
            if (o2_->refreshTokenUrl().isEmpty()) {
                Q_EMIT mqTokenInvalid();
                return;
            }
            refreshForSharing();
        });
    });
}
