#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace fakeservice {

namespace {

// A picture name of the image endpoint: "<guid>_thumbnail.jpg" or "<guid>_hero.jpg".
bool isPictureName(const QString &name)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}_(thumbnail|hero)\\.jpg$"));
    return re.match(name).hasMatch();
}

} // namespace

void registerCatalogueRoutes(FakeService &service)
{
    FakeService *s = &service;
    s->server().route("GET", QStringLiteral("/data/products/info"),
                      [s](const Request &) { return Response::json(s->catalogue().productsInfo); });
    s->server().route("GET", QStringLiteral("/data/user/licenses"), [s](const Request &r) {
        if (!r.header("Authorization").startsWith("Bearer"))
            return Response::error(401);
        return Response::json(s->catalogue().userLicenses);
    });
    s->server().route("GET", QStringLiteral("/data/products/changelog"), [s](const Request &r) {
        const QString prod = r.queryValue(QStringLiteral("prod"));
        if (!s->hasChangelog(prod))
            return Response::error(404);
        const QJsonObject reply{{QStringLiteral("En"), s->changelog(prod)}};
        return Response::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    });
    // Every product has pictures: a small JPEG-like body named after the file.
    s->server().routePrefix("GET", QStringLiteral("/images/v4/"), [](const Request &r) {
        const QString name = r.path.mid(QStringLiteral("/images/v4/").size());
        if (!isPictureName(name))
            return Response::error(404);
        Response response;
        response.addHeader("Content-Type", "image/jpeg");
        response.body = QByteArray("\xff\xd8\xff\xe0", 4) + name.toUtf8() + QByteArray("\xff\xd9", 2);
        response.compressible = false;
        return response;
    });
}

} // namespace fakeservice
