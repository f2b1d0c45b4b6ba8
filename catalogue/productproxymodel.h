#pragma once

#include <QElapsedTimer>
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
    // A scheduled rebuild goes on in the next pass of the event loop once a pass has spent
    // this long on it (0: one stage a pass).
    void setStageBudgetMs(int ms) { m_stageBudgetMs = ms; }
    // Rebuilds the rows once control is back in the event loop: the changes of one pass
    // (filters, tab, the source's data, the views' requests) make one rebuild.
    Q_INVOKABLE void scheduleUpdate();

    // What a product is sorted by: its line's place, its line (the line's rank by text among
    // the listed products' lines), and the sort property: a number, or a text in the buffer
    // of the sort's texts.
    struct SortKey
    {
        qint64 number = 0;
        qsizetype textAt = 0;
        int textSize = 0;
        int position = 0;
        int line = 0;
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
    // A rebuild found the rows as they were and left them.
    void rowsKept();

private:
    void connectSource();
    // The grid's filters but the search, for a product.
    bool accepts(const ProductObject *product) const;
    bool keyLess(const SortKey &left, const SortKey &right, bool byNumber) const;
    // Whether the source's list or a product's listed texts or sort figures have changed
    // since the listing was last read; refreshListing() takes note of it.
    bool listingChanged() const;
    void refreshListing();
    // Whether the sort keys can be taken again; which kind of number key the sort uses.
    bool sortKind(bool &bySize, bool &byId) const;
    // The filters of every listed product, by listing index; the listing and the sort keys are
    // read in the same pass when they are not current. True when the keys changed.
    bool readListing(QList<bool> &accepted);
    // Sorts the listed products into m_sortedOrder, unless the order of the last rebuild still
    // holds: a search or a tab costs no sort.
    void sortListing(bool keysChanged);
    bool sameKeys(const QList<SortKey> &keys, const QString &texts, const QStringList &lineTexts) const;
    // The timers' rebuild: read, sorted and made into rows in one pass, or over several when
    // that takes long.
    void rebuild();
    // worked: this pass has done a stage already.
    void continueRebuild(const QElapsedTimer &clock, bool worked);
    void nextStage();
    // Reads the listing and the filters; false without a source.
    bool readRows();
    // Makes the rows from what readRows() read, in the sorted order.
    void applyRows();
    static QStringView sortText(const QString &texts, const SortKey &key)
    {
        return QStringView(texts).sliced(key.textAt, key.textSize);
    }
    // For each listed product, whether its name, line or a tag holds the case-folded text.
    QList<bool> searchMatches(const QString &foldedSearch);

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
    QTimer m_changeTimer;
    QTimer m_stageTimer;
    enum class Stage { Done, Sort, Rows };
    Stage m_stage = Stage::Done;
    int m_stageBudgetMs = 16;
    // What readRows() found for the stages still to come: whether the keys changed, and the
    // filters' verdicts by listing index.
    bool m_keysChanged = false;
    QList<bool> m_accepted;
    QMetaObject::Connection m_sourceConnection;
    // The source's list as last read, the change count of the products' listed figures then,
    // and its products.
    QList<QObject *> m_listedObjects;
    quint64 m_listedGeneration = 0;
    QList<ProductObject *> m_listed;
    bool m_listingStale = false;
    // The keys of the last sort in listing order, their texts, the lines' texts by rank, what
    // they were made with, and the order.
    bool m_keysCurrent = false;
    QList<SortKey> m_sortedKeys;
    QString m_sortTexts;
    QStringList m_lineTexts;
    QString m_sortedProperty;
    bool m_sortedDescending = false;
    QStringList m_sortedCategories;
    QList<qsizetype> m_sortedOrder;
    // The listed products' searched texts, case-folded and joined, and where each product's
    // begin (one more at the end); made at the first search after the listing was read.
    QString m_searchTexts;
    QList<qsizetype> m_searchStarts;
};
