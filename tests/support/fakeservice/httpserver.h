#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace fakeservice {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request as the server received it; headers keep their order and spelling.
struct Request
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QByteArray target; // the request target as sent
    HeaderList headers;
    QByteArray body;
    int connection = 0; // number of the TCP connection it came on

    // First header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // The body as an "application/x-www-form-urlencoded" form, decoded.
    QHash<QString, QString> form() const;
    QString queryValue(const QString &key) const;
};

// A body written over time instead of Response::body (never compressed): the server sends the
// head with Content-Length length(), then hands the socket to start(); the connection takes no
// further request until done() is called.
class BodyStream
{
public:
    virtual ~BodyStream() = default;
    virtual qint64 length() const = 0;
    virtual void start(QTcpSocket *socket, std::function<void()> done) = 0;
};

struct Response
{
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // May be Brotli-encoded when the client accepts "br" and the server encodes.
    bool compressible = true;
    // When set, the body comes from this stream.
    std::shared_ptr<BodyStream> stream;
    // The status line's reason phrase; the status's usual one when empty.
    QByteArray reason;

    Response &addHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }

    static Response json(const QByteArray &json, int status = 200);
    static Response text(const QByteArray &text, int status = 200);
    static Response redirect(const QString &location, int status = 302);
    static Response error(int status, const QByteArray &message = QByteArray());
};

using Handler = std::function<Response(const Request &)>;

// A trouble the server makes on demand for requests of one path.
struct Fault
{
    int status = 0;               // answer with this status instead of the handler's (0: handler)
    QByteArray body;              // body of that answer
    int delayMs = 0;              // wait before answering
    bool corruptBrotli = false;   // send a cut-short Brotli body labelled "br"
    bool closeConnection = false; // drop the connection without an answer
    int times = -1;               // how many requests it applies to (-1: until cleared)
};

// A small HTTP/1.1 server on loopback: a route table of handlers, a log of every request,
// faults on demand, keep-alive connections and optional Brotli encoding.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    // Exact path, or every path that starts with prefix; exact routes win.
    void route(const QByteArray &method, const QString &path, Handler handler);
    void routePrefix(const QByteArray &method, const QString &prefix, Handler handler);

    void setFault(const QString &path, const Fault &fault);
    void clearFault(const QString &path);
    void clearFaults();

    // Encode compressible replies with Brotli when the request accepts "br" (default on).
    void setBrotli(bool on) { brotli_ = on; }
    bool brotli() const { return brotli_; }

    QList<Request> requests() const { return log_; }
    QStringList requestedPaths() const;
    int count(const QString &path) const;
    void clearLog() { log_.clear(); }

    static QByteArray brotliEncode(const QByteArray &data);
    // Encodes a large body that routes will serve now, so that its first request does not
    // wait for the encoding.
    void encodeAhead(const QByteArray &body) { (void)encodedBody(body); }

Q_SIGNALS:
    void requestReceived(const fakeservice::Request &request);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void processNext(QTcpSocket *socket);
    Response dispatch(const Request &request);
    void send(QTcpSocket *socket, const Request &request, Response response, const Fault *fault);
    // Large bodies served again (the catalogue) are encoded once: the encoding of tens of
    // megabytes would otherwise be the double's own delay in every measurement.
    QByteArray encodedBody(const QByteArray &body);

    QTcpServer *server_;
    QHash<QString, QHash<QByteArray, Handler>> routes_;
    QList<QPair<QString, QPair<QByteArray, Handler>>> prefixRoutes_;
    QHash<QString, Fault> faults_;
    QHash<QTcpSocket *, Connection *> connections_;
    QList<Request> log_;
    bool brotli_ = true;
    int nextConnection_ = 0;
    QList<QPair<QByteArray, QByteArray>> encodedBodies_;
};

} // namespace fakeservice
