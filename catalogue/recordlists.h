#pragma once

#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

#include <QList>

// The objects of a model that are of type T, in order; none without a model.
template<typename T>
QList<T *> objectsOf(const ObjectModel *model)
{
    QList<T *> list;
    if (!model)
        return list;
    for (QObject *object : model->objects()) {
        if (auto *typed = qobject_cast<T *>(object))
            list.append(typed);
    }
    return list;
}

// A product's components; none without a product.
inline QList<ComponentObject *> componentsOf(const ProductObject *product)
{
    return objectsOf<ComponentObject>(product ? product->components() : nullptr);
}

// A component's sub-components; none without a component.
inline QList<SubComponentObject *> subComponentsOf(const ComponentObject *comp)
{
    return objectsOf<SubComponentObject>(comp ? comp->subComponents() : nullptr);
}
