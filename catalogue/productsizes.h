#pragma once

#include <QList>
#include <QString>

#include "base/enums.h"

class ObjectModel;

// Sums one product's sizes over its components and their sub-components. Each pass also
// writes what belongs to the components themselves: their size texts, installed files,
// selection bytes, skip lists and selection states.
class ProductSizes
{
public:
    ProductSizes(ObjectModel *components, ProductType::Value type, StatusCodes::Value status, QString location);

    struct Installed
    {
        qint64 download = 0;
        qint64 installed = 0;
        // The installed bytes kept as a number (internalSizeInstalled).
        qint64 internal = 0;
    };
    // What the product downloads and takes on disk for its status.
    Installed installed() const;

    struct Selection
    {
        qint64 download = 0;
        qint64 install = 0;
        // 0 nothing, 1 some, 2 every component selected.
        int enabled = 0;
        // The required groups the selected optional sub-components ask for.
        QList<int> requiredGroups;
    };
    // What the current selection downloads and installs.
    Selection selection() const;

    // Enables the required sub-components whose group the selection asks for and disables the
    // others; only libraries of the KA kind and VKS products have such groups.
    void enableRequired(const QList<int> &groups) const;

private:
    ObjectModel *m_components;
    ProductType::Value m_type;
    StatusCodes::Value m_status;
    QString m_location;
};
