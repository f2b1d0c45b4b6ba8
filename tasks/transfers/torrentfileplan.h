#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Which files of a torrent a download fetches and under which names they are stored.
struct TorrentFilePlan
{
    static constexpr int Skip = 0; // not downloaded
    static constexpr int Top = 7;  // downloaded first

    // One priority per file of the torrent, in file order.
    QList<int> priorities;
    // One stored path per file, in file order; empty where the file keeps its path.
    QStringList storedPaths;
};

// paths: the files' paths inside the torrent, in file order ("/" or "\" separated).
// skipped: names of files not to download (exact, case-sensitive match on the last path element).
// packageInfoOnly: fetch only "package.info" / "package.xqjinfo" and rename nothing.
// withProduct: content files (all but ".xqjinfo", ".info", ".txt") are stored as "<path>.__tmp".
TorrentFilePlan planTorrentFiles(const QStringList &paths, const QStringList &skipped, bool packageInfoOnly,
                                 bool withProduct);

// The last element of a path inside a torrent, split at "/" and "\".
QString torrentFileName(const QString &path);
