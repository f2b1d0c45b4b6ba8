#pragma once

#include <QString>
#include <QStringList>

// The command lines the helper runs setups with: exactly those the program gives its setups,
// uninstalls and its own update, in their order, and nothing else.
//   setup:      /SP- /VERYSILENT /SUPPRESSMSGBOXES [/VST64DIR="FOLDER"] /NORESTART /FORCECLOSEAPPLICATIONS
//   uninstall:  /VERYSILENT /SUPPRESSMSGBOXES /NORESTART
//   update:     /SP- /SILENT /SUPPRESSMSGBOXES /NORESTART /FORCECLOSEAPPLICATIONS /NOCANCEL
// FOLDER is an absolute path without double quotes or control characters.
//
// True when the arguments are one of them; otherwise false with why set.
bool isSetupCommandLine(const QStringList &arguments, QString *why);
