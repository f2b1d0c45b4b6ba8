/*
 * Decides which value of each service setting is in force. Most functions go through lookup(),
 * which tries the environment, then the stored settings, then the constant built in here. Nothing
 * is cached, so a changed variable or key takes effect at the next call, while an object that has
 * copied a value keeps the old one. authBroker() also checks the form of its key and label and
 * throws before a malformed one is copied into the fixed-size fields.
 */
#include "account/servicesettings.h"

#include "platform/codesignature.h"

#include <QSettings>

#include <stdexcept>

namespace {

// Built-in values of the released program.
const char kApiHost[] = "https://api.xqj.example";
const char kClientId[] = "902174650392817460";
const char kCrashReportDsn[] = "https://public@crash-reports.xqj.example/1";
const char kManualUrl[] = "https://www.xqj.example/orvane-raduziver/manual";
const char kPublicFilesHost[] = "https://files.xqj.example";
const char kDoricoResourcesGuid[] = "8f3b6a2e-4c1d-4e7f-9a05-2b6d1c9e7f31";
// The local auth broker. The key and label are shared with the maker's broker program.
const char kAuthBrokerDomain[] = "example.xqj";
// An override or a new built-in value passes the same check in authBroker(), so this has to stay
// 64 hexadecimal digits.
const char kAuthBrokerKey[] = "1628278bf478d36bede7628fd24e59bad2c3bee2ea9fca9b10d954001c834472";
const char kAuthBrokerLabel[] = "XQJAUTH1";
const char kAuthBrokerCodeRequirement[] = "identifier \"OrvaneMarquelAuthHelper\" and anchor apple generic and "
                                          "certificate leaf[subject.OU] = \"XQJDEVTEAM\"";
const char *const kMakerOrigins[] = {
    "https://api.xqj.example",  "https://api2.xqj.example",      "https://api-test.xqj.example",
    "https://auth.xqj.example", "https://auth-test.xqj.example",
};

} // namespace

QString ServiceSettings::lookup(const char *envName, const QString &settingsKey, const QString &builtIn)
{
    // An empty variable counts as unset, as does an empty settings entry, so neither can blank out
    // a built-in value.
    const QString fromEnv = qEnvironmentVariable(envName);
    if (!fromEnv.isEmpty())
        return fromEnv;
    // A default QSettings finds its store by the organization and application names, which must be
    // set before the first lookup.
    const QSettings settings;
    const QString fromSettings = settings.value(settingsKey).toString();
    if (!fromSettings.isEmpty())
        return fromSettings;
    return builtIn;
}

QString ServiceSettings::apiHost()
{
    QString host = lookup("ORV_API_HOST", QStringLiteral("Service/apiHost"), QLatin1String(kApiHost));
    // Callers append paths that begin with "/", so every slash at the end goes: a host entered
    // with "//" at its end loses both.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QString ServiceSettings::clientId()
{
    return lookup("ORV_CLIENT_ID", QStringLiteral("Service/clientId"), QLatin1String(kClientId));
}

QString ServiceSettings::crashReportDsn()
{
    return lookup("ORV_CRASH_REPORT_DSN", QStringLiteral("Service/crashReportDsn"), QLatin1String(kCrashReportDsn));
}

QString ServiceSettings::manualUrl()
{
    return lookup("ORV_MANUAL_URL", QStringLiteral("Service/manualUrl"), QLatin1String(kManualUrl));
}

QString ServiceSettings::publicFilesHost()
{
    QString host = lookup("ORV_PUBLIC_FILES_HOST", QStringLiteral("Service/publicFilesHost"),
                          QLatin1String(kPublicFilesHost));
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QString ServiceSettings::doricoResourcesGuid()
{
    // Fixed: neither the environment nor the settings can change this id.
    return QLatin1String(kDoricoResourcesGuid);
}

QStringList ServiceSettings::makerOrigins()
{
    QStringList builtIn;
    for (const char *origin : kMakerOrigins)
        builtIn << QLatin1String(origin);
    // A configured list replaces the built-in origins instead of adding to them. "a,,b" gives "a"
    // and "b", but blanks are kept: "a, b" gives "a" and " b", and the second does not equal "b"
    // in an exact comparison.
    const QString configured = lookup("ORV_WEB_ORIGINS", QStringLiteral("Service/webOrigins"), QString());
    if (configured.isEmpty())
        return builtIn;
    return configured.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QStringList ServiceSettings::allowedOrigins()
{
    // The loopback origins are added to a configured list as well. They carry no port, so under
    // exact comparison an origin with a port matches only if it is listed itself.
    return makerOrigins()
        + QStringList{QStringLiteral("http://localhost"), QStringLiteral("http://127.0.0.1"),
                      QStringLiteral("http://[::1]")};
}

QString ServiceSettings::credentialService()
{
    const QString fromEnv = qEnvironmentVariable("ORV_CREDENTIAL_SERVICE");
    return fromEnv.isEmpty() ? QStringLiteral("Orvane Raduziver") : fromEnv;
}

xqj::common::auth::AuthBrokerSettings ServiceSettings::authBroker()
{
    xqj::common::auth::AuthBrokerSettings settings;
    settings.reversedDomain = lookup("ORV_AUTH_BROKER_DOMAIN", QStringLiteral("Service/authBrokerDomain"),
                                     QLatin1String(kAuthBrokerDomain))
                                  .toStdString();

    const QByteArray keyText = lookup("ORV_AUTH_BROKER_KEY", QStringLiteral("Service/authBrokerKey"),
                                      QLatin1String(kAuthBrokerKey))
                                   .toLatin1();
    // The round trip through toHex() catches what the size alone would miss: 64 digits with a
    // blank among them still give 32 bytes, but the text no longer matches. Capital digits pass
    // because the text is lowered first.
    const QByteArray key = QByteArray::fromHex(keyText);
    // fromHex skips what is not a digit: the text must be exactly the digits of 32 bytes.
    if (key.size() != qsizetype(settings.sharedKey.size()) || key.toHex() != keyText.toLower())
        throw std::invalid_argument("The auth broker key must be 64 hexadecimal digits");
    // The size check above makes the copy fill the array exactly.
    std::copy(key.begin(), key.end(), settings.sharedKey.begin());

    const QString label = lookup("ORV_AUTH_BROKER_LABEL", QStringLiteral("Service/authBrokerLabel"),
                                 QLatin1String(kAuthBrokerLabel));
    const QByteArray labelBytes = label.toLatin1();
    // The check runs on the QString and not on labelBytes, because toLatin1() replaces characters
    // it cannot hold and would hide them. Blank to "~" is accepted; seven characters fail by
    // length, and so does an empty label.
    bool printable = label.size() == qsizetype(settings.macLabel.size());
    for (const QChar c : label)
        printable = printable && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (!printable)
        throw std::invalid_argument("The auth broker label must be 8 ASCII characters");
    // After the check each character is one byte, so the copy cannot run past macLabel.
    std::copy(labelBytes.begin(), labelBytes.end(), settings.macLabel.begin());

    // The requirement and the two names below have no override, unlike the domain, key and label.
    settings.broker.codeRequirement = kAuthBrokerCodeRequirement;
    settings.broker.signerName = platform::defaultSignerName().toStdU16String();
    settings.broker.executableName = QString::fromLatin1(xqj::common::auth::BrokerExecutableName).toStdU16String();
    return settings;
}
