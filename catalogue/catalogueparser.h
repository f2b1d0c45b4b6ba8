#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

#include "catalogue/ownedproducts.h"

class ComponentObject;
class ProductModel;
class ProductObject;
class SubComponentObject;

// Turns the product-data reply ("/products/info") into the product model's records, joined
// with the owned-products tables. Existing records are found by GUID and updated in place.
// The body is read on its own (on any thread); the records are built in order, all at once
// or a few at a time.
class CatalogueParser
{
public:
    explicit CatalogueParser(ProductModel &model);

    // The "Series" array of a product-data body; nothing (logged) when the body is not a JSON
    // object with one. Touches no model: safe on any thread.
    static std::optional<QJsonArray> readSeries(const QByteArray &data);

    // False when the body is not a JSON object with a "Series" array; nothing is changed.
    // New products are collected and added to the list by the caller in one insertion.
    bool parse(const QByteArray &data, QList<QObject *> *newProducts);

    // The same in steps: begin() with what readSeries gave, then buildSome() until it returns
    // true. Each call builds whole products, at least one, until the deadline has passed.
    void begin(const QJsonArray &series);
    bool buildSome(const QDeadlineTimer &deadline);
    // The new products built so far, in catalogue order; not yet in the model's list.
    const QList<QObject *> &newProducts() const { return m_newProducts; }
    QList<QObject *> takeNewProducts() { return std::exchange(m_newProducts, {}); }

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
    QList<QObject *> m_newProducts;
    // Where a stepwise build stands: the series, the one being read and its products.
    QJsonArray m_series;
    qsizetype m_seriesIndex = 0;
    QString m_seriesName;
    QJsonArray m_seriesProducts;
    qsizetype m_productIndex = 0;
};
