#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "base/enums.h"
#include "catalogue/objectmodel.h"

class ProductObject;

// The product grid's model: the product list filtered by search text, tab, hidden state,
// drive and bulk task, sorted by product line and sort key, and cut into rows of at most
// itemsPerRow products of one product line (ProductModelRow objects in proxyModel). Typing
// and resizing rebuild after 250 ms of quiet; every other filter change rebuilds at once.
class ProductProxyModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool hiddenFilter READ hiddenFilter WRITE setHiddenFilter NOTIFY hiddenFilterChanged)
    Q_PROPERTY(QString driveFilter READ driveFilter WRITE setDriveFilter NOTIFY driveFilterChanged)
    Q_PROPERTY(StatusCodes::Value statusFilter READ statusFilter WRITE setStatusFilter NOTIFY statusFilterChanged)
    Q_PROPERTY(int bulkFilter READ bulkFilter WRITE setBulkFilter NOTIFY bulkFilterChanged)
    Q_PROPERTY(QString sortProperty READ sortProperty WRITE setSortProperty NOTIFY sortPropertyChanged)
    Q_PROPERTY(bool descendingOrder READ descendingOrder WRITE setDescendingOrder NOTIFY descendingOrderChanged)
    Q_PROPERTY(ObjectModel *sourceModel READ sourceModel WRITE setSourceModel NOTIFY sourceModelChanged)
    Q_PROPERTY(QStringList productCategories READ productCategories WRITE setProductCategories NOTIFY
                   _productCategoriesChanged)
    Q_PROPERTY(ObjectModel *proxyModel READ proxyModel NOTIFY proxyModelChanged)
    Q_PROPERTY(int itemsPerRow READ itemsPerRow WRITE setItemsPerRow NOTIFY itemsPerRowChanged)

public:
    static constexpr int DebounceMs = 250;

    explicit ProductProxyModel(QObject *parent = nullptr);
    ~ProductProxyModel() override;

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &value);
    bool hiddenFilter() const { return m_hiddenFilter; }
    void setHiddenFilter(bool value);
    QString driveFilter() const { return m_driveFilter; }
    void setDriveFilter(const QString &value);
    StatusCodes::Value statusFilter() const { return m_statusFilter; }
    void setStatusFilter(StatusCodes::Value value);
    int bulkFilter() const { return m_bulkFilter; }
    void setBulkFilter(int value);
    QString sortProperty() const { return m_sortProperty; }
    void setSortProperty(const QString &value);
    bool descendingOrder() const { return m_descendingOrder; }
    void setDescendingOrder(bool value);
    ObjectModel *sourceModel() const { return m_sourceModel; }
    void setSourceModel(ObjectModel *value);
    QStringList productCategories() const { return m_productCategories; }
    void setProductCategories(const QStringList &value);
    ObjectModel *proxyModel() const { return m_proxyModel; }
    int itemsPerRow() const { return m_itemsPerRow; }
    void setItemsPerRow(int value);

    // Rebuilds the rows from the source; nothing happens without a source model.
    Q_INVOKABLE void updateModel();

    // What a product is sorted by: its line's place, its line, and the sort property.
    struct SortKey
    {
        qsizetype position = 0;
        QString line;
        qint64 number = 0;
        QString text;
        bool operator==(const SortKey &other) const = default;
    };

signals:
    void searchTextChanged();
    void hiddenFilterChanged();
    void driveFilterChanged();
    void statusFilterChanged();
    void bulkFilterChanged();
    void sortPropertyChanged();
    void descendingOrderChanged();
    void sourceModelChanged();
    void _productCategoriesChanged();
    void proxyModelChanged();
    void itemsPerRowChanged();

private:
    void connectSource();
    // The grid's filter, for a product and the trimmed search text.
    bool accepts(const ProductObject *product, const QString &search) const;
    bool keyLess(const SortKey &left, const SortKey &right) const;
    // The source's products sorted; the order of the last rebuild is taken again when no key
    // has changed since, so a search or a tab costs no sort.
    QList<ProductObject *> sortedProducts();

    QString m_searchText;
    bool m_hiddenFilter = false;
    QString m_driveFilter;
    StatusCodes::Value m_statusFilter = StatusCodes::Null;
    int m_bulkFilter = -1;
    QString m_sortProperty = QStringLiteral("name");
    bool m_descendingOrder = false;
    QPointer<ObjectModel> m_sourceModel;
    QStringList m_productCategories;
    ObjectModel *m_proxyModel = nullptr;
    int m_itemsPerRow = 1;
    QTimer m_searchTimer;
    QTimer m_itemsPerRowTimer;
    QMetaObject::Connection m_sourceConnection;
    // The keys of the last sort in source order, what they were made with, and the order.
    QList<SortKey> m_sortedKeys;
    QString m_sortedProperty;
    bool m_sortedDescending = false;
    QList<qsizetype> m_sortedOrder;
};
