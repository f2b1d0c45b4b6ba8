/*
 * Opens a sample stored as a region of a larger file and picks a decoder for it from its first
 * four bytes. The path-based opener hands its file to openAudioFile, which settles and checks the
 * region, reads the signature and passes file and region on to the matching reader. Frames are
 * then fetched through readFrames, which seeks before it reads.
 */
#include "packages/audiofile.h"

#include "packages/flacreader.h"
#include "packages/riffwavereader.h"
#include "packages/samplescrambling.h"
#include "packages/toolkitfile.h"
#include "packages/zizereader.h"

#include <cstring>
#include <stdexcept>

namespace xqj::zonext {

std::int64_t AudioFile::readFrames(void *destination, std::int32_t firstFrame, std::int64_t count)
{
    if (!reader || !reader->seekFrame(firstFrame))
        return 0;
    // Folds every negative count into −1, so the reader sees a single value for "to the end".
    return reader->read(destination, count < 0 ? -1 : count);
}

AudioFile openAudioFile(std::shared_ptr<Toolkit::File> file, std::int64_t startOffset, std::int64_t length,
                        bool scrambled)
{
    AudioFile audio;
    audio.startOffset = startOffset;
    audio.scrambled = scrambled;
    if (length == -1)
        length = file->size() - startOffset;
    audio.length = length;
    // Compares by subtraction, so offset plus length cannot overflow. With a 1000-byte file and
    // offset 900, a length of 200 exceeds the remaining 100 and throws.
    if (startOffset < 0 || length < 0 || startOffset > file->size() || length > file->size() - startOffset)
        throw std::runtime_error("Sample data lies outside its file");
    if (!file->seek(startOffset))
        return audio;
    unsigned char magic[4];
    if (length < 4 || file->read(magic, 4) != 4)
        return audio;
    // Only this local copy is unscrambled; the reader gets the region's original start and the
    // flag.
    if (scrambled)
        scrambleSampleBytes(0, magic, 4);
    if (std::memcmp(magic, "RIFF", 4) == 0) {
        audio.format = AudioFile::RiffWave;
        audio.reader = std::make_unique<RiffWaveReader>(std::move(file), startOffset, length, scrambled);
    } else if (std::memcmp(magic, "ZIZE", 4) == 0) {
        audio.format = AudioFile::Zize;
        audio.reader = std::make_unique<ZizeReader>(std::move(file), startOffset, length, scrambled);
    } else if (std::memcmp(magic, "fLaC", 4) == 0) {
        audio.format = AudioFile::Flac;
        audio.reader = std::make_unique<FlacReader>(std::move(file), startOffset, length, scrambled);
    }
    return audio;
}

AudioFile openAudioFileAt(const QString &path, std::int64_t startOffset, std::int64_t length, bool scrambled)
{
    auto file = std::make_shared<Toolkit::File>(path, Toolkit::File::Read | Toolkit::File::RandomAccess);
    if (!file->isOpen())
        throw std::runtime_error("Could not open " + path.toStdString() + ": " + file->errorText());
    return openAudioFile(std::move(file), startOffset, length, scrambled);
}

} // namespace xqj::zonext
