/*
 * Filters and sorts the objects of a source model by rules chosen through the model name. A setter
 * stores its value and emits its signal, the signal runs invalidate(), and that makes the base
 * class call filterAcceptsRow() and lessThan() again. Both fetch the object behind a source row
 * with get() and read its properties by name, so a renamed property changes the result without a
 * compile error. Both also stay neutral until componentComplete() has set m_complete, which spares
 * the work while QML is still assigning the initial values.
 */
#include "catalogue/objectsortfiltermodel.h"

#include <QCoreApplication>
#include <QProcess>

#include "base/enums.h"
#include "base/producttyperules.h"

// Generated with the "ObjectSortFilterModel" QML module.
void qml_register_types_ObjectSortFilterModel();

namespace {

// The type is registered while the application object is being constructed.
void registerForQml()
{
    qml_register_types_ObjectSortFilterModel();
}
Q_COREAPP_STARTUP_FUNCTION(registerForQml)

bool containsText(const QString &haystack, const QString &needle)
{
    // An empty needle is contained in every string, so a blank filter accepts every row that is
    // tested through here.
    return haystack.contains(needle, Qt::CaseInsensitive);
}

QString text(const QObject *object, const char *name)
{
    // A property the object lacks gives an invalid QVariant and so an empty string, not an error.
    return object->property(name).toString();
}

// Task states: a cancelled task first, then a finished one, then any other.
int endStateRank(int status)
{
    if (status == StatusCodes::Cancelled)
        return 0;
    if (status == StatusCodes::Finished)
        return 1;
    return 2;
}

} // namespace

ObjectSortFilterModel::ObjectSortFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // The count can change through single rows, a reset or a new layout, so countChanged follows
    // all of these signals.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &ObjectSortFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ObjectSortFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ObjectSortFilterModel::countChanged);
    // Queued, so filteringDone arrives from the event loop, after the row change that caused it
    // has been fully handled.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &ObjectSortFilterModel::filteringDone, Qt::QueuedConnection);
    // A change of a listed object's data filters and sorts again once the emitting call is over.
    connect(this, &QAbstractItemModel::dataChanged, this, &ObjectSortFilterModel::invalidate, Qt::QueuedConnection);
    // These connections are direct: the rows are already filtered and sorted again when a setter
    // returns.
    for (auto signal :
         {&ObjectSortFilterModel::modelNameChanged, &ObjectSortFilterModel::nameFilterChanged,
          &ObjectSortFilterModel::sortPropertyChanged, &ObjectSortFilterModel::descendingOrderChanged,
          &ObjectSortFilterModel::productLineFilterChanged, &ObjectSortFilterModel::tagFilterChanged,
          &ObjectSortFilterModel::additionalsProductLinesChanged, &ObjectSortFilterModel::onlyInstalledProductsChanged,
          &ObjectSortFilterModel::lowResourceChanged})
        connect(this, signal, this, &ObjectSortFilterModel::invalidate);
}

// The member is assigned before the signal because invalidate() runs inside the emit and reads the
// new value. Setting an equal value emits nothing and so costs no new filter pass.
#define ORV_SETTER(Setter, Type, member, Signal)                                                                       \
    void ObjectSortFilterModel::Setter(Type value)                                                                     \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit Signal();                                                                                                 \
    }

ORV_SETTER(setModelName, const QString &, m_modelName, modelNameChanged)
ORV_SETTER(setNameFilter, const QString &, m_nameFilter, nameFilterChanged)
ORV_SETTER(setSortProperty, const QString &, m_sortProperty, sortPropertyChanged)
ORV_SETTER(setDescendingOrder, bool, m_descendingOrder, descendingOrderChanged)
ORV_SETTER(setProductLineFilter, const QString &, m_productLineFilter, productLineFilterChanged)
ORV_SETTER(setTagFilter, const QString &, m_tagFilter, tagFilterChanged)
ORV_SETTER(setAdditionalsProductLines, const QStringList &, m_additionalsProductLines, additionalsProductLinesChanged)
ORV_SETTER(setOnlyInstalledProducts, bool, m_onlyInstalledProducts, onlyInstalledProductsChanged)
ORV_SETTER(setLowResource, bool, m_lowResource, lowResourceChanged)

#undef ORV_SETTER

QObject *ObjectSortFilterModel::get(int sourceRow) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return nullptr;
    // A row outside the source gives an invalid index, for which ObjectModel::data() returns an
    // empty QVariant, and the result is null.
    return source->data(source->index(sourceRow, 0), Qt::DisplayRole).value<QObject *>();
}

// This int overload sits beside the QModelIndex one of the base class; the using declarations in
// the header keep both visible, and the call below picks the base version.
int ObjectSortFilterModel::mapToSource(int proxyRow) const
{
    const QModelIndex mapped = mapToSource(index(proxyRow, 0));
    return mapped.isValid() ? mapped.row() : -1;
}

int ObjectSortFilterModel::mapFromSource(int sourceRow) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return -1;
    const QModelIndex mapped = mapFromSource(source->index(sourceRow, 0));
    return mapped.isValid() ? mapped.row() : -1;
}

void ObjectSortFilterModel::componentComplete()
{
    // Must be set before invalidate(), or the filter would still accept every row and the
    // comparison would still report all rows as equal.
    m_complete = true;
    invalidate();
    // The proxy does not sort until a column is given. The order stays ascending here because
    // lessBySortProperty() applies descendingOrder itself; passing a descending order as well
    // would reverse the rows twice.
    sort(0, Qt::AscendingOrder);
}

bool ObjectSortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!m_complete)
        return true;
    // Once the declaration is complete, rows with a null object are hidden, so the rules below can
    // read properties without a check.
    const QObject *object = get(sourceRow);
    if (!object)
        return false;
    // Trimmed, so a filter of only spaces counts as empty for the rules that use this needle.
    const QString needle = m_nameFilter.trimmed();
    if (m_modelName == QLatin1String("additionals"))
        return containsText(text(object, "name"), needle) || containsText(text(object, "productLine"), needle);
    if (m_modelName == QLatin1String("dorico"))
        return acceptsDorico(object);
    if (m_modelName == QLatin1String("downloads"))
        return containsText(text(object, "downloadName"), needle);
    // Here only the product type decides; the name and tag filters play no part.
    if (m_modelName == QLatin1String("bramwickmode"))
        return producttype::isSoftware(ProductType::Value(object->property("productType").toInt()));
    if (m_modelName == QLatin1String("productsinfo")) {
        if (containsText(text(object, "name"), needle))
            return true;
        const QString tag = m_tagFilter.trimmed();
        const QStringList tags = object->property("tags").toStringList();
        return std::any_of(tags.begin(), tags.end(), [&tag](const QString &t) { return containsText(t, tag); });
    }
    return containsText(text(object, "name"), needle);
}

// The conditions add up: an object must pass each one that is switched on. Within the name filter
// one matching word is enough.
bool ObjectSortFilterModel::acceptsDorico(const QObject *object) const
{
    if (m_lowResource && !object->property("lowResource").toBool())
        return false;
    if (m_onlyInstalledProducts && !object->property("productInstalled").toBool())
        return false;
    if (!m_nameFilter.isEmpty()) {
        const QString haystack = text(object, "endPointName") + QStringLiteral(", ") + text(object, "instrumentInfo");
        // Splits like a command line, so quotes hold a phrase together: "grand piano" cello gives
        // the two words grand piano and cello, and either of them may match.
        const QStringList words = QProcess::splitCommand(m_nameFilter);
        if (!std::any_of(words.begin(), words.end(),
                         [&haystack](const QString &w) { return containsText(haystack, w); }))
            return false;
    }
    // Unlike the name filter this is an exact, case-sensitive comparison; an empty filter accepts
    // every group.
    return m_productLineFilter.isEmpty() || m_productLineFilter == text(object, "instrumentGroup");
}

bool ObjectSortFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Calling all rows equal leaves them in source order, so an empty sort property turns sorting
    // off for every model name, downloads included.
    if (m_sortProperty.isEmpty() || !m_complete)
        return false;
    const QObject *l = get(left.row());
    const QObject *r = get(right.row());
    if (!l || !r)
        return false;
    if (m_modelName == QLatin1String("downloads"))
        return lessTasks(l, r);
    if (m_modelName == QLatin1String("additionals"))
        return lessAdditionals(l, r);
    return lessBySortProperty(l, r);
}

// Running tasks come first, then queued ones, then the rest by endStateRank(). The sort property
// and descendingOrder do not affect this order.
bool ObjectSortFilterModel::lessTasks(const QObject *left, const QObject *right) const
{
    const bool leftRunning = left->property("running").toBool();
    // When only one side is running, that side sorts first, so leftRunning is itself the answer.
    if (leftRunning != right->property("running").toBool())
        return leftRunning;
    const bool leftQueued = left->property("queued").toBool();
    if (leftQueued != right->property("queued").toBool())
        return leftQueued;
    // Equal ranks leave the rows equal: the stable sort keeps their source order.
    return endStateRank(left->property("downloadStatus").toInt())
        < endStateRank(right->property("downloadStatus").toInt());
}

bool ObjectSortFilterModel::lessAdditionals(const QObject *left, const QObject *right) const
{
    const QString leftLine = text(left, "productLine");
    const QString rightLine = text(right, "productLine");
    // Lines missing from the list share the position just past its end. With the list {A, B}, B
    // gets 1 while C and D both get 2 and follow A and B.
    const auto position = [this](const QString &line) {
        const qsizetype at = m_additionalsProductLines.indexOf(line);
        return at < 0 ? m_additionalsProductLines.size() : at;
    };
    const qsizetype leftPosition = position(leftLine);
    const qsizetype rightPosition = position(rightLine);
    if (leftPosition != rightPosition)
        return leftPosition < rightPosition;
    // descendingOrder takes effect only here, among objects of one product line; the order of the
    // lines themselves does not turn round.
    if (leftLine == rightLine)
        return lessBySortProperty(left, right);
    // Reached only by two different lines that are both unlisted, which are then ordered by their
    // text.
    return leftLine < rightLine;
}

bool ObjectSortFilterModel::lessBySortProperty(const QObject *left, const QObject *right) const
{
    // Held in a variable because constData() points into it during both property reads.
    const QByteArray name = m_sortProperty.toUtf8();
    const QVariant l = left->property(name.constData());
    const QVariant r = right->property(name.constData());
    // Descending swaps the operands: either way the comparison stays a strict weak ordering.
    const auto less = [this](const auto &a, const auto &b) { return m_descendingOrder ? b < a : a < b; };
    // Compared as 64-bit numbers, since an int cannot hold sizes of 2^31 or more.
    if (m_sortProperty == QLatin1String("internalSizeInstalled"))
        return less(l.toLongLong(), r.toLongLong());
    // As text "10" would sort before "9", so these are compared as integers.
    if (m_sortProperty == QLatin1String("sortID") || m_sortProperty == QLatin1String("priority"))
        return less(l.toInt(), r.toInt());
    // Plain QString comparison goes by character code: "Zebra" sorts before "apple".
    return less(l.toString(), r.toString());
}
