#include "tasks/installers/libraryfilejob.h"

#include "platform/fileoperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using platform::FileOpResult;

// The texts are shown by the task that runs the job.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(LibraryUninstaller)
};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString reason(const FileOpResult &result)
{
    switch (result.code) {
    case FileOpResult::TargetExists: return Texts::tr("another file of that name is in the target folder");
    case FileOpResult::SourceMissing: return Texts::tr("the file is missing");
    case FileOpResult::Stopped: return Texts::tr("stopped");
    case FileOpResult::CrossDevice:
    case FileOpResult::Failed:
    case FileOpResult::Ok: break;
    }
    return result.errorText;
}

// Makes path and every missing folder above it, recording each folder made (outermost first).
bool makeFolders(const QString &path, QStringList &created)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makeFolders(parent, created))
        return false;
    if (!QDir().mkdir(path))
        return QFileInfo(path).isDir();
    created.append(path);
    return true;
}

// Removes the folders this run made, innermost first, as far as they are empty.
void removeMadeFolders(const QStringList &created)
{
    for (auto it = created.crbegin(); it != created.crend(); ++it)
        QDir().rmdir(*it);
}

// Removes the listed names' now empty subfolders below the library folder, deepest first.
void removeEmptySubfolders(const QString &root, const QStringList &names)
{
    QSet<QString> folders;
    for (const QString &name : names) {
        QString relative = QFileInfo(name).path();
        while (!relative.isEmpty() && relative != QLatin1String(".")) {
            folders.insert(relative);
            relative = QFileInfo(relative).path();
        }
    }
    QStringList sorted(folders.cbegin(), folders.cend());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    for (const QString &folder : std::as_const(sorted))
        QDir().rmdir(root + QLatin1Char('/') + folder);
}

QString partName(const QString &target)
{
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".orvpart");
}

// Copies into a hidden name beside the target and renames it into place, so a file under its
// own name is always complete.
FileOpResult copyIntoPlace(const QString &source, const QString &target, const std::function<bool(qint64)> &keepGoing,
                           platform::CopyPurpose purpose)
{
    const QString part = partName(target);
    QFile::remove(part); // left by an interrupted run
    FileOpResult result = platform::copyFileContents(source, part, keepGoing, purpose);
    if (!result)
        return result;
    result = platform::renameNoReplace(part, target);
    if (!result)
        QFile::remove(part);
    return result;
}

bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A target that already holds the same bytes counts as done (a run that was interrupted).
bool alreadyThere(const QString &source, const QString &target)
{
    return platform::sameFileContents(source, target);
}

struct Entry
{
    QString name;
    QString source;
    QString target;
};

// Files copied or removed at the same time: a disk serves several requests in flight much
// faster than the same requests one after another, above all for small files and a cold cache.
constexpr int kThreads = 4;

// Calls work for every index below count, on several threads at once. Once a call returns
// false no further call starts.
void inParallel(qsizetype count, const std::function<bool(qsizetype)> &work)
{
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stopped{false};
    const auto loop = [&] {
        for (qsizetype i = next++; i < count && !stopped.load(); i = next++) {
            if (!work(i)) {
                stopped = true;
                return;
            }
        }
    };
    std::vector<std::thread> helpers;
    const qsizetype threads = std::min<qsizetype>(kThreads, count);
    for (qsizetype i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(loop);
        } catch (const std::system_error &) {
            break; // no more threads to be had: the ones running do the rest
        }
    }
    loop();
    for (std::thread &helper : helpers)
        helper.join();
}

// Copies every entry into place, several at once. After a failure no copy starts any more and
// the running ones stop (Stopped, like the entries never started). copied is called after each
// copy that succeeded, one call at a time. The results are in the entries' order.
std::vector<FileOpResult> copyAll(const QList<Entry> &entries, platform::CopyPurpose purpose,
                                  const std::function<void()> &copied)
{
    std::vector<FileOpResult> results(size_t(entries.size()), FileOpResult{FileOpResult::Stopped, {}});
    std::atomic<bool> failed{false};
    std::mutex reporting;
    const std::function<bool(qint64)> keepGoing = [&failed](qint64) { return !failed.load(); };
    inParallel(entries.size(), [&](qsizetype i) {
        FileOpResult &result = results[size_t(i)];
        result = copyIntoPlace(entries.at(i).source, entries.at(i).target, keepGoing, purpose);
        if (!result) {
            failed = true;
            return false;
        }
        const std::lock_guard lock(reporting);
        copied();
        return true;
    });
    return results;
}

// Removes the sources of a move whose copies are synced; one that stays is logged.
void removeSources(const QStringList &sources)
{
    inParallel(sources.size(), [&sources](qsizetype i) {
        if (!QFile::remove(sources.at(i)))
            spdlog::warn("Library move: the moved file stays in the old folder too: {}", utf8(sources.at(i)));
        return true;
    });
}

class Run
{
public:
    Run(const LibraryFileJob::Settings &settings, const std::function<void(int)> &progress)
        : m_settings(settings)
        , m_progress(progress)
    {
        for (const QString &name : settings.files) {
            if (LibraryFileJob::isUnsafeName(name)) {
                spdlog::warn("Library file name passed over: {}", utf8(name));
                continue;
            }
            const QString relative = QDir::cleanPath(name);
            m_entries.append(
                {name, settings.source + QLatin1Char('/') + relative, settings.target + QLatin1Char('/') + relative});
        }
        m_skipped = int(settings.files.size() - m_entries.size());
    }

    LibraryFileJob::Result copyOrMove(bool move);
    LibraryFileJob::Result remove();

private:
    void step() { m_progress(m_skipped + ++m_done); }
    LibraryFileJob::Result fail(const QString &verb, const Entry &entry, const QString &why);
    void rollBack();
    bool targetFolderFor(const Entry &entry)
    {
        const QString folder = QFileInfo(entry.target).path();
        if (m_knownFolders.contains(folder))
            return true;
        if (!makeFolders(folder, m_madeFolders))
            return false;
        m_knownFolders.insert(folder);
        return true;
    }

    const LibraryFileJob::Settings &m_settings;
    std::function<void(int)> m_progress;
    QList<Entry> m_entries;
    int m_skipped = 0;
    int m_done = 0;
    QStringList m_madeFolders;
    QSet<QString> m_knownFolders; // folders of the target known to exist
    int m_alreadyThere = 0;       // listed files that were in the target before this run
    QList<Entry> m_renamed;       // moved by rename in this run
    QStringList m_copies;         // targets written in this run
};

LibraryFileJob::Result Run::fail(const QString &verb, const Entry &entry, const QString &why)
{
    rollBack();
    return {verb.arg(entry.name) + QStringLiteral(": ") + why};
}

void Run::rollBack()
{
    for (auto it = m_renamed.crbegin(); it != m_renamed.crend(); ++it) {
        const FileOpResult back = platform::renameNoReplace(it->target, it->source);
        if (!back)
            spdlog::error("Library move error: could not move {} back to {}: {}", utf8(it->target), utf8(it->source),
                          utf8(reason(back)));
    }
    for (const QString &copy : std::as_const(m_copies))
        QFile::remove(copy);
    removeMadeFolders(m_madeFolders);
    m_renamed.clear();
    m_copies.clear();
}

LibraryFileJob::Result Run::copyOrMove(bool move)
{
    const QString verb = move ? Texts::tr("Could not move \"%1\"") : Texts::tr("Could not copy \"%1\"");
    if (!makeFolders(m_settings.target, m_madeFolders))
        return {Texts::tr("Could not create the folder \"%1\"").arg(m_settings.target)};
    m_knownFolders.insert(m_settings.target);

    QList<Entry> toCopy;
    QSet<QString> queued;        // the targets of toCopy
    QStringList sourcesToRemove; // once their copies are safely written
    const FileOpResult inTheWay{FileOpResult::TargetExists, {}};
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!targetFolderFor(entry))
            return fail(verb, entry, Texts::tr("its folder cannot be created in the target folder"));
        if (move) {
            // One rename per file where it can be done; the checks follow only from its answer.
            FileOpResult renamed = platform::renameNoReplace(entry.source, entry.target);
            // Between file systems the kernel answers so before it looks for the source.
            if (renamed.code != FileOpResult::Ok && renamed.code != FileOpResult::SourceMissing
                && !present(entry.source))
                renamed.code = FileOpResult::SourceMissing;
            switch (renamed.code) {
            case FileOpResult::Ok:
                m_renamed.append(entry);
                step();
                continue;
            case FileOpResult::CrossDevice: break;
            case FileOpResult::SourceMissing:
                if (present(entry.target))
                    ++m_alreadyThere; // moved by an earlier, interrupted run
                else
                    spdlog::warn("Library file missing, passed over: {}", utf8(entry.source));
                step();
                continue;
            case FileOpResult::TargetExists:
                if (!alreadyThere(entry.source, entry.target))
                    return fail(verb, entry, reason(inTheWay));
                sourcesToRemove.append(entry.source);
                ++m_alreadyThere;
                step();
                continue;
            case FileOpResult::Stopped:
            case FileOpResult::Failed: return fail(verb, entry, reason(renamed));
            }
        } else if (!present(entry.source)) {
            spdlog::warn("Library file missing, passed over: {}", utf8(entry.source));
            step();
            continue;
        }
        if (present(entry.target)) {
            if (!alreadyThere(entry.source, entry.target))
                return fail(verb, entry, reason(inTheWay));
            if (move)
                sourcesToRemove.append(entry.source);
            ++m_alreadyThere;
            step();
            continue;
        }
        // A name listed twice (in two spellings) is copied once.
        if (queued.contains(entry.target)) {
            step();
            continue;
        }
        queued.insert(entry.target);
        toCopy.append(entry);
    }

    const std::vector<FileOpResult> copied = copyAll(
        toCopy, move ? platform::CopyPurpose::Move : platform::CopyPurpose::Copy, [this] { step(); });
    for (qsizetype i = 0; i < toCopy.size(); ++i) {
        if (!copied[size_t(i)])
            continue;
        m_copies.append(toCopy.at(i).target);
        if (move)
            sourcesToRemove.append(toCopy.at(i).source);
    }
    // The first failure in list order is the one reported; the copies stopped for it are not.
    for (qsizetype i = 0; i < toCopy.size(); ++i) {
        if (!copied[size_t(i)] && copied[size_t(i)].code != FileOpResult::Stopped)
            return fail(verb, toCopy.at(i), reason(copied[size_t(i)]));
    }

    if (move && !sourcesToRemove.isEmpty()) {
        // The copies reach the disk before any source goes.
        if (!platform::syncFileSystem(m_settings.target)) {
            rollBack();
            return {Texts::tr("Could not write the files to \"%1\"").arg(m_settings.target)};
        }
        removeSources(sourcesToRemove);
    }
    if (move) {
        QStringList names;
        for (const Entry &entry : std::as_const(m_entries))
            names.append(QDir::cleanPath(entry.name));
        removeEmptySubfolders(m_settings.source, names);
    }
    const int inTarget = int(m_renamed.size() + m_copies.size()) + m_alreadyThere;
    if (inTarget == 0)
        removeMadeFolders(m_madeFolders); // nothing went there
    return {{}, inTarget};
}

LibraryFileJob::Result Run::remove()
{
    QString firstError;
    int failures = 0;
    QStringList names;
    for (const Entry &entry : std::as_const(m_entries)) {
        names.append(QDir::cleanPath(entry.name));
        QFile file(entry.source);
        if ((file.exists() || QFileInfo(entry.source).isSymLink()) && !file.remove()) {
            spdlog::error("Library removal error: could not delete {}: {}", utf8(entry.source),
                          utf8(file.errorString()));
            if (failures++ == 0)
                firstError = Texts::tr("Could not delete \"%1\": ").arg(entry.name) + file.errorString();
        }
        step();
    }
    removeEmptySubfolders(m_settings.source, names);
    if (failures > 1)
        firstError += Texts::tr(" (and %n more)", nullptr, failures - 1);
    return {firstError};
}

} // namespace

bool LibraryFileJob::isUnsafeName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return true;
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
        return true;
    return QDir::cleanPath(name) == QLatin1String(".");
}

LibraryFileJob::Result LibraryFileJob::run(const Settings &settings, const std::function<void(int)> &progress)
{
    Run run(settings, progress);
    switch (settings.mode) {
    case Mode::Copy: return run.copyOrMove(false);
    case Mode::Move: return run.copyOrMove(true);
    case Mode::Delete: break;
    }
    return run.remove();
}
