// DoricoModel: presets, playback templates and the removal of what the wizard wrote.
#include "tasks/dorico/doricomodel.h"

#include "base/constants.h"
#include "catalogue/objectmodel.h"
#include "tasks/dorico/doricodata.h"
#include "tasks/dorico/doricoobject.h"
#include "tasks/dorico/doricotemplate.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <spdlog/spdlog.h>

namespace {

// The file goes first, because rmdir refuses a folder that still holds something; a folder with
// other files in it therefore stays. Results are ignored, so a version without this template is
// simply passed over.
void removeTemplate(const QString &name)
{
    for (const QString &version : doricoVersionNames()) {
        QFile::remove(dorico::templateFile(version, name));
        QDir().rmdir(dorico::templateFolder(version, name)); // only when empty
    }
}

} // namespace

// Applies a saved preset in three steps: name and description, enabled marks, then list order. A
// refused name or an unreadable file returns before anything changes. Content that is not a JSON
// object reads as an empty one: the description becomes empty, every endpoint is disabled and the
// order falls back to the initial one.
void DoricoModel::loadDoricoPreset(const QString &presetName)
{
    if (!dorico::isValidPresetName(presetName))
        return;
    QFile file(dorico::existingPresetFile(presetName));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject preset = QJsonDocument::fromJson(file.readAll()).object();
    file.close();

    m_currentPreset = presetName;
    emit currentDoricoPresetChanged();
    m_currentDescription = preset.value(QLatin1String("presetDescription")).toString();
    emit currentDoricoPresetDescriptionChanged();

    // An id in the preset that no loaded endpoint carries has no effect, and an endpoint the
    // preset does not name is switched off.
    QSet<QString> selected;
    for (const QJsonValue &id : preset.value(QLatin1String("selectedEndpoints")).toArray())
        selected.insert(id.toString());
    const QList<DoricoObject *> current = endpoints();
    for (DoricoObject *endpoint : current)
        endpoint->setEnabled(selected.contains(endpoint->endPointConfigID()));

    // The saved order for the endpoints the preset names; the others at their initial index.
    QList<DoricoObject *> sorted;
    // Priorities serve as the key between file and list: a saved [30, 10] puts the endpoint with
    // priority 30 before the one with 10. Endpoints sharing a priority are all taken at its first
    // occurrence, and the contains check keeps a repeated number from adding them twice.
    for (const QJsonValue &value : preset.value(QLatin1String("endpointSorting")).toArray()) {
        const int priority = value.toInt();
        for (DoricoObject *endpoint : current) {
            if (endpoint->priority() == priority && !sorted.contains(endpoint))
                sorted.append(endpoint);
        }
    }
    QList<QObject *> order(sorted.begin(), sorted.end());
    for (DoricoObject *endpoint : current) {
        if (sorted.contains(endpoint))
            continue;
        // With initial priorities [10, 20, 30] and a saved order of [30, 10], the endpoint with 20
        // has index 1 and goes between them: [30, 20, 10]. An unknown priority gives -1 and is
        // appended, as is an index at or past the current end.
        const qsizetype index = m_initialOrder.indexOf(endpoint->priority());
        if (index >= 0 && index < order.size())
            order.insert(index, endpoint);
        else
            order.append(endpoint);
    }
    m_endpoints->clearModel(); // the endpoints stay; only their order changes
    m_endpoints->addMany(order);
}

// Puts the name through the same conversion as the save but leaves the current preset untouched.
// False also covers an empty or refused name, so it does not mean that a save would succeed.
bool DoricoModel::doricoPresetExists()
{
    if (m_currentPreset.isEmpty())
        return false;
    const QString name = dorico::presetNameToWrite(m_currentPreset);
    return dorico::isValidPresetName(name) && QFile::exists(dorico::presetFilePath(name));
}

// All checks run before the first write, so a refused save leaves the disk as it was. True means
// that the preset file was committed; failures in the templates are only logged, and the resources
// are installed through the installer's own signals.
bool DoricoModel::saveDoricoPreset()
{
    if (m_currentPreset.isEmpty()) {
        emit openCustomPopup(tr("Please set a template name first."));
        return false;
    }
    const QString name = dorico::presetNameToWrite(m_currentPreset);
    if (!dorico::isValidPresetName(name)) {
        emit openCustomPopup(tr("A template name must not contain \"/\", \"\\\", \"..\" or control characters."));
        return false;
    }
    // The template is written under m_currentPreset, so it has to match the preset file's name
    // before saveDoricoTemplate runs. The change stays even if the selection check below refuses
    // the save.
    if (name != m_currentPreset) {
        m_currentPreset = name;
        emit currentDoricoPresetChanged();
    }
    const QStringList selected = enabledConfigIds();
    if (selected.isEmpty()) {
        emit openCustomPopup(tr("Please select at least one product."));
        return false;
    }
    // Holds the priorities of all endpoints in their present order, not only the selected ones, so
    // that loading can restore the whole list.
    QJsonArray sorting;
    for (const DoricoObject *endpoint : endpoints())
        sorting.append(endpoint->priority());

    // Only logged here; without the folder the open below fails and the save returns false.
    if (!QDir(doricoPresetsPath()).exists() && !QDir().mkpath(doricoPresetsPath()))
        spdlog::error("Could not create dorico preset path");
    const QJsonObject preset{{QStringLiteral("presetDescription"), m_currentDescription},
                             {QStringLiteral("selectedEndpoints"), QJsonArray::fromStringList(selected)},
                             {QStringLiteral("endpointSorting"), sorting}};
    // QSaveFile replaces the target on commit only, so a failed write keeps the previous preset
    // file intact.
    QSaveFile file(dorico::presetFilePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(preset).toJson(QJsonDocument::Indented)) < 0
        || !file.commit()) {
        spdlog::error("Could not write the dorico preset {}: {}", name.toStdString(), file.errorString().toStdString());
        return false;
    }

    saveDoricoTemplate();
    updateDoricoResources();

    if (!m_presets.contains(name)) {
        m_presets.append(name);
        emit doricoPresetsChanged();
    }
    return true;
}

// The XML is built once and is the same for every version folder. A folder that cannot be written
// is logged and the loop goes on to the next version.
void DoricoModel::saveDoricoTemplate()
{
    if (!dorico::isValidPresetName(m_currentPreset))
        return;
    const QByteArray xml = dorico::playbackTemplateXml(m_currentPreset, m_currentDescription, enabledConfigIds());
    for (const QString &version : doricoVersionNames()) {
        QDir().mkpath(dorico::templateFolder(version, m_currentPreset));
        QSaveFile file(dorico::templateFile(version, m_currentPreset));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit())
            spdlog::error("Could not write the playback template for {}", version.toStdString());
    }
}

// Removes the preset file, its templates and its list entry; installed resources and the current
// name are left alone. The list signal is sent only if the name was listed.
void DoricoModel::deleteDoricoPreset()
{
    const QString name = m_currentPreset;
    if (!dorico::isValidPresetName(name))
        return;
    QFile::remove(dorico::existingPresetFile(name));
    removeTemplate(name);
    if (m_presets.removeAll(name) > 0)
        emit doricoPresetsChanged();
}

// One template with a legacy name in any version folder is enough for true.
bool DoricoModel::isOldDoricoInstalled()
{
    for (const QString &name : dorico::legacyTemplateNames()) {
        for (const QString &version : doricoVersionNames()) {
            if (QFile::exists(dorico::templateFile(version, name)))
                return true;
        }
    }
    return false;
}

void DoricoModel::removeOldDorico()
{
    for (const QString &name : dorico::legacyTemplateNames())
        removeTemplate(name);
}

// Each line of the install log is handed to removeDoricoFile as one path. The log is closed before
// it is deleted, since Windows does not delete a file that is still open.
void DoricoModel::removeLoggedFiles()
{
    QFile log(doricoInstallLogPath());
    if (log.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&log);
        QString line;
        while (in.readLineInto(&line))
            dorico::removeDoricoFile(line);
        log.close();
    }
    QFile::remove(doricoInstallLogPath());
}

// The template names are derived from the preset files, so a template whose preset file is already
// gone is not found here.
void DoricoModel::removeDoricoTemplates()
{
    for (const QFileInfo &file : dorico::presetFiles()) {
        QFile::remove(file.filePath());
        removeTemplate(dorico::presetName(file));
    }
    removeLoggedFiles();
}
