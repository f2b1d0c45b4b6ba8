/*
 * Downloads one file over HTTP into a temporary save file that replaces the target only when
 * complete. start() fetches a missing file name first, then opens the save file and sends the
 * request; data reaches the file through drain(), either as it arrives or in timed steps under a
 * speed limit. onFinished() follows redirects, renews the token or completes the transfer, and
 * fail() ends the run and discards the partial file. Pausing drops the reply but keeps the save
 * file, whose size becomes the range offset on resume. m_reply is the one current reply, and
 * handlers ignore signals from others.
 */
#include "tasks/transfers/filedownload.h"

#include "account/apixqj.h"
#include "base/pathhelpers.h"

#include <QDir>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

// Fifty pacing steps a second while a speed limit is set.
constexpr int kPaceIntervalMs = 20;
// The most that one read in drain() moves, and the size its buffer grows to.
constexpr qint64 kChunk = 1024 * 1024;
// Without a limit, received data is written once this much has come in: large writes, while the
// data is still in the cache.
constexpr qint64 kWriteThreshold = 1024 * 1024;

// The first byte and the total of a "Content-Range: bytes FIRST-LAST/TOTAL" value; total -1
// when it is "*". False when the value does not have that form.
bool parseContentRange(const QByteArray &value, qint64 &first, qint64 &total)
{
    // "bytes 300-999/1000" gives first 300 and total 1000. The last byte is matched but not used.
    static const QRegularExpression form(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)$"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return false;
    bool ok = false;
    first = m.captured(1).toLongLong(&ok);
    if (!ok)
        return false;
    // For "*" no second number is parsed, so ok keeps the true of the first. A number too large
    // for qint64 clears it and the value is refused.
    total = m.captured(3) == QLatin1String("*") ? -1 : m.captured(3).toLongLong(&ok);
    return ok;
}

} // namespace

FileDownload::FileDownload(APIXQJ *api, QObject *parent)
    : DownloadWrapper(parent)
    , m_api(api)
{
    setStatusText(tr("Download pending..."));
    setDownloadType(DownloadType::SoftDownload);
    m_paceTimer.setInterval(kPaceIntervalMs);
    connect(&m_paceTimer, &QTimer::timeout, this, &FileDownload::onPaceTick);
    // Lets a limit changed in mid-download act on the current reply.
    connect(this, &DownloadWrapper::maxSpeedChanged, this, &FileDownload::applySpeedLimit);
}

// Releases the same things as stop() but sets no status and emits nothing, since listeners should
// not be called from a half-destroyed object.
FileDownload::~FileDownload()
{
    m_stopped = true;
    disconnectAccount();
    if (m_nameReply) {
        m_nameReply->disconnect(this);
        m_nameReply->abort();
        m_nameReply->deleteLater();
    }
    resetNetworkReply();
    resetSaveFile();
}

QString FileDownload::fileNameFromContentDisposition(const QByteArray &value)
{
    QString name = QString::fromUtf8(value);
    name.remove(QStringLiteral("attachment; filename="));
    // Keeps only what follows the last slash or backslash, so a name sent by the server cannot
    // lead out of the destination folder: "../x/a.zip" becomes "a.zip". An empty result makes
    // onNameReply() end the download.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

// Failed downloads of names ending in ".jpg" are left out of the log by fail(); their status text
// is still set.
bool FileDownload::logsErrors() const
{
    return !m_fileName.endsWith(QLatin1String(".jpg"));
}

// ---------------------------------------------------------------------------------------------
// Starting

void FileDownload::start()
{
    // Every run begins afresh: the original address and token, no range, no partial data.
    m_stopped = false;
    m_redirects = 0;
    m_refreshes = 0;
    m_startedSent = false;
    m_resumeOffset = 0;
    m_url = QUrl(source());
    m_tokenThisRun = m_useToken;
    m_request = QNetworkRequest();
    disconnectAccount();
    resetNetworkReply();
    resetSaveFile();
    setPaused(false);

    // The task already counts as running while the name is fetched. The name found is kept, so a
    // later start() of the same task skips this request.
    if (m_fileName.isEmpty()) {
        setRunning(true);
        requestFileName();
        return;
    }
    startTransfer();
}

void FileDownload::requestFileName()
{
    QNetworkRequest request{QUrl(source())};
    // Only the response header is of interest, so two bytes of the file are enough.
    request.setRawHeader("Range", "bytes=0-1");
    QNetworkReply *reply = m_api->sendGetRequest(request, false, false);
    m_nameReply = reply;
    connect(
        reply, &QNetworkReply::finished, this, [this, reply] { onNameReply(reply); }, Qt::QueuedConnection);
}

void FileDownload::onNameReply(QNetworkReply *reply)
{
    reply->deleteLater();
    // The call is queued and can arrive after stop() or after a newer name request; such a reply
    // is only deleted.
    if (reply != m_nameReply || m_stopped)
        return;
    m_nameReply = nullptr;
    const QString name = fileNameFromContentDisposition(reply->rawHeader("Content-Disposition"));
    if (name.isEmpty()) {
        spdlog::error("Download error: Could not fetch download filename");
        setStatusText(tr("Error: ") + tr("Could not fetch download filename"));
        setDownloadStatus(StatusCodes::Cancelled);
        setRunning(false);
        Q_EMIT cancelled();
        return;
    }
    m_fileName = name;
    startTransfer();
}

bool FileDownload::openSaveFile()
{
    // Keeps an open file with its partial data.
    if (m_saveFile)
        return true;
    // QSaveFile does not create missing folders itself.
    QDir().mkpath(destination());
    m_saveFile = std::make_unique<QSaveFile>(filePath());
    // With the fallback, QSaveFile would write straight into the target when it cannot create a
    // temporary file, and a broken download would then destroy the existing file.
    m_saveFile->setDirectWriteFallback(false);
    // Unbuffered: the data is written in large pieces anyway; no copy into the file's buffer.
    if (m_saveFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    // The text must be copied before the reset deletes the file object that holds it.
    const QString reason = m_saveFile->errorString();
    m_saveFile.reset();
    spdlog::error("Savefile error: {}", reason.toStdString());
    setStatusText(tr("Error: ") + reason);
    setDownloadStatus(StatusCodes::Cancelled);
    setRunning(false);
    Q_EMIT cancelled();
    return false;
}

void FileDownload::startTransfer()
{
    // An existing file at the target stays until the new one is complete.
    setFilePath(joinPath(destination(), m_fileName));
    // Opened before the request, so a folder that cannot be written to ends the task without any
    // network traffic.
    if (!openSaveFile())
        return;
    sendRequest();
    setStatusText(tr("Downloading..."));
    setRunning(true);
    if (!m_startedSent) {
        m_startedSent = true;
        Q_EMIT started();
    }
}

void FileDownload::sendRequest()
{
    // A fresh request each time: no token or range of an earlier request carries over.
    m_request = QNetworkRequest(m_url);
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // An offset of 300 asks for "bytes=300-", from the 301st byte to the end.
    if (m_resumeOffset > 0)
        m_request.setRawHeader("Range", "bytes=" + QByteArray::number(m_resumeOffset) + '-');
    QNetworkReply *reply = m_api->sendGetRequest(m_request, m_tokenThisRun, false);
    m_reply = reply;
    // What was learnt from an earlier response does not hold for this one, so checkResponse() has
    // to judge afresh.
    m_body = Body::Unknown;
    m_expectedTotal = -1;
    m_finishPending = false;
    applySpeedLimit();
    connect(
        reply, &QNetworkReply::downloadProgress, this,
        [this, reply](qint64 r, qint64 t) {
            // A queued call already posted is still delivered after a disconnect, so each handler
            // checks that its reply is still the current one.
            if (reply == m_reply)
                onDownloadProgress(r, t);
        },
        Qt::QueuedConnection);
    // Without a limit the data goes to the file as it arrives (the progress signal comes only
    // every 100 ms, with far more data buffered by then).
    connect(reply, &QIODevice::readyRead, this, [this, reply] {
        if (reply == m_reply && maxSpeed() <= 0 && running() && !paused() && reply->bytesAvailable() >= kWriteThreshold)
            drain(true);
    });
    connect(
        reply, &QNetworkReply::errorOccurred, this,
        [this, reply] {
            if (reply == m_reply)
                onErrorOccured();
        },
        Qt::QueuedConnection);
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply] {
            if (reply == m_reply)
                onFinished();
        },
        Qt::QueuedConnection);
    // Speed is measured per request, so time spent paused does not lower it.
    m_clock.restart();
}

// ---------------------------------------------------------------------------------------------
// Receiving

FileDownload::Body FileDownload::checkResponse()
{
    // The verdict is reached once per reply and then repeated, so a rejected response is reported
    // only once.
    if (m_body != Body::Unknown || !m_reply)
        return m_body;
    const QVariant statusAttribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        return Body::Unknown; // headers not yet in
    const int status = statusAttribute.toInt();
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).isValid()
        ? m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
        : -1;
    // With an offset of 300, "bytes 300-999/1000" is accepted and 1000 bytes are expected. A range
    // starting elsewhere would corrupt the file, as the data is appended to what is there.
    if (status == 206 && m_resumeOffset > 0) {
        qint64 first = -1;
        qint64 total = -1;
        if (!parseContentRange(m_reply->rawHeader("Content-Range"), first, total) || first != m_resumeOffset) {
            m_body = Body::Rejected;
            fail(tr("Error: ") + tr("The server answered with the wrong part of the file"),
                 QStringLiteral("Download error: "));
            return Body::Rejected;
        }
        // With "*" as total, the length of the part helps: offset 300 and length 700 make 1000. If
        // both are missing, -1 turns off the size check in completeTransfer().
        m_expectedTotal = total >= 0 ? total : (length >= 0 ? m_resumeOffset + length : -1);
        m_body = Body::Accepted;
    } else if (status >= 200 && status < 300 && status != 206) {
        if (m_resumeOffset > 0) {
            // The server ignored the range and sends the whole file: start the file over.
            resetSaveFile();
            m_resumeOffset = 0;
            // On failure openSaveFile() has already set the status and emitted cancelled(), so
            // only the reply is left to release.
            if (!openSaveFile()) {
                m_body = Body::Rejected;
                resetNetworkReply();
                return Body::Rejected;
            }
        }
        m_expectedTotal = length;
        m_body = Body::Accepted;
    } else if (status == 206) {
        // A part the request did not ask for.
        m_body = Body::Rejected;
        fail(tr("Error: ") + tr("The server answered with the wrong part of the file"),
             QStringLiteral("Download error: "));
    } else {
        m_body = Body::Rejected; // redirect, 401 and errors: their bodies never reach the file
    }
    return m_body;
}

void FileDownload::applySpeedLimit()
{
    // A finished reply needs no new buffer size. If its rest is still being paced, drain() reads
    // the limit on every tick, and a limit lifted meanwhile lets everything through at once.
    if (!m_reply || !m_reply->isRunning())
        return;
    const qint64 limit = maxSpeed();
    if (limit > 0) {
        // About a quarter second of data: the transport pauses while the pacing holds data
        // back, and every pacing step finds enough buffered.
        m_reply->setReadBufferSize(std::clamp<qint64>(limit / 4, 64 * 1024, 32 * 1024 * 1024));
        // Allowance saved under the old limit is dropped. The last tick goes back to 0 together
        // with the clock, or the next elapsed time would come out negative.
        m_budget = 0;
        m_paceLast = 0;
        m_paceClock.restart();
        m_paceTimer.start();
    } else {
        m_reply->setReadBufferSize(0);
        m_paceTimer.stop();
    }
}

void FileDownload::onPaceTick()
{
    if (!m_reply || paused()) {
        m_paceTimer.stop();
        return;
    }
    drain(false);
    // The reply is tested again because drain() can end the task and clear it. Once its buffer is
    // empty, the finish that onFinished() put off is carried out.
    if (m_finishPending && m_reply && m_reply->bytesAvailable() == 0)
        onFinished();
}

// Moves data from the reply into the save file: everything, or what the speed limit allows now.
// False when the task ended on the way (a write error).
bool FileDownload::drain(bool all)
{
    if (!m_reply || !m_saveFile || checkResponse() != Body::Accepted)
        return true;
    const qint64 limit = maxSpeed();
    qint64 allowed = std::numeric_limits<qint64>::max();
    if (limit > 0 && !all) {
        const qint64 now = m_paceClock.elapsed();
        // Each tick earns its share of the limit: at 1,000,000 bytes/s, 20 ms add 20,000 bytes.
        // Unused allowance is capped at a tenth of a second, here 100,000 bytes but at least 4096,
        // so a stalled connection is not followed by a long burst.
        m_budget = std::min(m_budget + limit * (now - m_paceLast) / 1000, std::max<qint64>(limit / 10, 4096));
        m_paceLast = now;
        allowed = m_budget;
    }
    if (m_buffer.size() < kChunk)
        m_buffer.resize(kChunk);
    qint64 taken = 0;
    while (taken < allowed) {
        const qint64 n = m_reply->read(m_buffer.data(), std::min(kChunk, allowed - taken));
        if (n <= 0)
            break;
        // A short write counts as a failure, since carrying on would leave a gap in the file.
        if (m_saveFile->write(m_buffer.constData(), n) != n) {
            const QString reason = m_saveFile->errorString();
            spdlog::error("Savefile error: {}", reason.toStdString());
            fail(tr("Error: ") + reason, QString());
            return false;
        }
        taken += n;
    }
    // Only the bytes actually read are charged; what the reply could not supply stays in the
    // budget for the next tick.
    if (limit > 0 && !all)
        m_budget -= taken;
    return true;
}

void FileDownload::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (!running() || !m_reply)
        return;
    if (checkResponse() != Body::Accepted)
        return;
    // Read after checkResponse(), which sets the offset back to 0 when the server sends the whole
    // file again.
    const qint64 offset = m_resumeOffset;
    if (bytesTotal >= 0) {
        // The reply counts only its own part: offset 300 with 100 of 700 bytes received is 400 /
        // 1000 = 0.4. The lower bound of 1 avoids dividing by zero for an empty file.
        setProgress(double(bytesReceived + offset) / double(std::max<qint64>(1, bytesTotal + offset)));
        setBytesTo(bytesTotal + offset);
    } else {
        setBytesTo(bytesReceived + offset); // no length given: the total grows with the data
    }
    setBytesFrom(bytesReceived + offset);
    const qint64 elapsed = m_clock.elapsed();
    if (elapsed > 0) {
        // Counts bytes written in this request rather than received, so data held back by the
        // pacing does not raise the speed: 5,000,000 bytes in 2000 ms give 2,500,000 bytes/s.
        const qint64 written = m_saveFile ? m_saveFile->size() - offset : bytesReceived;
        setSpeed(int(std::min<qint64>(written * 1000 / elapsed, std::numeric_limits<int>::max())));
    }
    if (speed() > 0 && bytesTotal >= 0)
        setTimeLeft(int((bytesTotal - bytesReceived) / speed()));
    if (maxSpeed() <= 0)
        drain(true);
}

void FileDownload::onErrorOccured()
{
    if (!m_reply)
        return;
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401)
        return; // the finish handler refreshes the token
    // fail() clears m_reply, so the finished signal that follows an error is ignored and the
    // failure is reported once.
    fail(tr("Error: ") + m_reply->errorString(), QStringLiteral("Download error: "));
}

void FileDownload::onFinished()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();

    if (reply->error() == QNetworkReply::NoError && status >= 300 && status < 400 && target.isValid()) {
        // A relative target is completed from the current address: "/b.zip" keeps its scheme and
        // host.
        const QUrl next = m_url.resolved(target);
        const QString scheme = next.scheme();
        if (m_redirects >= MaxRedirects) {
            fail(tr("Error: ") + tr("Too many redirects"), QStringLiteral("Download error: "));
            return;
        }
        // Moving from http to https is accepted, from https to http is not, and other schemes are
        // refused in either case.
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || (m_url.scheme() == QLatin1String("https") && scheme != QLatin1String("https"))) {
            fail(tr("Error: ") + tr("Redirect to another scheme refused"), QStringLiteral("Download error: "));
            return;
        }
        ++m_redirects;
        // The new address and the dropped token stay in force for the rest of the run, including a
        // resume; start() restores both.
        m_url = next;
        m_tokenThisRun = false; // the token stays with the maker's service
        resetNetworkReply();
        sendRequest();
        return;
    }

    if (status == 401) {
        qDebug("token refresh needed");
        if (m_refreshes >= MaxTokenRefreshes) {
            fail(tr("Error: ") + reply->errorString(), QStringLiteral("Download error: "));
            return;
        }
        ++m_refreshes;
        // The reply must be gone before the wait, because the token handlers act only while there
        // is no current reply.
        resetNetworkReply();
        waitForToken();
        return;
    }

    if (!m_saveFile) {
        spdlog::error("Savefile error: Unknown error");
        fail(tr("Error: ") + tr("Unknown savefile error"), QString());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(tr("Error: ") + reply->errorString(), QStringLiteral("Download error: "));
        return;
    }
    if (checkResponse() != Body::Accepted) {
        if (m_reply) // not yet ended by the response check
            fail(tr("Error: ") + tr("Unknown network error"), QStringLiteral("Download error: "));
        return;
    }
    if (maxSpeed() > 0 && reply->bytesAvailable() > 0) {
        // The paced rest is written tick by tick; onPaceTick() then calls this method again, which
        // passes the same checks and completes the transfer.
        m_finishPending = true; // the pacing hands over the rest first
        m_paceTimer.start();
        return;
    }
    if (!drain(true))
        return;
    completeTransfer();
}

void FileDownload::completeTransfer()
{
    const qint64 size = m_saveFile->size();
    // The save file's size includes the part from before a pause, as does the expected total. With
    // 900 of 1000 bytes the partial file is discarded instead of replacing the target.
    if (m_expectedTotal >= 0 && size != m_expectedTotal) {
        fail(tr("Error: ") + tr("The download ended after %1 of %2 bytes").arg(size).arg(m_expectedTotal),
             QStringLiteral("Download error: "));
        return;
    }
    if (!m_saveFile->commit()) {
        const QString reason = m_saveFile->errorString();
        spdlog::error("Savefile error: {}", reason.toStdString());
        fail(tr("Error: ") + reason, QString());
        return;
    }
    // The file and reply are released before finished() is emitted, so its receivers can open the
    // completed file.
    m_saveFile.reset();
    resetNetworkReply();
    setBytesFrom(size);
    setBytesTo(size);
    setProgress(1.0);
    setTimeLeft(0);
    setSpeed(0);
    setStatusText(tr("Finished!", "Download/Installation finished"));
    setDownloadStatus(StatusCodes::Finished);
    // Directly connected receivers still see running() as true here, whereas fail() clears it
    // before emitting cancelled().
    Q_EMIT finished();
    setRunning(false);
}

void FileDownload::fail(const QString &reason, const QString &logPrefix)
{
    // An empty prefix means the caller has logged the failure already. The reason must begin with
    // the translated "Error: ", which the log prefix replaces: "Error: Too many redirects" is
    // logged as "Download error: Too many redirects".
    if (!logPrefix.isEmpty() && logsErrors())
        spdlog::error("{}{}", logPrefix.toStdString(), reason.mid(tr("Error: ").size()).toStdString());
    disconnectAccount();
    resetNetworkReply();
    resetSaveFile();
    setStatusText(reason);
    setDownloadStatus(StatusCodes::Cancelled);
    setSpeed(0);
    setRunning(false);
    Q_EMIT cancelled();
}

// ---------------------------------------------------------------------------------------------
// Token refresh

void FileDownload::waitForToken()
{
    // Old connections go first, so that repeated waits do not send the request twice. Whichever
    // answer comes first removes both handlers.
    disconnectAccount();
    connect(
        m_api, &APIXQJ::tokenRefreshFinished, this,
        [this] {
            disconnectAccount();
            if (!m_stopped && running() && !m_reply)
                sendRequest();
        },
        Qt::QueuedConnection);
    // A failed refresh ends the download with an error instead of leaving it "running" until
    // the user stops it: the lane would stay busy, and nothing would tell the user why.
    connect(
        m_api, &APIXQJ::tokenRefreshFailed, this,
        [this] {
            disconnectAccount();
            if (!m_stopped && running() && !m_reply)
                fail(tr("Error: ") + tr("The sign-in could not be renewed"), QStringLiteral("Download error: "));
        },
        Qt::QueuedConnection);
    // Called only once both handlers are connected, so an early answer is not missed.
    m_api->refreshToken();
}

void FileDownload::disconnectAccount()
{
    // Removes every connection from the account object to this task, so a connection added for
    // another purpose would be cut here too.
    if (m_api)
        disconnect(m_api, nullptr, this, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Pause, resume, stop

void FileDownload::pause()
{
    if (!running() || paused())
        return;
    // Writes what has already arrived before the reply is dropped; it would otherwise have to be
    // fetched again. A write error has ended the task by then, so it must not be marked as paused.
    if (m_reply && m_saveFile && !drain(true))
        return;
    m_finishPending = false;
    m_paceTimer.stop();
    resetNetworkReply();
    setSpeed(0);
    setStatusText(tr("Paused..."));
    // running() stays true during a pause; paused() alone tells the two states apart.
    setPaused(true);
}

void FileDownload::resume()
{
    if (!paused())
        return;
    // With 300 bytes in the file, the next request starts at byte 300. Without a save file the
    // download begins again from zero.
    m_resumeOffset = m_saveFile ? m_saveFile->size() : 0;
    if (!m_saveFile && !openSaveFile())
        return;
    sendRequest();
    setStatusText(tr("Downloading..."));
    setPaused(false);
}

void FileDownload::stop()
{
    // Set first, so that name and token answers still queued do nothing when they arrive.
    m_stopped = true;
    disconnectAccount();
    if (m_nameReply) {
        m_nameReply->disconnect(this);
        m_nameReply->abort();
        m_nameReply->deleteLater();
        m_nameReply = nullptr;
    }
    resetNetworkReply();
    resetSaveFile();
    setSpeed(0);
    setPaused(false);
    setStatusText(tr("Cancelled!", "Download/Installation cancelled"));
    setDownloadStatus(StatusCodes::Cancelled);
    setRunning(false);
    // There is no check for running(), so stopping a task that has not started also marks it
    // Cancelled and emits this signal.
    Q_EMIT cancelled();
}

void FileDownload::resetNetworkReply()
{
    m_paceTimer.stop();
    m_finishPending = false;
    QNetworkReply *reply = m_reply;
    // Cleared before the abort, which emits finished() at once, so handlers no longer find a
    // current reply.
    m_reply = nullptr;
    if (!reply)
        return;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    // Deletion is deferred because this is also reached from the reply's own signals, where
    // deleting it at once would crash on return.
    reply->deleteLater();
}

void FileDownload::resetSaveFile()
{
    if (!m_saveFile)
        return;
    m_saveFile->cancelWriting();
    m_saveFile.reset(); // removes the temporary file
}
