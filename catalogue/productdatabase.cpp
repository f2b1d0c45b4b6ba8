/*
 * Keeps the JSON file that maps library ids to their folders, and carries older per-component
 * files over into it. Reads and writes both go through parseDatabase, which hands back the last
 * parse while the file's identity, size and change time stay the same. A write takes the lock
 * file, changes one entry, drops the cached parse and swaps the new file in through QSaveFile. The
 * cache, the hold count and the time-outs are plain globals without a mutex, so calls belong on
 * one thread.
 */
#include "catalogue/productdatabase.h"

#include "base/constants.h"
#include "base/enums.h"
#include "base/installhelperclient.h"
#include "base/playersettings.h"
#include "base/producttyperules.h"
#include "base/settingskeys.h"
#include "catalogue/componentobject.h"
#include "catalogue/inputchecks.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <sys/stat.h>

namespace {

int g_helperTimeout = 5000;
int g_lockTimeout = 5000;

// The last parse, reused while the file is the same one (every replacement is a new inode
// through the atomic rename; size and change time catch writes in place).
struct ParsedCache
{
    bool filled = false;
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    // No real file has size -1, so neither an unused cache nor a remembered missing file passes
    // the comparison with stat().
    off_t size = -1;
    timespec modified{};
    ProductDatabaseState state = ProductDatabaseState::Missing;
    QJsonObject object;
};

ParsedCache &cache()
{
    static ParsedCache instance;
    return instance;
}

QJsonObject parseDatabaseUncached(const QString &path, ProductDatabaseState &state);

// Number of live ProductDatabaseReadHold objects; a count and not a flag, so that the end of an
// inner hold does not end the outer one.
int g_readHolds = 0;

QJsonObject parseDatabase(const QString &path, ProductDatabaseState &state)
{
    ParsedCache &c = cache();
    // Under a hold not even stat() runs. A write resets `filled`, so the first read after it goes
    // to the file and fills the cache again for the rest of the hold.
    if (g_readHolds > 0 && c.filled && c.path == path) {
        state = c.state;
        return c.object;
    }
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        state = ProductDatabaseState::Missing;
        // Under a hold the absence is remembered too, which spares a pass over many products one
        // stat() each. Without a hold the cache keeps its older parse, which is used again only if
        // its stamps match.
        if (g_readHolds > 0)
            c = ParsedCache{true, path, 0, 0, -1, {}, state, {}};
        return {};
    }
    if (c.path == path && c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size
        && c.modified.tv_sec == st.st_mtim.tv_sec && c.modified.tv_nsec == st.st_mtim.tv_nsec) {
        state = c.state;
        return c.object;
    }
    // The stamps in `st` were taken before this read. If the file is replaced in between, the next
    // stat() differs from them and the file is parsed once more.
    QJsonObject object = parseDatabaseUncached(path, state);
    c = ParsedCache{true, path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, state, object};
    return object;
}

QJsonObject parseDatabaseUncached(const QString &path, ProductDatabaseState &state)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        state = ProductDatabaseState::Missing;
        return {};
    }
    const QByteArray content = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // An empty file fails to parse, and "[]" parses but is no object; both count as Corrupt, which
    // keeps a write from replacing them.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        state = ProductDatabaseState::Corrupt;
        return {};
    }
    state = ProductDatabaseState::Valid;
    return document.object();
}

} // namespace

namespace catalogue {
void setHelperTimeoutForTesting(int milliseconds)
{
    g_helperTimeout = milliseconds;
    g_lockTimeout = milliseconds;
}
} // namespace catalogue

QJsonObject readProductDatabase(ProductDatabaseState *state)
{
    ProductDatabaseState local = ProductDatabaseState::Missing;
    QJsonObject object = parseDatabase(userDatabasePath(), local);
    if (state)
        *state = local;
    return object;
}

ProductDatabaseReadHold::ProductDatabaseReadHold()
{
    ++g_readHolds;
}

ProductDatabaseReadHold::~ProductDatabaseReadHold()
{
    --g_readHolds;
}

QJsonObject readProductDatabase(bool *ok)
{
    ProductDatabaseState state = ProductDatabaseState::Missing;
    QJsonObject object = readProductDatabase(&state);
    if (ok)
        *ok = state == ProductDatabaseState::Valid;
    return object;
}

bool writeProductDatabaseEntry(ProductObject *product, bool force)
{
    if (!product || !producttype::isLibrary(product->productType()))
        return false;
    const QString path = userDatabasePath();
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());

    // Other user accounts may run their own instance against the same file.
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock file older than 30 seconds counts as left behind, so a crashed instance does not
    // block writes for good.
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(g_lockTimeout)) {
        spdlog::error("Products database is locked by another instance: {}", path.toStdString());
        return false;
    }

    // Missing is no obstacle: the object is then empty and the commit below creates the file with
    // its first entry.
    ProductDatabaseState state = ProductDatabaseState::Missing;
    QJsonObject object = parseDatabase(path, state);
    if (state == ProductDatabaseState::Corrupt) {
        // Rewriting it would drop every other library's entry.
        spdlog::error("Products database cannot be read, left unchanged: {}", path.toStdString());
        return false;
    }

    const StatusCodes::Value status = product->status();
    if (status == StatusCodes::Installed || status == StatusCodes::Update || force)
        object.insert(product->productID(), product->location());
    else
        object.remove(product->productID());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Dropped before the commit, so that the next read goes to the file whether the commit
    // succeeds or fails, even under a hold.
    cache() = ParsedCache{};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    // QSaveFile remembers a failed write(), so this one check covers it too; the old file stays in
    // place on failure.
    if (!file.commit()) {
        spdlog::error("Could not write products database: {}", file.errorString().toStdString());
        return false;
    }
    // The name starts with "." and so is hidden already.
    return true;
}

bool deleteProductDatabaseEntry(const QString &componentGuid)
{
    QString guid = componentGuid;
    // Only the shape check uses the text without braces; the file name below is built from
    // componentGuid as it was passed, because the old files carry the component id unchanged.
    if (guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}')))
        guid = guid.mid(1, guid.size() - 2);
    // The id becomes part of a path that the helper deletes, so anything not shaped like a guid
    // stops here.
    if (!catalogue::isGuidShaped(guid)) {
        spdlog::error("Could not delete database entry: {}", componentGuid.toStdString());
        return false;
    }

    InstallHelperClient client;
    QEventLoop loop;
    bool deleted = false;
    // Only this signal sets `deleted`. A cancel, a declined helper or the timer just ends the
    // loop, and the result is then false.
    QObject::connect(&client, &InstallHelperClient::finished, &loop, [&loop, &deleted] {
        deleted = true;
        loop.quit();
    });
    QObject::connect(&client, &InstallHelperClient::cancelled, &loop, &QEventLoop::quit);
    QObject::connect(&client, &InstallHelperClient::userDeclinedHelper, &loop, &QEventLoop::quit);
    QTimer::singleShot(g_helperTimeout, &loop, &QEventLoop::quit);
    client.deleteFile(productsDataPath() + componentGuid + QStringLiteral(".json"));
    // Other events are handled during this wait, so objects the caller holds may be gone when the
    // function returns.
    loop.exec();

    if (!deleted) {
        spdlog::error("Could not delete database entry: {}", componentGuid.toStdString());
        return false;
    }
    return true;
}

void rebuildOADatabase(ObjectModel *products, const std::function<void(const QString &)> &openBusyPopup,
                       const std::function<void()> &closeBusyPopup)
{
    QSettings settings;
    // A profile without the setting reads as 3 and is therefore converted.
    if (settings.value(QLatin1String(settingskeys::databaseVersion), 3).toInt() >= 4)
        return;
    if (openBusyPopup)
        openBusyPopup(QCoreApplication::translate(
            "ProductModel",
            "Updating database... This can take several minutes!\nIMPORTANT: Do not interrupt the process."));
    // The folder is read once: with many thousand products, asking for each component's file
    // would cost a moment per product for files that mostly do not exist.
    const QStringList oldFileList = QDir(productsDataPath()).entryList(QDir::Files | QDir::Hidden);
    const QSet<QString> oldFiles(oldFileList.cbegin(), oldFileList.cend());
    const QList<QObject *> objects = products ? products->objects() : QList<QObject *>();
    // Reads a product's old files into its location; false when the product went on the way.
    const auto readOldFiles = [&oldFiles](ProductObject *listed) {
        // deleteProductDatabaseEntry below runs an event loop in which the product can be
        // destroyed; the QPointer then turns null.
        const QPointer<ProductObject> product = listed;
        const QList<QObject *> components = product->components()->objects();
        for (QObject *componentObject : components) {
            auto *component = qobject_cast<ComponentObject *>(componentObject);
            if (!component || !oldFiles.contains(component->compID() + QStringLiteral(".json")))
                continue;
            QFile file(productsDataPath() + component->compID() + QStringLiteral(".json"));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject old = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            // The old files are outside input: only an existing folder becomes the location.
            const QString location = old.value(QLatin1String("productLocation")).toString();
            // With several old files the last one naming an existing folder decides the location.
            if (!location.isEmpty() && QFileInfo(location).isDir())
                product->setLocation(QDir::fromNativeSeparators(location));
            // The old file goes whether or not its folder was used, and a failed deletion does not
            // stop the conversion.
            deleteProductDatabaseEntry(component->compID());
            if (!product)
                return false;
        }
        return true;
    };
    for (QObject *object : objects) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product || !producttype::isLibrary(product->productType()))
            continue;
        // Without old files (a new profile) there is nothing to read for thousands of products.
        if (!oldFiles.isEmpty() && !readOldFiles(product))
            continue;
        // This also covers products that had a location before and no old file. The write is
        // forced, so the entry is stored whatever status the refresh has just found.
        if (!product->location().isEmpty()) {
            refreshSoftwareStatus(product);
            writeProductDatabaseEntry(product, true);
        }
    }
    if (closeBusyPopup)
        closeBusyPopup();
    // Set last, so a run that was interrupted starts over at the next call.
    settings.setValue(QLatin1String(settingskeys::databaseVersion), 4);
}

void rebuildPlayerDatabase(ObjectModel *products)
{
    // Clearing first drops the folders of products that are no longer installed; with a null model
    // the lists simply stay empty.
    clearPlayerContentFolders();
    if (!products)
        return;
    for (QObject *object : products->objects()) {
        auto *product = qobject_cast<ProductObject *>(object);
        if (!product)
            continue;
        if (product->status() == StatusCodes::Installed || product->status() == StatusCodes::Update)
            registerProductFolderWithPlayer(product->productType(), product->location());
    }
}
