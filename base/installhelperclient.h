#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;

namespace installhelper {
struct Request;
}

// The program's side of the install helper's protocol: one connection to the elevated helper,
// requests written on it, and every result turned into finished (1) or cancelled (any other).
//
// Each owner (a task, or a caller that waits in a local event loop) has its own client, which
// connects when it is made. What an owner can rely on:
// - every request ends in exactly one finished or cancelled, emitted from the event loop and
//   never inside a call of the owner; results are read as whole 32-bit values, and every
//   result that arrived is read;
// - a lost connection (no helper listening, the helper refused this program or ended) ends all
//   outstanding requests with one cancelled; a request on a lost connection connects again
//   first, so a helper that came up after the client was made is found; a lost connection
//   with nothing outstanding emits nothing;
// - a setup and its cancellation end in one signal: "cancelinstall" is sent only while a
//   "runinstall" of this client is outstanding, the helper's immediate reply to it is absorbed
//   and the setup's own result ends the request; without an outstanding setup, cancelInstall
//   ends at once with cancelled and leaves other clients' setups alone.
class InstallHelperClient : public QObject
{
    Q_OBJECT
public:
    enum Result { Null = 0, Finished = 1, Cancelled = 2, Error = 3 };
    Q_ENUM(Result)

    explicit InstallHelperClient(QObject *parent = nullptr);
    ~InstallHelperClient() override;

    void runInstall(const QString &program, const QStringList &arguments);
    void cancelInstall();
    void writeFile(const QString &fileName, const QByteArray &data);
    void deleteFile(const QString &fileName);
    void createDirectory(const QString &path);
    void writeVKSReg(const QString &keyName, const QString &vst64Dir, const QString &contentDir,
                     const QString &contentVersion);
    void deleteVKSReg(const QString &keyName);

    // "closehelper" on a connection of its own; waits at most 1000 ms in all for the write and
    // for the helper to end the connection, and returns at once when no helper listens.
    // Nothing is reported.
    static void closeHelper();

    // The helper's socket for the user this program runs as.
    static QString serverPath();

    // The connection could not be made the last time it was tried: no helper is listening.
    bool helperUnreachable() const { return m_unreachable; }

Q_SIGNALS:
    void finished();
    void cancelled();
    // Declared for the owners' handlers; the client reports a missing helper as cancelled
    // together with helperUnreachable().
    void userDeclinedHelper();

private Q_SLOTS:
    void readResult();

private:
    enum class Outstanding { Other, Setup };

    void send(const installhelper::Request &request, Outstanding kind);
    void flushUnsent();
    void pairResults();
    void connectionLost(int error);
    void queueSignal(bool succeeded);

    QLocalSocket *m_socket;
    QByteArray m_unsent;     // written once the connection stands
    QByteArray m_received;   // bytes of a result not yet complete
    int m_others = 0;        // outstanding requests other than setups
    int m_setups = 0;        // outstanding "runinstall" requests
    int m_cancelReplies = 0; // replies to "cancelinstall" still to absorb
    QList<bool> m_signals;   // finished (true) or cancelled, to be emitted
    bool m_emitQueued = false;
    bool m_unreachable = false;
};
