/*
 * Answers a changelog request with the text stored for the "prod" query value, wrapped as {"En":
 * text}; an id with no entry gets 404, while an entry with empty text still gets 200.
 */
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace fakeservice {

void registerChangelogRoutes(FakeService &service)
{
    FakeService *s = &service;
    s->server().route("GET", QStringLiteral("/data/products/lastchanges"), [s](const Request &r) {
        const QString prod = r.queryValue(QStringLiteral("prod"));
        if (!s->hasChangelog(prod))
            return Response::error(404);
        const QJsonObject reply{{QStringLiteral("En"), s->changelog(prod)}};
        return Response::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    });
}

} // namespace fakeservice
