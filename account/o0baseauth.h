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

    QString clientId() const { return m_clientId; }
    void setClientId(const QString &value) { m_clientId = value; }
    QString clientSecret() const { return m_clientSecret; }
    void setClientSecret(const QString &value) { m_clientSecret = value; }
    QString scope() const { return m_scope; }
    void setScope(const QString &value) { m_scope = value; }
    int localPort() const { return m_localPort; }
    void setLocalPort(int port) { m_localPort = port; }
    QByteArray replyContent() const { return m_replyContent; }
    void setReplyContent(const QByteArray &value) { m_replyContent = value; }

    // The browser returns to "oa-callback://callback/" instead of a loopback address.
    bool customSchemeRedirect() const { return m_customSchemeRedirect; }
    void setCustomSchemeRedirect(bool on) { m_customSchemeRedirect = on; }
    bool useExternalWebInterceptor() const { return m_useExternalWebInterceptor; }
    void setUseExternalWebInterceptor(bool on) { m_useExternalWebInterceptor = on; }

    O0AbstractStore *store() const { return m_store; }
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
    QString m_clientId;
    QString m_clientSecret;
    QString m_scope;
    int m_localPort = 1965;
    QByteArray m_replyContent;
    bool m_customSchemeRedirect = false;
    bool m_useExternalWebInterceptor = false;
    QPointer<O0AbstractStore> m_store;
    O0AbstractStore *m_ownStore = nullptr;
    Clock m_clock;
};
