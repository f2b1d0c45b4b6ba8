#pragma once

#include <QString>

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
    NKSInstall,
    SoftInstall,
    SoftUninstall,
    NKSUninstall,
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
    return origin == TaskOrigin::LibInstall || origin == TaskOrigin::NKSInstall || origin == TaskOrigin::SoftInstall;
}

// What the task list asks for when it creates a task.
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
    // The VST2 plug-in folder that setups are given.
    QString vst2Location;
};

// The one seam through which task kinds enter the task list. The factory builds the task of
// the request's kind, with no parent, and fills what belongs to the kind: its own settings,
// source, destination and file list. The task list does everything else (name, product and
// component, reservations, row, connections, lane, speed limit).
class TaskFactory
{
public:
    virtual ~TaskFactory() = default;
    // Null when the kind cannot be made; the task list then adds nothing.
    virtual DownloadWrapper *createTask(const TaskRequest &request) = 0;
};
