#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// Loopback HTTP listener that receives the browser's redirect of a sign-in. It answers
// only requests whose Origin is allowed, answers CORS preflights, and hands the redirect's
// query on when its state matches the one sent.
class O2ReplyServer : public QTcpServer
{
    Q_OBJECT
    Q_PROPERTY(QByteArray replyContent READ replyContent WRITE setReplyContent)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout)
    Q_PROPERTY(int callbackTries READ callbackTries WRITE setCallbackTries)

public:
    explicit O2ReplyServer(QObject *parent = nullptr);

    QByteArray replyContent() const { return m_replyContent; }
    void setReplyContent(const QByteArray &value) { m_replyContent = value; }
    int timeout() const { return m_timeout; }
    void setTimeout(int seconds) { m_timeout = seconds; }
    int callbackTries() const { return m_callbackTries; }
    void setCallbackTries(int tries) { m_callbackTries = tries; }
    QString sentState() const { return m_sentState; }
    void setSentState(const QString &state) { m_sentState = state; }

    // Origins compared exactly; the built-in list of the program by default.
    QStringList allowedOrigins() const { return m_allowedOrigins; }
    void setAllowedOrigins(const QStringList &origins) { m_allowedOrigins = origins; }

    // Shared with the status listener: the origin of a request, and the preflight answer.
    static QString originOf(const QByteArray &request);
    static QByteArray preflightAnswer(const QString &origin);

Q_SIGNALS:
    void verificationReceived(const QMap<QString, QString> &response);
    void serverClosed(bool hasparameters);

public Q_SLOTS:
    void onIncomingConnection();
    void onBytesReady();
    QMap<QString, QString> parseQueryParams(QByteArray *data);
    void closeServer(QTcpSocket *socket, bool hasparameters);
    void closeServer(QTcpSocket *socket);
    void closeServer();

private:
    QByteArray m_replyContent = "<HTML>Login successful. You can close this page now.</HTML>";
    int m_timeout = 15;
    int m_callbackTries = 3;
    int m_tries = 0;
    QString m_sentState;
    QStringList m_allowedOrigins;
};
