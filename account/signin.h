#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class APIXQJ;
class O2XQJ;
class o0keyChainStore;

// The browser sign-in of the web API client: the sign-in object and the credential store
// (children of the client), the browser's time limit, the token refresh, the login button's
// text and the signed-in user's address. Emits the client's sign-in signals.
class SignIn : public QObject
{
    Q_OBJECT

public:
    using BrowserOpener = std::function<bool(const QUrl &)>;
    // tokenChanged runs after every sign-in or sign-out; servicesUnreachable when a refresh
    // of a stored sign-in could not reach the services. Without readStored the credential
    // store starts empty and the keychain is not read.
    SignIn(APIXQJ &api, std::function<void()> tokenChanged, std::function<void()> servicesUnreachable,
           bool readStored = true);

    O2XQJ *o2() const { return m_o2; }
    o0keyChainStore *store() const { return m_store; }
    QTimer *browserTimer() { return &m_browserTimer; }
    void setBrowserOpener(BrowserOpener opener) { m_browserOpener = std::move(opener); }

    QString loginStatus() const { return m_loginStatus; }
    void setLoginStatus(const QString &value);
    // Sets the text and tells it even when it did not change.
    void showStatus(const QString &value);
    QString userName() const { return m_userName; }

    void parseOpenIdConfig(const QByteArray &data);
    void connectLinkingSucceeded();
    void autoLogin();
    void login();
    void logout();
    void getUserData();
    bool isTokenValid() const;
    void refreshToken();

private:
    void onOpenBrowser(const QUrl &url);
    void onCloseBrowser();
    void onBrowserTimeout();
    void onLinkingSucceeded();
    void onLinkingFailed();
    void onRefreshFinished(QNetworkReply::NetworkError error);

    APIXQJ &m_api;
    std::function<void()> m_tokenChanged;
    std::function<void()> m_servicesUnreachable;
    O2XQJ *m_o2;
    o0keyChainStore *m_store;
    QTimer m_browserTimer;
    bool m_waitingForBrowser = false;
    bool m_refreshRunning = false;
    BrowserOpener m_browserOpener;
    QString m_loginStatus;
    QString m_userName;
};
