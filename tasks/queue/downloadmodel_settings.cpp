// DownloadModel: the download folders and options, loaded from and written to the program's
// settings store.

#include "tasks/queue/downloadmodel.h"

#include "base/constants.h"
#include "base/playersettings.h"
#include "base/settingskeys.h"
#include "base/systeminfo.h"
#include "base/utils.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/downloadwrapper.h"
#include "tasks/queue/storageobject.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

// The two limits fit together: on a first start the library folder and up to four player folders
// fill the five places without pushing one out.
constexpr int maxFavorites = 5;
constexpr int maxPlayerFavorites = 4;
// kB/s that still fit into bytes per second as a signed 32-bit value.
constexpr int maxSpeedLimit = std::numeric_limits<int>::max() / 1000;

// A stored folder that is still writable, else the default.
QUrl storedFolder(const QSettings &settings, const QString &key, const QUrl &fallback, bool *usedFallback)
{
    // An unset key and a folder that can no longer be written to are treated alike. The flag is
    // set on both paths, and loadSettings uses it to create the default folder.
    const QString stored = settings.value(key).toString();
    if (!stored.isEmpty()) {
        const QUrl url = QUrl::fromLocalFile(stored);
        if (Utils::checkDirectoryWriteable(url)) {
            *usedFallback = false;
            return url;
        }
    }
    *usedFallback = true;
    return fallback;
}

} // namespace

// The model is the parent and so owns the location.
StorageObject *DownloadModel::makeLocation()
{
    return new StorageObject(m_storage, this);
}

// Any change of these two folders is stored through these handlers, so code that sets them, such
// as restoreDefaultPaths, does not write the settings itself.
void DownloadModel::connectLocationSettings()
{
    connect(m_downloadLocation, &StorageObject::pathUrlChanged, this, [this] {
        m_settings.setValue(QLatin1String(settingskeys::downloadLocation), m_downloadLocation->pathString());
    });
    connect(m_libraryLocation, &StorageObject::pathUrlChanged, this, [this] {
        m_settings.setValue(QLatin1String(settingskeys::libraryLocation), m_libraryLocation->pathString());
    });
}

void DownloadModel::loadSettings()
{
    bool fallback = false;
    const QUrl downloads = storedFolder(m_settings, QLatin1String(settingskeys::downloadLocation),
                                        defaultDownloadLocation(), &fallback);
    // The default download folder is made when it is missing (a fresh profile has none).
    if (fallback)
        QDir().mkpath(downloads.toLocalFile());
    m_downloadLocation->setPathUrl(downloads);
    fallback = false;

    const QUrl library = storedFolder(m_settings, QLatin1String(settingskeys::libraryLocation),
                                      defaultLibraryLocation(), &fallback);
    if (fallback)
        QDir().mkpath(library.toLocalFile());
    m_libraryLocation->setPathUrl(library);

    // Not read from the settings: the applications folder starts from the system default on every
    // load.
    m_applicationLocation->setPathUrl(defaultProgramFilesFolder());

    const QString vst = m_settings.value(QLatin1String(settingskeys::vstLocation)).toString();
    setVst2Location(vst.isEmpty() ? defaultVst2Folder() : QUrl::fromLocalFile(vst));

    // The list must be read in full before the first append, because appendToFavoritePaths
    // rewrites this same key each time it adds an entry.
    const QStringList favorites = m_settings.value(QLatin1String(settingskeys::favoritePaths)).toStringList();
    if (!favorites.isEmpty()) {
        // The current folders go in first and so take the front places; a stored entry equal to
        // one of them is then ignored as a duplicate.
        appendToFavoritePaths(m_libraryLocation->pathUrl());
        appendToFavoritePaths(m_downloadLocation->pathUrl());
        for (const QString &folder : favorites) {
            const QUrl url = QUrl::fromLocalFile(folder);
            if (Utils::checkDirectoryWriteable(url))
                appendToFavoritePaths(url);
        }
    } else {
        appendToFavoritePaths(m_libraryLocation->pathUrl());
        int added = 0;
        for (const QString &folder : playerContentFolders(ProductType::KALibrary)) {
            if (added == maxPlayerFavorites)
                break;
            // The favourite is the folder that holds the library, not the library's own:
            // "D:/Libs/Piano" gives "D:/Libs".
            const QUrl parent = QUrl::fromLocalFile(QFileInfo(folder).absolutePath());
            if (Utils::checkDirectoryWriteable(parent)) {
                appendToFavoritePaths(parent);
                ++added;
            }
        }
        emit favoritePathsChanged();
    }

    // A missing key leaves the present value alone. A stored value is limited before use, so a
    // negative number becomes 0.
    if (m_settings.contains(QLatin1String(settingskeys::speedLimit)))
        setSpeedLimit(std::clamp(m_settings.value(QLatin1String(settingskeys::speedLimit)).toInt(), 0, maxSpeedLimit));
    if (m_settings.contains(QLatin1String(settingskeys::speedMbit)))
        setSpeedDisplayMbit(m_settings.value(QLatin1String(settingskeys::speedMbit)).toBool());
    // A stored choice wins over detection. Without one, the result of the search for the host
    // decides, and the setter stores it only if it differs from the current value.
    if (m_settings.contains(QLatin1String(settingskeys::vksAutoInstall)))
        setVksAutoInstall(m_settings.value(QLatin1String(settingskeys::vksAutoInstall)).toBool());
    else
        setVksAutoInstall(findVeltraneHost());
}

int DownloadModel::transferSpeedLimit() const
{
    // Turns kB/s into bytes per second, so 500 gives 500000. The limit is applied again because
    // setSpeedLimit accepts any number: 2147483 gives 2147483000, which still fits, while 2147484
    // would overflow an int.
    return std::clamp(m_speedLimit, 0, maxSpeedLimit) * 1000;
}

// An equal value returns early, so no signal is sent and nothing is written. Handlers of the
// signal run before the new value reaches the settings.
void DownloadModel::setSpeedLimit(int kilobytesPerSecond)
{
    if (kilobytesPerSecond == m_speedLimit)
        return;
    m_speedLimit = kilobytesPerSecond;
    emit speedLimitChanged();
    m_settings.setValue(QLatin1String(settingskeys::speedLimit), m_speedLimit);
}

void DownloadModel::setSpeedDisplayMbit(bool bits)
{
    if (bits == m_speedDisplayMbit)
        return;
    m_speedDisplayMbit = bits;
    emit speedDisplayMbitChanged();
    m_settings.setValue(QLatin1String(settingskeys::speedMbit), m_speedDisplayMbit);
}

void DownloadModel::setVksAutoInstall(bool enabled)
{
    if (enabled == m_vksAutoInstall)
        return;
    m_vksAutoInstall = enabled;
    emit vksAutoInstallChanged();
    m_settings.setValue(QLatin1String(settingskeys::vksAutoInstall), m_vksAutoInstall);
}

void DownloadModel::setVst2Location(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (path == m_vst2Location)
        return;
    m_vst2Location = path;
    emit vst2LocationChanged();
    m_settings.setValue(QLatin1String(settingskeys::vstLocation), m_vst2Location);
}

// QML may write the property with a URL's text or a plain path.
void DownloadModel::setVst2LocationPath(const QString &path)
{
    const QUrl url(path);
    setVst2Location(url.isLocalFile() ? url : QUrl::fromLocalFile(path));
}

// Adds a folder unless an equal URL is already listed, in which case the list and the settings
// stay untouched.
void DownloadModel::appendToFavoritePaths(const QUrl &url)
{
    const int count = m_favoritePaths->size();
    for (int row = 0; row < count; ++row) {
        const auto *favorite = qobject_cast<StorageObject *>(m_favoritePaths->get(row));
        if (favorite && favorite->pathUrl() == url)
            return;
    }
    // A full list loses its entry at index 4 to make room. Taking it out of the list leaves it
    // without an owner there, hence the delete.
    if (count >= maxFavorites)
        delete m_favoritePaths->take(maxFavorites - 1);
    auto *favorite = new StorageObject(m_storage);
    favorite->setPathUrl(url);
    m_favoritePaths->add(favorite);
    writeFavoritePaths();
}

void DownloadModel::writeFavoritePaths()
{
    QStringList paths;
    const int count = m_favoritePaths->size();
    for (int row = 0; row < count; ++row) {
        if (const auto *favorite = qobject_cast<StorageObject *>(m_favoritePaths->get(row)))
            paths.append(favorite->pathString());
    }
    // The whole list is written each time, so entries dropped from the model also vanish from the
    // settings.
    m_settings.setValue(QLatin1String(settingskeys::favoritePaths), paths);
}

// Resets the download, library and VST2 folders. The applications folder and the favourites are
// left as they are.
void DownloadModel::restoreDefaultPaths()
{
    m_downloadLocation->setPathUrl(defaultDownloadLocation());
    m_libraryLocation->setPathUrl(defaultLibraryLocation());
    setVst2Location(defaultVst2Folder());
}

// A product that is installed or has an update shows its own folder, while any other shows the
// library folder it would go to. A null product keeps the previous location.
void DownloadModel::updateCurrentInstallLocation(ProductObject *product)
{
    if (!product)
        return;
    const StatusCodes::Value status = product->status();
    if (status == StatusCodes::Installed || status == StatusCodes::Update)
        m_currentInstallLocation->setPathUrl(QUrl::fromLocalFile(product->location()));
    else
        m_currentInstallLocation->setPathUrl(m_libraryLocation->pathUrl());
}
