/*
 * Finds products by a linear search of a list the test owns, which must outlive its use here;
 * without a list every lookup gives null.
 */
#pragma once

// A catalogue lookup over a test's own product list.
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/cataloguelookup.h"

class ListLookup final : public CatalogueLookup
{
public:
    void setList(ObjectModel *list) { m_list = list; }

    ProductObject *productObject(const QString &guid) const override
    {
        // Entries of another type are skipped; with duplicate ids the first wins.
        for (int i = 0; m_list && i < m_list->size(); ++i) {
            auto *product = qobject_cast<ProductObject *>(m_list->get(i));
            if (product && product->productID() == guid)
                return product;
        }
        return nullptr;
    }

    ObjectModel *products() const override { return m_list; }

private:
    ObjectModel *m_list = nullptr;
};
