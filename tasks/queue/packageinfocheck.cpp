/*
 * Collects the descriptor files below a check folder and condenses them into one JSON summary.
 * writeSummary() walks the folder, parses each descriptor, keeps those whose update flag matches
 * the request and maps them to a common form with summaryEntry(). The naming functions give the
 * folder and file names this works on, with an empty string standing for a name that must not be
 * used.
 */
#include "tasks/queue/packageinfocheck.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <spdlog/spdlog.h>

namespace packagecheck {

namespace {

// Descriptors are small; anything larger is not one.
constexpr qint64 kMaxDescriptorSize = 64 << 20;

// A stable order, whatever order the file system lists them in: each folder's files by name,
// then its subfolders by name, depth first. Linked folders are not followed.
QStringList descriptorFiles(const QString &folder)
{
    static const QStringList patterns{QStringLiteral("*.info"), QStringLiteral("*.xqjinfo")};
    QStringList files;
    // Works as a stack: the last entry is the next folder visited.
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeLast());
        for (const QString &name : dir.entryList(patterns, QDir::Files, QDir::Name))
            files.append(dir.filePath(name));
        const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        // Pushed in reverse because takeLast() reads from the end: for "a" and "b" the stack gets
        // "b", then "a", so "a" and all below it come before "b".
        for (auto it = subfolders.crbegin(); it != subfolders.crend(); ++it)
            pending.append(dir.filePath(*it));
    }
    return files;
}

} // namespace

QString productFileName(const QString &productName)
{
    QString name = productName;
    // Removed before the element check, because removal can create a forbidden element: ".:."
    // becomes "..".
    name.remove(QLatin1Char(':'));
    // Both separators: a name is checked the same on every system.
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList elements = slashed.split(QLatin1Char('/'));
    // Whole elements are compared, so "Vol..2" is accepted while "x/../y" is refused.
    if (name.trimmed().isEmpty() || elements.contains(QStringLiteral("..")) || elements.contains(QStringLiteral(".")))
        return {};
    return name;
}

QString checkFolder(const QString &downloadsFolder, const QString &name)
{
    if (downloadsFolder.isEmpty() || name.isEmpty())
        return {};
    return downloadsFolder + QStringLiteral("/OA Package Check/") + name + QLatin1Char('/');
}

QJsonObject summaryEntry(const QJsonObject &descriptor)
{
    const auto text = [&descriptor](const char *key) { return descriptor.value(QLatin1String(key)).toString(); };
    const QString type = text("type");
    const int version = descriptor.value(QLatin1String("version")).toInt(0);
    // These descriptors keep their two display texts under other keys.
    const bool vks = type == QLatin1String("xqjvks");

    QJsonObject entry;
    entry.insert(QStringLiteral("type"), type);
    entry.insert(QStringLiteral("installFolder"), text("installFolder"));
    entry.insert(QStringLiteral("packageVersion"), version);
    if (version == 2) {
        entry.insert(QStringLiteral("productGuid"), text("guid"));
        entry.insert(QStringLiteral("componentGuid"), text("guid2"));
    } else if (version == 3 || version == 4) {
        entry.insert(QStringLiteral("productGuid"), text("productGuid"));
        entry.insert(QStringLiteral("componentGuid"), text("componentGuid"));
    }
    entry.insert(QStringLiteral("title"), text(vks ? "productName" : "title"));
    entry.insert(QStringLiteral("description"), text(vks ? "componentName" : "description"));
    return entry;
}

bool writeSummary(const QString &folder, const QString &file, bool updates)
{
    QJsonArray downloads;
    for (const QString &path : descriptorFiles(folder)) {
        QFile descriptor(path);
        // The size is tested before opening, so an oversized file is never read into memory.
        if (descriptor.size() > kMaxDescriptorSize || !descriptor.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(descriptor.readAll()).object();
        // A missing flag reads as false, so a descriptor without keys is listed among the full
        // packages.
        if (object.value(QLatin1String("update")).toBool(false) == updates)
            downloads.append(summaryEntry(object));
    }

    // The data goes to a temporary file that commit() renames into place; every failure before
    // that leaves an earlier summary untouched.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        spdlog::error("Package check: cannot write {}: {}", file.toStdString(), out.errorString().toStdString());
        return false;
    }
    // The result of write() needs no check of its own, since QSaveFile remembers a write error and
    // commit() then fails. With no matching descriptor the file holds an empty "downloads" array.
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("downloads"), downloads}}).toJson(QJsonDocument::Indented));
    if (!out.commit()) {
        spdlog::error("Package check: cannot write {}: {}", file.toStdString(), out.errorString().toStdString());
        return false;
    }
    return true;
}

} // namespace packagecheck
