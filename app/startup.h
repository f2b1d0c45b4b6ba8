#pragma once

#include <QString>
#include <QStringList>

class HelperLauncher;
class SingleApplication;

// The program's start-up and shut-down, and the pieces of it that stand on their own.
namespace app {

// The whole program: start-up, event loop, shut-down; returns the exit code.
int runProgram(int &argc, char **argv);

// "1.2.643".
QString versionText();

// Whether the first of the system's UI languages is German (any region).
bool prefersGerman(const QStringList &uiLanguages);

// A later instance's forwarding: each argument as one UTF-8 message, 100 ms each.
void forwardArguments(SingleApplication &application, const QStringList &arguments);

// The organisation folders of the program in the user's data, cache and settings folders
// (they hold the log with the user's e-mail address, the settings, the picture cache): made
// when missing and left reachable by the user alone. Returns them.
QStringList makeOwnFoldersPrivate();

// How every window draws: the Fusion style, OpenGL, and text drawn from the system's glyphs at
// their pixel size (a software renderer makes distance-field glyphs for each new text on the
// render thread, which held the first frame of a large view back by a few hundred ms).
void setUpQuick();

// QML types: the three enumerations, the "Style" singleton, the product grid's model, and the
// catalogue's records as arguments of the models' calls.
void registerQmlTypes();

// How the install helper is started: itself when we are root, else through pkexec.
struct HelperLaunch
{
    QString program;
    QStringList arguments;
};
HelperLaunch helperLaunch(const QString &helperPath, unsigned effectiveUserId);

// "Orvane Raduziver Installhelper" in the program's folder.
QString installHelperPath();

// Starts the helper as a child of this process (see HelperLauncher), without arguments or
// working folder. False when the file is missing or could not be started.
bool startInstallHelper(HelperLauncher &launcher, const QString &helperPath, unsigned effectiveUserId);

// The warning box shown when the helper could not be started.
void showHelperStartError();

} // namespace app
