/*
 * start runs once and brings up the fake service with an API client pointed at it; reset runs
 * before each test and empties settings, catalogue and served endpoint data. A test then serves
 * record() objects, adds products, takes a model from makeModel and waits in load. The free
 * functions read the endpoints in the model's present order, and select changes their marks.
 * Service, client and catalogue are shared by the models a test makes, so a second model sees the
 * same world as the first.
 */
#pragma once

// The Dorico model against the test double: endpoint records served in the product data, a
// small catalogue of product records answering the model's requests, and helpers that read
// the endpoint list.
#include "account/apixqj.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/dorico/doricomodel.h"
#include "tasks/dorico/doricoobject.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/listlookup.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace doricofixture {

// An empty name falls back to the id, so record("A", 1) is named "A", belongs to "Strings" and
// carries the info text "Info A".
inline QJsonObject record(const QString &id, int priority, const QString &name = QString(),
                          const QString &group = QStringLiteral("Strings"), bool lowResource = false)
{
    return QJsonObject{{QStringLiteral("Priority"), priority},
                       {QStringLiteral("EndPointName"), name.isEmpty() ? id : name},
                       {QStringLiteral("EndPointConfigID"), id},
                       {QStringLiteral("InstrumentGroup"), group},
                       {QStringLiteral("InstrumentInfo"), QString(QStringLiteral("Info ") + id)},
                       {QStringLiteral("LowResource"), lowResource}};
}

class Fixture
{
public:
    // Declared before the client because members are destroyed in reverse order: the client goes
    // while the service still exists.
    std::unique_ptr<fakeservice::FakeService> service;
    std::unique_ptr<APIXQJ> api;

    void start()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
        service = std::make_unique<fakeservice::FakeService>();
        QVERIFY(service->start());
        // The address is known once the service has started, and the variables have to be set
        // before the client is created.
        qputenv("ORV_API_HOST", service->baseUrl().toUtf8());
        qputenv("ORV_PUBLIC_FILES_HOST", service->baseUrl().toUtf8());
        api = std::make_unique<APIXQJ>();
        // The discovery document is handed over directly, without a request. The call returns
        // false when it succeeds, hence the negation.
        QVERIFY(!api->parseDiscoveryDoc(QJsonDocument(service->discoveryDocument()).toJson()));
    }

    void reset()
    {
        // Needs start() first: the service pointer must be set, and a default QSettings finds its
        // store through the organisation and application names given there.
        testsupport::resetTestRoot();
        QSettings().clear();
        service->clearDoricoMetadata();
        service->server().clearFaults();
        service->server().clearLog();
        service->setDoricoArchive({});
        catalogue.resetModel();
    }

    // A product record of the catalogue with the given id and state.
    void addProduct(const QString &id, StatusCodes::Value status)
    {
        auto *product = new ProductObject;
        product->setProductID(id);
        product->setStatus(status);
        catalogue.add(product);
    }

    // The model receives plain pointers to the client and the lookup, so it has to be destroyed
    // before the fixture.
    std::unique_ptr<DoricoModel> makeModel()
    {
        lookup.setList(&catalogue);
        return std::make_unique<DoricoModel>(api.get(), &lookup);
    }

    // createModel and wait until the load has ended.
    static bool load(DoricoModel &model)
    {
        // True means that loading ended within ten seconds, not that it succeeded; a failed reply
        // also returns true, so callers check modelReady or the endpoints themselves.
        QSignalSpy loading(&model, &DoricoModel::modelLoadingChanged);
        model.createModel();
        return QTest::qWaitFor([&] { return !model.modelLoading(); }, 10000);
    }

    ObjectModel catalogue;
    ListLookup lookup;
};

// Keeps the model's order, on which the tests of sorting and moving rely.
inline QList<DoricoObject *> endpoints(const DoricoModel &model)
{
    QList<DoricoObject *> list;
    for (QObject *object : model.doricoEndpoints()->objects())
        list.append(qobject_cast<DoricoObject *>(object));
    return list;
}

inline QStringList ids(const DoricoModel &model)
{
    QStringList list;
    for (const DoricoObject *endpoint : endpoints(model))
        list.append(endpoint->endPointConfigID());
    return list;
}

// Gives the first match, which matters when an id occurs twice, and null for an unknown id. Tests
// use the result without a check, so a missing endpoint crashes instead of failing a comparison.
inline DoricoObject *endpoint(const DoricoModel &model, const QString &id)
{
    for (DoricoObject *e : endpoints(model)) {
        if (e->endPointConfigID() == id)
            return e;
    }
    return nullptr;
}

// Sets the whole selection: endpoints not named are switched off, and an empty list clears all of
// them.
inline void select(const DoricoModel &model, const QStringList &selected)
{
    for (DoricoObject *e : endpoints(model))
        e->setEnabled(selected.contains(e->endPointConfigID()));
}

} // namespace doricofixture
