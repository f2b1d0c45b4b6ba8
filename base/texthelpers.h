#pragma once

#include <QString>

class QIODevice;
template<typename T>
class QSet;

// Text and version helpers shared by the catalogue, the tasks and the web client.
// All of them may be called from any thread.

// The byte count as a data size of the default locale (taken once, on first use): two
// decimals, powers of 1024 with the short unit names ("1.00 KB").
QString formatDataSize(qint64 bytes);

// Version a is strictly greater than version b: dotted numbers compared segment by segment,
// a number that extends the other is greater ("1.2.0" > "1.2"); text after the numbers is ignored.
bool isVersionGreater(const QString &a, const QString &b);

// Whether the Windows version that the catalogue's minimum-OS entries are compared with is at
// least the given minimum. On this system there is no Windows: the version comes from the
// program's settings, key "System/windowsVersion" of organisation "XQJ" and application
// "Orvane Raduziver", read once per process. Its default, kDefaultWindowsVersion, passes every
// minimum the catalogue knows; "Unknown" lets every minimum pass.
bool isOsVersionSufficient(const QString &minimum);
inline constexpr char kWindowsVersionKey[] = "System/windowsVersion";
inline constexpr char kDefaultWindowsVersion[] = "10.0.26100";

// Whether a system version passes a minimum (equal passes; "Unknown" always passes).
bool osVersionSatisfies(const QString &systemVersion, const QString &minimum);

// Markdown to HTML with the common block and inline elements and tables; raw HTML in the text
// is escaped, never passed through. Headings come out as plain "<h2>"/"<h3>".
QString markdownToHtml(const QString &markdown);

// Whether fileName (compared case-sensitively) is one of the ZO libraries' data files of the
// built-in list ":/other/resources/zolibs_filelist.csv". The list is read once; while the
// resource cannot be opened every call answers false and the next one tries again.
bool readZoLibsFileList(const QString &fileName);

// Reads a list in the format of that resource: one name per line, trimmed; a line holding
// ";" is a note and is skipped, as are empty lines.
QSet<QString> parseZoLibsFileList(QIODevice &device);
