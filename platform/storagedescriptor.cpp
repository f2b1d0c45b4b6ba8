#include "platform/storagedescriptor.h"

#include <QtEndian>

namespace platform {
namespace {

constexpr qsizetype fixedPartSize = 32;
constexpr quint32 minimumVersion = 40;

// The C locale's classes, independent of the process locale.
bool isPrintable(uchar c)
{
    return c >= 0x20 && c <= 0x7e;
}
bool isWhiteSpace(uchar c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

quint32 field(QByteArrayView buffer, qsizetype at)
{
    return qFromLittleEndian<quint32>(buffer.data() + at);
}

// The zero-terminated text at offset; it ends at the end of the buffer when no zero comes.
QByteArrayView textAt(QByteArrayView buffer, qint64 offset)
{
    if (offset <= 0 || offset >= buffer.size())
        return {};
    QByteArrayView text = buffer.sliced(offset);
    const qsizetype end = text.indexOf('\0');
    return end < 0 ? text : text.first(end);
}

} // namespace

QByteArray normalizeDescriptorString(QByteArrayView descriptor, qint64 offset, bool swapPairs)
{
    const QByteArrayView text = textAt(descriptor, offset);
    if (text.isEmpty())
        return {};

    // Some devices report the serial number as hexadecimal digits, two per character.
    QByteArray out;
    bool hexadecimal = true;
    int high = -1;
    for (const char ch : text) {
        const uchar c = uchar(ch) >= 'A' && uchar(ch) <= 'Z' ? uchar(ch) + ('a' - 'A') : uchar(ch);
        int digit;
        if (isWhiteSpace(c))
            digit = 0;
        else if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else {
            hexadecimal = false;
            break;
        }
        if (high < 0) {
            high = digit;
            continue;
        }
        const uchar byte = uchar((high << 4) | digit);
        high = -1;
        if (byte != 0 && !isPrintable(byte)) {
            hexadecimal = false;
            break;
        }
        out += char(byte);
    }
    if (hexadecimal) {
        // A decoded zero ends the text.
        const qsizetype zero = out.indexOf('\0');
        if (zero >= 0)
            out.truncate(zero);
    } else {
        out.clear();
        for (const char ch : text) {
            if (!isPrintable(uchar(ch)))
                return {};
            out += ch;
        }
    }

    if (swapPairs && !out.isEmpty()) {
        // An odd last character would be swapped with the terminating zero: it is dropped.
        if (out.size() % 2 != 0)
            out.chop(1);
        for (qsizetype i = 0; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
    }

    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && isWhiteSpace(uchar(out[begin])))
        ++begin;
    if (begin == end)
        return out; // only white space: left as it is
    while (end > begin && isWhiteSpace(uchar(out[end - 1])))
        --end;
    return out.sliced(begin, end - begin);
}

StorageDescriptorParse parseStorageDescriptor(QByteArrayView buffer, bool swapSerialPairs)
{
    StorageDescriptorParse result;
    if (buffer.size() < fixedPartSize || field(buffer, 0) < minimumVersion)
        return result;
    result.requiredSize = field(buffer, 4);
    if (result.requiredSize > quint64(buffer.size())) {
        result.status = StorageDescriptorParse::Truncated;
        return result;
    }
    StorageDescriptor &d = result.descriptor;
    d.vendorId = textAt(buffer, field(buffer, 12)).toByteArray();
    d.productId = textAt(buffer, field(buffer, 16)).toByteArray();
    d.productRevision = textAt(buffer, field(buffer, 20)).toByteArray();
    d.serialNumber = normalizeDescriptorString(buffer, field(buffer, 24), swapSerialPairs);
    d.busType = field(buffer, 28);
    result.status = StorageDescriptorParse::Ok;
    return result;
}

} // namespace platform
