#pragma once

#include "tasks/downloadwrapper.h"

#include <QFuture>
#include <QFutureWatcher>

#include <atomic>

// Copies an installed sample library to another folder, moves it there, or deletes it: one pass
// over the listed file names (relative to source) on the global thread pool, then the product's
// record (location, the player's content folders, installed state, products database).
//
// The library lands in destination/<the source folder's whole name>; subfolders of the listed
// names are made there. A move renames each file when both folders lie on one file system and
// otherwise copies it, writes the target file system back and only then removes the sources, so
// each file is complete in one place at every moment. If any listed file cannot be moved or
// copied, what this run moved goes back (copies are removed), the product keeps its location
// and the task ends with "Error: ..." naming the file. A move that brings no file (an empty list,
// every listed file missing) leaves the product where it is. A deletion goes on past a file it cannot
// delete and reports it at the end. Files in the folder that are not listed stay; names that
// are absolute or step out with ".." are passed over. A running task cannot be stopped.
class LibraryUninstaller : public DownloadWrapper
{
    Q_OBJECT

public:
    enum Mode { CopyMode = 0, MoveMode = 1, DeleteMode = 2 };
    Q_ENUM(Mode)

    explicit LibraryUninstaller(QObject *parent = nullptr);
    // Waits for a running job.
    ~LibraryUninstaller() override;

    QStringList files() const { return m_files; }
    void setFiles(const QStringList &files) { m_files = files; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

    // The folder a copy or move fills: destination joined with the source folder's name.
    QString targetFolder() const;

    Q_INVOKABLE void start() override;

public slots:
    void deleteSourceFolder();
    void updateProduct();

public:
    // What the job reports back.
    struct Outcome
    {
        QString error; // empty on success
        bool libraryMoved = false;
    };

private:
    void onJobFinished();

    QStringList m_files;
    Mode m_mode = MoveMode;
    Outcome m_outcome;
    QFuture<Outcome> m_job;
    QFutureWatcher<Outcome> m_watcher;
};
