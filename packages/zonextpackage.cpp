/*
 * Installs the chosen entries of a ZONext package on a worker thread. install() starts the thread,
 * which takes the entries in order: a skeleton is unpacked into a temporary file, pool tasks fill
 * in the samples listed in the index, and the file is renamed to its destination. Callers follow
 * along through the status text, the progress numbers and the signals, of which finished, aborted
 * or cancelled marks the end. The cancel flag and byte counters are shared between threads, and
 * the status text has its own mutex. Progress counts three units per installed byte, two of them
 * for samples.
 */
#include "packages/zonextpackage.h"

#include "packages/descriptor_p.h"
#include "packages/installfolders.h"
#include "packages/packagepaths.h"
#include "packages/threadpool.h"
#include "packages/toolkitfile.h"
#include "packages/zonextentry.h"
#include "packages/zonextindex.h"
#include "packages/zonextskeleton.h"

#include "base/globalsettings.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include <cstdio>
#include <future>
#include <iostream>
#include <limits>
#include <optional>

namespace {

constexpr char kTemporaryName[] = "__xqkainstalltmp";
constexpr char kWorkerName[] = "KalrionLibraryInstallerWorker";
constexpr int kBelowNormal = 2;

GlobalSettings kalrionSettings()
{
    return GlobalSettings(false, "XQJ", QCoreApplication::organizationDomain().toStdString(), "Orvane Kalrion");
}

// The member must exist, since rapidjson's operator[] requires it; callers test with HasMember
// first.
QString stringMember(const rapidjson::Value &object, const char *name)
{
    const rapidjson::Value &value = object[name];
    if (!value.IsString())
        descriptor::invalidFormat();
    return QString::fromUtf8(value.GetString(), qsizetype(value.GetStringLength()));
}

// Checksums are kept signed here: 4294967294 and −2 both give −2.
std::int32_t checksumMember(const rapidjson::Value &object, const char *name)
{
    const rapidjson::Value &value = object[name];
    if (value.IsInt())
        return value.GetInt();
    if (value.IsUint()) // the unsigned notation of a 32-bit value
        return std::int32_t(value.GetUint());
    descriptor::invalidFormat();
}

// A relative path that stays inside its folder, "/"-separated; an absent or empty name stays empty.
QString safePath(const QString &path, bool allowEmpty)
{
    if (path.isEmpty() && allowEmpty)
        return {};
    const auto clean = cleanRelativePath(path);
    if (!clean)
        descriptor::invalidFormat();
    return *clean;
}

ZONextPackage::FileEntry readEntry(const rapidjson::Value &entry)
{
    if (!entry.IsObject())
        descriptor::invalidFormat();
    for (const char *name : {"title", "id", "description", "file", "checksumX", "checksumY", "installedSize"}) {
        if (!entry.HasMember(name))
            descriptor::missingField(name);
    }
    ZONextPackage::FileEntry record;
    record.title = stringMember(entry, "title");
    record.id = stringMember(entry, "id");
    record.description = stringMember(entry, "description");
    record.file = safePath(stringMember(entry, "file"), false);
    // uncompress() uses this name for its temporary file in the destination's folder, so an entry
    // of the same name would collide with it.
    if (QFileInfo(record.file).fileName() == QLatin1String(kTemporaryName))
        descriptor::invalidFormat();
    record.checksumX = checksumMember(entry, "checksumX");
    record.checksumY = checksumMember(entry, "checksumY");
    const rapidjson::Value &size = entry["installedSize"];
    // Far beyond any disk.
    constexpr std::int64_t kLargestFile = std::int64_t(1) << 50;
    // The bound also keeps the progress arithmetic in range: three times 2^50 is far inside 64
    // bits.
    if (!size.IsInt64() || size.GetInt64() < 0 || size.GetInt64() > kLargestFile)
        descriptor::invalidFormat();
    record.installedSize = size.GetInt64();
    // Naming fileX switches the derived names off for both parts, and a missing fileY is then left
    // empty. Without fileX, an entry "a/b" is read from "a/b.x" and "a/b.y".
    if (entry.HasMember("fileX")) {
        record.fileX = safePath(stringMember(entry, "fileX"), true);
        record.fileY = entry.HasMember("fileY") ? safePath(stringMember(entry, "fileY"), true) : QString();
    } else {
        record.fileX = record.file + QStringLiteral(".x");
        record.fileY = record.file + QStringLiteral(".y");
    }
    const auto required = entry.FindMember("required");
    // Only a JSON true sets the flag; other values count as false and raise no error.
    record.required = required != entry.MemberEnd() && required->value.IsTrue();
    const auto contentVersion = entry.FindMember("contentVersion");
    if (contentVersion != entry.MemberEnd()) {
        if (!contentVersion->value.IsInt())
            descriptor::invalidFormat();
        record.contentVersion = contentVersion->value.GetInt();
    }
    return record;
}

} // namespace

ZONextPackage::ZONextPackage(const QString &sourceFolder, const rapidjson::Value &document)
    : m_sourceFolder(sourceFolder)
{
    if (!document.IsObject())
        descriptor::invalidFormat();
    const int version = descriptor::checkEnvelope(document);
    const rapidjson::Value &files = document["files"];
    if (!files.IsArray())
        descriptor::invalidFormat();
    m_entries.reserve(files.Size());
    for (const rapidjson::Value &entry : files.GetArray())
        m_entries.push_back(readEntry(entry));

    // Has to come before the folder choice, which reads productGuid, installFolderName and title.
    descriptor::applyEnvelope(*this, document, version, QString());
    // The built-in table first, then "installFolder", then the title.
    const QString known = installFolderForGuid(productGuid);
    if (!known.isEmpty())
        installFolderName = known;
    else if (installFolderName.isEmpty())
        installFolderName = title;
}

// The flag is set before the join so that a running install stops early, and the join is needed
// because destroying a joinable std::thread ends the program. This must not run on the worker
// itself, for instance from a slot called directly by one of its signals.
ZONextPackage::~ZONextPackage()
{
    setStatus(QStringLiteral("Closing"));
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

// A fraction from 0 to 1: 450 units done of 600 give 0.75. It is 0 while no total is known, and a
// count above the total is held at 1.
double ZONextPackage::progress()
{
    const qint64 total = m_total.load();
    if (total <= 0)
        return 0.0;
    const double value = double(m_done.load()) / double(total);
    return value > 1.0 ? 1.0 : value;
}

double ZONextPackage::elapsedSeconds()
{
    return m_clock.isValid() ? double(m_clock.elapsed()) / 1000.0 : 0.0;
}

// Returns at once. The worker notices the flag at its next check and reports the end itself.
void ZONextPackage::cancel()
{
    m_cancel = true;
    setStatus(QStringLiteral("Canceling"));
}

QString ZONextPackage::statusText()
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

void ZONextPackage::setStatus(const QString &text)
{
    std::lock_guard lock(m_statusMutex);
    m_status = text;
}

QStringList ZONextPackage::contentFolders()
{
    GlobalSettings store = kalrionSettings();
    const nlohmann::json paths = store.getJson("volumeScanPaths", nlohmann::json::array());
    if (paths.is_null() || paths.empty())
        std::cerr << "Could not get global setting: volumeScanPaths" << std::endl;
    QStringList folders;
    // A null or an empty object ends here. An empty array also logs the message above, then passes
    // through the loop without a turn.
    if (paths.is_null() || (paths.is_object() && paths.empty()))
        return folders;
    for (const nlohmann::json &element : paths) { // a value of another kind throws
        if (!element.is_object())
            continue;
        const auto path = element.find("path");
        // Elements without a path, or with a null one, are skipped; a path that is not a string
        // makes get() throw.
        if (path != element.end() && !path->is_null())
            folders.append(QString::fromStdString(path->get<std::string>()));
    }
    folders.removeDuplicates();
    return folders;
}

void ZONextPackage::registerContentFolder(const QString &folder)
{
    registerKalrionScanPath(folder, m_readSpeedMeasure ? m_readSpeedMeasure : defaultReadSpeedMeasure());
}

QString ZONextPackage::lastInstallDir()
{
    GlobalSettings store = kalrionSettings();
    return QString::fromStdString(store.get("lastInstallDir"));
}

std::vector<PackageComponent> ZONextPackage::components()
{
    std::vector<PackageComponent> result;
    result.reserve(m_entries.size());
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const FileEntry &entry = m_entries[size_t(i)];
        PackageComponent component;
        // Entries without a title are shown by their relative path. The position in this list is
        // the index that install(), componentSize() and isComponentAvailable() take.
        component.name = entry.title.isEmpty() ? entry.file : entry.title;
        component.file = entry.file;
        component.id = entry.id;
        component.available = isComponentAvailable(i);
        component.required = entry.required;
        component.size = entry.installedSize;
        component.contentVersion = entry.contentVersion;
        result.push_back(component);
    }
    return result;
}

// An entry needs both of its source files. An index outside the list counts as not available.
bool ZONextPackage::isComponentAvailable(int index)
{
    if (index < 0 || index >= int(m_entries.size()))
        return false;
    const FileEntry &entry = m_entries[size_t(index)];
    // An empty name would name the source folder itself.
    const auto exists = [this](const QString &name) {
        return !name.isEmpty() && QFileInfo(m_sourceFolder + QLatin1Char('/') + name).isFile();
    };
    return exists(entry.fileX) && exists(entry.fileY);
}

qint64 ZONextPackage::componentSize(int index)
{
    if (index < 0 || index >= int(m_entries.size()))
        return 0;
    return m_entries[size_t(index)].installedSize;
}

QStringList ZONextPackage::productNames()
{
    QStringList names;
    for (const FileEntry &entry : m_entries) {
        // The start of the id decides between two product names. Each name is listed once, in the
        // order of first appearance.
        const QString name = entry.id.startsWith(QLatin1String(ORV_KALRION_PIANO_ID_PREFIX))
            ? QStringLiteral(ORV_KALRION_PIANO_PRODUCT)
            : QStringLiteral(ORV_KALRION_PRODUCT);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

bool ZONextPackage::install(const QString &target, const QSet<int> &components)
{
    kalrionSettings().set("lastInstallDir", target.toStdString());
    // Assigning to a joinable std::thread ends the program, so an earlier worker is joined even if
    // it has already finished. A running one is cancelled, and the caller waits for it. The flag
    // is cleared after the join, or the old worker could miss it.
    if (m_worker.joinable()) {
        m_cancel = true;
        m_worker.join();
    }
    m_cancel = false;
    setStatus(QStringLiteral("Installing"));
    m_clock.restart();

    // Three times the selected sizes; saturated far below overflow for absurd descriptors.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 8;
    qint64 selected = 0;
    for (int i = 0; i < int(m_entries.size()); ++i) {
        // Files of 100 and 50 bytes add 3 × 150 = 450 units. With both sums capped at an eighth of
        // the range, the largest intermediate value, three eighths plus one eighth, is half of it.
        if (components.contains(i))
            selected = std::min(kLimit, selected + m_entries[size_t(i)].installedSize);
    }
    m_total = std::min(kLimit, m_total.load() + 3 * selected);

    // The name is joined to the target as a path part, so it is checked before a thread is
    // started. A refusal is announced by aborted as well as by the return value.
    if (!isPlainFolderName(installFolder())) {
        emit logText(QStringLiteral("Invalid install folder name: ") + installFolder());
        emit aborted();
        return false;
    }
    // The thread gets its own copies of both arguments, so the caller's may go away.
    m_worker = std::thread(&ZONextPackage::installFiles, this, components, target);
    return true;
}

// Creates the folder and the missing folders above it, listing each one it created.
bool ZONextPackage::createFolders(const QString &folder)
{
    std::vector<std::string> created;
    // An absolute, cleaned path leaves no "." or ".." parts to be taken for missing folders.
    const bool made = createMissingFolders(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toStdString(),
                                           created);
    // Recorded even when a later folder failed, so the list still names those that were made.
    for (const std::string &path : created)
        m_installedFiles.append(QString::fromStdString(path));
    return made;
}

// Body of the worker thread. On failure uncompress() has already sent its own ending signal, so
// this just returns and leaves the remaining entries alone; files finished before that stay. A
// selection of nothing goes straight to finished.
void ZONextPackage::installFiles(QSet<int> components, QString target)
{
    const QString outputFolder = target + QLatin1Char('/') + installFolder();
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (!components.contains(i))
            continue;
        // Folders are made per entry installed: a selection of nothing makes none.
        const FileEntry &entry = m_entries[size_t(i)];
        const QString destination = QFileInfo(outputFolder + QLatin1Char('/') + entry.file).absoluteFilePath();
        const QString folder = QFileInfo(destination).path();
        if (!createFolders(folder)) {
            emit logText(QStringLiteral("Could not create output folder: ") + folder);
            emit aborted();
            return;
        }
        // Remembered so that the file's count can be set rather than added to: if 2,200 units were
        // reported for a 1,000-byte file, the count still ends at 3,000 above this value.
        const qint64 doneBefore = m_done.load();
        if (!uncompress(destination, m_sourceFolder + QLatin1Char('/') + entry.fileX,
                        m_sourceFolder + QLatin1Char('/') + entry.fileY, entry.installedSize))
            return;
        // The samples rarely fill the whole file: the file's full share counts once it is done.
        m_done = doneBefore + 3 * entry.installedSize;
    }
    emit finished();
}

// Adds to the progress count and estimates the seconds left from the average speed so far: a
// quarter done after 30 seconds gives 30 / 0.25 − 30 = 90.
void ZONextPackage::addDone(qint64 bytes)
{
    const qint64 done = m_done += bytes;
    const qint64 total = m_total.load();
    // Guards both divisions below.
    if (done <= 0 || total <= 0)
        return;
    const double progress = double(done) / double(total);
    const double elapsed = elapsedSeconds();
    const double remaining = elapsed / progress - elapsed;
    // Converting a double beyond the range of int is undefined, so a very slow start is held at
    // the largest int.
    m_remaining = remaining < double(std::numeric_limits<int>::max()) ? int(remaining)
                                                                      : std::numeric_limits<int>::max();
}

// Called on the install thread, so an observer that blocks holds the install at that phase.
void ZONextPackage::enterPhase(const char *phase)
{
    if (m_phaseObserver)
        m_phaseObserver(phase);
}

// An explicit count wins, even on a network volume. Otherwise a network file system gets one
// thread, so that sources are not read from it in parallel. A volume that cannot be identified is
// treated as local, and an unknown processor count gives one thread.
int ZONextPackage::threadsFor(const QString &indexPath) const
{
    if (m_workerThreads > 0)
        return m_workerThreads;
    const auto volume = platform::volumeOf(indexPath);
    if (volume && platform::isNetworkFileSystem(volume->fileSystemType))
        return 1;
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Rebuilds one file in three phases: skeleton, index and collection of the task results. True
// means that the destination is in place; before each false return an ending signal has been sent,
// so the caller must not send another.
bool ZONextPackage::uncompress(const QString &destination, const QString &skeletonPath, const QString &indexPath,
                               qint64 expectedSize)
{
    const QString temporaryPath = QFileInfo(destination).absolutePath() + QLatin1Char('/')
        + QLatin1String(kTemporaryName);
    // The temporary file goes on every way out; the pool below ends before it.
    struct Remove
    {
        QString path;
        // After a successful rename nothing is left under this name, and the removal fails without
        // effect.
        ~Remove() { QFile::remove(path); }
    } removeTemporary{temporaryPath};

    // Declared before the pool and so destroyed after it, because the tasks keep a reference to
    // it.
    ZONextRebuildState state;
    state.indexPath = indexPath;
    state.temporaryPath = temporaryPath;
    state.cancel = &m_cancel;
    // Lives outside the try block so that the catch at the end can still stop it through fail().
    // It is null until the skeleton is done.
    std::unique_ptr<ThreadPool> pool;

    // Before the end is announced the pool has stopped and the temporary file is gone.
    const auto discard = [&] {
        // Tasks open the temporary file by name, so they are stopped before it is removed.
        if (pool)
            pool->stop();
        QFile::remove(temporaryPath);
    };
    // Gives back false so that each failing branch can end in one return statement.
    const auto fail = [&](const QString &text) {
        discard();
        emit logText(text);
        emit aborted();
        return false;
    };
    const auto cancelIndexPhase = [&] {
        discard();
        setStatus(QStringLiteral("Cancelled"));
        emit logText(QStringLiteral("Cancelled"));
        emit cancelled();
        return false;
    };

    try {
        // A rename cannot put a file in place of a folder, so this is found out before the long
        // work.
        if (QFileInfo(destination).isDir())
            return fail(destination
                        + QStringLiteral(
                            " already exists and could not be removed! Is it already in use by another application?"));
        // The index's containers must lie within the file the skeleton gave, which may be
        // shorter than the installed size.
        std::int64_t rebuiltSize = 0;
        {
            Toolkit::File output(temporaryPath, Toolkit::File::Write | Toolkit::File::CreateAlways);
            if (!output.isOpen())
                return fail(temporaryPath + QStringLiteral(" could not be created!"));
            Toolkit::File skeleton(skeletonPath, Toolkit::File::Read);
            if (!skeleton.isOpen())
                return fail(QFileInfo(skeletonPath).fileName() + QStringLiteral(" could not be opened for reading!"));
            enterPhase("skeleton");
            const bool complete = decompressSkeleton(skeleton, output, QFileInfo(skeletonPath).fileName().toStdString(),
                                                     expectedSize, m_cancel,
                                                     [this](std::int64_t bytes) { addDone(bytes); });
            if (!complete) {
                discard();
                setStatus(QStringLiteral("Cancelled"));
                emit cancelled();
                return false;
            }
            // The end of what the skeleton wrote, taken while the file is still open.
            rebuiltSize = output.position();
            // The tasks open this file through handles of their own, so it has to be closed, and
            // the close checked, before they start.
            if (!output.close())
                return fail(QStringLiteral("Could not write to disk"));
        }

        Toolkit::File index(indexPath, Toolkit::File::Read);
        if (!index.isOpen())
            return fail(QFileInfo(indexPath).fileName() + QStringLiteral(" could not be opened for reading!"));
        const QString indexError = QStringLiteral("Error reading/writing file(s): ") + QFileInfo(indexPath).fileName()
            + QStringLiteral(": ");
        // The optional lets the reader be built inside the try, where its errors get the index
        // file's name, and still be used after it.
        std::optional<ZONextIndexReader> entries;
        try {
            entries.emplace(index, rebuiltSize);
        } catch (const std::runtime_error &e) {
            return fail(indexError + QString::fromUtf8(e.what()) + QLatin1Char('\n'));
        }

        pool = std::make_unique<ThreadPool>(size_t(threadsFor(indexPath)), kBelowNormal, kWorkerName);
        std::vector<std::future<std::uint64_t>> results;
        // The reader has checked the count against the file size, so a false count cannot ask for
        // an outsized reservation.
        results.reserve(size_t(entries->count()));
        enterPhase("index");
        while (!entries->atEnd()) {
            if (m_cancel)
                return cancelIndexPhase();
            ZONextIndexEntry entry;
            try {
                entry = entries->next();
            } catch (const std::runtime_error &e) {
                return fail(indexError + QString::fromUtf8(e.what()) + QLatin1Char('\n'));
            }
            // The entry is copied because the loop variable ends with each turn. The result
            // travels unsigned: −1 becomes the largest 64-bit value and turns back into −1 when it
            // is collected.
            results.push_back(pool->enqueue([entry, &state] { return std::uint64_t(uncompressEntry(entry, state)); }));
        }

        enterPhase("collect");
        // Results are taken in index order, whatever order the tasks end in. get() waits for its
        // task and rethrows what the sample readers threw.
        for (std::future<std::uint64_t> &result : results) {
            if (m_cancel)
                return cancelIndexPhase();
            std::int64_t written = 0;
            try {
                written = std::int64_t(result.get());
            } catch (const std::exception &e) {
                return fail(QString::fromUtf8(e.what()));
            }
            if (written < 0) {
                QString text = QStringLiteral("Error reading/writing file(s): ");
                std::lock_guard lock(state.errorMutex);
                for (const QString &message : std::as_const(state.errors))
                    text += message + QLatin1Char('\n');
                return fail(text);
            }
            // Samples count twice: 500 bytes written add 1,000 units.
            addDone(2 * written);
        }
        // Cancelled tasks return 0, which the loop accepts as a result. Without this last look, a
        // file with samples missing could be renamed into place.
        if (m_cancel)
            return cancelIndexPhase();
        // Ends the worker threads before the file gets its final name.
        pool->stop();
        pool.reset();
        index.close();

        // Both names lie in the same folder, so this is a plain rename that also replaces an
        // existing file.
        if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(destination).constData()) != 0)
            return fail(QStringLiteral("Could not rename temporary file to destination file"));
        // Listed after the rename has succeeded, so the list holds no file that was given up.
        m_installedFiles.append(destination);
        return true;
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
