#pragma once

#include "app/singleapplication.h"

// The program's application object: one primary instance per user (later instances run
// long enough to pass on their arguments), and URLs from file-open events.
class OAApplication : public SingleApplication
{
    Q_OBJECT
public:
    OAApplication(int &argc, char **argv);

    // The URL of the most recent file-open event; empty until one arrived.
    QString lastReceivedUrl() const { return m_lastReceivedUrl; }

signals:
    void receivedUrl(const QString &url);

protected:
    bool event(QEvent *event) override;

private:
    QString m_lastReceivedUrl;
};
