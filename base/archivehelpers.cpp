/*
 * Unpacks ZIP archives into a folder and packs a folder into a ZIP, using minizip. extractZip
 * checks each entry name, creates its folders below the target and then writes the file through a
 * QSaveFile, so a broken entry does not replace an existing file. It carries on after a bad entry
 * and returns false at the end. compressFolderToZip works the other way: it stops at the first
 * failure and renames a finished temporary file to the final name only when everything succeeded.
 */
#include "base/archivehelpers.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <unzip.h>
#include <zip.h>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Room for a name of up to 4095 bytes and its closing NUL; extractZip skips longer names and
// reports failure.
constexpr int kNameBufferSize = 4096;
constexpr int kBlockSize = 64 * 1024;
// Bit 11 of an entry's general purpose flags marks its name as UTF-8, which is how addEntry
// encodes it.
constexpr uLong kUtf8NameFlag = 1u << 11;

std::string utf8(const QString &s)
{
    return s.toStdString();
}

// The entry name as a relative path of plain parts, or empty when the name is not one.
QString safeRelativePath(const QString &name)
{
    // A NUL would cut the name short where the system takes it.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return {};
    // Refuses names with a drive prefix such as "C:/x" or "C:x" on every platform, so a file named
    // "a:b" is refused as well.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return {};
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A ".." is refused wherever it stands, even in "a/../b", which would stay inside. Empty
        // parts and "." are merely dropped, so "a//./b" becomes "a/b".
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

// Creates root/relative level by level without following any link on the way: every level
// must be a real folder or be made here.
bool makeFoldersInside(const QString &root, const QString &relative)
{
    QString path = root;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QFileInfo level(path);
        // The link test comes first because exists() follows links: a link to a missing target
        // would look like a free name.
        if (level.isSymLink())
            return false;
        if (level.exists()) {
            if (!level.isDir())
                return false;
        } else if (!QDir().mkdir(path)) {
            return false;
        }
    }
    return true;
}

struct UnzipCloser
{
    void operator()(void *file) const { unzClose(file); }
};

// Writes the current entry (already opened) to path; true when complete and its checksum holds.
bool copyEntry(unzFile archive, const QString &path, std::vector<char> &buffer, const std::atomic<bool> *stop)
{
    QSaveFile out(path);
    // Without this, QSaveFile may write straight into the final file when it cannot create its
    // temporary one, and a failed entry would leave that file damaged.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        unzCloseCurrentFile(archive);
        return false;
    }
    for (;;) {
        const int n = unzReadCurrentFile(archive, buffer.data(), unsigned(buffer.size()));
        if (n < 0) {
            unzCloseCurrentFile(archive);
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        // The stop flag is read after each block, so a large entry can be abandoned midway.
        if (out.write(buffer.data(), n) != n || (stop && stop->load())) {
            unzCloseCurrentFile(archive);
            out.cancelWriting();
            return false;
        }
    }
    // The checksum can only be compared once all data has been read, and closing the entry does
    // that. The commit must therefore come after the close.
    if (unzCloseCurrentFile(archive) != UNZ_OK) { // UNZ_CRCERROR among others
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

// Returns true only when every entry was written. After false, including a stop, the entries
// unpacked so far remain in the target folder. A null stop means the run cannot be interrupted.
bool extractZip(const QString &archivePath, const QString &targetFolder, const std::atomic<bool> *stop)
{
    std::unique_ptr<void, UnzipCloser> archive(unzOpen64(QFile::encodeName(archivePath).constData()));
    if (!archive) {
        spdlog::error("Cannot open the archive {}", utf8(archivePath));
        return false;
    }
    unzFile zip = archive.get();
    if (unzGoToFirstFile(zip) != UNZ_OK)
        return false;

    if (!QDir().mkpath(targetFolder))
        return false;
    // The canonical path exists only for an existing folder, hence the mkpath before it. It
    // resolves links in the target path itself, so makeFoldersInside has to check just the levels
    // below.
    const QString root = QFileInfo(targetFolder).canonicalFilePath();
    if (root.isEmpty())
        return false;

    bool allWritten = true;
    std::vector<char> buffer(kBlockSize);
    char nameBuffer[kNameBufferSize];
    int step = UNZ_OK;
    for (; step == UNZ_OK; step = unzGoToNextFile(zip)) {
        if (stop && stop->load())
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) {
            allWritten = false;
            break;
        }
        if (info.size_filename >= sizeof nameBuffer) {
            spdlog::warn("Archive {}: entry name too long, skipped", utf8(archivePath));
            allWritten = false;
            continue;
        }
        const QString name = QString::fromUtf8(nameBuffer, qsizetype(info.size_filename));
        const QString relative = safeRelativePath(name);
        if (relative.isEmpty()) {
            // An entry named "." or "./" stands for the target folder itself; it is skipped
            // without counting as a failure.
            if (name.isEmpty() || !QStringList{QStringLiteral("."), QStringLiteral("./")}.contains(name)) {
                spdlog::warn("Archive {}: entry \"{}\" would leave the target folder, skipped", utf8(archivePath),
                             utf8(name));
                allWritten = false;
            }
            continue;
        }
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        const QString target = root + QLatin1Char('/') + relative;
        const qsizetype cut = relative.lastIndexOf(QLatin1Char('/'));
        // For "a/b/c.txt" the folder is "a/b"; for "c.txt" it is empty and nothing needs creating.
        // The folder entry "a/b/" has already lost its last slash in relative, so all of it is
        // used.
        const QString folder = isFolder ? relative : (cut < 0 ? QString() : relative.left(cut));
        if (!makeFoldersInside(root, folder)) {
            spdlog::warn("Archive {}: cannot write \"{}\" inside the target folder", utf8(archivePath), utf8(name));
            allWritten = false;
            continue;
        }
        if (isFolder)
            continue;
        const QFileInfo existing(target);
        // A link is refused so that the data cannot end up where it points. An ordinary file is
        // not in the way; the commit replaces it.
        if (existing.isSymLink() || existing.isDir()) {
            spdlog::warn("Archive {}: \"{}\" is in the way of entry \"{}\"", utf8(archivePath), utf8(target),
                         utf8(name));
            allWritten = false;
            continue;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK || !copyEntry(zip, target, buffer, stop)) {
            spdlog::warn("Archive {}: entry \"{}\" could not be unpacked", utf8(archivePath), utf8(name));
            allWritten = false;
        }
    }
    // UNZ_OK here means the loop was left by its break, which has already cleared allWritten. Any
    // other value than the end of the list is an error in stepping through the archive.
    if (step != UNZ_END_OF_LIST_OF_FILE && step != UNZ_OK)
        allWritten = false;
    return allWritten;
}

namespace {

zip_fileinfo fileInfoOf(const QFileInfo &info)
{
    zip_fileinfo zi{};
    const QDateTime time = info.lastModified();
    const QDate date = time.date();
    const QTime clock = time.time();
    zi.tmz_date.tm_year = uInt(date.year());
    // The ZIP library counts months from 0, QDate from 1: March goes in as 2.
    zi.tmz_date.tm_mon = uInt(date.month() - 1);
    zi.tmz_date.tm_mday = uInt(date.day());
    zi.tmz_date.tm_hour = uInt(clock.hour());
    zi.tmz_date.tm_min = uInt(clock.minute());
    zi.tmz_date.tm_sec = uInt(clock.second());
    zi.external_fa = info.isDir() ? 0x10 : 0x20; // directory / archive attribute
    return zi;
}

bool addEntry(zipFile zip, const QFileInfo &info, const QString &name, std::vector<char> &buffer)
{
    const zip_fileinfo zi = fileInfoOf(info);
    const QByteArray entryName = name.toUtf8();
    // Sizes from 0xffffffff bytes up do not fit the 32-bit fields of a ZIP entry, so the zip64
    // form has to be requested before any data is written.
    const bool big = !info.isDir() && info.size() >= 0xffffffffLL;
    // Folders are stored with method 0 and have no data. The negative window bits select raw
    // deflate without a zlib header, as the ZIP format requires.
    if (zipOpenNewFileInZip4_64(zip, entryName.constData(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                info.isDir() ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8NameFlag, big ? 1 : 0)
        != ZIP_OK) {
        return false;
    }
    bool ok = true;
    if (!info.isDir()) {
        QFile in(info.filePath());
        ok = in.open(QIODevice::ReadOnly);
        while (ok) {
            const qint64 n = in.read(buffer.data(), qint64(buffer.size()));
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            ok = zipWriteInFileInZip(zip, buffer.data(), unsigned(n)) == ZIP_OK;
        }
    }
    // The close stands on the left of the && so that the entry is closed even when reading or
    // writing failed.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

} // namespace

bool compressFolderToZip(const QString &zipPath, const QString &sourceFolder)
{
    const QFileInfo source(sourceFolder);
    if (!source.isDir()) {
        spdlog::error("Cannot pack {}: not a folder", utf8(sourceFolder));
        return false;
    }
    const QString zipFolder = QFileInfo(zipPath).absolutePath();
    if (!QDir().mkpath(zipFolder))
        return false;

    // The temporary file lies beside the final one, which keeps the rename at the end within one
    // file system.
    QTemporaryFile temp(zipPath + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    // Only the name is needed from here on: zipOpen64 opens the file anew. The temp object still
    // removes it when the function returns early.
    temp.close();
    const QString tempPath = QFileInfo(temp.fileName()).absoluteFilePath();

    QStringList names;
    const QDir base(source.absoluteFilePath());
    QDirIterator it(base.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The archive may be placed inside the folder being packed, so both the growing temporary
        // file and an earlier archive of the same name are left out.
        if (info.isSymLink() || info.absoluteFilePath() == tempPath
            || info.absoluteFilePath() == QFileInfo(zipPath).absoluteFilePath()) {
            continue;
        }
        names.append(base.relativeFilePath(info.absoluteFilePath()));
    }
    // Makes the entry order independent of how the file system lists the folder. A folder also
    // sorts before its contents, "a" before "a/b".
    names.sort();

    zipFile zip = zipOpen64(QFile::encodeName(tempPath).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    std::vector<char> buffer(kBlockSize);
    for (const QString &name : std::as_const(names)) {
        const QFileInfo info(base.filePath(name));
        if (!addEntry(zip, info, info.isDir() ? name + QLatin1Char('/') : name, buffer)) {
            spdlog::error("Cannot pack {} into {}", utf8(info.filePath()), utf8(zipPath));
            ok = false;
            break;
        }
    }
    // Closing writes the central directory, without which the file is no readable archive, so it
    // must succeed before the rename. It is also done after a failed entry, to release the file.
    if (zipClose(zip, nullptr) != ZIP_OK)
        ok = false;
    if (ok && std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(zipPath).constData()) != 0)
        ok = false;
    return ok; // on failure the temporary file goes with `temp`
}
