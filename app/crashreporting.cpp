/*
 * Configures the Sentry native client in one pass, with its shutdown tied to the destructor.
 * Folder, handler path, database path and release name are worked out first and go into an options
 * object; the tags and the user are set only once sentry_init has succeeded. An empty data folder
 * or a failed init ends the setup early.
 */
#include "app/crashreporting.h"

#include "account/servicesettings.h"
#include "app/logging.h"
#include "app/version.h"
#include "base/systeminfo.h"
#include "platform/crashreport.h"
#include "platform/systemfolders.h"

#include <QCoreApplication>
#include <QDir>

using namespace platform;

CrashReporting::CrashReporting(const QString &applicationName)
{
    initCrashReporting(applicationName);
}

CrashReporting::~CrashReporting()
{
    sentry_shutdown();
}

void CrashReporting::initCrashReporting(const QString &applicationName)
{
    const QString folder = app::programDataFolder();
    if (folder.isEmpty())
        return;
    // The database folder lies below this one, so it is created before the client starts.
    QDir().mkpath(folder);
    const QString handlerPath = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()
                                                         + QStringLiteral("/crashpad_handler")
                                                         + QLatin1String(platform::executableSuffix));
    const QString databasePath = folder + QStringLiteral("/sentry-db");
    // For example, name "App" with version numbers 1, 2 and 3 gives "App-1.2.3".
    const QString release = QStringLiteral("%1-%2.%3.%4")
                                .arg(applicationName)
                                .arg(app::versionMajor)
                                .arg(app::versionMinor)
                                .arg(app::versionPatch);

    sentry_options_t *options = sentry_options_new();
    sentry_options_set_dsn(options, ServiceSettings::crashReportDsn().toUtf8().constData());
    sentry_options_set_handler_path(options, QFile::encodeName(handlerPath).constData());
    sentry_options_set_database_path(options, QFile::encodeName(databasePath).constData());
    sentry_options_set_release(options, release.toUtf8().constData());
    sentry_options_set_system_crash_reporter_enabled(options, 1);
    // sentry_init takes ownership of the options even when it fails, so they must not be freed
    // here.
    if (sentry_init(options) != 0)
        return;

    sentry_set_transaction("init");
    // Our client takes attachments after sentry_init as well, so the log really is attached.
    sentry_options_add_attachment(options, QFile::encodeName(folder + QStringLiteral("/log.txt")).constData());

    // Kept in a variable because both the tag and the user object read its bytes.
    const QByteArray id = systemId();
    sentry_set_tag("systemId", id.constData());
    sentry_set_tag("product", applicationName.toUtf8().constData());

    sentry_value_t user = sentry_value_new_object();
    sentry_value_set_by_key(user, "email", sentry_value_new_string("__email__"));
    sentry_value_set_by_key(user, "message", sentry_value_new_string("__message__"));
    sentry_value_set_by_key(user, "systemId", sentry_value_new_string(id.constData()));
    // Hands the user object over to the client, so no reference is released here.
    sentry_set_user(user);
}
