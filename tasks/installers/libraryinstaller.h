#pragma once

#include "tasks/downloadwrapper.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

class Package;

// Installs one sample-library component from a package folder: the folder a BitTorrent
// download has just filled, or the user's own package folder (the component's localSource,
// which is copied from and never deleted). source is the descriptor ("package.xqjinfo" or
// "package.info"); destination the library folder under which the install folder is made.
//
// Ends with exactly one of finished and cancelled. A failed or cancelled install removes the
// files and folders it added (and, after a user cancel, the downloaded package folder) before
// it ends; files it replaced stay in their new form, so an interrupted update leaves a complete
// library. The product's installed state is evaluated again after every end. A start after
// an end (a retry) runs the install again from the beginning.
class LibraryInstaller : public DownloadWrapper
{
    Q_OBJECT

public:
    // Opens a package descriptor (UTF-8 path); the default is openPackage.
    using PackageOpener = std::function<Package *(const QByteArray &utf8Path)>;

    explicit LibraryInstaller(QObject *parent = nullptr);
    ~LibraryInstaller() override;

    void start() override;
    void stop() override;

    // For tests that drive the task with a package of their own.
    void setPackageOpener(PackageOpener opener) { m_opener = std::move(opener); }

    Package *package() const { return m_package.get(); }
    // The install folder's name (the package's once one is open).
    QString installFolder() const;
    bool deleteSourceOnCleanUp() const { return m_deleteSourceOnCleanUp; }

    // The text appended to a product's cleaned name to make the name of a new install folder.
    static QString installFolderSuffix();

public slots:
    void updateStatus();
    void deleteTorrentFiles();
    void renameTorrentFiles();
    void deleteInstallFiles();
    void updateProduct();
    QString getCleanInstallFolder(const QString &installFolder);

private:
    void resetForRetry();
    void startPackage();
    void startLossless();
    bool chooseInstallFolder(QString &folderName);
    QStringList staleUpdateFiles(const QString &folder, bool withRollback, const QStringList &written) const;
    void fail(const QString &text);
    void endSuccess();
    void endCancel();
    void onPackageLog(const QString &line);
    void onPackageCancelled();
    QString packageFolder() const;
    QString installPath() const;
    bool hasLocalSource() const;

    QTimer m_timer;
    std::unique_ptr<Package> m_package;
    PackageOpener m_opener;
    QString m_installFolder;
    QSet<QString> m_entriesBefore; // below the install folder when the install began
    QStringList m_staleFiles;      // deleted once the install succeeded
    bool m_deleteSourceOnCleanUp = false;
    bool m_ended = false;
    bool m_losslessRunning = false;
    QFuture<QString> m_endJob; // empty result on success
    QFutureWatcher<QString> m_endWatcher;
    QFuture<void> m_cleanUpJob;
    QFutureWatcher<void> m_cleanUpWatcher;
};
