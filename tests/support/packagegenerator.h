#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <vector>

// Writes synthetic library packages: data files with seeded pseudo-random bytes and a
// descriptor whose sizes and CRC-32 values match them. Used by the tests and the benchmarks.
namespace testsupport {

struct GeneratedFile
{
    QString file; // path relative to the package folder, "/" separators
    qint64 size = 0;
    quint32 crc = 0;
};

struct CopyPackageSpec
{
    QString type = QStringLiteral("corvanel"); // "corvanel" or "roompack"
    quint64 seed = 1;
    // Sizes of the data files; every third file lies in a subfolder "Sub".
    std::vector<qint64> sizes{4096, 0, 70000};
    int version = 3;
    QString installFolder; // written only when not empty
    QString productGuid = QStringLiteral("8f2b1c4e-0d6a-4e55-9a57-3c1f0e7b9d21");
    QString componentGuid = QStringLiteral("1d9e7a30-5b4c-4c8e-8f11-6a2d9b0c4e77");
    QString descriptorName = QStringLiteral("package.xqjinfo");
};

struct GeneratedPackage
{
    QString folder;
    QString descriptorPath;
    std::vector<GeneratedFile> files;
    QJsonObject descriptor; // what was written, for tests that write a variant
};

// Creates the folder (and its parents) and writes the package into it. Aborts the test
// program (qFatal) when a file cannot be written.
GeneratedPackage writeCopyPackage(const QString &folder, const CopyPackageSpec &spec = {});

// The next value of a SplitMix64 sequence.
quint64 nextSeeded(quint64 &state);

// Writes size seeded bytes to path and returns their CRC-32.
quint32 writeSeededFile(const QString &path, qint64 size, quint64 seed);

// The envelope every descriptor type shares, around the given "files": the GUIDs go to
// "guid" (version 2 or less) or "productGuid" and "componentGuid"; "installFolder" is
// written only when not empty.
struct DescriptorEnvelope
{
    QString type;
    int version = 3;
    QString id;
    QString title;
    QString description = QStringLiteral("Synthetic test content");
    QString productGuid;
    QString componentGuid;
    QString installFolder;
};
QJsonObject makeDescriptor(const DescriptorEnvelope &envelope, const QJsonArray &files);

// Writes a JSON object as a descriptor file.
void writeDescriptor(const QString &path, const QJsonObject &descriptor);

// CRC-32 (zlib) of a file's bytes; 0 for a missing file.
quint32 fileCrc32(const QString &path);

} // namespace testsupport
