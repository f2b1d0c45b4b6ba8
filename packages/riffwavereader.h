#pragma once

#include "packages/iaudiofilereader.h"
#include "packages/sampleregion_p.h"

#include <memory>

namespace Toolkit {
class File;
}

namespace xqj::zonext {

// RIFF/WAVE sample files: the "fmt ", "ZON0", "smpl" and "data" chunks, the stored sample
// bytes delivered as they are. Chunks are read inside the region only; a chunk that does not
// fit, a "fmt " or "smpl" chunk too short for its fields, and "data" before a usable "fmt "
// are refused.
class RiffWaveReader : public IAudioFileReader
{
public:
    // Throws std::runtime_error: "Failed to seek to start of Wave", "Not a RIFF WAVE file",
    // "Truncated RIFF chunk", "Invalid fmt chunk", "Invalid ZON0 chunk", "Invalid smpl chunk",
    // "Wave data before a valid fmt chunk", "Wave data too long".
    RiffWaveReader(std::shared_ptr<Toolkit::File> file, std::int64_t startOffset, std::int64_t length, bool scrambled);

    bool seekBytes(std::int32_t offset) override;
    bool seekFrame(std::int32_t frame) override;
    bool isAtEnd() override;
    std::int64_t position() override;
    std::int64_t read(void *destination, std::int64_t frames) override;
    std::int32_t formatTag() override { return m_formatTag; }
    std::int32_t channels() override { return m_channels; }
    std::int32_t sampleRate() override { return m_sampleRate; }
    std::int32_t frameCount() override { return m_frameCount; }
    std::int32_t bytesPerSample() override { return m_bytesPerSample; }
    std::int32_t loopStart() override { return m_loopStart; }
    std::int32_t loopEnd() override { return m_loopEnd; }
    float levelFactor() override { return m_levelFactor; }
    std::int64_t dataOffset() override { return m_dataOffset; }

private:
    void readChunks();
    void readExactly(void *buffer, std::int64_t n);
    std::int64_t frameBytes() const { return std::int64_t(m_bytesPerSample) * m_channels; }

    SampleRegion m_region;
    std::int32_t m_formatTag = 0;
    std::int32_t m_channels = 0;
    std::int32_t m_sampleRate = 0;
    std::int32_t m_frameCount = 0;
    std::int32_t m_bytesPerSample = 0;
    std::int32_t m_loopStart = 0;
    std::int32_t m_loopEnd = 0;
    float m_levelFactor = 1.0f;
    std::int64_t m_dataOffset = 0;
    std::int64_t m_dataBytes = 0;
};

} // namespace xqj::zonext
