#pragma once

#include <QString>

// Ids and file names from the web service and from package files later become parts of
// paths. Only these shapes are taken in; callers log and drop anything else.
namespace catalogue {

// 8-4-4-4-12 hexadecimal digits, without braces.
bool isGuidShaped(const QString &text);

// A non-empty name without "/", "\", "..", ":" (drive prefixes) or control characters.
bool isPlainFileName(const QString &text);

} // namespace catalogue
