/*
 * Holds fixed product and template tables and turns preset names into paths below the presets
 * folder and the Steinberg data folder. A listing starts in presetFiles, which walks the presets
 * folder and drops files whose names isValidPresetName refuses; presetNames and existingPresetFile
 * agree with its order, so the file read for a name is the one that gave the name its place in the
 * list. The path builders only join strings and check nothing. Deletion goes through
 * removeDoricoFile, which tests the path first as text and then as it really lies on disk.
 */
#include "tasks/dorico/doricodata.h"

#include "base/constants.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace dorico {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order inside a list matters only for its first entry, which mappedProductId returns.
const QList<QStringList> &productGroups()
{
    static const QList<QStringList> groups = {
        {QStringLiteral("8bb01460-217f-471c-be0a-e8fa1ceac2cc"), QStringLiteral("39f5c88e-2d94-428b-b64b-a4fd98e616ec"),
         QStringLiteral("c37f0ce8-76cf-49a6-a34f-aab921eb4e08"), QStringLiteral("24f1e3cd-369c-4d3f-b5fe-f5876ae5bc08"),
         QStringLiteral("f488c78d-d79e-4be5-a9b2-1b6c6444f53b"), QStringLiteral("3383ac78-3005-4658-9b3d-2f10218feaa6"),
         QStringLiteral("11cda0b8-3d69-4da9-a831-1de3071daa8c")},
        {QStringLiteral("e5db963b-fc17-4bbe-ab9e-e2b31850f2ab"), QStringLiteral("d34787e4-fd2f-4982-b24f-a0d25086afab"),
         QStringLiteral("eed09383-e76c-4be0-ad27-f3132122dec3"), QStringLiteral("b90efd13-b0c9-4126-850c-ca8981a6efc3"),
         QStringLiteral("9cc55567-454b-4739-8c1d-f8d5a9871701"),
         QStringLiteral("72ee378e-adf1-4d4b-aae5-512c3b88a2dd")},
        {QStringLiteral("ef40e6a3-0363-4a7e-b336-bab721a51a1d"), QStringLiteral("acf31b67-a20e-4e8d-88c7-fa1ec563b1aa"),
         QStringLiteral("889b1d83-8535-44fe-9422-f51f4296c82e"), QStringLiteral("b9c42bc9-4766-4af5-a9ba-1c30e8f015e3"),
         QStringLiteral("e2d939fe-6ad0-411a-936d-c2671fb29bcf"),
         QStringLiteral("11b8817d-5e3c-4f8b-b3bd-efea2ae3dd43")},
        {QStringLiteral("d5f36b01-c384-4c3a-ade8-0f370859e3a8"), QStringLiteral("28d5975d-5fa7-45c1-bcf8-39cece751b8d"),
         QStringLiteral("d62942de-41eb-4ebc-8c25-253360a5df0e"),
         QStringLiteral("811d73d2-e0b3-4685-a2df-3319f4317f2c")},
        {QStringLiteral("3af285ed-2cc9-45a5-abbc-6a27a992b27e"), QStringLiteral("9650d581-c46d-4b03-8f05-89b22c20108d"),
         QStringLiteral("890dd20c-b044-4121-bfd9-08df3093bf1c"),
         QStringLiteral("38dc23a1-07f3-4a19-b1d2-12466bc918b7")},
        {QStringLiteral("f6719226-e9d0-4c4c-8fb8-1a9f329ab4d3"), QStringLiteral("b15c9f28-acb5-4fc3-9bdb-4eb25286816b"),
         QStringLiteral("1b360cc0-6609-4934-a56d-90d7c2f9cfc5")},
        {QStringLiteral("2623b6bd-dc34-4a43-90a4-b6857fc6b3b2"), QStringLiteral("34bfc0e3-855d-4d53-bf9f-a7c1ba1dc2a1"),
         QStringLiteral("9186bcf9-72c0-4b6f-8a60-b4268b6efdf9"),
         QStringLiteral("6aceca42-abc8-4959-a8c5-abff6d30ef08")},
        {QStringLiteral("ebdb8295-dd91-43e0-b72e-61303e5d83ea"),
         QStringLiteral("3c6e50b4-3b38-47ea-b7b4-d4124b5b16d8")},
        {QStringLiteral("6f7cfece-03de-4d73-888a-c0c6f6b42e46"),
         QStringLiteral("4098e826-8d75-443a-affb-e1c168385e91")},
    };
    return groups;
}

const QString &marquelProductId()
{
    static const QString id = QStringLiteral("68f22599-ccdf-440b-9cb5-3ec017d7ab26");
    return id;
}

const QStringList &legacyTemplateNames()
{
    // The lambda runs once, on the first call; each name gets the prefix, so "Kalrion Harp" is
    // listed as "XQJ Kalrion Harp".
    static const QStringList names = [] {
        QStringList list;
        for (const char *name : {"Kalrion Strings",
                                 "Kalrion Strings Pro",
                                 "Kalrion Solo Strings",
                                 "Kalrion Chamber Strings",
                                 "Kalrion Brass",
                                 "Kalrion Brass Pro",
                                 "Kalrion Solo Brass",
                                 "Kalrion Trumpets",
                                 "Kalrion Horns",
                                 "Kalrion Woodwinds",
                                 "Kalrion Woodwinds Pro",
                                 "Kalrion Solo Woodwinds",
                                 "Kalrion Flutes",
                                 "Kalrion Percussion",
                                 "Kalrion Timpani",
                                 "Kalrion Mallets",
                                 "Kalrion Harp",
                                 "Kalrion Celesta",
                                 "Kalrion Organ",
                                 "Kalrion Piano",
                                 "Kalrion Choir",
                                 "Kalrion Orchestra",
                                 "Kalrion Orchestra Pro",
                                 "Kalrion Strings + Brass",
                                 "Kalrion Strings + Woodwinds",
                                 "Kalrion Brass + Woodwinds",
                                 "Kalrion Full Orchestra",
                                 "Kalrion Studio Orchestra",
                                 "Kalrion Studio Strings"})
            list.append(QStringLiteral("XQJ ") + QLatin1String(name));
        return list;
    }();
    return names;
}

// For example "3c6e50b4-3b38-47ea-b7b4-d4124b5b16d8" gives "ebdb8295-dd91-43e0-b72e-61303e5d83ea".
// A key gives itself, and an id with upper-case letters matches no group and comes back unchanged.
QString mappedProductId(const QString &id)
{
    for (const QStringList &group : productGroups()) {
        if (group.contains(id))
            return group.first();
    }
    return id;
}

bool isValidPresetName(const QString &name)
{
    // Two dots are refused anywhere, so "a..b" fails just like "../a"; the path builders join the
    // name in as it stands.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString presetNameToWrite(const QString &name)
{
    // A name that already has the prefix is kept, so saving a preset again does not stack it:
    // "Strings" becomes "XQJ Strings", which stays the same next time.
    if (name.startsWith(QLatin1String("xqj"), Qt::CaseInsensitive))
        return name;
    return QStringLiteral("XQJ ") + name;
}

QString presetFilePath(const QString &name)
{
    return doricoPresetsPath() + name + QStringLiteral(".json");
}

QString presetName(const QFileInfo &file)
{
    // Cuts the five characters of ".json" without looking at them, so it is only for files with
    // that ending; ".json" itself gives an empty name, which presetFiles then drops.
    return file.fileName().chopped(5);
}

QFileInfoList presetFiles()
{
    const QString root = doricoPresetsPath();
    QFileInfoList top;
    QList<QPair<QString, QFileInfo>> below;
    QDirIterator it(root, {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (!isValidPresetName(presetName(file)))
            continue;
        const QString relative = QDir(root).relativeFilePath(file.filePath());
        if (relative.contains(QLatin1Char('/')))
            below.append({relative, file});
        else
            top.append(file);
    }
    // The iterator promises no order, so both lists are sorted to give the same listing on each
    // run.
    std::sort(top.begin(), top.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    std::sort(below.begin(), below.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[relative, file] : std::as_const(below))
        top.append(file);
    return top;
}

QStringList presetNames()
{
    QStringList names;
    for (const QFileInfo &file : presetFiles()) {
        const QString name = presetName(file);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QString existingPresetFile(const QString &name)
{
    if (QFileInfo(presetFilePath(name)).isFile())
        return presetFilePath(name);
    for (const QFileInfo &file : presetFiles()) {
        if (presetName(file) == name)
            return file.filePath();
    }
    // The file need not exist here, so a caller has to cope with a failed open.
    return presetFilePath(name);
}

QString templateFolder(const QString &version, const QString &name)
{
    return steinbergAppDataPath() + version + QStringLiteral("/PlaybackTemplateSpecs/") + name;
}

QString templateFile(const QString &version, const QString &name)
{
    return templateFolder(version, name) + QStringLiteral("/playbacktemplatespec.xml");
}

bool isBelowDoricoData(const QString &path)
{
    const QString root = steinbergAppDataPath();
    // With an empty root, cleanRoot would be "/" and nearly every absolute path would pass.
    if (root.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // The closing slash keeps a neighbour such as "/data/root2" from matching "/data/root". The
    // comparison is on text alone: "/data/root/../x" becomes "/data/x" and fails, but links are
    // not followed.
    const QString cleanRoot = QDir::cleanPath(root) + QLatin1Char('/');
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath.startsWith(cleanRoot) && cleanPath.size() > cleanRoot.size();
}

void removeDoricoFile(const QString &path)
{
    if (!isBelowDoricoData(path))
        return;
    const QFileInfo file(QDir::cleanPath(path));
    // A linked folder on the way could lead outside: the real folder must be below the real root.
    const QString realRoot = QFileInfo(steinbergAppDataPath()).canonicalFilePath();
    // The folder is resolved, not the file, so that a linked file is judged by where the link
    // lies. A missing folder resolves to an empty string and ends the call; so does a file
    // directly in the root, whose folder is the root itself.
    const QString realFolder = QFileInfo(file.path()).canonicalFilePath();
    if (realRoot.isEmpty() || !realFolder.startsWith(realRoot + QLatin1Char('/')))
        return;
    // isFile follows links and is false for a dangling one, hence the second test; remove takes
    // the link and leaves its target alone.
    if (file.isFile() || file.isSymLink())
        QFile::remove(file.filePath());
    const QString folder = file.path();
    // Reached even when there was no file to delete, and goes up one level only.
    if (isBelowDoricoData(folder))
        QDir().rmdir(folder); // only an empty folder goes
}

} // namespace dorico
