#pragma once

#include "packages/kalrionscanpaths.h"
#include "packages/package.h"

#include <QElapsedTimer>

#include <rapidjson/fwd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Kalrion libraries ("type" "zonext", and every type no other package claims). The package
// ships no installed file: each is rebuilt from a Zstandard skeleton of the whole file and an
// index whose entries carry the sample files (FLAC, RIFF/WAVE) for the sample containers in
// it. install() runs on a worker thread of the package; each rebuilt file decodes its index
// entries on a ThreadPool.
class ZONextPackage : public Package
{
    Q_OBJECT

public:
    struct FileEntry
    {
        QString title;
        QString id;
        QString description;
        QString file;  // relative path below the install folder, "/" separators
        QString fileX; // skeleton, relative to the source folder; empty when not given
        QString fileY; // index, relative to the source folder; empty when not given
        std::int32_t checksumX = 0;
        std::int32_t checksumY = 0;
        qint64 installedSize = 0;
        std::int32_t contentVersion = 1;
        bool required = false;
    };

    // Reads the parsed descriptor of the package in sourceFolder. Throws
    // LibraryInstallerException (1, "missing field: '<name>'") for the first absent field and
    // (1, "invalid package format") for a field of the wrong kind or an unsafe path.
    ZONextPackage(const QString &sourceFolder, const rapidjson::Value &descriptor);
    ~ZONextPackage() override;

    double progress() override;
    double stepValue() override { return double(m_remaining.load()); }
    double elapsedSeconds() override;
    QString sourceFolder() override { return m_sourceFolder; }
    bool install(const QString &target, const QSet<int> &components) override;
    void cancel() override;
    QString statusText() override;
    QStringList contentFolders() override;
    void registerContentFolder(const QString &folder) override;
    QString lastInstallDir() override;
    QStringList installedFiles() override { return m_installedFiles; }
    std::vector<PackageComponent> components() override;
    bool isComponentAvailable(int index) override;
    qint64 componentSize(int index) override;
    QStringList productNames() override;
    QString typeName() override { return QStringLiteral("zonext"); }

    const std::vector<FileEntry> &entries() const { return m_entries; }

    // Threads that decode one file's index entries; 0 (the default) chooses one per hardware
    // thread, or one when the index lies on a network file system.
    void setWorkerThreads(int count) { m_workerThreads = count; }

    // How registerContentFolder measures the drives (64 KiB reads over 512 MiB by default).
    void setReadSpeedMeasure(ReadSpeedMeasure measure) { m_readSpeedMeasure = std::move(measure); }

    // Called on the install worker as each rebuild enters a phase ("skeleton", "index",
    // "collect"), for tests that act at a known point. Set it before install().
    void setPhaseObserver(std::function<void(const char *phase)> observer) { m_phaseObserver = std::move(observer); }

    // Rebuilds one file: the skeleton decompressed into "__xqkainstalltmp" beside destination,
    // the index entries decoded into it, then the rename. expectedSize is the installed size
    // the skeleton must decompress to. An existing destination is replaced only by a complete
    // successor. Emits cancelled() or logText() and aborted() itself; false then.
    bool uncompress(const QString &destination, const QString &skeletonPath, const QString &indexPath,
                    qint64 expectedSize);

private:
    void installFiles(QSet<int> components, QString target);
    bool createFolders(const QString &folder);
    void setStatus(const QString &text);
    void addDone(qint64 bytes);
    int threadsFor(const QString &indexPath) const;
    void enterPhase(const char *phase);

    std::vector<FileEntry> m_entries;
    QString m_sourceFolder;
    QStringList m_installedFiles;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<int> m_remaining{0};
    mutable std::mutex m_statusMutex;
    QString m_status;
    QElapsedTimer m_clock;
    int m_workerThreads = 0;
    std::function<void(const char *)> m_phaseObserver;
    ReadSpeedMeasure m_readSpeedMeasure;
};
