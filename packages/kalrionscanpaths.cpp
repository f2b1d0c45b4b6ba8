/*
 * Keeps the stored list of content folders up to date: it loads the JSON array, drops unusable
 * entries, adds the new folder, measures the folders that lack a speed and raises pre-cache sizes.
 * The work is done on a copy in memory and the single write comes last, so an exception on the way
 * leaves the stored list as it was.
 */
#include "packages/kalrionscanpaths.h"

#include "base/globalsettings.h"
#include "packages/drivereadspeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

constexpr char kVolumeScanPaths[] = "volumeScanPaths";
// Both sizes meet the limits of readSpeedTest: 65536 is 16 × 4096 and below 1 MiB, and 536870912
// is 512 whole MiB.
constexpr qint64 kReadSize = 65536;
constexpr qint64 kTestFileSize = 536870912;

// The folder an element names, canonical ("/" separators); empty when it does not exist.
QString canonicalFolder(const nlohmann::json &element)
{
    const std::string path = element.at("path").get<std::string>();
    return QFileInfo(QDir::fromNativeSeparators(QString::fromStdString(path))).canonicalFilePath();
}

bool hasUsablePath(const nlohmann::json &element)
{
    if (!element.is_object())
        return false;
    const auto path = element.find("path");
    // A path that is a number passes here, so checkKinds raises the type error instead of the
    // element being dropped silently.
    return path != element.end() && !path->is_null()
        && !(path->is_string() && path->get_ref<const std::string &>().empty());
}

// The members' kinds are checked before anything is measured or written: the JSON library's
// own type errors name the kind it found.
void checkKinds(const nlohmann::json &element)
{
    (void)element.at("path").get<std::string>();
    if (const auto speed = element.find("speed"); speed != element.end())
        (void)speed->get<double>();
    if (const auto count = element.find("preCacheSampleCount"); count != element.end())
        (void)count->get<double>();
}

bool needsMeasuring(const nlohmann::json &element)
{
    const auto speed = element.find("speed");
    // A stored 0, left by a failed measurement, counts as missing, so the next call measures that
    // folder again.
    return speed == element.end() || !(speed->get<double>() > 0.0);
}

} // namespace

ReadSpeedMeasure defaultReadSpeedMeasure()
{
    return [](const QStringList &folders) { return measureFolderReadSpeeds(folders, kReadSize, kTestFileSize); };
}

int preCacheSampleCountForSpeed(double mibPerSecond)
{
    // Each bound belongs to the faster class: 9.9 gives 16384, 10.0 gives 8192 and 100.0 gives
    // 3072.
    if (mibPerSecond < 10.0)
        return 16384;
    if (mibPerSecond < 30.0)
        return 8192;
    if (mibPerSecond < 100.0)
        return 4096;
    return 3072;
}

void registerKalrionScanPath(const QString &folder, const ReadSpeedMeasure &measure)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a missing path; isDir() also turns away an existing plain
    // file.
    if (canonical.isEmpty() || !info.isDir())
        throw std::runtime_error(QString(QStringLiteral("Invalid directory: ") + folder).toStdString());

    GlobalSettings store(false, "XQJ", QCoreApplication::organizationDomain().toStdString(), "Orvane Kalrion");
    nlohmann::json stored = store.getJson(kVolumeScanPaths, nlohmann::json::array());
    if (!stored.is_array())
        stored = nlohmann::json::array();
    nlohmann::json elements = nlohmann::json::array();
    for (nlohmann::json &element : stored) {
        if (hasUsablePath(element)) {
            checkKinds(element);
            elements.push_back(std::move(element));
        }
    }

    bool listed = false;
    // A listed folder that no longer exists yields an empty path, which cannot equal the non-empty
    // canonical one.
    for (const nlohmann::json &element : elements)
        listed = listed || canonicalFolder(element) == canonical;
    // −1 lies below every count preCacheSampleCountForSpeed returns, so the first positive speed
    // replaces it.
    if (!listed)
        elements.push_back({{"path", QDir::toNativeSeparators(canonical).toStdString()}, {"preCacheSampleCount", -1}});

    QStringList unmeasured;
    QList<std::size_t> positions;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (needsMeasuring(elements[i])) {
            unmeasured.append(QString::fromStdString(elements[i]["path"].get<std::string>()));
            positions.append(i);
        }
    }
    if (!unmeasured.isEmpty()) {
        const QList<double> speeds = measure(unmeasured);
        for (qsizetype k = 0; k < positions.size(); ++k)
            elements[positions.at(k)]["speed"] = k < speeds.size() ? speeds.at(k) : 0.0;
    }

    for (nlohmann::json &element : elements) {
        const auto speed = element.find("speed");
        const auto count = element.find("preCacheSampleCount");
        if (speed == element.end() || count == element.end())
            continue;
        const double mibPerSecond = speed->get<double>();
        // Without this skip a drive that could not be measured would count as slower than 10 and
        // get 16384.
        if (!(mibPerSecond > 0.0))
            continue;
        const int wanted = preCacheSampleCountForSpeed(mibPerSecond);
        // With speed 25 the wanted count is 8192: a stored 4096 is raised, a stored 16384 stays.
        if (wanted > count->get<qint64>())
            *count = wanted;
    }

    if (!store.setJson(kVolumeScanPaths, elements))
        throw std::runtime_error("Could not write volumeScanPaths to " + store.filePath().toStdString());
}
