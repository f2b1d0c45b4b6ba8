#pragma once

#include "packages/package.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class SourcePrefetcher;

// One "files" entry of a copy package.
struct CopyFileEntry
{
    QString file;               // relative path, "/" separators, checked to stay inside its folder
    std::uint32_t checksum = 0; // CRC-32 of the file's bytes
    qint64 installedSize = 0;
    int contentVersion = 1;
};

// Packages whose data files lie unchanged beside the descriptor: install copies each selected
// file through the temporary file "__installtmp00" in its destination folder, checks its
// CRC-32 against the descriptor and renames it into place. One worker thread per install
// copies through one buffer and computes the CRC over the same buffer, so every byte is read
// once; a second thread has the system read the sources ahead of the copy, across file
// boundaries, so that neither large files nor many small ones wait for the disk.
class CopyPackage : public Package
{
    Q_OBJECT

public:
    ~CopyPackage() override;

    double progress() override;
    double stepValue() override { return 0; }
    double elapsedSeconds() override;
    QString sourceFolder() override { return m_sourceDir; }
    bool install(const QString &target, const QSet<int> &components) override;
    void cancel() override;
    QString statusText() override { return m_status; }
    QStringList installedFiles() override { return m_installedFileList; }
    std::vector<PackageComponent> components() override;
    bool isComponentAvailable(int index) override;
    qint64 componentSize(int index) override;

    const std::vector<CopyFileEntry> &fileEntries() const { return m_fileEntries; }

protected:
    // Reads the descriptor text of the file at path. Throws LibraryInstallerException for a
    // malformed descriptor or a version above 3.
    CopyPackage(const QString &path, const QByteArray &text, const QString &defaultInstallFolder);

    // To be called first in the destructor of the most derived class, so that the worker
    // ends before anything it may use goes away.
    void stopWorker();

private:
    struct CopyRun;
    void copyPackageFiles(QSet<int> selection, std::string destination);
    bool copyOne(CopyRun &run, std::size_t position, const CopyFileEntry &entry);
    bool createFolders(const std::string &folder);
    QString sourcePath(const CopyFileEntry &entry) const;
    void fail(const QString &line);

    QStringList m_installedFileList;
    std::vector<CopyFileEntry> m_fileEntries;
    std::thread m_worker;
    std::atomic<bool> m_workerRunning{false};
    QElapsedTimer m_timer;
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<qint64> m_totalBytes{0};
    std::atomic<qint64> m_doneBytes{0};
    QString m_status;
    QString m_sourceDir;
};
