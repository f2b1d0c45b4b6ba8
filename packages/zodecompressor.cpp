/*
 * Checks the chosen stored files of a package, decodes them in parallel and moves the results into
 * place once the whole batch has passed. The constructor reads the descriptor and fixes the
 * selection; decompress() then makes one job per selected entry, and pool threads fill in the
 * results through decodeFile(). Results are judged after the pool has ended, and the renames come
 * last. The cancel flag is shared with the decoders and is not reset here, so a cancelled object
 * stays cancelled.
 */
#include "packages/zodecompressor.h"

#include "packages/descriptor_p.h"
#include "packages/packagepaths.h"
#include "packages/zodecodepool.h"
#include "packages/zodecoder_p.h"
#include "packages/zofileentries_p.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The JSON form escapes quotes and line breaks, so a list of names in an error text keeps one name
// per line whatever the names hold.
std::string quoted(const QString &file)
{
    return nlohmann::json(file.toStdString()).dump() + '\n';
}

} // namespace

// Work for one selected entry. A pool thread writes result and no other member; decompress() reads
// it after the pool is gone, so no lock is needed.
struct ZoDecompressor::Job
{
    const ZoFileEntry *entry = nullptr;
    std::string stored;
    std::string output;
    std::string temporary;
    ZoDecodeResult result;
};

ZoDecompressor::ZoDecompressor(const std::string &descriptorPath, const std::string &outputFolder,
                               const std::set<int> &selection)
    : m_outputFolder(outputFolder)
{
    const QString descriptor = QString::fromStdString(descriptorPath);
    if (!QFileInfo(descriptor).isFile())
        throw std::runtime_error("Could not find the specified package.xqjinfo file '" + descriptorPath + "'");
    std::vector<std::string> created;
    if (outputFolder.empty() || !createMissingFolders(outputFolder, created))
        throw std::runtime_error("Could not create the output directory '" + outputFolder + "'");

    QFile file(descriptor);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not open package file");
    rapidjson::Document document;
    descriptor::parse(document, file.readAll());
    if (!document.HasMember("files"))
        descriptor::missingField("files");
    m_entries = readZoFileEntries(document["files"]);
    m_descriptorFolder = QFileInfo(descriptor).path().toStdString();

    std::string problems;
    for (const int index : selection) {
        if (index < 0 || index >= int(m_entries.size()))
            continue;
        // The set yields its values in ascending order without repeats, so m_selection is sorted
        // and unique, and decompress() can index m_entries with it unchecked.
        m_selection.push_back(index);
        const ZoFileEntry &entry = m_entries[size_t(index)];
        const std::string stored = m_descriptorFolder + '/' + entry.fileZ.toStdString();
        struct stat info;
        if (::stat(stored.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            problems += "File '" + stored + "' does not exist.\n";
        } else if (std::int64_t(info.st_size) != entry.fileSize) {
            problems += "File size error for '" + stored + "'. Expected " + std::to_string(entry.fileSize)
                + " bytes, but the file is " + std::to_string(std::int64_t(info.st_size)) + " bytes.\n";
        }
    }
    if (!problems.empty())
        throw std::runtime_error(problems);
}

ZoDecompressor::~ZoDecompressor() = default;

std::string ZoDecompressor::temporaryPath(const std::string &outputPath)
{
    // A suffix keeps the temporary file in the target's own folder, so the later rename stays on
    // one file system and can replace the target in one step.
    return outputPath + ".__installtmp";
}

ZoDecodeResult ZoDecompressor::decodeFile(const std::string &storedPath, const std::string &outputPath,
                                          std::int64_t installedSize, const Progress &progress,
                                          const std::atomic<bool> *cancel)
{
    ZoDecodeResult result;
    try {
        // Opened just to get a plain message for an unreadable file; the status returned with it
        // is the default, Failed.
        const int probe = ::open(storedPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (probe < 0) {
            result.error = "Could not open input file for reading";
            return result;
        }
        ::close(probe);
        ZoDecoder decoder(storedPath, outputPath, installedSize, progress, cancel);
        return decoder.run();
    } catch (const std::exception &e) {
        result.error = e.what();
    } catch (...) {
        result.error = "Unknown error while decoding '" + storedPath + "'";
    }
    return result;
}

bool ZoDecompressor::decompress(const Progress &progress, const Message &message, unsigned threads)
{
    if (m_cancel)
        return false;
    // Sized once and not resized afterwards, because the pool tasks hold references to its
    // elements.
    std::vector<Job> jobs(m_selection.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        Job &job = jobs[i];
        job.entry = &m_entries[size_t(m_selection[i])];
        job.stored = m_descriptorFolder + '/' + job.entry->fileZ.toStdString();
        job.output = m_outputFolder + '/' + job.entry->file.toStdString();
        job.temporary = temporaryPath(job.output);
        for (size_t k = 0; k < i; ++k) {
            // Two jobs with one output would also share a temporary file. The throw comes before
            // this call makes folders or files.
            if (jobs[k].output == job.output)
                throw std::runtime_error("The package installs '" + job.entry->file.toStdString() + "' twice");
        }
    }
    if (jobs.empty())
        return true;

    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> createdFolders;
    // Covers any stage: unlinking a temporary file that was not created yet just fails, and so
    // does rmdir on a folder that is not empty. Folders go in reverse order of creation, so that
    // an inner one is gone before the one around it.
    const auto cleanUp = [&] {
        for (const Job &job : jobs)
            ::unlink(job.temporary.c_str());
        for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it)
            ::rmdir(it->c_str());
    };

    {
        // Eight threads and three jobs give a pool of three. The early return for no jobs keeps
        // the size at one or more.
        ZoDecodePool pool(unsigned(std::min<size_t>(threads, jobs.size())));
        try {
            for (Job &job : jobs) {
                const std::string folder = parentFolderOf(job.output);
                if (!createMissingFolders(folder, createdFolders))
                    throw std::runtime_error("Could not create the output directory '" + folder + "'");
                if (message)
                    message(job.output);
                pool.enqueue([this, &job, &progress] {
                    job.result = decodeFile(job.stored, job.temporary, job.entry->installedSize, progress, &m_cancel);
                });
            }
            pool.wait();
        } catch (...) {
            // Running tasks write to the temporary files and refer to jobs, so they must end
            // before the clean-up.
            pool.stop();
            cleanUp();
            throw;
        }
    }

    std::string errors;
    std::string writeErrors;
    std::string checksumErrors;
    // A cancel that arrives after the last decode still counts here. From this point on the flag
    // is not looked at again, and the renames go ahead.
    bool cancelled = m_cancel;
    for (const Job &job : jobs) {
        const ZoDecodeResult &result = job.result;
        const bool crcDiffers = result.crcComplete && result.crc != job.entry->checksum;
        switch (result.status) {
        case ZoDecodeResult::Status::Decoded:
            if (crcDiffers)
                checksumErrors += quoted(job.entry->file);
            break;
        case ZoDecodeResult::Status::Cancelled: cancelled = true; break;
        case ZoDecodeResult::Status::WriteFailed: writeErrors += quoted(job.entry->file); break;
        case ZoDecodeResult::Status::Failed:
            // A wrong CRC explains why decoding failed, so the file is listed as damaged and the
            // decoder's own text is dropped.
            if (crcDiffers)
                checksumErrors += quoted(job.entry->file);
            else
                errors += result.error + '\n';
            break;
        }
    }
    if (cancelled) {
        cleanUp();
        return false;
    }
    // One kind of failure is thrown: decoding errors come first, then write errors, then
    // checksums.
    if (!errors.empty() || !writeErrors.empty() || !checksumErrors.empty()) {
        cleanUp();
        if (!errors.empty())
            throw std::runtime_error(errors);
        if (!writeErrors.empty())
            throw std::runtime_error("Write error for:\n" + writeErrors);
        throw std::runtime_error("Checksum failed for:\n" + checksumErrors);
    }

    // Every file is sound: only now do the new files replace the old ones.
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (std::rename(jobs[i].temporary.c_str(), jobs[i].output.c_str()) != 0) {
            // Taken before the unlink calls, which may overwrite errno.
            const std::string reason = std::strerror(errno);
            for (size_t k = i; k < jobs.size(); ++k)
                ::unlink(jobs[k].temporary.c_str());
            throw std::runtime_error("Could not move '" + jobs[i].output + "' into place: " + reason);
        }
    }
    return true;
}
