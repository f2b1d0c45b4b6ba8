/*
 * Turns products with their components and subcomponents into nested JSON. On each level the Qt
 * properties are written under their own names first, then results of plain getters are added with
 * a leading underscore, which keeps the two groups apart. The lists of children are built by
 * walking the object models and keep their order.
 */
#include "recorddump.h"

#include <QJsonValue>
#include <QMetaProperty>

#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

namespace {

// Reads the properties through the meta-object, so a property added to a class shows up in the
// dump without a change here.
QJsonObject dumpProperties(const QObject *object)
{
    QJsonObject out;
    const QMetaObject *meta = object->metaObject();
    // Starting at the offset leaves out inherited properties such as objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QByteArray name = property.name();
        // The child lists are skipped because dumpProduct writes them itself as arrays; the other
        // names listed here do not appear in the dump at all.
        if (name == "objectID" || name == "downloadInfo" || name == "image" || name == "imageWide"
            || name == "components" || name == "subComponents")
            continue;
        const QVariant value = property.read(object);
        // Enum values are written as numbers, so the dump does not depend on how fromVariant
        // treats enum types.
        if (property.isEnumType())
            out.insert(QLatin1String(name), value.toInt());
        else
            out.insert(QLatin1String(name), QJsonValue::fromVariant(value));
    }
    return out;
}

QJsonArray list(const QStringList &values)
{
    return QJsonArray::fromStringList(values);
}

} // namespace

// Works from the outside in: the values of the product, then each component, and within it each
// subcomponent. A child is complete before it is appended, since the array stores a copy.
QJsonObject dumpProduct(const ProductObject *product)
{
    QJsonObject out = dumpProperties(product);
    out.insert(QLatin1String("_dependencies"), list(product->dependencies()));
    out.insert(QLatin1String("_vksDependencies"), list(product->vksDependencies()));
    out.insert(QLatin1String("_replacementGuids"), list(product->replacementGuids()));
    out.insert(QLatin1String("_statusText"), product->statusText());
    QJsonArray components;
    for (QObject *object : product->components()->objects()) {
        const auto *component = qobject_cast<const ComponentObject *>(object);
        QJsonObject c = dumpProperties(component);
        // The entry of an installed build the catalogue does not list gets a fresh UUID.
        if (component->buildNotInDatabase())
            c.insert(QLatin1String("compID"), QLatin1String("{build not in database}"));
        // These getters are not covered by the property loop and have to be listed by hand; a new
        // one is missing from the dump until it is added.
        c.insert(QLatin1String("_isLatestBuild"), component->isLatestBuild());
        c.insert(QLatin1String("_versionNumber"), component->versionNumber());
        c.insert(QLatin1String("_dependencies"), list(component->dependencies()));
        // Byte counts are written as text because a JSON number read as a double is exact only up
        // to 2^53.
        c.insert(QLatin1String("_selectedDownloadBytes"), QString::number(component->selectedDownloadBytes()));
        c.insert(QLatin1String("_selectedInstallBytes"), QString::number(component->selectedInstallBytes()));
        c.insert(QLatin1String("_updateFiles"), list(component->updateFiles()));
        c.insert(QLatin1String("_installFiles"), list(component->installFiles()));
        c.insert(QLatin1String("_installedFiles"), list(component->installedFiles()));
        c.insert(QLatin1String("_kind"), component->kind());
        c.insert(QLatin1String("_downloadFileName"), component->downloadFileName());
        QJsonArray subs;
        for (QObject *subObject : component->subComponents()->objects()) {
            const auto *sub = qobject_cast<const SubComponentObject *>(subObject);
            QJsonObject s = dumpProperties(sub);
            s.insert(QLatin1String("_contentVersion"), sub->contentVersion());
            s.insert(QLatin1String("_downloadBytes"), QString::number(sub->downloadBytes()));
            s.insert(QLatin1String("_installedBytes"), QString::number(sub->installedBytes()));
            s.insert(QLatin1String("_updateDownloadBytes"), QString::number(sub->updateDownloadBytes()));
            s.insert(QLatin1String("_updateInstalledBytes"), QString::number(sub->updateInstalledBytes()));
            s.insert(QLatin1String("_previousUpdateFileNames"), list(sub->previousUpdateFileNames()));
            s.insert(QLatin1String("_latestUpdateNumber"), sub->latestUpdateNumber());
            subs.append(s);
        }
        // Has to come after the inner loop, because the object takes the array as it is at this
        // moment.
        c.insert(QLatin1String("subComponents"), subs);
        components.append(c);
    }
    out.insert(QLatin1String("components"), components);
    return out;
}

// Keeps the order of the model, so two dumps with the same products in a different order are not
// equal.
QJsonArray dumpProducts(const ObjectModel *products)
{
    QJsonArray out;
    for (QObject *object : products->objects())
        out.append(dumpProduct(qobject_cast<const ProductObject *>(object)));
    return out;
}
