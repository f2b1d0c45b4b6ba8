/*
 * Reads a JSON descriptor from disk in one pass and hands it back as a plain value. The type is
 * settled first because the short name depends on it, then the ids are taken from the keys that
 * belong to the descriptor's version. Ids are checked before the file list is read: a bad id
 * discards the whole descriptor, while a bad file name costs just its own entry.
 */
#include "catalogue/packagedescriptor.h"

#include "base/producttyperules.h"

#include "catalogue/inputchecks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <spdlog/spdlog.h>

std::optional<PackageDescriptor> readPackageDescriptor(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    file.close();

    PackageDescriptor d;
    // A type text other than the four tested below keeps the member's default,
    // ProductType::ZOLibrary; typeKey still holds the text as it was read.
    d.typeKey = json.value(QLatin1String("type")).toString();
    if (d.typeKey == QLatin1String("ka") || d.typeKey == QLatin1String("ka2"))
        d.productType = ProductType::KALibrary;
    else if (d.typeKey == QLatin1String("roompack"))
        d.productType = ProductType::TALPack;
    else if (d.typeKey == QLatin1String("xqjvks"))
        d.productType = ProductType::XQJVKS;
    d.isKa2 = d.typeKey == QLatin1String("ka2");
    d.version = json.value(QLatin1String("version")).toInt();
    d.update = json.value(QLatin1String("update")).toBool();
    d.title = json.value(QLatin1String("title")).toString().replace(QLatin1Char('_'), QLatin1Char(' '));
    d.description = json.value(QLatin1String("description")).toString().replace(QLatin1Char('_'), QLatin1Char(' '));
    d.shortName = producttype::isVks(d.productType) ? json.value(QLatin1String("productShortName")).toString()
                                                    : d.title;
    d.currentVersion = json.value(QLatin1String("currentVersion")).toString();

    bool madeUpComponentId = false;
    if (d.version == 2) {
        d.productGuid = json.value(QLatin1String("guid")).toString().toLower();
        d.componentGuid = json.value(QLatin1String("guid2")).toString().toLower();
        if (d.componentGuid.isEmpty()) {
            // With title "My_Kit", description "Drums" and created "10:20:30" the id becomes "My
            // Kit_Drums_10_20_30". The colons go because Windows allows none in a file name, and
            // this id is checked as a file name below.
            const QString created =
                json.value(QLatin1String("created")).toString().replace(QLatin1Char(':'), QLatin1Char('_'));
            d.componentGuid = d.title + QLatin1Char('_') + d.description + QLatin1Char('_') + created;
            madeUpComponentId = true;
        }
    } else if (d.version == 3 || d.version == 4) {
        d.productGuid = json.value(QLatin1String("productGuid")).toString().toLower();
        d.componentGuid = json.value(QLatin1String("componentGuid")).toString().toLower();
    }
    // An empty id passes, so a descriptor of another version, whose ids are not filled above, is
    // still returned.
    const auto idOk = [](const QString &id) { return id.isEmpty() || catalogue::isGuidShaped(id); };
    if (!idOk(d.productGuid)
        || (madeUpComponentId ? !catalogue::isPlainFileName(d.componentGuid) : !idOk(d.componentGuid))) {
        spdlog::warn("Package descriptor with unusable ids ignored: {}", path.toStdString());
        return std::nullopt;
    }

    for (const QJsonValue &value : json.value(QLatin1String("files")).toArray()) {
        const QJsonObject entry = value.toObject();
        PackageDescriptor::File f;
        f.title = entry.value(QLatin1String("title")).toString();
        f.file = entry.value(QLatin1String("file")).toString();
        f.contentVersion = std::max(1, entry.value(QLatin1String("contentVersion")).toInt());
        // Read as a double because toInt gives 0 for a number beyond the int range, such as the
        // size of a 3 GB file.
        f.installedSize = qint64(entry.value(QLatin1String("installedSize")).toDouble());
        // The name is joined to content folders later: only plain file names.
        if (!catalogue::isPlainFileName(f.file)) {
            spdlog::warn("Package descriptor file entry with an unusable name dropped: {}", path.toStdString());
            continue;
        }
        d.files.append(f);
    }
    return d;
}
