#pragma once

#include <QObject>

// Enumerations shared by products, components and tasks, registered for QML as
// uncreatable types ("Status", "PType", "DType").

class StatusCodes
{
    Q_GADGET
public:
    enum Value {
        Null = 0,
        Installed = 1,
        PartlyInstalled = 2,
        NotInstalled = 3,
        New = 4,
        Update = 5,
        Shop = 6,
        Downloading = 7,
        Moving = 8,
        Copying = 9,
        Uninstalling = 10,
        Updating = 11,
        Installing = 12,
        Finished = 13,
        Cancelled = 14,
        ServiceCheck = 15,
        AuthRunning = 16,
        ProductLoading = 17,
    };
    Q_ENUM(Value)
};

class ProductType
{
    Q_GADGET
public:
    enum Value {
        Software = 0,
        ZOLibrary = 1,
        KALibrary = 2,
        TALPack = 3,
        XQJVKS = 4,
    };
    Q_ENUM(Value)
};

class DownloadType
{
    Q_GADGET
public:
    enum Value {
        SoftDownload = 0,
        LibDownload = 1,
        SoftInstall = 2,
        LibInstall = 3,
        CopyMoveProduct = 4,
        RemoveProduct = 5,
        VKSInstall = 6,
        DoricoInstall = 7,
    };
    Q_ENUM(Value)

    // Types 0 and 1 run in the download lane, all others in the install lane.
    static constexpr bool isDownloadLane(Value type) { return type == SoftDownload || type == LibDownload; }
};
