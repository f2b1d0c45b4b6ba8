/*
 * Holds one endpoint as a QObject, so that a view can bind to its properties. The record's data is
 * set at construction, while the marks change later through setters that emit a signal. The model
 * joins the two: it stores ids and priorities in preset files and uses them to find the endpoints
 * again when a preset is loaded.
 */
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// One Dorico endpoint configuration of a product: what the web API's "DoricoMetadata" record
// says about it, and the marks the Dorico model sets (owned, installed, selected).
class DoricoObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int priority READ priority NOTIFY priorityChanged)
    Q_PROPERTY(QString endPointName READ endPointName WRITE setEndPointName NOTIFY endPointNameChanged)
    Q_PROPERTY(QString endPointConfigID READ endPointConfigID NOTIFY endPointConfigIDChanged)
    Q_PROPERTY(QString instrumentGroup READ instrumentGroup NOTIFY instrumentGroupChanged)
    Q_PROPERTY(QString instrumentInfo READ instrumentInfo WRITE setInstrumentInfo NOTIFY instrumentInfoChanged)
    Q_PROPERTY(bool productOwned READ productOwned WRITE setProductOwned NOTIFY productOwnedChanged)
    Q_PROPERTY(bool lowResource READ lowResource NOTIFY lowResourceChanged)
    Q_PROPERTY(bool productInstalled READ productInstalled WRITE setProductInstalled NOTIFY productInstalledChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    // A missing key gives 0, an empty text or false.
    DoricoObject(const QJsonObject &record, const QString &productId, QObject *parent = nullptr);

    // Presets save the list order as these numbers, so a changed priority would no longer match
    // the order in existing preset files.
    int priority() const { return m_priority; }
    QString endPointName() const { return m_endPointName; }
    void setEndPointName(const QString &value);
    // Identifies the endpoint in a preset's selection and is written as configID into the playback
    // template.
    QString endPointConfigID() const { return m_endPointConfigID; }
    QString instrumentGroup() const { return m_instrumentGroup; }
    QString instrumentInfo() const { return m_instrumentInfo; }
    void setInstrumentInfo(const QString &value);
    bool productOwned() const { return m_productOwned; }
    void setProductOwned(bool value);
    bool lowResource() const { return m_lowResource; }
    bool productInstalled() const { return m_productInstalled; }
    void setProductInstalled(bool value);
    // The selection mark: loading a preset sets it for the ids the preset names and clears it for
    // the others.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool value);

    // The product the record came with (not a property).
    QString productId() const { return m_productId; }

signals:
    // Properties without a setter still name a signal, because QML warns about bindings to
    // properties that have neither NOTIFY nor CONSTANT.
    void priorityChanged();
    void endPointNameChanged();
    void endPointConfigIDChanged();
    void instrumentGroupChanged();
    void instrumentInfoChanged();
    void productOwnedChanged();
    void lowResourceChanged();
    void productInstalledChanged();
    void enabledChanged();

private:
    int m_priority = 0;
    QString m_endPointName;
    QString m_endPointConfigID;
    QString m_instrumentGroup;
    QString m_instrumentInfo;
    // This mark and the installed and enabled ones have no key in the record and keep false until
    // a setter is called.
    bool m_productOwned = false;
    bool m_lowResource = false;
    bool m_productInstalled = false;
    bool m_enabled = false;
    QString m_productId;
};
