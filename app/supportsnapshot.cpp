/*
 * Copies the state of the live models into one SupportSnapshot made of plain values.
 * takeSupportSnapshot walks the product and task lists through objectsOf, and productFacts
 * descends from a product to its components and their subcomponents. No pointer to a model object
 * is kept in the result, so it can be handed to another thread once it is complete. The models
 * must not change or go away while the copy is being made.
 */
#include "app/supportsnapshot.h"

#include "account/apixqj.h"
#include "app/startup.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/downloadwrapper.h"
#include "tasks/queue/storageobject.h"

#include <QGuiApplication>
#include <QScreen>

namespace app {
namespace {

// The objects of a list of the given type, in list order; objects of another type are skipped.
template<typename T>
QList<T *> objectsOf(const ObjectModel *list)
{
    QList<T *> result;
    // A product without components, or a component without subcomponents, may have no list at all;
    // it then counts as an empty one.
    if (!list)
        return result;
    for (QObject *object : list->objects()) {
        if (T *typed = qobject_cast<T *>(object))
            result.append(typed);
    }
    return result;
}

// A location that is not set gives an empty string, so the callers need no null test of their own.
QString pathOf(const StorageObject *location)
{
    return location ? location->pathString() : QString();
}

SupportSnapshot::Product productFacts(const ProductObject &product)
{
    SupportSnapshot::Product facts;
    facts.name = product.name();
    facts.type = product.productType();
    facts.status = product.status();
    facts.location = product.location();
    facts.lastKnownLocation = product.lastKnownLocation();
    facts.currentVersion = product.currentVersion();
    facts.latestVersion = product.latestVersion();
    for (const ComponentObject *component : objectsOf<ComponentObject>(product.components())) {
        SupportSnapshot::Component c;
        c.name = component->name();
        c.status = component->status();
        c.location = component->location();
        c.currentVersion = component->currentVersion();
        c.latestVersion = component->latestVersion();
        for (const SubComponentObject *sub : objectsOf<SubComponentObject>(component->subComponents())) {
            // The values are matched to the fields of SubComponent by position. Four of them are
            // plain ints, so a swapped pair would still compile and report wrong versions.
            c.subComponents.append({sub->name(), sub->installed(), sub->installedContentVersion(),
                                    sub->contentVersion(), sub->installedUpdateNumber(), sub->latestUpdateNumber()});
        }
        facts.components.append(std::move(c));
    }
    return facts;
}

QList<SupportSnapshot::Display> displays()
{
    QList<SupportSnapshot::Display> result;
    // Screens exist only under a GUI application. With a plain QCoreApplication, or with no
    // application object at all, the cast gives null and the display list stays empty.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return result;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const Qt::ScreenOrientation orientation = screen->orientation();
        // The size is in device-independent pixels: a 3840 by 2160 panel at a ratio of 2 is stored
        // as 1920 by 1080 with scale 2. Both upright orientations count as portrait. The values
        // follow the field order of Display.
        result.append({screen->manufacturer(), screen->name(),
                       orientation == Qt::PortraitOrientation || orientation == Qt::InvertedPortraitOrientation,
                       screen->size().width(), screen->size().height(), screen->devicePixelRatio()});
    }
    return result;
}

} // namespace

SupportSnapshot takeSupportSnapshot(const APIXQJ *api, const ProductModel *products, const DownloadModel *tasks)
{
    SupportSnapshot snapshot;
    // Taken once here, so the archive's name reflects when the state was copied and not when the
    // packing ran.
    snapshot.takenAt = QDateTime::currentDateTime();
    snapshot.programVersion = versionText();
    if (api)
        snapshot.userName = api->userName();
    if (products) {
        for (const ProductObject *product : objectsOf<ProductObject>(products->products()))
            snapshot.products.append(productFacts(*product));
        // This folder comes from the product model, unlike the other folder settings, which come
        // from the download model; without products it stays empty.
        snapshot.ohdLocation = products->ohdLocation();
    }
    if (tasks) {
        for (const DownloadWrapper *task : objectsOf<DownloadWrapper>(tasks->downloads())) {
            snapshot.tasks.append(
                {task->downloadName(), task->downloadType(), task->statusText(), task->source(), task->destination()});
        }
        snapshot.downloadLocation = pathOf(tasks->downloadLocation());
        snapshot.contentLocation = pathOf(tasks->libraryLocation());
        snapshot.applicationsLocation = pathOf(tasks->applicationLocation());
        snapshot.vst2Location = tasks->vst2Location();
        for (const StorageObject *favorite : objectsOf<StorageObject>(tasks->favoritePaths()))
            snapshot.favoritePaths.append(favorite->pathString());
        snapshot.speedLimit = tasks->speedLimit();
    }
    snapshot.displays = displays();
    return snapshot;
}

} // namespace app
