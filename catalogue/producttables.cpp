/*
 * Fills in product data that comes from tables rather than from the product record: required
 * groups, minimum Windows version, replaced products and VKS dependencies. The first three draw on
 * the product itself or on config(), while the dependencies come from a CSV resource that is
 * parsed at first use and then kept for the life of the program. The group numbers set here are
 * the ones ProductSizes matches when it enables required sub-components.
 */
#include "catalogue/producttables.h"

#include <QFile>
#include <QList>

#include <spdlog/spdlog.h>

#include "base/producttyperules.h"
#include "base/texthelpers.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

namespace catalogue {

namespace {

template<typename Fn>
void forEachSubComponent(ProductObject *product, Fn fn)
{
    for (QObject *object : product->components()->objects()) {
        auto *component = qobject_cast<ComponentObject *>(object);
        if (!component)
            continue;
        for (QObject *subObject : component->subComponents()->objects()) {
            if (auto *sub = qobject_cast<SubComponentObject *>(subObject))
                fn(component, sub);
        }
    }
}

} // namespace

// A group number is an index into a list built first, of file prefixes or component names. Indexes
// are tried in rising order and later matches overwrite earlier ones, so the last match wins; a
// sub-component that matches nothing keeps the number it had.
void assignRequiredGroups(ProductObject *product)
{
    if (!product)
        return;
    const CatalogueConfig &cfg = config();
    if (producttype::isKaLibrary(product->productType())) {
        const bool prefixed = product->productID() == cfg.patchPrefixProductGuid;
        QStringList prefixes;
        forEachSubComponent(product, [&](ComponentObject *, SubComponentObject *sub) {
            if (!sub->name().contains(QLatin1String("Patches")) || sub->installedFileNames().isEmpty())
                return;
            // The prefix is what remains of the patch file's name: "Foo Patches.kavolume" leaves
            // "Foo ", so a sub-component with "Foo Samples.kavolume" joins the same group.
            QString prefix = sub->installedFileNames().constFirst();
            prefix.remove(QLatin1String("Patches.kavolume"));
            if (prefixed)
                prefix.remove(cfg.patchPrefixPattern);
            prefixes.append(prefix);
        });
        for (int i = 0; i < prefixes.size(); ++i) {
            const QString &prefix = prefixes.at(i);
            forEachSubComponent(product, [&](ComponentObject *, SubComponentObject *sub) {
                const QStringList installedFileNames = sub->installedFileNames();
                for (const QString &name : installedFileNames) {
                    // For the one prefixed product, part of the name was cut out above, so the
                    // rest need not stand at the start of a file name and is looked for anywhere
                    // in it.
                    if (prefixed ? name.contains(prefix) : name.startsWith(prefix)) {
                        sub->setRequiredGroup(i);
                        break;
                    }
                }
            });
        }
    } else if (producttype::isVks(product->productType())) {
        QStringList names;
        for (QObject *object : product->components()->objects()) {
            if (auto *component = qobject_cast<ComponentObject *>(object))
                names.append(component->name());
        }
        // Components of the same name share a group, the index of the last one: for names A, B, A
        // the sub-components under both A get 2 and those under B get 1.
        for (int i = 0; i < names.size(); ++i) {
            forEachSubComponent(product, [&](ComponentObject *component, SubComponentObject *sub) {
                if (component->name() == names.at(i))
                    sub->setRequiredGroup(i);
            });
        }
    }
}

QString minimumOsVersion(const QString &productGuid, const QString &versionString)
{
    // The iterator is compared with the end of a table fetched by another config() call, so
    // config() has to return the same object each time.
    const auto row = config().minimumOsTable.constFind(productGuid);
    if (row != config().minimumOsTable.constEnd() && isVersionGreater(versionString, *row))
        return QString::fromLatin1(windows1809);
    return QString::fromLatin1(windows81);
}

QStringList replacementGuidsFor(const QString &productGuid)
{
    return config().replacementTable.value(productGuid);
}

// Trimming also removes the carriage return of Windows line ends. Quotes have no special meaning,
// and when a product has two rows the later one replaces the earlier.
QHash<QString, QString> parseVksDependencies(const QByteArray &csv)
{
    QHash<QString, QString> map;
    const QList<QByteArray> lines = csv.split('\n');
    for (const QByteArray &line : lines) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(';'));
        if (fields.size() != 2)
            continue;
        map.insert(fields.at(0).trimmed(), fields.at(1).trimmed());
    }
    return map;
}

bool vksDependenciesFor(const QString &productGuid, QStringList *dependencies)
{
    static QHash<QString, QString> map;
    static bool loaded = false;
    if (!loaded) {
        QFile file(QStringLiteral(":/other/resources/vks_dependencies.csv"));
        if (!file.open(QIODevice::ReadOnly)) {
            spdlog::error("Cannot read the VKS dependency table");
            return false;
        }
        map = parseVksDependencies(file.readAll());
        // Set only after a successful read, so a failed open is tried again by the next call and
        // leaves the caller's list untouched.
        loaded = true;
    }
    QStringList list;
    const auto own = map.constFind(productGuid);
    if (own != map.constEnd())
        list.append(*own);
    list.append(map.value(QStringLiteral("DEFAULTGUID")));
    *dependencies = list;
    return true;
}

} // namespace catalogue
