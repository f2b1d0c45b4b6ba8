// Requests to the install helper come from another process: any bytes give a request, a
// request to wait for, or a refusal, and a request read back encodes to the bytes it came from.
// Read as they arrive, in pieces, the same bytes give the same requests.
#include "base/installhelperprotocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    installhelper::RequestReader reader;
    qsizetype fed = 0;
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const installhelper::Decoded decoded = installhelper::decodeRequest(bytes.sliced(offset));
        // The reader, given the bytes in pieces whose sizes the bytes themselves pick.
        installhelper::Decoded read;
        for (;;) {
            read = reader.next();
            if (read.status != installhelper::DecodeStatus::Incomplete || fed == bytes.size())
                break;
            const qsizetype piece = qMin<qsizetype>(bytes.size() - fed, 1 + (uint8_t(bytes[fed]) % 7));
            reader.append(bytes.sliced(fed, piece));
            fed += piece;
        }
        if (read.status != decoded.status || read.size != decoded.size || read.request != decoded.request)
            std::abort();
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
