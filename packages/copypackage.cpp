#include "packages/copypackage.h"

#include "packages/descriptor_p.h"
#include "packages/libraryinstallerexception.h"
#include "packages/packagepaths.h"

#include <QFileInfo>

#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = 1024 * 1024;
constexpr char kTempName[] = "__installtmp00";

QString fromUtf8(const std::string &path)
{
    return QString::fromStdString(path);
}

std::string parentOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Closes a descriptor once; close errors of the output count as write errors.
struct Fd
{
    int fd = -1;
    ~Fd() { reset(); }
    bool reset()
    {
        if (fd < 0)
            return true;
        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }
};

} // namespace

// Computes the CRC-32 of a file's chunks, one after the other, on a thread of its own.
class CrcLane
{
public:
    CrcLane() : m_thread([this] { run(); }) {}

    ~CrcLane()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Starts on the next chunk once the previous one is done; data must stay untouched until
    // wait() returned.
    void add(const char *data, size_t size)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_data == nullptr; });
        m_data = data;
        m_size = size;
        m_changed.notify_all();
    }

    // The CRC of every chunk added since the last reset.
    std::uint32_t wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_data == nullptr; });
        return std::uint32_t(m_crc);
    }

    void reset()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_data == nullptr; });
        m_crc = crc32_z(0L, Z_NULL, 0);
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_data != nullptr || m_quit; });
            if (m_data == nullptr)
                return;
            const auto *data = reinterpret_cast<const Bytef *>(m_data);
            const size_t size = m_size;
            uLong crc = m_crc;
            lock.unlock();
            crc = crc32_z(crc, data, size);
            lock.lock();
            m_crc = crc;
            m_data = nullptr;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const char *m_data = nullptr;
    size_t m_size = 0;
    uLong m_crc = crc32_z(0L, Z_NULL, 0);
    bool m_quit = false;
    std::thread m_thread;
};

CopyPackage::CopyPackage(const QString &path, const QByteArray &text, const QString &defaultInstallFolder)
{
    rapidjson::Document document;
    descriptor::parse(document, text);
    const int version = descriptor::checkEnvelope(document);
    if (version > 3)
        throw LibraryInstallerException(2, "package version too new");

    const rapidjson::Value &files = document["files"];
    if (!files.IsArray())
        descriptor::invalidFormat();
    m_fileEntries.reserve(files.Size());
    for (const rapidjson::Value &entry : files.GetArray()) {
        if (!entry.IsObject())
            descriptor::invalidFormat();
        for (const char *name : {"checksum", "file", "installedSize"}) {
            if (!entry.HasMember(name))
                descriptor::missingField(name);
        }
        CopyFileEntry record;
        const rapidjson::Value &checksum = entry["checksum"];
        if (checksum.IsUint64())
            record.checksum = std::uint32_t(checksum.GetUint64());
        else if (checksum.IsInt64())
            record.checksum = std::uint32_t(std::uint64_t(checksum.GetInt64()));
        else
            descriptor::invalidFormat();
        const rapidjson::Value &file = entry["file"];
        if (!file.IsString())
            descriptor::invalidFormat();
        const auto clean = cleanRelativePath(QString::fromUtf8(file.GetString(), qsizetype(file.GetStringLength())));
        if (!clean)
            descriptor::invalidFormat();
        record.file = *clean;
        const rapidjson::Value &size = entry["installedSize"];
        if (!size.IsInt64() || size.GetInt64() < 0)
            descriptor::invalidFormat();
        record.installedSize = size.GetInt64();
        const auto contentVersion = entry.FindMember("contentVersion");
        if (contentVersion != entry.MemberEnd()) {
            if (!contentVersion->value.IsInt())
                descriptor::invalidFormat();
            record.contentVersion = contentVersion->value.GetInt();
        }
        m_fileEntries.push_back(std::move(record));
    }

    descriptor::applyEnvelope(*this, document, version, defaultInstallFolder);
    m_sourceDir = QFileInfo(path).path();
}

CopyPackage::~CopyPackage()
{
    stopWorker();
}

void CopyPackage::stopWorker()
{
    m_status = QStringLiteral("Closing");
    m_cancelRequested = true;
    if (m_worker.joinable())
        m_worker.join();
}

double CopyPackage::progress()
{
    const qint64 total = m_totalBytes.load();
    if (total <= 0)
        return 0.0;
    const double value = double(m_doneBytes.load()) / double(total);
    return value > 1.0 ? 1.0 : value;
}

double CopyPackage::elapsedSeconds()
{
    return m_timer.isValid() ? double(m_timer.elapsed()) / 1000.0 : 0.0;
}

void CopyPackage::cancel()
{
    m_cancelRequested = true;
    m_status = QStringLiteral("Canceling");
}

std::vector<PackageComponent> CopyPackage::components()
{
    std::vector<PackageComponent> result;
    result.reserve(m_fileEntries.size());
    for (int i = 0; i < int(m_fileEntries.size()); ++i) {
        const CopyFileEntry &entry = m_fileEntries[size_t(i)];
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

bool CopyPackage::isComponentAvailable(int index)
{
    if (index < 0 || index >= int(m_fileEntries.size()))
        return false;
    return QFileInfo::exists(m_sourceDir + QLatin1Char('/') + m_fileEntries[size_t(index)].file);
}

qint64 CopyPackage::componentSize(int index)
{
    if (index < 0 || index >= int(m_fileEntries.size()))
        return 0;
    return m_fileEntries[size_t(index)].installedSize;
}

void CopyPackage::fail(const QString &line)
{
    emit logText(line);
    emit aborted();
}

bool CopyPackage::install(const QString &target, const QSet<int> &selection)
{
    if (m_workerRunning) {
        fail(QStringLiteral("An install of this package is still running"));
        return false;
    }
    if (m_worker.joinable())
        m_worker.join();

    m_cancelRequested = false;
    m_status = QStringLiteral("Installing");
    m_timer.restart();

    qint64 selected = 0;
    for (int i = 0; i < int(m_fileEntries.size()); ++i) {
        if (selection.contains(i))
            selected += m_fileEntries[size_t(i)].installedSize;
    }
    m_totalBytes += selected;

    if (!isPlainFolderName(installFolder())) {
        fail(QStringLiteral("Invalid install folder name: ") + installFolder());
        return false;
    }
    QString destination = target;
    if (!destination.endsWith(QLatin1Char('/')))
        destination += QLatin1Char('/');
    destination += installFolder();
    const std::string folder = destination.toStdString();
    if (!createFolders(folder)) {
        fail(QStringLiteral("Could not create directory: ") + destination);
        return false;
    }

    m_workerRunning = true;
    try {
        m_worker = std::thread(&CopyPackage::copyPackageFiles, this, selection, folder);
    } catch (...) {
        m_workerRunning = false;
        throw;
    }
    return true;
}

// Creates the folder and the missing folders above it, listing each one it created.
bool CopyPackage::createFolders(const std::string &folder)
{
    std::vector<std::string> created;
    const bool made = createMissingFolders(folder, created);
    for (const std::string &path : created)
        m_installedFileList.append(fromUtf8(path));
    return made;
}

void CopyPackage::copyPackageFiles(QSet<int> selection, std::string destination)
{
    struct Running
    {
        std::atomic<bool> &flag;
        ~Running() { flag = false; }
    } running{m_workerRunning};

    const std::unique_ptr<char[]> storage(new char[2 * kBufferSize]);
    char *buffers[2] = {storage.get(), storage.get() + kBufferSize};
    // Without a helper thread the CRC is computed in line.
    std::optional<CrcLane> lane;
    try {
        lane.emplace();
    } catch (const std::exception &) {
    }
    if (m_fileEntries.empty()) {
        emit finished();
        return;
    }
    if (m_cancelRequested) {
        emit logText(QStringLiteral("cancelled"));
        emit cancelled();
        return;
    }
    const int count = int(m_fileEntries.size());
    for (int i = 0; i < count; ++i) {
        if (!selection.contains(i))
            continue;
        if (!copyOne(m_fileEntries[size_t(i)], destination, buffers, lane ? &*lane : nullptr))
            return;
        if (i + 1 < count && m_cancelRequested) {
            emit logText(QStringLiteral("cancelled"));
            emit cancelled();
            return;
        }
    }
    emit finished();
}

// Copies one entry; false after it emitted the end of the install.
bool CopyPackage::copyOne(const CopyFileEntry &entry, const std::string &destination, char *buffers[2],
                          CrcLane *lane)
{
    const std::string target = destination + '/' + entry.file.toStdString();
    const std::string folder = parentOf(target);
    if (!createFolders(folder)) {
        fail(QStringLiteral("Could not create directory: ") + fromUtf8(folder));
        return false;
    }

    const std::string temporary = folder + '/' + kTempName;
    Fd output;
    output.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output.fd < 0) {
        fail(QStringLiteral("Could not create output file for writing : ") + fromUtf8(temporary));
        return false;
    }
    const QString sourcePath = m_sourceDir + QLatin1Char('/') + entry.file;
    Fd input;
    input.fd = ::open(sourcePath.toStdString().c_str(), O_RDONLY | O_CLOEXEC);
    if (input.fd < 0) {
        output.reset();
        ::unlink(temporary.c_str());
        fail(QStringLiteral("Could not open file for reading: ") + sourcePath);
        return false;
    }
    ::posix_fadvise(input.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // The chunk in buffers[current] is written while the lane checksums it and the next chunk
    // is read into the other buffer.
    uLong crc = crc32_z(0L, Z_NULL, 0);
    if (lane)
        lane->reset();
    int current = 0;
    const auto stop = [&] {
        if (lane)
            lane->wait();
        input.reset();
        output.reset();
        ::unlink(temporary.c_str());
    };
    for (;;) {
        if (m_cancelRequested) {
            stop();
            emit logText(QStringLiteral("cancelled"));
            emit cancelled();
            return false;
        }
        char *buffer = buffers[current];
        const ssize_t got = ::read(input.fd, buffer, kBufferSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            stop();
            fail(QStringLiteral("Could not read file: ") + sourcePath);
            return false;
        }
        if (got == 0)
            break;
        if (lane)
            lane->add(buffer, size_t(got));
        else
            crc = crc32_z(crc, reinterpret_cast<const Bytef *>(buffer), size_t(got));
        if (!writeAll(output.fd, buffer, size_t(got))) {
            stop();
            fail(QStringLiteral("Could not write data"));
            return false;
        }
        m_doneBytes += got;
        current ^= 1;
    }
    if (lane)
        crc = lane->wait();
    input.reset();
    if (!output.reset()) {
        ::unlink(temporary.c_str());
        fail(QStringLiteral("Could not write data"));
        return false;
    }
    if (std::uint32_t(crc) != entry.checksum) {
        ::unlink(temporary.c_str());
        fail(QStringLiteral("Checksum failed for file: ") + entry.file);
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        fail(QStringLiteral("Could not move file into place: ") + fromUtf8(target));
        return false;
    }
    m_installedFileList.append(fromUtf8(target));
    return true;
}
