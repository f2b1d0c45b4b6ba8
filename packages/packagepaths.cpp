/*
 * Normalises relative paths as text and creates the folders they need. The path and name checks
 * never touch the disk; createMissingFolders does, climbing through parentFolderOf until it meets
 * something that exists.
 */
#include "packages/packagepaths.h"

#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

std::optional<QString> cleanRelativePath(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    // Separators are unified first so that "..\x" and "\x" meet the same checks as "../x" and
    // "/x".
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (unified.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringList steps = unified.split(QLatin1Char('/'));
    // A drive ("C:" or "C:name") makes the path absolute or drive-relative elsewhere.
    if (steps.first().size() >= 2 && steps.first().at(1) == QLatin1Char(':'))
        return std::nullopt;
    QStringList kept;
    for (const QString &step : steps) {
        if (step.isEmpty() || step == QLatin1String("."))
            continue;
        // Refused even where it would cancel out, as in "a/../b".
        if (step == QLatin1String(".."))
            return std::nullopt;
        kept.append(step);
    }
    // A path such as "./" has no steps left and names nothing.
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char('/'));
}

bool isPlainFolderName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull())
            return false;
    }
    return true;
}

std::string parentFolderOf(const std::string &path)
{
    // "a/b" gives "a"; "/a" gives an empty string, which ends the climb in createMissingFolders.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool createMissingFolders(const std::string &folder, std::vector<std::string> &created)
{
    // Filled innermost first: with only "/x" present, "/x/a/b" collects "/x/a/b", then "/x/a", so
    // the list is walked backwards to create parents first.
    std::vector<std::string> missing;
    for (std::string path = folder; !path.empty(); path = parentFolderOf(path)) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
            break;
        }
        if (errno != ENOENT)
            return false;
        missing.push_back(path);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) == 0) {
            created.push_back(*it);
            continue;
        }
        // Another process may have made the folder since the look above; that is accepted but not
        // added to created.
        struct stat info;
        if (errno != EEXIST || ::stat(it->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}
