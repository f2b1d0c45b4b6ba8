/*
 * Stores a row's line name and products, signalling only when a setter brings a different value.
 */
#include "catalogue/productmodelrow.h"

#include "catalogue/productobject.h"

ProductModelRow::ProductModelRow(const QString &productLine, const QList<ProductObject *> &products, QObject *parent)
    : QObject(parent)
    , m_productLine(productLine)
    , m_products(products)
{}

void ProductModelRow::setProductLine(const QString &value)
{
    if (m_productLine == value)
        return;
    m_productLine = value;
    emit productLineChanged();
}

void ProductModelRow::setProducts(const QList<ProductObject *> &value)
{
    // Compares the pointers in order, so a product whose own fields change does not count.
    if (m_products == value)
        return;
    m_products = value;
    emit productsChanged();
}
