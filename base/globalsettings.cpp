/*
 * Reads and writes single values of an INI file through SimpleIni. get() answers from m_cache and
 * reloads it when it is empty or too old. set() bypasses that cache: it parses the file anew,
 * makes sure a rewrite loses no line, changes one value, replaces the file and empties the cache
 * for the next get(). The bool and JSON calls only convert text and go through get() and set(),
 * which take m_lock; the mutex is not recursive, so a caller inside the class must not hold it
 * already.
 */
#include "base/globalsettings.h"

#include "base/pathhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Narrow text only: the file's bytes are kept as they are.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using Ini = CSimpleIniA; // case-insensitive names, text kept as the file's bytes

constexpr qint64 kCacheLifetimeNs = 100'000'000;

struct SplitKey
{
    std::string section;
    std::string key;
};

// "a/b/c" -> section "a", key "c"; "name" -> section "General"; empty parts are dropped.
std::optional<SplitKey> splitKey(const std::string &key)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "a//b/" gives "a" and "b": equal start and end mark an empty part. The last round may start
    // at key.size(), where find() returns npos and min() turns it into the end of the text.
    while (start <= key.size()) {
        const std::size_t end = std::min(key.find('/', start), key.size());
        if (end > start)
            parts.emplace_back(key.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    if (parts.size() == 1)
        return SplitKey{"General", parts.front()};
    // Middle parts are ignored, so "a/b/c" and "a/x/c" address the same value.
    return SplitKey{parts.front(), parts.back()};
}

qint64 steadyNowNs()
{
    // The steady clock does not jump when the system time is changed, so the cache's age stays
    // right.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<Ini> newIni()
{
    return std::make_unique<Ini>(/*isUtf8*/ false, /*multiKey*/ false, /*multiLine*/ false);
}

std::string_view trimmed(std::string_view s)
{
    // "\r" is included so that files with Windows line ends pass the line checks.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Whether writing the parsed file back keeps everything it holds: every line must be blank,
// a comment, a section header or "key = value". Anything else (and NUL bytes) would be
// silently dropped by a rewrite.
bool keepsEverything(std::string_view text)
{
    // With the byte order mark left on, a first line "[General]" would not start with "[" and the
    // file would be refused.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (text.find('\0') != std::string_view::npos)
        return false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without "\n" must empty the text: npos + 1 wraps to 0 and the loop would
        // never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.find(']') == std::string_view::npos)
                return false;
            continue;
        }
        const std::size_t eq = line.find('=');
        // Only the name must be present: "key=" passes, "=x" does not.
        if (eq == std::string_view::npos || trimmed(line.substr(0, eq)).empty())
            return false;
    }
    return true;
}

bool hasLineBreak(const std::string &s)
{
    // A line break would end the entry early, and a NUL would cut the text short at c_str().
    return s.find_first_of("\r\n") != std::string::npos || s.find('\0') != std::string::npos;
}

// Missing and Failed differ for set(): a missing file is created, while an unreadable one must not
// be replaced by a file holding a single value.
enum class ReadResult { Ok, Missing, Failed };

ReadResult readFile(const QString &path, QByteArray *content)
{
    QFile file(path);
    if (!file.exists())
        return ReadResult::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    *content = file.readAll();
    return file.error() == QFileDevice::NoError ? ReadResult::Ok : ReadResult::Failed;
}

} // namespace

struct GlobalSettings::Cache
{
    std::unique_ptr<Ini> ini = newIni();
    bool hasSections() const { return !ini->IsEmpty(); }
};

GlobalSettings::GlobalSettings(bool allUsers, const std::string &organisation, const std::string &,
                               const std::string &application)
    : m_path(filePathFor(allUsers, QString::fromStdString(organisation), QString::fromStdString(application)))
    , m_cache(std::make_unique<Cache>())
{}

// Defined here because the unique_ptr can delete a Cache only where the type is complete.
GlobalSettings::~GlobalSettings() = default;

QString GlobalSettings::filePathFor(bool allUsers, const QString &organisation, const QString &application)
{
    const QString base = allUsers ? commonAppDataFolder() : userAppDataFolder();
    return base + QLatin1Char('/') + organisation + QLatin1Char('/') + application + QStringLiteral(".ini");
}

std::string GlobalSettings::get(const std::string &key, const std::string &defaultValue)
{
    const std::optional<SplitKey> split = splitKey(key);
    if (!split)
        return defaultValue;

    std::lock_guard locker(m_lock);
    const qint64 now = steadyNowNs();
    // Without sections there is nothing to serve, so the age does not matter. Otherwise a copy
    // read at 0 ms still answers at 100 ms and is reloaded at 101 ms.
    if (!m_cache->hasSections() || now - m_lastAccess > kCacheLifetimeNs) {
        // Emptied before reading, so old values neither survive a vanished file nor mix with the
        // new ones.
        m_cache->ini->Reset();
        QByteArray content;
        if (readFile(m_path, &content) != ReadResult::Ok)
            return defaultValue;
        m_cache->ini->LoadData(content.constData(), std::size_t(content.size()));
        // The cache ages from its reading: reads in quick succession must not keep an old
        // copy alive forever while the players change the file.
        m_lastAccess = now;
    }
    if (!m_cache->hasSections())
        return defaultValue;

    const char *value = m_cache->ini->GetValue(split->section.c_str(), split->key.c_str(), nullptr);
    // The pointer belongs to the cache; the returned string is copied from it while the lock is
    // still held.
    if (!value || !*value)
        return defaultValue;
    return value;
}

bool GlobalSettings::getBool(const std::string &key, bool defaultValue)
{
    // The default travels as text, so a missing value passes through the same comparisons.
    std::string text = get(key, defaultValue ? "true" : "false");
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return defaultValue;
}

nlohmann::json GlobalSettings::getJson(const std::string &key, const nlohmann::json &defaultValue)
{
    const std::string text = get(key, {});
    if (text.empty())
        return defaultValue;
    // Broken text yields a discarded value instead of an exception. A stored "null" is valid JSON
    // and is returned as such, not as the default.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions*/ false,
                                                 /*ignore_comments*/ false);
    return value.is_discarded() ? defaultValue : value;
}

bool GlobalSettings::set(const std::string &key, const std::string &value)
{
    const std::optional<SplitKey> split = splitKey(key);
    // Key "a=b" would be read back as key "a", and a "]" would end the section header early.
    if (!split || hasLineBreak(key) || hasLineBreak(value) || split->key.find('=') != std::string::npos
        || split->section.find(']') != std::string::npos) {
        return false;
    }

    // Held from reading to commit, so two calls on this object cannot start from the same old text
    // and lose one change.
    std::lock_guard locker(m_lock);
    if (!ensureFolder())
        return false;

    QByteArray content;
    if (readFile(m_path, &content) == ReadResult::Failed) {
        spdlog::warn("Shared settings {}: cannot read the file", m_path.toStdString());
        return false;
    }
    const std::string_view text(content.constData(), std::size_t(content.size()));
    if (!keepsEverything(text)) {
        spdlog::warn("Shared settings {}: not rewritten, it holds lines that are not settings", m_path.toStdString());
        return false;
    }
    // A separate parser leaves the cache untouched when a later step fails.
    const std::unique_ptr<Ini> ini = newIni();
    if (ini->LoadData(content.constData(), std::size_t(content.size())) < 0)
        return false;
    if (ini->SetValue(split->section.c_str(), split->key.c_str(), value.c_str()) < 0)
        return false;

    std::string output;
    if (ini->Save(output, /*addSignature*/ false) < 0)
        return false;
    QSaveFile file(m_path);
    // Until commit() succeeds the bytes lie in a temporary file, so a failure leaves the previous
    // settings in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(output.data(), qint64(output.size())) != qint64(output.size())
        || !file.commit()) {
        spdlog::warn("Shared settings {}: writing failed: {}", m_path.toStdString(), file.errorString().toStdString());
        return false;
    }
    // Otherwise get() could return the old value until the cache expires.
    m_cache->ini->Reset();
    return true;
}

bool GlobalSettings::setBool(const std::string &key, bool value)
{
    return set(key, value ? "true" : "false");
}

bool GlobalSettings::setJson(const std::string &key, const nlohmann::json &value)
{
    std::string text;
    try {
        // Indent -1 keeps the text on one line and breaks inside strings are escaped, so set()
        // does not refuse it for them.
        text = value.dump(-1, ' ', /*ensure_ascii*/ false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception &) {
        return false; // strings that are not valid UTF-8
    }
    return set(key, text);
}

bool GlobalSettings::ensureFolder() const
{
    // mkpath() also succeeds when the folder already exists.
    return QDir().mkpath(QFileInfo(m_path).absolutePath());
}
