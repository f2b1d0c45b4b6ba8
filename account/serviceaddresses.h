#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class APIXQJ;
class ConnectionRetry;
class SignIn;
class WebRequests;

// Where the maker's services are: the discovery document with its endpoints, the OpenID
// configuration, the data service's addresses built from them, and the retry while the
// services cannot be reached. Runs the chain discovery document, update check, OpenID
// configuration, automatic sign-in, and emits the client's service signals.
class ServiceAddresses : public QObject
{
    Q_OBJECT

public:
    ServiceAddresses(APIXQJ &api, WebRequests &requests, SignIn &signIn);

    static QString discoveryDocUrl();
    QString openIdConfigUrl() const;

    void getDiscoveryDoc();
    void getOpenIdConfig();
    // Stores the endpoints of an "Active" document; false (and nothing stored) otherwise.
    bool readDiscoveryDoc(const QByteArray &data);
    // "No connection..." and, unless an automatic try failed again, servicesOffline: the
    // services cannot be reached; the discovery document is asked for again when the network
    // comes back.
    void reportServicesOffline();
    ConnectionRetry *connectionRetry() const { return m_connectionRetry; }

    QString authEndpoint() const { return m_authEndpoint; }
    void setAuthEndpoint(const QString &value) { m_authEndpoint = value; }
    QString dataServiceEndpoint() const { return m_dataServiceEndpoint; }
    QString fileDownloadEndpoint() const { return m_fileDownloadEndpointv3; }
    QString imageDownloadEndpoint() const { return m_imageDownloadEndpointv4; }
    QString oaLatestVersionReadable() const { return m_oaLatestVersionReadable; }
    QString oaMinWinVersion() const { return m_oaMinWinVersion; }
    QString oaProdGuid() const { return m_oaProdGuid; }

    QString additionalsCategoriesUrl() const;
    QString additionalsFilesUrl() const;
    QString doricoChangelogUrl() const;
    QString fileDownloadUrl(const QString &fileId) const;
    QString imageUrl(const QString &a, const QString &b) const;
    QString lastChangesUrl(const QString &prod, int version) const;
    QString userLicensesUrl() const;
    QString productChangelogUrl(const QString &prod) const;
    QString productsInfoUrl() const;
    QString softwareVersionUrl() const;
    // The self-update's address: the data service's "/download/oa" for this system.
    QString clientUpdateUrl() const;

private:
    APIXQJ &m_api;
    WebRequests &m_requests;
    SignIn &m_signIn;
    ConnectionRetry *m_connectionRetry;
    // The discovery chain under way was started by m_connectionRetry, not by a caller.
    bool m_automaticTry = false;
    QElapsedTimer m_networkTimer;
    QString m_authEndpoint;
    QString m_dataServiceEndpoint;
    QString m_fileDownloadEndpointv3;
    QString m_imageDownloadEndpointv4;
    QString m_oaLatestVersionReadable;
    QString m_oaMinWinVersion;
    QString m_oaProdGuid;
};
