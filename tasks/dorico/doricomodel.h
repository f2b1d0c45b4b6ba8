#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class APIXQJ;
class CatalogueLookup;
class DoricoInstaller;
class DoricoObject;
class ObjectModel;
class ProductObject;
class QNetworkReply;
Q_MOC_INCLUDE("catalogue/objectmodel.h")

// The Dorico playback-template presets: the endpoints of the user's products from the web
// API's product data with their owned and installed marks, the presets kept as JSON files,
// the playback template written into every Dorico version folder, the resources those
// templates need, and the clean-up of what earlier versions wrote. Main thread only.
class DoricoModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool modelLoading READ modelLoading WRITE setModelLoading NOTIFY modelLoadingChanged)
    Q_PROPERTY(bool modelReady READ modelReady NOTIFY modelReadyChanged)
    Q_PROPERTY(ObjectModel *doricoEndpoints READ doricoEndpoints NOTIFY doricoEndpointsChanged)
    Q_PROPERTY(QStringList doricoPresets READ doricoPresets WRITE setDoricoPresets NOTIFY doricoPresetsChanged)
    Q_PROPERTY(QString currentDoricoPreset READ currentDoricoPreset WRITE setCurrentDoricoPreset NOTIFY
                   currentDoricoPresetChanged)
    Q_PROPERTY(QString currentDoricoPresetDescription READ currentDoricoPresetDescription WRITE
                   setCurrentDoricoPresetDescription NOTIFY currentDoricoPresetDescriptionChanged)
    Q_PROPERTY(bool newDoricoEndpointsAvailable READ newDoricoEndpointsAvailable WRITE setNewDoricoEndpointsAvailable
                   NOTIFY newDoricoEndpointsAvailableChanged)
    Q_PROPERTY(QString doricoChangelog READ doricoChangelog WRITE setDoricoChangelog NOTIFY doricoChangelogChanged)
    Q_PROPERTY(bool doricoInstalled READ doricoInstalled WRITE setDoricoInstalled NOTIFY doricoInstalledChanged)

public:
    // The lookup gives the catalogue's products that endpoints belong to.
    explicit DoricoModel(APIXQJ *api, const CatalogueLookup *lookup = nullptr, QObject *parent = nullptr);
    ~DoricoModel() override;

    bool modelLoading() const { return m_modelLoading; }
    void setModelLoading(bool value);
    bool modelReady() const { return m_modelReady; }
    ObjectModel *doricoEndpoints() const { return m_endpoints; }
    QStringList doricoPresets() const { return m_presets; }
    void setDoricoPresets(const QStringList &value);
    QString currentDoricoPreset() const { return m_currentPreset; }
    void setCurrentDoricoPreset(const QString &value);
    QString currentDoricoPresetDescription() const { return m_currentDescription; }
    void setCurrentDoricoPresetDescription(const QString &value);
    bool newDoricoEndpointsAvailable() const { return m_newEndpointsAvailable; }
    void setNewDoricoEndpointsAvailable(bool value);
    QString doricoChangelog() const { return m_changelog; }
    void setDoricoChangelog(const QString &value);
    bool doricoInstalled() const { return m_doricoInstalled; }
    void setDoricoInstalled(bool value);

    Q_INVOKABLE void checkNewDoricoEndpointsAvailable();
    // Loads the endpoints once; a second call while loaded (or loading) does nothing.
    Q_INVOKABLE void createModel();
    Q_INVOKABLE void refreshModel();
    Q_INVOKABLE void loadDoricoPreset(const QString &presetName);
    // Writes the preset file, the playback templates and the resources of the current preset.
    // False when nothing was saved: a missing or refused name, no endpoint selected, or a
    // preset file that could not be written (the first three with openCustomPopup).
    Q_INVOKABLE bool saveDoricoPreset();
    Q_INVOKABLE void deleteDoricoPreset();
    // Whether a save would replace a preset file: checks the name the save writes.
    Q_INVOKABLE bool doricoPresetExists();
    Q_INVOKABLE void selectAllDoricoEndpoints(bool selected);
    Q_INVOKABLE bool oneDoricoEndpointSelected();
    // Moves the endpoint at index1 to index2 of the list without it (past the end: appended).
    Q_INVOKABLE void swapDoricoPrio(int index1, int index2);
    Q_INVOKABLE void removeDoricoTemplates();
    Q_INVOKABLE bool isOldDoricoInstalled();
    Q_INVOKABLE void removeOldDorico();
    Q_INVOKABLE void updateDoricoChangelog();
    // Once per account: removes what earlier resource installers wrote and installs the
    // resources of every saved preset again. The resource version is raised once that
    // install has ended (at once when no preset selects anything).
    Q_INVOKABLE void rebuildDoricoResources();

    // Sign-out: the endpoints go; presets and the current preset stay until the next load.
    void resetModel();
    // A library install or removal ended: the endpoints of the product's group follow its state.
    void updateProductInstalled(ProductObject *product);

    // The installer of the resources; null until the first save or rebuild needed it.
    DoricoInstaller *resourceInstaller() const { return m_installer; }

public slots:
    // Writes "playbacktemplatespec.xml" of the current preset into every Dorico version folder.
    void saveDoricoTemplate();
    // Installs the resources of the enabled endpoints.
    void updateDoricoResources();

signals:
    void modelLoadingChanged();
    void modelReadyChanged();
    void doricoEndpointsChanged();
    void doricoPresetsChanged();
    void currentDoricoPresetChanged();
    void currentDoricoPresetDescriptionChanged();
    void newDoricoEndpointsAvailableChanged();
    void loadLastDoricoPreset(int presetIndex);
    void doricoChangelogChanged();
    void doricoInstalledChanged();
    ObjectModel *requestProducts();
    void openCustomPopup(const QString &message);

private:
    void setModelReady(bool value);
    QNetworkReply *sendProductsRequest();
    void failEndpoints(const QString &reason);
    void onEndpointRecords(const QList<std::pair<QString, QJsonObject>> &records);
    void addEndpoints(const QList<std::pair<QString, QJsonObject>> &records);
    void applyDefaultTemplate();
    QList<DoricoObject *> endpoints() const;
    QStringList enabledConfigIds() const;
    DoricoInstaller *installer();
    void removeLoggedFiles();
    void onResourcesDone(bool installed);

    bool m_modelLoading = false;
    bool m_modelReady = false;
    ObjectModel *m_endpoints = nullptr;
    QStringList m_presets;
    QString m_currentPreset;
    QString m_currentDescription;
    bool m_newEndpointsAvailable = false;
    QString m_changelog;
    bool m_doricoInstalled = false;
    QList<int> m_initialOrder;
    DoricoInstaller *m_installer = nullptr;
    QPointer<APIXQJ> m_api;
    const CatalogueLookup *m_lookup = nullptr;
    // Raised by resetModel: replies of an earlier sign-in are dropped.
    quint64 m_generation = 0;
    // A rebuild handed its ids to the installer; the version is raised when they are in place.
    bool m_rebuildPending = false;
};
