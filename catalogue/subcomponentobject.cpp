/*
 * Implements the setters that announce changes to a subcomponent's properties. Each property
 * setter compares first, then stores, then emits, so a listener is called only for a real change
 * and already reads the new value. The two byte setters pass their text on to the size text
 * setters, which decide whether a signal goes out.
 */
#include "catalogue/subcomponentobject.h"

#include "base/texthelpers.h"

SubComponentObject::SubComponentObject(QObject *parent)
    : QObject(parent)
{}

SubComponentObject::~SubComponentObject() = default;

// The byte count has no signal of its own. If two different counts give the same text, the number
// changes silently and sizeDownloadChanged() is not emitted.
void SubComponentObject::setDownloadBytes(qint64 value, const QString &text)
{
    m_downloadBytes = value;
    setSizeDownload(text.isEmpty() ? formatDataSize(value) : text);
}

// Works like setDownloadBytes(): the number is stored before the text, so a slot on
// sizeInstalledChanged() already sees the new byte count.
void SubComponentObject::setInstalledBytes(qint64 value, const QString &text)
{
    m_installedBytes = value;
    setSizeInstalled(text.isEmpty() ? formatDataSize(value) : text);
}

void SubComponentObject::setName(const QString &value)
{
    // Without this check, two properties bound to each other could keep triggering one another.
    if (m_name == value)
        return;
    m_name = value;
    emit nameChanged();
}

void SubComponentObject::setSizeDownload(const QString &value)
{
    if (m_sizeDownload == value)
        return;
    m_sizeDownload = value;
    emit sizeDownloadChanged();
}

void SubComponentObject::setSizeInstalled(const QString &value)
{
    if (m_sizeInstalled == value)
        return;
    m_sizeInstalled = value;
    emit sizeInstalledChanged();
}

// List comparison depends on order: the same names in another sequence count as a change and emit
// the signal.
void SubComponentObject::setInstalledFileNames(const QStringList &value)
{
    if (m_installedFileNames == value)
        return;
    m_installedFileNames = value;
    emit installedFileNamesChanged();
}

void SubComponentObject::setTorrentFiles(const QStringList &value)
{
    if (m_torrentFiles == value)
        return;
    m_torrentFiles = value;
    emit torrentFilesChanged();
}

void SubComponentObject::setInstalledFileNamesUpdate(const QStringList &value)
{
    if (m_installedFileNamesUpdate == value)
        return;
    m_installedFileNamesUpdate = value;
    emit installedFileNamesUpdateChanged();
}

void SubComponentObject::setTorrentFilesUpdate(const QStringList &value)
{
    if (m_torrentFilesUpdate == value)
        return;
    m_torrentFilesUpdate = value;
    emit torrentFilesUpdateChanged();
}

void SubComponentObject::setRollBackFileNamesUpdate(const QStringList &value)
{
    if (m_rollBackFileNamesUpdate == value)
        return;
    m_rollBackFileNamesUpdate = value;
    emit rollBackFileNamesUpdateChanged();
}

void SubComponentObject::setInstalled(bool value)
{
    if (m_installed == value)
        return;
    m_installed = value;
    emit installedChanged();
}

void SubComponentObject::setEnabled(bool value)
{
    if (m_enabled == value)
        return;
    m_enabled = value;
    emit enabledChanged();
}

void SubComponentObject::setRequired(bool value)
{
    if (m_required == value)
        return;
    m_required = value;
    emit requiredChanged();
}

void SubComponentObject::setOwned(bool value)
{
    if (m_owned == value)
        return;
    m_owned = value;
    emit ownedChanged();
}

void SubComponentObject::setRequiredGroup(int value)
{
    if (m_requiredGroup == value)
        return;
    m_requiredGroup = value;
    emit requiredGroupChanged();
}
