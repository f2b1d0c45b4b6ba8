/*
 * Gives tests their folders and small file operations, with the scratch root from the environment
 * and the program and data folders fixed at compile time. Failures that would invalidate a test
 * end the program through qFatal, while an unreadable file just yields no bytes.
 */
#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace testsupport {

QString testRoot()
{
    // Without a scratch root the tests would write below "/": refuse to run at all.
    const QString root = QString::fromLocal8Bit(qgetenv("ORVANE_ROOT"));
    if (root.isEmpty() || root == QLatin1String("/"))
        qFatal("No scratch root (ORVANE_ROOT): run this test through ctest");
    return root;
}

void resetTestRoot()
{
    // testRoot() ends the program for an empty root or "/", which keeps the recursive removal
    // below from starting there.
    const QString root = testRoot();
    QDir(root).removeRecursively();
    QDir().mkpath(root);
}

QString dataFile(const QString &relative)
{
    return QStringLiteral(ORV_TEST_DATA_DIR "/") + relative;
}

QString binDir()
{
    return QStringLiteral(ORV_BIN_DIR);
}

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too, so a test never continues with a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("Cannot write %s", qPrintable(path));
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so sorting makes lists comparable. Folders are not listed,
    // so an empty one leaves no trace.
    files.sort();
    return files;
}

} // namespace testsupport
