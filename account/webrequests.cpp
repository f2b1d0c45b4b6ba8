/*
 * Sends the program's GET requests and decodes Brotli bodies. A request sent with acceptBrotli
 * carries its own "Accept-Encoding", by which readBody later recognises that the body is still
 * compressed and passes it to BrotliPieces. There decode() does the work for both next() and
 * readAll(); they share one position in the body, so readAll() after next() returns only what is
 * left.
 */
#include "account/webrequests.h"

#include "account/accountlog.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <brotli/decode.h>

#include <algorithm>
#include <utility>

namespace {

constexpr int kTransferTimeoutMs = 30000;

} // namespace

WebRequests::WebRequests(QObject *owner, std::function<QString()> token)
    : m_manager(new QNetworkAccessManager(owner))
    , m_token(std::move(token))
{
    m_manager->setTransferTimeout(kTransferTimeoutMs);
}

QNetworkReply *WebRequests::get(const QNetworkRequest &request)
{
    return m_manager->get(request);
}

QByteArray WebRequests::userAgent()
{
    // Built on first use and then kept, so an application version set later has no effect.
    if (m_userAgent.isEmpty()) {
        QString version = QCoreApplication::applicationVersion();
        if (version.isEmpty())
            version = QStringLiteral(ORV_PROGRAM_VERSION);
        m_userAgent = (QStringLiteral("Orvane Raduziver/") + version).toUtf8();
    }
    return m_userAgent;
}

// Changes the caller's request: the headers stay on it, and values it had under these names are
// replaced.
QNetworkReply *WebRequests::sendGetRequest(QNetworkRequest &request, bool withToken, bool acceptBrotli)
{
    request.setRawHeader("User-Agent", userAgent());
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Connection", "keep-alive");
    // The token is fetched for each request, so one sent after a refresh carries the new token.
    if (withToken)
        request.setRawHeader("Authorization", "Bearer " + m_token().toUtf8());
    if (acceptBrotli)
        request.setRawHeader("Accept-Encoding", "br");
    return m_manager->get(request);
}

QByteArray WebRequests::decompressBrotli(const QByteArray &data, qsizetype maxOutput)
{
    return BrotliPieces({data}, maxOutput).readAll();
}

BrotliPieces::BrotliPieces(QList<QByteArray> body, qsizetype maxOutput)
    : m_decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    , m_body(std::move(body))
    , m_maxOutput(maxOutput)
{
    // Starting as Failed keeps decode() from ever using the null decoder.
    if (!m_decoder)
        m_state = State::Failed;
}

BrotliPieces::~BrotliPieces()
{
    if (m_decoder)
        BrotliDecoderDestroyInstance(m_decoder);
}

// Loops until there is output or the state changes, since the decoder can take in a whole piece
// without producing a byte. A return of 0 therefore means the end or an error, provided room was
// above 0.
qsizetype BrotliPieces::decode(char *out, qsizetype room)
{
    while (m_state == State::Decoding && room > 0) {
        if (m_availableIn == 0) {
            // Empty pieces are passed over; an input that ends before the stream does is cut short.
            while (m_piece < m_body.size() && m_body.at(m_piece).isEmpty())
                ++m_piece;
            if (m_piece < m_body.size()) {
                // The decoder reads straight from the piece, also across calls, so m_body must not
                // change while decoding. m_piece already points past the piece in use.
                const QByteArray &piece = m_body.at(m_piece++);
                m_nextIn = reinterpret_cast<const uint8_t *>(piece.constData());
                m_availableIn = size_t(piece.size());
            }
        }
        size_t availableOut = size_t(room);
        auto *nextOut = reinterpret_cast<uint8_t *>(out);
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(m_decoder, &m_availableIn, &m_nextIn,
                                                                         &availableOut, &nextOut, nullptr);
        // With room for 1000 bytes and 400 still free afterwards, 600 were produced.
        const qsizetype produced = room - qsizetype(availableOut);
        m_written += produced;
        // Returns 0 although bytes were written to out, so output beyond the limit is not handed
        // on.
        if (m_written > m_maxOutput) {
            qCWarning(lcAccount) << "Brotli reply larger than" << m_maxOutput << "bytes; dropped";
            m_state = State::Failed;
            break;
        }
        // When the input runs out but this round still produced bytes, the state stays Decoding
        // and they are returned; the next call produces nothing and sets Failed. Pieces can thus
        // come before an error, and only complete() tells whether the body was whole.
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            m_state = State::Done;
        else if (result == BROTLI_DECODER_RESULT_ERROR
                 || (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && m_piece >= m_body.size() && produced == 0))
            m_state = State::Failed;
        if (produced > 0)
            return produced;
    }
    return 0;
}

QByteArrayView BrotliPieces::next()
{
    // Allocated once and overwritten by each call; readAll() does not need it.
    if (m_output.isEmpty())
        m_output.resize(256 * 1024);
    return QByteArrayView(m_output.constData(), decode(m_output.data(), m_output.size()));
}

QByteArray BrotliPieces::readAll()
{
    // Decoded straight into the result, which grows by doubling: a catalogue reply decodes to
    // hundreds of megabytes. One byte beyond the limit shows a body that is too large.
    qsizetype input = 0;
    for (const QByteArray &piece : std::as_const(m_body))
        input += piece.size();
    // The spare byte also lets a body of exactly m_maxOutput bytes finish: with no room left,
    // decode() would return 0 before the decoder could report the end.
    const qsizetype limit = m_maxOutput + 1;
    // 1000 bytes of input start with 16384, 10000 with 40000, which then grows to 80000, never
    // past the limit.
    QByteArray body(std::min(std::max<qsizetype>(input * 4, 16384), limit), Qt::Uninitialized);
    qsizetype written = 0;
    for (;;) {
        if (written == body.size())
            body.resize(std::min(body.size() * 2, limit));
        const qsizetype produced = decode(body.data() + written, body.size() - written);
        if (produced == 0)
            break;
        written += produced;
    }
    // A part decoded before an error is discarded, not returned.
    if (!complete())
        return {};
    body.truncate(written);
    body.squeeze();
    return body;
}

QByteArray WebRequests::readBody(QNetworkReply *reply)
{
    // Takes the data out of the reply, so a second call finds nothing left.
    const QByteArray body = reply->readAll();
    return isBrotliBody(reply) ? decompressBrotli(body) : body;
}

bool WebRequests::isBrotliBody(const QNetworkReply *reply)
{
    // Only a request that asked for "br" itself gets the body as sent; for any other, Qt
    // negotiates and decodes the encoding on its own.
    return reply->request().rawHeader("Accept-Encoding") == "br" && reply->rawHeader("Content-Encoding") == "br";
}
