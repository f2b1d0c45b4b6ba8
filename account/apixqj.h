#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

namespace libtorrent {
struct session;
}

class ClientUpdateCheck;
class ServiceAddresses;
class SignIn;
class TokenSharing;
class TorrentSession;
class WebRequests;

// The program's one client of the maker's web services, the object QML and the rest of the
// program see. Its parts: where the services are (ServiceAddresses), the request layer
// (WebRequests), the browser sign-in (SignIn), token sharing with the maker's other programs
// (TokenSharing), the self-update (ClientUpdateCheck) and the BitTorrent session
// (TorrentSession). Main thread only.
class APIXQJ : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString loginStatus READ loginStatus WRITE setLoginStatus NOTIFY loginStatusChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userNameChanged)
    Q_PROPERTY(QString oaManualUrl READ oaManualUrl WRITE setOaManualUrl NOTIFY oaManualUrlChanged)
    Q_PROPERTY(QString oaChangelog READ oaChangelog WRITE setOaChangelog NOTIFY oaChangelogChanged)
    // The self-update's progress object: an idle task until an update starts, then its download.
    Q_PROPERTY(QObject *clientUpdateProgress READ clientUpdateProgress WRITE setClientUpdateProgress NOTIFY
                   clientUpdateProgressChanged)

public:
    // An offline client reaches nothing outside the process: no stored sign-in is read and no
    // token is shared. For doubles in tests of the views.
    enum class Reach { Online, Offline };
    explicit APIXQJ(QObject *parent = nullptr, Reach reach = Reach::Online);
    ~APIXQJ() override;

    QString loginStatus() const;
    void setLoginStatus(const QString &value);
    QString userName() const;
    QString oaManualUrl() const { return m_oaManualUrl; }
    void setOaManualUrl(const QString &value);
    QString oaChangelog() const { return m_oaChangelog; }
    void setOaChangelog(const QString &value);
    QObject *clientUpdateProgress() const { return m_clientUpdateProgress; }
    void setClientUpdateProgress(QObject *value);

    // Adds the standard headers (and the bearer token, Brotli acceptance on request) and
    // sends a GET. Headers already on the request stay. The caller deletes the reply later.
    QNetworkReply *sendGetRequest(QNetworkRequest &request, bool withToken, bool acceptBrotli);
    // Brotli-decodes a body: empty on error, on empty or cut-short input, and when the
    // output would grow past 256 MiB (see WebRequests, which also reads reply bodies).
    static QByteArray decompressBrotli(const QByteArray &data);

    // Addresses of the data service.
    QString additionalsCategoriesUrl() const;
    QString additionalsFilesUrl() const;
    QString doricoChangelogUrl() const;
    QString programChangelogUrl() const { return doricoChangelogUrl(); }
    QString fileDownloadUrl(const QString &fileId) const;
    QString imageUrl(const QString &a, const QString &b) const;
    QString lastChangesUrl(const QString &prod, int version) const;
    QString userLicensesUrl() const;
    QString productChangelogUrl(const QString &prod) const;
    QString productsInfoUrl() const;
    QString softwareVersionUrl() const;

    // The program's BitTorrent session, made on first use: the window's first frame does not
    // wait for it.
    libtorrent::session *torrentSession();

    bool isTokenValid();
    void refreshToken();
    std::string accessTokenForSharing();
    void passAuthCallback(const QString &url);
    void provideMQAccessTokenFromExt();

    // The parts the client forwards to, for the program's wiring and the tests: the sign-in
    // (the browser, the clock and the browser timer a test replaces), the request layer, the
    // service addresses (the endpoints of the discovery document and its retry), the
    // self-update (its task side: without one no update is started), the BitTorrent session
    // with its events, and the token sharing (its provider is none when the auth broker's
    // settings are malformed).
    struct Parts
    {
        SignIn &signIn;
        WebRequests &requests;
        ServiceAddresses &addresses;
        ClientUpdateCheck &update;
        TorrentSession &torrent;
        TokenSharing *tokenSharing; // none in an offline client
    };
    Parts parts() const;

Q_SIGNALS:
    void loginStatusChanged();
    void userNameChanged();
    void oaManualUrlChanged();
    void oaChangelogChanged();
    void clientUpdateProgressChanged();
    void maintenanceActive();
    void servicesOffline();
    void tokenRefreshFinished();
    // A refresh ended with an error; the tasks waiting for a token give up.
    void tokenRefreshFailed();
    void loginFailed();
    void loginSuccess();
    void logoutSuccess();
    void clientUpdateAvailable();
    void clientUpdateFailed();
    void mqTokenSent();
    void mqTokenInvalid();

public Q_SLOTS:
    void getOpenIdConfig();
    bool parseDiscoveryDoc(const QByteArray &data);
    void parseOpenIdConfig(const QByteArray &data);
    bool checkClientUpdateAvailable();
    // The update's download or setup failed: the chain goes on as without an update.
    void clientUpdateGivenUp();
    void getUserData();
    void connectLinkingSucceeded();

public:
    Q_INVOKABLE void getDiscoveryDoc();
    Q_INVOKABLE void autoLogin();
    Q_INVOKABLE void login();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void updateOAChangelog();
    // Deletes the downloaded update (and its signature) when they exist.
    Q_INVOKABLE void removeClientUpdateFile();

private:
    QString m_oaManualUrl;
    QString m_oaChangelog;
    QObject *m_clientUpdateProgress = nullptr;
    // Destroyed in reverse: token sharing first (it stops its transport peer), then the
    // BitTorrent session (it waits for its threads), then the sign-in with its browser timer.
    std::unique_ptr<SignIn> m_signIn;
    std::unique_ptr<WebRequests> m_requests;
    std::unique_ptr<ServiceAddresses> m_addresses;
    std::unique_ptr<ClientUpdateCheck> m_update;
    std::unique_ptr<TorrentSession> m_torrentSession;
    std::unique_ptr<TokenSharing> m_tokenSharing;
};
