/*
 * Two GET routes tell a client where the other endpoints are: a discovery document and an OpenID
 * configuration. Both answers are built per request, because the addresses contain the port, which
 * is known only once the server listens.
 */
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fakeservice {

void registerDiscoveryRoutes(FakeService &service)
{
    FakeService *s = &service;
    s->server().route("GET", FakeService::discoveryPath(), [s](const Request &) {
        // A raw body wins over the JSON document and is sent unchanged, so it may even be
        // malformed; setDiscoveryDocument() clears it again.
        if (!s->rawDiscoveryBody().isEmpty())
            return Response::json(s->rawDiscoveryBody());
        return Response::json(QJsonDocument(s->discoveryDocument()).toJson(QJsonDocument::Compact));
    });
    s->server().route("GET", FakeService::openIdPath(), [s](const Request &) {
        const QJsonObject config{
            {QStringLiteral("issuer"), s->authEndpoint()},
            {QStringLiteral("authorization_endpoint"), QString(s->baseUrl() + FakeService::authorizePath())},
            {QStringLiteral("token_endpoint"), QString(s->baseUrl() + FakeService::tokenPath())},
            {QStringLiteral("code_challenge_methods_supported"), QJsonValue(QJsonArray{QStringLiteral("S256")})},
            {QStringLiteral("grant_types_supported"),
             QJsonValue(QJsonArray{QStringLiteral("authorization_code"), QStringLiteral("refresh_token")})},
        };
        return Response::json(QJsonDocument(config).toJson(QJsonDocument::Compact));
    });
}

} // namespace fakeservice
