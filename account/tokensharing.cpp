/*
 * Brings the access token to two kinds of askers. A consumer that asks through the provider gets
 * an answer at once: the valid token, or an empty one with a push to follow. A start that asks
 * goes through up to three stages, each entered from the reply to the one before: fetch the
 * endpoints, refresh, push; mqTokenSent or mqTokenInvalid reports the outcome. The continuations
 * are connected with this object as context, so none of them runs after it is destroyed.
 */
#include "account/tokensharing.h"

#include "account/apixqj.h"
#include "account/mqtokenprovider.h"
#include "account/o0keychainstore.h"
#include "account/o2xqj.h"
#include "account/serviceaddresses.h"
#include "account/servicesettings.h"
#include "account/signin.h"
#include "account/webrequests.h"
#include "common/mainthreadexecutor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <spdlog/spdlog.h>

namespace {

// Milliseconds a request may go without transferring data before Qt aborts it. It applies to each
// of the two endpoint requests separately and replaces the manager's own limit.
constexpr int kSharingTimeoutMs = 10000;

} // namespace

TokenSharing::TokenSharing(APIXQJ &api, SignIn &signIn, WebRequests &requests, ServiceAddresses &addresses)
    : m_api(api)
    , m_signIn(signIn)
    , m_requests(requests)
    , m_addresses(addresses)
{
    // An exception from reading the settings or from building the provider leaves m_provider null.
    // The rest of the class treats null as "sharing is off", so each use has to test it first.
    try {
        const auto config = xqj::common::auth::authBrokerConfig(ServiceSettings::authBroker());
        m_provider = std::make_unique<MQTokenProvider>(
            config, [this] { return accessTokenForSharing(); }, xqj::async::MainThreadExecutor());
    } catch (const std::exception &e) {
        // The program runs on; only the token is not shared.
        spdlog::error("Access token sharing is off, the auth broker settings are not usable: {}", e.what());
    }
}

TokenSharing::~TokenSharing() = default;

void TokenSharing::pushToken()
{
    if (m_provider)
        m_provider->pushToken();
}

std::string TokenSharing::accessTokenForSharing()
{
    // Runs as the provider's callback and must answer without waiting, so a token that is not
    // valid yields an empty string and the refresh goes on in the background.
    O2XQJ *o2 = m_signIn.o2();
    if (m_signIn.isTokenValid())
        return o2->token().toStdString();
    // The consumers get an empty token now and the fresh one once a refresh or a sign-in
    // succeeds (one push, however often they asked meanwhile).
    if (m_provider && !m_pushOnNextLinking) {
        // With three requests during one refresh, the first sets the flag and connects, and the
        // other two skip this block, so a single push follows.
        m_pushOnNextLinking = true;
        connect(
            o2, &O2::linkingSucceeded, this,
            [this] {
                // Cleared before the push: should the push ask for the token again while it is not
                // valid, a new connection can be made.
                m_pushOnNextLinking = false;
                pushToken();
            },
            Qt::SingleShotConnection);
    }
    // Comes after the connection, so that the result of the refresh cannot be missed. Without a
    // refresh address nothing is started here, and the push waits for a later sign-in.
    if (o2->linked() && !o2->refreshTokenUrl().isEmpty())
        m_signIn.refreshToken();
    return {};
}

void TokenSharing::provideMQAccessTokenFromExt()
{
    if (m_signIn.isTokenValid()) {
        pushTokenForSharing();
        return;
    }
    // Without a stored sign-in there is nothing to refresh, so no request is sent.
    if (!m_signIn.o2()->linked()) {
        Q_EMIT m_api.mqTokenInvalid();
        return;
    }
    if (!m_signIn.o2()->refreshTokenUrl().isEmpty())
        refreshForSharing();
    else
        fetchEndpointsForSharing();
}

void TokenSharing::refreshForSharing()
{
    // Connected before the refresh starts and for one result only; otherwise each later refresh of
    // the session would report to the start again.
    connect(
        m_signIn.o2(), &O2::refreshFinished, this,
        [this](QNetworkReply::NetworkError error) {
            // An error-free reply is not enough: the token it left behind must also count as
            // valid.
            if (error != QNetworkReply::NoError || !m_signIn.isTokenValid()) {
                Q_EMIT m_api.mqTokenInvalid();
                return;
            }
            m_signIn.store()->persist();
            pushTokenForSharing();
        },
        Qt::SingleShotConnection);
    m_signIn.refreshToken();
}

// The token was valid: the hand-over counts as done whether or not a program took it, so a
// start that asked for it ends without a window. The log says why nothing was delivered.
void TokenSharing::pushTokenForSharing()
{
    if (!m_provider) {
        spdlog::error("The access token was not handed over: token sharing is off");
        Q_EMIT m_api.mqTokenSent();
        return;
    }
    m_provider->pushToken([this](bool delivered) {
        if (!delivered)
            spdlog::error("The access token was not handed over: no program acknowledged it");
        Q_EMIT m_api.mqTokenSent();
    });
}

void TokenSharing::fetchEndpointsForSharing()
{
    QNetworkRequest discovery{QUrl(ServiceAddresses::discoveryDocUrl())};
    discovery.setTransferTimeout(kSharingTimeoutMs);
    QNetworkReply *reply = m_requests.get(discovery);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deletion waits for the event loop, so the reply can still be read below.
        reply->deleteLater();
        // A failed request leaves an endpoint that was already known in place, and the chain goes
        // on with it. A body that is not JSON, or lacks the key, gives an empty string.
        if (reply->error() == QNetworkReply::NoError)
            m_addresses.setAuthEndpoint(
                QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("authEndpoint")).toString());
        if (m_addresses.authEndpoint().isEmpty()) {
            Q_EMIT m_api.mqTokenInvalid();
            return;
        }
        QNetworkRequest config{QUrl(m_addresses.openIdConfigUrl())};
        config.setTransferTimeout(kSharingTimeoutMs);
        QNetworkReply *configReply = m_requests.get(config);
        connect(configReply, &QNetworkReply::finished, this, [this, configReply] {
            configReply->deleteLater();
            O2XQJ *o2 = m_signIn.o2();
            if (configReply->error() == QNetworkReply::NoError) {
                const QString tokenUrl = QJsonDocument::fromJson(configReply->readAll())
                                             .object()
                                             .value(QStringLiteral("token_endpoint"))
                                             .toString();
                o2->setRefreshTokenUrl(QUrl(tokenUrl));
            }
            // Tests the stored address, not the reply: after a failed request the chain still goes
            // on if the address was set while the requests ran.
            if (o2->refreshTokenUrl().isEmpty()) {
                Q_EMIT m_api.mqTokenInvalid();
                return;
            }
            refreshForSharing();
        });
    });
}
