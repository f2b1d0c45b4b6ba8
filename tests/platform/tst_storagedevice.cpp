/*
 * Checks how raw storage descriptors are decoded and how a block device number leads to the disk
 * behind it. descriptor() lays out a buffer, some rows damage or shorten it, and the parser has to
 * return the right texts or none. The disk lookups run on a fixture tree in place of sysfs, apart
 * from the path lookups, which use the live system. A function ending in _data runs before its
 * partner, whose QFETCH names and types have to match the columns.
 */
#include "platform/storagedescriptor.h"
#include "platform/storagedevice.h"
#include "tests/support/testsupport.h"

#include <QTest>
#include <QtEndian>

using platform::StorageDescriptorParse;

namespace {

// A descriptor as Windows returns it: the 40-byte fixed part, then the texts, each
// zero-terminated. A null text gets offset 0.
QByteArray descriptor(const QList<QByteArray> &texts, quint32 busType = 11, quint32 version = 40)
{
    // The texts' offsets go to bytes 12, 16, 20 and 24, in the order vendor, product, revision,
    // serial number. For {"V", "P", "R", "S"} they are 40, 42, 44 and 46, and the total size
    // written at byte 4 is 48.
    QByteArray d(40, '\0');
    for (qsizetype i = 0; i < texts.size() && i < 4; ++i) {
        // Only a null text is skipped. An empty one that is not null still gets an offset, which
        // points at its terminating zero; the "empty" serial number row relies on that.
        if (texts[i].isNull())
            continue;
        // The size before the append is where the text will begin. d.data() is fetched anew in
        // each round because appending may move the buffer.
        qToLittleEndian<quint32>(quint32(d.size()), d.data() + 12 + 4 * i);
        d += texts[i];
        d += '\0';
    }
    qToLittleEndian<quint32>(version, d.data());
    qToLittleEndian<quint32>(quint32(d.size()), d.data() + 4);
    qToLittleEndian<quint32>(busType, d.data() + 28);
    return d;
}

QString sysfs()
{
    return testsupport::dataFile("sysfs");
}

} // namespace

class tst_StorageDevice : public QObject
{
    Q_OBJECT
private slots:
    void serialNumbers_data();
    void serialNumbers();
    void descriptorFields();
    void unusableDescriptors_data();
    void unusableDescriptors();
    void sysfsDisks_data();
    void sysfsDisks();
    void devicesWithoutDisk();
    void pathsWithoutDisk();
};

void tst_StorageDevice::serialNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<QByteArray>("serial");
    QTest::newRow("plain, trimmed") << QByteArray("  WD-WCC4E1234567 ") << false << QByteArray("WD-WCC4E1234567");
    // The 24 digits decode to four blanks and "WD-WCC4E"; the blanks are then trimmed.
    QTest::newRow("hexadecimal") << QByteArray("2020202057442d5743433445") << false << QByteArray("WD-WCC4E");
    QTest::newRow("hexadecimal, upper case") << QByteArray("57442D57") << false << QByteArray("WD-W");
    // Decodes to "DWW-CC"; exchanging the bytes of each pair gives "WD-WCC".
    QTest::newRow("hexadecimal, swapped pairs") << QByteArray("4457572d4343") << true << QByteArray("WD-WCC");
    QTest::newRow("blanks count as zero digits") << QByteArray("4142  4344") << false << QByteArray("AB");
    QTest::newRow("odd digit count drops the half byte") << QByteArray("41424") << false << QByteArray("AB");
    QTest::newRow("decoded bytes not printable: text kept") << QByteArray("0102") << false << QByteArray("0102");
    // All five letters are hexadecimal digits, but AB and CD are not printable bytes, so the text
    // itself is swapped: "BA", "DC", and the unpaired E is dropped.
    QTest::newRow("plain, swapped, odd length") << QByteArray("ABCDE") << true << QByteArray("BADC");
    // Swapping first gives "A B " and trimming then removes the last blank. Trimming first would
    // leave "A B", which swaps to " A".
    QTest::newRow("plain, swapped, then trimmed") << QByteArray(" A B") << true << QByteArray("A B");
    // The literal is split because a C right after \x01 would be read as another hexadecimal digit
    // of the escape.
    QTest::newRow("not printable") << QByteArray("AB\x01"
                                                 "C")
                                   << false << QByteArray();
    QTest::newRow("tab is not printable") << QByteArray("AB\tC") << false << QByteArray();
    QTest::newRow("decoded white space stays") << QByteArray("20202020") << false << QByteArray("    ");
    QTest::newRow("blanks decode to zero bytes") << QByteArray("   ") << false << QByteArray();
    QTest::newRow("empty") << QByteArray("") << false << QByteArray();
}

void tst_StorageDevice::serialNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, swap);
    QFETCH(QByteArray, serial);
    // With three null texts before it, the serial number starts right behind the fixed part, at
    // the offset 40 passed below. A serial number that cannot be used comes out empty and the
    // status stays Ok.
    const QByteArray d = descriptor({QByteArray(), QByteArray(), QByteArray(), text});
    QCOMPARE(platform::normalizeDescriptorString(d, 40, swap), serial);
    const StorageDescriptorParse parsed = platform::parseStorageDescriptor(d, swap);
    QCOMPARE(parsed.status, StorageDescriptorParse::Ok);
    QCOMPARE(parsed.descriptor.serialNumber, serial);
}

void tst_StorageDevice::descriptorFields()
{
    const QByteArray d = descriptor({"SanDisk", "Cruzer Blade", "1.00", "4C530001230419114385"},
                                    platform::storageBusTypeUsb);
    const StorageDescriptorParse parsed = platform::parseStorageDescriptor(d, false);
    QCOMPARE(parsed.status, StorageDescriptorParse::Ok);
    QCOMPARE(parsed.requiredSize, quint32(d.size()));
    QCOMPARE(parsed.descriptor.busType, platform::storageBusTypeUsb);
    QCOMPARE(parsed.descriptor.vendorId, "SanDisk");
    QCOMPARE(parsed.descriptor.productId, "Cruzer Blade");
    QCOMPARE(parsed.descriptor.productRevision, "1.00");
    // Hexadecimal digits that decode to unprintable bytes: the text itself.
    QCOMPARE(parsed.descriptor.serialNumber, "4C530001230419114385");

    // Offsets of 0 leave their fields empty; a text at the very end needs no terminating zero.
    QByteArray partial = descriptor({QByteArray(), "Model"});
    // The buffer shrinks from 46 to 45 bytes, so the size field has to follow; left at 46 it would
    // exceed the buffer and the status would be Truncated.
    partial.chop(1);
    qToLittleEndian<quint32>(quint32(partial.size()), partial.data() + 4);
    const StorageDescriptorParse p = platform::parseStorageDescriptor(partial, false);
    QCOMPARE(p.status, StorageDescriptorParse::Ok);
    QCOMPARE(p.descriptor.vendorId, QByteArray());
    QCOMPARE(p.descriptor.productId, "Model");
    QCOMPARE(p.descriptor.serialNumber, QByteArray());
}

void tst_StorageDevice::unusableDescriptors_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("status");
    QTest::addColumn<quint32>("requiredSize");
    const QByteArray good = descriptor({"V", "P", "R", "S"});

    QTest::newRow("empty") << QByteArray() << int(StorageDescriptorParse::Unusable) << 0u;
    QTest::newRow("shorter than the fixed part") << good.left(31) << int(StorageDescriptorParse::Unusable) << 0u;
    QTest::newRow("version 39") << descriptor({"V"}, 11, 39) << int(StorageDescriptorParse::Unusable) << 0u;

    // Truncated is kept apart from Unusable: the size that the header asks for, 1064, comes back
    // to the caller although the buffer has only 48 bytes.
    QByteArray larger = good;
    qToLittleEndian<quint32>(1064u, larger.data() + 4);
    QTest::newRow("size field larger than the buffer") << larger << int(StorageDescriptorParse::Truncated) << 1064u;

    // Offsets this close to the top of the 32-bit range wrap to small numbers when a little is
    // added, and are negative as signed values. They must count as missing texts and leave the
    // status Ok.
    QByteArray wild = good;
    for (int field = 12; field <= 24; field += 4)
        qToLittleEndian<quint32>(0xfffffff0u, wild.data() + field);
    QTest::newRow("offsets outside the buffer") << wild << int(StorageDescriptorParse::Ok) << quint32(good.size());
}

void tst_StorageDevice::unusableDescriptors()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, status);
    QFETCH(quint32, requiredSize);
    const StorageDescriptorParse parsed = platform::parseStorageDescriptor(buffer, true);
    QCOMPARE(int(parsed.status), status);
    QCOMPARE(parsed.requiredSize, requiredSize);
    QCOMPARE(parsed.descriptor.vendorId, QByteArray());
    QCOMPARE(parsed.descriptor.serialNumber, QByteArray());
    // Offsets before the buffer, at 0 and at its very end all mean no text. With the empty buffer
    // the last two are the same call.
    QCOMPARE(platform::normalizeDescriptorString(buffer, -1, false), QByteArray());
    QCOMPARE(platform::normalizeDescriptorString(buffer, 0, false), QByteArray());
    QCOMPARE(platform::normalizeDescriptorString(buffer, buffer.size(), false), QByteArray());
}

void tst_StorageDevice::sysfsDisks_data()
{
    QTest::addColumn<quint32>("major");
    QTest::addColumn<quint32>("minor");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<bool>("usb");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("revision");
    QTest::addColumn<QByteArray>("serial");
    QTest::newRow("SATA disk") << 8u << 0u << "sda" << false << false << QByteArray("ATA")
                               << QByteArray("Samsung SSD 860") << QByteArray("4B6Q") << QByteArray("S3Z9NB0K123456A");
    QTest::newRow("SATA partition is its disk")
        << 8u << 1u << "sda" << false << false << QByteArray("ATA") << QByteArray("Samsung SSD 860")
        << QByteArray("4B6Q") << QByteArray("S3Z9NB0K123456A");
    QTest::newRow("USB stick partition") << 8u << 17u << "sdb" << true << true << QByteArray("SanDisk")
                                         << QByteArray("Cruzer Blade") << QByteArray("1.00")
                                         << QByteArray("4C530001230419114385");
    QTest::newRow("NVMe partition") << 259u << 2u << "nvme0n1" << false << false << QByteArray()
                                    << QByteArray("WDC PC SN730 SDBQNTY-512G-1001") << QByteArray("11170101")
                                    << QByteArray("20342G801234");
    // Major 254 serves both the device mapper and the virtio disk in these rows, so the number
    // alone does not tell the kind of device. A mapped device reports the disk underneath.
    QTest::newRow("device mapper on NVMe")
        << 254u << 0u << "nvme0n1" << false << false << QByteArray() << QByteArray("WDC PC SN730 SDBQNTY-512G-1001")
        << QByteArray("11170101") << QByteArray("20342G801234");
    QTest::newRow("virtio, serial on the disk") << 254u << 16u << "vda" << false << false << QByteArray("0x1af4")
                                                << QByteArray() << QByteArray() << QByteArray("QM00001");
}

void tst_StorageDevice::sysfsDisks()
{
    QFETCH(quint32, major);
    QFETCH(quint32, minor);
    QFETCH(QString, disk);
    QFETCH(bool, usb);
    QFETCH(bool, removable);
    QFETCH(QByteArray, vendor);
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, revision);
    QFETCH(QByteArray, serial);
    const std::optional<platform::StorageDevice> device = platform::storageDeviceOfBlockDevice(major, minor, sysfs());
    QVERIFY(device);
    QCOMPARE(device->diskName, disk);
    QCOMPARE(device->usb, usb);
    QCOMPARE(device->removable, removable);
    QCOMPARE(device->vendor, vendor);
    QCOMPARE(device->model, model);
    QCOMPARE(device->revision, revision);
    QCOMPARE(device->serial, serial);
}

void tst_StorageDevice::devicesWithoutDisk()
{
    QVERIFY(!platform::storageDeviceOfBlockDevice(7, 0, sysfs())); // loop device
    QVERIFY(!platform::storageDeviceOfBlockDevice(9, 9, sysfs())); // unknown
    QVERIFY(!platform::storageDeviceOfBlockDevice(8, 0, sysfs() + "/missing"));
}

void tst_StorageDevice::pathsWithoutDisk()
{
    QVERIFY(!platform::storageDeviceOfPath("/proc/self/status"));
    QVERIFY(!platform::storageDeviceOfPath(QString()));
}

QTEST_GUILESS_MAIN(tst_StorageDevice)
#include "tst_storagedevice.moc"
