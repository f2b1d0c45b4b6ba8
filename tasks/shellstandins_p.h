#pragma once

// Private stand-ins for shell helpers that have not landed yet; replaced by the shell's own.

#include "app/shell/enums.h"
#include "platform/specialfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

inline QString formatDataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat);
}

inline QString formatSpeed(double bytesPerSecond, bool bits)
{
    double value = bits ? bytesPerSecond * 8 : bytesPerSecond;
    QString unit;
    if (value < 1024) {
        unit = bits ? QStringLiteral("bps") : QStringLiteral("bytes/sec");
    } else if (value < 1048576) {
        value /= 1024;
        unit = bits ? QStringLiteral("kbps") : QStringLiteral("kB/s");
    } else {
        value /= 1048576;
        unit = bits ? QStringLiteral("Mbps") : QStringLiteral("MB/s");
    }
    return QLocale().toString(value, 'f', 1) + QLatin1Char(' ') + unit;
}

inline QString formatTime(int seconds)
{
    seconds = std::max(seconds, 0);
    return QStringLiteral("%1:%2:%3")
               .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
               .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
               .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        + QCoreApplication::translate("Utils", " left", "Time left for download/installation to finish");
}

inline bool checkDirectoryWriteable(const QUrl &folder)
{
    const QString dir = folder.toLocalFile();
    if (dir.isEmpty() || !QDir(dir).exists())
        return false;
    QFile probe(dir + QStringLiteral("/__tmpOMtest"));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.close();
    return probe.remove();
}

inline QUrl defaultDownloadLocation()
{
    return QUrl::fromLocalFile(platform::specialFolder(platform::SpecialFolder::Downloads));
}

inline QUrl defaultLibraryLocation()
{
    return QUrl::fromLocalFile(platform::specialFolder(platform::SpecialFolder::CommonDocuments)
                               + QStringLiteral("/XQJ Content"));
}

inline QUrl defaultProgramFilesFolder()
{
    return QUrl::fromLocalFile(platform::specialFolder(platform::SpecialFolder::ProgramFiles));
}

inline QUrl defaultVst2Folder()
{
    return QUrl::fromLocalFile(platform::specialFolder(platform::SpecialFolder::CommonProgramFiles)
                               + QStringLiteral("/VST2"));
}

inline bool findKompleteKontrol()
{
    return false;
}

inline QStringList playerContentFolders(ProductType::Value)
{
    return {};
}

inline QString downloadCachePath()
{
    return platform::specialFolder(platform::SpecialFolder::LocalAppData)
        + QStringLiteral("/XQJ/Orvane Raduziver/downloadcache/");
}
