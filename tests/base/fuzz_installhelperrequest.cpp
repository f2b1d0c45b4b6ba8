// Requests to the install helper come from another process: any bytes give a request, a
// request to wait for, or a refusal, and a request read back encodes to the bytes it came from.
#include "base/installhelperprotocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const installhelper::Decoded decoded = installhelper::decodeRequest(bytes.sliced(offset));
        if (decoded.status != installhelper::DecodeStatus::Complete)
            break;
        if (decoded.size <= 0 || decoded.size > bytes.size() - offset)
            std::abort();
        if (installhelper::encodeRequest(decoded.request) != bytes.sliced(offset, decoded.size))
            std::abort();
        offset += decoded.size;
    }
    return 0;
}
