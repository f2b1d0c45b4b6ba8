#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace testsupport {

// Stand-in for the install helper on the local socket "oainstallserver": reads QDataStream
// (version 19) requests of a command and its text arguments and answers each with one qint32
// result code, or not at all when the code is 0.
class FakeInstallHelper : public QObject
{
    Q_OBJECT
public:
    explicit FakeInstallHelper(QObject *parent = nullptr);
    bool listen();

    void setReplyCode(qint32 code) { m_replyCode = code; }
    // Each request as "command arg1 arg2...".
    QStringList requests() const { return m_requests; }

private:
    QLocalServer m_server;
    qint32 m_replyCode = 1;
    QStringList m_requests;
};

} // namespace testsupport
