#pragma once

#include <QList>
#include <QString>

#include <functional>

// The content files of old-format (eLicenser-protected) libraries: Kalrion volume files
// ("*.xqkavolume") and the ZO libraries' data files ("*.dat" whose name is on the built-in
// list). The name patterns match without regard to case; a file counts only when its suffix
// is exactly "xqkavolume", or "dat" or "DAT" with its whole name on the list.
namespace elicenser {

// Whether a file name is on the ZO libraries' list (readZoLibsFileList by default).
using ZoFileList = std::function<bool(const QString &fileName)>;
ZoFileList builtInZoFileList();

// Whether a file of that name is one of the files above.
bool isLibraryFile(const QString &fileName, const ZoFileList &zoFiles);

struct FoundFolder
{
    QString path;         // absolute, "/" separators
    bool kalrion = false; // a Kalrion volume file lies directly in it

    bool operator==(const FoundFolder &) const = default;
};

// Every folder below root (root included) that directly holds such a file, each once, in the
// order of a walk that takes a folder's files before its subfolders and both by name. Hidden
// files and folders and linked folders are passed over, and so are folders that cannot be
// read. cancelled is asked before each folder; once it answers true the walk stops.
QList<FoundFolder> scanForLibraryFolders(const QString &root, const ZoFileList &zoFiles,
                                         const std::function<bool()> &cancelled);

// Deletes such files directly in folder (not in its subfolders; hidden files stay) and then
// the folder itself when nothing at all is left in it. Failures are passed over.
void removeLibraryFiles(const QString &folder, const ZoFileList &zoFiles);

} // namespace elicenser
