#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

// Paths that come from a package descriptor or a product record are outside input: they may
// only name places inside the folder they are taken relative to.

// The relative path as "a/b/c" with "/" separators, or nothing when it is unsafe: empty,
// absolute ("/x", "\x", "C:..." or "//server"), holding a ".." step or a NUL character.
// Backslashes count as separators; empty and "." steps are dropped.
std::optional<QString> cleanRelativePath(const QString &path);

// True for one plain folder name: not empty, not "." or "..", no "/", "\" or NUL.
bool isPlainFolderName(const QString &name);

// The part of a "/"-separated path before its last "/"; empty without one.
std::string parentFolderOf(const std::string &path);

// Creates the folder and its missing parents, appending each folder it made to created
// (outermost first). False when a part exists but is no folder, or cannot be made.
bool createMissingFolders(const std::string &folder, std::vector<std::string> &created);
