/*
 * Walks a ZONext index from front to back, handing out one checked entry per call and stepping
 * over the source bytes without reading them. next() continues from the current file position, so
 * nothing else may move the handle between calls.
 */
#include "packages/zonextindex.h"

#include "packages/toolkitfile.h"

#include <cstring>
#include <stdexcept>

namespace {

template<typename T>
T little(const unsigned char *p)
{
    // Built by shifts, so the host's byte order and alignment do not matter: 01 02 00 00 gives 1 +
    // 512 = 513.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::uint64_t(p[i]) << (8 * i);
    return T(value);
}

} // namespace

ZONextIndexReader::ZONextIndexReader(Toolkit::File &file, std::int64_t installedSize)
    : m_file(file)
    , m_installedSize(installedSize)
{
    unsigned char count[4];
    if (!m_file.seek(0) || m_file.read(count, 4) != 4)
        throw std::runtime_error("Corrupt index: no entry count");
    m_count = little<std::int32_t>(count);
    if (m_count < 0)
        throw std::runtime_error("Corrupt index: negative entry count");
    // A count of 3 needs at least 51 bytes after the count itself. The test also bounds what a
    // caller reserves from count().
    if (std::int64_t(m_count) * kEntryHeaderSize > m_file.size() - 4)
        throw std::runtime_error("Corrupt index: more entries than the file holds");
}

void ZONextIndexReader::corrupt(const std::string &what) const
{
    throw std::runtime_error("Corrupt index: entry " + std::to_string(m_next) + " " + what);
}

ZONextIndexEntry ZONextIndexReader::next()
{
    if (atEnd())
        throw std::runtime_error("Corrupt index: read past the last entry");
    unsigned char header[kEntryHeaderSize];
    if (m_file.read(header, kEntryHeaderSize) != kEntryHeaderSize)
        corrupt("is cut short");
    ZONextIndexEntry entry;
    entry.destinationOffset = little<std::int64_t>(header);
    entry.destinationLength = little<std::int32_t>(header + 8);
    entry.scrambled = header[12] != 0;
    entry.sourceLength = little<std::int32_t>(header + 13);
    entry.sourcePosition = m_file.position();
    // Subtracting avoids a sum that could overflow, and the offset is tested first so the
    // difference is not negative. With 1,000 bytes installed, offset 900 allows length 100 but not
    // 101.
    if (entry.destinationOffset < 0 || entry.destinationLength < 0 || entry.destinationOffset > m_installedSize
        || entry.destinationLength > m_installedSize - entry.destinationOffset)
        corrupt("lies outside the installed file");
    if (entry.sourceLength < 0 || entry.sourceLength > m_file.size() - entry.sourcePosition)
        corrupt("has a source outside the index file");
    if (!m_file.seek(entry.sourcePosition + entry.sourceLength))
        corrupt("cannot be skipped");
    // Advanced last, so that corrupt() names the entry being read, counted from 0.
    ++m_next;
    return entry;
}
