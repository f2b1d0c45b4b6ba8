#pragma once

#include "packages/iaudiofilereader.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace Toolkit {
class File;
}

namespace xqj::zonext {

// One sample file inside a larger file, with the reader its first four bytes chose.
struct AudioFile
{
    enum Format { RiffWave = 0, Flac = 1, Zize = 2, Unknown = -1 };

    std::int64_t startOffset = 0;
    std::int64_t length = 0;
    int format = Unknown;
    bool scrambled = false;
    std::unique_ptr<IAudioFileReader> reader; // none when the format was not recognised

    // seekFrame(firstFrame), then read(destination, count); count −1 reads to the end. The
    // number of frames delivered; 0 without a reader or when the seek failed.
    std::int64_t readFrames(void *destination, std::int32_t firstFrame, std::int64_t count);
};

// Chooses the reader by the first four bytes ("RIFF", "fLaC", "ZIZE"; unscrambled first when
// scrambled): any other bytes, or fewer than four, give an AudioFile without a reader. length
// −1 means up to the end of the file. Throws std::runtime_error for a region that does not
// lie inside the file, and the reader's own errors.
AudioFile openAudioFile(std::shared_ptr<Toolkit::File> file, std::int64_t startOffset, std::int64_t length,
                        bool scrambled);

// Opens the file for reading with the random-access hint and calls openAudioFile. Throws
// std::runtime_error "Could not open <path>: <system message>" when it cannot be opened.
AudioFile openAudioFileAt(const QString &path, std::int64_t startOffset, std::int64_t length, bool scrambled);

} // namespace xqj::zonext
