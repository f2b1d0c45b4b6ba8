// ZIZE sample files are outside input: any bytes open with a clean error or give a reader
// whose seeks and reads stay inside their buffers and end. The first byte asks for the
// scrambled form and picks a frame to seek to; the rest is the file.
#include "packages/audiofile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

using namespace xqj::zonext;

namespace {

// Reads to the end in pieces of 1,024 frames, each into a buffer of exactly its size.
void readToEnd(IAudioFileReader &reader)
{
    const std::int64_t frameBytes = std::int64_t(reader.channels()) * reader.bytesPerSample();
    if (frameBytes <= 0)
        return;
    std::vector<char> piece(std::size_t(1024 * frameBytes));
    // The header's frame count is bounded by the block table, so this ends.
    for (std::int64_t total = 0; total <= reader.frameCount(); total += 1024) {
        const std::int64_t got = reader.read(piece.data(), 1024);
        if (got < 0 || got > 1024)
            std::abort();
        if (got < 1024)
            break;
    }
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
        readToEnd(*audio.reader);
        if (audio.reader->seekFrame(seekTo))
            readToEnd(*audio.reader);
    } catch (const std::exception &) {
    }
    return 0;
}
