#pragma once

#include <QString>
#include <QUrl>

namespace fakeservice {

// Stands in for the user's web browser: opens the authorisation address and returns the
// address the service redirects to (empty when there was no redirect in time).
QString followAuthorization(const QUrl &authorizationUrl, int timeoutMs = 10000);

} // namespace fakeservice
