#pragma once

#include <QObject>
#include <QString>

// One folder found by the old-format library scan, as a row of the selection list.
class ElicenserLibObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString fullPath READ fullPath WRITE setFullPath NOTIFY fullPathChanged)
    Q_PROPERTY(QString folderName READ folderName WRITE setFolderName NOTIFY folderNameChanged)
    // The folder directly holds a Kalrion volume file; otherwise it is a ZO library folder.
    Q_PROPERTY(bool kalrionLib READ kalrionLib WRITE setKalrionLib NOTIFY kalrionLibChanged)

public:
    explicit ElicenserLibObject(QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    QString fullPath() const { return m_fullPath; }
    QString folderName() const { return m_folderName; }
    bool kalrionLib() const { return m_kalrionLib; }

    void setEnabled(bool enabled);
    void setFullPath(const QString &path);
    void setFolderName(const QString &name);
    void setKalrionLib(bool kalrion);

signals:
    void enabledChanged();
    void fullPathChanged();
    void folderNameChanged();
    void kalrionLibChanged();

private:
    bool m_enabled = true;
    QString m_fullPath;
    QString m_folderName;
    bool m_kalrionLib = false;
};
