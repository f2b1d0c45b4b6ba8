#include "catalogue/picturedownloads.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <spdlog/spdlog.h>

#include "account/apixqj.h"
#include "base/runonpool.h"
#include "catalogue/memoryrelease.h"
#include "catalogue/picturecache.h"
#include "catalogue/productobject.h"

PictureDownloads::PictureDownloads(APIXQJ *api, MemoryRelease *memoryRelease, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_memoryRelease(memoryRelease)
{}

void PictureDownloads::clear()
{
    ++m_generation;
    m_queue.clear();
    m_inFlight = 0;
}

void PictureDownloads::download(ProductObject *product, const QString &pictureId, bool wide, quint64 loadGeneration)
{
    if (!m_api)
        return;
    // A product listed in several series is parsed once per series: ask for each picture
    // once per load.
    const QString key = pictureId + QString::fromLatin1(wide ? catalogue::heroSuffix : catalogue::thumbnailSuffix);
    const auto asked = m_requests.constFind(key);
    if (asked != m_requests.cend() && *asked == loadGeneration)
        return;
    m_requests.insert(key, loadGeneration);
    // A catalogue names thousands of pictures: they are fetched a few at a time, so the
    // load never floods the event loop with requests and replies.
    m_queue.append({QPointer<ProductObject>(product), pictureId, wide});
    startDownloads();
}

void PictureDownloads::startDownloads()
{
    while (m_inFlight < MaxInFlight && !m_queue.isEmpty()) {
        const Request next = m_queue.takeFirst();
        if (!next.product)
            continue;
        const QString suffix = QString::fromLatin1(next.wide ? catalogue::heroSuffix : catalogue::thumbnailSuffix);
        QNetworkRequest request{QUrl(m_api->imageUrl(next.pictureId, suffix))};
        QNetworkReply *reply = m_api->sendGetRequest(request, false, false);
        ++m_inFlight;
        const quint64 generation = m_generation;
        connect(
            reply, &QNetworkReply::finished, this,
            [this, reply, generation, target = next.product, pictureId = next.pictureId, wide = next.wide] {
                reply->deleteLater();
                if (generation != m_generation)
                    return;
                --m_inFlight;
                startDownloads();
                // Once the pictures of a load are in, what their replies took goes back.
                if (m_inFlight == 0 && m_queue.isEmpty())
                    m_memoryRelease->requestSoon();
                const QString key = pictureId
                    + QString::fromLatin1(wide ? catalogue::heroSuffix : catalogue::thumbnailSuffix);
                if (reply->error() != QNetworkReply::NoError) {
                    spdlog::warn("Picture download failed: {}", reply->errorString().toStdString());
                    m_requests.remove(key); // a later call may ask again
                    return;
                }
                // Writing a file waits for the disk: that is done on the pool.
                runOnPool(
                    this,
                    [folder = catalogue::pictureCacheFolder(), pictureId, wide, bytes = reply->readAll()] {
                        return catalogue::PictureCache(folder).store(
                            pictureId, wide ? catalogue::PictureCache::Hero : catalogue::PictureCache::Thumbnail,
                            bytes);
                    },
                    [this, generation, target, wide, key](const QString &path) {
                        if (generation != m_generation)
                            return;
                        if (path.isEmpty())
                            m_requests.remove(key); // a later call may ask again
                        if (path.isEmpty() || !target)
                            return;
                        if (wide)
                            target->setImageWide(QUrl::fromLocalFile(path).toString());
                        else
                            target->setImage(QUrl::fromLocalFile(path).toString());
                    });
            },
            Qt::QueuedConnection);
    }
}
