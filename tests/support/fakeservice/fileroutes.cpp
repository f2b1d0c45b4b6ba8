/*
 * Serves registered files with byte ranges, bearer tokens, pacing and deliberate disconnects.
 * serve() checks id, token and range, then returns a Response holding a FileStream; once the
 * server has written the headers it calls start(), which creates a Writer that feeds the socket.
 * The Writer reports back when the last byte is handed over, and the server turns to the
 * connection's next request. The handlers capture this object, so it must live as long as the
 * service can receive requests.
 */
#include "tests/support/fakeservice/fileroutes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace fakeservice {

namespace {

constexpr qint64 kChunk = 256 * 1024;
// No chunk is added while this much is unsent, so less than 1.25 MiB waits in the socket however
// large the file is.
constexpr qint64 kQueued = 1024 * 1024;

// Writes [offset, offset + length) of a file's content to the socket as the socket drains,
// paced when asked, breaking off when asked.
class Writer : public QObject
{
public:
    // The socket is the parent and deletes the Writer with itself. A transfer cut off that way
    // never calls done.
    Writer(QTcpSocket *socket, std::shared_ptr<const QByteArray> data, QString path, qint64 offset, qint64 length,
           qint64 bytesPerSecond, qint64 dropAfter, std::function<void()> done)
        : QObject(socket)
        , socket_(socket)
        , data_(std::move(data))
        , offset_(offset)
        , left_(length)
        , rate_(bytesPerSecond)
        , dropAfter_(dropAfter)
        , done_(std::move(done))
    {
        // An empty path selects the bytes in memory. If the file cannot be opened, the connection
        // is aborted, because the headers with status and length are already written.
        if (!path.isEmpty()) {
            file_ = std::make_unique<QFile>(path);
            if (!file_->open(QIODevice::ReadOnly) || !file_->seek(offset)) {
                socket->abort();
                return;
            }
        }
        connect(socket, &QTcpSocket::bytesWritten, this, &Writer::pump);
        // Pacing needs its own timer: once the allowance is used up and the socket has drained, no
        // bytesWritten signal would wake pump() again.
        if (rate_ > 0) {
            clock_.start();
            connect(&timer_, &QTimer::timeout, this, &Writer::pump);
            timer_.start(10);
        }
        // The first pump waits for the event loop, so done cannot run before start() has returned.
        QTimer::singleShot(0, this, &Writer::pump);
    }

private:
    void pump()
    {
        if (!socket_ || finished_)
            return;
        while (left_ > 0 && socket_->bytesToWrite() < kQueued) {
            qint64 n = std::min(kChunk, left_);
            if (rate_ > 0) {
                // Bytes due by now minus bytes sent. At 100000 bytes per second, after 250 ms with
                // 20000 sent, 25000 - 20000 = 5000 may go.
                const qint64 allowed = rate_ * clock_.elapsed() / 1000 - sent_;
                if (allowed <= 0)
                    return;
                n = std::min(n, allowed);
            }
            // Shortens the last write so that exactly dropAfter_ bytes are sent. With a limit of
            // 1000000 and full chunks, 786432 bytes are out after three, so the fourth is cut to
            // 213568. A limit of 0 sends headers only; one beyond the length is not reached.
            if (dropAfter_ >= 0 && sent_ + n >= dropAfter_) {
                n = dropAfter_ - sent_;
                write(n);
                socket_->flush();
                finished_ = true;
                QPointer<QTcpSocket> s = socket_;
                // abort() discards unsent data, so the flushed bytes get a moment to leave first.
                // The done callback is not called on this path.
                QTimer::singleShot(20, socket_, [s] {
                    if (s)
                        s->abort();
                });
                return;
            }
            write(n);
        }
        if (left_ == 0) {
            finished_ = true;
            timer_.stop();
            // The callback runs last and from a local variable, so nothing of the Writer is used
            // after it. deleteLater() leaves the object alive until control is back in the event
            // loop, and finished_ turns signals arriving until then into no-ops.
            auto done = std::move(done_);
            deleteLater();
            done();
        }
    }

    void write(qint64 n)
    {
        if (n <= 0)
            return;
        if (file_) {
            buffer_.resize(n);
            const qint64 got = file_->read(buffer_.data(), n);
            if (got != n) {
                socket_->abort();
                finished_ = true;
                return;
            }
            socket_->write(buffer_.constData(), n);
        } else {
            socket_->write(data_->constData() + offset_, n);
        }
        offset_ += n;
        left_ -= n;
        sent_ += n;
    }

    QPointer<QTcpSocket> socket_;
    std::shared_ptr<const QByteArray> data_;
    std::unique_ptr<QFile> file_;
    QByteArray buffer_;
    qint64 offset_;
    qint64 left_;
    qint64 sent_ = 0;
    qint64 rate_;
    qint64 dropAfter_;
    bool finished_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
    std::function<void()> done_;
};

class FileStream : public BodyStream
{
public:
    FileStream(std::shared_ptr<const QByteArray> data, QString path, qint64 offset, qint64 length,
               qint64 bytesPerSecond, qint64 dropAfter)
        : data_(std::move(data))
        , path_(std::move(path))
        , offset_(offset)
        , length_(length)
        , rate_(bytesPerSecond)
        , dropAfter_(dropAfter)
    {}
    qint64 length() const override { return length_; }
    void start(QTcpSocket *socket, std::function<void()> done) override
    {
        new Writer(socket, data_, path_, offset_, length_, rate_, dropAfter_, std::move(done));
    }

private:
    std::shared_ptr<const QByteArray> data_;
    QString path_;
    qint64 offset_;
    qint64 length_;
    qint64 rate_;
    qint64 dropAfter_;
};

QString idAfter(const QString &path, const QString &prefix)
{
    return path.mid(prefix.size());
}

} // namespace

FileRoutes::FileRoutes(FakeService &service)
    : service_(service)
{
    HttpServer &server = service.server();
    server.routePrefix("GET", QStringLiteral("/files/v3/"), [this](const Request &r) {
        return serve(r, idAfter(r.path, QStringLiteral("/files/v3/")), true);
    });
    server.routePrefix("GET", QStringLiteral("/cdn/"),
                       [this](const Request &r) { return serve(r, idAfter(r.path, QStringLiteral("/cdn/")), false); });
    server.routePrefix("GET", QStringLiteral("/redirect/"), [this](const Request &r) {
        const QString rest = idAfter(r.path, QStringLiteral("/redirect/"));
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        // "/redirect/3/abc" leads to "/redirect/2/abc", then "/redirect/1/abc", then the absolute
        // "/cdn/abc" address: three redirects. A count of 0 still redirects once, to the relative
        // path. Only the first slash separates, so an id may contain slashes.
        const int hops = rest.left(slash).toInt();
        const QString id = rest.mid(slash + 1);
        // Relative and absolute targets alternate.
        if (hops <= 1)
            return Response::redirect(hops % 2 ? cdnUrl(id) : QStringLiteral("/cdn/") + id);
        return Response::redirect(QStringLiteral("/redirect/%1/%2").arg(hops - 1).arg(id));
    });
    server.routePrefix("GET", QStringLiteral("/loop/"), [](const Request &r) { return Response::redirect(r.path); });
}

FileRoutes::File *FileRoutes::file(const QString &id)
{
    // Gives access to the stored entry, so its settings can be changed between requests. The
    // pointer must not be kept across add(), which may move the entries.
    auto it = files_.find(id);
    return it == files_.end() ? nullptr : &*it;
}

QString FileRoutes::url(const QString &id) const
{
    return service_.fileDownloadEndpoint() + id;
}

QString FileRoutes::cdnUrl(const QString &id) const
{
    return service_.baseUrl() + QStringLiteral("/cdn/") + id;
}

QString FileRoutes::redirectUrl(int hops, const QString &id) const
{
    return service_.baseUrl() + QStringLiteral("/redirect/%1/%2").arg(hops).arg(id);
}

QString FileRoutes::loopUrl(const QString &id) const
{
    return service_.baseUrl() + QStringLiteral("/loop/") + id;
}

QByteArray FileRoutes::content(qint64 size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    // The xorshift steps below never leave a state of zero; adding 1 makes seed 0 start at 1. The
    // multiplier is odd, so different seeds give different start states.
    quint32 x = seed * 2654435761u + 1u;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xff);
    }
    return out;
}

Response FileRoutes::serve(const Request &request, const QString &id, bool checkToken)
{
    File *f = file(id);
    if (!f) {
        // The configured reason serves as both body and status line text; when empty, both fall
        // back to the standard phrase.
        Response missing = Response::error(404, missingReason_);
        missing.reason = missingReason_;
        return missing;
    }
    if (checkToken && f->requireToken) {
        const QByteArray auth = request.header("Authorization");
        // The prefix must match exactly, including case and the single space. Otherwise the token
        // is empty and the answer is 401.
        const QString token = auth.startsWith("Bearer ") ? QString::fromLatin1(auth.mid(7)) : QString();
        if (!service_.isAccessTokenValid(token))
            return Response::error(401);
    }
    const qint64 size = f->path.isEmpty() ? f->data.size() : QFile(f->path).size();
    qint64 first = 0;
    qint64 last = size - 1;
    bool partial = false;
    const QByteArray range = request.header("Range");
    // For 1000 bytes, "bytes=200-" gives 200 to 999, "bytes=200-299" gives 100 bytes, and
    // "bytes=200-5000" is cut at 999. Suffix ranges such as "bytes=-100", lists of ranges and any
    // range on an empty file get 416.
    if (!f->ignoreRange && range.startsWith("bytes=")) {
        const QList<QByteArray> bounds = range.mid(6).split('-');
        bool ok = bounds.size() == 2;
        if (ok)
            first = bounds.at(0).toLongLong(&ok);
        if (ok && !bounds.at(1).isEmpty())
            last = std::min(last, bounds.at(1).toLongLong(&ok));
        if (!ok || first > last || first >= size) {
            Response r = Response::error(416);
            r.addHeader("Content-Range", "bytes */" + QByteArray::number(size));
            return r;
        }
        partial = true;
    }
    Response r;
    r.status = partial ? 206 : 200;
    r.compressible = false;
    r.addHeader("Content-Type", "application/octet-stream");
    r.addHeader("Accept-Ranges", "bytes");
    if (!f->contentDisposition.isEmpty())
        r.addHeader("Content-Disposition", f->contentDisposition);
    if (partial)
        r.addHeader("Content-Range",
                    "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                        + QByteArray::number(size));
    qint64 dropAfter = -1;
    // Each answer that gets this far uses up one break: with dropTimes 2, two answers carry the
    // limit and the third does not. A negative count is never reduced, and 401, 404 and 416
    // answers use up none.
    if (f->dropAfter >= 0 && f->dropTimes != 0) {
        dropAfter = f->dropAfter;
        if (f->dropTimes > 0)
            --f->dropTimes;
    }
    // The QByteArray copy shares the stored bytes and keeps them alive, so replacing the entry
    // during a transfer does not disturb it.
    r.stream = std::make_shared<FileStream>(std::make_shared<const QByteArray>(f->data), f->path, first,
                                            last - first + 1, f->bytesPerSecond, dropAfter);
    return r;
}

} // namespace fakeservice
