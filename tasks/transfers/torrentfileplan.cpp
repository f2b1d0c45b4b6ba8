/*
 * Turns a torrent's file list into one priority and one stored path per file. Each pass of the
 * loop appends exactly once to both lists, so an index means the same file in either. Skipping
 * looks at the last path element alone, renaming at the end of the whole path.
 */
#include "tasks/transfers/torrentfileplan.h"

#include <QSet>

QString torrentFileName(const QString &path)
{
    // An absent separator gives -1, so the larger index is the last separator of either kind:
    // "a\b/c.txt" gives 3 and thus "c.txt".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

TorrentFilePlan planTorrentFiles(const QStringList &paths, const QStringList &skipped, bool packageInfoOnly,
                                 bool withProduct)
{
    const QSet<QString> skip(skipped.cbegin(), skipped.cend());
    TorrentFilePlan plan;
    plan.priorities.reserve(paths.size());
    plan.storedPaths.reserve(paths.size());
    for (const QString &path : paths) {
        const QString name = torrentFileName(path);
        if (packageInfoOnly) {
            const bool descriptor = name == QLatin1String("package.info") || name == QLatin1String("package.xqjinfo");
            plan.priorities.append(descriptor ? TorrentFilePlan::Top : TorrentFilePlan::Skip);
            plan.storedPaths.append(QString());
            continue;
        }
        plan.priorities.append(skip.contains(name) ? TorrentFilePlan::Skip : TorrentFilePlan::Top);
        const bool keepsName = path.endsWith(QLatin1String(".xqjinfo")) || path.endsWith(QLatin1String(".info"))
            || path.endsWith(QLatin1String(".txt"));
        plan.storedPaths.append(withProduct && !keepsName ? path + QLatin1String(".__tmp") : QString());
    }
    return plan;
}
