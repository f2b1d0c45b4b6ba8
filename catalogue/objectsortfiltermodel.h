#pragma once

#include <QQmlParserStatus>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The filter and sort layer that QML puts between an ObjectModel and a list view. The view
// says through modelName what the listed objects are ("productsinfo", "additionals",
// "bramwickmode", "dorico", "downloads"); the rules of that name read the objects' QML
// properties by name. Until QML has completed the declaration every row is accepted and
// nothing is sorted; descendingOrder is applied inside the comparisons.
class ObjectSortFilterModel : public QSortFilterProxyModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString modelName READ modelName WRITE setModelName NOTIFY modelNameChanged)
    Q_PROPERTY(QString nameFilter READ nameFilter WRITE setNameFilter NOTIFY nameFilterChanged)
    Q_PROPERTY(QString sortProperty READ sortProperty WRITE setSortProperty NOTIFY sortPropertyChanged)
    Q_PROPERTY(bool descendingOrder READ descendingOrder WRITE setDescendingOrder NOTIFY descendingOrderChanged)
    Q_PROPERTY(
        QString productLineFilter READ productLineFilter WRITE setProductLineFilter NOTIFY productLineFilterChanged)
    Q_PROPERTY(QString tagFilter READ tagFilter WRITE setTagFilter NOTIFY tagFilterChanged)
    Q_PROPERTY(QStringList additionalsProductLines READ additionalsProductLines WRITE setAdditionalsProductLines NOTIFY
                   additionalsProductLinesChanged)
    Q_PROPERTY(bool onlyInstalledProducts READ onlyInstalledProducts WRITE setOnlyInstalledProducts NOTIFY
                   onlyInstalledProductsChanged)
    Q_PROPERTY(bool lowResource READ lowResource WRITE setLowResource NOTIFY lowResourceChanged)

public:
    explicit ObjectSortFilterModel(QObject *parent = nullptr);

    int count() const { return rowCount(); }
    QString modelName() const { return m_modelName; }
    void setModelName(const QString &value);
    QString nameFilter() const { return m_nameFilter; }
    void setNameFilter(const QString &value);
    QString sortProperty() const { return m_sortProperty; }
    void setSortProperty(const QString &value);
    bool descendingOrder() const { return m_descendingOrder; }
    void setDescendingOrder(bool value);
    QString productLineFilter() const { return m_productLineFilter; }
    void setProductLineFilter(const QString &value);
    QString tagFilter() const { return m_tagFilter; }
    void setTagFilter(const QString &value);
    QStringList additionalsProductLines() const { return m_additionalsProductLines; }
    void setAdditionalsProductLines(const QStringList &value);
    bool onlyInstalledProducts() const { return m_onlyInstalledProducts; }
    void setOnlyInstalledProducts(bool value);
    bool lowResource() const { return m_lowResource; }
    void setLowResource(bool value);

    // The object of a row of the source model.
    Q_INVOKABLE QObject *get(int sourceRow) const;
    // -1 when the proxy row does not exist.
    Q_INVOKABLE int mapToSource(int proxyRow) const;
    // -1 without a source model or when the source row is filtered out.
    Q_INVOKABLE int mapFromSource(int sourceRow) const;

    void classBegin() override {}
    void componentComplete() override;

    using QSortFilterProxyModel::mapFromSource;
    using QSortFilterProxyModel::mapToSource;

signals:
    void countChanged();
    void modelNameChanged();
    void nameFilterChanged();
    void sortPropertyChanged();
    void descendingOrderChanged();
    void productLineFilterChanged();
    void tagFilterChanged();
    void additionalsProductLinesChanged();
    void onlyInstalledProductsChanged();
    void lowResourceChanged();
    void filteringDone();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    bool acceptsDorico(const QObject *object) const;
    bool lessTasks(const QObject *left, const QObject *right) const;
    bool lessAdditionals(const QObject *left, const QObject *right) const;
    bool lessBySortProperty(const QObject *left, const QObject *right) const;

    QString m_modelName;
    QString m_nameFilter;
    QString m_sortProperty = QStringLiteral("name");
    bool m_descendingOrder = false;
    QString m_productLineFilter;
    QString m_tagFilter;
    QStringList m_additionalsProductLines;
    bool m_onlyInstalledProducts = true;
    bool m_lowResource = false;
    bool m_complete = false;
};
