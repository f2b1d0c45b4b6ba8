/*
 * Holds the state of one subcomponent in two layers. The Qt properties carry what a view can bind
 * to and signal their changes; the plain accessors below them carry versions, byte counts and
 * update data, and change without any notification. The layers meet in the download and installed
 * byte setters, which also refresh the matching size text. There is no locking, so access from
 * several threads has to be coordinated by the callers.
 */
#pragma once

#include <QObject>
#include <QStringList>

// One selectable part of a component: a group of sample files, a patch set, an installer.
class SubComponentObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString sizeDownload READ sizeDownload WRITE setSizeDownload NOTIFY sizeDownloadChanged)
    Q_PROPERTY(QString sizeInstalled READ sizeInstalled WRITE setSizeInstalled NOTIFY sizeInstalledChanged)
    Q_PROPERTY(QStringList installedFileNames READ installedFileNames WRITE setInstalledFileNames NOTIFY
                   installedFileNamesChanged)
    Q_PROPERTY(QStringList torrentFiles READ torrentFiles WRITE setTorrentFiles NOTIFY torrentFilesChanged)
    Q_PROPERTY(QStringList installedFileNamesUpdate READ installedFileNamesUpdate WRITE setInstalledFileNamesUpdate
                   NOTIFY installedFileNamesUpdateChanged)
    Q_PROPERTY(QStringList torrentFilesUpdate READ torrentFilesUpdate WRITE setTorrentFilesUpdate NOTIFY
                   torrentFilesUpdateChanged)
    Q_PROPERTY(QStringList rollBackFileNamesUpdate READ rollBackFileNamesUpdate WRITE setRollBackFileNamesUpdate NOTIFY
                   rollBackFileNamesUpdateChanged)
    Q_PROPERTY(bool installed READ installed WRITE setInstalled NOTIFY installedChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool required READ required WRITE setRequired NOTIFY requiredChanged)
    Q_PROPERTY(bool owned READ owned WRITE setOwned NOTIFY ownedChanged)
    Q_PROPERTY(int requiredGroup READ requiredGroup WRITE setRequiredGroup NOTIFY requiredGroupChanged)

public:
    // A new object has empty texts and lists and all flags false, so whoever creates it has to
    // fill it in.
    explicit SubComponentObject(QObject *parent = nullptr);
    ~SubComponentObject() override;

    QString name() const { return m_name; }
    void setName(const QString &value);
    QString sizeDownload() const { return m_sizeDownload; }
    // Changes the text alone and leaves the byte count as it was. After setDownloadBytes(1000,
    // "a") and setSizeDownload("b"), downloadBytes() is still 1000 while the text reads "b".
    void setSizeDownload(const QString &value);
    QString sizeInstalled() const { return m_sizeInstalled; }
    // Like setSizeDownload(), this does not touch the byte count behind the text.
    void setSizeInstalled(const QString &value);
    // The list getters return implicitly shared copies: cheap to take, and editing the result does
    // not alter this object. To change a list, build a new one and pass it to the setter.
    QStringList installedFileNames() const { return m_installedFileNames; }
    void setInstalledFileNames(const QStringList &value);
    QStringList torrentFiles() const { return m_torrentFiles; }
    void setTorrentFiles(const QStringList &value);
    QStringList installedFileNamesUpdate() const { return m_installedFileNamesUpdate; }
    void setInstalledFileNamesUpdate(const QStringList &value);
    QStringList torrentFilesUpdate() const { return m_torrentFilesUpdate; }
    void setTorrentFilesUpdate(const QStringList &value);
    QStringList rollBackFileNamesUpdate() const { return m_rollBackFileNamesUpdate; }
    void setRollBackFileNamesUpdate(const QStringList &value);
    bool installed() const { return m_installed; }
    // Sets the flag only; the installed version, update number and file lists are independent and
    // must be set separately.
    void setInstalled(bool value);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool value);
    bool required() const { return m_required; }
    void setRequired(bool value);
    bool owned() const { return m_owned; }
    void setOwned(bool value);
    int requiredGroup() const { return m_requiredGroup; }
    void setRequiredGroup(int value);

    // The version numbers are not Qt properties, so a binding cannot follow them; read them again
    // after a change.
    int contentVersion() const { return m_contentVersion; }
    void setContentVersion(int value) { m_contentVersion = value; }
    int installedContentVersion() const { return m_installedContentVersion; }
    void setInstalledContentVersion(int value) { m_installedContentVersion = value; }
    // The byte setters also set the matching size text: formatDataSize of the value, or the
    // text given when it was already made (on another thread).
    qint64 downloadBytes() const { return m_downloadBytes; }
    // An empty text counts as no text given, so this setter cannot blank the size text;
    // setSizeDownload() can.
    void setDownloadBytes(qint64 value, const QString &text = QString());
    qint64 installedBytes() const { return m_installedBytes; }
    void setInstalledBytes(qint64 value, const QString &text = QString());
    qint64 updateDownloadBytes() const { return m_updateDownloadBytes; }
    // Unlike setDownloadBytes(), the update byte setters produce no text and emit nothing, so
    // sizeDownload keeps describing the value set through the other setters.
    void setUpdateDownloadBytes(qint64 value) { m_updateDownloadBytes = value; }
    qint64 updateInstalledBytes() const { return m_updateInstalledBytes; }
    void setUpdateInstalledBytes(qint64 value) { m_updateInstalledBytes = value; }
    QStringList previousUpdateFileNames() const { return m_previousUpdateFileNames; }
    // Stores the list without comparing or signalling, unlike the setters of the file lists that
    // are properties.
    void setPreviousUpdateFileNames(const QStringList &value) { m_previousUpdateFileNames = value; }
    int installedUpdateNumber() const { return m_installedUpdateNumber; }
    // The two update numbers are stored as given; nothing here checks that the installed one is
    // not above the latest one.
    void setInstalledUpdateNumber(int value) { m_installedUpdateNumber = value; }
    int latestUpdateNumber() const { return m_latestUpdateNumber; }
    void setLatestUpdateNumber(int value) { m_latestUpdateNumber = value; }

signals:
    // The signals carry no value; a slot reads the current one through the getter.
    void nameChanged();
    void sizeDownloadChanged();
    void sizeInstalledChanged();
    void installedFileNamesChanged();
    void torrentFilesChanged();
    void installedFileNamesUpdateChanged();
    void torrentFilesUpdateChanged();
    void rollBackFileNamesUpdateChanged();
    void installedChanged();
    void enabledChanged();
    void requiredChanged();
    void ownedChanged();
    void requiredGroupChanged();

private:
    QString m_name;
    QString m_sizeDownload;
    QString m_sizeInstalled;
    QStringList m_installedFileNames;
    QStringList m_torrentFiles;
    QStringList m_installedFileNamesUpdate;
    QStringList m_torrentFilesUpdate;
    QStringList m_rollBackFileNamesUpdate;
    bool m_installed = false;
    bool m_enabled = false;
    bool m_required = false;
    bool m_owned = false;
    int m_requiredGroup = 0;
    // Both versions start at 1, so an object whose versions were never set compares as equal
    // rather than out of date.
    int m_contentVersion = 1;
    int m_installedContentVersion = 1;
    // Zero here goes with an empty size text until a byte setter runs; setDownloadBytes(0) then
    // replaces the empty text with the formatted zero.
    qint64 m_downloadBytes = 0;
    qint64 m_installedBytes = 0;
    qint64 m_updateDownloadBytes = 0;
    qint64 m_updateInstalledBytes = 0;
    QStringList m_previousUpdateFileNames;
    // Both update numbers start equal at 0, so no difference shows until one of them is set.
    int m_installedUpdateNumber = 0;
    int m_latestUpdateNumber = 0;
};
