#pragma once

#include "tests/support/fakeservice/cataloguedata.h"
#include "tests/support/fakeservice/httpserver.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace fakeservice {

// Test double of the maker's web service: discovery document, OpenID configuration,
// an authorisation endpoint that plays the user who approves, a token endpoint (PKCE S256,
// refresh tokens) and the data service's endpoints. Each group of endpoints registers its
// routes from its own source file (see routes.h); add new groups the same way.
class FakeService : public QObject
{
    Q_OBJECT
public:
    explicit FakeService(QObject *parent = nullptr);

    bool start(quint16 port = 0);
    HttpServer &server() { return server_; }
    QString baseUrl() const { return server_.baseUrl(); }

    // Addresses the discovery document publishes.
    QString authEndpoint() const { return baseUrl() + QStringLiteral("/auth"); }
    QString dataServiceEndpoint() const { return baseUrl() + QStringLiteral("/data"); }
    QString fileDownloadEndpoint() const { return baseUrl() + QStringLiteral("/files/v3/"); }
    QString imageDownloadEndpoint() const { return baseUrl() + QStringLiteral("/images/v4/"); }
    static QString discoveryPath() { return QStringLiteral("/data/.well-known/dataservice-configuration"); }
    static QString openIdPath() { return QStringLiteral("/auth/.well-known/openid-configuration"); }
    static QString authorizePath() { return QStringLiteral("/auth/connect/authorize"); }
    static QString tokenPath() { return QStringLiteral("/auth/connect/token"); }

    // The discovery document served; by default "Active" with this server's addresses.
    QJsonObject discoveryDocument() const;
    void setDiscoveryDocument(const QJsonObject &doc)
    {
        discovery_ = doc;
        rawDiscovery_.clear();
    }
    void setDiscoveryBody(const QByteArray &raw) { rawDiscovery_ = raw; }
    QByteArray rawDiscoveryBody() const { return rawDiscovery_; }

    // The account.
    QString clientId() const { return clientId_; }
    void setClientId(const QString &id) { clientId_ = id; }
    QString email() const { return email_; }
    void setEmail(const QString &email) { email_ = email; }
    // Lifetime of issued access tokens in seconds.
    int tokenLifetime() const { return tokenLifetime_; }
    void setTokenLifetime(int seconds) { tokenLifetime_ = seconds; }
    // false: the authorisation endpoint answers like a user who declines.
    void setApproving(bool approving) { approving_ = approving; }
    bool approving() const { return approving_; }
    // false: refresh answers carry no new refresh token (the old one stays valid).
    void setRotateRefreshTokens(bool on) { rotateRefreshTokens_ = on; }

    // Tokens and codes issued.
    struct CodeGrant
    {
        QString clientId;
        QString redirectUri;
        QString challenge;
        QString scope;
        bool used = false;
    };
    QString issueCode(const CodeGrant &grant);
    CodeGrant *findCode(const QString &code);
    // Issues a fresh access token (and a refresh token when requested); the JSON reply.
    QByteArray issueTokens(const QString &oldRefreshToken, const QString &scope);
    bool isRefreshTokenValid(const QString &token) const { return refreshTokens_.contains(token); }
    bool isAccessTokenValid(const QString &token) const;
    void revokeRefreshTokens() { refreshTokens_.clear(); }
    void expireAccessTokens() { accessTokens_.clear(); }
    QString lastAccessToken() const { return lastAccessToken_; }
    QString lastRefreshToken() const { return lastRefreshToken_; }

    // Seconds since the epoch used for token lifetimes; replaceable by tests.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    qint64 now() const;

    // Changelogs by product id ("En" Markdown text), served at "/data/products/lastchanges".
    void setChangelog(const QString &prod, const QString &markdown) { changelogs_.insert(prod, markdown); }
    QString changelog(const QString &prod) const { return changelogs_.value(prod); }
    bool hasChangelog(const QString &prod) const { return changelogs_.contains(prod); }

    // The account's catalogue ("/data/products/info", "/data/user/licenses"): the small
    // fixture unless set (made on first use).
    void setCatalogue(const CatalogueData &data) { catalogue_ = data; }
    const CatalogueData &catalogue();

    // Dorico endpoint records ("DoricoMetadata") by product id: "/data/products/info" carries them
    // in the product of that id, or in a product of its own in a series "Dorico" when the
    // catalogue has none. The body is the catalogue's as it stands while none are set.
    void setDoricoMetadata(const QString &productId, const QJsonArray &records)
    {
        doricoMetadata_.insert(productId, records);
    }
    void clearDoricoMetadata() { doricoMetadata_.clear(); }
    QByteArray productsInfoBody();

    // The Dorico resources archive, served to anyone at doricoArchivePath(); 404 while empty.
    static QString doricoArchivePath() { return QStringLiteral("/publicfiles/oa/XQJ_Dorico_Resources.zip"); }
    void setDoricoArchive(const QByteArray &zip) { doricoArchive_ = zip; }
    QByteArray doricoArchive() const { return doricoArchive_; }
    // For local trials: Dorico endpoints on the first libraries of the catalogue (two each) and
    // an archive with their endpoint configurations and one common library addition.
    void useDemoDorico();
    // A ZIP archive of the given files (relative path -> content); empty when it cannot be made.
    static QByteArray makeZip(const QMap<QString, QByteArray> &files);

    // Additional downloads ("/data/additionals/categories" and "/files") and the software
    // versions ("/data/products/swversion"): JSON arrays, empty unless set.
    void setAdditionals(const QJsonArray &categories, const QJsonArray &files)
    {
        additionalsCategories_ = categories;
        additionalsFiles_ = files;
    }
    QJsonArray additionalsCategories() const { return additionalsCategories_; }
    QJsonArray additionalsFiles() const { return additionalsFiles_; }
    void setSoftwareVersions(const QJsonArray &versions) { softwareVersions_ = versions; }
    QJsonArray softwareVersions() const { return softwareVersions_; }

    // The program's own setup for Linux and its detached signature, served at
    // "/data/download/oa?os=linux" and with "&signature=1"; 404 while the setup is empty.
    void setClientUpdate(const QByteArray &setup, const QByteArray &signature)
    {
        clientUpdateSetup_ = setup;
        clientUpdateSignature_ = signature;
    }
    QByteArray clientUpdateSetup() const { return clientUpdateSetup_; }
    QByteArray clientUpdateSignature() const { return clientUpdateSignature_; }

    // Environment that points the program at this service.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

private:
    HttpServer server_;
    QJsonObject discovery_;
    QByteArray rawDiscovery_;
    QString clientId_ = QStringLiteral("902174650392817460");
    QString email_ = QStringLiteral("customer@example.org");
    int tokenLifetime_ = 3600;
    bool approving_ = true;
    bool rotateRefreshTokens_ = true;
    QHash<QString, CodeGrant> codes_;
    QHash<QString, QString> refreshTokens_; // token -> scope
    QHash<QString, qint64> accessTokens_;   // token -> expiry
    QString lastAccessToken_;
    QString lastRefreshToken_;
    std::function<qint64()> clock_;
    QHash<QString, QString> changelogs_;
    CatalogueData catalogue_;
    QHash<QString, QJsonArray> doricoMetadata_;
    QByteArray doricoArchive_;
    QJsonArray additionalsCategories_;
    QJsonArray additionalsFiles_;
    QJsonArray softwareVersions_;
    QByteArray clientUpdateSetup_;
    QByteArray clientUpdateSignature_;
};

} // namespace fakeservice
