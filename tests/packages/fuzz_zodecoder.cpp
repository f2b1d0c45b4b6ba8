// Stored ZO files are outside input: any bytes decode or fail with a result, never overrun a
// buffer, and a decoded file never grows past its "installedSize". The first byte picks what
// the rest is: 0 the stored bytes themselves, 1 a zstd stream (scrambled here), 2 a FLAC
// stream (compressed and scrambled here), so that the fuzzer reaches every layer.
#include "base/scrambletable.h"
#include "packages/zodecompressor.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (size < 1)
        return 0;
    const int mode = data[0] % 3;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (mode == 2) {
        std::vector<uint8_t> compressed(ZSTD_compressBound(bytes.size()));
        const size_t n = ZSTD_compress(compressed.data(), compressed.size(), bytes.data(), bytes.size(), 1);
        if (ZSTD_isError(n))
            return 0;
        compressed.resize(n);
        bytes.swap(compressed);
    }
    if (mode >= 1)
        scramble::scramble(0, bytes.data(), bytes.size());

    const QString stored = dir.filePath(QStringLiteral("stored.zst"));
    const QString output = dir.filePath(QStringLiteral("installed"));
    // A fresh output file each time: truncating one that has data makes ext4 flush it.
    QFile::remove(output);
    QFile file(stored);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    file.close();

    constexpr std::int64_t kInstalledSize = 100000;
    const ZoDecodeResult result = ZoDecompressor::decodeFile(
        QFile::encodeName(stored).toStdString(), QFile::encodeName(output).toStdString(), kInstalledSize, {});
    if (result.status == ZoDecodeResult::Status::Decoded && QFileInfo(output).size() != kInstalledSize)
        std::abort();
    if (result.status == ZoDecodeResult::Status::Failed && result.error.empty())
        std::abort();
    return 0;
}
