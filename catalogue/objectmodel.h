#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QQmlListProperty>

// The one list model of the program: a list of QObject pointers with the single role
// "object". Objects added through add/insert/replace become children of the model.
class ObjectModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_PROPERTY(QObject *parent READ parent WRITE setParent)
    Q_CLASSINFO("DefaultProperty", "content")

public:
    static constexpr int ObjectRole = Qt::UserRole + 1;

    explicit ObjectModel(QObject *parent = nullptr);
    ~ObjectModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int size() const { return int(m_objects.size()); }
    QQmlListProperty<QObject> content();

    // Read-only view of the rows, for C++ callers that walk the list.
    const QList<QObject *> &objects() const { return m_objects; }

    // Appends several objects in one insertion (one pair of row signals), re-parenting
    // each to the model; sizeChanged and rowAdded are emitted once.
    void addMany(const QList<QObject *> &objects);

public slots:
    void add(QObject *object);
    void insert(QObject *object, int index);
    QObject *take(int index);
    QObject *get(int index) const;
    QObject *replace(QObject *object, int index);
    void internalChange(QObject *object);
    void resetModel();
    void clearModel();

signals:
    void sizeChanged();
    void rowAdded();
    void rowRemoved();
    void rowMoved();

private:
    static void contentAppend(QQmlListProperty<QObject> *list, QObject *object);
    static qsizetype contentCount(QQmlListProperty<QObject> *list);
    static QObject *contentAt(QQmlListProperty<QObject> *list, qsizetype index);
    static void contentClear(QQmlListProperty<QObject> *list);
    static void contentReplace(QQmlListProperty<QObject> *list, qsizetype index, QObject *object);
    static void contentRemoveLast(QQmlListProperty<QObject> *list);

    QList<QObject *> m_objects;
};
