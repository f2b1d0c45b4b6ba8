// ZONext index files are outside input: any bytes give decoded entries or a clean error, and
// nothing is written outside the sample containers of the file being rebuilt.
#include "packages/toolkitfile.h"
#include "packages/zonextentry.h"
#include "packages/zonextindex.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

void put(QByteArray &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

QByteArray wave(int channels, int bits, int frames)
{
    QByteArray body("WAVEfmt ");
    put(body, 16, 4);
    put(body, 1, 2);
    put(body, std::uint32_t(channels), 2);
    put(body, 44100, 4);
    put(body, std::uint32_t(44100 * channels * bits / 8), 4);
    put(body, std::uint32_t(channels * bits / 8), 2);
    put(body, std::uint32_t(bits), 2);
    body.append("data");
    put(body, std::uint32_t(frames * channels * bits / 8), 4);
    body.append(QByteArray(frames * channels * bits / 8, '\0'));
    QByteArray riff("RIFF");
    put(riff, std::uint32_t(body.size()), 4);
    return riff + body;
}

// 64 bytes of header, a 16-bit stereo container of 256 frames at 64 and a 24-bit mono
// container of 100 frames after it (the seeds in corpus/ point at them).
QByteArray skeleton()
{
    return QByteArray(64, '\0') + wave(2, 16, 256) + wave(1, 24, 100) + QByteArray(16, '\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QByteArray base = skeleton();
    const QString indexPath = dir.filePath(QStringLiteral("index.y"));
    const QString outputPath = dir.filePath(QStringLiteral("__xqkainstalltmp"));
    {
        QFile index(indexPath);
        QFile output(outputPath);
        if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !output.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        index.write(reinterpret_cast<const char *>(data), qint64(size));
        output.write(base);
    }
    Toolkit::File index(indexPath, Toolkit::File::Read);
    ZONextRebuildState state;
    state.indexPath = indexPath;
    state.temporaryPath = outputPath;
    std::atomic<bool> cancel{false};
    state.cancel = &cancel;
    try {
        ZONextIndexReader reader(index, base.size());
        for (int n = 0; n < 8 && !reader.atEnd(); ++n) {
            const ZONextIndexEntry entry = reader.next();
            try {
                uncompressEntry(entry, state);
            } catch (const std::exception &) {}
        }
    } catch (const std::exception &) {}
    // Writes stay inside the file: it never grows.
    if (QFileInfo(outputPath).size() != base.size())
        std::abort();
    return 0;
}
