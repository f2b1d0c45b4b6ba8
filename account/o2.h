#pragma once

#include "account/o0baseauth.h"

#include <QMap>
#include <QNetworkReply>
#include <QPointer>
#include <QVariantMap>

class QNetworkAccessManager;
#include "account/o2replyserver.h"

// OAuth 2.0 authorisation-code sign-in with PKCE: builds the authorisation address,
// takes the redirect (from the URL scheme or the loopback reply server), exchanges the
// code for tokens and refreshes them. Secrets never reach the log.
class O2 : public O0BaseAuth
{
    Q_OBJECT
    Q_PROPERTY(QString localhostPolicy READ localhostPolicy WRITE setLocalhostPolicy)

public:
    enum GrantFlow {
        GrantFlowAuthorizationCode = 0,
        GrantFlowImplicit = 1,
        GrantFlowResourceOwnerPasswordCredentials = 2,
        GrantFlowDevice = 3,
        GrantFlowPKCE = 4,
    };
    Q_ENUM(GrantFlow)

    explicit O2(QObject *parent = nullptr, QNetworkAccessManager *manager = nullptr, O0AbstractStore *store = nullptr);

    GrantFlow grantFlow() const { return m_grantFlow; }
    void setGrantFlow(GrantFlow flow) { m_grantFlow = flow; }
    QUrl requestUrl() const { return m_requestUrl; }
    void setRequestUrl(const QUrl &url) { m_requestUrl = url; }
    QUrl tokenUrl() const { return m_tokenUrl; }
    void setTokenUrl(const QUrl &url) { m_tokenUrl = url; }
    QUrl refreshTokenUrl() const { return m_refreshTokenUrl; }
    void setRefreshTokenUrl(const QUrl &url) { m_refreshTokenUrl = url; }
    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString &key) { m_apiKey = key; }
    QVariantMap extraRequestParams() const { return m_extraRequestParams; }
    void setExtraRequestParams(const QVariantMap &params) { m_extraRequestParams = params; }
    QString localhostPolicy() const { return m_localhostPolicy; }
    void setLocalhostPolicy(const QString &policy) { m_localhostPolicy = policy; }

    QString refreshToken();
    // Expiry of the access token in seconds since the epoch (0: unknown).
    qint64 expires();

    // The state of the pending custom-scheme sign-in; empty when none is pending.
    QString sentState() const { return m_sentState; }
    // Forgets the pending sign-in, so a redirect that arrives afterwards is dropped.
    void cancelPendingLink();
    bool refreshInFlight() const { return m_refreshReply != nullptr; }

    O2ReplyServer *replyServer() const { return m_replyServer; }
    void setReplyServer(O2ReplyServer *server);

    // PKCE helpers (RFC 7636).
    static QString generateCodeVerifier();
    static QString codeChallenge(const QString &verifier);
    static QString generateState();

public Q_SLOTS:
    virtual void link();
    virtual void unlink();
    virtual void refresh();
    virtual void onAppCallbackReceived(const QString &url);
    virtual void onVerificationReceived(const QMap<QString, QString> &response);
    void serverHasClosed(bool paramsfound = false);

Q_SIGNALS:
    void refreshFinished(QNetworkReply::NetworkError error);

private:
    void setRefreshToken(const QString &value);
    void setExpires(qint64 value);
    void exchangeCode(const QString &code);
    void onTokenReplyFinished(QNetworkReply *reply);
    void onRefreshReplyFinished(QNetworkReply *reply);
    void failRefresh(QNetworkReply::NetworkError error, bool dropSignIn);
    bool storeTokenReply(const QByteArray &body);
    void onReplyServerVerification(const QMap<QString, QString> &response);
    // The body of a token request: the client's credentials, then the given fields.
    QByteArray tokenForm(const QList<std::pair<const char *, QString>> &fields) const;
    QNetworkRequest formRequest(const QUrl &url) const;

    QNetworkAccessManager *m_manager = nullptr;
    GrantFlow m_grantFlow = GrantFlowAuthorizationCode;
    QUrl m_requestUrl;
    QUrl m_tokenUrl;
    QUrl m_refreshTokenUrl;
    QString m_apiKey;
    QVariantMap m_extraRequestParams;
    QString m_localhostPolicy = QStringLiteral("http://127.0.0.1:%1/xqjapi/callback/");
    QString m_sentState;
    QString m_redirectUri;
    bool m_linkPending = false;
    QPointer<O2ReplyServer> m_replyServer;
    QPointer<QNetworkReply> m_tokenReply;
    QPointer<QNetworkReply> m_refreshReply;
};
