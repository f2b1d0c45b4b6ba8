// ZIZE sample files are outside input: any bytes open with a clean error or give a reader
// whose seeks and reads stay inside their buffers and end. The first byte asks for the
// scrambled form and picks a frame to seek to; the rest is the file.
#include "packages/audiofile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

using namespace xqj::zonext;

namespace {

// Reads what the header announces in pieces of up to 1,024 frames, each into a buffer of
// exactly its size.
void readInPieces(IAudioFileReader &reader)
{
    const std::int64_t frameBytes = std::int64_t(reader.channels()) * reader.bytesPerSample();
    const std::int64_t total = reader.frameCount();
    if (frameBytes <= 0 || total <= 0)
        return;
    for (std::int64_t done = 0; done < total;) {
        const std::int64_t n = std::min<std::int64_t>(1024, total - done);
        std::vector<char> piece(std::size_t(n * frameBytes));
        const std::int64_t got = reader.read(piece.data(), n);
        if (got < 0 || got > n)
            std::abort();
        if (got < n)
            break;
        done += n;
    }
}

// What a rebuild does: the whole file from frame 0 into one buffer of the announced size (the
// reader keeps the header's counts within what its blocks can hold).
void readWhole(AudioFile &audio)
{
    IAudioFileReader &reader = *audio.reader;
    const std::int64_t size = std::int64_t(reader.frameCount()) * reader.channels() * reader.bytesPerSample();
    if (size <= 0)
        return;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    const std::int64_t got = audio.readFrames(buffer.data(), 0, reader.frameCount());
    if (got < 0 || got > reader.frameCount())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (size < 1)
        return 0;
    const bool scrambled = data[0] & 1;
    const int seekTo = (data[0] >> 1) * 97;
    const QString path = dir.filePath(QStringLiteral("sample.zize"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();
    try {
        AudioFile audio = openAudioFileAt(path, 0, -1, scrambled);
        if (!audio.reader)
            return 0;
        readWhole(audio);
        if (audio.reader->seekFrame(seekTo))
            readInPieces(*audio.reader);
    } catch (const std::exception &) {}
    return 0;
}
