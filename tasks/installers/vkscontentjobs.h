#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The file work of the VKS tasks, run on worker threads: reading an unpacked package, copying
// its content folder, and removing content. Nothing here talks to the install helper.
class VksContentJobs
{
public:
    // The keys of an unpacked package's ".xqjinfo" description.
    struct Description
    {
        bool singleComp = false;
        QString contentFolder;
        QString currentVersion;
    };
    // Empty error on success. A content folder that is empty, absolute or steps out with ".."
    // is refused: the copy and the clean-up must stay inside the unpacked and target folders.
    static Description readDescription(const QString &path, QString *error);

    // The package files directly in the unpacked folder; the last name in sorted order wins.
    struct PackageFiles
    {
        QString info;        // "*.xqjinfo"
        QString description; // "*.xml"
    };
    static PackageFiles findPackageFiles(const QString &unpackFolder);

    struct CopySettings
    {
        QString unpackFolder;
        QString destination;
        Description description;
        QStringList leftOut; // top-level content folders not copied
    };
    struct CopyResult
    {
        QString error; // empty on success or stop
        bool stopped = false;
        QStringList installedFolders;
    };
    // Copies the content folder below destination: with singleComp every file below it, else
    // its sub-folders one by one (files directly in it stay behind). Existing files are
    // replaced, each file written beside its name and renamed into place. progress gets a
    // fraction; stop is looked at between blocks.
    static CopyResult copyContent(const CopySettings &settings, const std::atomic<bool> &stop,
                                  const std::function<void(double)> &progress);

    // Whether the folder holds a sub-folder other than "PAResources" and ".previews".
    static bool hasOtherContent(const QString &folder);
    // Whether a name ends like one of the resource folders.
    static bool isResourceName(const QString &name);

    // Removes a folder with everything in it; nothing for an empty or relative path.
    static void removeFolder(const QString &folder);
};
