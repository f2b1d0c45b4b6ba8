#pragma once

#include <QStorageInfo>
#include <QString>
#include <QStringList>

namespace catalogue {

// Label of the volume that holds a path: its name, " (", its root without "/", ")";
// empty when the volume is not valid and ready.
inline QString driveLabel(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QStorageInfo info(path);
    if (!info.isValid() || !info.isReady())
        return {};
    QString root = info.rootPath();
    root.remove(QLatin1Char('/'));
    return info.name() + QLatin1String(" (") + root + QLatin1Char(')');
}

// One label of that form for every valid and ready mounted volume.
inline QStringList driveList()
{
    QStringList labels;
    const auto volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &info : volumes) {
        if (!info.isValid() || !info.isReady())
            continue;
        QString root = info.rootPath();
        root.remove(QLatin1Char('/'));
        labels.append(info.name() + QLatin1String(" (") + root + QLatin1Char(')'));
    }
    return labels;
}

} // namespace catalogue
