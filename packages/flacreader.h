#pragma once

#include "packages/iaudiofilereader.h"

#include <memory>
#include <string>

namespace Toolkit {
class File;
}

namespace xqj::zonext {

// FLAC sample files through libFLAC++: 16-bit streams are delivered as 16-bit samples, 24-bit
// streams as packed 3-byte samples; other bit depths are refused when the file is opened.
// The level factor comes from an APPLICATION metadata block "ZON0".
class FlacReader : public IAudioFileReader
{
public:
    // Throws std::runtime_error "Error reading metadata" (also for a stream without
    // STREAMINFO or longer than 2^31 − 1 frames) or "Unsupported FLAC sample width: <n> bits".
    FlacReader(std::shared_ptr<Toolkit::File> file, std::int64_t startOffset, std::int64_t length, bool scrambled);
    ~FlacReader() override;

    bool seekBytes(std::int32_t offset) override;
    bool seekFrame(std::int32_t frame) override;
    bool isAtEnd() override;
    std::int64_t position() override;
    // Decodes from the stream's first frame (whatever seekFrame said) until frames (−1: all)
    // frames were delivered or the stream ended; a decoding error ends it early.
    std::int64_t read(void *destination, std::int64_t frames) override;
    std::int32_t formatTag() override { return 0; }
    std::int32_t channels() override;
    std::int32_t sampleRate() override;
    std::int32_t frameCount() override;
    std::int32_t bytesPerSample() override;
    std::int32_t loopStart() override { return 0; }
    std::int32_t loopEnd() override { return 0; }
    float levelFactor() override;
    std::int64_t dataOffset() override { return 0; }

    // The decoder's text for the error that stopped it; empty when none occurred.
    std::string errorText() const;

private:
    class Decoder;
    std::unique_ptr<Decoder> m_decoder;
};

} // namespace xqj::zonext
