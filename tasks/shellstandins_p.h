/*
 * Small inline functions that hand formatting and the write check on to Utils and build default
 * folders from the platform's special folders. They keep no state and create no folder. The folder
 * functions return local-file URLs, except the cache path, which is a plain string.
 */
#pragma once

// Private stand-ins for shell helpers that have not landed yet; replaced by the shell's own.

#include "app/shell/enums.h"
#include "app/shell/texthelpers.h"
#include "app/shell/utils.h"
#include "platform/specialfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

// The shell's formatters under the names the tasks use.
inline QString formatSpeed(double bytesPerSecond, bool bits)
{
    return Utils::formatSpeed(bytesPerSecond, bits);
}

inline QString formatTime(int seconds)
{
    return Utils::formatTime(seconds);
}

// Nothing is remembered between calls, so each call asks Utils again.
inline bool checkDirectoryWriteable(const QUrl &folder)
{
    return Utils::checkDirectoryWriteable(folder);
}

inline QUrl defaultDownloadLocation()
{
    return QUrl::fromLocalFile(platform::specialFolder(platform::SpecialFolder::Downloads));
}

// The subfolder is joined to the path before the conversion, because fromLocalFile expects one
// complete local path.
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

// The path ends with a slash, so a file name can be appended directly.
inline QString downloadCachePath()
{
    return platform::specialFolder(platform::SpecialFolder::LocalAppData)
        + QStringLiteral("/XQJ/Orvane Raduziver/downloadcache/");
}
