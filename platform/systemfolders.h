#pragma once

#include <QString>

// The system's special folders, with "/" separators and no trailing "/".
//
// When the environment variable ORVANE_ROOT is set, every folder lies below that root
// (user folders below ROOT/home, all-users folders below ROOT itself), so tests and
// local trials never touch the real home or system folders.
namespace platform {

enum class SpecialFolder {
    RoamingAppData,  // the user's application data that follows him
    LocalAppData,    // the user's machine-local data and caches
    CommonAppData,   // application data for all users
    CommonDocuments, // documents shared by all users
    ProgramFiles,
    CommonProgramFiles,
    Desktop,
    Downloads,
};

// Empty when the folder cannot be determined (never the file-system root).
QString specialFolder(SpecialFolder folder);

// The override root, empty when none is set.
QString overrideRoot();

// Points HOME and the XDG base folders into the override root, so that QStandardPaths and
// QSettings agree with specialFolder(). Does nothing without an override root. Call it
// before the first QSettings or QStandardPaths use.
void applyOverrideRoot();

// A folder only the current user can reach, for sockets and lock files: `name` in
// $XDG_RUNTIME_DIR, else `name` in ".cache" below the user's home, else (no usable home) a
// fresh folder of this process below the temporary folder. Created with mode 0700 when
// missing (and tightened to it); empty when no such folder can be had safely.
QString privateRuntimeFolder(const QString &name = QStringLiteral("orvane-raduziver"));

// Makes the folder (and its missing parents) and leaves it reachable by the current user
// alone: mode 0700, also when it existed with a wider mode. False when it is not a folder of
// this user.
bool makePrivateFolder(const QString &folder);

// File name suffix of executables on this system ("" here, ".exe" on Windows).
inline constexpr const char executableSuffix[] = "";

} // namespace platform
