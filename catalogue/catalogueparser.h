#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include "catalogue/ownedproducts.h"

class ComponentObject;
class ProductModel;
class ProductObject;
class SubComponentObject;

// Turns the product-data reply ("/products/info") into the product model's records, joined
// with the owned-products tables. Existing records are found by GUID and updated in place.
class CatalogueParser
{
public:
    explicit CatalogueParser(ProductModel &model);

    // False when the body is not a JSON object with a "Series" array; nothing is changed.
    // New products are collected and added to the list by the caller in one insertion.
    bool parse(const QByteArray &data, QList<QObject *> *newProducts);

private:
    void parseProduct(const QJsonObject &object, const QString &seriesName, QList<QObject *> *newProducts);
    void buildLibraryComponents(ProductObject *product, const QJsonArray &components);
    SubComponentObject *buildSubComponent(ProductObject *product, const QJsonObject &object,
                                          int *highestContentVersion);
    void joinOwnedFiles(ProductObject *product, ComponentObject *component);
    void joinKalrionFiles(ProductObject *product, const QList<SubComponentObject *> &subs, ComponentObject *component,
                          const catalogue::OwnedDownloadFiles &owned);
    void buildSoftwareComponents(ProductObject *product, const QJsonArray &components);
    void finishVersions(ProductObject *product, ComponentObject *component, int highestContentVersion);
    void finishProduct(ProductObject *product, bool isNew, QList<QObject *> *newProducts);
    QString renamed(QString text) const;
    QStringList plainNames(const QJsonArray &array) const;

    ProductModel &m_model;
    QStringList m_hiddenProducts;
};
