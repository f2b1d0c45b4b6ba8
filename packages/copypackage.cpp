/*
 * Installs a package by copying its selected files on a worker thread. The constructor turns the
 * descriptor into file entries; install checks the folder name, creates the destination and starts
 * the worker, which copies one entry after another and ends with a finished, cancelled or aborted
 * signal. Cancelling only sets an atomic flag that the worker polls, and the byte counters behind
 * progress are atomics as well. The worker uses this object's members, so it has to be joined
 * before they are destroyed.
 */
#include "packages/copypackage.h"

#include "packages/descriptor_p.h"
#include "packages/libraryinstallerexception.h"
#include "packages/packagepaths.h"
#include "packages/sourceprefetcher.h"

#include <QFileInfo>

#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

constexpr size_t kBufferSize = 1024 * 1024;
constexpr char kTempName[] = "__installtmp00";

QString fromUtf8(const std::string &path)
{
    return QString::fromStdString(path);
}

// The part before the last "/", so "a/b/c" gives "a/b"; a path without a slash gives an empty
// string.
std::string parentOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// write may accept only part of the data, so the loop moves on by what was taken until nothing is
// left. An interrupted call is repeated; on false, errno is not reported further and part of the
// data may already be in the file.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Without this exit a call that accepts nothing would repeat forever.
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
        // Cleared even when close failed: the system may hand the same number to another file,
        // which a second close from the destructor would then hit.
        fd = -1;
        return result == 0;
    }
};

} // namespace

CopyPackage::CopyPackage(const QString &path, const QByteArray &text, const QString &defaultInstallFolder)
{
    rapidjson::Document document;
    descriptor::parse(document, text);
    const int version = descriptor::checkEnvelope(document);
    if (version > 3)
        throw LibraryInstallerException(2, "package version too new");

    // checkEnvelope has already established that "files" exists, which operator[] requires.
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
        // Keeps the low 32 bits, so a CRC written as a signed number works too: −1 becomes
        // 4294967295, the same value as its unsigned spelling. Fractions and strings are rejected.
        if (checksum.IsUint64())
            record.checksum = std::uint32_t(checksum.GetUint64());
        else if (checksum.IsInt64())
            record.checksum = std::uint32_t(std::uint64_t(checksum.GetInt64()));
        else
            descriptor::invalidFormat();
        const rapidjson::Value &file = entry["file"];
        if (!file.IsString())
            descriptor::invalidFormat();
        // The cleaned path is later appended to both the source and the destination folder, so an
        // entry that cleanRelativePath refuses must fail the whole descriptor here.
        const auto clean = cleanRelativePath(QString::fromUtf8(file.GetString(), qsizetype(file.GetStringLength())));
        if (!clean)
            descriptor::invalidFormat();
        record.file = *clean;
        const rapidjson::Value &size = entry["installedSize"];
        if (!size.IsInt64() || size.GetInt64() < 0)
            descriptor::invalidFormat();
        record.installedSize = size.GetInt64();
        // Optional member: when absent, the entry keeps the default content version 1.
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

// Sets the cancel flag before joining, so the wait lasts only until the worker's next check of it.
// A second call is harmless, because the thread is no longer joinable after the first.
void CopyPackage::stopWorker()
{
    m_status = QStringLiteral("Closing");
    m_cancelRequested = true;
    if (m_worker.joinable())
        m_worker.join();
}

// Share of the selected bytes already copied, between 0 and 1. The total comes from the
// descriptor's sizes and the done count from bytes really read, so the quotient is capped in case
// a file is larger than declared.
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

// Returns at once; the worker notices the flag before its next block and then emits cancelled
// itself.
void CopyPackage::cancel()
{
    m_cancelRequested = true;
    m_status = QStringLiteral("Canceling");
}

std::vector<PackageComponent> CopyPackage::components()
{
    std::vector<PackageComponent> result;
    result.reserve(m_fileEntries.size());
    // The position in this list is the index that isComponentAvailable, componentSize and the
    // selection given to install use, so the order of m_fileEntries must not change.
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

// Emits the reason first and aborted second. It does not stop anything by itself, so callers
// return false right after it.
void CopyPackage::fail(const QString &line)
{
    emit logText(line);
    emit aborted();
}

// Returns true once the worker has started, not when the files are copied; the outcome arrives by
// signal. False means no worker was started and aborted has been emitted.
bool CopyPackage::install(const QString &target, const QSet<int> &selection)
{
    if (m_workerRunning) {
        fail(QStringLiteral("An install of this package is still running"));
        return false;
    }
    // A worker that has ended still has to be joined: assigning a new thread over a joinable one
    // would terminate the program.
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
    // Added rather than assigned, since m_doneBytes also keeps counting from one install to the
    // next. After a first install of 100 bytes, a second of 300 starts at 100/400, or 0.25.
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

    // Set before the thread exists, because the worker clears it on leaving; set afterwards, it
    // could overwrite that and stay true with no worker running.
    m_workerRunning = true;
    try {
        m_worker = std::thread(&CopyPackage::copyPackageFiles, this, selection, folder);
    } catch (...) {
        // If the thread cannot be started, no worker will clear the flag, and every later install
        // would be refused.
        m_workerRunning = false;
        throw;
    }
    return true;
}

// Creates the folder and the missing folders above it, listing each one it created.
bool CopyPackage::createFolders(const std::string &folder)
{
    // Folders made before a failure are listed as well, so the installed-file list reflects what
    // is really on disk.
    std::vector<std::string> created;
    const bool made = createMissingFolders(folder, created);
    for (const std::string &path : created)
        m_installedFileList.append(fromUtf8(path));
    return made;
}

// What the worker keeps from one file to the next.
struct CopyPackage::CopyRun
{
    std::string destination;
    char *buffer;
    SourcePrefetcher *prefetcher;
    std::unordered_set<std::string> madeFolders; // known to exist
};

void CopyPackage::copyPackageFiles(QSet<int> selection, std::string destination)
{
    // Clears the running flag on every way out. Being declared first it is destroyed last, after
    // the prefetcher and the buffer, and also after the final signal has been emitted.
    struct Running
    {
        std::atomic<bool> &flag;
        ~Running() { flag = false; }
    } running{m_workerRunning};

    if (m_fileEntries.empty()) {
        emit finished();
        return;
    }
    if (m_cancelRequested) {
        emit logText(QStringLiteral("cancelled"));
        emit cancelled();
        return;
    }
    // chosen and sources are filled in step, so position k means the same file in both; copyOne
    // passes that position to the prefetcher.
    std::vector<std::size_t> chosen;
    std::vector<SourcePrefetcher::Source> sources;
    for (std::size_t i = 0; i < m_fileEntries.size(); ++i) {
        if (!selection.contains(int(i)))
            continue;
        chosen.push_back(i);
        sources.push_back({sourcePath(m_fileEntries[i]).toStdString(), m_fileEntries[i].installedSize});
    }
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    SourcePrefetcher prefetcher(std::move(sources));
    CopyRun run{std::move(destination), buffer.get(), &prefetcher, {}};
    // install has already created this folder, so files directly inside it need no further check.
    run.madeFolders.insert(run.destination);
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        if (!copyOne(run, k, m_fileEntries[chosen[k]]))
            return;
        // Once the package's last entry has been copied, a late cancel no longer counts and the
        // install is reported as finished.
        if (chosen[k] + 1 < m_fileEntries.size() && m_cancelRequested) {
            emit logText(QStringLiteral("cancelled"));
            emit cancelled();
            return;
        }
    }
    emit finished();
}

QString CopyPackage::sourcePath(const CopyFileEntry &entry) const
{
    return m_sourceDir + QLatin1Char('/') + entry.file;
}

// Copies one entry, the position-th of the selection; false after it emitted the end of the
// install.
bool CopyPackage::copyOne(CopyRun &run, std::size_t position, const CopyFileEntry &entry)
{
    const std::string target = run.destination + '/' + entry.file.toStdString();
    const std::string folder = parentOf(target);
    // Creates each subfolder at most once per run; many files in the same folder cost a single
    // lookup each.
    if (!run.madeFolders.contains(folder)) {
        if (!createFolders(folder)) {
            fail(QStringLiteral("Could not create directory: ") + fromUtf8(folder));
            return false;
        }
        run.madeFolders.insert(folder);
    }

    // The temporary file is always a new file of our own, created exclusively and never
    // through a link: a stale one, or a link of that name, is removed first (unlink removes a
    // link, never its target).
    const std::string temporary = folder + '/' + kTempName;
    const auto create = [&] {
        return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    };
    // The guards close both descriptors on every return, but the temporary file has to be unlinked
    // explicitly on each failure path.
    Fd output;
    output.fd = create();
    // Tries again only when the name was taken and could be removed. A second failure is reported
    // like any other.
    if (output.fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0)
        output.fd = create();
    if (output.fd < 0) {
        fail(QStringLiteral("Could not create output file for writing : ") + fromUtf8(temporary));
        return false;
    }
    const QString sourcePath = this->sourcePath(entry);
    Fd input;
    input.fd = ::open(sourcePath.toStdString().c_str(), O_RDONLY | O_CLOEXEC);
    if (input.fd < 0) {
        output.reset();
        ::unlink(temporary.c_str());
        fail(QStringLiteral("Could not open file for reading: ") + sourcePath);
        return false;
    }
    ::posix_fadvise(input.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    uLong crc = crc32_z(0L, Z_NULL, 0);
    std::int64_t offset = 0;
    // Shared clean-up for failures inside the loop: closes both files and removes the partial
    // copy, leaving an existing target untouched.
    const auto stop = [&] {
        input.reset();
        output.reset();
        ::unlink(temporary.c_str());
    };
    for (;;) {
        // Checked once per block of at most 1 MiB, so a cancel also takes effect in the middle of
        // a large file.
        if (m_cancelRequested) {
            stop();
            emit logText(QStringLiteral("cancelled"));
            emit cancelled();
            return false;
        }
        // Tells the prefetcher where the copy stands, before the read that needs the data.
        run.prefetcher->advance(position, offset);
        const ssize_t got = ::read(input.fd, run.buffer, kBufferSize);
        if (got < 0) {
            // Interrupted before anything was read; going round again also looks at the cancel
            // flag.
            if (errno == EINTR)
                continue;
            stop();
            fail(QStringLiteral("Could not read file: ") + sourcePath);
            return false;
        }
        if (got == 0)
            break;
        offset += got;
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(run.buffer), size_t(got));
        if (!writeAll(output.fd, run.buffer, size_t(got))) {
            stop();
            fail(QStringLiteral("Could not write data"));
            return false;
        }
        m_doneBytes += got;
    }
    input.reset();
    // Closed before the checksum test and the rename, because close can be the first call to
    // report a failed write.
    if (!output.reset()) {
        ::unlink(temporary.c_str());
        fail(QStringLiteral("Could not write data"));
        return false;
    }
    // Only the CRC decides whether the copy is good; installedSize serves progress and is not
    // compared with the bytes read.
    if (std::uint32_t(crc) != entry.checksum) {
        // The damaged copy goes: left behind it would only take space, and the file it was
        // to replace stays untouched either way.
        ::unlink(temporary.c_str());
        fail(QStringLiteral("Checksum failed for file: ") + entry.file);
        return false;
    }
    // Temporary file and target share a folder, so this is a rename within one directory that
    // replaces an existing target in a single step. Readers see either the old file or the
    // complete new one.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        fail(QStringLiteral("Could not move file into place: ") + fromUtf8(target));
        return false;
    }
    // Listed only after the rename, so failed or cancelled files never appear.
    m_installedFileList.append(fromUtf8(target));
    return true;
}
