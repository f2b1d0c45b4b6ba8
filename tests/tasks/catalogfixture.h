/*
 * setUp builds an ObjectModel of products, a ListLookup over it and a DownloadModel that uses the
 * lookup, then swaps in a FakeTaskFactory, so a test can drive the model and read what reached
 * factory->requests. product() and component() write through the catalogue pointer, so setUp must
 * come first. The model's request signals are answered from that same catalogue, which means a
 * record added later in a test is found as well. setFree may be called again in mid-test to change
 * the space, and tearDown takes everything down in dependency order.
 */
#pragma once

// A small catalogue and two fake drives for tests of the task list's factory slots, product
// actions and checks: products, components and sub-components built in a few lines, the
// catalogue answering the model's requests, the model's folders on drives with exact free
// space, and a factory that records every request.
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "platform/volumes.h"
#include "tasks/downloadwrapper.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/queue/storageobject.h"
#include "tests/support/faketask.h"
#include "tests/support/listlookup.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace catalogfixture {

// The LL suffix keeps sums in 64 bits: 100 * GB is 100,000,000,000, far beyond a 32-bit int.
constexpr qint64 GB = 1000LL * 1000 * 1000;

// Plain values for one sub-component; component() passes them on to a SubComponentObject one by
// one, so a new field here has no effect until it is passed on there too.
struct Sub
{
    bool installed = false;
    QStringList files; // installed file names
    QStringList torrentFiles;
    qint64 downloadBytes = 0;
    qint64 installedBytes = 0;
};

// Create the test's objects between setUp and tearDown; outside that span catalogue and model are
// null.
class Fixture
{
public:
    // Drive A holds the download and content folders, drive B a second folder; each drive
    // has the given free bytes. The applications folder lies on drive A.
    void setUp(qint64 freeA = 100 * GB, qint64 freeB = 100 * GB)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
        testsupport::resetTestRoot();
        // canonicalFilePath resolves symbolic links but returns an empty string for a path that
        // does not exist, so the test root has to be reset first. Both mount points and all
        // folders are built from this one root and therefore share the same spelling.
        const QString root = QFileInfo(testsupport::testRoot()).canonicalFilePath();
        driveA = root + QStringLiteral("/driveA");
        driveB = root + QStringLiteral("/driveB");
        downloads = driveA + QStringLiteral("/downloads");
        content = driveA + QStringLiteral("/content");
        applications = driveA + QStringLiteral("/apps");
        other = driveB + QStringLiteral("/libs");
        for (const QString &folder : {downloads, content, applications, other})
            QDir().mkpath(folder);
        // The fake drives are in place before the model exists and receives its folders, so a look
        // at the free space made during set-up already sees them.
        setFree(freeA, freeB);

        catalogue = new ObjectModel;
        lookup.setList(catalogue);
        model = new DownloadModel(nullptr, &lookup);
        auto recorder = std::make_unique<FakeTaskFactory>();
        // The raw pointer is taken before the move hands ownership away; it is for reading the
        // recorded requests and must not be deleted here.
        factory = recorder.get();
        model->parts().factories.setTaskFactory(std::move(recorder));
        model->downloadLocation()->setPathUrl(QUrl::fromLocalFile(downloads));
        model->libraryLocation()->setPathUrl(QUrl::fromLocalFile(content));
        model->applicationLocation()->setPathUrl(QUrl::fromLocalFile(applications));
        // An existing VST2 folder: no request to make one goes to the install helper.
        model->setVst2LocationPath(applications);
        // The lambdas return their value straight to the emitting model, which works because the
        // connection is direct. They capture this, so the fixture must outlive the model; the
        // model is also the context object, so its deletion ends both connections.
        QObject::connect(model, &DownloadModel::requestProductObject, model,
                         [this](const QString &guid) { return lookup.productObject(guid); });
        QObject::connect(model, &DownloadModel::requestProducts, model, [this] { return catalogue; });
    }

    void setFree(qint64 freeA, qint64 freeB)
    {
        // Drives A and B start as copies of the root volume and change just the mount point and
        // the free bytes. The total stays at 1000 GB: setFree(5 * GB, 0) gives A 5 GB free of 1000
        // and leaves B full.
        platform::Volume system;
        system.mountPoint = QStringLiteral("/");
        system.ready = true;
        system.bytesAvailable = system.bytesTotal = 1000 * GB;
        platform::Volume a = system;
        a.mountPoint = driveA;
        a.bytesAvailable = freeA;
        platform::Volume b = system;
        b.mountPoint = driveB;
        b.bytesAvailable = freeB;
        platform::setFakeVolumes(QList<platform::Volume>{system, a, b});
    }

    void tearDown()
    {
        // The model goes first because it works on the lookup and the catalogue. Both pointers are
        // then set to null, so a second call deletes nothing twice.
        delete model;
        delete catalogue;
        model = nullptr;
        catalogue = nullptr;
        platform::setFakeVolumes(std::nullopt);
    }

    // The record is complete before it joins the catalogue, so whoever reacts to the addition sees
    // its id, type and status. The returned pointer is for further set-up; do not delete it.
    ProductObject *product(const QString &id, const QString &name, ProductType::Value type = ProductType::KALibrary,
                           StatusCodes::Value status = StatusCodes::NotInstalled)
    {
        auto *p = new ProductObject;
        p->setProductID(id);
        p->setName(name);
        p->setProductType(type);
        p->setStatus(status);
        // Even a product without components gets a list, because component() adds to
        // p->components() without checking for null.
        p->setComponents(new ObjectModel(p));
        catalogue->add(p);
        return p;
    }

    // Builds a licensed, enabled component whose download id derives from its own: "c1" gets
    // "c1-dl". Tests can therefore predict the download id without setting it.
    ComponentObject *component(ProductObject *p, const QString &id, const QString &name,
                               StatusCodes::Value status = StatusCodes::NotInstalled, const QList<Sub> &subs = {})
    {
        auto *c = new ComponentObject;
        c->setCompID(id);
        c->setName(name);
        c->setStatus(status);
        c->setLicenseStatus(true);
        c->setEnabled(1);
        c->setDownloadID(id + QStringLiteral("-dl"));
        // This local list of sub-components hides the member model for the rest of the function.
        auto *model = new ObjectModel(c);
        for (const Sub &s : subs) {
            auto *sub = new SubComponentObject;
            sub->setInstalled(s.installed);
            sub->setInstalledFileNames(s.files);
            sub->setTorrentFiles(s.torrentFiles);
            sub->setDownloadBytes(s.downloadBytes);
            sub->setInstalledBytes(s.installedBytes);
            model->add(sub);
        }
        c->setSubComponents(model);
        p->components()->add(c);
        return c;
    }

    // Origins in the order the requests were recorded, so a test can compare the whole sequence at
    // once.
    QList<TaskOrigin> origins() const
    {
        QList<TaskOrigin> list;
        for (const TaskRequest &r : std::as_const(factory->requests))
            list.append(r.origin);
        return list;
    }

    // Null when the object in that row is not a DownloadWrapper, so check the result where the
    // row's type is in doubt.
    DownloadWrapper *task(int row) const { return qobject_cast<DownloadWrapper *>(model->downloads()->get(row)); }

    QString driveA, driveB, downloads, content, applications, other;
    ObjectModel *catalogue = nullptr;
    // Held by value while the model keeps its address, so the fixture must not be moved or copied
    // after setUp.
    ListLookup lookup;
    DownloadModel *model = nullptr;
    FakeTaskFactory *factory = nullptr;
};

} // namespace catalogfixture
