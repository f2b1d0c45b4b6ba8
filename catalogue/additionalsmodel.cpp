/*
 * Loads the list of extra downloads with two independent requests: the categories extend the
 * filter list, the files become new records or update those with the same id. Both replies end in
 * partDone, which closes the loading state once the second has arrived, in whichever order they
 * come. clear() raises a generation number that createModel's handlers compare with the one they
 * started under, so a late reply cannot fill a list that was emptied. A separate check compares
 * the served versions with the local version log and raises a flag, without touching the list.
 */
#include "catalogue/additionalsmodel.h"

#include "account/apixqj.h"
#include "catalogue/additionalsobject.h"
#include "catalogue/objectmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

#include <spdlog/spdlog.h>

namespace {

// Unpacks a body whose encoding is exactly "br" and returns others as they came. readAll()
// consumes the data, so this works once per reply.
QByteArray replyBody(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    if (reply->rawHeader("Content-Encoding") == "br")
        return APIXQJ::decompressBrotli(body);
    return body;
}

} // namespace

// The object model is a child and lives as long as this object. api is only stored and may be
// null, which createModel and checkAddtionalsUpdate test for.
AdditionalsModel::AdditionalsModel(APIXQJ *api, QObject *parent)
    : QObject(parent)
    , m_additionals(new ObjectModel(this))
    , m_api(api)
{}

void AdditionalsModel::setModelLoading(bool value)
{
    if (m_modelLoading != value) {
        m_modelLoading = value;
        emit modelLoadingChanged();
    }
}

// Replaces the whole list. Names set here survive a later load, since onCategoriesReply only
// appends those that are absent.
void AdditionalsModel::setAddLineFilter(const QStringList &value)
{
    if (m_addLineFilter != value) {
        m_addLineFilter = value;
        emit addLineFilterChanged();
    }
}

void AdditionalsModel::setAdditionalsUpdated(bool value)
{
    if (m_additionalsUpdated != value) {
        m_additionalsUpdated = value;
        emit additionalsUpdatedChanged();
    }
}

// m_modelReady is raised at the start, not at the end, so a second call during a load returns at
// once. Listeners learn of the end from modelReadyChanged, which partDone emits.
void AdditionalsModel::createModel()
{
    if (m_modelReady)
        return;
    m_modelLoading = true;
    m_modelReady = true;
    emit modelLoadingChanged();
    // Lowered before the requests go out; flags left from an earlier load would let partDone end
    // this one after its first reply.
    m_categoriesDone = false;
    m_filesDone = false;
    // Without an API both flags are put back and both signals sent, so whoever waits for the load
    // still sees it end.
    if (!m_api) {
        m_modelReady = false;
        m_modelLoading = false;
        emit modelLoadingChanged();
        emit modelReadyChanged();
        return;
    }
    QNetworkRequest categoriesRequest{QUrl(m_api->additionalsCategoriesUrl())};
    QNetworkReply *categories = m_api->sendGetRequest(categoriesRequest, true, true);
    const quint64 generation = m_generation;
    connect(
        categories, &QNetworkReply::finished, this,
        [this, categories, generation] {
            // After createModel under generation 0 and a clear(), the counter is 1 and this reply
            // is only freed: neither records nor done flags change.
            if (generation != m_generation) {
                categories->deleteLater();
                return;
            }
            onCategoriesReply(categories);
        },
        Qt::QueuedConnection);
    QNetworkRequest filesRequest{QUrl(m_api->additionalsFilesUrl())};
    QNetworkReply *files = m_api->sendGetRequest(filesRequest, true, true);
    connect(
        files, &QNetworkReply::finished, this,
        [this, files, generation] {
            if (generation != m_generation) {
                files->deleteLater();
                return;
            }
            onFilesReply(files);
        },
        Qt::QueuedConnection);
}

// Lowers the flag that would make createModel return early. The records stay, so the files reply
// can update them in place.
void AdditionalsModel::refreshModel()
{
    m_modelReady = false;
    createModel();
}

void AdditionalsModel::clear()
{
    // Raised first so that pending replies are dropped. Those never reach partDone, which is why
    // the loading state has to be ended here.
    ++m_generation;
    m_modelReady = false;
    setModelLoading(false);
    m_additionals->resetModel();
    m_addLineFilter.clear();
}

// doneFlag refers to one of the two members tested below. m_modelReady is left as it is: a failed
// part has lowered it, so a later createModel fetches again.
void AdditionalsModel::partDone(bool &doneFlag)
{
    doneFlag = true;
    if (m_categoriesDone && m_filesDone) {
        m_modelLoading = false;
        emit modelLoadingChanged();
        emit modelReadyChanged();
    }
}

void AdditionalsModel::onCategoriesReply(QNetworkReply *reply)
{
    reply->deleteLater();
    // A failed request still counts as done further down; otherwise the loading state would never
    // end.
    if (reply->error() != QNetworkReply::NoError) {
        spdlog::error("Error on fetching categories for additional downloads: {}", reply->errorString().toStdString());
        m_modelReady = false;
        emit openCustomPopup(tr("There was an error on getting the data from the server."));
    } else {
        QList<QPair<int, QString>> categories;
        for (const QJsonValue &value : QJsonDocument::fromJson(replyBody(reply)).array()) {
            const QJsonObject category = value.toObject();
            categories.append(
                {category.value(QLatin1String("id")).toInt(), category.value(QLatin1String("name")).toString()});
        }
        // Orders by id, and equal ids keep the server's order: ids 3, 1, 3 become 1, then the two
        // 3s as they came.
        std::stable_sort(categories.begin(), categories.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &category : categories) {
            if (!m_addLineFilter.contains(category.second))
                m_addLineFilter.append(category.second);
        }
        emit addLineFilterChanged();
    }
    partDone(m_categoriesDone);
}

void AdditionalsModel::onFilesReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        spdlog::error("Error on fetching data for additional downloads: {}", reply->errorString().toStdString());
        m_modelReady = false;
        emit openCustomPopup(tr("There was an error on getting the data from the server."));
    } else {
        for (const QJsonValue &value : QJsonDocument::fromJson(replyBody(reply)).array()) {
            const QJsonObject file = value.toObject();
            const int id = file.value(QLatin1String("id")).toInt();
            AdditionalsObject *existing = nullptr;
            // A known id keeps its object, and with it the download task and any references held
            // by the view; only its contents are refreshed.
            for (QObject *object : m_additionals->objects()) {
                auto *record = qobject_cast<AdditionalsObject *>(object);
                if (record && record->additionalId() == id) {
                    existing = record;
                    break;
                }
            }
            if (existing)
                existing->update(file);
            else
                m_additionals->add(new AdditionalsObject(file, m_api));
        }
    }
    partDone(m_filesDone);
}

void AdditionalsModel::checkAddtionalsUpdate()
{
    if (!m_api)
        return;
    QNetworkRequest request{QUrl(m_api->additionalsFilesUrl())};
    QNetworkReply *reply = m_api->sendGetRequest(request, true, true);
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError)
                return;
            // Without a readable log there is no downloaded version to compare with, so the flag
            // stays as it is.
            bool ok = false;
            const QJsonObject log = readAdditionalsVersionLog(&ok);
            if (!ok)
                return;
            for (const QJsonValue &value : QJsonDocument::fromJson(replyBody(reply)).array()) {
                const QJsonObject file = value.toObject();
                // -1 stands for an id that was never downloaded, which cannot be outdated. A saved
                // 3 against a served 4 raises the flag; a saved 4 does not. The first hit is
                // enough.
                const int saved = log.value(QString::number(file.value(QLatin1String("id")).toInt())).toInt(-1);
                if (saved != -1 && saved < file.value(QLatin1String("version")).toInt()) {
                    m_additionalsUpdated = true;
                    emit additionalsUpdatedChanged();
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}
