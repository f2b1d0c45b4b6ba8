#pragma once

#include "packages/zofileentry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// How the decoding of one stored file ended.
struct ZoDecodeResult
{
    enum class Status {
        Decoded, // the installed file is complete
        Cancelled,
        WriteFailed, // the output could not be written (a full disk, say)
        Failed,      // error holds the reason
    };
    Status status = Status::Failed;
    std::uint32_t crc = 0;    // zlib CRC-32 of the stored bytes read
    bool crcComplete = false; // every stored byte went into crc
    std::string error;
};

// Turns the stored files of a ZO package into the files the ZO player reads. A stored file is
// a zstd stream of a 16-bit stereo FLAC stream, scrambled byte by byte (scrambletable.h); an
// installed file is the interleaved little-endian 16-bit PCM, scrambled by its own offsets and
// sized to the entry's "installedSize".
//
// The selected files are decoded in parallel, each into a temporary file beside its target.
// Only when every file decoded and matched its CRC-32 are the temporary files renamed over
// their targets, so a failed or cancelled install leaves the previous files untouched and no
// half-written file behind.
class ZoDecompressor
{
public:
    using Progress = std::function<void(std::uint64_t bytes)>;
    using Message = std::function<void(const std::string &outputPath)>;

    // Reads the descriptor again and checks the selected stored files (indices outside the
    // entries are ignored). Throws std::runtime_error: "Could not find the specified
    // package.xqjinfo file '<path>'", "Could not create the output directory '<folder>'", or
    // one line per selected file that is missing ("File '<path>' does not exist.") or has the
    // wrong size ("File size error for '<path>'. Expected <n> bytes, but the file is <m>
    // bytes."); LibraryInstallerException for a malformed descriptor.
    ZoDecompressor(const std::string &descriptorPath, const std::string &outputFolder, const std::set<int> &selection);
    ~ZoDecompressor();
    ZoDecompressor(const ZoDecompressor &) = delete;
    ZoDecompressor &operator=(const ZoDecompressor &) = delete;

    // Decodes the selection on min(threads, selected files) threads (threads 0: one per
    // hardware thread). message gets each output path on the calling thread before its file
    // is queued; progress gets the bytes written, from the decoding threads.
    //
    // True when every file is in place; false when cancel() stopped it. Throws
    // std::runtime_error with every failure text (file errors one per line, "Write error
    // for:\n" or "Checksum failed for:\n" followed by the "file" values as JSON strings, one
    // per line). Nothing of a stopped or failed decode is left behind.
    bool decompress(const Progress &progress, const Message &message, unsigned threads);

    // Any thread: the running and every later decode stop at their next read or write.
    void cancel() { m_cancel = true; }
    bool isCancelled() const { return m_cancel; }

    const std::vector<ZoFileEntry> &entries() const { return m_entries; }

    // Decodes one stored file into outputPath, which is truncated first and afterwards holds
    // exactly installedSize bytes (cut, or extended with zeros) unless the status is not
    // Decoded. Streams other than 16-bit stereo, or with blocks over 32,768 samples, are
    // refused; their CRC is still completed so that damage shows as damage. Never throws.
    static ZoDecodeResult decodeFile(const std::string &storedPath, const std::string &outputPath,
                                     std::int64_t installedSize, const Progress &progress,
                                     const std::atomic<bool> *cancel = nullptr);

    // Where an output file is decoded until the whole selection is done.
    static std::string temporaryPath(const std::string &outputPath);

private:
    struct Job;

    std::string m_descriptorFolder;
    std::string m_outputFolder;
    std::vector<ZoFileEntry> m_entries;
    std::vector<int> m_selection; // ascending, valid indices
    std::atomic<bool> m_cancel{false};
};
