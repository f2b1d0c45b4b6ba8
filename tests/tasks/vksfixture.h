#pragma once

#include "base/archivehelpers.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

// VKS packages for the tests: a ZIP archive holding the description file, the ".xqjinfo"
// package description and a content folder.
namespace vksfixture {

inline const QString contentFolder = QStringLiteral("Strings Content");

// The content files below the content folder and their bytes.
inline QMap<QString, QByteArray> contentFiles()
{
    return {
        {QStringLiteral("Instruments/Strings.nki"), "instrument"},
        {QStringLiteral("Samples/Long/violins.zcw"), QByteArray(70000, 'v')},
        {QStringLiteral("Samples/.hidden.zcw"), "hidden"},
        {QStringLiteral("PAResources/image.png"), "picture"},
        {QStringLiteral("readme.txt"), "directly in the content folder"},
    };
}

struct Package
{
    QString descriptionName = QStringLiteral("XQJ-Strings.xml");
    QJsonObject info{{QStringLiteral("singleComp"), false},
                     {QStringLiteral("contentFolder"), contentFolder},
                     {QStringLiteral("currentVersion"), QStringLiteral("1.2.0")}};
    QByteArray description = "<ProductHints>Strings</ProductHints>";
};

// Writes the archive at archivePath (ending ".zip").
inline bool makeArchive(const QString &archivePath, const Package &package)
{
    const QString folder = archivePath + QStringLiteral(".content");
    QDir(folder).removeRecursively();
    testsupport::writeFileBytes(folder + QLatin1Char('/') + package.descriptionName, package.description);
    testsupport::writeFileBytes(folder + QStringLiteral("/Strings.xqjinfo"), QJsonDocument(package.info).toJson());
    const QMap<QString, QByteArray> files = contentFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        testsupport::writeFileBytes(folder + QLatin1Char('/') + contentFolder + QLatin1Char('/') + it.key(),
                                    it.value());
    const bool made = compressFolderToZip(archivePath, folder);
    QDir(folder).removeRecursively();
    return made;
}

} // namespace vksfixture
