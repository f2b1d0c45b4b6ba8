#pragma once

#include "base/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class APIXQJ;
class DownloadModel;
class ProductModel;

namespace app {

// What the support archive reports of the program's own state, copied on the main thread so
// that the archive's pool job never reads the live models.
struct SupportSnapshot
{
    struct SubComponent
    {
        QString name;
        bool installed = false;
        int installedContentVersion = 0;
        int contentVersion = 0;
        int installedUpdateNumber = 0;
        int latestUpdateNumber = 0;
    };

    struct Component
    {
        QString name;
        StatusCodes::Value status = StatusCodes::Null;
        QString location;
        QString currentVersion;
        QString latestVersion;
        QList<SubComponent> subComponents;
    };

    struct Product
    {
        QString name;
        ProductType::Value type = ProductType::Software;
        StatusCodes::Value status = StatusCodes::Null;
        QString location;
        // Where the installed-state detection expected the product and did not find it.
        QString lastKnownLocation;
        QString currentVersion;
        QString latestVersion;
        QList<Component> components;
    };

    struct Task
    {
        QString name;
        DownloadType::Value type = DownloadType::SoftDownload;
        QString statusText;
        QString source;
        QString destination;
    };

    struct Display
    {
        QString manufacturer;
        QString name;
        bool portrait = false;
        int width = 0;
        int height = 0;
        double scale = 1.0;
    };

    QString userName;
    QString programVersion;
    // The local time the archive is named after.
    QDateTime takenAt;

    QList<Product> products;
    QList<Task> tasks;

    QString downloadLocation;
    QString contentLocation;
    QString applicationsLocation;
    QString vst2Location;
    QStringList favoritePaths;
    QString ohdLocation;
    int speedLimit = 0;

    QList<Display> displays;
};

// Copies the signed-in user, the products, the task list, the folder settings and the screens.
// Main thread only; any of the objects may be null (its part stays empty).
SupportSnapshot takeSupportSnapshot(const APIXQJ *api, const ProductModel *products, const DownloadModel *tasks);

} // namespace app
