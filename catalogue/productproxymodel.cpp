#include "catalogue/productproxymodel.h"

#include "base/producttyperules.h"

#include <QHash>
#include <QMetaProperty>

#include <algorithm>
#include <numeric>

#include "catalogue/productmodelrow.h"
#include "catalogue/productobject.h"

namespace {

bool containsText(const QString &haystack, const QString &needle)
{
    return haystack.contains(needle, Qt::CaseInsensitive);
}

bool matchesSearch(const ProductObject *product, const QString &search)
{
    if (containsText(product->name(), search) || containsText(product->productLine(), search))
        return true;
    const QStringList tags = product->tags();
    return std::any_of(tags.begin(), tags.end(), [&search](const QString &tag) { return containsText(tag, search); });
}

// The statuses a product may have to be offered for a bulk task (-1: no bulk mode).
bool allowedForBulkTask(int bulkTask, StatusCodes::Value status)
{
    switch (bulkTask) {
    case 0: // install
        return status == StatusCodes::NotInstalled || status == StatusCodes::New || status == StatusCodes::Installed;
    case 1: // download
        return status == StatusCodes::NotInstalled || status == StatusCodes::New || status == StatusCodes::Installed
            || status == StatusCodes::Update;
    default: // uninstall, move, copy
        return status == StatusCodes::Installed || status == StatusCodes::Update;
    }
}

} // namespace

ProductProxyModel::ProductProxyModel(QObject *parent)
    : QObject(parent)
    , m_proxyModel(new ObjectModel(this))
{
    for (QTimer *timer : {&m_searchTimer, &m_itemsPerRowTimer}) {
        timer->setSingleShot(true);
        timer->setInterval(DebounceMs);
        connect(timer, &QTimer::timeout, this, &ProductProxyModel::updateModel);
    }
    connect(this, &ProductProxyModel::searchTextChanged, &m_searchTimer, qOverload<>(&QTimer::start));
    connect(this, &ProductProxyModel::itemsPerRowChanged, &m_itemsPerRowTimer, qOverload<>(&QTimer::start));
    for (auto signal : {&ProductProxyModel::hiddenFilterChanged, &ProductProxyModel::driveFilterChanged,
                        &ProductProxyModel::statusFilterChanged, &ProductProxyModel::bulkFilterChanged,
                        &ProductProxyModel::sortPropertyChanged, &ProductProxyModel::descendingOrderChanged})
        connect(this, signal, this, &ProductProxyModel::updateModel);
    connect(this, &ProductProxyModel::sourceModelChanged, this, &ProductProxyModel::connectSource,
            Qt::QueuedConnection);
}

ProductProxyModel::~ProductProxyModel() = default;

#define ORV_SETTER(Setter, Type, member, Signal)                                                                       \
    void ProductProxyModel::Setter(Type value)                                                                         \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit Signal();                                                                                                 \
    }

ORV_SETTER(setSearchText, const QString &, m_searchText, searchTextChanged)
ORV_SETTER(setHiddenFilter, bool, m_hiddenFilter, hiddenFilterChanged)
ORV_SETTER(setDriveFilter, const QString &, m_driveFilter, driveFilterChanged)
ORV_SETTER(setStatusFilter, StatusCodes::Value, m_statusFilter, statusFilterChanged)
ORV_SETTER(setBulkFilter, int, m_bulkFilter, bulkFilterChanged)
ORV_SETTER(setSortProperty, const QString &, m_sortProperty, sortPropertyChanged)
ORV_SETTER(setDescendingOrder, bool, m_descendingOrder, descendingOrderChanged)
ORV_SETTER(setSourceModel, ObjectModel *, m_sourceModel, sourceModelChanged)
ORV_SETTER(setProductCategories, const QStringList &, m_productCategories, _productCategoriesChanged)
ORV_SETTER(setItemsPerRow, int, m_itemsPerRow, itemsPerRowChanged)

#undef ORV_SETTER

void ProductProxyModel::connectSource()
{
    // Only the current source rebuilds the rows; an earlier one no longer does.
    disconnect(m_sourceConnection);
    if (m_sourceModel)
        m_sourceConnection = connect(m_sourceModel, &QAbstractItemModel::dataChanged, this,
                                     &ProductProxyModel::updateModel);
}

bool ProductProxyModel::accepts(const ProductObject *product, const QString &search) const
{
    if (!matchesSearch(product, search))
        return false;
    if (product->hiddenInView())
        return false;
    if (product->userHiddenInView() && !m_hiddenFilter && m_statusFilter == StatusCodes::NotInstalled)
        return false;
    if (!m_driveFilter.isEmpty() && product->drive() != m_driveFilter)
        return false;
    if (m_statusFilter != StatusCodes::Null && product->status() != m_statusFilter
        && product->viewStatus() != m_statusFilter)
        return false;
    if (m_bulkFilter != -1) {
        if (product->downloadStatus() != StatusCodes::Null)
            return false;
        if (m_bulkFilter == 0 && product->status() == StatusCodes::Installed && product->fullyInstalled())
            return false;
        if ((m_bulkFilter == 3 || m_bulkFilter == 4) && !producttype::isLibrary(product->productType()))
            return false;
        if (!allowedForBulkTask(m_bulkFilter, product->status()))
            return false;
    }
    return true;
}

bool ProductProxyModel::keyLess(const SortKey &left, const SortKey &right) const
{
    // A line's place first, then the line, then the sort property (descending swaps the
    // operands, so the order stays a strict weak ordering).
    if (left.position != right.position)
        return left.position < right.position;
    if (left.line != right.line)
        return left.line < right.line;
    const auto less = [this](const auto &a, const auto &b) { return m_descendingOrder ? b < a : a < b; };
    if (m_sortProperty == QLatin1String("internalSizeInstalled") || m_sortProperty == QLatin1String("sortID"))
        return less(left.number, right.number);
    return less(left.text, right.text);
}

QList<ProductObject *> ProductProxyModel::sortedProducts()
{
    QList<ProductObject *> products;
    products.reserve(m_sourceModel->size());
    for (QObject *object : m_sourceModel->objects()) {
        if (auto *product = qobject_cast<ProductObject *>(object))
            products.append(product);
    }

    // A line not listed takes the place after all listed ones; of a line listed twice, the
    // first place counts.
    QHash<QString, qsizetype> positions;
    for (qsizetype i = m_productCategories.size() - 1; i >= 0; --i)
        positions.insert(m_productCategories.at(i), i);
    const bool bySize = m_sortProperty == QLatin1String("internalSizeInstalled");
    const bool byId = m_sortProperty == QLatin1String("sortID");
    const QByteArray propertyName = m_sortProperty.toUtf8();
    const int propertyIndex = ProductObject::staticMetaObject.indexOfProperty(propertyName.constData());
    const QMetaProperty property = ProductObject::staticMetaObject.property(propertyIndex);

    QList<SortKey> keys;
    keys.reserve(products.size());
    for (const ProductObject *product : std::as_const(products)) {
        SortKey key;
        key.line = product->productLine();
        key.position = positions.value(key.line, m_productCategories.size());
        if (bySize)
            key.number = product->internalSizeInstalled();
        else if (byId)
            key.number = product->sortID();
        else if (propertyIndex >= 0 && product->metaObject() == &ProductObject::staticMetaObject)
            key.text = property.read(product).toString();
        else
            key.text = product->property(propertyName.constData()).toString();
        keys.append(std::move(key));
    }

    if (keys != m_sortedKeys || m_sortProperty != m_sortedProperty || m_descendingOrder != m_sortedDescending) {
        QList<qsizetype> order(keys.size());
        std::iota(order.begin(), order.end(), 0);
        // Stable: products that compare equal keep their order in the product list.
        std::stable_sort(order.begin(), order.end(),
                         [this, &keys](qsizetype a, qsizetype b) { return keyLess(keys.at(a), keys.at(b)); });
        m_sortedKeys = std::move(keys);
        m_sortedProperty = m_sortProperty;
        m_sortedDescending = m_descendingOrder;
        m_sortedOrder = std::move(order);
    }

    QList<ProductObject *> sorted;
    sorted.reserve(products.size());
    for (qsizetype index : std::as_const(m_sortedOrder))
        sorted.append(products.at(index));
    return sorted;
}

void ProductProxyModel::updateModel()
{
    if (!m_sourceModel)
        return;
    // A rebuild reads the current filters, so a pending debounced one has nothing left to do.
    m_searchTimer.stop();
    m_itemsPerRowTimer.stop();
    // Filtering the sorted list keeps the order of sorting the filtered one.
    const QString search = m_searchText.trimmed();
    QList<ProductObject *> kept;
    for (ProductObject *product : sortedProducts()) {
        if (accepts(product, search))
            kept.append(product);
    }

    // The old rows go only once control is back in the event loop: the delegate whose click
    // led here may still be handling that event.
    const QList<QObject *> oldRows = m_proxyModel->objects();
    m_proxyModel->clearModel();
    for (QObject *row : oldRows) {
        if (row)
            row->deleteLater();
    }

    const int perRow = std::max(1, m_itemsPerRow);
    QList<QObject *> rows;
    QList<ProductObject *> pending;
    QString currentLine;
    bool first = true;
    for (ProductObject *product : kept) {
        if (first || product->productLine() != currentLine) {
            if (!pending.isEmpty())
                rows.append(new ProductModelRow(currentLine, pending));
            pending.clear();
            currentLine = product->productLine();
            first = false;
        }
        pending.append(product);
        if (pending.size() == perRow) {
            rows.append(new ProductModelRow(currentLine, pending));
            pending.clear();
        }
    }
    if (!pending.isEmpty())
        rows.append(new ProductModelRow(currentLine, pending));
    m_proxyModel->addMany(rows);
}
