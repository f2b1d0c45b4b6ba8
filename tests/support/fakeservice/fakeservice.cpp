/*
 * Holds the state behind the fake endpoints and registers their route groups on construction.
 * Codes go from issueCode() to findCode(); access tokens go from issueTokens() into a table of
 * expiry times that isAccessTokenValid() checks. Both ends read now(), so a replaced clock governs
 * issue and expiry alike. Addresses contain the listening port, so start() must succeed before
 * environment() or the default discovery document is used.
 */
#include "tests/support/fakeservice/fakeservice.h"

#include "tests/support/fakeservice/routes.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

namespace fakeservice {

FakeService::FakeService(QObject *parent)
    : QObject(parent)
    , server_(this)
{
    registerDiscoveryRoutes(*this);
    registerAuthRoutes(*this);
    registerUserRoutes(*this);
    registerChangelogRoutes(*this);
    registerCatalogueRoutes(*this);
    registerAdditionalsRoutes(*this);
    registerUpdateRoutes(*this);
    registerDoricoRoutes(*this);
}

const CatalogueData &FakeService::catalogue()
{
    // An empty productsInfo counts as "not set": the whole catalogue is then replaced by the
    // fixture, including other fields that were filled in.
    if (catalogue_.productsInfo.isEmpty())
        catalogue_ = smallCatalogue();
    return catalogue_;
}

bool FakeService::start(quint16 port)
{
    return server_.listen(port);
}

QJsonObject FakeService::discoveryDocument() const
{
    // Setting an empty object therefore brings the default document back.
    if (!discovery_.isEmpty())
        return discovery_;
    return QJsonObject{
        {QStringLiteral("serviceState"), QStringLiteral("Active")},
        {QStringLiteral("authEndpoint"), authEndpoint()},
        {QStringLiteral("dataServiceEndpoint"), dataServiceEndpoint()},
        {QStringLiteral("fileDownloadEndpointv3"), fileDownloadEndpoint()},
        {QStringLiteral("imageDownloadEndpointv4"), imageDownloadEndpoint()},
        {QStringLiteral("oaLatestVersionReadable"), QStringLiteral("1.2.643")},
        {QStringLiteral("oaMinWinVersion"), QStringLiteral("10.0.17763")},
        {QStringLiteral("oaProdGuid"), QStringLiteral("0a5e2f4c-7b1d-4c3e-9f60-1d2e3f4a5b6c")},
    };
}

qint64 FakeService::now() const
{
    return clock_ ? clock_() : QDateTime::currentSecsSinceEpoch();
}

static QString randomToken(const char *prefix)
{
    // Each UUID adds 32 hex digits, so tokens do not repeat in practice, and the prefix shows
    // their kind.
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128)
        + QUuid::createUuid().toString(QUuid::Id128);
}

QString FakeService::issueCode(const CodeGrant &grant)
{
    const QString code = randomToken("code-");
    codes_.insert(code, grant);
    return code;
}

FakeService::CodeGrant *FakeService::findCode(const QString &code)
{
    // The pointer leads into the hash, so a caller can change the grant in place, but it must not
    // be kept across issueCode(), which may move the entries.
    auto it = codes_.find(code);
    return it == codes_.end() ? nullptr : &*it;
}

QByteArray FakeService::issueTokens(const QString &oldRefreshToken, const QString &scope)
{
    const QString access = randomToken("at-");
    // Stores the absolute expiry: issued at 1000 with a lifetime of 3600, the token expires at
    // 4600 and is last valid at 4599, as the check is strict.
    accessTokens_.insert(access, now() + tokenLifetime_);
    lastAccessToken_ = access;
    QJsonObject reply{
        {QStringLiteral("access_token"), access},
        {QStringLiteral("token_type"), QStringLiteral("Bearer")},
        {QStringLiteral("expires_in"), tokenLifetime_},
        {QStringLiteral("scope"), scope},
    };
    // An empty old token means a first issue, which yields a refresh token even with rotation off.
    // With rotation on, the old token stops being valid here. Whether the old token was known is
    // not checked; isRefreshTokenValid() tells that.
    if (oldRefreshToken.isEmpty() || rotateRefreshTokens_) {
        refreshTokens_.remove(oldRefreshToken);
        const QString refresh = randomToken("rt-");
        refreshTokens_.insert(refresh, scope);
        lastRefreshToken_ = refresh;
        reply.insert(QStringLiteral("refresh_token"), refresh);
    }
    if (oldRefreshToken.isEmpty())
        reply.insert(QStringLiteral("id_token"), QStringLiteral("header.payload.signature"));
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

bool FakeService::isAccessTokenValid(const QString &token) const
{
    auto it = accessTokens_.constFind(token);
    return it != accessTokens_.constEnd() && *it > now();
}

QProcessEnvironment FakeService::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("ORV_API_HOST"), baseUrl());
    base.insert(QStringLiteral("ORV_PUBLIC_FILES_HOST"), baseUrl());
    base.insert(QStringLiteral("ORV_CLIENT_ID"), clientId_);
    return base;
}

} // namespace fakeservice
