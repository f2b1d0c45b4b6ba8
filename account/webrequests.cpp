#include "account/webrequests.h"

#include "account/accountlog.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <brotli/decode.h>

#include <algorithm>

namespace {

constexpr int kTransferTimeoutMs = 30000;
constexpr qsizetype kBrotliWindow = 16384;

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
    if (m_userAgent.isEmpty()) {
        QString version = QCoreApplication::applicationVersion();
        if (version.isEmpty())
            version = QStringLiteral(ORV_PROGRAM_VERSION);
        m_userAgent = (QStringLiteral("Orvane Raduziver/") + version).toUtf8();
    }
    return m_userAgent;
}

QNetworkReply *WebRequests::sendGetRequest(QNetworkRequest &request, bool withToken, bool acceptBrotli)
{
    request.setRawHeader("User-Agent", userAgent());
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Connection", "keep-alive");
    if (withToken)
        request.setRawHeader("Authorization", "Bearer " + m_token().toUtf8());
    if (acceptBrotli)
        request.setRawHeader("Accept-Encoding", "br");
    return m_manager->get(request);
}

QByteArray WebRequests::decompressBrotli(const QByteArray &data, qsizetype maxOutput)
{
    if (data.isEmpty())
        return {};
    BrotliDecoderState *state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return {};
    // Decoded straight into the result, which grows by doubling: a catalogue reply decodes
    // to hundreds of megabytes. One byte beyond the limit shows a reply that is too large.
    const qsizetype limit = maxOutput + 1;
    QByteArray output(std::min<qsizetype>(std::max<qsizetype>(data.size() * 4, kBrotliWindow), limit),
                      Qt::Uninitialized);
    qsizetype written = 0;
    size_t availableIn = size_t(data.size());
    auto *nextIn = reinterpret_cast<const uint8_t *>(data.constData());
    for (;;) {
        size_t availableOut = size_t(output.size() - written);
        auto *nextOut = reinterpret_cast<uint8_t *>(output.data() + written);
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut,
                                                                         &nextOut, nullptr);
        written = output.size() - qsizetype(availableOut);
        if (written > maxOutput || (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && output.size() >= limit)) {
            BrotliDecoderDestroyInstance(state);
            qCWarning(lcAccount) << "Brotli reply larger than" << maxOutput << "bytes; dropped";
            return {};
        }
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            BrotliDecoderDestroyInstance(state);
            output.truncate(written);
            output.squeeze();
            return output;
        }
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            BrotliDecoderDestroyInstance(state);
            return {};
        }
        output.resize(std::min<qsizetype>(output.size() * 2, limit));
    }
}

BrotliPieces::BrotliPieces(QList<QByteArray> body, qsizetype maxOutput)
    : m_decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    , m_body(std::move(body))
    , m_output(256 * 1024, Qt::Uninitialized)
    , m_maxOutput(maxOutput)
{
    if (!m_decoder)
        m_state = State::Failed;
}

BrotliPieces::~BrotliPieces()
{
    if (m_decoder)
        BrotliDecoderDestroyInstance(m_decoder);
}

QByteArrayView BrotliPieces::next()
{
    while (m_state == State::Decoding) {
        if (m_availableIn == 0) {
            // Empty pieces are passed over; an input that ends before the stream does is cut short.
            while (m_piece < m_body.size() && m_body.at(m_piece).isEmpty())
                ++m_piece;
            if (m_piece < m_body.size()) {
                const QByteArray &piece = m_body.at(m_piece++);
                m_nextIn = reinterpret_cast<const uint8_t *>(piece.constData());
                m_availableIn = size_t(piece.size());
            }
        }
        size_t availableOut = size_t(m_output.size());
        auto *nextOut = reinterpret_cast<uint8_t *>(m_output.data());
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(m_decoder, &m_availableIn, &m_nextIn,
                                                                         &availableOut, &nextOut, nullptr);
        const qsizetype produced = m_output.size() - qsizetype(availableOut);
        m_written += produced;
        if (m_written > m_maxOutput) {
            qCWarning(lcAccount) << "Brotli reply larger than" << m_maxOutput << "bytes; dropped";
            m_state = State::Failed;
            break;
        }
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            m_state = State::Done;
        else if (result == BROTLI_DECODER_RESULT_ERROR
                 || (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && m_piece >= m_body.size() && produced == 0))
            m_state = State::Failed;
        if (produced > 0)
            return QByteArrayView(m_output.constData(), produced);
    }
    return {};
}

QByteArray WebRequests::readBody(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    return isBrotliBody(reply) ? decompressBrotli(body) : body;
}

bool WebRequests::isBrotliBody(const QNetworkReply *reply)
{
    // Only a request that asked for "br" itself gets the body as sent; for any other, Qt
    // negotiates and decodes the encoding on its own.
    return reply->request().rawHeader("Accept-Encoding") == "br" && reply->rawHeader("Content-Encoding") == "br";
}
