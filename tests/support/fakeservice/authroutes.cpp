/*
 * Plays an OAuth 2 authorisation server for the code flow with PKCE. The authorise route checks
 * the request, stores a grant with the redirect address, challenge and scope, and sends its code
 * back in a redirect. The token route finds the grant by that code, compares it with what the
 * client sends and issues tokens; it also issues new ones for a valid refresh token. The routes
 * share state only through the service.
 */
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace fakeservice {

namespace {

bool isAllowedRedirect(const QString &uri)
{
    // The port may be any one to five digits, as a client on loopback listens on whichever is
    // free; host, path and closing slash must match exactly.
    static const QRegularExpression loopback(QStringLiteral("^http://127\\.0\\.0\\.1:[0-9]{1,5}/xqjapi/callback/$"));
    return uri == QLatin1String("oa-callback://callback/") || loopback.match(uri).hasMatch();
}

QString s256(const QString &verifier)
{
    // The 32 bytes of a SHA-256 hash give 43 characters of unpadded base64url. Ordinary base64
    // would differ from the client's challenge by its padding and wherever it has '+' or '/'.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isValidVerifier(const QString &verifier)
{
    static const QRegularExpression unreserved(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
    return unreserved.match(verifier).hasMatch();
}

QString withQuery(const QString &redirect, const QList<QPair<QString, QString>> &items)
{
    QUrl url(redirect);
    QUrlQuery query;
    // Encoded by hand because addQueryItem() takes percent sequences as already encoded: a state
    // of "%41" would otherwise come back as "A".
    for (const auto &item : items)
        query.addQueryItem(item.first, QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

Response oauthError(const char *error, int status = 400)
{
    return Response::json(QByteArray("{\"error\":\"") + error + "\"}", status);
}

} // namespace

void registerAuthRoutes(FakeService &service)
{
    FakeService *s = &service;

    // Plays the user who signs in and approves: answers with the redirect carrying code and state.
    s->server().route("GET", FakeService::authorizePath(), [s](const Request &r) {
        const QString redirect = r.queryValue(QStringLiteral("redirect_uri"));
        if (r.queryValue(QStringLiteral("client_id")) != s->clientId())
            return Response::error(400, "unknown client_id");
        // Until the client and the redirect address are accepted, errors are answered directly.
        // The later ones go to the client through the redirect, together with its state.
        if (!isAllowedRedirect(redirect))
            return Response::error(400, "redirect_uri not registered");
        const QString state = r.queryValue(QStringLiteral("state"));
        auto fail = [&](const char *error) {
            return Response::redirect(withQuery(
                redirect, {{QStringLiteral("error"), QLatin1String(error)}, {QStringLiteral("state"), state}}));
        };
        if (r.queryValue(QStringLiteral("response_type")) != QLatin1String("code"))
            return fail("unsupported_response_type");
        if (r.queryValue(QStringLiteral("code_challenge_method")) != QLatin1String("S256")
            || r.queryValue(QStringLiteral("code_challenge")).isEmpty())
            return fail("invalid_request");
        if (!s->approving())
            return fail("access_denied");
        FakeService::CodeGrant grant;
        grant.clientId = s->clientId();
        grant.redirectUri = redirect;
        grant.challenge = r.queryValue(QStringLiteral("code_challenge"));
        grant.scope = r.queryValue(QStringLiteral("scope"));
        const QString code = s->issueCode(grant);
        return Response::redirect(
            withQuery(redirect, {{QStringLiteral("code"), code}, {QStringLiteral("state"), state}}));
    });

    s->server().route("POST", FakeService::tokenPath(), [s](const Request &r) {
        const QHash<QString, QString> form = r.form();
        if (form.value(QStringLiteral("client_id")) != s->clientId())
            return oauthError("invalid_client", 401);
        const QString grantType = form.value(QStringLiteral("grant_type"));
        if (grantType == QLatin1String("authorization_code")) {
            // A pointer to the stored grant, not a copy, so that marking it used below is seen by
            // the next request with the same code.
            FakeService::CodeGrant *grant = s->findCode(form.value(QStringLiteral("code")));
            if (!grant || grant->used)
                return oauthError("invalid_grant");
            grant->used = true; // a code is good for one exchange, right or wrong
            const QString verifier = form.value(QStringLiteral("code_verifier"));
            // The address must equal the one given to the authorise route, loopback port included,
            // and the verifier must hash to the challenge stored there.
            if (grant->redirectUri != form.value(QStringLiteral("redirect_uri")) || !isValidVerifier(verifier)
                || s256(verifier) != grant->challenge)
                return oauthError("invalid_grant");
            return Response::json(s->issueTokens(QString(), grant->scope));
        }
        if (grantType == QLatin1String("refresh_token")) {
            const QString refresh = form.value(QStringLiteral("refresh_token"));
            if (!s->isRefreshTokenValid(refresh))
                return oauthError("invalid_grant");
            return Response::json(s->issueTokens(refresh, QString()));
        }
        return oauthError("unsupported_grant_type");
    });
}

} // namespace fakeservice
