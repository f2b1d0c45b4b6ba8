#include "platform/systemfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString envPath(const char *name)
{
    const QByteArray value = qgetenv(name);
    if (value.isEmpty())
        return {};
    const QString path = QDir::cleanPath(QString::fromLocal8Bit(value));
    return QDir::isAbsolutePath(path) ? path : QString();
}

QString homeFolder()
{
    const QString root = overrideRoot();
    if (!root.isEmpty())
        return root + QStringLiteral("/home");
    const QString home = envPath("HOME");
    return home == QLatin1String("/") ? QString() : home;
}

// An XDG base folder: the variable when it is an absolute path, else the default below home.
QString xdgFolder(const char *variable, const char *defaultBelowHome)
{
    if (overrideRoot().isEmpty()) {
        const QString value = envPath(variable);
        if (!value.isEmpty())
            return value;
    }
    const QString home = homeFolder();
    return home.isEmpty() ? QString() : home + QLatin1Char('/') + QLatin1String(defaultBelowHome);
}

QString standardLocation(QStandardPaths::StandardLocation location, const char *fallbackBelowHome)
{
    // Without a home folder Qt answers with folders below "/" ("//Downloads").
    const QString home = homeFolder();
    if (home.isEmpty())
        return {};
    if (overrideRoot().isEmpty()) {
        const QString path = QStandardPaths::writableLocation(location);
        if (!path.isEmpty() && path != QLatin1String("/") && path != homeFolder())
            return QDir::cleanPath(path);
    }
    return home + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

// Makes the folder with mode 0700 when it is missing; true when it is a folder (not a link)
// of this user that no one else can enter, tightened to 0700 where it was not.
bool privateFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

} // namespace

QString overrideRoot()
{
    return envPath("ORVANE_ROOT");
}

QString specialFolder(SpecialFolder folder)
{
    const QString root = overrideRoot(); // empty: the real system folders
    switch (folder) {
    case SpecialFolder::RoamingAppData: return xdgFolder("XDG_DATA_HOME", ".local/share");
    case SpecialFolder::LocalAppData: return xdgFolder("XDG_CACHE_HOME", ".cache");
    case SpecialFolder::CommonAppData: return root + QStringLiteral("/var/lib");
    case SpecialFolder::CommonDocuments: return root + QStringLiteral("/var/lib/shared-documents");
    case SpecialFolder::ProgramFiles: return root + QStringLiteral("/opt");
    case SpecialFolder::CommonProgramFiles: return root + QStringLiteral("/opt/common");
    case SpecialFolder::Desktop: return standardLocation(QStandardPaths::DesktopLocation, "Desktop");
    case SpecialFolder::Downloads: return standardLocation(QStandardPaths::DownloadLocation, "Downloads");
    }
    return {};
}

void applyOverrideRoot()
{
    const QString root = overrideRoot();
    if (root.isEmpty())
        return;
    const QString home = root + QStringLiteral("/home");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/etc/xdg")));
}

bool makePrivateFolder(const QString &folder)
{
    QDir().mkpath(QFileInfo(folder).path());
    return privateFolder(folder);
}

QString privateRuntimeFolder(const QString &name)
{
    // $XDG_RUNTIME_DIR is private to the user by definition. Without it, a folder below the
    // user's home: a fixed name in the shared temporary folder could be made first by another
    // user. Without a home, a fresh folder of this process's own in the temporary folder.
    const QString runtime = envPath("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return privateFolder(runtime + QLatin1Char('/') + name) ? runtime + QLatin1Char('/') + name : QString();
    const QString home = homeFolder();
    if (!home.isEmpty()) {
        const QString folder = home + QStringLiteral("/.cache/") + name;
        QDir().mkpath(QFileInfo(folder).path());
        if (privateFolder(folder))
            return folder;
    }
    static QMutex mutex;
    static QHash<QString, QString> made;
    const QMutexLocker lock(&mutex);
    QString &folder = made[name];
    if (folder.isEmpty()) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"));
        if (::mkdtemp(pattern.data()))
            folder = QFile::decodeName(pattern);
    }
    return folder;
}

} // namespace platform
