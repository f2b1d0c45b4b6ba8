#pragma once

#include <QDeadlineTimer>
#include <QList>

#include <utility>

#include "catalogue/productdata.h"

class ComponentObject;
class ProductModel;
class ProductObject;

// Turns the prepared product data (catalogue/productdata.h) into the product model's
// records. Existing records are found by GUID and updated in place; new products are
// collected and added to the list by the caller in one insertion. Main thread only.
class CatalogueParser
{
public:
    explicit CatalogueParser(ProductModel &model);

    // begin() with the prepared products, then buildSome() until it returns true. Each call
    // builds whole products, at least one, until the deadline has passed.
    void begin(QList<catalogue::PreparedProduct> products);
    bool buildSome(const QDeadlineTimer &deadline);
    // The new products built so far, in catalogue order; not yet in the model's list.
    const QList<QObject *> &newProducts() const { return m_newProducts; }
    QList<QObject *> takeNewProducts() { return std::exchange(m_newProducts, {}); }
    // The prepared products, once built: what is left of them may go on any thread.
    QList<catalogue::PreparedProduct> takePrepared() { return std::exchange(m_products, {}); }

private:
    void buildProduct(const catalogue::PreparedProduct &prepared);
    void buildLibraryComponents(ProductObject *product, const catalogue::PreparedProduct &prepared);
    void buildSoftwareComponents(ProductObject *product, const catalogue::PreparedSoftware &software);
    void finishProduct(ProductObject *product, bool isNew);

    ProductModel &m_model;
    QStringList m_hiddenProducts;
    QList<QObject *> m_newProducts;
    QList<catalogue::PreparedProduct> m_products;
    qsizetype m_next = 0;
};
