/*
 * Finds folders that hold old-format library files and deletes those files again. Listing a folder
 * takes two steps: name patterns give the candidates, then isLibraryFile makes the exact decision.
 * The scan and the removal share both steps, so with the same list function they agree on which
 * files count.
 */
#include "tasks/elicenser/elicenserlibfiles.h"

#include "base/texthelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace elicenser {

namespace {

const QStringList &namePatterns()
{
    static const QStringList patterns{QStringLiteral("*.xqkavolume"), QStringLiteral("*.dat")};
    return patterns;
}

bool isKalrionVolume(const QString &fileName)
{
    return QFileInfo(fileName).suffix() == QLatin1String("xqkavolume");
}

// QDir matches name filters without regard to case, so "a.Dat" is listed here and turned down
// later by isLibraryFile. Hidden files are not listed because QDir::Hidden is not asked for.
QFileInfoList libraryFilesIn(const QDir &dir)
{
    return dir.entryInfoList(namePatterns(), QDir::Files, QDir::Name);
}

} // namespace

ZoFileList builtInZoFileList()
{
    return [](const QString &fileName) { return readZoLibsFileList(fileName); };
}

bool isLibraryFile(const QString &fileName, const ZoFileList &zoFiles)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix == QLatin1String("xqkavolume"))
        return true;
    // With an empty zoFiles function no ".dat" file counts; volume files were already accepted
    // above without it.
    return (suffix == QLatin1String("dat") || suffix == QLatin1String("DAT")) && zoFiles && zoFiles(fileName);
}

QList<FoundFolder> scanForLibraryFolders(const QString &root, const ZoFileList &zoFiles,
                                         const std::function<bool()> &cancelled)
{
    QList<FoundFolder> found;
    const QString start = QFileInfo(root).absoluteFilePath();
    if (start.isEmpty() || !QFileInfo(start).isDir())
        return found;
    // Depth first without recursion: deep trees cannot exhaust the stack.
    QStringList pending{QDir::cleanPath(start)};
    while (!pending.isEmpty()) {
        // Stopping here still returns the folders found so far, so the caller has to tell a
        // partial list from a full one.
        if (cancelled && cancelled())
            break;
        const QDir dir(pending.takeLast());
        FoundFolder folder{dir.absolutePath(), false};
        bool holdsFiles = false;
        for (const QFileInfo &file : libraryFilesIn(dir)) {
            if (!isLibraryFile(file.fileName(), zoFiles))
                continue;
            holdsFiles = true;
            // One volume file marks the whole folder, even beside ZO files. The loop therefore
            // goes on after the first hit: "a.dat" may be followed by "b.xqkavolume".
            folder.kalrion = folder.kalrion || isKalrionVolume(file.fileName());
        }
        if (holdsFiles)
            found.append(folder);
        // Leaving out links keeps a link to a parent folder from making the walk endless.
        const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        // Pushed in reverse because the last entry is taken first: for A and B the stack gets B,
        // then A, so A and everything below it come before B.
        for (auto it = subfolders.crbegin(); it != subfolders.crend(); ++it)
            pending.append(dir.absoluteFilePath(*it));
    }
    return found;
}

void removeLibraryFiles(const QString &folder, const ZoFileList &zoFiles)
{
    const QDir dir(folder);
    // An empty path would make QDir mean the current directory, whose files would then be deleted.
    if (folder.isEmpty() || !dir.exists())
        return;
    for (const QFileInfo &file : libraryFilesIn(dir)) {
        if (isLibraryFile(file.fileName(), zoFiles))
            QFile::remove(file.absoluteFilePath());
    }
    // rmdir removes only an empty folder; hidden entries keep it too.
    QDir().rmdir(dir.absolutePath());
}

} // namespace elicenser
