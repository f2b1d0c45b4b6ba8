#pragma once

#include "common/auth/authbrokerclient.h"

#include <QString>
#include <QStringList>

// The built-in addresses and identities of the maker's web services, in one place.
// Each value can be pointed elsewhere, first by an environment variable, then by a
// key of the program's settings (group "Service"); this is how tests and local trials
// reach the test double of the web service.
//
//   value                 environment variable        settings key
//   API host              ORV_API_HOST                Service/apiHost
//   OAuth client id       ORV_CLIENT_ID               Service/clientId
//   crash-report address  ORV_CRASH_REPORT_DSN        Service/crashReportDsn
//   manual address        ORV_MANUAL_URL              Service/manualUrl
//   public-files host     ORV_PUBLIC_FILES_HOST       Service/publicFilesHost
//   web origins           ORV_WEB_ORIGINS (comma-separated)  Service/webOrigins
//   auth broker domain    ORV_AUTH_BROKER_DOMAIN      Service/authBrokerDomain
//   auth broker key       ORV_AUTH_BROKER_KEY         Service/authBrokerKey
//   auth broker label     ORV_AUTH_BROKER_LABEL       Service/authBrokerLabel
//
// Each test program keeps its sign-in under its own credential-store service name
// (ORV_CREDENTIAL_SERVICE, environment only), so tests running side by side in one
// keyring do not share a stored sign-in.
class ServiceSettings
{
public:
    // Scheme and host of the data service, no trailing "/".
    static QString apiHost();
    // The program's OAuth client id (18 decimal digits).
    static QString clientId();
    // Ingestion address of the crash-report service, with its public key and project.
    static QString crashReportDsn();
    // Address of the program's online manual.
    static QString manualUrl();
    // Scheme and host of the maker's public files (the Dorico resources archive), no trailing "/".
    static QString publicFilesHost();
    // Catalogue id under which the service keeps the Dorico resources changelog.
    static QString doricoResourcesGuid();
    // The maker's web origins allowed to talk to the loopback listeners.
    static QStringList makerOrigins();
    // makerOrigins() followed by the three loopback origins.
    static QStringList allowedOrigins();
    // Service name of the stored sign-in in the credential store ("Orvane Raduziver").
    static QString credentialService();
    // What must match the maker's local auth broker: its reversed domain (the pipe's name),
    // the handshake's shared key (64 hexadecimal digits) and MAC label (8 ASCII characters),
    // and the broker program's name and signer. Throws std::invalid_argument naming the
    // value that is malformed; the key never appears in the text.
    static xqj::common::auth::AuthBrokerSettings authBroker();

private:
    static QString lookup(const char *envName, const QString &settingsKey, const QString &builtIn);
};
