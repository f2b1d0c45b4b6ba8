/*
 * Turns dropped URLs into a list of matching files and splits that list by kind. startDropScan
 * runs scanDroppedPaths on the thread pool; one Scan object serves all URLs of a call, so a file
 * reached twice, even through different URLs, is listed once. Files and folders are recognised by
 * device and inode number, not by path. sortDroppedFiles then works on names alone, without
 * touching the disk.
 */
#include "app/droppedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <utility>
#include <vector>

namespace app {

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool endsWithNoCase(const char *name, size_t length, const char *suffix)
{
    // The length test comes first so that the pointer never moves before the start of the name.
    // With "a.XQJVKS" (8) and ".xqjvks" (7) the comparison starts at index 1.
    const size_t n = std::strlen(suffix);
    return length >= n && strncasecmp(name + length - n, suffix, n) == 0;
}

// The four name patterns of the folder search, without regard to case.
bool matchesFolderPattern(const char *name)
{
    const size_t length = std::strlen(name);
    return strcasecmp(name, "package.info") == 0 || endsWithNoCase(name, length, ".xqjinfo")
        || endsWithNoCase(name, length, ".xqjdownload") || endsWithNoCase(name, length, ".xqjvks");
}

// Keeps a reference to the callback, which must therefore outlive the scan. The sets of seen files
// and folders carry over from one walk to the next.
class Scan
{
public:
    explicit Scan(const std::function<bool()> &cancelled)
        : m_cancelled(cancelled)
    {}

    // An empty callback means the scan can't be cancelled.
    bool cancelled() const { return m_cancelled && m_cancelled(); }

    void addFile(const QByteArray &path, const struct stat &st)
    {
        // Hard links and symbolic links to one file share these numbers; the path met first is the
        // one kept.
        if (m_files.contains({st.st_dev, st.st_ino}))
            return;
        m_files.insert({st.st_dev, st.st_ino});
        m_found.append(QFile::decodeName(path));
    }

    // Depth first, subfolders in the order read; a folder already seen (through a link, or a
    // link back up the tree) is not entered again.
    void walk(const QByteArray &root)
    {
        // An explicit stack instead of recursion, so deep trees don't use up the thread's call
        // stack.
        std::vector<QByteArray> pending{root};
        while (!pending.empty()) {
            if (cancelled())
                return;
            const QByteArray folder = std::move(pending.back());
            pending.pop_back();
            struct stat folderStat;
            if (::stat(folder.constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
                continue;
            if (m_folders.contains({folderStat.st_dev, folderStat.st_ino}))
                continue;
            m_folders.insert({folderStat.st_dev, folderStat.st_ino});

            DIR *dir = ::opendir(folder.constData());
            if (!dir)
                continue;
            std::vector<QByteArray> subfolders;
            int entries = 0;
            while (dirent *entry = ::readdir(dir)) {
                // Asks at entries 256, 512 and so on, to keep the check cheap in large folders. It
                // breaks rather than returns so that closedir still runs; the outer loop then asks
                // again.
                if ((++entries & 255) == 0 && cancelled())
                    break;
                const char *name = entry->d_name;
                // Skips only "." and ".."; other names with a leading dot are searched.
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                QByteArray path = folder;
                // The root folder "/" already ends with a slash.
                if (!path.endsWith('/'))
                    path += '/';
                path += name;
                const unsigned char type = entry->d_type;
                if (type == DT_DIR) {
                    subfolders.push_back(std::move(path));
                    continue;
                }
                if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
                    continue;
                const bool wanted = matchesFolderPattern(name);
                // Spares a stat call for ordinary files that don't match. A link or unknown entry
                // goes on whatever its name, as it may turn out to be a folder.
                if (!wanted && type == DT_REG)
                    continue;
                // Links and entries of unknown type are looked at through the link.
                struct stat st;
                if (::stat(path.constData(), &st) != 0)
                    continue;
                if (S_ISDIR(st.st_mode))
                    subfolders.push_back(std::move(path));
                else if (wanted && S_ISREG(st.st_mode))
                    addFile(path, st);
            }
            ::closedir(dir);
            // Pushed in reverse because the stack is popped from the back: for a, b the order
            // pushed is b, a, and a is walked first.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                pending.push_back(std::move(*it));
        }
    }

    // Moves the list out, so call it last.
    QStringList take() { return std::move(m_found); }

private:
    const std::function<bool()> &m_cancelled;
    QSet<FileId> m_folders;
    QSet<FileId> m_files;
    QStringList m_found;
};

} // namespace

bool isAcceptedDroppedFileName(const QString &fileName)
{
    // Files named directly must match in exact case, unlike those found in folders.
    return fileName == QLatin1String("package.info") || fileName.endsWith(QLatin1String(".xqjinfo"))
        || fileName.endsWith(QLatin1String(".xqjdownload")) || fileName.endsWith(QLatin1String(".xqjvks"));
}

QStringList scanDroppedPaths(const QList<QUrl> &urls, const std::function<bool()> &cancelled)
{
    Scan scan(cancelled);
    for (const QUrl &url : urls) {
        if (scan.cancelled())
            break;
        const QString local = url.toLocalFile();
        // URLs that aren't local files give an empty path here.
        if (local.isEmpty())
            continue;
        const QString path = QDir::cleanPath(QFileInfo(local).absoluteFilePath());
        const QByteArray encoded = QFile::encodeName(path);
        struct stat st;
        if (::stat(encoded.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            scan.walk(encoded);
        else if (S_ISREG(st.st_mode) && isAcceptedDroppedFileName(QFileInfo(path).fileName()))
            scan.addFile(encoded, st);
    }
    // After a cancel this is the partial list found so far.
    return scan.take();
}

QFuture<QStringList> startDropScan(const QList<QUrl> &urls)
{
    // The URLs are captured by value because the job can outlive the caller's list. A cancelled
    // job adds no result, so check for one before reading it.
    return QtConcurrent::run([urls](QPromise<QStringList> &promise) {
        const std::function<bool()> cancelled = [&promise] { return promise.isCanceled(); };
        QStringList found = scanDroppedPaths(urls, cancelled);
        if (!promise.isCanceled())
            promise.addResult(std::move(found));
    });
}

DroppedFiles sortDroppedFiles(const QStringList &paths)
{
    DroppedFiles sorted;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        // Only the part after the last dot: "a.b.xqjvks" gives "xqjvks".
        const QString suffix = info.suffix();
        if (suffix == QLatin1String("xqjdownload"))
            sorted.torrentFiles.append(path);
        else if (suffix == QLatin1String("xqjvks"))
            sorted.vksArchives.append(path);
        else if (name == QLatin1String("package.info") || name == QLatin1String("package.xqjinfo"))
            sorted.descriptors.append(path);
    }
    return sorted;
}

} // namespace app
