#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <mutex>
#include <string>

// Reader and writer of an INI file that the maker's programs share (a player's settings, for
// example): "<base>/<organisation>/<application>.ini", where base is the user's roaming
// application-data folder, or the all-users one when allUsers is set. Values live in section
// "General" as text; booleans as "true"/"false", JSON values as compact text. Section and key
// names compare without regard to case; a key "section/name" addresses another section (the
// first part names the section, the last the key, empty parts are dropped).
//
// Other programs write the file at any time: reads come from a cache that is read again when
// it is older than 100 ms, and every write reads the file again, changes one value and
// replaces the file atomically. A file that holds lines this reader cannot keep is never
// rewritten. Construct one object per operation; every call takes the object's lock.
class GlobalSettings
{
public:
    // The domain is accepted for the callers' sake and not part of the path.
    GlobalSettings(bool allUsers, const std::string &organisation, const std::string &domain,
                   const std::string &application);
    ~GlobalSettings();
    GlobalSettings(const GlobalSettings &) = delete;
    GlobalSettings &operator=(const GlobalSettings &) = delete;

    // Where the store of that name lies.
    static QString filePathFor(bool allUsers, const QString &organisation, const QString &application);
    QString filePath() const { return m_path; }

    // The stored text; the default when the key is absent, its value empty or the file unreadable.
    std::string get(const std::string &key, const std::string &defaultValue = {});
    // "true"/"1" and "false"/"0" in any case; anything else gives the default.
    bool getBool(const std::string &key, bool defaultValue);
    // The stored text parsed as JSON; the default when empty or not valid JSON.
    nlohmann::json getJson(const std::string &key, const nlohmann::json &defaultValue);

    // True when the file was written. False without writing for an empty key, names or
    // values holding line breaks, a key name holding "=", and a file that cannot be read or
    // holds lines that a rewrite would drop.
    bool set(const std::string &key, const std::string &value);
    bool setBool(const std::string &key, bool value);
    bool setJson(const std::string &key, const nlohmann::json &value);

private:
    struct Cache;

    bool ensureFolder() const;

    QString m_path;
    std::mutex m_lock;
    qint64 m_lastAccess = 0; // steady clock, ns, of the last file read; 0 before
    std::unique_ptr<Cache> m_cache;
};
