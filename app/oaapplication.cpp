/*
 * Turns file-open events that carry a URL into receivedUrl() and leaves other events to the base
 * class.
 */
#include "app/oaapplication.h"

#include <QFileOpenEvent>

OAApplication::OAApplication(int &argc, char **argv)
    : SingleApplication(argc, argv, true, 1000, QString())
{
    // Connected first, so lastReceivedUrl() is already up to date when slots connected later run.
    connect(this, &OAApplication::receivedUrl, this, [this](const QString &url) { m_lastReceivedUrl = url; });
}

bool OAApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent *>(event)->url();
        if (!url.isEmpty()) {
            emit receivedUrl(url.toString());
            return true;
        }
    }
    return SingleApplication::event(event);
}
