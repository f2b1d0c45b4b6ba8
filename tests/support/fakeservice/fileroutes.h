#pragma once

#include "tests/support/fakeservice/fakeservice.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace fakeservice {

// The file endpoints of the test double: "/files/v3/<id>" serves a registered file to a caller
// with a valid access token (401 otherwise), "/cdn/<id>" serves it to anyone (the target of
// redirects), "/redirect/<n>/<id>" redirects n times before it reaches "/cdn/<id>", and
// "/loop/<id>" redirects to itself. Files honour "Range: bytes=N-" and "bytes=N-M" (206 with
// "Content-Range"), stream their body, and can be slow or break off.
class FileRoutes
{
public:
    struct File
    {
        QByteArray data; // the content, or
        QString path;    // a file on disk (large files)
        QByteArray contentDisposition;
        bool requireToken = true;  // for "/files/v3/"
        bool ignoreRange = false;  // answers every request with 200 and the whole file
        qint64 bytesPerSecond = 0; // pacing of the body; 0: as fast as the socket takes it
        qint64 dropAfter = -1;     // closes the connection after this many body bytes
        int dropTimes = 1;         // how many answers break off (-1: all)
    };

    explicit FileRoutes(FakeService &service);

    void add(const QString &id, const File &file) { files_.insert(id, file); }
    // The reason phrase of the 404 answer for an id nobody added ("Not Found" when empty).
    void setMissingFileReason(const QByteArray &reason) { missingReason_ = reason; }
    File *file(const QString &id);

    QString url(const QString &id) const;    // with token
    QString cdnUrl(const QString &id) const; // without
    QString redirectUrl(int hops, const QString &id) const;
    QString loopUrl(const QString &id) const;

    // Deterministic content of a given size (differs per seed).
    static QByteArray content(qint64 size, quint32 seed);

private:
    Response serve(const Request &request, const QString &id, bool checkToken);

    FakeService &service_;
    QHash<QString, File> files_;
    QByteArray missingReason_;
};

} // namespace fakeservice
