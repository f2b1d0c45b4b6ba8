#pragma once

#include <QString>

class ObjectModel;
class ProductObject;

// What the task models ask of the product catalogue. Handed in at construction and kept, not
// owned; it must outlive the model. Without one the catalogue is empty.
class CatalogueLookup
{
public:
    virtual ~CatalogueLookup() = default;

    // The product with that GUID, or null.
    virtual ProductObject *productObject(const QString &guid) const = 0;
    // The catalogue's product list, or null.
    virtual ObjectModel *products() const = 0;
};
