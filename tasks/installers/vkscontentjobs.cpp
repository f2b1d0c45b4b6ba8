/*
 * Does the file work of a content installation: reads the package's JSON description, finds the
 * package files, copies the content to the library folder and removes folders. The description
 * from readDescription decides how copyContent works, either as one whole or subfolder by
 * subfolder. The functions keep no state between calls; errors go back as text, and a stop is
 * reported apart from an error. copyContent polls an atomic flag, so another thread can stop it.
 */
#include "tasks/installers/vkscontentjobs.h"

#include "platform/fileoperations.h"
#include "tasks/installers/libraryfilejob.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <spdlog/spdlog.h>

namespace {

// 1 << 20 is 1,048,576 bytes. The size is tested before readAll, so a huge file is not loaded into
// memory; a file of exactly this size is still accepted.
constexpr qint64 kMaxDescriptionBytes = 1 << 20;

// The texts are shown by the task that runs the job.
struct Texts
{
    // Gives the free functions a static tr in the context VKSInstaller, so their texts are looked
    // up with that class's translations.
    Q_DECLARE_TR_FUNCTIONS(VKSInstaller)
};

// Returns paths that begin with folder, at any depth. Symbolic links are left out, so the copy
// does not bring in files from outside the package through them.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

// Returns bare names in name order. Hidden folders are included because ".previews" counts as
// hidden on Unix systems.
QStringList subFolders(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

} // namespace

// On failure *error is set and the description may be partly filled, so callers must go by the
// error and not by the fields. On success *error is not touched; it has to be empty beforehand,
// and the pointer must not be null.
VksContentJobs::Description VksContentJobs::readDescription(const QString &path, QString *error)
{
    Description description;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        *error = Texts::tr("The package holds no readable description (.xqjinfo)");
        return description;
    }
    if (file.size() > kMaxDescriptionBytes) {
        *error = Texts::tr("The package description is too large: %1").arg(QFileInfo(path).fileName());
        return description;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        *error = Texts::tr("The package description is not valid: %1").arg(QFileInfo(path).fileName());
        return description;
    }
    const QJsonObject object = document.object();
    // A missing key or a value of the wrong type does not fail: singleComp becomes false and the
    // strings become empty.
    description.singleComp = object.value(QLatin1String("singleComp")).toBool(false);
    description.contentFolder = object.value(QLatin1String("contentFolder")).toString();
    description.currentVersion = object.value(QLatin1String("currentVersion")).toString();
    // copyContent appends this name to both the unpack folder and the destination, so it has to be
    // checked before anything uses it as a path.
    if (LibraryFileJob::isUnsafeName(description.contentFolder)) {
        *error = Texts::tr("The package description names no valid content folder: \"%1\"")
                     .arg(description.contentFolder);
        return description;
    }
    // "Lib//Keys/" becomes "Lib/Keys", so the paths built from it contain no doubled or trailing
    // slashes.
    description.contentFolder = QDir::cleanPath(description.contentFolder);
    return description;
}

// Looks at the top level of the folder only. Names come sorted and a later match replaces an
// earlier one: of "a.xml" and "b.xml", "b.xml" is returned. A kind that is not found leaves its
// path empty.
VksContentJobs::PackageFiles VksContentJobs::findPackageFiles(const QString &unpackFolder)
{
    PackageFiles found;
    const QDir folder(unpackFolder);
    const QStringList names = folder.entryList({QStringLiteral("*.xqjinfo"), QStringLiteral("*.xml")},
                                               QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString suffix = QFileInfo(name).suffix();
        if (suffix == QLatin1String("xqjinfo"))
            found.info = folder.filePath(name);
        else if (suffix == QLatin1String("xml"))
            found.description = folder.filePath(name);
    }
    return found;
}

// Stops at the first error or when stop is set. Files copied up to then stay in the destination;
// clearing them away is left to the caller, who gets the folders begun so far in installedFolders.
VksContentJobs::CopyResult VksContentJobs::copyContent(const CopySettings &settings, const std::atomic<bool> &stop,
                                                       const std::function<void(double)> &progress)
{
    CopyResult result;
    const QString sourceContent = settings.unpackFolder + QLatin1Char('/') + settings.description.contentFolder;
    const QString targetContent = settings.destination + QLatin1Char('/') + settings.description.contentFolder;
    if (!QDir().mkpath(settings.destination)) {
        result.error = Texts::tr("Could not create the folder \"%1\"").arg(settings.destination);
        return result;
    }
    if (!QFileInfo(sourceContent).isDir()) {
        result.error = Texts::tr("The package holds no content folder \"%1\"").arg(settings.description.contentFolder);
        return result;
    }

    // The groups of files, each with the target folder it begins to fill (none for one folder).
    QList<QPair<QString, QStringList>> groups;
    // A single component is one group with an empty folder name, so it adds nothing to
    // installedFolders. Otherwise each subfolder not in leftOut is a group, and files lying
    // directly in the content folder are not copied.
    if (settings.description.singleComp) {
        groups.append({QString(), filesBelow(sourceContent)});
    } else {
        for (const QString &sub : subFolders(sourceContent)) {
            if (!settings.leftOut.contains(sub))
                groups.append(
                    {targetContent + QLatin1Char('/') + sub, filesBelow(sourceContent + QLatin1Char('/') + sub)});
        }
    }
    // Counted over all groups before copying starts, so progress rises evenly: with 4 files it
    // reports 0.25, 0.5, 0.75 and 1. With no files it is never reported, and nothing is divided by
    // zero.
    qsizetype count = 0;
    for (const auto &group : std::as_const(groups))
        count += group.second.size();

    const QDir unpacked(settings.unpackFolder);
    qsizetype copied = 0;
    // Passed to the copy of each file, so a stop takes effect inside a large file and not just
    // between two files.
    const auto keepGoing = [&stop](qint64) { return !stop.load(); };
    for (const auto &group : std::as_const(groups)) {
        // Recorded before the first file of the group, so a folder that is only half filled by a
        // stop or an error is listed too.
        if (!group.first.isEmpty())
            result.installedFolders.append(group.first);
        for (const QString &file : group.second) {
            if (stop.load()) {
                result.stopped = true;
                return result;
            }
            // Taken relative to the unpack folder, so the content folder stays in the path:
            // "/tmp/u/Lib/Keys/a.wav" with "/tmp/u" gives "Lib/Keys/a.wav" below the destination.
            const QString relative = unpacked.relativeFilePath(file);
            const QString target = settings.destination + QLatin1Char('/') + relative;
            const QFileInfo targetInfo(target);
            // The copy is written under a hidden name beside the target, "a.wav" as
            // ".a.wav.orvpart", and then renamed. In the same folder the rename needs no second
            // copy, and the target name does not show a half-written file.
            const QString part = targetInfo.path() + QStringLiteral("/.") + targetInfo.fileName()
                + QStringLiteral(".orvpart");
            platform::FileOpResult done;
            if (!QDir().mkpath(targetInfo.path())) {
                done.code = platform::FileOpResult::Failed;
                done.errorText = Texts::tr("its folder cannot be created");
            } else {
                // Clears a part file that an interrupted earlier run may have left.
                QFile::remove(part);
                done = platform::copyFileContents(file, part, keepGoing);
                if (done)
                    done = platform::renameReplacing(part, target);
                if (!done)
                    QFile::remove(part);
            }
            // Tested before the general failure, because a stop asked for by the user must not
            // come back as an error text. The part file has already been removed above.
            if (done.code == platform::FileOpResult::Stopped) {
                result.stopped = true;
                return result;
            }
            if (!done) {
                const QString why = done.code == platform::FileOpResult::TargetExists
                    ? Texts::tr("a folder of that name is in the way")
                    : done.errorText;
                result.error = Texts::tr("Could not copy \"%1\": %2").arg(relative, why);
                return result;
            }
            ++copied;
            progress(double(copied) / double(count));
        }
    }
    return result;
}

// Compares the end of the name, so "Strings PAResources" matches as well as "PAResources" itself.
bool VksContentJobs::isResourceName(const QString &name)
{
    return name.endsWith(QLatin1String("PAResources")) || name.endsWith(QLatin1String(".previews"));
}

// Unlike isResourceName this compares whole names, so a subfolder "Strings PAResources" counts as
// other content. Loose files do not count, and a missing folder gives false.
bool VksContentJobs::hasOtherContent(const QString &folder)
{
    for (const QString &sub : subFolders(folder)) {
        if (sub != QLatin1String("PAResources") && sub != QLatin1String(".previews"))
            return true;
    }
    return false;
}

// Deletes everything below the folder, so an empty or relative path, which would resolve against
// the working folder, and the root are refused. A folder that does not exist is no error; a
// partial removal is only logged.
void VksContentJobs::removeFolder(const QString &folder)
{
    if (folder.isEmpty() || QDir::isRelativePath(folder) || QDir::cleanPath(folder) == QLatin1String("/"))
        return;
    QDir dir(folder);
    if (dir.exists() && !dir.removeRecursively())
        spdlog::warn("Folder not removed completely: {}", folder.toStdString());
}
