#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The storage device descriptor that Windows returns for a storage property query
// (STORAGE_DEVICE_DESCRIPTOR), parsed from its bytes. Kept as pure functions so that device
// identifications from that format can be read and tested anywhere.
//
// Layout (little-endian 32-bit fields): version at 0 (at least 40 for a usable descriptor),
// size at 4 (the bytes the full descriptor needs), offsets of vendor id at 12, product id at 16,
// product revision at 20 and serial number at 24 (each counted from the start, 0 for none,
// each pointing at a zero-terminated text), bus type at 28.
namespace platform {

inline constexpr quint32 storageBusTypeUsb = 7;

struct StorageDescriptor
{
    quint32 busType = 0;
    QByteArray vendorId;
    QByteArray productId;
    QByteArray productRevision;
    QByteArray serialNumber; // decoded by normalizeDescriptorString
};

struct StorageDescriptorParse
{
    enum Status {
        Ok,
        Unusable,  // shorter than the fixed part, or version below 40
        Truncated, // the size field asks for more bytes than the buffer holds
    };
    Status status = Unusable;
    quint32 requiredSize = 0;     // the size field, when the fixed part was there
    StorageDescriptor descriptor; // filled only for Ok
};

// Parses a descriptor. swapSerialPairs: the serial number comes with its bytes swapped in
// pairs (systems older than Windows 8). Texts whose offset lies outside the buffer are empty;
// a text without terminating zero ends at the end of the buffer.
StorageDescriptorParse parseStorageDescriptor(QByteArrayView buffer, bool swapSerialPairs);

// The serial number text at offset, decoded: as hexadecimal digits (two per character, blanks
// counting as 0) when all of it is, else the printable text itself (empty when a character is
// not printable); then, with swapPairs, the bytes of every pair exchanged (an odd last
// character is dropped); then trimmed, unless it is only white space.
QByteArray normalizeDescriptorString(QByteArrayView descriptor, qint64 offset, bool swapPairs);

} // namespace platform
