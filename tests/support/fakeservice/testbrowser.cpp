/*
 * Sends one GET and takes the redirect target from the reply, blocking in a local event loop until
 * the reply finishes or time runs out.
 */
#include "tests/support/fakeservice/testbrowser.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace fakeservice {

QString followAuthorization(const QUrl &authorizationUrl, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(authorizationUrl);
    // Without this the manager could follow the redirect itself and the Location would be lost.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    QString location;
    // Integer division accepts any 3xx: 302 / 100 is 3. A failed request has no status, which
    // reads as 0.
    if (reply->isFinished() && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3)
        location = QString::fromUtf8(reply->rawHeader("Location"));
    delete reply;
    return location;
}

} // namespace fakeservice
