// Products opened from outside the catalogue views: product links.
#include "catalogue/productmodel.h"

#include "catalogue/productobject.h"

void ProductModel::openProductsFromLink(const QStringList &productIds)
{
    if (productIds.size() == 1) {
        if (ProductObject *product = getProductFromGuid(productIds.first().toLower()))
            emit openDetailViewFromPackageDrop(product);
        return;
    }
    if (newCounter() <= 0)
        emit openNotInstalledTab();
    else
        emit openNewTab();
}
