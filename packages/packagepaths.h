#pragma once

#include <QString>

#include <optional>

// Paths that come from a package descriptor or a product record are outside input: they may
// only name places inside the folder they are taken relative to.

// The relative path as "a/b/c" with "/" separators, or nothing when it is unsafe: empty,
// absolute ("/x", "\x", "C:..." or "//server"), holding a ".." step or a NUL character.
// Backslashes count as separators; empty and "." steps are dropped.
std::optional<QString> cleanRelativePath(const QString &path);

// True for one plain folder name: not empty, not "." or "..", no "/", "\" or NUL.
bool isPlainFolderName(const QString &name);
