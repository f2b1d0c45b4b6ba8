#pragma once

#include "tasks/cataloguelookup.h"

class ProductModel;

// The catalogue lookup of the running program: answered by the product model once it exists.
// Backend holds both; the product model outlives the models that ask.
class ProductModelLookup final : public CatalogueLookup
{
public:
    void setProductModel(ProductModel *model) { m_model = model; }

    ProductObject *productObject(const QString &guid) const override;
    ObjectModel *products() const override;

private:
    ProductModel *m_model = nullptr;
};
