#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class ProductObject;

// Rules that complete a product record from the built-in tables (catalogueconfig.h) and
// the program's resources.
namespace catalogue {

// Gives each sub-component its requiredGroup: Kalrion libraries by patch-file prefix, VKS
// products by component name; other products are left alone.
void assignRequiredGroups(ProductObject *product);

// Minimum Windows version of one software build: "10.0.17763" when the product is in the
// minimum-OS table and the build is newer than its threshold, else "6.3.9600".
QString minimumOsVersion(const QString &productGuid, const QString &versionString);

// The older products a product replaces; empty when the table has no row for it.
QStringList replacementGuidsFor(const QString &productGuid);

// Reads "vks_dependencies.csv" text: lines of two ";"-separated fields (trimmed); lines
// with any other number of fields are ignored.
QHash<QString, QString> parseVksDependencies(const QByteArray &csv);

// The VKS products a Kalrion library needs: its own row (if any), then the DEFAULTGUID row.
// False when the resource cannot be read (a later call tries again).
bool vksDependenciesFor(const QString &productGuid, QStringList *dependencies);

} // namespace catalogue
