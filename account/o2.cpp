/*
 * Drives an OAuth 2.0 browser sign-in from the authorisation address to stored tokens. link()
 * clears old values, prepares state, verifier and redirect address, and emits openBrowser(); the
 * redirect comes back through onAppCallbackReceived() or the reply server, and both lead to
 * onVerificationReceived(). From there the implicit flow stores its token at once, while the other
 * flows post the code and finish in onTokenReplyFinished(). m_linkPending guards this path: it is
 * set before the browser opens and dropped by the first accepted answer. refresh() runs apart from
 * it, with its own reply pointer, and reports through refreshFinished().
 */
#include "account/o2.h"

#include "account/accountlog.h"
#include "account/o2replyserver.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

namespace {

// 26 + 26 letters, 10 digits and 4 signs make 66 characters; the bound in generateCodeVerifier()
// must change with this list.
const char kUnreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// RFC 7636 allows 43 to 128 characters.
constexpr int kVerifierLength = 96;
constexpr int kTokenRequestTimeoutMs = 30000;

// Query items of a URL, trimmed and percent-decoded; a later duplicate replaces an earlier one.
QMap<QString, QString> queryItems(const QUrl &url)
{
    QMap<QString, QString> result;
    // Taken in encoded form so that each part is decoded exactly once: "%2526" becomes "%26", not
    // "&". Trimming comes before decoding, so an encoded space at either end survives.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    for (const auto &item : items) {
        const QString key = QUrl::fromPercentEncoding(item.first.trimmed().toLatin1());
        result.insert(key, QUrl::fromPercentEncoding(item.second.trimmed().toLatin1()));
    }
    return result;
}

// The address without query, fragment or user info: safe to log.
QString loggable(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

} // namespace

O2::O2(QObject *parent, QNetworkAccessManager *manager, O0AbstractStore *store)
    : O0BaseAuth(parent, store)
    , m_manager(manager ? manager : new QNetworkAccessManager(this))
{
    // Lets refreshFinished() carry its error type through queued connections.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

QString O2::generateCodeVerifier()
{
    QString verifier;
    verifier.reserve(kVerifierLength);
    // The system generator is used because the verifier must not be predictable. bounded(66)
    // yields 0 to 65, so the string's closing zero byte is never picked.
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < kVerifierLength; ++i)
        verifier.append(QLatin1Char(kUnreserved[random->bounded(66)]));
    return verifier;
}

QString O2::codeChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    // The 32 digest bytes give 44 base64 characters, 43 without the trailing "=". The URL alphabet
    // lets link() add the result to the query without percent-encoding.
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString O2::generateState()
{
    static const QRegularExpression notAlphaNumeric(QStringLiteral("([^a-zA-Z0-9]|[-])"));
    // Strips braces and hyphens from the UUID text, which leaves 32 hexadecimal digits that need
    // no encoding in a URL.
    return QUuid::createUuid().toString().remove(notAlphaNumeric);
}

QString O2::refreshToken()
{
    return storedValue(QStringLiteral("refreshtoken"));
}

void O2::setRefreshToken(const QString &value)
{
    setStoredValue(QStringLiteral("refreshtoken"), value);
}

qint64 O2::expires()
{
    // A missing or non-numeric entry converts to 0, which stands for an unknown expiry.
    return storedValue(QStringLiteral("expires")).toLongLong();
}

void O2::setExpires(qint64 value)
{
    setStoredValue(QStringLiteral("expires"), QString::number(value));
}

void O2::setReplyServer(O2ReplyServer *server)
{
    // The old server goes through deleteLater(), so it may be replaced from inside one of its own
    // signals. The new one takes the reply content as it is now; setReplyContent() has to be
    // called earlier.
    if (m_replyServer && m_replyServer != server)
        m_replyServer->deleteLater();
    m_replyServer = server;
    if (server)
        server->setReplyContent(replyContent());
}

void O2::cancelPendingLink()
{
    // With the flag down, both redirect entry points drop whatever still arrives.
    m_linkPending = false;
    m_sentState.clear();
    if (m_replyServer) {
        m_replyServer->setSentState(QString());
        m_replyServer->closeServer(nullptr, true);
    }
}

void O2::link()
{
    // Made on the first loopback sign-in and reused afterwards, so the two signals are connected
    // once per server.
    if (!useExternalWebInterceptor() && !customSchemeRedirect() && !m_replyServer) {
        auto *server = new O2ReplyServer(this);
        connect(server, &O2ReplyServer::verificationReceived, this, &O2::onReplyServerVerification);
        connect(server, &O2ReplyServer::serverClosed, this, &O2::serverHasClosed);
        setReplyServer(server);
    }

    // An existing sign-in counts as success without opening the browser; a caller who wants a new
    // one must call unlink() first.
    if (linked()) {
        Q_EMIT linkingSucceeded();
        return;
    }

    // Leftovers go before the flow is checked, so even a rejected flow leaves no old tokens
    // behind.
    setLinked(false);
    setToken(QString());
    setTokenSecret(QString());
    setExtraTokens(QVariantMap());
    setRefreshToken(QString());
    setExpires(0);
    setStoredValue(QStringLiteral("verifier"), QString());

    if (m_grantFlow != GrantFlowAuthorizationCode && m_grantFlow != GrantFlowImplicit && m_grantFlow != GrantFlowPKCE) {
        qCWarning(lcAccount) << "O2::link: unsupported grant flow" << m_grantFlow;
        Q_EMIT linkingFailed();
        return;
    }

    const QString state = generateState();
    const QString verifier = generateCodeVerifier();
    // Kept in the store because exchangeCode() reads it back after the redirect. The key holds the
    // client id, which must therefore stay the same until then.
    setStoredValue(QStringLiteral("verifier"), verifier);

    if (useExternalWebInterceptor()) {
        m_redirectUri = m_localhostPolicy.arg(localPort());
        // Here the state is kept for onAppCallbackReceived() to compare. The loopback branch gives
        // it to the reply server and empties m_sentState, so a URL passed to
        // onAppCallbackReceived() cannot complete a loopback sign-in.
        m_sentState = state;
    } else if (customSchemeRedirect()) {
        m_redirectUri = QStringLiteral("oa-callback://callback/");
        m_sentState = state;
    } else {
        if (!m_replyServer->isListening()
            && !m_replyServer->listen(QHostAddress(QHostAddress::LocalHost), quint16(localPort()))) {
            qCWarning(lcAccount) << "O2::link: Reply server failed to start listening on port" << localPort();
            Q_EMIT linkingFailed();
            return;
        }
        // Uses the port the server reports instead of localPort(), so the address stays right if
        // the two differ.
        m_redirectUri = m_localhostPolicy.arg(m_replyServer->serverPort());
        m_replyServer->setSentState(state);
        m_sentState.clear();
    }
    // Must be set before openBrowser() is emitted, since a directly connected slot could deliver
    // the redirect before link() returns.
    m_linkPending = true;

    QString scopeText = scope();
    // "openid email" becomes "openid+email". The result is written back to the scope, and a second
    // link() finds no spaces left to change.
    scopeText.replace(QLatin1Char(' '), QLatin1Char('+'));
    setScope(scopeText);

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"),
                       m_grantFlow == GrantFlowImplicit ? QStringLiteral("token") : QStringLiteral("code"));
    // QUrlQuery leaves a plus sign as it is, and a server may read that as a space; encoding first
    // turns "a+b" into "a%2Bb". The scope skips this step because its plus signs are meant as
    // separators.
    query.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(clientId())));
    query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(m_redirectUri)));
    query.addQueryItem(QStringLiteral("scope"), scopeText);
    query.addQueryItem(QStringLiteral("state"), state);
    if (m_grantFlow == GrantFlowPKCE) {
        query.addQueryItem(QStringLiteral("code_challenge"), codeChallenge(verifier));
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    }
    if (!m_apiKey.isEmpty())
        query.addQueryItem(QStringLiteral("api_key"), QString::fromLatin1(QUrl::toPercentEncoding(m_apiKey)));
    for (auto it = m_extraRequestParams.cbegin(); it != m_extraRequestParams.cend(); ++it)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                           QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString())));

    QUrl url = m_requestUrl;
    // Replaces any query already present in the request URL; additional items belong in
    // m_extraRequestParams.
    url.setQuery(query);
    Q_EMIT openBrowser(url);
}

void O2::onAppCallbackReceived(const QString &url)
{
    const QUrl parsed(url);
    const QMap<QString, QString> response = queryItems(parsed);
    if (response.isEmpty())
        return;
    // The test for an empty state matters: a redirect without a state yields an empty string too
    // and would otherwise match.
    if (!m_linkPending || m_sentState.isEmpty()) {
        qCInfo(lcAccount).noquote() << "Dropped a sign-in redirect: no sign-in is pending:" << loggable(parsed);
        return;
    }
    // A mismatch leaves the sign-in pending, so a stray redirect does not end it and the right one
    // can still arrive.
    if (response.value(QStringLiteral("state")) != m_sentState) {
        qCInfo(lcAccount).noquote() << "Dropped a sign-in redirect: its state does not match:" << loggable(parsed);
        return;
    }
    onVerificationReceived(response);
}

void O2::onReplyServerVerification(const QMap<QString, QString> &response)
{
    // link() gave the state to the reply server, so only the pending flag is tested here.
    if (!m_linkPending) {
        qCInfo(lcAccount) << "Dropped a loopback sign-in redirect: no sign-in is pending";
        return;
    }
    onVerificationReceived(response);
}

void O2::onVerificationReceived(const QMap<QString, QString> &response)
{
    // One answer per sign-in: a replayed redirect finds nothing pending.
    m_linkPending = false;
    m_sentState.clear();
    if (m_replyServer)
        m_replyServer->setSentState(QString());
    Q_EMIT closeBrowser();

    if (response.contains(QStringLiteral("error"))) {
        // The text comes from the redirect, so the log takes at most 64 characters of it.
        qCWarning(lcAccount).noquote() << "O2::onVerificationReceived: the sign-in was refused:"
                                       << response.value(QStringLiteral("error")).left(64);
        Q_EMIT linkingFailed();
        return;
    }

    if (m_grantFlow == GrantFlowImplicit) {
        const QString accessToken = response.value(QStringLiteral("access_token"));
        if (accessToken.isEmpty()) {
            qCWarning(lcAccount) << "O2::onVerificationReceived: no access token in the redirect";
            Q_EMIT linkingFailed();
            return;
        }
        setToken(accessToken);
        const qint64 expiresIn = response.value(QStringLiteral("expires_in")).toLongLong();
        // With now() at 1000 and a lifetime of 3600 the expiry is 4600. A missing, unreadable or
        // negative lifetime gives 0, meaning unknown.
        setExpires(expiresIn > 0 ? now() + expiresIn : 0);
        // Comes after token and expiry, so a slot on linkedChanged finds both in the store.
        setLinked(true);
        Q_EMIT linkingSucceeded();
        return;
    }

    const QString code = response.value(QStringLiteral("code"));
    if (code.isEmpty()) {
        qCWarning(lcAccount) << "O2::onVerificationReceived: no code in the redirect";
        Q_EMIT linkingFailed();
        return;
    }
    exchangeCode(code);
}

QNetworkRequest O2::formRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // A stalled request ends with an error and its finished handler runs, which also frees
    // m_refreshReply for the next refresh.
    request.setTransferTimeout(kTokenRequestTimeoutMs);
    return request;
}

QByteArray O2::tokenForm(const QList<std::pair<const char *, QString>> &fields) const
{
    QUrlQuery form;
    auto add = [&form](const char *key, const QString &value) {
        form.addQueryItem(QLatin1String(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("client_id", clientId());
    // A client without a secret sends no such field at all, rather than an empty one.
    if (!clientSecret().isEmpty())
        add("client_secret", clientSecret());
    for (const auto &[key, value] : fields)
        add(key, value);
    return form.toString(QUrl::FullyEncoded).toUtf8();
}

void O2::exchangeCode(const QString &code)
{
    if (!m_tokenUrl.isValid() || m_tokenUrl.isEmpty()) {
        qCWarning(lcAccount) << "O2::exchangeCode: token URL not set";
        Q_EMIT linkingFailed();
        return;
    }
    QList<std::pair<const char *, QString>> fields{{"code", code}};
    if (m_grantFlow == GrantFlowPKCE)
        fields.append({"code_verifier", storedValue(QStringLiteral("verifier"))});
    fields.append({"grant_type", QStringLiteral("authorization_code")});
    // The server compares this with the address sent in the authorisation request, which is why
    // link() keeps it in a member.
    fields.append({"redirect_uri", m_redirectUri});

    // Aborting makes the older reply finish with an error, so its own handler reports
    // linkingFailed for that attempt.
    if (m_tokenReply)
        m_tokenReply->abort();
    QNetworkReply *reply = m_manager->post(formRequest(m_tokenUrl), tokenForm(fields));
    m_tokenReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onTokenReplyFinished(reply); });
}

bool O2::storeTokenReply(const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString accessToken = object.value(QStringLiteral("access_token")).toString();
    // Nothing has been written yet, so a reply without an access token leaves the stored values
    // untouched.
    if (accessToken.isEmpty())
        return false;
    setToken(accessToken);
    // Going through a variant accepts both the number 3600 and the string "3600".
    const qint64 expiresIn = object.value(QStringLiteral("expires_in")).toVariant().toLongLong();
    setExpires(expiresIn > 0 ? now() + expiresIn : 0);
    const QString newRefreshToken = object.value(QStringLiteral("refresh_token")).toString();
    // A server may leave the refresh token out of its reply; the earlier one then stays in use.
    if (!newRefreshToken.isEmpty())
        setRefreshToken(newRefreshToken);
    // What remains after the three removals, such as the token type, replaces the previous extra
    // values as a whole.
    QVariantMap extra = object.toVariantMap();
    extra.remove(QStringLiteral("access_token"));
    extra.remove(QStringLiteral("refresh_token"));
    extra.remove(QStringLiteral("expires_in"));
    setExtraTokens(extra);
    return true;
}

void O2::onTokenReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // A newer exchange may have taken the pointer already, so only this reply's own entry is
    // cleared.
    if (m_tokenReply == reply)
        m_tokenReply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcAccount) << "O2::onTokenReplyFinished: the code exchange failed:" << reply->error() << "HTTP"
                             << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Q_EMIT linkingFailed();
        return;
    }
    if (!storeTokenReply(reply->readAll())) {
        qCWarning(lcAccount) << "O2::onTokenReplyFinished: the reply carries no access token";
        Q_EMIT linkingFailed();
        return;
    }
    // The verifier belongs to a single code and is not needed once that code has been exchanged.
    setStoredValue(QStringLiteral("verifier"), QString());
    setLinked(true);
    Q_EMIT linkingSucceeded();
}

void O2::unlink()
{
    setLinked(false);
    setToken(QString());
    setTokenSecret(QString());
    setExtraTokens(QVariantMap());
    setRefreshToken(QString());
    setExpires(0);
    // The same signal ends a sign-in and an unlink, so receivers have to check linked() to tell
    // them apart.
    Q_EMIT linkingSucceeded();
}

void O2::refresh()
{
    if (m_refreshReply)
        return; // one refresh at a time; its answer serves every caller
    // Both checks below report before refresh() returns, so callers must connect to
    // refreshFinished beforehand. Without a token or an address no renewal is possible, and the
    // sign-in is dropped.
    if (refreshToken().isEmpty()) {
        qCWarning(lcAccount) << "O2::refresh: No refresh token";
        failRefresh(QNetworkReply::AuthenticationRequiredError, true);
        return;
    }
    if (m_refreshTokenUrl.isEmpty()) {
        qCWarning(lcAccount) << "O2::refresh: Refresh token URL not set";
        failRefresh(QNetworkReply::AuthenticationRequiredError, true);
        return;
    }
    QNetworkReply *reply = m_manager->post(
        formRequest(m_refreshTokenUrl),
        tokenForm({{"refresh_token", refreshToken()}, {"grant_type", QStringLiteral("refresh_token")}}));
    m_refreshReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onRefreshReplyFinished(reply); });
}

void O2::onRefreshReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // Cleared before any signal, so a slot on refreshFinished can start another refresh.
    if (m_refreshReply == reply)
        m_refreshReply = nullptr;
    // Stays 0 when no HTTP response came. A 400 therefore counts as refused, while 0 or 503 keeps
    // the sign-in.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        // The server refused the grant (revoked or expired refresh token, unknown client):
        // the stored sign-in is over. Anything else (no network, time-out, server trouble)
        // leaves it in place for the next try.
        const bool refused = status >= 400 && status < 500;
        qCWarning(lcAccount) << "O2::refresh: the refresh failed:" << reply->error() << "HTTP" << status
                             << (refused ? "(refused by the server)" : "(sign-in kept)");
        failRefresh(reply->error(), refused);
        return;
    }
    if (!storeTokenReply(reply->readAll())) {
        qCWarning(lcAccount) << "O2::refresh: the reply carries no access token (sign-in kept)";
        failRefresh(QNetworkReply::UnknownContentError, false);
        return;
    }
    setLinked(true);
    Q_EMIT linkingSucceeded();
    Q_EMIT refreshFinished(QNetworkReply::NoError);
}

void O2::failRefresh(QNetworkReply::NetworkError error, bool dropSignIn)
{
    // Comes first so that receivers of refreshFinished already see the sign-in gone.
    if (dropSignIn)
        unlink();
    Q_EMIT refreshFinished(error);
}

void O2::serverHasClosed(bool paramsfound)
{
    // Closing without an answer ends the attempt as failed. When parameters were found, the
    // verification path reports the outcome instead.
    if (!paramsfound) {
        m_linkPending = false;
        Q_EMIT linkingFailed();
    }
}
