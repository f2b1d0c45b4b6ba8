#pragma once

// Reading of a ZO descriptor's "files" (private to packages/).

#include "packages/zofileentry.h"

#include <rapidjson/document.h>

#include <vector>

// The entries in descriptor order. Members are tested for presence in the order "checksum",
// "fileZ", "fileSize", "file", "installedSize": LibraryInstallerException (1, "missing field:
// '<name>'") for the first absent one; (1, "invalid package format") when "files" is not an
// array, an entry is not an object, a member has the wrong JSON type or range, or a path is
// absolute or steps above its folder.
std::vector<ZoFileEntry> readZoFileEntries(const rapidjson::Value &files);
