#pragma once

#include <QObject>
#include <QStringList>

class APIXQJ;
class ProductModel;
Q_MOC_INCLUDE("account/apixqj.h")
Q_MOC_INCLUDE("catalogue/productmodel.h")

// The QML root object "backend": owns the program's models and serves the start arguments.
class Backend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(APIXQJ *apiXQJ READ apiXQJ NOTIFY apiXQJChanged)
    Q_PROPERTY(ProductModel *productModel READ productModel CONSTANT)
public:
    explicit Backend(QObject *parent = nullptr);
    // Asks the install helper to end.
    ~Backend() override;

    // Serves start arguments: the process's own at start-up, then each message of a later
    // instance. False only when a first call served a run that needs no window.
    bool handleArguments(const QStringList &arguments);

    APIXQJ *apiXQJ() const { return m_apiXQJ; }
    ProductModel *productModel() const { return m_productModel; }

signals:
    void apiXQJChanged();

private:
    APIXQJ *m_apiXQJ = nullptr;
    ProductModel *m_productModel = nullptr;
    bool m_startupDone = false;
};
