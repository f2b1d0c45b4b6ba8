#pragma once

#include "base/enums.h"

#include <QString>
#include <QStringList>

#include <optional>

class ComponentObject;
class DownloadWrapper;
class ProductObject;

// Which creator of the task list made a task. It decides the task's lane-independent end
// handling: what follows a finished download, which handlers are connected, which start
// message is shown.
enum class TaskOrigin {
    FileDownload,
    TorrentDownload,
    LibInstall,
    VKSInstall,
    SoftInstall,
    SoftUninstall,
    VKSUninstall,
    LibUninstall,
    LibMove,
    LibCopy,
    QTNTrumpetsUninstall,
};

inline bool isTransfer(TaskOrigin origin)
{
    return origin == TaskOrigin::FileDownload || origin == TaskOrigin::TorrentDownload;
}

inline bool isInstall(TaskOrigin origin)
{
    return origin == TaskOrigin::LibInstall || origin == TaskOrigin::VKSInstall || origin == TaskOrigin::SoftInstall;
}

// How a copy, move or removal task treats its files (the values of LibraryUninstaller::Mode).
enum class LibraryFilesMode { Copy = 0, Move = 1, Delete = 2 };

// What the task list asks for when it creates a task. The factory slots of DownloadModel fill
// every field the kind needs; a TaskFactory only builds the kind and applies them.
struct TaskRequest
{
    TaskOrigin origin = TaskOrigin::FileDownload;
    ProductObject *product = nullptr;
    ComponentObject *component = nullptr;
    // The folder a download writes to or, for an install, the file or folder it installs from;
    // for a move or copy the new location.
    QString downloadPath;
    // The folder the content goes to.
    QString installPath;
    bool downloadOnly = false;
    bool otherOS = false;
    bool reInstall = false;
    // A software removal keeps the product's preference files.
    bool saveSettings = false;
    // The VST2 plug-in folder that setups and VKS installs are given.
    QString vst2Location;

    // The task's source: a local path or URL; for a transfer without one, the id of the file
    // at the service's file endpoint.
    QString source;
    QString sourceFileId;
    QString destination;
    // What the kind's own file list means: the files a download skips or an install leaves
    // out; the files a copy, move or removal processes; the installed entries of an VKS removal.
    QStringList fileList;
    // The name an HTTP download saves under; empty lets the server name it.
    QString fileName;
    // The switches of a setup or uninstaller.
    QStringList arguments;
    // The description file of an VKS removal.
    QString descriptionFileName;
    LibraryFilesMode filesMode = LibraryFilesMode::Move;
    // A metainfo download that fetches only the package information file; an VKS archive
    // that is only unpacked.
    bool infoOnly = false;
    // The task's type when it differs from its kind's own (removals).
    std::optional<DownloadType::Value> downloadType;
};

// The one seam through which task kinds enter the task list. The factory builds the task of
// the request's kind, with no parent, and applies the request's source, destination, file
// list and the kind's own settings. The task list does everything else (name, product and
// component, reservations, row, connections, lane, speed limit).
class TaskFactory
{
public:
    virtual ~TaskFactory() = default;
    // Null when the kind cannot be made; the task list then adds nothing.
    virtual DownloadWrapper *createTask(const TaskRequest &request) = 0;
};
