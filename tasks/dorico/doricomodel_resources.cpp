// DoricoModel: the resources behind the templates and the one-time rebuild.
#include "tasks/dorico/doricomodel.h"

#include "account/apixqj.h"
#include "base/constants.h"
#include "base/settingskeys.h"
#include "tasks/dorico/doricodata.h"
#include "tasks/dorico/doricoinstaller.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

// Raising this number makes the rebuild run again wherever a lower one is stored: a stored 2
// rebuilds, a stored 3 returns at once.
constexpr int kCurrentResourceVersion = 3;

} // namespace

// Created on first use and owned by the model. The signals are connected only at creation, so each
// end of an install reaches onResourcesDone once.
DoricoInstaller *DoricoModel::installer()
{
    if (!m_installer) {
        m_installer = new DoricoInstaller(m_api, this);
        connect(m_installer, &DownloadWrapper::finished, this, [this] { onResourcesDone(true); });
        connect(m_installer, &DownloadWrapper::cancelled, this, [this] { onResourcesDone(false); });
    }
    return m_installer;
}

// The clean-up has to come before installer(), because that call sets m_installer and so ends the
// first-install condition.
void DoricoModel::updateDoricoResources()
{
    const QStringList ids = enabledConfigIds();
    if (!m_installer) {
        // The first install of a run fetches a fresh archive.
        QDir(DoricoInstaller::resourcesFolder()).removeRecursively();
        QFile::remove(DoricoInstaller::archivePath());
    }
    DoricoInstaller *resources = installer();
    resources->setResourceList(ids);
    resources->start();
}

void DoricoModel::rebuildDoricoResources()
{
    QSettings settings;
    const int version = settings
                            .value(QLatin1String(settingskeys::doricoResourceVersion),
                                   settingskeys::defaultDoricoResourceVersion)
                            .toInt();
    if (version >= kCurrentResourceVersion)
        return;

    // Old files go before the new install starts, so this removal cannot hit files the rebuild
    // puts in place.
    removeLoggedFiles();
    QFile legacy(QStringLiteral(":/other/resources/dorico_filelist.csv"));
    if (legacy.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = legacy.readAll().split('\n');
        for (QByteArray line : lines) {
            // Splitting "a\r\nb\r\n" at the line feeds gives "a\r", "b\r" and an empty piece. The
            // empty one must be skipped, or the path below would name the version folder itself.
            line.replace('\r', QByteArray());
            if (line.isEmpty())
                continue;
            for (const QString &versionName : doricoVersionNames())
                dorico::removeDoricoFile(steinbergAppDataPath() + versionName + QLatin1Char('/')
                                         + QString::fromUtf8(line));
        }
    }

    // Collects the selections of all readable presets; an id used by several presets appears
    // several times.
    QStringList ids;
    for (const QFileInfo &preset : dorico::presetFiles()) {
        QFile file(preset.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonArray selected =
            QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("selectedEndpoints")).toArray();
        for (const QJsonValue &id : selected)
            ids.append(id.toString());
    }
    if (ids.isEmpty()) {
        settings.setValue(QLatin1String(settingskeys::doricoResourceVersion), kCurrentResourceVersion);
        return;
    }
    // Raised once the resources are in place; a failed download leaves the rebuild for the next run.
    m_rebuildPending = true;
    // The flag is set before start, so an end reported during that call is still counted as the
    // rebuild's.
    DoricoInstaller *resources = installer();
    resources->setResourceList(ids);
    resources->start();
}

// Also runs after ordinary saves, where the flag is down and nothing is stored. A cancelled
// rebuild clears the flag but keeps the old version number, so a later call to
// rebuildDoricoResources tries again.
void DoricoModel::onResourcesDone(bool installed)
{
    if (!m_rebuildPending)
        return;
    m_rebuildPending = false;
    if (installed)
        QSettings().setValue(QLatin1String(settingskeys::doricoResourceVersion), kCurrentResourceVersion);
}
