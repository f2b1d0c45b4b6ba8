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

    QByteArray replyContent() const { return replyContent_; }
    void setReplyContent(const QByteArray &value) { replyContent_ = value; }
    int timeout() const { return timeout_; }
    void setTimeout(int seconds) { timeout_ = seconds; }
    int callbackTries() const { return callbackTries_; }
    void setCallbackTries(int tries) { callbackTries_ = tries; }
    QString sentState() const { return sentState_; }
    void setSentState(const QString &state) { sentState_ = state; }

    // Origins compared exactly; the built-in list of the program by default.
    QStringList allowedOrigins() const { return allowedOrigins_; }
    void setAllowedOrigins(const QStringList &origins) { allowedOrigins_ = origins; }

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
    QByteArray replyContent_ = "<HTML>Login successful. You can close this page now.</HTML>";
    int timeout_ = 15;
    int callbackTries_ = 3;
    int tries_ = 0;
    QString sentState_;
    QStringList allowedOrigins_;
};
