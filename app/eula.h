#pragma once

#include <QString>

#include <optional>

namespace app {

// The licence text and the lower-case hexadecimal SHA-256 of its content read in text mode,
// so that the same text with CRLF or LF line ends gives the same hash.
struct EulaText
{
    QString text;
    QString hash;
};

// Empty when the file cannot be opened or read.
std::optional<EulaText> readEula(const QString &path);

// The built-in licence, ":/other/resources/license.txt".
QString builtInEulaPath();

} // namespace app
