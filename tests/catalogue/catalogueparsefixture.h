/*
 * Builds service replies from the inside out: subcomponents go into components, these into
 * products and these into series, while halves go into licence entries. load feeds both finished
 * documents into a fresh model and returns it with the result of the parsing. The unnamed
 * namespace gives each source that includes this header its own copy of the helpers.
 */
#pragma once

// Small hand-made replies of the service and the loading of them into a product model.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVersionNumber>

#include <memory>

#include "catalogue/catalogueconfig.h"
#include "catalogue/catalogueload.h"
#include "catalogue/componentobject.h"
#include "catalogue/inputchecks.h"
#include "catalogue/ownedproducts.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/producttables.h"
#include "catalogue/subcomponentobject.h"

namespace {

// Pads the number with zeros to twelve decimal digits, so id(12) ends in 000000000012. Number 5 is
// the only one with letters, and so the only one whose upper-case form differs.
QString id(int n)
{
    if (n == 5)
        return QStringLiteral("abcdef00-0000-4000-8000-000000000005");
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// The sizes are the same in every call, so expected sums follow from the count: two subcomponents
// have a DownloadSize of 5 together.
QJsonObject sub(const QString &name, const QStringList &files, const QStringList &updates = {}, int contentVersion = 1)
{
    return QJsonObject{{"DisplayName", name},
                       {"ContentVersion", contentVersion},
                       {"RelatedFiles", QJsonArray::fromStringList(files)},
                       {"RelatedUpdateFiles", QJsonArray::fromStringList(updates)},
                       {"DownloadSize", 2.5},
                       {"InstallationSize", 4},
                       {"UpdateDownloadSize", 1},
                       {"UpdateInstallationSize", 1}};
}

QJsonObject comp(const QString &compId, const QJsonArray &subs, const QString &name = "Comp",
                 const QString &version = "1.0.0")
{
    return QJsonObject{{"Id", compId}, {"DisplayName", name}, {"VersionReadable", version}, {"SubComponents", subs}};
}

// The name is used for both FullName and DisplayName; priority and release date are fixed.
QJsonObject prod(const QString &productId, const QString &type, const QJsonArray &components,
                 const QString &name = "Product")
{
    return QJsonObject{{"Id", productId},
                       {"ProductType", type},
                       {"Priority", 7},
                       {"FullName", name},
                       {"DisplayName", name},
                       {"Components", components},
                       {"ReleaseDate", "2024-03-01T10:00:00Z"}};
}

// Each pair is the display name of a series and its products, kept in the given order.
QByteArray catalogueDoc(const QList<QPair<QString, QJsonArray>> &series)
{
    QJsonArray out;
    for (const auto &s : series)
        out.append(QJsonObject{{"DisplayName", s.first}, {"Products", s.second}});
    return QJsonDocument(QJsonObject{{"Series", out}}).toJson(QJsonDocument::Compact);
}

QJsonObject file(const QString &type, int version, qint64 fileId, const QJsonArray &torrent = {},
                 const QString &state = "Available")
{
    // The identifier is stored as a double, which is exact for whole numbers up to 2^53.
    return QJsonObject{
        {"type", type}, {"state", state}, {"version", version}, {"fileId", double(fileId)}, {"torrentInfo", torrent}};
}

// The numeric version is fixed at 3, and only the readable one varies. Without a minOS the key is
// still there, with an empty text.
QJsonObject installer(const QString &type, const QString &version, qint64 fileId, const QString &minOS = {})
{
    return QJsonObject{{"type", type},
                       {"state", "Available"},
                       {"version", 3},
                       {"fileId", double(fileId)},
                       {"versionReadable", version},
                       {"meta", QJsonObject{{"minOS", minOS}}}};
}

// The division drops the remainder: a size of 5 gives a download size of 2.
QJsonObject half(const QString &installName, int size, const QString &downloadName)
{
    return QJsonObject{{"installFileName", installName},
                       {"installFileSize", size},
                       {"downloadFileName", downloadName},
                       {"downloadFileSize", size / 2}};
}

// All entries of one call share the same time; the default has an offset and is 10:00 in UTC.
QByteArray licenses(const QList<QPair<QString, QJsonArray>> &entries, const QString &time = "2024-05-01T12:00:00+02:00")
{
    QJsonArray out;
    for (const auto &e : entries)
        out.append(QJsonObject{{"id", e.first}, {"lastChange", time}, {"downloadFileData", e.second}});
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// Owns the model. The pointers returned by the finders come out of it, so keep this object alive
// while using them.
struct Loaded
{
    std::unique_ptr<ProductModel> model;
    bool ok = false;

    ProductObject *product(int n) const { return model->getProductFromGuid(id(n)); }
    ComponentObject *component(const QString &compId) const
    {
        // Gives null if the object found is not a component.
        return qobject_cast<ComponentObject *>(model->getCompFromGuid(compId));
    }
};

Loaded load(const QByteArray &products, const QByteArray &owned = "[]", bool osSufficient = true)
{
    Loaded l;
    l.model = std::make_unique<ProductModel>(nullptr);
    // Set before anything is parsed. With osSufficient false the system acts like 10.0.17000: a
    // minimum of 10.0.17000 passes and 10.0.19041 does not. The flag is captured by value because
    // the model outlives this call.
    l.model->parts().load.setOsVersionCheck([osSufficient](const QString &minimum) {
        return osSufficient || QVersionNumber::fromString(minimum) <= QVersionNumber(10, 0, 17000);
    });
    l.model->loadProducts();
    // The licences go in first. If they are refused, the products are not parsed at all and ok
    // stays false.
    l.ok = l.model->parseLicenseData(owned) && l.model->parseProductData(products);
    return l;
}

// Returns the names in the order of the model, so that tests can compare order as well as content.
QStringList subNames(ComponentObject *component)
{
    QStringList names;
    for (QObject *object : component->subComponents()->objects())
        names.append(qobject_cast<SubComponentObject *>(object)->name());
    return names;
}

SubComponentObject *subAt(ComponentObject *component, int index)
{
    return qobject_cast<SubComponentObject *>(component->subComponents()->get(index));
}

} // namespace
