/*
 * Keeps the download folders and options in memory and mirrors them in the settings store. The
 * constructor ties the download and library locations to the store, so load, which runs later,
 * passes its values through the same path as a change by the user. The option setters ignore an
 * unchanged value; otherwise they assign it, emit their signal and then store it. Favourites live
 * in a model of at most five rows, and the whole list is written again after each addition.
 */
#include "tasks/queue/downloadsettings.h"

#include "base/constants.h"
#include "base/playersettings.h"
#include "base/settingskeys.h"
#include "base/systeminfo.h"
#include "base/utils.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/queue/storagemanagement.h"
#include "tasks/queue/storageobject.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

constexpr int maxFavorites = 5;
// One less than maxFavorites, because load lists the library folder first: 1 + 4 = 5 rows, so
// filling the list from player folders pushes nothing out.
constexpr int maxPlayerFavorites = 4;
// kB/s that still fit into bytes per second as a signed 32-bit value.
constexpr int maxSpeedLimit = std::numeric_limits<int>::max() / 1000;

// A stored folder that is still writable, else the default.
QUrl storedFolder(const QSettings &settings, const QString &key, const QUrl &fallback, bool *usedFallback)
{
    const QString stored = settings.value(key).toString();
    // A missing key and an empty stored value both read as an empty string and lead to the
    // fallback. The flag tells load that the default was taken, so that it creates that folder; a
    // stored folder is never created, only tested.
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

DownloadSettings::DownloadSettings(StorageManagement *storage, QObject *owner)
    : m_storage(storage)
    , m_downloadLocation(new StorageObject(storage, owner))
    , m_libraryLocation(new StorageObject(storage, owner))
    , m_applicationLocation(new StorageObject(storage, owner))
    , m_currentInstallLocation(new StorageObject(storage, owner))
    , m_favoritePaths(new ObjectModel(owner))
{
    // Connected before load runs, so a path that load sets is stored by the same handler as one
    // picked later. The application and current install locations have no such handler and are not
    // kept between runs.
    connect(m_downloadLocation, &StorageObject::pathUrlChanged, this, [this] {
        m_settings.setValue(QLatin1String(settingskeys::downloadLocation), m_downloadLocation->pathString());
    });
    connect(m_libraryLocation, &StorageObject::pathUrlChanged, this, [this] {
        m_settings.setValue(QLatin1String(settingskeys::libraryLocation), m_libraryLocation->pathString());
    });
}

// The locations' space queries read the storage manager: they end before it goes.
DownloadSettings::~DownloadSettings()
{
    // These objects were created with an owner that is not this object, so they are deleted here
    // explicitly. That owner must still be alive at this point: had it destroyed them first, these
    // pointers would dangle.
    delete m_favoritePaths;
    delete m_downloadLocation;
    delete m_libraryLocation;
    delete m_applicationLocation;
    delete m_currentInstallLocation;
}

QString DownloadSettings::downloadFolder() const
{
    return m_downloadLocation->pathString();
}

QString DownloadSettings::contentFolder() const
{
    return m_libraryLocation->pathString();
}

QString DownloadSettings::applicationsFolder() const
{
    return m_applicationLocation->pathString();
}

QString DownloadSettings::installFolder(const ProductObject *product) const
{
    // The product is dereferenced without a test, so callers must pass one that exists.
    return product->location().isEmpty() ? contentFolder() : product->location();
}

void DownloadSettings::load()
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

    m_applicationLocation->setPathUrl(defaultProgramFilesFolder());

    const QString vst = m_settings.value(QLatin1String(settingskeys::vstLocation)).toString();
    // Unlike the two folders above, a stored VST2 path is taken without a check that it can be
    // written. On a first run the default differs from the empty member, so the setter stores it.
    setVst2Location(vst.isEmpty() ? defaultVst2Folder() : QUrl::fromLocalFile(vst));

    // Read into a local list before the appends below, because each append that adds a row
    // overwrites the stored list.
    const QStringList favorites = m_settings.value(QLatin1String(settingskeys::favoritePaths)).toStringList();
    if (!favorites.isEmpty()) {
        // The library and download folders go in first and so take the first places. If they are
        // also among the stored favourites, the duplicate test in appendToFavoritePaths drops the
        // repeats.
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
            // The folder that holds the library is offered, not the library itself: /Music/LibA
            // gives /Music.
            const QUrl parent = QUrl::fromLocalFile(QFileInfo(folder).absolutePath());
            if (Utils::checkDirectoryWriteable(parent)) {
                appendToFavoritePaths(parent);
                ++added;
            }
        }
        emit favoritePathsChanged();
    }

    // An absent key leaves the member's initial value alone. A stored value is clamped before use,
    // so -5 becomes 0 and anything above 2147483 becomes 2147483.
    if (m_settings.contains(QLatin1String(settingskeys::speedLimit)))
        setSpeedLimit(std::clamp(m_settings.value(QLatin1String(settingskeys::speedLimit)).toInt(), 0, maxSpeedLimit));
    if (m_settings.contains(QLatin1String(settingskeys::speedMbit)))
        setSpeedDisplayMbit(m_settings.value(QLatin1String(settingskeys::speedMbit)).toBool());
    // Without a stored choice the search for a host decides. A result of true differs from the
    // initial false and is stored; a result of false changes nothing, so no key is written and the
    // search runs again at the next load.
    if (m_settings.contains(QLatin1String(settingskeys::vksAutoInstall)))
        setVksAutoInstall(m_settings.value(QLatin1String(settingskeys::vksAutoInstall)).toBool());
    else
        setVksAutoInstall(findVeltraneHost());
}

int DownloadSettings::transferSpeedLimit() const
{
    // Clamped here as well, because setSpeedLimit accepts any int. The largest result is 2147483 *
    // 1000 = 2147483000, just under the signed 32-bit maximum of 2147483647; without the clamp the
    // product could overflow.
    return std::clamp(m_speedLimit, 0, maxSpeedLimit) * 1000;
}

void DownloadSettings::setSpeedLimit(int kilobytesPerSecond)
{
    if (kilobytesPerSecond == m_speedLimit)
        return;
    m_speedLimit = kilobytesPerSecond;
    // Handlers of this signal see the new member value but still the old stored one, as the store
    // is written afterwards.
    emit speedLimitChanged();
    m_settings.setValue(QLatin1String(settingskeys::speedLimit), m_speedLimit);
}

void DownloadSettings::setSpeedDisplayMbit(bool bits)
{
    if (bits == m_speedDisplayMbit)
        return;
    m_speedDisplayMbit = bits;
    emit speedDisplayMbitChanged();
    m_settings.setValue(QLatin1String(settingskeys::speedMbit), m_speedDisplayMbit);
}

void DownloadSettings::setVksAutoInstall(bool enabled)
{
    if (enabled == m_vksAutoInstall)
        return;
    m_vksAutoInstall = enabled;
    emit vksAutoInstallChanged();
    m_settings.setValue(QLatin1String(settingskeys::vksAutoInstall), m_vksAutoInstall);
}

void DownloadSettings::setVst2Location(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (path == m_vst2Location)
        return;
    m_vst2Location = path;
    emit vst2LocationChanged();
    m_settings.setValue(QLatin1String(settingskeys::vstLocation), m_vst2Location);
}

// QML may write the property with a URL's text or a plain path.
void DownloadSettings::setVst2LocationPath(const QString &path)
{
    const QUrl url(path);
    setVst2Location(url.isLocalFile() ? url : QUrl::fromLocalFile(path));
}

void DownloadSettings::appendToFavoritePaths(const QUrl &url)
{
    const int count = m_favoritePaths->size();
    // A folder already listed ends the call early, with no row replaced and nothing written.
    for (int row = 0; row < count; ++row) {
        const auto *favorite = qobject_cast<StorageObject *>(m_favoritePaths->get(row));
        if (favorite && favorite->pathUrl() == url)
            return;
    }
    // With five rows present, the one at index 4 is taken out to make room, so the first four
    // places are kept. The taken object no longer belongs to the model and has to be deleted here.
    if (count >= maxFavorites)
        delete m_favoritePaths->take(maxFavorites - 1);
    auto *favorite = new StorageObject(m_storage);
    favorite->setPathUrl(url);
    m_favoritePaths->add(favorite);
    writeFavoritePaths();
}

void DownloadSettings::writeFavoritePaths()
{
    QStringList paths;
    const int count = m_favoritePaths->size();
    for (int row = 0; row < count; ++row) {
        if (const auto *favorite = qobject_cast<StorageObject *>(m_favoritePaths->get(row)))
            paths.append(favorite->pathString());
    }
    m_settings.setValue(QLatin1String(settingskeys::favoritePaths), paths);
}

void DownloadSettings::restoreDefaultPaths()
{
    // Both locations reach the store through the handlers connected in the constructor. The
    // favourites and the application folder are left as they are, and no folder is created.
    m_downloadLocation->setPathUrl(defaultDownloadLocation());
    m_libraryLocation->setPathUrl(defaultLibraryLocation());
    setVst2Location(defaultVst2Folder());
}

void DownloadSettings::updateCurrentInstallLocation(const ProductObject *product)
{
    if (!product)
        return;
    const StatusCodes::Value status = product->status();
    // A product that is on disk, with or without an update pending, shows the folder it occupies;
    // in other states the library folder is shown as the place it would go. A null product leaves
    // the last location standing.
    if (status == StatusCodes::Installed || status == StatusCodes::Update)
        m_currentInstallLocation->setPathUrl(QUrl::fromLocalFile(product->location()));
    else
        m_currentInstallLocation->setPathUrl(m_libraryLocation->pathUrl());
}
