/*
 * Builds packages whose content follows entirely from a seed: each data file is filled from a
 * pseudo-random sequence while its CRC-32 is computed, and the results go into the descriptor's
 * file list. The descriptor is written last, as it needs those checksums. Equal specs give equal
 * bytes, so tests can compare runs.
 */
#include "tests/support/packagegenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <zlib.h>

#include <memory>

namespace testsupport {

namespace {

// A multiple of 8, so full chunks consist of whole 64-bit values.
constexpr qint64 kChunk = 1 << 20;

} // namespace

quint64 nextSeeded(quint64 &state)
{
    // The state advances by a fixed step and the mixing works on a copy, so the caller's state
    // alone determines the rest of the sequence.
    quint64 z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

quint32 writeSeededFile(const QString &path, qint64 size, quint64 seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("Cannot write %s", qPrintable(path));
    // One buffer serves all chunks, so memory use stays at 1 MiB whatever the file size.
    std::unique_ptr<quint64[]> buffer(new quint64[kChunk / 8]);
    quint64 state = seed;
    uLong crc = crc32_z(0, Z_NULL, 0);
    for (qint64 left = size; left > 0;) {
        const qint64 n = qMin(left, kChunk);
        // Rounds up to whole values: for n = 10 two values (16 bytes) are made, of which 10 bytes
        // are hashed and written. A shorter file is therefore a prefix of a longer one with the
        // same seed.
        for (qint64 i = 0; i < (n + 7) / 8; ++i)
            buffer[size_t(i)] = nextSeeded(state);
        const char *bytes = reinterpret_cast<const char *>(buffer.get());
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(bytes), size_t(n));
        if (file.write(bytes, n) != n)
            qFatal("Cannot write %s", qPrintable(path));
        left -= n;
    }
    return quint32(crc);
}

QJsonObject makeDescriptor(const DescriptorEnvelope &envelope, const QJsonArray &files)
{
    QJsonObject descriptor{{QStringLiteral("type"), envelope.type},
                           {QStringLiteral("version"), envelope.version},
                           {QStringLiteral("id"), envelope.id},
                           {QStringLiteral("title"), envelope.title},
                           {QStringLiteral("description"), envelope.description},
                           {QStringLiteral("created"), QStringLiteral("2026-01-01")},
                           {QStringLiteral("files"), files}};
    // Version 3 and up name both GUIDs; older versions have one "guid", and the component GUID is
    // dropped.
    if (envelope.version > 2) {
        descriptor.insert(QStringLiteral("productGuid"), envelope.productGuid);
        descriptor.insert(QStringLiteral("componentGuid"), envelope.componentGuid);
    } else {
        descriptor.insert(QStringLiteral("guid"), envelope.productGuid);
    }
    if (!envelope.installFolder.isEmpty())
        descriptor.insert(QStringLiteral("installFolder"), envelope.installFolder);
    return descriptor;
}

void writeDescriptor(const QString &path, const QJsonObject &descriptor)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(descriptor).toJson()) < 0)
        qFatal("Cannot write %s", qPrintable(path));
}

// An empty file gives 0 as well, so the result alone does not tell it from a missing one.
quint32 fileCrc32(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    uLong crc = crc32_z(0, Z_NULL, 0);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kChunk);
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(chunk.constData()), size_t(chunk.size()));
    }
    return quint32(crc);
}

GeneratedPackage writeCopyPackage(const QString &folder, const CopyPackageSpec &spec)
{
    GeneratedPackage package;
    package.folder = folder;
    package.descriptorPath = folder + QLatin1Char('/') + spec.descriptorName;
    QDir().mkpath(folder);
    const QString extension = spec.type == QLatin1String("roompack") ? QStringLiteral(".tal")
                                                                     : QStringLiteral(".corvanel");
    QJsonArray files;
    for (size_t i = 0; i < spec.sizes.size(); ++i) {
        // The default three sizes give data_000.corvanel, data_001.corvanel and
        // Sub/data_002.corvanel; writeSeededFile creates the subfolder.
        GeneratedFile generated;
        generated.file = (i % 3 == 2 ? QStringLiteral("Sub/") : QString())
            + QStringLiteral("data_%1").arg(i, 3, 10, QLatin1Char('0')) + extension;
        generated.size = spec.sizes[i];
        // The factor spaces the seeds of different packages: seed 1 with i = 2 gives 1000005, seed
        // 2 starts at 2000006.
        generated.crc = writeSeededFile(folder + QLatin1Char('/') + generated.file, generated.size,
                                        spec.seed * 1000003ULL + i);
        // The checksum is widened to 64 bits so that values above 2147483647 stay positive in the
        // JSON.
        files.append(QJsonObject{{QStringLiteral("file"), generated.file},
                                 {QStringLiteral("checksum"), qint64(generated.crc)},
                                 {QStringLiteral("installedSize"), generated.size}});
        package.files.push_back(generated);
    }
    // The values are positional and must follow the field order of DescriptorEnvelope.
    const QJsonObject descriptor = makeDescriptor({spec.type, spec.version, QStringLiteral("pkg-%1").arg(spec.seed),
                                                   QStringLiteral("Generated package %1").arg(spec.seed),
                                                   QStringLiteral("Synthetic test content"), spec.productGuid,
                                                   spec.componentGuid, spec.installFolder},
                                                  files);
    writeDescriptor(package.descriptorPath, descriptor);
    package.descriptor = descriptor;
    return package;
}

} // namespace testsupport
