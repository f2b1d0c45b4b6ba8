/*
 * Reads a ZIZE region of a file: the constructor checks the header and block table once, and later
 * calls decode blocks on demand and deliver them as 16-bit samples. read() asks decodeNextBlock()
 * for a block whenever none is kept, and that call leaves 32-bit samples in m_samples for read()
 * to convert. m_skip and m_keptFrames tie the calls together by marking how much of the kept block
 * is already used. A seek drops the kept block, so the next read() starts at a block header.
 */
#include "packages/zizereader.h"

#include "packages/zizecodec.h"
#include "vectormath/klib.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace xqj::zonext {

namespace {

// Widens each byte before shifting, since a byte of 0x80 or more shifted by 24 would overflow int.
// Bytes 00 04 00 00 give 1,024.
std::uint32_t u32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Keeps the low 12 bits of a little-endian 16-bit word, so the result is 0 to 4,095: bytes 34 F2
// make 0xF234 and give 0x234.
int low12(const unsigned char *p)
{
    return (p[0] | (p[1] << 8)) & 0xfff;
}

constexpr std::uint32_t kNoLoop = 0xffffffffu;

} // namespace

ZizeReader::ZizeReader(std::shared_ptr<Toolkit::File> file, std::int64_t startOffset, std::int64_t length,
                       bool scrambled)
    : m_region{std::move(file), startOffset, length, scrambled}
    , m_klib(KLib::getInstance())
{
    if (!m_klib)
        throw std::bad_alloc();
    unsigned char magic[4];
    if (!m_region.seek(0) || m_region.read(magic, 4) != 4 || std::memcmp(magic, "ZIZE", 4) != 0)
        throw std::runtime_error("Unexpected file type");

    unsigned char header[28];
    if (m_region.read(header, 28) != 28)
        throw std::runtime_error("Truncated ZIZE header");
    auto data = std::make_shared<zize::Data>();
    data->channels = u32(header);
    data->sampleRate = u32(header + 4);
    data->frameCount = u32(header + 8);
    data->loopStart = u32(header + 12);
    data->loopEnd = u32(header + 16);
    std::memcpy(&data->levelFactor, header + 20, 4);
    data->blockCount = u32(header + 24);
    // Loop fields that are both all ones become 0 and 0; if only one is, both stay as read.
    if (data->loopStart == kNoLoop && data->loopEnd == kNoLoop) {
        data->loopStart = 0;
        data->loopEnd = 0;
    }

    // Checked before anything is allocated for it: the count comes from the file.
    const std::int64_t tableBytes = std::int64_t(data->blockCount) * 4;
    if (tableBytes > m_region.remaining())
        throw std::runtime_error("ZIZE block table does not fit in the file");
    data->blockOffsets.resize(data->blockCount);
    static_assert(std::endian::native == std::endian::little, "the block table is read as it is stored");
    if (m_region.read(data->blockOffsets.data(), tableBytes) != tableBytes)
        throw std::runtime_error("ZIZE block table does not fit in the file");
    // With three blocks this is 4 + 28 + 12 = 44, the base that seekFrame() adds to a table entry.
    data->dataOffset = std::uint64_t(m_region.position());
    // Callers size their buffers by frameCount × channels: no more than the blocks can hold.
    if (data->frameCount > 0
        && (data->channels == 0 || data->channels > std::uint32_t(kMaxBlockSamples)
            || std::uint64_t(data->frameCount) > std::uint64_t(data->blockCount) * kBlockFrames
            || std::uint64_t(data->frameCount) * data->channels > std::uint64_t(data->blockCount) * kMaxBlockSamples))
        throw std::runtime_error("ZIZE header does not match its blocks");
    m_data = std::move(data);
}

ZizeReader::~ZizeReader() = default;

bool ZizeReader::seekBytes(std::int32_t offset)
{
    m_keptFrames = 0;
    m_skip = 0;
    return m_region.seek(offset);
}

// Finds the block by division, which counts on the blocks before it holding 1,024 frames each.
// Frame 2,500 is in block 2, and the next read() leaves out the first 452 frames of it.
bool ZizeReader::seekFrame(std::int32_t frame)
{
    if (frame < 0)
        return false;
    const std::uint32_t block = std::uint32_t(frame) / kBlockFrames;
    if (block >= m_data->blockCount)
        return false;
    const std::uint64_t offset = std::uint64_t(m_data->blockOffsets[block]) + m_data->dataOffset;
    if (offset > std::uint64_t(m_region.length) || !m_region.seek(std::int64_t(offset)))
        return false;
    m_keptFrames = 0;
    m_skip = frame % kBlockFrames;
    m_nextFrame = frame;
    return true;
}

// Looks at the stored bytes alone: frames of the kept block that are still undelivered do not
// count.
bool ZizeReader::isAtEnd()
{
    return m_region.atEnd();
}

std::int64_t ZizeReader::position()
{
    return m_region.position();
}

bool ZizeReader::decodeNextBlock()
{
    unsigned char header[8];
    const std::int64_t got = m_region.read(header, 8);
    if (got < 8 || std::memcmp(header, "zize", 4) != 0)
        throw std::runtime_error("Invalid ZIZE block");
    const int words = low12(header + 4);
    if (words == 0) {
        // Stay at the end marker: every later read ends there too.
        m_region.seek(m_region.position() - 8);
        return false;
    }
    const int frames = low12(header + 6);
    const int bytes = 2 * words;
    // Stereo reaches the sample limit at 1,024 frames, mono at 2,048. The limits are the sizes of
    // m_payload and m_samples, so they are tested before either is filled.
    const std::int64_t samples = std::int64_t(frames) * channels();
    if (bytes > kMaxPayloadBytes || samples > kMaxBlockSamples)
        throw std::runtime_error("ZIZE block too large");
    // Equality passes: read() then takes 0 frames from this block, clears the skip and goes on to
    // the next one.
    if (frames < m_skip)
        throw std::runtime_error("ZIZE block holds fewer frames than the seek skips");
    if (m_region.read(m_payload, bytes) != bytes)
        throw std::runtime_error("Invalid ZIZE block");
    if (const int error = zize::decompress_audio_block(m_samples, frames, channels(), m_payload, bytes))
        throw std::runtime_error("decompress_audio_block() returned error: " + std::to_string(error));
    // Set last, so a block that throws is not taken as kept.
    m_keptFrames = frames;
    return true;
}

std::int64_t ZizeReader::read(void *destination, std::int64_t frames)
{
    if (frames < 0)
        frames = std::max<std::int64_t>(0, std::int64_t(m_data->frameCount) - m_nextFrame);
    auto *out = static_cast<std::int16_t *>(destination);
    const std::int64_t channels = this->channels();
    std::int64_t remaining = frames;
    while (remaining > 0) {
        if (m_keptFrames == 0) {
            if (!decodeNextBlock())
                break;
            if (m_keptFrames == 0) // a block without frames
                continue;
        }
        // In stereo after seekFrame(2500), a read of 1,000 frames takes 1,024 − 452 = 572 from the
        // first full block and 428 from the next, whose other 596 stay kept.
        const std::int64_t n = std::min<std::int64_t>(m_keptFrames - m_skip, remaining);
        m_klib->convertInt32ToInt16(out, m_samples + std::int64_t(m_skip) * channels, int(n * channels));
        out += n * channels;
        remaining -= n;
        m_skip += std::int32_t(n);
        m_nextFrame += n;
        if (m_skip == m_keptFrames) {
            m_skip = 0;
            m_keptFrames = 0;
        }
    }
    return frames - remaining;
}

} // namespace xqj::zonext
