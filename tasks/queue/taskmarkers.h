#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class ComponentObject;
class DownloadWrapper;
class ProductObject;

// "<compID>.json" in the download cache stands for a download or install of the component that
// has not ended yet; the task's end removes it. One that is still there at the next start
// belongs to a run that ended first. Only a GUID-shaped component id names a file.
class TaskMarkers
{
public:
    static void write(const ComponentObject *comp, const ProductObject *product, const DownloadWrapper *task);
    // Removes the component's marker and its fetched metainfo file.
    static void remove(const QString &compId);
    // The task names of the markers whose component is not in listed; those markers are
    // removed, so each is told once.
    static QStringList takeUnfinished(const QSet<QString> &listed);
};
