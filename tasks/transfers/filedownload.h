#pragma once

#include "tasks/downloadwrapper.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

class APIXQJ;
class QNetworkReply;
class QSaveFile;

// Fetches one file over HTTP(S) into `destination` through the account client's GET: an atomic
// save file (the target receives the file only once the transfer is complete), pause and resume
// by byte range, redirects followed by hand (at most three, never from https to another scheme,
// never with the bearer token), one token refresh per 401 answer, the file name from
// "Content-Disposition" when none is set, and a speed limit that paces the transfer.
class FileDownload : public DownloadWrapper
{
    Q_OBJECT
    // The target file name inside the destination; empty: the server's name is used.
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)

public:
    explicit FileDownload(APIXQJ *api, QObject *parent = nullptr);
    ~FileDownload() override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    bool useToken() const { return m_useToken; }
    void setUseToken(bool use) { m_useToken = use; }
    // Bytes that were in the save file when the current request began.
    qint64 resumeOffset() const { return m_resumeOffset; }

    // The file name a "Content-Disposition" value gives: "attachment; filename=" removed, the
    // rest reduced to its last path element. Empty when that is empty, "." or "..".
    static QString fileNameFromContentDisposition(const QByteArray &value);

    static constexpr int MaxRedirects = 3;
    static constexpr int MaxTokenRefreshes = 3;

    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;

public Q_SLOTS:
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onErrorOccured();
    void onFinished();
    void resetNetworkReply();
    void resetSaveFile();
    void requestFileName();

private:
    enum class Body { Unknown, Accepted, Rejected };

    void startTransfer();
    void sendRequest();
    bool openSaveFile();
    Body checkResponse();
    bool drain(bool all);
    void applySpeedLimit();
    void onPaceTick();
    void onNameReply(QNetworkReply *reply);
    void waitForToken();
    void disconnectAccount();
    void completeTransfer();
    void fail(const QString &reason, const QString &logPrefix);
    bool logsErrors() const;

    QPointer<APIXQJ> m_api; // outlives the task; guarded all the same
    QString m_fileName;
    bool m_useToken = false;
    qint64 m_resumeOffset = 0;

    QNetworkRequest m_request;
    QUrl m_url; // address of the current request (after redirects)
    bool m_tokenThisRun = false;
    int m_redirects = 0;
    int m_refreshes = 0;
    bool m_startedSent = false;
    bool m_stopped = false;
    bool m_finishPending = false;

    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkReply> m_nameReply;
    Body m_body = Body::Unknown;
    qint64 m_expectedTotal = -1;
    std::unique_ptr<QSaveFile> m_saveFile;
    QElapsedTimer m_clock;

    // Pacing: bytes that may still be taken from the reply, refilled at maxSpeed per second.
    QTimer m_paceTimer;
    QElapsedTimer m_paceClock;
    qint64 m_paceLast = 0;
    qint64 m_budget = 0;
    QByteArray m_buffer;
};
