#pragma once

#include <QObject>
#include <QString>

class APIXQJ;
class ComponentObject;
class DownloadSettings;
class ProductObject;

// The transfers of the package information check (see packageinfocheck.h). They run beside
// the task list, never in it; each transfer's end writes its summary.
class PackageCheckTransfers : public QObject
{
    Q_OBJECT

public:
    PackageCheckTransfers(APIXQJ *api, const DownloadSettings *locations, QObject *parent);

    void start(ProductObject *product);

private:
    struct Target
    {
        QString folder;      // the check folder, ending with "/"
        QString name;        // the summaries' base name
        QString componentId; // names the transfer's metainfo file in the download cache
        QString updateId;
    };
    void startTransfer(ProductObject *product, ComponentObject *component, const Target &target, bool update);

    APIXQJ *m_api = nullptr;
    const DownloadSettings *m_locations = nullptr;
};
