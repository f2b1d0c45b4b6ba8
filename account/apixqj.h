#pragma once

#include <QElapsedTimer>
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

class QNetworkAccessManager;
class ClientUpdater;
class ConnectionRetry;
class O2XQJ;
class o0keyChainStore;
class MQTokenProvider;
class TorrentEvents;

// The program's one client of the maker's web services: discovery document, OpenID
// configuration, browser sign-in with tokens kept in the credential store, every GET of
// the program (standard headers, bearer token, Brotli), the data service's addresses and
// the program's one BitTorrent session (made when first needed), and the token provider that
// shares the access token with the maker's other programs. Main thread only.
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
    explicit APIXQJ(QObject *parent = nullptr);
    ~APIXQJ() override;

    QString loginStatus() const { return loginStatus_; }
    void setLoginStatus(const QString &value);
    QString userName() const { return userName_; }
    QString oaManualUrl() const { return oaManualUrl_; }
    void setOaManualUrl(const QString &value);
    QString oaChangelog() const { return oaChangelog_; }
    void setOaChangelog(const QString &value);
    QObject *clientUpdateProgress() const { return clientUpdateProgress_; }
    void setClientUpdateProgress(QObject *value);

    // Adds the standard headers (and the bearer token, Brotli acceptance on request) and
    // sends a GET. Headers already on the request stay. The caller deletes the reply later.
    QNetworkReply *sendGetRequest(QNetworkRequest &request, bool withToken, bool acceptBrotli);
    // Brotli-decodes a body: empty on error, on empty or cut-short input, and when the
    // output would grow past maxOutput bytes.
    static QByteArray decompressBrotli(const QByteArray &data);
    static QByteArray decompressBrotli(const QByteArray &data, qsizetype maxOutput);
    static constexpr qsizetype MaxBrotliOutput = qsizetype(256) * 1024 * 1024;
    // The body of a reply; for a request sent with Brotli acceptance it is decoded when
    // the reply's "Content-Encoding" is exactly "br".
    static QByteArray readBody(QNetworkReply *reply);
    // Whether readBody decodes this reply's body, for callers that decode it elsewhere.
    static bool isBrotliBody(const QNetworkReply *reply);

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
    // The session's events on the main thread (made with the session).
    TorrentEvents *torrentEvents();

    bool isTokenValid();
    void refreshToken();
    std::string accessTokenForSharing();
    void passAuthCallback(const QString &url);
    void provideMQAccessTokenFromExt();

    // The task side of the self-update; without it no update is started.
    void setClientUpdater(std::unique_ptr<ClientUpdater> updater);
    // The setup's file name in the Downloads folder: "OA_Client_Update" and the system's suffix.
    static QString clientUpdateFileName();
    // The update's address: the data service's "/download/oa" for this system.
    QString clientUpdateUrl() const;
    // The readable form of a program version: a four-part version reads as its first, second
    // and fourth part ("2.5.0.81" is "2.5.81"), any other as written; empty when it has no parts.
    static QString readableVersion(const QString &version);

    // Collaborators a test replaces: the browser, the clock (seconds since the epoch).
    using BrowserOpener = std::function<bool(const QUrl &)>;
    void setBrowserOpener(BrowserOpener opener);
    void setClock(std::function<qint64()> clock);
    O2XQJ *signInObject() const { return o2_; }
    // None when the auth broker's settings are malformed (the program then shares no token).
    MQTokenProvider *tokenProvider() const { return tokenProvider_.get(); }
    o0keyChainStore *credentialStore() const { return store_; }
    QTimer *browserTimer() { return &browserTimer_; }
    // Asks for the discovery document again while the services cannot be reached.
    ConnectionRetry *connectionRetry() const { return connectionRetry_; }

    // Endpoints read from the discovery document.
    QString authEndpoint() const { return authEndpoint_; }
    QString dataServiceEndpoint() const { return dataServiceEndpoint_; }
    QString fileDownloadEndpoint() const { return fileDownloadEndpointv3_; }
    QString imageDownloadEndpoint() const { return imageDownloadEndpointv4_; }
    QString oaLatestVersionReadable() const { return oaLatestVersionReadable_; }
    QString oaMinWinVersion() const { return oaMinWinVersion_; }
    QString oaProdGuid() const { return oaProdGuid_; }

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
    // "No connection..." and, unless an automatic try failed again, servicesOffline: the
    // services cannot be reached; the discovery document is asked for again when the network
    // comes back.
    void reportServicesOffline();
    void onOpenBrowser(const QUrl &url);
    void onCloseBrowser();
    void onLinkingFailed();
    void onLinkingSucceeded();
    void onRefreshFinished(QNetworkReply::NetworkError error);
    void onBrowserTimeout();
    void createTokenProvider();
    void fetchEndpointsForSharing();
    void refreshForSharing();
    // Hands the valid token to the consumers; mqTokenSent once the update has run.
    void pushTokenForSharing();
    void createTorrentSession();
    QByteArray userAgent();

    QString loginStatus_;
    QString userName_;
    QString oaManualUrl_;
    QString oaChangelog_;
    QObject *clientUpdateProgress_ = nullptr;
    QString authEndpoint_;
    QString dataServiceEndpoint_;
    QString fileDownloadEndpointv3_;
    QString imageDownloadEndpointv4_;
    QString oaLatestVersionReadable_;
    QString oaMinWinVersion_;
    QString oaProdGuid_;
    O2XQJ *o2_ = nullptr;
    o0keyChainStore *store_ = nullptr;
    QNetworkAccessManager *manager_ = nullptr;
    ConnectionRetry *connectionRetry_ = nullptr;
    // The discovery chain under way was started by connectionRetry_, not by a caller.
    bool automaticTry_ = false;
    std::unique_ptr<libtorrent::session> torrentSession_;
    std::unique_ptr<TorrentEvents> torrentEvents_;
    std::unique_ptr<MQTokenProvider> tokenProvider_;
    // The next sign-in or refresh pushes the token (a consumer got an empty one meanwhile).
    bool pushOnNextLinking_ = false;
    bool refreshRunning_ = false;
    QTimer browserTimer_;
    bool waitingForBrowser_ = false;
    QElapsedTimer apiTimer_;
    QByteArray userAgent_;
    BrowserOpener browserOpener_;
    std::unique_ptr<ClientUpdater> clientUpdater_;
};
