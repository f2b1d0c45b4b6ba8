#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

#include "account/o0abstractstore.h"

// Base of the sign-in kit: client identity, the values kept in the token store and the
// signals a caller uses to drive a browser sign-in.
class O0BaseAuth : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool linked READ linked NOTIFY linkedChanged)
    Q_PROPERTY(QString clientId READ clientId WRITE setClientId)
    Q_PROPERTY(QString scope READ scope WRITE setScope)
    Q_PROPERTY(int localPort READ localPort WRITE setLocalPort)
    Q_PROPERTY(QByteArray replyContent READ replyContent WRITE setReplyContent)

public:
    explicit O0BaseAuth(QObject *parent = nullptr, O0AbstractStore *store = nullptr);

    bool linked();
    QString token();
    QString tokenSecret();
    QVariantMap extraTokens();

    QString clientId() const { return clientId_; }
    void setClientId(const QString &value) { clientId_ = value; }
    QString clientSecret() const { return clientSecret_; }
    void setClientSecret(const QString &value) { clientSecret_ = value; }
    QString scope() const { return scope_; }
    void setScope(const QString &value) { scope_ = value; }
    int localPort() const { return localPort_; }
    void setLocalPort(int port) { localPort_ = port; }
    QByteArray replyContent() const { return replyContent_; }
    void setReplyContent(const QByteArray &value) { replyContent_ = value; }

    // The browser returns to "oa-callback://callback/" instead of a loopback address.
    bool customSchemeRedirect() const { return customSchemeRedirect_; }
    void setCustomSchemeRedirect(bool on) { customSchemeRedirect_ = on; }
    bool useExternalWebInterceptor() const { return useExternalWebInterceptor_; }
    void setUseExternalWebInterceptor(bool on) { useExternalWebInterceptor_ = on; }

    O0AbstractStore *store() const { return store_; }
    void setStore(O0AbstractStore *store);

    // Seconds since the epoch; replaceable so tests can move time.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    qint64 now() const;

Q_SIGNALS:
    void openBrowser(const QUrl &url);
    void closeBrowser();
    void linkingFailed();
    void linkingSucceeded();
    void linkedChanged();
    void tokenChanged();

protected:
    void setLinked(bool value);
    void setToken(const QString &value);
    void setTokenSecret(const QString &value);
    void setExtraTokens(const QVariantMap &value);

    // Store access with the kit's key names: name + "." + client id.
    QString storedValue(const QString &name);
    void setStoredValue(const QString &name, const QString &value);

private:
    QString clientId_;
    QString clientSecret_;
    QString scope_;
    int localPort_ = 1965;
    QByteArray replyContent_;
    bool customSchemeRedirect_ = false;
    bool useExternalWebInterceptor_ = false;
    QPointer<O0AbstractStore> store_;
    O0AbstractStore *ownStore_ = nullptr;
    Clock clock_;
};
