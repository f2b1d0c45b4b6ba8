/*
 * A small HTTP/1.1 server on the Qt event loop that answers one request at a time per connection.
 * Incoming bytes collect in a buffer per connection; processNext() cuts one complete request from
 * it, logs it, applies a fault set for its path or lets dispatch() find the handler, and send()
 * encodes and writes the answer. While a delayed or streamed answer is pending, the connection is
 * busy and later requests stay in the buffer, which keeps answers in request order.
 */
#include "tests/support/fakeservice/httpserver.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <brotli/encode.h>

namespace fakeservice {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Checked against the declared Content-Length, so an oversized request is cut off before its body
// is collected.
constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

QByteArray Request::header(const QByteArray &name) const
{
    // The first match wins and case does not matter. An absent header and an empty one both give
    // an empty value; hasHeader() tells them apart.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QHash<QString, QString> Request::form() const
{
    QHash<QString, QString> result;
    // Splitting comes before decoding, so an encoded "&" or "=" stays part of its value. Likewise
    // "+" becomes a space before percent decoding: "a=1%2B1+x" gives "1+1 x". A repeated key keeps
    // its last value, and a key without "=" gets an empty one.
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        result.insert(QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value));
    }
    return result;
}

QString Request::queryValue(const QString &key) const
{
    // Unlike form(), this leaves "+" as a plus sign, since QUrlQuery does not treat it as a space.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

Response Response::json(const QByteArray &json, int status)
{
    Response r;
    r.status = status;
    r.addHeader("Content-Type", "application/json; charset=utf-8");
    r.body = json;
    return r;
}

Response Response::text(const QByteArray &text, int status)
{
    Response r;
    r.status = status;
    r.addHeader("Content-Type", "text/plain; charset=utf-8");
    r.body = text;
    return r;
}

Response Response::redirect(const QString &location, int status)
{
    Response r;
    r.status = status;
    r.addHeader("Location", location.toUtf8());
    r.compressible = false;
    return r;
}

Response Response::error(int status, const QByteArray &message)
{
    return text(message.isEmpty() ? reasonPhrase(status) : message, status);
}

// State of one open socket, owned by connections_: made on accept, deleted on disconnect or with
// the server.
struct HttpServer::Connection
{
    // Copied into each request, so a test can see whether two requests came over the same
    // connection.
    int number = 0;
    QByteArray buffer;
    bool busy = false; // an answer is still to be sent (delayed)
};

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer()
{
    // Only these records need deleting here; the sockets are children of the QTcpServer, which
    // this object owns.
    qDeleteAll(connections_);
}

bool HttpServer::listen(quint16 port, const QHostAddress &address)
{
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    return server_->listen(address, port);
}

quint16 HttpServer::port() const
{
    return server_->serverPort();
}

QString HttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void HttpServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    // Registering the same path and method again replaces the handler, whereas prefix routes are
    // appended and the earlier one of equal length wins.
    routes_[path].insert(method, std::move(handler));
}

void HttpServer::routePrefix(const QByteArray &method, const QString &prefix, Handler handler)
{
    prefixRoutes_.append({prefix, {method, std::move(handler)}});
}

void HttpServer::setFault(const QString &path, const Fault &fault)
{
    faults_.insert(path, fault);
}

void HttpServer::clearFault(const QString &path)
{
    faults_.remove(path);
}

void HttpServer::clearFaults()
{
    faults_.clear();
}

QStringList HttpServer::requestedPaths() const
{
    QStringList paths;
    for (const Request &r : log_)
        paths << r.path;
    return paths;
}

int HttpServer::count(const QString &path) const
{
    int n = 0;
    for (const Request &r : log_)
        n += r.path == path;
    return n;
}

QByteArray HttpServer::brotliEncode(const QByteArray &data)
{
    // Zero means the library can give no bound for this size, so a guess is used.
    // BrotliEncoderCompress() then replaces size with the actual length, to which the buffer is
    // cut.
    size_t size = BrotliEncoderMaxCompressedSize(size_t(data.size()));
    if (size == 0)
        size = size_t(data.size()) + 1024;
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, size_t(data.size()),
                               reinterpret_cast<const uint8_t *>(data.constData()), &size,
                               reinterpret_cast<uint8_t *>(out.data())))
        return {};
    out.resize(qsizetype(size));
    return out;
}

QByteArray HttpServer::encodedBody(const QByteArray &body)
{
    constexpr qsizetype large = 1 << 20;
    // Small bodies are encoded anew each time; only those from 1 MiB on are worth remembering.
    if (body.size() < large)
        return brotliEncode(body);
    // The same shared bytes: the stored body keeps them alive, so the address is theirs.
    for (const auto &[plain, encoded] : std::as_const(encodedBodies_)) {
        if (plain.constData() == body.constData() && plain.size() == body.size())
            return encoded;
    }
    const QByteArray encoded = brotliEncode(body);
    encodedBodies_.prepend({body, encoded});
    // Only the two newest large bodies are kept, because each entry holds both the plain and the
    // encoded bytes in memory.
    if (encodedBodies_.size() > 2)
        encodedBodies_.removeLast();
    return encoded;
}

void HttpServer::onNewConnection()
{
    // Several connections may wait behind one signal, so all pending ones are accepted.
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        auto *connection = new Connection;
        connection->number = ++nextConnection_;
        connections_.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // With the record gone, later lookups for this socket find null and stop. The socket
            // itself is deleted later because its own signal is still running.
            delete connections_.take(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadyRead(QTcpSocket *socket)
{
    Connection *connection = connections_.value(socket);
    if (!connection)
        return;
    connection->buffer += socket->readAll();
    processNext(socket);
}

void HttpServer::processNext(QTcpSocket *socket)
{
    Connection *connection = connections_.value(socket);
    // Bytes that arrive while busy stay in the buffer; whoever clears the flag calls this method
    // again or schedules the call.
    if (!connection || connection->busy)
        return;
    QByteArray &buffer = connection->buffer;
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buffer.size() > kMaxHeaderBytes)
            socket->abort();
        return;
    }
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        socket->abort();
        return;
    }
    Request request;
    request.connection = connection->number;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    // The target is only a path and query, so a dummy scheme and host make it a full URL to parse.
    // path() is percent-decoded, so routes and faults match decoded paths.
    const QUrl url(QStringLiteral("http://localhost") + QString::fromLatin1(request.target));
    request.path = url.path();
    request.query = QUrlQuery(url);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    bool ok = true;
    const qsizetype length = request.hasHeader("Content-Length") ? request.header("Content-Length").toLongLong(&ok) : 0;
    if (!ok || length < 0 || length > kMaxBodyBytes) {
        socket->abort();
        return;
    }
    // Nothing has been removed from the buffer yet, so the next readyRead parses the same request
    // again. With the header end at 100 and a length of 20, 124 bytes are needed.
    if (buffer.size() < headerEnd + 4 + length)
        return; // wait for the rest of the body
    request.body = buffer.mid(headerEnd + 4, length);
    // Bytes beyond this request are the start of the next one and must stay.
    buffer.remove(0, headerEnd + 4 + length);

    // Logged before faults apply, so requestedPaths() and count() include requests that get a
    // faulty answer.
    log_.append(request);
    Q_EMIT requestReceived(request);

    Fault fault;
    bool hasFault = false;
    auto it = faults_.find(request.path);
    if (it != faults_.end()) {
        // Copied because the entry may be erased just below. A fault with times 2 hits two
        // requests and is then gone; zero or a negative count stays until cleared.
        fault = *it;
        hasFault = true;
        if (it->times > 0 && --it->times == 0)
            faults_.erase(it);
    }

    Response response;
    // A fault with a status replaces the handler, which then does not run. With status 0 the
    // handler answers normally, and the delay, disconnect or damaged encoding is applied to its
    // answer.
    if (hasFault && fault.status != 0)
        response = Response::text(fault.body, fault.status);
    else
        response = dispatch(request);

    if (hasFault && fault.delayMs > 0) {
        connection->busy = true;
        QPointer<QTcpSocket> guard(socket);
        // The answer is already computed and only its sending waits. The guard becomes null if the
        // socket is deleted meanwhile.
        QTimer::singleShot(fault.delayMs, this, [this, guard, request, response, fault] {
            if (!guard)
                return;
            // Cleared before send(), because send() sets the flag again when the body is streamed.
            if (Connection *c = connections_.value(guard))
                c->busy = false;
            send(guard, request, response, &fault);
            if (guard)
                processNext(guard);
        });
        return;
    }
    send(socket, request, response, hasFault ? &fault : nullptr);
    // abort() may already have removed the record, so it is looked up before going on with
    // requests left in the buffer.
    if (connections_.contains(socket))
        processNext(socket);
}

Response HttpServer::dispatch(const Request &request)
{
    // An exact path takes precedence over prefixes: if it is known but not for this method, the
    // answer is 405 and no prefix is tried.
    auto exact = routes_.constFind(request.path);
    if (exact != routes_.constEnd()) {
        auto handler = exact->constFind(request.method);
        if (handler != exact->constEnd())
            return (*handler)(request);
        return Response::error(405);
    }
    const QPair<QString, QPair<QByteArray, Handler>> *best = nullptr;
    for (const auto &entry : prefixRoutes_) {
        // The longest matching prefix wins, so "/files/v3/" would beat "/files/". A prefix
        // registered for another method does not match and can end in 404.
        if (entry.second.first == request.method && request.path.startsWith(entry.first)
            && (!best || entry.first.size() > best->first.size()))
            best = &entry;
    }
    if (best)
        return best->second.second(request);
    return Response::error(404);
}

void HttpServer::send(QTcpSocket *socket, const Request &request, Response response, const Fault *fault)
{
    if (fault && fault->closeConnection) {
        socket->abort();
        return;
    }
    const bool acceptsBrotli = request.header("Accept-Encoding").contains("br");
    // Sent even to a client that did not ask for Brotli. Half of the encoded bytes are kept, 50 of
    // 101 for example, and Content-Length counts the shortened body, so the HTTP message is
    // complete and only decoding fails.
    if (fault && fault->corruptBrotli) {
        const QByteArray encoded = brotliEncode(response.body);
        response.body = encoded.left(qMax<qsizetype>(1, encoded.size() / 2));
        response.addHeader("Content-Encoding", "br");
    } else if (brotli_ && acceptsBrotli && response.compressible && !response.body.isEmpty()) {
        response.body = encodedBody(response.body);
        response.addHeader("Content-Encoding", "br");
    }
    const bool close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    if (response.stream) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
            + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
        for (const auto &h : response.headers)
            head += h.first + ": " + h.second + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.stream->length()) + "\r\n";
        head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        socket->write(head);
        // HEAD gets the same headers, including the length, but the stream is never started and
        // the connection does not become busy.
        if (request.method == "HEAD") {
            if (close)
                socket->disconnectFromHost();
            return;
        }
        // Set before start(), so that a request arriving during the transfer cannot write its
        // answer into this body.
        if (Connection *c = connections_.value(socket))
            c->busy = true;
        QPointer<QTcpSocket> guard(socket);
        // Runs when the stream has handed over its last bytes, some of which may still be queued;
        // disconnectFromHost() sends those before closing. Otherwise the next request is taken up
        // from the event loop, after the stream's own code has returned.
        response.stream->start(socket, [this, guard, close] {
            if (!guard)
                return;
            if (Connection *c = connections_.value(guard))
                c->busy = false;
            if (close)
                guard->disconnectFromHost();
            else
                QTimer::singleShot(0, this, [this, guard] {
                    if (guard)
                        processNext(guard);
                });
        });
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    socket->write(head);
    if (request.method != "HEAD")
        socket->write(response.body);
    if (close)
        socket->disconnectFromHost();
}

} // namespace fakeservice
