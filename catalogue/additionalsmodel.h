/*
 * Declares the view's access to the extra downloads: properties for the list, its filter and its
 * loading state, and invokable methods that start a load or an update check. Results arrive
 * asynchronously, so callers follow the change signals instead of expecting data when a method
 * returns.
 */
#pragma once

#include <QObject>
#include <QStringList>

#include "catalogue/objectmodel.h"

class APIXQJ;
class QNetworkReply;

// The additional downloads: categories and files from the web API as AdditionalsObject
// records, loaded once per login (refreshModel loads again).
class AdditionalsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool modelLoading READ modelLoading WRITE setModelLoading NOTIFY modelLoadingChanged)
    Q_PROPERTY(bool modelReady READ modelReady NOTIFY modelReadyChanged)
    Q_PROPERTY(ObjectModel *additionals READ additionals NOTIFY additionalsChanged)
    Q_PROPERTY(QStringList addLineFilter READ addLineFilter WRITE setAddLineFilter NOTIFY addLineFilterChanged)
    Q_PROPERTY(
        bool additionalsUpdated READ additionalsUpdated WRITE setAdditionalsUpdated NOTIFY additionalsUpdatedChanged)

public:
    explicit AdditionalsModel(APIXQJ *api, QObject *parent = nullptr);

    bool modelLoading() const { return m_modelLoading; }
    void setModelLoading(bool value);
    // Already true while the first load is running; false again after a failed part or clear().
    bool modelReady() const { return m_modelReady; }
    ObjectModel *additionals() const { return m_additionals; }
    QStringList addLineFilter() const { return m_addLineFilter; }
    void setAddLineFilter(const QStringList &value);
    bool additionalsUpdated() const { return m_additionalsUpdated; }
    // The way to lower the flag: the update check only ever raises it.
    void setAdditionalsUpdated(bool value);

    Q_INVOKABLE void checkAddtionalsUpdate();
    Q_INVOKABLE void createModel();
    Q_INVOKABLE void refreshModel();
    // Forgets the list (sign-out).
    void clear();

signals:
    void modelLoadingChanged();
    void modelReadyChanged();
    void additionalsChanged();
    void addLineFilterChanged();
    void additionalsUpdatedChanged();
    void openAdditionalViewFromName(const QString &addName);
    void openCustomPopup(const QString &message);

private:
    void onCategoriesReply(QNetworkReply *reply);
    void onFilesReply(QNetworkReply *reply);
    // Must be given m_categoriesDone or m_filesDone itself, as it sets the flag through the
    // reference.
    void partDone(bool &doneFlag);

    bool m_modelLoading = false;
    bool m_modelReady = false;
    // Created in the constructor and never replaced; clear() empties it instead.
    ObjectModel *m_additionals = nullptr;
    QStringList m_addLineFilter;
    bool m_additionalsUpdated = false;
    APIXQJ *m_api = nullptr;
    bool m_categoriesDone = false;
    bool m_filesDone = false;
    // Raised by clear(): replies of an earlier sign-in are dropped.
    quint64 m_generation = 0;
};
