/*
 * Joins fixed suffixes to the system's special folders and hands the results out by reference. The
 * path getters fill a function-local static through below(), so the lookup runs once, even when
 * several threads call at once, and its result, empty or not, stays until the program ends. The
 * two URL getters also pass through localFileUrl(), which carries an empty path over as an empty
 * URL. vksRegistryKeyName() stands apart: it works from its argument alone and keeps nothing.
 */
#include "base/constants.h"

#include "platform/systemfolders.h"

using platform::SpecialFolder;

namespace {

// The base folder followed by the suffix as written, or empty when the base is unknown.
QString below(SpecialFolder base, QLatin1StringView suffix)
{
    const QString folder = platform::specialFolder(base);
    // The suffix brings its own leading "/". With an empty base, "/Steinberg/" alone would pass
    // for an absolute path.
    return folder.isEmpty() ? QString() : folder + suffix;
}

QUrl localFileUrl(const QString &path)
{
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace

const QString &additionalsInstallLogPath()
{
    static const QString path = below(SpecialFolder::RoamingAppData,
                                      QLatin1StringView("/XQJ/Orvane Raduziver/additionals_install_log.json"));
    return path;
}

const QString &betaCachePath()
{
    // The trailing "/" is part of the value, so a file name can be appended directly. Paths
    // without one, such as vksServiceHubPath(), need a separator first.
    static const QString path = below(SpecialFolder::LocalAppData,
                                      QLatin1StringView("/XQJ/Orvane Raduziver/betacache/"));
    return path;
}

const QString &debugMarkerPath()
{
    static const QString path = below(SpecialFolder::RoamingAppData,
                                      QLatin1StringView("/XQJ/Orvane Raduziver/debug.json"));
    return path;
}

const QUrl &defaultLibraryLocation()
{
    static const QUrl url = localFileUrl(below(SpecialFolder::CommonDocuments, QLatin1StringView("/XQJ Content")));
    return url;
}

const QUrl &defaultDownloadLocation()
{
    static const QUrl url = localFileUrl(platform::specialFolder(SpecialFolder::Downloads));
    return url;
}

const QString &doricoInstallLogPath()
{
    static const QString path = below(SpecialFolder::RoamingAppData,
                                      QLatin1StringView("/XQJ/Orvane Raduziver/dorico_install_log.txt"));
    return path;
}

const QString &doricoPresetsPath()
{
    static const QString path = below(SpecialFolder::RoamingAppData,
                                      QLatin1StringView("/XQJ/Orvane Raduziver/Dorico Presets/"));
    return path;
}

const QString &steinbergAppDataPath()
{
    static const QString path = below(SpecialFolder::RoamingAppData, QLatin1StringView("/Steinberg/"));
    return path;
}

const QStringList &doricoVersionNames()
{
    // Fixed names: nothing here looks at what is installed.
    static const QStringList names = {
        QStringLiteral("Dorico 3.5"),
        QStringLiteral("Dorico 4"),
        QStringLiteral("Dorico 5"),
        QStringLiteral("Dorico 6"),
    };
    return names;
}

const QString &downloadCachePath()
{
    static const QString path = below(SpecialFolder::LocalAppData,
                                      QLatin1StringView("/XQJ/Orvane Raduziver/downloadcache/"));
    return path;
}

const QString &imageCachePath()
{
    static const QString path = below(SpecialFolder::LocalAppData,
                                      QLatin1StringView("/XQJ/Orvane Raduziver/imagecache/"));
    return path;
}

QString vksRegistryKeyName(const QString &descriptionFileName)
{
    QString name = descriptionFileName;
    // Both separator styles must count as folder ends before the last one is searched for.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a separator lastIndexOf() gives -1, so mid(0) keeps the whole name. The folder goes
    // first because a dot in it, as in "/v1.2/A.xml", would otherwise end the name too early.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

const QString &xqjRegistryKey()
{
    static const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\XQJ\\");
    return key;
}

const QString &vksServiceHubPath()
{
    static const QString path = below(SpecialFolder::CommonProgramFiles, QLatin1StringView("/XQJ/Service Hub"));
    return path;
}

const QString &userDatabasePath()
{
    static const QString path = below(SpecialFolder::CommonDocuments, QLatin1StringView("/.orvaneassistantdb"));
    return path;
}

const QString &productsDataPath()
{
    static const QString path = below(SpecialFolder::CommonAppData,
                                      QLatin1StringView("/XQJ/Orvane Raduziver/products/"));
    return path;
}
