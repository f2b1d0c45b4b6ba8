#pragma once

#include <cstdint>
#include <string>

namespace Toolkit {
class File;
}

// One entry of a ZONext index file: where a sample container lies in the installed file, and
// where the sample file with its audio lies in the index file.
struct ZONextIndexEntry
{
    std::int64_t destinationOffset = 0;
    std::int32_t destinationLength = 0;
    bool scrambled = false;
    std::int32_t sourceLength = 0;
    std::int64_t sourcePosition = 0; // in the index file, just after the entry header
};

// Reads a ZONext index (little-endian: a signed 32-bit count, then per entry a 64-bit
// destination offset, a 32-bit destination length, a one-byte scrambled flag, a 32-bit source
// length and the source's bytes) one entry at a time. Every number is checked before it is
// used: no negative count or length, every source inside the index file, every destination
// inside the installed file. Failures throw std::runtime_error with a text that names the
// entry.
class ZONextIndexReader
{
public:
    static constexpr std::int64_t kEntryHeaderSize = 17;

    // Reads the count from the start of file. installedSize is the size of the file the
    // destinations lie in.
    ZONextIndexReader(Toolkit::File &file, std::int64_t installedSize);

    std::int32_t count() const { return m_count; }
    bool atEnd() const { return m_next >= m_count; }
    // The next entry; the file is left just after its source.
    ZONextIndexEntry next();

private:
    [[noreturn]] void corrupt(const std::string &what) const;

    Toolkit::File &m_file;
    std::int64_t m_installedSize;
    std::int32_t m_count = 0;
    std::int32_t m_next = 0;
};
