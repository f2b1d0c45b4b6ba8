#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The files the catalogue takes from a drop: package descriptors ("package.info",
// "*.xqjinfo"), BitTorrent metainfo files ("*.xqjdownload") and VKS archives ("*.xqjvks").
namespace app {

// Walks the dropped paths: a folder is searched recursively for the names above in any
// letter case (symbolic links to folders are followed, each folder is visited once, so a
// link loop ends); a single file counts when its name matches exactly. Returns absolute
// paths in the order found, each file once (a file reached twice, as a dropped file and
// inside its dropped folder or through a link, keeps its first path). Anything else is
// skipped. Stops early, with what it has, once cancelled returns true.
QStringList scanDroppedPaths(const QList<QUrl> &urls, const std::function<bool()> &cancelled = {});

// The scan on the global thread pool; QFuture::cancel() stops it and it then reports no result.
QFuture<QStringList> startDropScan(const QList<QUrl> &urls);

// The scan's result by the files' own names (exact case): metainfo files, VKS archives, and
// the descriptors named exactly "package.info" or "package.xqjinfo" (other "*.xqjinfo" files
// are dropped here).
struct DroppedFiles
{
    QStringList torrentFiles;
    QStringList vksArchives;
    QStringList descriptors;
};
DroppedFiles sortDroppedFiles(const QStringList &paths);

// A dropped single file's name that the scan takes.
bool isAcceptedDroppedFileName(const QString &fileName);

} // namespace app
