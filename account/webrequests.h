#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
struct BrotliDecoderStateStruct;

// The request layer of the web API client: one network manager for every request of the
// program (so connections are reused), the standard headers and Brotli bodies.
class WebRequests
{
public:
    // The manager becomes a child of owner; token gives the access token sent with a request.
    WebRequests(QObject *owner, std::function<QString()> token);

    // Plain GET without added headers, under the manager's transfer time-out unless the
    // request sets its own.
    QNetworkReply *get(const QNetworkRequest &request);
    // Adds the standard headers (and the bearer token, Brotli acceptance on request) and
    // sends a GET. Headers already on the request stay.
    QNetworkReply *sendGetRequest(QNetworkRequest &request, bool withToken, bool acceptBrotli);

    // Brotli-decodes a body: empty on error, on empty or cut-short input, and when the
    // output would grow past maxOutput bytes.
    static constexpr qsizetype MaxBrotliOutput = qsizetype(256) * 1024 * 1024;
    static QByteArray decompressBrotli(const QByteArray &data, qsizetype maxOutput = MaxBrotliOutput);
    // The body of a reply; for a request sent with Brotli acceptance it is decoded when
    // the reply's "Content-Encoding" is exactly "br".
    static QByteArray readBody(QNetworkReply *reply);
    // Whether readBody decodes this reply's body.
    static bool isBrotliBody(const QNetworkReply *reply);

private:
    QByteArray userAgent();

    QNetworkAccessManager *m_manager;
    std::function<QString()> m_token;
    QByteArray m_userAgent;
};

// A Brotli body decoded a piece at a time, so that a large body is never held decoded whole.
class BrotliPieces
{
public:
    // The body as it arrived, in pieces.
    explicit BrotliPieces(QList<QByteArray> body, qsizetype maxOutput = WebRequests::MaxBrotliOutput);
    ~BrotliPieces();
    BrotliPieces(const BrotliPieces &) = delete;
    BrotliPieces &operator=(const BrotliPieces &) = delete;

    // The next decoded piece, valid until the next call; empty at the end of the body and
    // after an error.
    QByteArrayView next();
    // The whole body has been decoded, without error and within maxOutput bytes.
    bool complete() const { return m_state == State::Done; }
    // The rest of the body decoded in one; empty when it is not complete.
    QByteArray readAll();

private:
    enum class State { Decoding, Done, Failed };

    // Decodes into out, at most room bytes: how many were written; 0 at the end of the body
    // and after an error.
    qsizetype decode(char *out, qsizetype room);

    BrotliDecoderStateStruct *m_decoder;
    QList<QByteArray> m_body;
    qsizetype m_piece = 0;
    const uint8_t *m_nextIn = nullptr;
    size_t m_availableIn = 0;
    QByteArray m_output;
    qsizetype m_written = 0;
    qsizetype m_maxOutput;
    State m_state = State::Decoding;
};
