/*
 * Builds small ZO packages on disk, has ZoDecompressor install them, and compares the installed
 * files, reported byte counts and error texts with what each package should give. Every test
 * starts with generate(), which also has plain twins of the stored files written, and may then
 * damage the package. Decoding goes through run(), which turns a result or exception into one
 * string, or straight through a ZoDecompressor. All folders lie under a test root that init()
 * resets, so a listing of the output folder shows just what the current test left there.
 */
#include "packages/zodecompressor.h"
#include "tests/support/packagegenerator.h"
#include "tests/support/testsupport.h"
#include "tests/support/zopackagegenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <array>
#include <csignal>
#include <memory>
#include <set>
#include <sys/resource.h>

using testsupport::GeneratedZoPackage;
using testsupport::ZoAudioSpec;
using testsupport::ZoFileSpec;
using testsupport::ZoPackageSpec;

// Lets a ZoAudioSpec be a column of the unsupportedStreams table. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(testsupport::ZoAudioSpec)

namespace {

// The offset of a byte in the middle of the first stored (raw) block of a zstd frame: a
// change there passes zstd and only the CRC can see it.
qint64 rawBlockByte(const QByteArray &frame)
{
    const auto byte = [&](qint64 i) { return quint8(frame.at(qsizetype(i))); };
    // After the four magic bytes comes the descriptor: bits 7–6 give the width of the content size
    // field, bit 5 marks a single segment, and bits 1–0 give the width of the dictionary ID.
    const quint8 descriptor = byte(4);
    const int fcsFlag = descriptor >> 6;
    const bool singleSegment = (descriptor >> 5) & 1;
    const int dictionaryBytes = std::array{0, 1, 2, 4}[descriptor & 3];
    // Flag 0 means no content size, or one byte in a single-segment frame; 1, 2 and 3 mean 2, 4
    // and 8 bytes.
    const int fcsBytes = fcsFlag == 0 ? (singleSegment ? 1 : 0) : (1 << fcsFlag);
    // A single-segment frame has no window descriptor byte. Descriptor 0xA0 (flag 2, single
    // segment, no dictionary) puts the first block at 5 + 0 + 0 + 4 = 9.
    qint64 at = 5 + (singleSegment ? 0 : 1) + dictionaryBytes + fcsBytes;
    while (at + 3 <= frame.size()) {
        // Three bytes, low byte first: bit 0 marks the last block, bits 1–2 hold the type and the
        // rest the size. Bytes 21 03 00 give 0x321: last, raw, 100 bytes.
        const quint32 header = byte(at) | (byte(at + 1) << 8) | (quint32(byte(at + 2)) << 16);
        const int type = (header >> 1) & 3;
        const qint64 size = header >> 3;
        // Raw blocks of up to 64 bytes are passed over. A raw block of 100 bytes at 9 gives 9 + 3
        // + 50 = 62.
        if (type == 0 && size > 64)
            return at + 3 + size / 2;
        // A run-length block (type 1) stores a single byte and its size counts the repeats, so
        // adding that size would miss the next block header.
        at += 3 + (type == 1 ? 1 : size);
        if (header & 1)
            break;
    }
    // No raw block was long enough. The caller has to check for this before using the result as an
    // index.
    return -1;
}

} // namespace

// Decoding stored ZO files: the output matches the standard tools, every failure is reported
// with its text and leaves neither new files nor damage to the files that were there.
class TestZoDecompressor : public QObject
{
    Q_OBJECT

    QString root() const { return testsupport::testRoot(); }
    // The package, its plain twins and the installed files get sibling folders, so listing
    // output() does not pick up the inputs.
    QString package() const { return root() + QStringLiteral("/package"); }
    QString plain() const { return root() + QStringLiteral("/plain"); }
    QString output() const { return root() + QStringLiteral("/library"); }

    GeneratedZoPackage generate(std::vector<ZoFileSpec> files)
    {
        ZoPackageSpec spec;
        spec.files = std::move(files);
        spec.plainTwinFolder = plain();
        return testsupport::writeZoPackage(package(), spec);
    }

    // Selects every file of the package; the indices follow the order of generated.files.
    static std::set<int> all(const GeneratedZoPackage &generated)
    {
        std::set<int> indices;
        for (int i = 0; i < int(generated.files.size()); ++i)
            indices.insert(i);
        return indices;
    }

    // The text of the exception decompress throws, or "true"/"false" for its result.
    QString run(const GeneratedZoPackage &generated, const ZoDecompressor::Progress &progress = {},
                ZoDecompressor *use = nullptr)
    {
        try {
            // Construction happens inside the try, so an exception from the constructor also ends
            // up as text. A caller passes its own object when it needs to reach it during
            // decoding, or wants another selection.
            std::unique_ptr<ZoDecompressor> own;
            if (!use) {
                own = std::make_unique<ZoDecompressor>(generated.descriptorPath.toStdString(), output().toStdString(),
                                                       all(generated));
                use = own.get();
            }
            return use->decompress(progress, {}, 4) ? QStringLiteral("true") : QStringLiteral("false");
        } catch (const std::exception &e) {
            return QString::fromStdString(e.what());
        }
    }

private slots:
    // Going over the file-size limit in writeFailure() raises SIGXFSZ, which by default ends the
    // process. Ignored, it lets the write fail with an error instead.
    void initTestCase() { std::signal(SIGXFSZ, SIG_IGN); }
    // Runs before every test function and every data row.
    void init() { testsupport::resetTestRoot(); }

    // Files longer than the 64 KiB table, cut and extended by "installedSize", every one equal
    // to the tools' output scrambled on its own.
    void decodesLikeTheTools()
    {
        // The second value of a ZoFileSpec is added to the decoded size, at 4 bytes per stereo
        // frame: 50000 frames less 1001 bytes give 198999, and 30000 frames plus 70001 bytes give
        // 190001.
        const auto generated = generate({ZoFileSpec{{70000}}, ZoFileSpec{{50000}, -1001}, ZoFileSpec{{30000}, 70001},
                                         ZoFileSpec{{0}}, ZoFileSpec{{20000, 2, 16, 32768}}});
        // Atomic because progress may be reported from several threads. The plain vector below has
        // no such protection, so paths must be announced by one thread at a time.
        std::atomic<qint64> reported{0};
        std::vector<std::string> announced;
        ZoDecompressor decompressor(generated.descriptorPath.toStdString(), output().toStdString(), all(generated));
        QVERIFY(decompressor.decompress([&](std::uint64_t n) { reported += qint64(n); },
                                        [&](const std::string &path) { announced.push_back(path); }, 8));
        qint64 total = 0;
        QStringList expectedFiles;
        for (size_t i = 0; i < generated.files.size(); ++i) {
            const auto &file = generated.files[i];
            // Guards the test's own premise: a non-empty file of 65536 bytes or less would not get
            // past the end of the table.
            QVERIFY(file.installedSize > 65536 || file.installedSize == 0);
            const QString installed = output() + QLatin1Char('/') + file.file;
            // Paths have to be announced in package order, even when several files are decoded at
            // once.
            QCOMPARE(announced[i], installed.toStdString());
            const QByteArray expected = testsupport::expectedInstalledFile(plain() + QLatin1Char('/') + file.fileZ,
                                                                           file.installedSize);
            QVERIFY2(testsupport::readFileBytes(installed) == expected, qPrintable(file.file));
            total += file.installedSize;
            expectedFiles << file.file;
        }
        // Bytes added to reach the installed size count as progress too: 280000 + 198999 + 190001
        // + 0 + 80000 = 749000.
        QCOMPARE(reported.load(), total);
        expectedFiles.sort();
        QCOMPARE(testsupport::filesBelow(output()), expectedFiles);
    }

    void checksBeforeDecoding_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("one byte short")
            << "short"
            << "File size error for '%1/data_001.zst'. Expected %2 bytes, but the file is %3 bytes.\n";
        // Both missing files appear in one message, so the check must go on after the first
        // problem it finds.
        QTest::newRow("two missing")
            << "missing"
            << "File '%1/data_000.zst' does not exist.\nFile '%1/data_002.zst' does not exist.\n";
        QTest::newRow("no descriptor") << "descriptor"
                                       << "Could not find the specified package.xqjinfo file '%1/package.xqjinfo'";
    }

    void checksBeforeDecoding()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        const auto generated = generate({ZoFileSpec{}, ZoFileSpec{}, ZoFileSpec{}});
        const qint64 size = generated.files[1].fileSize;
        if (change == QLatin1String("short")) {
            QFile::resize(package() + QStringLiteral("/data_001.zst"), size - 1);
            // The placeholders are filled in order: folder, expected size, actual size.
            message = message.arg(package()).arg(size).arg(size - 1);
        } else if (change == QLatin1String("missing")) {
            QFile::remove(package() + QStringLiteral("/data_000.zst"));
            QFile::remove(package() + QStringLiteral("/data_002.zst"));
            message = message.arg(package());
        } else {
            QFile::remove(generated.descriptorPath);
            message = message.arg(package());
        }
        QCOMPARE(run(generated), message);
        QCOMPARE(testsupport::filesBelow(output()), QStringList());
    }

    // A damaged stored file fails the whole selection; a previous version of a file stays.
    void damagedStoredFile_data()
    {
        QTest::addColumn<bool>("breaksStream");
        QTest::addColumn<QString>("message");
        QTest::newRow("passes zstd") << false << "Checksum failed for:\n\"data_001.zovolume\"\n";
        QTest::newRow("breaks zstd") << true << "Error decompressing stream: Unknown frame descriptor\n";
    }

    void damagedStoredFile()
    {
        QFETCH(bool, breaksStream);
        QFETCH(QString, message);
        // Only the middle file gets damaged. The intact ones on either side must not be installed
        // either.
        const auto generated = generate({ZoFileSpec{}, ZoFileSpec{{60000}}, ZoFileSpec{}});
        const QString stored = package() + QStringLiteral("/data_001.zst");
        QByteArray bytes = testsupport::readFileBytes(stored);
        // Position 0 hits the zstd magic number. The other position is found in the plain twin,
        // because the stored bytes are scrambled and cannot be parsed; using it in the stored file
        // relies on scrambling that keeps each byte in its place.
        const qint64 at = breaksStream
            ? 0
            : rawBlockByte(testsupport::readFileBytes(plain() + QStringLiteral("/data_001.zst")));
        QVERIFY(at >= 0);
        // Flipping one bit leaves the length alone, so the size check still passes and the damage
        // has to be found later.
        bytes[qsizetype(at)] = char(bytes[qsizetype(at)] ^ 0x10);
        testsupport::writeFileBytes(stored, bytes);
        testsupport::writeFileBytes(output() + QStringLiteral("/data_001.zovolume"), "previous version");

        QCOMPARE(run(generated), message);
        QCOMPARE(testsupport::filesBelow(output()), QStringList{QStringLiteral("data_001.zovolume")});
        QCOMPARE(testsupport::readFileBytes(output() + QStringLiteral("/data_001.zovolume")),
                 QByteArray("previous version"));
        // The failed run must not leave a new subfolder behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(output() + QStringLiteral("/Sub")));
    }

    // Streams the player cannot read are refused before anything overflows.
    void unsupportedStreams_data()
    {
        QTest::addColumn<ZoAudioSpec>("audio");
        QTest::addColumn<QString>("message");
        QTest::newRow("mono") << ZoAudioSpec{5000, 1} << "1 channels of 16 bits in blocks of up to 4096 samples";
        QTest::newRow("24 bits") << ZoAudioSpec{5000, 2, 24} << "2 channels of 24 bits in blocks of up to 4096 samples";
        QTest::newRow("blocks over 32768")
            << ZoAudioSpec{70000, 2, 16, 65535} << "2 channels of 16 bits in blocks of up to 65535 samples";
    }

    void unsupportedStreams()
    {
        QFETCH(ZoAudioSpec, audio);
        QFETCH(QString, message);
        const auto generated = generate({ZoFileSpec{audio}});
        QCOMPARE(run(generated),
                 QStringLiteral("Unsupported FLAC stream in '%1/data_000.zst': %2 "
                                "(2 channels of 16 bits in blocks of up to 32768 samples are supported)\n")
                     .arg(package(), message));
        QCOMPARE(testsupport::filesBelow(output()), QStringList());
    }

    // A stream of other bytes than FLAC; an empty stored file (CRC-32 0) is an empty stream.
    void notFlac()
    {
        const auto generated = generate({ZoFileSpec{}, ZoFileSpec{}});
        // A valid zstd stream, so decompression succeeds and only the search for FLAC data can
        // fail.
        QByteArray text = testsupport::zstdCompress(QByteArray(5000, 'x'), 3);
        testsupport::scrambleBytes(text, 0);
        testsupport::writeFileBytes(package() + QStringLiteral("/data_000.zst"), text);
        testsupport::writeFileBytes(package() + QStringLiteral("/data_001.zst"), {});
        QJsonObject descriptor = generated.descriptor;
        QJsonArray files = descriptor[QStringLiteral("files")].toArray();
        QJsonObject first = files[0].toObject();
        // Size and checksum are brought in line with the replaced file; otherwise one of those
        // checks would fail first and hide the FLAC message.
        first[QStringLiteral("fileSize")] = text.size();
        first[QStringLiteral("checksum")] = qint64(testsupport::fileCrc32(package() + QStringLiteral("/data_000.zst")));
        QJsonObject second = files[1].toObject();
        second[QStringLiteral("fileSize")] = 0;
        second[QStringLiteral("checksum")] = 0;
        // Nothing is decoded from the empty file, so all ten bytes are padding, expected as zeros.
        second[QStringLiteral("installedSize")] = 10;
        descriptor[QStringLiteral("files")] = QJsonArray{first, second};
        testsupport::writeDescriptor(generated.descriptorPath, descriptor);

        QCOMPARE(run(generated), QStringLiteral("No FLAC stream in '%1/data_000.zst'\n").arg(package()));
        // Selects the second file alone, since the first would make the whole selection fail.
        ZoDecompressor empty(generated.descriptorPath.toStdString(), output().toStdString(), {1});
        QCOMPARE(run(generated, {}, &empty), QStringLiteral("true"));
        QCOMPARE(testsupport::readFileBytes(output() + QStringLiteral("/data_001.zovolume")), QByteArray(10, '\0'));
    }

    // Cancelling mid-file stops every decode and leaves the previous file as it was.
    void cancel()
    {
        const auto generated = generate({ZoFileSpec{{400000}}, ZoFileSpec{{400000}}});
        testsupport::writeFileBytes(output() + QStringLiteral("/data_000.zovolume"), "previous version");
        ZoDecompressor decompressor(generated.descriptorPath.toStdString(), output().toStdString(), all(generated));
        // The first progress report cancels from inside decompress. The result is then false, not
        // an exception, which sets cancelling apart from a failure.
        QCOMPARE(run(
                     generated, [&](std::uint64_t) { decompressor.cancel(); }, &decompressor),
                 QStringLiteral("false"));
        QCOMPARE(testsupport::filesBelow(output()), QStringList{QStringLiteral("data_000.zovolume")});
        QCOMPARE(testsupport::readFileBytes(output() + QStringLiteral("/data_000.zovolume")),
                 QByteArray("previous version"));
    }

    // A write that fails (here a file-size limit, as a full disk would) is a write error.
    void writeFailure()
    {
        // 300000 frames make 1,200,000 bytes, well over the limit of 524,288 set below. The
        // package is written before the limit applies.
        const auto generated = generate({ZoFileSpec{{300000}}});
        rlimit previous;
        getrlimit(RLIMIT_FSIZE, &previous);
        // Copying keeps the hard limit, so only the soft one is lowered and it can be raised again
        // without privileges.
        rlimit limited = previous;
        limited.rlim_cur = 512 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The result is stored and compared after the limit is restored. A failing QCOMPARE
        // returns at once and would leave the limit on the rest of the process.
        const QString result = run(generated);
        setrlimit(RLIMIT_FSIZE, &previous);
        QCOMPARE(result, QStringLiteral("Write error for:\n\"data_000.zovolume\"\n"));
        QCOMPARE(testsupport::filesBelow(output()), QStringList());
    }

    // A stored file that expands far beyond "installedSize" is cut off there.
    void outputStopsAtInstalledSize()
    {
        // 2,000,000 frames decode to 8,000,000 bytes, and the negative difference leaves an
        // installed size of 1000.
        const auto generated = generate({ZoFileSpec{{2000000}, -(2000000 * 4 - 1000)}});
        std::atomic<qint64> reported{0};
        QCOMPARE(run(generated, [&](std::uint64_t n) { reported += qint64(n); }), QStringLiteral("true"));
        // Progress counts the bytes kept, not the bytes the stream could have given.
        QCOMPARE(reported.load(), qint64(1000));
        QCOMPARE(QFileInfo(output() + QStringLiteral("/data_000.zovolume")).size(), qint64(1000));
    }
};

QTEST_GUILESS_MAIN(TestZoDecompressor)
#include "tst_zodecompressor.moc"
