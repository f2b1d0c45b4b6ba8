/*
 * Decodes one audio source from the index file and puts its raw samples into the matching
 * container of the file being rebuilt. Many of these calls run at once on pool threads. Decoding
 * and scrambling happen outside the file lock; the container is parsed under a shared lock and the
 * samples are written under an exclusive one. The cancel flag is looked at on entry and again
 * after each wait for the lock.
 */
#include "packages/zonextentry.h"

#include "packages/audiofile.h"
#include "packages/samplescrambling.h"
#include "packages/toolkitfile.h"

#include <memory>

using namespace xqj::zonext;

namespace {

// The sample container in the temporary file: where its data begins and what it holds.
struct Container
{
    std::int64_t dataOffset = 0;
    std::int32_t channels = 0;
    std::int32_t bytesPerSample = 0;
    std::int64_t dataBytes = 0;
};

} // namespace

std::int64_t uncompressEntry(const ZONextIndexEntry &entry, ZONextRebuildState &state)
{
    const auto cancelled = [&] { return state.cancel && state.cancel->load(); };
    if (cancelled())
        return 0;

    auto input = std::make_shared<Toolkit::File>(state.indexPath, Toolkit::File::Read);
    if (!input->isOpen()) {
        state.record(QStringLiteral("Could not create input file: ") + QString::fromStdString(input->errorText()));
        return -1;
    }
    // The decoder reads the source in small pieces: have all of it read ahead at once.
    input->prefetch(entry.sourcePosition, entry.sourceLength);
    AudioFile source = openAudioFile(input, entry.sourcePosition, entry.sourceLength, entry.scrambled);
    // Gives up this function's share of the handle, so that it does not keep the index file open
    // past the reset of source below.
    input.reset();
    IAudioFileReader *reader = source.reader.get();
    const std::int64_t frames = reader ? reader->frameCount() : 0;
    // Bytes of decoded audio: 1,000 frames of 2 bytes in 2 channels make 4,000. No reader or no
    // frames gives 0, which keeps a successful return apart from the 0 for a cancel.
    const std::int64_t size = reader ? frames * reader->bytesPerSample() * reader->channels() : 0;
    if (size < 1) {
        state.record(QStringLiteral("Could not create input source"));
        return -1;
    }

    Container container;
    {
        // Declared first in the block, so it is released last, after the container's reader and
        // file handle are gone. The numbers needed later are copied out for the same reason.
        std::shared_lock lock(state.fileLock);
        if (cancelled())
            return 0;
        auto output = std::make_shared<Toolkit::File>(state.temporaryPath,
                                                      Toolkit::File::Read | Toolkit::File::RandomAccess);
        if (!output->isOpen()) {
            state.record(QStringLiteral("Could not open output file for reading: ")
                         + QString::fromStdString(output->errorText()));
            return -1;
        }
        const AudioFile destination = openAudioFile(output, entry.destinationOffset, entry.destinationLength,
                                                    entry.scrambled);
        if (!destination.reader) {
            state.record(QStringLiteral("Improper data encountered in source file (1)"));
            return -1;
        }
        container.dataOffset = destination.reader->dataOffset();
        container.channels = destination.reader->channels();
        container.bytesPerSample = destination.reader->bytesPerSample();
        container.dataBytes = std::int64_t(destination.reader->frameCount()) * container.channels
            * container.bytesPerSample;
    }
    // Samples at offset 0 would be written over the container's own beginning.
    if (container.dataOffset == 0) {
        state.record(QStringLiteral("Improper data encountered in source file (2)"));
        return -1;
    }
    // Frames are copied as raw bytes with no conversion, so both formats have to agree.
    if (container.channels != reader->channels() || container.bytesPerSample != reader->bytesPerSample()) {
        state.record(QStringLiteral("Sample format of the source differs from its destination"));
        return -1;
    }
    // A shorter source is accepted; the rest of the container's data then stays as it was in the
    // temporary file.
    if (size > container.dataBytes) {
        state.record(QStringLiteral("Source does not fit its destination"));
        return -1;
    }

    // The whole decoded source sits in memory, once per running task, so that the exclusive lock
    // covers just the write.
    const std::unique_ptr<char[]> buffer(new char[size_t(size)]);
    if (source.readFrames(buffer.get(), 0, frames) != frames) {
        state.record(QStringLiteral("Source ended before all of its frames were read"));
        return -1;
    }
    // Ends the reader before the wait for the lock; the reader pointer must not be used from here
    // on.
    source = AudioFile();
    // The position handed over counts from the container's start and leaves out destinationOffset.
    if (entry.scrambled)
        scrambleSampleBytes(std::uint64_t(container.dataOffset), buffer.get(), std::uint64_t(size));

    std::unique_lock lock(state.fileLock);
    if (cancelled())
        return 0;
    Toolkit::File output(state.temporaryPath, Toolkit::File::Read | Toolkit::File::Write);
    if (!output.isOpen()) {
        state.record(QStringLiteral("Could not open output file for read/write: ")
                     + QString::fromStdString(output.errorText()));
        return -1;
    }
    // A container at 4,096 with its data at 44 is written from 4,140. The close is part of the
    // test because a write error may first show there.
    if (!output.seek(entry.destinationOffset + container.dataOffset) || output.write(buffer.get(), size) != size
        || !output.close()) {
        state.record(QStringLiteral("Could not write to disk"));
        return -1;
    }
    return size;
}
