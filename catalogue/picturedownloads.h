#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class APIXQJ;
class MemoryRelease;
class ProductObject;

// Fetches product pictures into the picture cache a few at a time and sets each on its
// product once stored. A picture is asked for once per load; a failed one may be asked for
// again.
class PictureDownloads : public QObject
{
public:
    PictureDownloads(APIXQJ *api, MemoryRelease *memoryRelease, QObject *parent);

    void download(ProductObject *product, const QString &pictureId, bool wide, quint64 loadGeneration);
    // Drops the waiting pictures; replies on the way are ignored.
    void clear();

private:
    void startDownloads();

    struct Request
    {
        QPointer<ProductObject> product;
        QString pictureId;
        bool wide = false;
    };
    static constexpr int MaxInFlight = 6;

    APIXQJ *m_api;
    // Pictures asked for ("<id><suffix>") and the load that asked.
    QHash<QString, quint64> m_requests;
    QList<Request> m_queue;
    int m_inFlight = 0;
    // Replies of pictures asked for before the last clear are dropped.
    quint64 m_generation = 0;
    // Gives freed memory back to the system once the pictures of a load have arrived.
    MemoryRelease *m_memoryRelease;
};
