#pragma once

// Private stand-ins for three system-information helpers of the shell that have not landed
// yet (program files folder, VST2 folder, Komplete Kontrol). Replaced by the shell's own.

#include "platform/systemfolders.h"

#include <QString>
#include <QUrl>

namespace tasks_standin {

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

} // namespace tasks_standin
