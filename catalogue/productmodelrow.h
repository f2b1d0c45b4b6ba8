/*
 * Holds a product line's name and its products as two properties that QML can bind to, each with a
 * setter and a change signal.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ProductObject;
// The code moc generates needs the full type for the products property, while this header gets by
// with the forward declaration.
Q_MOC_INCLUDE("catalogue/productobject.h")

// One row of the product grid: up to the row's width of products of one product line.
class ProductModelRow : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString productLine READ productLine WRITE setProductLine NOTIFY productLineChanged)
    Q_PROPERTY(QList<ProductObject *> products READ products WRITE setProducts NOTIFY productsChanged)

public:
    explicit ProductModelRow(const QString &productLine = QString(), const QList<ProductObject *> &products = {},
                             QObject *parent = nullptr);

    QString productLine() const { return m_productLine; }
    void setProductLine(const QString &value);
    QList<ProductObject *> products() const { return m_products; }
    void setProducts(const QList<ProductObject *> &value);

signals:
    void productLineChanged();
    void productsChanged();

private:
    QString m_productLine;
    // Borrowed pointers: the row never deletes them.
    QList<ProductObject *> m_products;
};
