#pragma once

#include "packages/copypackage.h"

// Content of the Corvanel piano player ("type" "corvanel"); the content folders are the ZO
// player's bank folders. Default install folder "Orvane Corvanel".
class CorvanelPackage : public CopyPackage
{
    Q_OBJECT

public:
    // Throws LibraryInstallerException for a malformed descriptor or a version above 3.
    CorvanelPackage(const QString &path, const QByteArray &text);
    ~CorvanelPackage() override;

    QStringList contentFolders() override;
    // Throws std::runtime_error "Invalid directory: <folder>" for a folder that does not exist.
    void registerContentFolder(const QString &folder) override;
    QString lastInstallDir() override;
    QStringList productNames() override;
    QString typeName() override;
};
