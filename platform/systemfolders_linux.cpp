#include "platform/systemfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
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

} // namespace

QString overrideRoot()
{
    return envPath("ORVANE_ROOT");
}

QString specialFolder(SpecialFolder folder)
{
    const QString root = overrideRoot();   // empty: the real system folders
    switch (folder) {
    case SpecialFolder::RoamingAppData:
        return xdgFolder("XDG_DATA_HOME", ".local/share");
    case SpecialFolder::LocalAppData:
        return xdgFolder("XDG_CACHE_HOME", ".cache");
    case SpecialFolder::CommonAppData:
        return root + QStringLiteral("/var/lib");
    case SpecialFolder::CommonDocuments:
        return root + QStringLiteral("/var/lib/shared-documents");
    case SpecialFolder::ProgramFiles:
        return root + QStringLiteral("/opt");
    case SpecialFolder::CommonProgramFiles:
        return root + QStringLiteral("/opt/common");
    case SpecialFolder::Desktop:
        return standardLocation(QStandardPaths::DesktopLocation, "Desktop");
    case SpecialFolder::Downloads:
        return standardLocation(QStandardPaths::DownloadLocation, "Downloads");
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

QString privateRuntimeFolder(const QString &name)
{
    // $XDG_RUNTIME_DIR is private to the user by definition; elsewhere make our own folder
    // below the temporary folder and accept it only when we own it and nobody else can enter.
    QString base = envPath("XDG_RUNTIME_DIR");
    QString folder;
    if (!base.isEmpty() && QFileInfo(base).isDir()) {
        folder = base + QLatin1Char('/') + name;
    } else {
        folder = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::getuid());
    }
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return folder;
}

} // namespace platform
