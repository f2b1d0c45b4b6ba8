#pragma once

#include <QString>

class Package;
class CorvanelPackage;
class TALPackage;
class ZONextPackage;
class ZOPackage;

// Opens the package descriptor at utf8Path by its "type": "corvanel" and "roompack" open as
// copy packages, "zo" as a ZO package, and every other type (or none) as a ZONext package.
// Returns a new package without parent, owned by the caller, or nullptr when the file is not a
// package descriptor (it does not start with "{" or lacks the quoted word "version").
//
// Throws std::runtime_error ("Package file does not exist", "Could not open package file"),
// LibraryInstallerException for a malformed descriptor, and nlohmann::json's parse and type
// errors for a file that is not JSON or whose "type" is not a string.
Package *openPackage(const char *utf8Path);

// The loaders behind openPackage, one per type; the same results and errors.
CorvanelPackage *loadCorvanelPackage(const QString &path);
TALPackage *loadTALPackage(const QString &path);
ZOPackage *loadZOPackage(const QString &path);
ZONextPackage *loadZONextPackage(const QString &path);
