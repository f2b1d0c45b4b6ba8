/*
 * Builds service and image addresses from two configured base strings, sends GET requests through
 * one shared network manager, and unpacks Brotli data. Both bases start out empty, so
 * setEndpoints() has to run before the URL builders give a usable address. Sending and
 * decompressing are separate steps: the reply goes back as it is, and a caller that asked for
 * Brotli passes the body to decompressBrotli() itself.
 */
#pragma once

// Temporary stand-in for the web API client until the account library lands.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <brotli/decode.h>

class APIXQJ : public QObject
{
    Q_OBJECT
public:
    explicit APIXQJ(QObject *parent = nullptr)
        : QObject(parent)
        , m_network(new QNetworkAccessManager(this))
    {
    }

    void setEndpoints(const QString &dataService, const QString &images)
    {
        m_dataService = dataService;
        m_images = images;
    }

    // The headers are written into the caller's own request object, so they are still set if that
    // object is used again.
    QNetworkReply *sendGetRequest(QNetworkRequest &request, bool withToken, bool acceptBrotli)
    {
        request.setRawHeader("User-Agent", "Orvane Raduziver/stand-in");
        if (withToken)
            request.setRawHeader("Authorization", "Bearer stand-in");
        // Setting this header by hand turns off Qt's automatic decompression, so the body arrives
        // still encoded.
        if (acceptBrotli)
            request.setRawHeader("Accept-Encoding", "br");
        return m_network->get(request);
    }

    // Gives an empty array for empty, corrupt or truncated input; output decoded before an error
    // is dropped, not returned in part.
    static QByteArray decompressBrotli(const QByteArray &data)
    {
        if (data.isEmpty())
            return {};
        BrotliDecoderState *state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        QByteArray out;
        size_t availableIn = size_t(data.size());
        const uint8_t *next = reinterpret_cast<const uint8_t *>(data.constData());
        BrotliDecoderResult result;
        do {
            uint8_t buffer[65536];
            size_t availableOut = sizeof buffer;
            uint8_t *nextOut = buffer;
            result = BrotliDecoderDecompressStream(state, &availableIn, &next, &availableOut, &nextOut, nullptr);
            // Only the filled part of the buffer is kept: 100000 decoded bytes arrive as 65536 and
            // then 34464.
            out.append(reinterpret_cast<const char *>(buffer), qsizetype(sizeof buffer - availableOut));
        } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        BrotliDecoderDestroyInstance(state);
        return result == BROTLI_DECODER_RESULT_SUCCESS ? out : QByteArray();
    }

    QString userLicensesUrl() const { return m_dataService + QStringLiteral("/user/licenses"); }
    QString productsInfoUrl() const { return m_dataService + QStringLiteral("/products/info"); }
    QString imageUrl(const QString &a, const QString &b) const { return m_images + a + b; }
    QString productChangelogUrl(const QString &prod) const
    {
        return m_dataService + QStringLiteral("/products/changelog?prod=") + prod;
    }
    QString lastChangesUrl(const QString &prod, int version) const
    {
        QString url = m_dataService + QStringLiteral("/products/lastchanges?prod=") + prod;
        // -1 means no version and leaves the parameter out; 0 is still sent.
        if (version != -1)
            url += QStringLiteral("&version=") + QString::number(version);
        return url;
    }

private:
    QNetworkAccessManager *m_network;
    QString m_dataService;
    QString m_images;
};
