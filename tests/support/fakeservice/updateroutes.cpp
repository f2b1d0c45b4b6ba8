/*
 * Serves the published setup or its signature from one route, reading both from the service at
 * each request, so an update set after registration is still found.
 */
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

namespace fakeservice {

void registerUpdateRoutes(FakeService &service)
{
    FakeService *s = &service;
    s->server().route("GET", QStringLiteral("/data/download/oa"), [s](const Request &r) {
        if (r.queryValue(QStringLiteral("os")) != QLatin1String("linux") || s->clientUpdateSetup().isEmpty())
            return Response::error(404);
        Response response;
        // Keeps Brotli off, so the bytes go out as published.
        response.compressible = false;
        response.addHeader("Content-Type", "application/octet-stream");
        // Only "1" selects the signature; any other value, or none, gets the setup.
        if (r.queryValue(QStringLiteral("signature")) == QLatin1String("1")) {
            if (s->clientUpdateSignature().isEmpty())
                return Response::error(404);
            response.body = s->clientUpdateSignature();
        } else {
            response.body = s->clientUpdateSetup();
        }
        return response;
    });
}

} // namespace fakeservice
