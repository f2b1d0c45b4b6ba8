#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class ObjectModel;
class ProductObject;

// The products database file (userDatabasePath): one JSON object mapping each installed
// library's productID to the folder that holds its volumes. Shared by every user account of the
// computer; every write runs under a lock file, reads the file again and replaces it atomically.

enum class ProductDatabaseState {
    Missing, // no file (or it cannot be opened): an empty database
    Valid,
    Corrupt, // the file exists but is no JSON object; it is never overwritten
};

// The file's object; empty unless Valid.
QJsonObject readProductDatabase(ProductDatabaseState *state = nullptr);
// Convenience for readers: ok is true only for a valid file.
QJsonObject readProductDatabase(bool *ok);

// While one lives, reads take the last read as it is, without looking at the file again
// (a write of this program still makes the next read read the file): for one pass over many
// products. Main thread.
class ProductDatabaseReadHold
{
public:
    ProductDatabaseReadHold();
    ~ProductDatabaseReadHold();
    ProductDatabaseReadHold(const ProductDatabaseReadHold &) = delete;
    ProductDatabaseReadHold &operator=(const ProductDatabaseReadHold &) = delete;
};

// Records a library's location when it is Installed or Update (or force), else removes its
// entry; software and VKS products are never stored. False when nothing was written (not a
// library, lock not taken, corrupt file, write failure).
bool writeProductDatabaseEntry(ProductObject *product, bool force = false);

// Deletes an older per-component file productsDataPath + componentGuid + ".json" through the
// install helper's "deletefile", waiting in a local event loop for its answer (at most the
// helper time-out). True when the helper reported success.
bool deleteProductDatabaseEntry(const QString &componentGuid);

// Moves the older per-component files into the database once ("General/databaseVersion" < 4).
void rebuildOADatabase(ObjectModel *products, const std::function<void(const QString &)> &openBusyPopup,
                       const std::function<void()> &closeBusyPopup);

// Clears the players' content-folder lists and registers every installed or updatable product.
void rebuildPlayerDatabase(ObjectModel *products);

namespace catalogue {
// How long deleteProductDatabaseEntry waits for the helper and a write for the lock file
// (5000 ms each); tests shorten both.
void setHelperTimeoutForTesting(int milliseconds);
} // namespace catalogue
