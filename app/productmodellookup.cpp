/*
 * Forwards catalogue questions to the product model and answers null while none is set.
 */
#include "app/productmodellookup.h"

#include "catalogue/productmodel.h"

ProductObject *ProductModelLookup::productObject(const QString &guid) const
{
    return m_model ? m_model->getProductFromGuid(guid) : nullptr;
}

ObjectModel *ProductModelLookup::products() const
{
    return m_model ? m_model->products() : nullptr;
}
