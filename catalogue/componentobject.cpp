/*
 * Holds the state of one component and tells the views when it changes. Apart from setDependencies
 * and setInstallFiles, which send no signal, the setters here return early on an equal value and
 * otherwise store it before they emit, so a load that writes the same values again causes no
 * updates. setEnabled is the one that also reaches into the subcomponents, whose list is created
 * with the component and is its child.
 */
#include "catalogue/componentobject.h"

#include "catalogue/objectmodel.h"
#include "catalogue/subcomponentobject.h"

ComponentObject::ComponentObject(QObject *parent)
    : QObject(parent)
    , m_subComponents(new ObjectModel(this))
{}

// The list is reset while this object is still whole; as a child it would otherwise go only later,
// in the QObject destructor.
ComponentObject::~ComponentObject()
{
    m_subComponents->resetModel();
}

void ComponentObject::setEnabled(int value)
{
    if (m_enabled == value)
        return;
    // Stored before the signal and the loop, so a handler that calls back with the same value
    // returns at once.
    m_enabled = value;
    emit enabledChanged();
    // Only 2 and 0 are passed on to the subcomponents, as on and off; another value, such as 1, is
    // just stored and signalled.
    if (value != 2 && value != 0)
        return;
    for (QObject *object : m_subComponents->objects()) {
        auto *sub = qobject_cast<SubComponentObject *>(object);
        if (!sub)
            continue;
        // Installed subcomponents keep their state both ways, and switching on also needs
        // ownership. Of one installed, one not owned and one owned but not installed, all off, the
        // value 2 switches on only the last.
        if (value == 2 && !sub->enabled() && !sub->installed() && sub->owned())
            sub->setEnabled(true);
        else if (value == 0 && sub->enabled() && !sub->installed())
            sub->setEnabled(false);
    }
}

// Unlike setEnabled, this leaves the subcomponents alone, whatever the value.
void ComponentObject::storeEnabled(int value)
{
    if (m_enabled == value)
        return;
    m_enabled = value;
    emit enabledChanged();
}

void ComponentObject::setDependencies(const QStringList &value)
{
    if (m_dependencies != value)
        m_dependencies = value;
}

// While a download is active the list is frozen: a call is ignored without notice, so a new list
// has to come before setDownloadActive(true) or after setDownloadActive(false).
void ComponentObject::setInstallFiles(const QStringList &value)
{
    if (m_downloadActive)
        return;
    m_installFiles = value;
}

void ComponentObject::setCompID(const QString &value)
{
    if (m_compID == value)
        return;
    m_compID = value;
    emit compIDChanged();
}

void ComponentObject::setStatus(StatusCodes::Value value)
{
    if (m_status == value)
        return;
    m_status = value;
    emit statusChanged();
}

void ComponentObject::setLicenseStatus(bool value)
{
    if (m_licenseStatus == value)
        return;
    m_licenseStatus = value;
    emit licenseStatusChanged();
}

void ComponentObject::setName(const QString &value)
{
    if (m_name == value)
        return;
    m_name = value;
    emit nameChanged();
}

void ComponentObject::setLatestVersion(const QString &value)
{
    if (m_latestVersion == value)
        return;
    m_latestVersion = value;
    emit latestVersionChanged();
}

void ComponentObject::setCurrentVersion(const QString &value)
{
    if (m_currentVersion == value)
        return;
    m_currentVersion = value;
    emit currentVersionChanged();
}

void ComponentObject::setSizeDownload(const QString &value)
{
    if (m_sizeDownload == value)
        return;
    m_sizeDownload = value;
    emit sizeDownloadChanged();
}

void ComponentObject::setSizeInstalled(const QString &value)
{
    if (m_sizeInstalled == value)
        return;
    m_sizeInstalled = value;
    emit sizeInstalledChanged();
}

// The value must not be null, because setEnabled and the destructor use it unchecked. The previous
// list is not deleted here; the one made by the constructor stays a child and goes with the
// component.
void ComponentObject::setSubComponents(ObjectModel *value)
{
    if (m_subComponents == value)
        return;
    m_subComponents = value;
    emit subComponentsChanged();
}

void ComponentObject::setDownloadInfo(QObject *value)
{
    if (m_downloadInfo == value)
        return;
    m_downloadInfo = value;
    emit downloadInfoChanged();
}

void ComponentObject::setDownloadActive(bool value)
{
    if (m_downloadActive == value)
        return;
    m_downloadActive = value;
    emit downloadActiveChanged();
}

void ComponentObject::setChangelog(const QString &value)
{
    if (m_changelog == value)
        return;
    m_changelog = value;
    emit changelogChanged();
}

void ComponentObject::setLocalSource(const QString &value)
{
    if (m_localSource == value)
        return;
    m_localSource = value;
    emit localSourceChanged();
}

void ComponentObject::setDownloadID(const QString &value)
{
    if (m_downloadID == value)
        return;
    m_downloadID = value;
    emit downloadIDChanged();
}

// The parser fills this from installers that are not of the Windows type; one component can carry
// both download IDs.
void ComponentObject::setDownloadIDOtherOS(const QString &value)
{
    if (m_downloadIDOtherOS == value)
        return;
    m_downloadIDOtherOS = value;
    emit downloadIDOtherOSChanged();
}

void ComponentObject::setUpdateID(const QString &value)
{
    if (m_updateID == value)
        return;
    m_updateID = value;
    emit updateIDChanged();
}

void ComponentObject::setLibRollbackID(const QString &value)
{
    if (m_libRollbackID == value)
        return;
    m_libRollbackID = value;
    emit libRollbackIDChanged();
}

void ComponentObject::setLibRollbackUpdateID(const QString &value)
{
    if (m_libRollbackUpdateID == value)
        return;
    m_libRollbackUpdateID = value;
    emit libRollbackUpdateIDChanged();
}

void ComponentObject::setFullyInstalled(bool value)
{
    if (m_fullyInstalled == value)
        return;
    m_fullyInstalled = value;
    emit fullyInstalledChanged();
}

void ComponentObject::setLocation(const QString &value)
{
    if (m_location == value)
        return;
    m_location = value;
    emit locationChanged();
}

// Together with osVersionInsufficient this keeps a build from being chosen as the product's latest
// version, so a change counts only when the parser next makes that choice.
void ComponentObject::setBuildNotInDatabase(bool value)
{
    if (m_buildNotInDatabase == value)
        return;
    m_buildNotInDatabase = value;
    emit buildNotInDatabaseChanged();
}

void ComponentObject::setOsVersionInsufficient(bool value)
{
    if (m_osVersionInsufficient == value)
        return;
    m_osVersionInsufficient = value;
    emit osVersionInsufficientChanged();
}

void ComponentObject::setRequiredOSVersion(const QString &value)
{
    if (m_requiredOSVersion == value)
        return;
    m_requiredOSVersion = value;
    emit requiredOSVersionChanged();
}

void ComponentObject::setIsBetaComp(bool value)
{
    if (m_isBetaComp == value)
        return;
    m_isBetaComp = value;
    emit isBetaCompChanged();
}
