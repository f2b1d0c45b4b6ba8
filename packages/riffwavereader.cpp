/*
 * Parses a WAVE file held in a region of a shared file. The constructor walks all chunks once and
 * fills the format, loop and data fields; seekFrame and read then work from those fields. The walk
 * leaves the position at the region's end, so a caller must seek before the first read. The
 * position belongs to the shared file, so another user of that file moves it too.
 */
#include "packages/riffwavereader.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace xqj::zonext {

namespace {

std::uint16_t u16(const unsigned char *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift, because shifting a promoted int by 24 could reach the
// sign bit. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
std::uint32_t u32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

[[noreturn]] void truncated()
{
    throw std::runtime_error("Truncated RIFF chunk");
}

// Nine 32-bit fields come before the loop list, and each loop record has six.
constexpr std::int64_t kSmplHeader = 36;
constexpr std::int64_t kSmplLoop = 24;

} // namespace

RiffWaveReader::RiffWaveReader(std::shared_ptr<Toolkit::File> file, std::int64_t startOffset, std::int64_t length,
                               bool scrambled)
    : m_region{std::move(file), startOffset, length, scrambled}
{
    if (!m_region.seek(0))
        throw std::runtime_error("Failed to seek to start of Wave");
    // Bytes 4 to 7, the RIFF size, are not checked; the region's length sets the bounds instead.
    unsigned char header[12];
    if (m_region.read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0
        || std::memcmp(header + 8, "WAVE", 4) != 0)
        throw std::runtime_error("Not a RIFF WAVE file");
    readChunks();
}

void RiffWaveReader::readExactly(void *buffer, std::int64_t n)
{
    if (m_region.read(buffer, n) != n)
        truncated();
}

void RiffWaveReader::readChunks()
{
    while (!m_region.atEnd()) {
        // One to seven stray bytes after the last chunk also count as truncation.
        if (m_region.remaining() < 8)
            truncated();
        unsigned char chunk[8];
        readExactly(chunk, 8);
        // Held in 64 bits so that a size near 4 GiB stays positive in the comparison and the sum
        // below.
        const std::int64_t size = u32(chunk + 4);
        const std::int64_t bodyStart = m_region.position();
        if (size > m_region.remaining())
            truncated();
        const std::int64_t bodyEnd = bodyStart + size;

        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                throw std::runtime_error("Invalid fmt chunk");
            unsigned char fmt[16];
            readExactly(fmt, 16);
            m_formatTag = u16(fmt);
            m_channels = u16(fmt + 2);
            // Capped before the cast so that a huge rate cannot turn negative.
            m_sampleRate = std::int32_t(
                std::min<std::uint32_t>(u32(fmt + 4), std::numeric_limits<std::int32_t>::max()));
            // Whole bytes only: 24 bits give 3, and fewer than 8 bits give 0, which makes a
            // following "data" chunk fail.
            m_bytesPerSample = u16(fmt + 14) / 8;
        } else if (std::memcmp(chunk, "ZON0", 4) == 0) {
            if (size < 4)
                throw std::runtime_error("Invalid ZON0 chunk");
            unsigned char level[4];
            readExactly(level, 4);
            std::memcpy(&m_levelFactor, level, 4);
        } else if (std::memcmp(chunk, "smpl", 4) == 0) {
            if (size < kSmplHeader)
                throw std::runtime_error("Invalid smpl chunk");
            unsigned char smpl[kSmplHeader];
            readExactly(smpl, kSmplHeader);
            const std::uint32_t loops = u32(smpl + 28);
            const std::uint32_t samplerData = u32(smpl + 32);
            // A loop count of zero still leads to a loop being read when sampler data is announced
            // and the chunk goes beyond its header.
            if (loops != 0 || (samplerData != 0 && size > kSmplHeader)) {
                // Too short for one loop record: an error only if a loop was declared.
                if (size < kSmplHeader + kSmplLoop) {
                    if (loops != 0)
                        throw std::runtime_error("Invalid smpl chunk");
                } else {
                    unsigned char loop[kSmplLoop];
                    readExactly(loop, kSmplLoop);
                    // Only the first loop record is used; its start and end are at offsets 8 and
                    // 12.
                    m_loopStart = std::int32_t(u32(loop + 8));
                    m_loopEnd = std::int32_t(u32(loop + 12));
                }
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Also keeps the frame size, the divisor below, from being zero.
            if (m_channels <= 0 || m_bytesPerSample <= 0)
                throw std::runtime_error("Wave data before a valid fmt chunk");
            // An incomplete last frame is dropped: 10 bytes of 4-byte frames give 2 frames and 8
            // data bytes.
            const std::int64_t frames = size / frameBytes();
            if (frames > std::numeric_limits<std::int32_t>::max())
                throw std::runtime_error("Wave data too long");
            m_frameCount = std::int32_t(frames);
            m_dataOffset = bodyStart;
            m_dataBytes = frames * frameBytes();
            // The pad byte after odd-sized data, when the region still holds it.
            const std::int64_t next = bodyEnd + ((size & 1) && bodyEnd < m_region.length ? 1 : 0);
            if (!m_region.seek(next))
                truncated();
            continue;
        }
        // Other chunks, and the rest of a longer "fmt ", "ZON0" or "smpl", are skipped
        // without a pad byte.
        if (!m_region.seek(bodyEnd))
            truncated();
    }
}

bool RiffWaveReader::seekBytes(std::int32_t offset)
{
    // Counted from the region's start, header included, not from the sample data.
    return m_region.seek(offset);
}

bool RiffWaveReader::seekFrame(std::int32_t frame)
{
    // A frame equal to the count is allowed and means the end of the data. Offset 0 can stand for
    // "no data chunk" because a chunk body starts at 20 or later.
    if (frame < 0 || frame > m_frameCount || m_dataOffset == 0)
        return false;
    return m_region.seek(m_dataOffset + std::int64_t(frame) * frameBytes());
}

bool RiffWaveReader::isAtEnd()
{
    return m_region.atEnd();
}

std::int64_t RiffWaveReader::position()
{
    return m_region.position();
}

std::int64_t RiffWaveReader::read(void *destination, std::int64_t frames)
{
    if (m_dataOffset == 0 || frameBytes() <= 0)
        return 0;
    // After seekBytes or a seek by another user of the file, the position may lie outside the
    // sample data.
    const std::int64_t at = m_region.position() - m_dataOffset;
    if (at < 0 || at > m_dataBytes)
        return 0;
    const std::int64_t left = (m_dataBytes - at) / frameBytes();
    // A negative count asks for all remaining whole frames.
    const std::int64_t wanted = frames < 0 ? left : std::min(frames, left);
    const std::int64_t got = m_region.read(destination, wanted * frameBytes());
    return got / frameBytes();
}

} // namespace xqj::zonext
