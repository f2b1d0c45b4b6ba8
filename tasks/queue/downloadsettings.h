#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>

class ObjectModel;
class ProductObject;
class StorageManagement;
class StorageObject;

// The folders that downloads and installs use and the user's download options, loaded from the
// program's settings store and written back at each change. The locations belong to the owner
// given at construction; they are destroyed with these settings, before the storage manager.
class DownloadSettings : public QObject
{
    Q_OBJECT

public:
    DownloadSettings(StorageManagement *storage, QObject *owner);
    ~DownloadSettings() override;

    StorageObject *downloadLocation() const { return m_downloadLocation; }
    StorageObject *libraryLocation() const { return m_libraryLocation; }
    StorageObject *applicationLocation() const { return m_applicationLocation; }
    StorageObject *currentInstallLocation() const { return m_currentInstallLocation; }
    ObjectModel *favoritePaths() const { return m_favoritePaths; }
    QString vst2Location() const { return m_vst2Location; }
    int speedLimit() const { return m_speedLimit; }
    bool speedDisplayMbit() const { return m_speedDisplayMbit; }
    bool vksAutoInstall() const { return m_vksAutoInstall; }
    // The limit handed to transfers, in bytes per second; 0 means none.
    int transferSpeedLimit() const;

    QString downloadFolder() const;
    QString contentFolder() const;
    QString applicationsFolder() const;
    // The product's own folder, else the content folder.
    QString installFolder(const ProductObject *product) const;

    void load();
    void setVst2Location(const QUrl &url);
    // A URL's text or a plain path.
    void setVst2LocationPath(const QString &path);
    void setSpeedLimit(int kilobytesPerSecond);
    void setSpeedDisplayMbit(bool bits);
    void setVksAutoInstall(bool enabled);
    void appendToFavoritePaths(const QUrl &url);
    void restoreDefaultPaths();
    void updateCurrentInstallLocation(const ProductObject *product);

signals:
    void vst2LocationChanged();
    void favoritePathsChanged();
    void speedLimitChanged();
    void speedDisplayMbitChanged();
    void vksAutoInstallChanged();

private:
    void writeFavoritePaths();

    StorageManagement *m_storage = nullptr;
    QSettings m_settings;
    StorageObject *m_downloadLocation = nullptr;
    StorageObject *m_libraryLocation = nullptr;
    StorageObject *m_applicationLocation = nullptr;
    StorageObject *m_currentInstallLocation = nullptr;
    ObjectModel *m_favoritePaths = nullptr;
    QString m_vst2Location;
    int m_speedLimit = 0;
    bool m_speedDisplayMbit = true;
    bool m_vksAutoInstall = false;
};
