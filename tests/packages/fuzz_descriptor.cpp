// Package descriptors are outside input: any bytes give a package or a clean error.
#include "packages/package.h"
#include "packages/packagefactory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

// Writes the input to a file and opens it with openPackage, which takes a path and not bytes. A
// std::exception counts as the clean error; a crash or any other exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("package.xqjinfo"));
    QFile file(path);
    // The same file serves every input, so it is emptied first, or a shorter input would keep the
    // last one's tail.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    try {
        std::unique_ptr<Package> package(openPackage(QFile::encodeName(path).constData()));
    } catch (const std::exception &) {}
    return 0;
}
