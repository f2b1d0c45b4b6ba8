/*
 * Decides whether a published version should replace the running one and hands the download to the
 * updater. The version and system limits come from the service addresses, so startIfNewer has
 * something to compare only after the discovery document was read. It also removes the downloaded
 * setup and turns the published changes from Markdown into HTML.
 */
#include "account/clientupdatecheck.h"

#include "account/apixqj.h"
#include "account/clientupdater.h"
#include "account/serviceaddresses.h"
#include "account/webrequests.h"
#include "base/pathhelpers.h"
#include "base/texthelpers.h"
#include "platform/codesignature.h"
#include "platform/systemfolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QVersionNumber>

ClientUpdateCheck::ClientUpdateCheck(APIXQJ &api, const ServiceAddresses &addresses)
    : m_api(api)
    , m_addresses(addresses)
{}

ClientUpdateCheck::~ClientUpdateCheck() = default;

void ClientUpdateCheck::setUpdater(std::unique_ptr<ClientUpdater> updater)
{
    // The updater is stored first because idleProgress asks it for the object. A progress object
    // the client already has is left alone.
    m_updater = std::move(updater);
    if (!m_api.clientUpdateProgress())
        if (QObject *idle = idleProgress())
            m_api.setClientUpdateProgress(idle);
}

QObject *ClientUpdateCheck::idleProgress()
{
    return m_updater ? m_updater->idleProgress(&m_api) : nullptr;
}

QString ClientUpdateCheck::updateFileName()
{
    // Both the download and the removal take the name from here, so they always mean the same
    // file.
    return QStringLiteral("OA_Client_Update") + QLatin1String(platform::executableSuffix);
}

QString ClientUpdateCheck::readableVersion(const QString &version)
{
    const QVersionNumber number = QVersionNumber::fromString(version);
    if (number.isNull())
        return {};
    // The third part is left out; a three-part "2.5.81" falls through and is returned unchanged,
    // so both spellings compare alike.
    if (number.segmentCount() == 4)
        return QStringLiteral("%1.%2.%3").arg(number.segmentAt(0)).arg(number.segmentAt(1)).arg(number.segmentAt(3));
    return version;
}

std::optional<QObject *> ClientUpdateCheck::startIfNewer()
{
    // An application that set no version falls back to the one built into the program.
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(ORV_PROGRAM_VERSION);
    const QString readable = readableVersion(version);
    if (readable.isEmpty() || !m_updater)
        return std::nullopt;
    const QString latest = m_addresses.oaLatestVersionReadable();
    if (!isOsVersionSufficient(m_addresses.oaMinWinVersion()) || !isVersionGreater(latest, readable))
        return std::nullopt;

    const QString name = QCoreApplication::translate("APIXQJ", "Updating Orvane Raduziver to Version: ",
                                                     "task name, version number after colon")
        + latest;
    const QString folder = platform::specialFolder(platform::SpecialFolder::Downloads);
    return m_updater->startUpdate(&m_api, m_addresses.clientUpdateUrl(), updateFileName(), name, folder);
}

void ClientUpdateCheck::removeUpdateFile()
{
    const QString file = joinPath(platform::specialFolder(platform::SpecialFolder::Downloads), updateFileName());
    if (QFile::exists(file))
        QFile::remove(file);
    // The signature is removed even when the setup is already gone, so none is left behind alone.
    QFile::remove(platform::signatureFilePath(file));
}

void ClientUpdateCheck::fetchChangelog(std::function<void(const QString &)> done)
{
    QNetworkRequest request(QUrl(m_addresses.lastChangesUrl(m_addresses.oaProdGuid(), -1)));
    QNetworkReply *reply = m_api.sendGetRequest(request, false, true);
    // With this as context, the connection ends with the object and done is then not called.
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            done(QStringLiteral("Error on loading data."));
            return;
        }
        // A body that is not JSON, or has no "En" text, gives an empty string here, and done then
        // receives empty HTML instead of the error text.
        QString markdown =
            QJsonDocument::fromJson(WebRequests::readBody(reply)).object().value(QStringLiteral("En")).toString();
        markdown.remove(QLatin1Char('\r'));
        // Puts a blank line before each heading that follows a line break: "text\n# New" becomes
        // "text\n\n# New".
        markdown.replace(QStringLiteral("\n#"), QStringLiteral("\n\n#"));
        QString html = markdown.isEmpty() ? QString() : markdownToHtml(markdown);
        html.replace(QStringLiteral("<h3>"), QStringLiteral("<h5>"));
        html.replace(QStringLiteral("<h2>"), QStringLiteral("<h4>"));
        done(html);
    });
}
