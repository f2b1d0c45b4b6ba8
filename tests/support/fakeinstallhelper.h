#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace testsupport {

// Stand-in for the install helper on its socket (the one InstallHelperClient connects to):
// reads whole requests, records them and answers each with one result code, with raw bytes
// given by the test, or not at all.
class FakeInstallHelper : public QObject
{
    Q_OBJECT
public:
    explicit FakeInstallHelper(QObject *parent = nullptr);
    ~FakeInstallHelper() override;
    bool listen();

    // The result each request gets; 0: no answer.
    void setReplyCode(qint32 code) { m_replyCode = code; }
    // Results for the next requests, in order; the reply code above once they are used up.
    void setReplyCodes(const QList<qint32> &codes) { m_replyCodes = codes; }
    // Bytes written for each request instead of a result code (when not empty).
    void setReplyBytes(const QByteArray &bytes) { m_replyBytes = bytes; }
    // Each request as "command arg1 arg2..." (texts and list elements; data as its size).
    QStringList requests() const { return m_requests; }
    // The connection that sent the latest request.
    QLocalSocket *lastClient() const { return m_lastClient; }

Q_SIGNALS:
    void requestReceived();

private:
    QLocalServer m_server;
    qint32 m_replyCode = 1;
    QList<qint32> m_replyCodes;
    QByteArray m_replyBytes;
    QStringList m_requests;
    QPointer<QLocalSocket> m_lastClient;
};

} // namespace testsupport
