/*
 * Installs the selected stored files of a package by running one ZoDecompressor on a worker
 * thread, and answers the caller's questions about the package from the parsed descriptor.
 * install() prepares the folder on the calling thread and starts decode(), which creates the
 * decompressor, runs it, and ends with one of finished(), cancelled() or aborted(). The byte
 * counters are atomic, while the status text, the installed-file list and the decompressor pointer
 * each have their own mutex. Where two are held, m_decoderMutex is taken before m_statusMutex.
 */
#include "packages/zopackage.h"

#include "base/globalsettings.h"
#include "packages/descriptor_p.h"
#include "packages/installfolders.h"
#include "packages/packagepaths.h"
#include "packages/zodecompressor.h"
#include "packages/zofileentries_p.h"
#include "packages/zoplayer.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <set>

ZOPackage::ZOPackage(const QString &path, const QByteArray &text)
{
    rapidjson::Document document;
    descriptor::parse(document, text);
    const int version = descriptor::checkEnvelope(document);
    m_fileEntries = readZoFileEntries(document["files"]);
    descriptor::applyEnvelope(*this, document, version, QString());
    if (!document.HasMember("installFolder"))
        installFolderName = title;
    // Runs after the title fallback because a folder found in the table overrides both the title
    // and the descriptor's own "installFolder".
    const QString tableFolder = installFolderForGuid(productGuid);
    if (!tableFolder.isEmpty())
        installFolderName = tableFolder;
    m_sourceDir = QFileInfo(path).path();
    m_descriptorPath = path.toStdString();
}

ZOPackage::~ZOPackage()
{
    {
        // The lock ends before the join below: decode() takes m_decoderMutex on its way out, so
        // joining while holding it would deadlock.
        std::lock_guard lock(m_decoderMutex);
        setStatus(QStringLiteral("Closing"));
        m_cancelRequested = true;
        if (m_decompressor)
            m_decompressor->cancel();
    }
    // A worker that has finished is still joinable, and destroying a joinable std::thread
    // terminates the process.
    if (m_worker.joinable())
        m_worker.join();
}

void ZOPackage::setStatus(const QString &status)
{
    std::lock_guard lock(m_statusMutex);
    m_status = status;
}

QString ZOPackage::statusText()
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

double ZOPackage::progress()
{
    const qint64 total = m_totalBytes.load();
    // Before the first install, or with nothing but empty files selected, the total is 0 and the
    // division must not run.
    if (total <= 0)
        return 0.0;
    const double value = double(m_doneBytes.load()) / double(total);
    // Each decoder stops at its entry's installed size, so the value stays within 1; the
    // bound keeps the bar from ever showing more than full all the same.
    return value > 1.0 ? 1.0 : value;
}

double ZOPackage::elapsedSeconds()
{
    // The timer is restarted by each install() and not stopped at its end, so the value keeps
    // growing after the worker is done; 1500 ms gives 1.5.
    return m_timer.isValid() ? double(m_timer.elapsed()) / 1000.0 : 0.0;
}

QStringList ZOPackage::installedFiles()
{
    std::lock_guard lock(m_installedFilesMutex);
    return m_installedFileList;
}

std::vector<PackageComponent> ZOPackage::components()
{
    std::vector<PackageComponent> result;
    result.reserve(m_fileEntries.size());
    for (int i = 0; i < int(m_fileEntries.size()); ++i) {
        // The position in m_fileEntries is the component index that isComponentAvailable(),
        // componentSize() and the selection given to install() use, so the order must stay the
        // same.
        const ZoFileEntry &entry = m_fileEntries[size_t(i)];
        PackageComponent component;
        component.name = entry.file;
        component.file = entry.file;
        component.id = entry.file;
        component.available = isComponentAvailable(i);
        component.size = entry.installedSize;
        component.contentVersion = entry.contentVersion;
        result.push_back(component);
    }
    return result;
}

bool ZOPackage::isComponentAvailable(int index)
{
    if (index < 0 || index >= int(m_fileEntries.size()))
        return false;
    return QFileInfo::exists(m_sourceDir + QLatin1Char('/') + m_fileEntries[size_t(index)].fileZ);
}

qint64 ZOPackage::componentSize(int index)
{
    if (index < 0 || index >= int(m_fileEntries.size()))
        return 0;
    return m_fileEntries[size_t(index)].installedSize;
}

QStringList ZOPackage::contentFolders()
{
    return zoplayer::contentFolders();
}

void ZOPackage::registerContentFolder(const QString &folder)
{
    zoplayer::registerContentFolder(folder);
}

QString ZOPackage::lastInstallDir()
{
    return zoplayer::lastInstallDir();
}

QStringList ZOPackage::productNames()
{
    return zoplayer::productNames();
}

QString ZOPackage::typeName()
{
    return QStringLiteral("zo");
}

void ZOPackage::fail(const QString &line)
{
    emit logText(line);
    emit aborted();
}

// Creates the folder and the missing folders above it, listing each one it created.
bool ZOPackage::createFolders(const QString &folder)
{
    std::vector<std::string> created;
    const bool made = createMissingFolders(folder.toStdString(), created);
    // The list is extended even when creation failed part way, so folders made before the failure
    // are still reported by installedFiles().
    std::lock_guard lock(m_installedFilesMutex);
    for (const std::string &path : created)
        m_installedFileList.append(QString::fromStdString(path));
    return made;
}

bool ZOPackage::install(const QString &target, const QSet<int> &selection)
{
    if (m_workerRunning) {
        fail(QStringLiteral("An install of this package is still running"));
        return false;
    }
    GlobalSettings(false, "XQJ", QCoreApplication::organizationDomain().toStdString(), "xqjdirs1")
        .set("lastInstallDir", target.toStdString());
    // The previous worker has cleared m_workerRunning but may still be emitting its last signal.
    // Joining it is also required because assigning to a joinable std::thread terminates the
    // process.
    if (m_worker.joinable())
        m_worker.join();

    m_cancelRequested = false;
    setStatus(QStringLiteral("Installing"));
    m_timer.restart();
    qint64 selected = 0;
    // Walks the entries rather than the selection, so indexes outside the list add nothing to the
    // total.
    for (int i = 0; i < int(m_fileEntries.size()); ++i) {
        if (selection.contains(i))
            selected += m_fileEntries[size_t(i)].installedSize;
    }
    m_totalBytes += selected;

    // The name can come from the descriptor, so it is checked before it is appended: "/data" and
    // "Strings" give "/data/Strings".
    if (!isPlainFolderName(installFolder())) {
        fail(QStringLiteral("Invalid install folder name: ") + installFolder());
        return false;
    }
    QString destination = target;
    if (!destination.endsWith(QLatin1Char('/')))
        destination += QLatin1Char('/');
    destination += installFolder();
    if (!createFolders(destination)) {
        fail(QStringLiteral("Could not create directory: ") + destination);
        return false;
    }

    // Set before the thread exists, so that decode() cannot clear the flag first and leave it
    // stuck at true. If the thread cannot be started the flag is taken back, or every later
    // install() would be refused.
    m_workerRunning = true;
    try {
        m_worker = std::thread(&ZOPackage::decode, this, selection, destination.toStdString(), target);
    } catch (...) {
        m_workerRunning = false;
        throw;
    }
    return true;
}

void ZOPackage::cancel()
{
    // Holding the mutex keeps decode() from destroying the decompressor between the test and the
    // call below.
    std::lock_guard lock(m_decoderMutex);
    if (!m_workerRunning)
        return;
    m_cancelRequested = true;
    setStatus(QStringLiteral("Canceling"));
    if (m_decompressor)
        m_decompressor->cancel();
}

void ZOPackage::decode(QSet<int> selection, std::string destination, QString target)
{
    QString failure;
    bool complete = false;
    try {
        {
            std::lock_guard lock(m_decoderMutex);
            m_decompressor = std::make_unique<ZoDecompressor>(m_descriptorPath, destination,
                                                              std::set<int>(selection.cbegin(), selection.cend()));
            // Catches a cancel() that came after the thread was started but before the
            // decompressor existed; that call could only set the flag.
            if (m_cancelRequested)
                m_decompressor->cancel();
        }
        const auto progress = [this](std::uint64_t bytes) { m_doneBytes += qint64(bytes); };
        // Only files that are new are the install's own: a failed update must not lead the
        // caller's clean-up to the files it would have replaced.
        const auto message = [this](const std::string &path) {
            const QString file = QString::fromStdString(path);
            if (QFileInfo::exists(file))
                return;
            std::lock_guard lock(m_installedFilesMutex);
            m_installedFileList.append(file);
        };
        // Called without m_decoderMutex, so that cancel() can get the lock while the decoding
        // runs.
        complete = m_decompressor->decompress(progress, message, std::thread::hardware_concurrency());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        // An empty failure means "no error" further down, so an exception without text needs a
        // message of its own.
        if (failure.isEmpty())
            failure = QStringLiteral("Unknown error while installing");
    } catch (...) {
        failure = QStringLiteral("Unknown error while installing");
    }
    // The result is ignored: a settings store that cannot be written does not turn a complete
    // install into a failed one.
    if (failure.isEmpty() && complete)
        zoplayer::storeLastInstallDir(target);
    {
        std::lock_guard lock(m_decoderMutex);
        m_decompressor.reset();
        // From here on a new install may start; it joins this thread first.
        m_workerRunning = false;
    }

    // The signals are emitted on the worker thread after the mutex is released, so a directly
    // connected slot can call cancel() without deadlocking.
    if (!failure.isEmpty()) {
        emit logText(failure);
        emit aborted();
    } else if (!complete) {
        emit logText(QStringLiteral("cancelled"));
        emit cancelled();
    } else {
        emit finished();
    }
}
