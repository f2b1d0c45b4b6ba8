#pragma once

#include <QObject>
#include <QStringList>

class AdditionalsModel;
class APIXQJ;
class DownloadModel;
class ProductModel;
Q_MOC_INCLUDE("account/apixqj.h")
Q_MOC_INCLUDE("catalogue/additionalsmodel.h")
Q_MOC_INCLUDE("catalogue/productmodel.h")
Q_MOC_INCLUDE("tasks/downloadmodel.h")

// The QML root object "backend": owns the program's models and serves the start arguments.
class Backend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(APIXQJ *apiXQJ READ apiXQJ NOTIFY apiXQJChanged)
    Q_PROPERTY(AdditionalsModel *additionalsModel READ additionalsModel CONSTANT)
    Q_PROPERTY(DownloadModel *downloadModel READ downloadModel CONSTANT)
    Q_PROPERTY(ProductModel *productModel READ productModel CONSTANT)
public:
    explicit Backend(QObject *parent = nullptr);
    // Asks the install helper to end.
    ~Backend() override;

    // Serves start arguments: the process's own at start-up, then each message of a later
    // instance. False only when a first call served a run that needs no window.
    bool handleArguments(const QStringList &arguments);

    APIXQJ *apiXQJ() const { return m_apiXQJ; }
    AdditionalsModel *additionalsModel() const { return m_additionalsModel; }
    DownloadModel *downloadModel() const { return m_downloadModel; }
    ProductModel *productModel() const { return m_productModel; }

public slots:
    // Empties every model after a sign-out.
    void resetAllModels();

signals:
    void apiXQJChanged();

private:
    APIXQJ *m_apiXQJ = nullptr;
    AdditionalsModel *m_additionalsModel = nullptr;
    DownloadModel *m_downloadModel = nullptr;
    ProductModel *m_productModel = nullptr;
    bool m_startupDone = false;
};
