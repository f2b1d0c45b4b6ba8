#pragma once

#include "catalogue/objectmodel.h"
#include "tasks/elicenser/elicenserlibfiles.h"
#include "tasks/elicenser/elicenserlibuninstaller.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

// The clean-up of old-format (eLicenser-protected) library folders behind its two views: a
// scan of a chosen folder on the global thread pool lists every folder that holds such files,
// the user picks folders (all, those of one player line, or one by one), and the deletion task
// removes their files. elicenserLibsDeleted lets the catalogue rebuild the players' database.
//
// A scan started while another still runs cancels that one and starts once it has ended;
// the main thread never waits for it.
class ElicenserLibModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ObjectModel *eliViewModel READ eliViewModel NOTIFY eliViewModelChanged)
    Q_PROPERTY(ElicenserLibUninstaller *eliDeleteProgress READ eliDeleteProgress WRITE setEliDeleteProgress NOTIFY
                   eliDeleteProgressChanged)

public:
    explicit ElicenserLibModel(QObject *parent = nullptr);
    // Cancels a running scan and waits for it to stop.
    ~ElicenserLibModel() override;

    ObjectModel *eliViewModel() const { return m_eliViewModel; }
    ElicenserLibUninstaller *eliDeleteProgress() const { return m_eliDeleteProgress; }
    void setEliDeleteProgress(ElicenserLibUninstaller *task);

    // Which ".dat" names belong to ZO libraries (the built-in list by default); also handed
    // to the deletion task.
    void setZoFileList(elicenser::ZoFileList zoFiles);
    // A scan runs or waits to run.
    bool scanBusy() const { return m_scanActive || m_pendingScan.has_value(); }
    // After a sign-out: the list emptied, a running scan cancelled and a waiting one dropped.
    void resetModel();

    // Scans the local folder of the URL (from a folder dialog) behind the busy popup.
    Q_INVOKABLE void createModel(const QUrl &path);
    // The busy popup's Cancel: the running scan stops and shows nothing; a waiting one is dropped.
    Q_INVOKABLE void cancelScanThread();
    // Deletes the files of the selected folders; false, starting nothing, when none is
    // selected or a deletion still runs.
    Q_INVOKABLE bool deleteElicenserLibs();
    // Selects or deselects every ZO folder, or every Kalrion folder.
    Q_INVOKABLE void selectElicenserZO(bool selected);
    Q_INVOKABLE void selectElicenserKA(bool selected);

signals:
    void eliViewModelChanged();
    void eliDeleteProgressChanged();
    void elicenserLibsDeleted();
    void openElicenserView();
    void openBusyPopup(const QString &message);
    void closeBusyPopup();
    void openCustomPopup(const QString &message);

private:
    void startScan(const QString &folder);
    void onScanFinished();
    void selectByKind(bool kalrion, bool selected);
    void clearRows();

    ObjectModel *m_eliViewModel = nullptr;
    ElicenserLibUninstaller *m_eliDeleteProgress = nullptr;
    QMetaObject::Connection m_deletedConnection;
    elicenser::ZoFileList m_zoFiles;

    QFuture<QList<elicenser::FoundFolder>> m_scanFuture;
    QFutureWatcher<QList<elicenser::FoundFolder>> m_scanWatcher;
    // From the start of a scan until its result has been handled.
    bool m_scanActive = false;
    std::optional<QString> m_pendingScan;
};
