#pragma once

#include "packages/iaudiofilereader.h"
#include "packages/sampleregion_p.h"

#include <cstdint>
#include <memory>
#include <vector>

class KLib;

namespace xqj::zonext {

namespace zize {

// The header and block table of a ZIZE file.
struct Data
{
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    float levelFactor = 1.0f;
    std::uint32_t blockCount = 0;
    std::vector<std::uint32_t> blockOffsets; // from the start of the block area
    std::uint64_t dataOffset = 0;            // the block area, from the start offset
};

} // namespace zize

// ZIZE sample files: a 32-byte header, a table of block offsets, then blocks of at most
// 1,024 frames ("zize", payload words, frames, payload), each decoded by the block codec and
// delivered as interleaved 16-bit samples.
class ZizeReader : public IAudioFileReader
{
public:
    static constexpr int kBlockFrames = 1024;
    static constexpr int kMaxPayloadBytes = 4352;
    static constexpr int kMaxBlockSamples = 2048;

    // Throws std::runtime_error: "Unexpected file type" (no "ZIZE" magic), "Truncated ZIZE
    // header", "ZIZE block table does not fit in the file", "ZIZE header does not match its
    // blocks" (more frames or samples than its blocks can hold).
    ZizeReader(std::shared_ptr<Toolkit::File> file, std::int64_t startOffset, std::int64_t length, bool scrambled);
    ~ZizeReader() override;

    bool seekBytes(std::int32_t offset) override;
    // False for a frame in no block or a block offset outside the file.
    bool seekFrame(std::int32_t frame) override;
    bool isAtEnd() override;
    std::int64_t position() override;
    // Decodes blocks from the current one on until frames frames are delivered (−1: up to the
    // header's frame count) or a block with payload size 0 ends the data; returns the frames
    // delivered. A read that ends inside a block keeps the rest of it for the next read; one
    // that met the end marker leaves the reader at it.
    // Throws std::runtime_error: "Invalid ZIZE block" (tag missing or wrong, block cut
    // short), "ZIZE block too large" (payload over 4,352 bytes or more than 2,048 samples),
    // "ZIZE block holds fewer frames than the seek skips", "decompress_audio_block() returned
    // error: <n>".
    std::int64_t read(void *destination, std::int64_t frames) override;
    std::int32_t formatTag() override { return 1; }
    std::int32_t channels() override { return std::int32_t(m_data->channels); }
    std::int32_t sampleRate() override { return std::int32_t(m_data->sampleRate); }
    std::int32_t frameCount() override { return std::int32_t(m_data->frameCount); }
    std::int32_t bytesPerSample() override { return 2; }
    std::int32_t loopStart() override { return std::int32_t(m_data->loopStart); }
    std::int32_t loopEnd() override { return std::int32_t(m_data->loopEnd); }
    float levelFactor() override { return m_data->levelFactor; }
    std::int64_t dataOffset() override { return std::int64_t(m_data->dataOffset); }

    std::shared_ptr<const zize::Data> data() const { return m_data; }

private:
    // Reads and decodes the block at the current position into m_samples; false at the end
    // of the data.
    bool decodeNextBlock();

    SampleRegion m_region;
    std::shared_ptr<const zize::Data> m_data;
    std::shared_ptr<KLib> m_klib;
    std::int32_t m_skip = 0;       // frames of the next (or the kept) block to leave out
    std::int32_t m_keptFrames = 0; // frames of the block in m_samples not yet delivered in full; 0 when none
    std::int64_t m_nextFrame = 0;  // the frame the next read delivers
    alignas(32) std::int32_t m_samples[kMaxBlockSamples];
    std::uint8_t m_payload[kMaxPayloadBytes];
};

} // namespace xqj::zonext
