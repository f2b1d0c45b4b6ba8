#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class CatalogueLookup;
class ComponentObject;
class DownloadSettings;
class InstallChecks;
class ProductObject;
class StorageManagement;
class TaskFactories;
class TaskQueue;

// The product actions: install, update, re-install, roll back, move, copy and remove products
// and their companions. Each decides which components, folders and companion products take
// part and queues their tasks through the factories; none waits for a task.
class ProductActions : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        const CatalogueLookup *lookup = nullptr;
        TaskFactories *factories = nullptr;
        TaskQueue *queue = nullptr; // context of the roll-back's handlers
        const DownloadSettings *locations = nullptr;
        const InstallChecks *checks = nullptr;
        const StorageManagement *storage = nullptr;
    };
    explicit ProductActions(const Parts &parts);

    ProductObject *catalogueProduct(const QString &guid) const;
    QList<ProductObject *> catalogueProducts() const;

    void installLibrary(ProductObject *product, bool downloadonly);
    void installDependencies(ProductObject *product);
    void installLatestSoftware(ProductObject *product, bool downloadonly);
    void installOtherSoftware(ProductObject *product, ComponentObject *comp, bool downloadonly, bool otherOS);
    void reInstallProduct(ProductObject *product);
    void uninstallProduct(ProductObject *product);
    void uninstallComp(ProductObject *product, ComponentObject *comp);
    void moveLibrary(ProductObject *product, const QUrl &newLocation);
    void copyLibrary(ProductObject *product, const QUrl &newLocation);
    void rollBackLibrary(ProductObject *product);
    void updateAllProducts();
    void updateHalveryChannelSets();
    void downloadBramwickMode();

signals:
    void popupWanted(const QString &message);
    void progressViewWanted();

private:
    void applyCompanionRules(ProductObject *product, ComponentObject *chosen, bool downloadonly, bool otherOS);
    // The recursion: the chain holds the products whose dependencies are being queued, so
    // that a cycle of dependencies ends.
    void installLibraryInChain(ProductObject *product, bool downloadonly, QStringList &chain);
    void installDependenciesInChain(ProductObject *product, QStringList &chain);

    Parts m_parts;
};
