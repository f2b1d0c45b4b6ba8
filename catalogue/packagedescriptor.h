#pragma once

#include "base/enums.h"

#include <QList>
#include <QString>

#include <optional>

// A library package descriptor ("package.xqjinfo", "package.info", and those that come with
// ".xqjdownload" and ".xqjvks" files), read as the catalogue needs it. Descriptors are outside
// input: ids must be GUID-shaped (the made-up component id of an old descriptor a plain name)
// and file names plain file names; entries that fail are dropped.
struct PackageDescriptor
{
    struct File
    {
        QString title;
        QString file;
        int contentVersion = 1; // 0 in the descriptor is taken as 1
        qint64 installedSize = 0;
    };

    QString typeKey; // "ka", "ka2", "roompack", "xqjvks", ...
    ProductType::Value productType = ProductType::ZOLibrary;
    bool isKa2 = false;
    int version = 0;
    QString productGuid; // lower case; empty for versions other than 2, 3 and 4
    QString componentGuid;
    bool update = false;
    QString title;       // "_" turned into " "
    QString description; // "_" turned into " "
    QString shortName;   // the title, or "productShortName" for VKS packages
    QString currentVersion;
    QList<File> files;
};

// The descriptor at path; empty when the file cannot be opened or an id or the made-up
// component id fails the checks. A text that is no JSON object reads as an empty descriptor.
std::optional<PackageDescriptor> readPackageDescriptor(const QString &path);
