/*
 * Keeps the state of one component for the interface and for the detection passes in
 * installedstate.cpp. The passes read the licence flag and the latest version, then write back
 * status, current version, completeness and update kind. State declared as a property has a change
 * signal for bindings, while the plain accessors after storeEnabled serve C++ callers only. Status
 * and completeness stay at their defaults until a detection pass has run, so display code should
 * expect StatusCodes::Null before that.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "base/enums.h"

#include "catalogue/objectmodel.h"

// One installable unit of a product: a content package of a library, one build of a
// setup, one VKS archive. Owns its sub-components through its list.
class ComponentObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString compID READ compID WRITE setCompID NOTIFY compIDChanged)
    Q_PROPERTY(StatusCodes::Value status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool licenseStatus READ licenseStatus WRITE setLicenseStatus NOTIFY licenseStatusChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion WRITE setLatestVersion NOTIFY latestVersionChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion WRITE setCurrentVersion NOTIFY currentVersionChanged)
    Q_PROPERTY(QString sizeDownload READ sizeDownload WRITE setSizeDownload NOTIFY sizeDownloadChanged)
    Q_PROPERTY(QString sizeInstalled READ sizeInstalled WRITE setSizeInstalled NOTIFY sizeInstalledChanged)
    Q_PROPERTY(ObjectModel *subComponents READ subComponents WRITE setSubComponents NOTIFY subComponentsChanged)
    Q_PROPERTY(QObject *downloadInfo READ downloadInfo WRITE setDownloadInfo NOTIFY downloadInfoChanged)
    Q_PROPERTY(bool downloadActive READ downloadActive WRITE setDownloadActive NOTIFY downloadActiveChanged)
    Q_PROPERTY(QString changelog READ changelog WRITE setChangelog NOTIFY changelogChanged)
    Q_PROPERTY(QString localSource READ localSource WRITE setLocalSource NOTIFY localSourceChanged)
    Q_PROPERTY(QString downloadID READ downloadID WRITE setDownloadID NOTIFY downloadIDChanged)
    Q_PROPERTY(
        QString downloadIDOtherOS READ downloadIDOtherOS WRITE setDownloadIDOtherOS NOTIFY downloadIDOtherOSChanged)
    Q_PROPERTY(QString updateID READ updateID WRITE setUpdateID NOTIFY updateIDChanged)
    Q_PROPERTY(QString libRollbackID READ libRollbackID WRITE setLibRollbackID NOTIFY libRollbackIDChanged)
    Q_PROPERTY(QString libRollbackUpdateID READ libRollbackUpdateID WRITE setLibRollbackUpdateID NOTIFY
                   libRollbackUpdateIDChanged)
    Q_PROPERTY(int enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool fullyInstalled READ fullyInstalled WRITE setFullyInstalled NOTIFY fullyInstalledChanged)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(
        bool buildNotInDatabase READ buildNotInDatabase WRITE setBuildNotInDatabase NOTIFY buildNotInDatabaseChanged)
    Q_PROPERTY(bool osVersionInsufficient READ osVersionInsufficient WRITE setOsVersionInsufficient NOTIFY
                   osVersionInsufficientChanged)
    Q_PROPERTY(
        QString requiredOSVersion READ requiredOSVersion WRITE setRequiredOSVersion NOTIFY requiredOSVersionChanged)
    Q_PROPERTY(QString requiredOSVersionPretty READ requiredOSVersionPretty NOTIFY requiredOSVersionPrettyChanged)
    Q_PROPERTY(bool isBetaComp READ isBetaComp WRITE setIsBetaComp NOTIFY isBetaCompChanged)

public:
    // detectSoftware adds to subComponents() right after construction, so the constructor has to
    // leave a usable list behind; the member's own default is nullptr.
    explicit ComponentObject(QObject *parent = nullptr);
    ~ComponentObject() override;

    QString compID() const { return m_compID; }
    void setCompID(const QString &value);
    // Null until set. Detection writes Installed, NotInstalled or Update, and Update implies that
    // the component is present as well as outdated.
    StatusCodes::Value status() const { return m_status; }
    void setStatus(StatusCodes::Value value);
    // Detection reads this as ownership. One licensed component makes the whole product owned, and
    // in the VKS and library passes only a licensed component can get an update or count as
    // incomplete.
    bool licenseStatus() const { return m_licenseStatus; }
    void setLicenseStatus(bool value);
    QString name() const { return m_name; }
    void setName(const QString &value);
    // For software this is also the key of the build: detectSoftware compares it as plain text
    // with the version in the uninstall entry, so "1.4.0" and "1.4" are different builds.
    QString latestVersion() const { return m_latestVersion; }
    void setLatestVersion(const QString &value);
    // Not proof of an installation. The VKS and library passes copy latestVersion here when
    // nothing was found on disk, so ask status() whether the component is present.
    QString currentVersion() const { return m_currentVersion; }
    void setCurrentVersion(const QString &value);
    QString sizeDownload() const { return m_sizeDownload; }
    void setSizeDownload(const QString &value);
    QString sizeInstalled() const { return m_sizeInstalled; }
    void setSizeInstalled(const QString &value);
    // A plain pointer into this component: don't delete it, and don't keep it beyond the
    // component's life. New sub-components are added through the returned list.
    ObjectModel *subComponents() const { return m_subComponents; }
    void setSubComponents(ObjectModel *value);
    QObject *downloadInfo() const { return m_downloadInfo; }
    void setDownloadInfo(QObject *value);
    bool downloadActive() const { return m_downloadActive; }
    void setDownloadActive(bool value);
    QString changelog() const { return m_changelog; }
    void setChangelog(const QString &value);
    QString localSource() const { return m_localSource; }
    void setLocalSource(const QString &value);
    QString downloadID() const { return m_downloadID; }
    void setDownloadID(const QString &value);
    QString downloadIDOtherOS() const { return m_downloadIDOtherOS; }
    void setDownloadIDOtherOS(const QString &value);
    QString updateID() const { return m_updateID; }
    void setUpdateID(const QString &value);
    QString libRollbackID() const { return m_libRollbackID; }
    void setLibRollbackID(const QString &value);
    QString libRollbackUpdateID() const { return m_libRollbackUpdateID; }
    void setLibRollbackUpdateID(const QString &value);
    int enabled() const { return m_enabled; }
    void setEnabled(int value);
    // True when no owned sub-component is missing. In the VKS and library passes a component
    // without a licence is therefore fully installed even if none of its files exist; combine it
    // with status() to tell the cases apart.
    bool fullyInstalled() const { return m_fullyInstalled; }
    void setFullyInstalled(bool value);
    // For VKS components this is the content folder that refreshContentVersion took from the
    // registry. While it is empty, any sub-component that lists files counts as missing.
    QString location() const { return m_location; }
    void setLocation(const QString &value);
    // Marks a component that detectSoftware made itself because no listed build carries the
    // version it read. Its name, sizes and single sub-component are filled in there and not from
    // the catalogue.
    bool buildNotInDatabase() const { return m_buildNotInDatabase; }
    void setBuildNotInDatabase(bool value);
    bool osVersionInsufficient() const { return m_osVersionInsufficient; }
    void setOsVersionInsufficient(bool value);
    QString requiredOSVersion() const { return m_requiredOSVersion; }
    void setRequiredOSVersion(const QString &value);
    // Has no setter and no WRITE in its property, so the text can change only from inside the
    // class.
    QString requiredOSVersionPretty() const { return m_requiredOSVersionPretty; }
    bool isBetaComp() const { return m_isBetaComp; }
    void setIsBetaComp(bool value);

    // Plain store of the selection state, used by the product's selection pass: no
    // propagation to the sub-components; emits enabledChanged on change.
    void storeEnabled(int value);

    // From here on the accessors are not properties, and the inline setters store the value
    // without a signal. A view that shows one of these values has to be refreshed by other means.
    // detectSoftware takes the sizes for a component it makes from the build flagged here.
    bool isLatestBuild() const { return m_isLatestBuild; }
    void setIsLatestBuild(bool value) { m_isLatestBuild = value; }
    int versionNumber() const { return m_versionNumber; }
    void setVersionNumber(int value) { m_versionNumber = value; }
    QStringList dependencies() const { return m_dependencies; }
    void setDependencies(const QStringList &value);
    QString packageFile() const { return m_packageFile; }
    void setPackageFile(const QString &value) { m_packageFile = value; }
    // Byte counts are qint64 because an int ends at 2,147,483,647, about 2 GiB, which a content
    // package can exceed.
    qint64 selectedDownloadBytes() const { return m_selectedDownloadBytes; }
    void setSelectedDownloadBytes(qint64 value) { m_selectedDownloadBytes = value; }
    qint64 selectedInstallBytes() const { return m_selectedInstallBytes; }
    void setSelectedInstallBytes(qint64 value) { m_selectedInstallBytes = value; }
    // Download skip list: names in the torrent that are not to be downloaded.
    QStringList updateFiles() const { return m_updateFiles; }
    void setUpdateFiles(const QStringList &value) { m_updateFiles = value; }
    // Install skip list; kept as it is while a download is active.
    QStringList installFiles() const { return m_installFiles; }
    void setInstallFiles(const QStringList &value);
    QStringList installedFiles() const { return m_installedFiles; }
    void setInstalledFiles(const QStringList &value) { m_installedFiles = value; }
    // 0 content update, 1 replacement, 2 incremental update.
    int kind() const { return m_kind; }
    // detectLibrary sets 0 when the installed content version is below the offered one, and 2 when
    // the content is current but an update file is missing. If neither holds, it leaves the
    // earlier value, so read the kind only together with status Update.
    void setKind(int value) { m_kind = value; }
    QString downloadFileName() const { return m_downloadFileName; }
    void setDownloadFileName(const QString &value) { m_downloadFileName = value; }

signals:
    void compIDChanged();
    void statusChanged();
    void licenseStatusChanged();
    void nameChanged();
    void latestVersionChanged();
    void currentVersionChanged();
    void sizeDownloadChanged();
    void sizeInstalledChanged();
    void subComponentsChanged();
    void downloadInfoChanged();
    void downloadActiveChanged();
    void changelogChanged();
    void localSourceChanged();
    void downloadIDChanged();
    void downloadIDOtherOSChanged();
    void updateIDChanged();
    void libRollbackIDChanged();
    void libRollbackUpdateIDChanged();
    void enabledChanged();
    void fullyInstalledChanged();
    void locationChanged();
    void buildNotInDatabaseChanged();
    void osVersionInsufficientChanged();
    void requiredOSVersionChanged();
    void requiredOSVersionPrettyChanged();
    void isBetaCompChanged();

private:
    QString m_compID;
    StatusCodes::Value m_status = StatusCodes::Null;
    bool m_licenseStatus = false;
    QString m_name;
    QString m_latestVersion;
    QString m_currentVersion;
    QString m_sizeDownload;
    QString m_sizeInstalled;
    // Plain pointer, so it is not reset if the list is destroyed elsewhere, unlike m_downloadInfo
    // below.
    ObjectModel *m_subComponents = nullptr;
    // Guarded pointer: it turns null by itself when the object is destroyed, but no
    // downloadInfoChanged is emitted for that. Test downloadInfo() before each use and don't cache
    // the result.
    QPointer<QObject> m_downloadInfo;
    bool m_downloadActive = false;
    QString m_changelog;
    QString m_localSource;
    QString m_downloadID;
    QString m_downloadIDOtherOS;
    QString m_updateID;
    QString m_libRollbackID;
    QString m_libRollbackUpdateID;
    int m_enabled = 0;
    bool m_fullyInstalled = false;
    QString m_location;
    bool m_buildNotInDatabase = false;
    bool m_osVersionInsufficient = false;
    // The two defaults belong together: build 17763 of Windows 10 is version 1809. Change both or
    // neither.
    QString m_requiredOSVersion = QStringLiteral("10.0.17763");
    QString m_requiredOSVersionPretty = QStringLiteral("1809");
    bool m_isBetaComp = false;
    bool m_isLatestBuild = false;
    // Starts at -1 so that an unset number sorts below every number from 0 up.
    int m_versionNumber = -1;
    QStringList m_dependencies;
    QString m_packageFile;
    qint64 m_selectedDownloadBytes = 0;
    qint64 m_selectedInstallBytes = 0;
    QStringList m_updateFiles;
    QStringList m_installFiles;
    QStringList m_installedFiles;
    // Starts as an incremental update, so a component that no pass has classified is not taken for
    // a content update (0) or a replacement (1).
    int m_kind = 2;
    QString m_downloadFileName;
};
