#pragma once

#include "packages/package.h"
#include "packages/zofileentry.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ZoDecompressor;

// Sample libraries of the ZO player ("type" "zo"): one stored file (scrambled, zstd-compressed
// FLAC) per installed file. install() decodes the selected files on a worker thread of its own
// with ZoDecompressor; the install folder is the built-in table's folder for the product GUID,
// else "installFolder", else the title.
//
// A cancelled install ends with cancelled(); a failed one with logText() and aborted(). Neither
// leaves a new file behind nor touches files that were in the install folder before, and
// installedFiles() names only what the installs created.
class ZOPackage : public Package
{
    Q_OBJECT

public:
    // Throws LibraryInstallerException for a malformed descriptor ("version" has no upper
    // bound) and std::runtime_error when the install-folder table cannot be read.
    ZOPackage(const QString &path, const QByteArray &text);
    ~ZOPackage() override;

    double progress() override;
    double stepValue() override { return 0; }
    double elapsedSeconds() override;
    QString sourceFolder() override { return m_sourceDir; }
    bool install(const QString &target, const QSet<int> &components) override;
    // Stops a running install; does nothing while none runs.
    void cancel() override;
    QString statusText() override;
    QStringList contentFolders() override;
    void registerContentFolder(const QString &folder) override;
    QString lastInstallDir() override;
    QStringList installedFiles() override;
    std::vector<PackageComponent> components() override;
    bool isComponentAvailable(int index) override;
    qint64 componentSize(int index) override;
    QStringList productNames() override;
    QString typeName() override;

    const std::vector<ZoFileEntry> &fileEntries() const { return m_fileEntries; }

private:
    void decode(QSet<int> selection, std::string destination, QString target);
    bool createFolders(const QString &folder);
    void fail(const QString &line);
    void setStatus(const QString &status);

    QStringList m_installedFileList;
    std::mutex m_installedFilesMutex;
    std::vector<ZoFileEntry> m_fileEntries;
    std::thread m_worker;
    std::atomic<bool> m_workerRunning{false};
    QElapsedTimer m_timer;
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<qint64> m_totalBytes{0};
    std::atomic<qint64> m_doneBytes{0};
    QString m_status;
    std::mutex m_statusMutex;
    QString m_sourceDir;
    std::string m_descriptorPath;
    std::mutex m_decoderMutex;
    std::unique_ptr<ZoDecompressor> m_decompressor;
};
