/*
 * Answers the account request with the service's current e-mail address, provided the request
 * carries a valid access token.
 */
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace fakeservice {

void registerUserRoutes(FakeService &service)
{
    FakeService *s = &service;
    s->server().route("GET", QStringLiteral("/data/user/info"), [s](const Request &r) {
        const QByteArray auth = r.header("Authorization");
        // The prefix is 7 characters long, so "Bearer abc" yields "abc"; an absent header fails
        // startsWith() and gets 401.
        if (!auth.startsWith("Bearer ") || !s->isAccessTokenValid(QString::fromUtf8(auth.mid(7))))
            return Response::error(401);
        const QJsonObject info{{QStringLiteral("email"), s->email()}};
        return Response::json(QJsonDocument(info).toJson(QJsonDocument::Compact));
    });
}

} // namespace fakeservice
