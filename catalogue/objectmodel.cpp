/*
 * Keeps a flat list of QObject pointers and offers it to views through one role. Changes made
 * through the slots or addMany() are announced with the matching model signals, while the content
 * callbacks at the end edit the same list with neither signals nor re-parenting. Ownership follows
 * QObject parents: objects added through the slots or addMany() become children of the model, and
 * a taken one loses its parent. A null pointer is accepted as a row.
 */
#include "catalogue/objectmodel.h"

ObjectModel::ObjectModel(QObject *parent)
    : QAbstractListModel(parent)
{}

ObjectModel::~ObjectModel() = default;

int ObjectModel::rowCount(const QModelIndex &) const
{
    return int(m_objects.size());
}

QVariant ObjectModel::data(const QModelIndex &index, int) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= m_objects.size())
        return {};
    // The role is ignored: ObjectSortFilterModel::get() asks with Qt::DisplayRole and still
    // receives the object pointer.
    return QVariant::fromValue(m_objects.at(row));
}

QHash<int, QByteArray> ObjectModel::roleNames() const
{
    static const QHash<int, QByteArray> roles{{ObjectRole, QByteArrayLiteral("object")}};
    return roles;
}

QQmlListProperty<QObject> ObjectModel::content()
{
    return QQmlListProperty<QObject>(this, &m_objects, &ObjectModel::contentAppend, &ObjectModel::contentCount,
                                     &ObjectModel::contentAt, &ObjectModel::contentClear, &ObjectModel::contentReplace,
                                     &ObjectModel::contentRemoveLast);
}

void ObjectModel::add(QObject *object)
{
    insert(object, size());
}

void ObjectModel::addMany(const QList<QObject *> &objects)
{
    // An empty list would give a last row below the first, which beginInsertRows() does not accept
    // as a range.
    if (objects.isEmpty())
        return;
    const int first = size();
    // The last row is inclusive: with 3 rows and 2 new objects the range is 3 to 4.
    beginInsertRows(QModelIndex(), first, first + int(objects.size()) - 1);
    m_objects.reserve(m_objects.size() + objects.size());
    for (QObject *object : objects) {
        m_objects.append(object);
        if (object)
            object->setParent(this);
    }
    emit sizeChanged();
    emit rowAdded();
    endInsertRows();
}

void ObjectModel::insert(QObject *object, int index)
{
    // An index outside 0..size() means append.
    if (index < 0 || index > size())
        index = size();
    beginInsertRows(QModelIndex(), index, index);
    m_objects.insert(index, object);
    if (object)
        object->setParent(this);
    emit sizeChanged();
    emit rowAdded();
    endInsertRows();
}

QObject *ObjectModel::take(int index)
{
    if (index < 0 || index >= size())
        return nullptr;
    beginRemoveRows(QModelIndex(), index, index);
    QObject *object = m_objects.takeAt(index);
    // Without the parent the model no longer deletes the object, so ownership passes to the
    // caller.
    if (object)
        object->setParent(nullptr);
    emit sizeChanged();
    emit rowRemoved();
    endRemoveRows();
    return object;
}

QObject *ObjectModel::get(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return m_objects.at(index);
}

// The old object is handed back with its parent untouched, unlike in take(). The row count stays
// the same, so dataChanged is enough.
QObject *ObjectModel::replace(QObject *object, int index)
{
    if (index < 0 || index >= size())
        return nullptr;
    QObject *previous = m_objects.at(index);
    m_objects[index] = object;
    if (object)
        object->setParent(this);
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed, {});
    return previous;
}

// Announces a change inside a listed object, found by pointer. An object listed twice has only its
// first row announced; an unlisted one is ignored.
void ObjectModel::internalChange(QObject *object)
{
    const qsizetype row = m_objects.indexOf(object);
    if (row < 0)
        return;
    const QModelIndex changed = index(int(row));
    emit dataChanged(changed, changed, {});
}

void ObjectModel::resetModel()
{
    beginResetModel();
    // Take the list first: destructors of listed objects must not see half-deleted rows.
    const QList<QObject *> objects = std::exchange(m_objects, {});
    for (QObject *object : objects)
        delete object;
    endResetModel();
}

// Drops the rows without deleting: objects parented to the model live on until it is destroyed,
// whereas resetModel() deletes them at once.
void ObjectModel::clearModel()
{
    beginResetModel();
    m_objects.clear();
    endResetModel();
}

void ObjectModel::contentAppend(QQmlListProperty<QObject> *list, QObject *object)
{
    static_cast<QList<QObject *> *>(list->data)->append(object);
}

qsizetype ObjectModel::contentCount(QQmlListProperty<QObject> *list)
{
    return static_cast<QList<QObject *> *>(list->data)->size();
}

QObject *ObjectModel::contentAt(QQmlListProperty<QObject> *list, qsizetype index)
{
    return static_cast<QList<QObject *> *>(list->data)->at(index);
}

void ObjectModel::contentClear(QQmlListProperty<QObject> *list)
{
    static_cast<QList<QObject *> *>(list->data)->clear();
}

void ObjectModel::contentReplace(QQmlListProperty<QObject> *list, qsizetype index, QObject *object)
{
    (*static_cast<QList<QObject *> *>(list->data))[index] = object;
}

void ObjectModel::contentRemoveLast(QQmlListProperty<QObject> *list)
{
    static_cast<QList<QObject *> *>(list->data)->removeLast();
}
