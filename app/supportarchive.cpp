/*
 * Builds a zip file on the desktop from reports about the system and the program and from copies
 * of its settings and log files. writeSupportArchive collects everything in a temporary folder,
 * packs that folder and lets it be removed on return. Reports and copied files alike pass through
 * redactLines, which picks the lines worth checking and hands them to redactCredentials. A single
 * file that cannot be read or written is logged and left out, while a missing desktop, working
 * folder or archive ends the call with an error text.
 */
#include "app/supportarchive.h"

#include "app/logging.h"
#include "app/supportreports.h"
#include "base/archivehelpers.h"
#include "base/constants.h"
#include "base/pathhelpers.h"
#include "base/playersettings.h"
#include "platform/systemfolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

namespace app {
namespace {

const QString removed = QStringLiteral("<removed>");

// ASCII letters in lower case, other bytes as they are.
QByteArray asciiLower(const QByteArray &text)
{
    // The length stays the same, so an offset found in the lower-case copy is valid in the
    // original. Bytes of multi-byte UTF-8 characters lie outside A to Z and pass unchanged.
    QByteArray lower(text.size(), Qt::Uninitialized);
    std::transform(text.cbegin(), text.cend(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; });
    return lower;
}

// Whole lines of text through the credentials filter. Only the lines that hold one of the words
// a credential comes with are decoded and filtered; the rest is copied as it is.
QByteArray redactLines(const QByteArray &lines)
{
    const QByteArray lower = asciiLower(lines);
    // The view points into lower, which must stay alive and unchanged during the search.
    const std::string_view text(lower.constData(), size_t(lower.size()));
    // Start and end of every line that holds one of the words.
    std::vector<std::pair<size_t, size_t>> hits;
    // "eyj" starts a bare JSON web token; "%" may hide any of the others.
    for (const std::string_view word : {"token", "code", "secret", "password", "passwd", "pwd", "bearer",
                                        "authorization", "cookie", "key", "eyj", "%"}) {
        for (size_t from = 0;;) {
            const size_t position = text.find(word, from);
            if (position == std::string_view::npos)
                break;
            const size_t newline = text.rfind('\n', position);
            const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
            const size_t lineEnd = text.find('\n', position);
            const size_t end = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
            hits.emplace_back(start, end);
            // The search goes on after the line, so a word gives at most one hit per line. In
            // "a\ntoken=1 token=2\nb" the word is found at 2, the hit is 2 to 18, and the second
            // "token" is skipped.
            from = end;
        }
    }
    if (hits.empty())
        return lines;
    // The hits come grouped by word; the copying below needs them in the order of the text. As
    // they are whole lines, two hits are either identical or do not overlap.
    std::sort(hits.begin(), hits.end());
    QByteArray out;
    out.reserve(lines.size());
    const QByteArrayView all(lines);
    qsizetype copied = 0;
    for (const auto &[start, end] : hits) {
        if (qsizetype(start) < copied)
            continue; // a line with several of the words
        // The lines between two hits are copied as bytes, so text that is not valid UTF-8 survives
        // there; decoding would replace the invalid bytes.
        out += all.sliced(copied, qsizetype(start) - copied);
        out += redactCredentials(QString::fromUtf8(all.sliced(qsizetype(start), qsizetype(end - start)))).toUtf8();
        copied = qsizetype(end);
    }
    out += all.sliced(copied);
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, and the incomplete file is removed so that it does not
    // get into the archive.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        spdlog::warn("Support file: could not write {}: {}", path.toStdString(), file.errorString().toStdString());
        file.remove();
        return false;
    }
    return true;
}

// The encoding of a text file that is UTF-16, from its byte order mark or, without one, from
// the zero bytes of ASCII text; none for any other file (read as UTF-8).
std::optional<QStringConverter::Encoding> utf16Encoding(const QByteArray &start)
{
    if (start.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (start.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    // Two ASCII characters are needed to decide: "Hi" is 48 00 69 00 in little-endian order and 00
    // 48 00 69 in big-endian order.
    if (start.size() >= 4 && start[0] != 0 && start[1] == 0 && start[2] != 0 && start[3] == 0)
        return QStringConverter::Utf16LE;
    if (start.size() >= 4 && start[0] == 0 && start[1] != 0 && start[2] == 0 && start[3] != 0)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// Copies a text file through the credentials filter, in blocks of whole lines; a UTF-16 file is
// read as text and written as UTF-8. A copy that fails midway is removed.
bool copyRedacted(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        spdlog::warn("Support file: could not read {}: {}", from.toStdString(), in.errorString().toStdString());
        return false;
    }
    // The target may lie in subfolders that do not exist yet, such as those of a log found deeper
    // down; opening the file would not create them.
    if (!QDir().mkpath(QFileInfo(to).path())) {
        spdlog::warn("Support file: could not create the folder of {}", to.toStdString());
        return false;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        spdlog::warn("Support file: could not write {}: {}", to.toStdString(), out.errorString().toStdString());
        return false;
    }
    constexpr qint64 blockSize = 1024 * 1024;
    // The size is compared with the filtered text, as the filter can change the length.
    const auto write = [&out](const QByteArray &lines) {
        const QByteArray filtered = redactLines(lines);
        return out.write(filtered) == filtered.size();
    };
    bool ok = true;
    QByteArray pending;
    // One decoder serves the whole file because it keeps state: a character split between two
    // blocks is completed by the next one.
    std::optional<QStringDecoder> utf16;
    bool first = true;
    while (ok) {
        // An empty block means the end of the file or a read error; in.error() tells them apart
        // after the loop.
        QByteArray block = in.read(blockSize);
        if (block.isEmpty())
            break;
        if (std::exchange(first, false)) {
            if (const auto encoding = utf16Encoding(block))
                utf16.emplace(*encoding);
        }
        // From here on the text is UTF-8, which the search for line feeds and for the filter's
        // words relies on.
        if (utf16)
            block = QString((*utf16)(block)).toUtf8();
        pending += block;
        // A line is filtered whole: what follows the last line feed waits for the next block.
        const qsizetype lastLineEnd = pending.lastIndexOf('\n');
        // A line longer than a block keeps growing in pending until its line feed arrives.
        if (lastLineEnd < 0)
            continue;
        // With "a=1\ntok" pending, "a=1\n" is written and "tok" waits, so that a credential split
        // between blocks is still seen in one piece.
        ok = write(pending.left(lastLineEnd + 1));
        pending.remove(0, lastLineEnd + 1);
    }
    // The last line of a file may lack a line feed.
    if (ok && !pending.isEmpty())
        ok = write(pending);
    if (!ok || in.error() != QFileDevice::NoError) {
        spdlog::warn("Support file: could not copy {}: {}", from.toStdString(),
                     (ok ? in.errorString() : out.errorString()).toStdString());
        out.remove();
        return false;
    }
    return true;
}

bool writeReport(const QString &folder, const QString &name, const QJsonDocument &report)
{
    const QByteArray text = report.toJson(QJsonDocument::Indented);
    // Indented JSON puts each member on its own line, which the line filter needs. The quotes
    // stay, so "token": "abc" becomes "token": "<removed>" and the report remains readable JSON.
    return writeFile(folder + QLatin1Char('/') + name, redactLines(text));
}

// Files below folder matching the pattern (letter case ignored), without symbolic links, as
// paths relative to folder; with subfolders when recursive.
QStringList filesBelow(const QString &folder, const QString &pattern, bool recursive)
{
    QStringList files;
    // An empty folder name gives an empty list, so callers need not check for it before they build
    // paths from the results.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return files;
    QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    const QDir base(folder);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    // The iterator promises no order; sorting makes the order of copying repeatable.
    files.sort();
    return files;
}

} // namespace

SupportArchiveFolders SupportArchiveFolders::standard()
{
    SupportArchiveFolders folders;
    folders.desktop = platform::specialFolder(platform::SpecialFolder::Desktop);
    const QString programFolder = programDataFolder();
    // The parent is taken so that files next to the program's own data folder are collected too.
    // Without a data folder it stays empty, and filesBelow then finds nothing.
    if (!programFolder.isEmpty())
        folders.organisationFolder = parentPath(programFolder);
    folders.userDatabase = userDatabasePath();
    return folders;
}

QString safeFileNameComponent(const QString &text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        safe.append(control || forbidden.contains(c) ? QLatin1Char('_') : c);
    }
    // The limit is in bytes because common file systems allow 255 bytes for a name. The fixed
    // parts of supportArchiveName take 37, so the whole name stays within 237.
    constexpr qsizetype maximumBytes = 200;
    while (safe.toUtf8().size() > maximumBytes) {
        safe.chop(1);
        // chop removes one UTF-16 unit. If that was the second half of a surrogate pair, the first
        // half must go too, or the name would end in an invalid character.
        if (!safe.isEmpty() && safe.back().isHighSurrogate())
            safe.chop(1);
    }
    return safe;
}

// The time has no colon, which safeFileNameComponent would replace in a user name as well. It
// counts whole minutes, so two calls for the same user within a minute give the same name.
QString supportArchiveName(const QString &userName, const QDateTime &localTime)
{
    return QStringLiteral("XQJ Support File_") + safeFileNameComponent(userName) + QLatin1Char('_')
        + localTime.toString(QStringLiteral("yyyy-MM-dd_HHmm")) + QStringLiteral(".zip");
}

namespace {

// Replaces the secret part of each known form and keeps the name before it, so that a reader still
// sees what was there. A new pattern also needs its word in the list in redactLines; otherwise
// lines of a file that hold only the new form never get here.
QString redactPlain(const QString &text)
{
    using QRE = QRegularExpression;
    // The name must end in one of the words, with any prefix allowed for some: "access_token=abc"
    // becomes "access_token=<removed>". "code" and "pwd" must start at a word boundary, so
    // "zipcode=123" is left alone.
    static const QRE keyValue(
        QStringLiteral(
            R"((\b(?:[\w-]*(?:token|secret|password|passwd)|pwd|code|code_verifier|[\w-]*auth[\w-]*key|api[-_]?key))(["']?\s*[:=]\s*["']?)[^"'\s&,;}<>]+)"),
        QRE::CaseInsensitiveOption);
    static const QRE codeParameter(QStringLiteral(R"(([?&#]code=)[^&#\s"'<>]+)"), QRE::CaseInsensitiveOption);
    // The scheme is kept and what follows it goes: "Authorization: Basic abc" becomes
    // "Authorization: Basic <removed>".
    static const QRE authorization(
        QStringLiteral(R"((\bauthorization["']?\s*[:=]\s*["']?(?:bearer\s+|basic\s+)?)[^"'\s,;}<>]+)"),
        QRE::CaseInsensitiveOption);
    static const QRE bearer(QStringLiteral(R"((\bbearer\s+)[A-Za-z0-9\-._~+/]+=*)"), QRE::CaseInsensitiveOption);
    // A cookie header can hold several pairs separated by semicolons, so everything up to the end
    // of the line is removed.
    static const QRE cookie(QStringLiteral(R"((\b(?:set-)?cookie\s*:\s*)[^\r\n]+)"), QRE::CaseInsensitiveOption);
    // Letter case matters here, as "eyJ" is how the opening of a JSON object looks in Base64. The
    // third part may be empty, as in an unsigned token.
    static const QRE webToken(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)"));
    QString result = text;
    result.replace(keyValue, QStringLiteral("\\1\\2") + removed);
    result.replace(codeParameter, QStringLiteral("\\1") + removed);
    result.replace(authorization, QStringLiteral("\\1") + removed);
    result.replace(bearer, QStringLiteral("\\1") + removed);
    result.replace(cookie, QStringLiteral("\\1") + removed);
    result.replace(webToken, removed);
    return result;
}

} // namespace

QString redactCredentials(const QString &text)
{
    const QString result = redactPlain(text);
    if (!result.contains(QLatin1Char('%')))
        return result;
    // Percent-encoded (once or more): matched once decoded. A line that held a credential only
    // in encoded form is given decoded, without it.
    QString decoded = result;
    // "token%253Dabc" becomes "token%3Dabc" and then "token=abc", which redactPlain can match. A
    // round that changes nothing ends the loop early, as with a lone "%" at the end of the text.
    for (int round = 0; round < 3 && decoded.contains(QLatin1Char('%')); ++round) {
        const QString next = QString::fromUtf8(QByteArray::fromPercentEncoding(decoded.toUtf8()));
        if (next == decoded)
            break;
        decoded = next;
    }
    const QString redacted = redactPlain(decoded);
    // When decoding reveals nothing more, the text is returned in its encoded form, so ordinary
    // addresses stay as they were logged.
    return redacted == decoded ? result : redacted;
}

SupportArchiveResult writeSupportArchive(const SupportSnapshot &snapshot, const SupportArchiveFolders &folders)
{
    SupportArchiveResult result;
    if (folders.desktop.isEmpty()) {
        result.error = QStringLiteral("There is no desktop folder.");
        return result;
    }

    const SystemFacts system = gatherSystemFacts();

    // A private folder of our own: a folder of the user's is never packed or removed.
    QTemporaryDir working(QDir::tempPath() + QStringLiteral("/orvane-support-XXXXXX"));
    // The folder lives as long as this object, so every return below also removes the collected
    // copies.
    if (!working.isValid()) {
        result.error = QStringLiteral("Could not create a working folder: ") + working.errorString();
        return result;
    }
    const QString folder = working.path();

    // The results of the reports and copies are not checked: an archive with a part missing is
    // still useful, and writeFile and copyRedacted log the failure.
    writeReport(folder, QStringLiteral("System Specs.txt"), QJsonDocument(systemSpecsReport(system, snapshot)));
    writeReport(folder, QStringLiteral("Installed Products.txt"),
                QJsonDocument(installedProductsReport(snapshot, kalrionPreloadCacheForPath)));
    writeReport(folder, QStringLiteral("Active Downloads.txt"), QJsonDocument(activeDownloadsReport(snapshot)));
    writeReport(folder, QStringLiteral("Orvane Raduziver Preferences.txt"), QJsonDocument(preferencesReport(snapshot)));

    if (!folders.userDatabase.isEmpty() && QFileInfo(folders.userDatabase).isFile())
        copyRedacted(folders.userDatabase, folder + QStringLiteral("/Userdatabase.txt"));

    const QString organisation = folders.organisationFolder;
    for (const QString &file : filesBelow(organisation, QStringLiteral("*.ini"), false))
        copyRedacted(organisation + QLatin1Char('/') + file, folder + QStringLiteral("/Software Preferences/") + file);
    // The program's own log holds what was logged up to now.
    if (const auto logger = spdlog::default_logger())
        logger->flush();
    // The relative path is kept below "Log Files", so logs of the same name from different folders
    // do not overwrite each other.
    for (const QString &file : filesBelow(organisation, QStringLiteral("*.txt"), true))
        copyRedacted(organisation + QLatin1Char('/') + file, folder + QStringLiteral("/Log Files/") + file);

    if (!QFileInfo(folders.desktop).isDir() && !QDir().mkpath(folders.desktop)) {
        result.error = QStringLiteral("Could not create the folder ") + folders.desktop;
        return result;
    }
    // The archive goes to the desktop and not into the folder being packed, so it cannot become
    // part of itself.
    const QString archive = joinPath(folders.desktop, supportArchiveName(snapshot.userName, snapshot.takenAt));
    if (!compressFolderToZip(archive, folder)) {
        result.error = QStringLiteral("Could not write ") + archive;
        return result;
    }
    spdlog::info("Support file created: {}", archive.toStdString());
    // The path is set only once the archive is complete; the failing returns above set the error
    // text instead.
    result.archivePath = archive;
    return result;
}

} // namespace app
