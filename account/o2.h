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

    GrantFlow grantFlow() const { return grantFlow_; }
    void setGrantFlow(GrantFlow flow) { grantFlow_ = flow; }
    QUrl requestUrl() const { return requestUrl_; }
    void setRequestUrl(const QUrl &url) { requestUrl_ = url; }
    QUrl tokenUrl() const { return tokenUrl_; }
    void setTokenUrl(const QUrl &url) { tokenUrl_ = url; }
    QUrl refreshTokenUrl() const { return refreshTokenUrl_; }
    void setRefreshTokenUrl(const QUrl &url) { refreshTokenUrl_ = url; }
    QString apiKey() const { return apiKey_; }
    void setApiKey(const QString &key) { apiKey_ = key; }
    QVariantMap extraRequestParams() const { return extraRequestParams_; }
    void setExtraRequestParams(const QVariantMap &params) { extraRequestParams_ = params; }
    QString localhostPolicy() const { return localhostPolicy_; }
    void setLocalhostPolicy(const QString &policy) { localhostPolicy_ = policy; }

    QString refreshToken();
    // Expiry of the access token in seconds since the epoch (0: unknown).
    qint64 expires();

    // The state of the pending custom-scheme sign-in; empty when none is pending.
    QString sentState() const { return sentState_; }
    // Forgets the pending sign-in, so a redirect that arrives afterwards is dropped.
    void cancelPendingLink();
    bool refreshInFlight() const { return refreshReply_ != nullptr; }

    O2ReplyServer *replyServer() const { return replyServer_; }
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

    QNetworkAccessManager *manager_ = nullptr;
    GrantFlow grantFlow_ = GrantFlowAuthorizationCode;
    QUrl requestUrl_;
    QUrl tokenUrl_;
    QUrl refreshTokenUrl_;
    QString apiKey_;
    QVariantMap extraRequestParams_;
    QString localhostPolicy_ = QStringLiteral("http://127.0.0.1:%1/xqjapi/callback/");
    QString sentState_;
    QString redirectUri_;
    bool linkPending_ = false;
    QPointer<O2ReplyServer> replyServer_;
    QPointer<QNetworkReply> tokenReply_;
    QPointer<QNetworkReply> refreshReply_;
};
