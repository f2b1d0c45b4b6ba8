#pragma once

#include "packages/copypackage.h"

// Room packs of the TAL room-simulation product ("type" "roompack"). Default install folder
// "Orvane TAL Pro"; the content folder is the TAL product's single room-pack folder.
class TALPackage : public CopyPackage
{
    Q_OBJECT

public:
    // Throws LibraryInstallerException for a malformed descriptor or a version above 3.
    TALPackage(const QString &path, const QByteArray &text);
    ~TALPackage() override;

    QStringList contentFolders() override;
    void registerContentFolder(const QString &folder) override;
    QString lastInstallDir() override;
    QStringList productNames() override;
    QString typeName() override;

    // The room-pack folder setting, or its default below the all-users data folder.
    static QString roomPackFolder();
};
