#include "catalogue/productproxymodel.h"

#include "base/producttyperules.h"

#include <QHash>
#include <QMetaProperty>

#include <algorithm>
#include <numeric>
#include <utility>

#include "catalogue/productmodelrow.h"
#include "catalogue/productobject.h"

namespace {

// Texts of a product in the search index are joined with this: a search text without it finds
// nothing across two of them.
constexpr QChar searchSeparator = QChar(0);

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
    for (QTimer *timer : {&m_searchTimer, &m_itemsPerRowTimer, &m_changeTimer}) {
        timer->setSingleShot(true);
        timer->setInterval(DebounceMs);
        connect(timer, &QTimer::timeout, this, &ProductProxyModel::rebuild);
    }
    m_changeTimer.setInterval(0);
    m_stageTimer.setSingleShot(true);
    m_stageTimer.setInterval(0);
    connect(&m_stageTimer, &QTimer::timeout, this, &ProductProxyModel::nextStage);
    connect(this, &ProductProxyModel::searchTextChanged, &m_searchTimer, qOverload<>(&QTimer::start));
    connect(this, &ProductProxyModel::itemsPerRowChanged, &m_itemsPerRowTimer, qOverload<>(&QTimer::start));
    for (auto signal : {&ProductProxyModel::hiddenFilterChanged, &ProductProxyModel::driveFilterChanged,
                        &ProductProxyModel::statusFilterChanged, &ProductProxyModel::bulkFilterChanged,
                        &ProductProxyModel::sortPropertyChanged, &ProductProxyModel::descendingOrderChanged})
        connect(this, signal, this, &ProductProxyModel::scheduleUpdate);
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
                                     &ProductProxyModel::scheduleUpdate);
}

void ProductProxyModel::scheduleUpdate()
{
    m_changeTimer.start();
}

bool ProductProxyModel::accepts(const ProductObject *product) const
{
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

bool ProductProxyModel::keyLess(const SortKey &left, const SortKey &right, bool byNumber) const
{
    // A line's place first, then the line, then the sort property (descending swaps the
    // operands, so the order stays a strict weak ordering).
    if (left.position != right.position)
        return left.position < right.position;
    if (left.line != right.line)
        return left.line < right.line;
    const auto less = [this](const auto &a, const auto &b) { return m_descendingOrder ? b < a : a < b; };
    if (byNumber)
        return less(left.number, right.number);
    return less(sortText(m_sortTexts, left), sortText(m_sortTexts, right));
}

bool ProductProxyModel::listingChanged() const
{
    return m_sourceModel->objects() != m_listedObjects
        || ProductObject::listingGeneration() != m_listedGeneration;
}

void ProductProxyModel::refreshListing()
{
    if (!listingChanged())
        return;
    m_listedObjects = m_sourceModel->objects();
    m_listedGeneration = ProductObject::listingGeneration();
    m_listingStale = true;
    m_keysCurrent = false;
    m_searchTexts.clear();
    m_searchStarts.clear();
}

bool ProductProxyModel::sortKind(bool &bySize, bool &byId) const
{
    bySize = m_sortProperty == QLatin1String("internalSizeInstalled");
    byId = m_sortProperty == QLatin1String("sortID");
    const bool byName = m_sortProperty == QLatin1String("name");
    const bool byShortName = m_sortProperty == QLatin1String("shortName");
    // Other properties may change unseen: their keys are read every time.
    return m_keysCurrent && (bySize || byId || byName || byShortName) && m_sortProperty == m_sortedProperty
        && m_productCategories == m_sortedCategories;
}

bool ProductProxyModel::readListing(QList<bool> &accepted)
{
    bool bySize = false, byId = false;
    const bool keysKnown = sortKind(bySize, byId);
    if (keysKnown) {
        accepted.resize(m_listed.size());
        for (qsizetype i = 0; i < m_listed.size(); ++i)
            accepted[i] = accepts(m_listed.at(i));
        return false;
    }

    // One pass over the products for the listing, the keys and the filters: each product is
    // read while it is at hand, not once for each.
    const bool listing = std::exchange(m_listingStale, false);
    if (listing) {
        m_listed.clear();
        m_listed.reserve(m_listedObjects.size());
    }
    const bool byName = m_sortProperty == QLatin1String("name");
    const bool byShortName = m_sortProperty == QLatin1String("shortName");
    const QByteArray propertyName = m_sortProperty.toUtf8();
    const int propertyIndex = ProductObject::staticMetaObject.indexOfProperty(propertyName.constData());
    const QMetaProperty property = ProductObject::staticMetaObject.property(propertyIndex);

    // Each product's line as a number first (in order of first sight); the lines are few.
    QHash<QString, int> lineNumbers;
    // Products of one line mostly follow each other and share its text.
    const QChar *lastLine = nullptr;
    int lastNumber = 0;
    QList<SortKey> keys;
    keys.reserve(listing ? m_listedObjects.size() : m_listed.size());
    accepted.clear();
    accepted.reserve(keys.capacity());
    // The texts sorted by go into one buffer: the sort compares them there, side by side,
    // not each in a block of its own across the heap.
    QString texts;
    const auto read = [&](const ProductObject *product) {
        SortKey key;
        const QString &line = product->productLine();
        if (line.constData() != lastLine || line.isNull()) {
            auto number = lineNumbers.constFind(line);
            if (number == lineNumbers.cend())
                number = lineNumbers.insert(line, int(lineNumbers.size()));
            lastLine = line.constData();
            lastNumber = number.value();
        }
        key.line = lastNumber;
        const auto addText = [&](const QString &text) {
            key.textAt = texts.size();
            key.textSize = int(text.size());
            texts += text;
        };
        if (bySize)
            key.number = product->internalSizeInstalled();
        else if (byId)
            key.number = product->sortID();
        else if (byName)
            addText(product->name());
        else if (byShortName)
            addText(product->shortName());
        else if (propertyIndex >= 0 && product->metaObject() == &ProductObject::staticMetaObject)
            addText(property.read(product).toString());
        else
            addText(product->property(propertyName.constData()).toString());
        keys.append(key);
        accepted.append(accepts(product));
    };
    if (listing) {
        for (QObject *object : std::as_const(m_listedObjects)) {
            // The type from the object itself: qobject_cast would read its private part too,
            // one more place in memory for each of thousands of products.
            if (auto *product = dynamic_cast<ProductObject *>(object)) {
                m_listed.append(product);
                read(product);
            }
        }
    } else {
        for (const ProductObject *product : std::as_const(m_listed))
            read(product);
    }

    // A line not listed takes the place after all listed ones; of a line listed twice, the
    // first place counts. Lines of one place go by their text.
    QHash<QString, int> positions;
    for (int i = int(m_productCategories.size()) - 1; i >= 0; --i)
        positions.insert(m_productCategories.at(i), i);
    QList<QString> lines(lineNumbers.size());
    for (auto it = lineNumbers.cbegin(); it != lineNumbers.cend(); ++it)
        lines[it.value()] = it.key();
    QList<qsizetype> byText(lines.size());
    std::iota(byText.begin(), byText.end(), 0);
    std::sort(byText.begin(), byText.end(), [&lines](qsizetype a, qsizetype b) { return lines[a] < lines[b]; });
    QList<int> rank(lines.size()), position(lines.size());
    QStringList lineTexts(lines.size());
    for (qsizetype i = 0; i < byText.size(); ++i) {
        rank[byText[i]] = int(i);
        lineTexts[i] = lines[byText[i]];
    }
    for (qsizetype i = 0; i < lines.size(); ++i)
        position[i] = positions.value(lines[i], int(m_productCategories.size()));
    for (SortKey &key : keys) {
        key.position = position[key.line];
        key.line = rank[key.line];
    }

    const bool changed = !sameKeys(keys, texts, lineTexts);
    m_sortedKeys = std::move(keys);
    m_sortTexts = std::move(texts);
    m_lineTexts = std::move(lineTexts);
    return changed;
}

void ProductProxyModel::sortListing(bool keysChanged)
{
    bool bySize = false, byId = false;
    sortKind(bySize, byId);
    if (keysChanged || m_sortProperty != m_sortedProperty || m_descendingOrder != m_sortedDescending) {
        QList<qsizetype> order(m_sortedKeys.size());
        std::iota(order.begin(), order.end(), 0);
        // Stable: products that compare equal keep their order in the product list.
        std::stable_sort(order.begin(), order.end(), [this, byNumber = bySize || byId](qsizetype a, qsizetype b) {
            return keyLess(m_sortedKeys.at(a), m_sortedKeys.at(b), byNumber);
        });
        m_sortedProperty = m_sortProperty;
        m_sortedDescending = m_descendingOrder;
        m_sortedOrder = std::move(order);
    }
    m_sortedCategories = m_productCategories;
    m_keysCurrent = true;
}

bool ProductProxyModel::sameKeys(const QList<SortKey> &keys, const QString &texts, const QStringList &lineTexts) const
{
    if (keys.size() != m_sortedKeys.size() || lineTexts != m_lineTexts)
        return false;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const SortKey &a = keys.at(i);
        const SortKey &b = m_sortedKeys.at(i);
        if (a.position != b.position || a.line != b.line || a.number != b.number
            || sortText(texts, a) != sortText(m_sortTexts, b))
            return false;
    }
    return true;
}

QList<bool> ProductProxyModel::searchMatches(const QString &foldedSearch)
{
    QList<bool> matches(m_listed.size(), false);
    if (foldedSearch.contains(searchSeparator)) {
        // The joined text would match across two texts: each text on its own.
        for (qsizetype i = 0; i < m_listed.size(); ++i) {
            const ProductObject *product = m_listed.at(i);
            const QStringList texts = QStringList{product->name(), product->productLine()} + product->tags();
            matches[i] = std::any_of(texts.begin(), texts.end(), [&foldedSearch](const QString &text) {
                return text.toCaseFolded().contains(foldedSearch);
            });
        }
        return matches;
    }
    if (m_searchStarts.isEmpty()) {
        // The name, the line and the tags of every product, case-folded, in one text: one
        // pass over it finds the products a search names.
        m_searchStarts.reserve(m_listed.size() + 1);
        for (const ProductObject *product : std::as_const(m_listed)) {
            m_searchStarts.append(m_searchTexts.size());
            m_searchTexts += product->name();
            m_searchTexts += searchSeparator;
            m_searchTexts += product->productLine();
            m_searchTexts += searchSeparator;
            for (const QString &tag : product->tags()) {
                m_searchTexts += tag;
                m_searchTexts += searchSeparator;
            }
        }
        m_searchStarts.append(m_searchTexts.size());
        // Folding keeps each text's length (one code point for one).
        m_searchTexts = std::move(m_searchTexts).toCaseFolded();
        m_searchTexts.squeeze();
    }
    qsizetype product = 0;
    for (qsizetype at = m_searchTexts.indexOf(foldedSearch); at >= 0;
         at = m_searchTexts.indexOf(foldedSearch, m_searchStarts.at(product + 1))) {
        while (m_searchStarts.at(product + 1) <= at)
            ++product;
        matches[product] = true;
    }
    return matches;
}

void ProductProxyModel::updateModel()
{
    if (!readRows())
        return;
    sortListing(m_keysChanged);
    applyRows();
}

void ProductProxyModel::rebuild()
{
    QElapsedTimer clock;
    clock.start();
    if (!readRows())
        return;
    m_stage = Stage::Sort;
    continueRebuild(clock, true);
}

void ProductProxyModel::continueRebuild(const QElapsedTimer &clock, bool worked)
{
    // With tens of thousands of products the read, the sort and the rows (and the view's new
    // delegates that follow them) each take a good part of a frame: a stage that finds the
    // pass's time spent is left to the next pass, and input is handled in between. Each pass
    // does one stage at least.
    const auto passSpent = [&] {
        if (!worked || clock.elapsed() < m_stageBudgetMs)
            return false;
        m_stageTimer.start();
        return true;
    };
    if (m_stage == Stage::Sort) {
        if (passSpent())
            return;
        sortListing(m_keysChanged);
        m_stage = Stage::Rows;
        worked = true;
    }
    if (m_stage == Stage::Rows) {
        if (passSpent())
            return;
        m_stage = Stage::Done;
        applyRows();
    }
}

void ProductProxyModel::nextStage()
{
    // A change since the read rebuilds again: its own pass is on the way, or, unannounced,
    // it is done now.
    if (m_searchTimer.isActive() || m_itemsPerRowTimer.isActive() || m_changeTimer.isActive())
        return;
    if (!m_sourceModel || listingChanged()) {
        updateModel();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    continueRebuild(clock, false);
}

bool ProductProxyModel::readRows()
{
    if (!m_sourceModel)
        return false;
    // A rebuild reads the current filters, so a pending debounced one has nothing left to do.
    m_searchTimer.stop();
    m_itemsPerRowTimer.stop();
    m_changeTimer.stop();
    m_stageTimer.stop();
    m_stage = Stage::Done;
    refreshListing();
    // Filtering the sorted list keeps the order of sorting the filtered one. The search
    // ignores case: both sides are case-folded.
    const QString search = m_searchText.trimmed().toCaseFolded();
    const bool searching = !search.isEmpty();
    // The filters are read with the keys, in listing order (the order the products lie in
    // memory); the kept products then follow the sorted order.
    QList<bool> accepted;
    m_keysChanged = readListing(accepted);
    if (searching) {
        const QList<bool> matches = searchMatches(search);
        for (qsizetype i = 0; i < accepted.size(); ++i)
            accepted[i] = accepted.at(i) && matches.at(i);
    }
    m_accepted = std::move(accepted);
    return true;
}

void ProductProxyModel::applyRows()
{
    const QList<bool> accepted = std::exchange(m_accepted, {});
    // Rows of one line, from the sort keys: the products themselves are not read again.
    const int perRow = std::max(1, m_itemsPerRow);
    QList<QPair<QString, QList<ProductObject *>>> grouped;
    int groupLine = -1;
    for (const qsizetype index : std::as_const(m_sortedOrder)) {
        if (!accepted.at(index))
            continue;
        const int line = m_sortedKeys.at(index).line;
        if (grouped.isEmpty() || grouped.last().second.size() == perRow || line != groupLine) {
            grouped.append({m_lineTexts.at(line), {}});
            grouped.last().second.reserve(perRow);
            groupLine = line;
        }
        grouped.last().second.append(m_listed.at(index));
    }

    // Rows as they were stay, and so do the view's delegates and its place.
    const QList<QObject *> oldRows = m_proxyModel->objects();
    const auto sameRow = [](const QPair<QString, QList<ProductObject *>> &row, QObject *object) {
        const auto *old = qobject_cast<const ProductModelRow *>(object);
        return old && old->productLine() == row.first && old->products() == row.second;
    };
    if (std::equal(grouped.begin(), grouped.end(), oldRows.begin(), oldRows.end(), sameRow)) {
        emit rowsKept();
        return;
    }

    QList<QObject *> rows;
    rows.reserve(grouped.size());
    for (const auto &[line, products] : std::as_const(grouped))
        rows.append(new ProductModelRow(line, products));
    m_proxyModel->clearModel();
    // The old rows go only once control is back in the event loop (the delegate whose click
    // led here may still be handling that event), in one go and in list order: each leaves
    // its parent's child list from the front.
    if (!oldRows.isEmpty())
        QMetaObject::invokeMethod(
            this, [oldRows] { qDeleteAll(oldRows); }, Qt::QueuedConnection);
    m_proxyModel->addMany(rows);
}
