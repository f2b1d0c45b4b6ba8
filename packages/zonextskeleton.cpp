#include "packages/zonextskeleton.h"

#include "packages/toolkitfile.h"

#include <zstd.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

bool isZero(const char *data, size_t size)
{
    return size > 0 && data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0;
}

} // namespace

bool decompressSkeleton(Toolkit::File &input, Toolkit::File &output, const std::string &name, std::int64_t maximumSize,
                        const std::atomic<bool> &cancel, const std::function<void(std::int64_t)> &written)
{
    const std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!stream)
        throw std::bad_alloc();
    std::vector<char> in(ZSTD_DStreamInSize());
    std::vector<char> out(ZSTD_DStreamOutSize());
    std::int64_t total = 0;
    // Non-zero until a frame has ended: an empty or cut skeleton is an error, not a short file.
    size_t lastResult = 1;
    for (;;) {
        if (cancel)
            return false;
        const std::uint32_t errorBefore = input.lastError();
        const std::int64_t got = input.read(in.data(), std::int64_t(in.size()));
        if (input.lastError() != errorBefore)
            throw std::runtime_error("Could not read " + name + ": " + input.errorText());
        if (got == 0)
            break;
        ZSTD_inBuffer source{in.data(), size_t(got), 0};
        while (source.pos < source.size) {
            ZSTD_outBuffer target{out.data(), out.size(), 0};
            lastResult = ZSTD_decompressStream(stream.get(), &target, &source);
            if (ZSTD_isError(lastResult))
                throw std::runtime_error(name + " is not a valid Zstandard stream: " + ZSTD_getErrorName(lastResult));
            if (target.pos == 0)
                continue;
            if (std::int64_t(target.pos) > maximumSize - total)
                throw std::runtime_error(name + " decompresses to more than the installed size");
            // The sample data of the skeleton is zeros that the index overwrites: such blocks
            // are left as holes instead of being written twice.
            if (isZero(out.data(), target.pos)) {
                if (!output.seek(output.position() + std::int64_t(target.pos)))
                    throw std::runtime_error("Could not write to disk");
            } else if (output.write(out.data(), std::int64_t(target.pos)) != std::int64_t(target.pos)) {
                throw std::runtime_error("Could not write to disk");
            }
            total += std::int64_t(target.pos);
            written(std::int64_t(target.pos));
        }
    }
    if (lastResult != 0)
        throw std::runtime_error(name + " is cut short");
    // A shorter file is installed as it is: the installed size only bounds the output, so
    // that a small skeleton cannot fill the disk.
    // Zeros at the end were skipped too.
    if (output.size() < output.position() && !output.resize(output.position()))
        throw std::runtime_error("Could not write to disk");
    return true;
}
