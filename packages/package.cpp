/*
 * Supplies the defaults for a package that is one indivisible component: a single entry built from
 * its title and id, always available.
 */
#include "packages/package.h"

Package::Package(QObject *parent)
    : QObject(parent)
{}

Package::~Package() = default;

std::vector<PackageComponent> Package::components()
{
    PackageComponent component;
    component.name = title;
    component.id = id;
    return {component};
}

bool Package::isComponentAvailable(int)
{
    return true;
}

qint64 Package::componentSize(int)
{
    return 0;
}

QStringList Package::productNames()
{
    return {};
}
