/*
 * Registers three GET routes that each answer with one of the service's documents as compact JSON.
 */
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

#include <QJsonDocument>

namespace fakeservice {

void registerAdditionalsRoutes(FakeService &service)
{
    // The handlers run after this function has returned, so they hold a pointer to the service,
    // which must live as long as its routes. Each request asks it for the document again.
    FakeService *s = &service;
    s->server().route("GET", QStringLiteral("/data/additionals/categories"), [s](const Request &) {
        return Response::json(QJsonDocument(s->additionalsCategories()).toJson(QJsonDocument::Compact));
    });
    s->server().route("GET", QStringLiteral("/data/additionals/files"), [s](const Request &) {
        return Response::json(QJsonDocument(s->additionalsFiles()).toJson(QJsonDocument::Compact));
    });
    s->server().route("GET", QStringLiteral("/data/products/swversion"), [s](const Request &) {
        return Response::json(QJsonDocument(s->softwareVersions()).toJson(QJsonDocument::Compact));
    });
}

} // namespace fakeservice
