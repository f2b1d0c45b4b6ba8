/*
 * Loads the Dorico endpoints of the product catalogue into a list the user can select from and
 * reorder, and keeps the preset, changelog and loading state around it. createModel sends the
 * request, the reply is parsed on the pool, and onEndpointRecords runs back on the model's thread,
 * where it adds the endpoints and then settles the selection to start with. m_modelReady is set
 * when a load begins and bars a second one; failure, refreshModel and resetModel clear it.
 * m_generation lets resetModel disown replies still on their way. Catalogue status reaches the
 * endpoints in addEndpoints and later through updateProductInstalled.
 */
#include "tasks/dorico/doricomodel.h"

#include "account/apixqj.h"
#include "account/webrequests.h"
#include "base/runonpool.h"
#include "base/settingskeys.h"
#include "base/systeminfo.h"
#include "base/texthelpers.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "tasks/cataloguelookup.h"
#include "tasks/dorico/doricodata.h"
#include "tasks/dorico/doricoinstaller.h"
#include "tasks/dorico/doricoobject.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

#include <algorithm>
#include <optional>

#include <spdlog/spdlog.h>

namespace {

// A reply's body as a JSON object; nullopt when it is not one (also after a failed Brotli
// decoding, which leaves an empty body). Any thread.
std::optional<QJsonObject> bodyObject(const QByteArray &body, bool brotli)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(brotli ? WebRequests::decompressBrotli(body) : body, &error);
    // fromJson also accepts a top-level array without a parse error, so the object test is needed
    // as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> replyObject(QNetworkReply *reply)
{
    return bodyObject(reply->readAll(), WebRequests::isBrotliBody(reply));
}

// Calls visit once per record, with the id of the product it stands under. A missing list, or a
// value that is no list, reads as an empty array, so that part is passed over without an error.
template<typename Visit>
void forEachRecord(const QJsonObject &document, Visit visit)
{
    const QJsonArray series = document.value(QLatin1String("Series")).toArray();
    for (const QJsonValue &oneSeries : series) {
        const QJsonArray products = oneSeries.toObject().value(QLatin1String("Products")).toArray();
        for (const QJsonValue &productValue : products) {
            const QJsonObject product = productValue.toObject();
            const QString id = product.value(QLatin1String("Id")).toString();
            const QJsonArray records = product.value(QLatin1String("DoricoMetadata")).toArray();
            for (const QJsonValue &record : records)
                visit(id, record.toObject());
        }
    }
}

// The Dorico records of a products reply, as (product id, record) in reply order; nullopt when
// the body is not a JSON object. The reply holds the whole catalogue: it is read on the pool.
using EndpointRecords = QList<std::pair<QString, QJsonObject>>;

// An empty list means a valid reply without records, nullopt a body that could not be read;
// createModel reports only the second as a failure.
std::optional<EndpointRecords> readEndpointRecords(const QByteArray &body, bool brotli)
{
    const std::optional<QJsonObject> document = bodyObject(body, brotli);
    if (!document)
        return std::nullopt;
    EndpointRecords records;
    forEachRecord(*document, [&records](const QString &id, const QJsonObject &record) {
        records.append({id, record});
    });
    return records;
}

// Reads a products reply's records on the pool and hands them to `done` on the model's thread.
template<typename Done>
void readRecordsOnPool(QObject *context, QNetworkReply *reply, Done done)
{
    // The body is taken out here, on the reply's own thread, and the pool gets only values: the
    // callers have already marked the reply for deletion.
    runOnPool(
        context,
        [body = reply->readAll(), brotli = WebRequests::isBrotliBody(reply)] {
            return readEndpointRecords(body, brotli);
        },
        std::move(done));
}

bool isInstalledStatus(StatusCodes::Value status)
{
    return status == StatusCodes::Installed || status == StatusCodes::Update;
}

} // namespace

DoricoModel::DoricoModel(APIXQJ *api, const CatalogueLookup *lookup, QObject *parent)
    : QObject(parent)
    , m_endpoints(new ObjectModel(this))
    , m_doricoInstalled(isDoricoInstalled())
    , m_api(api)
    , m_lookup(lookup)
{
    // Every change is kept, also the texts typed into the name field on the way.
    connect(this, &DoricoModel::currentDoricoPresetChanged, this,
            [this] { QSettings().setValue(QLatin1String(settingskeys::lastDoricoPreset), m_currentPreset); });
}

DoricoModel::~DoricoModel() = default;

#define ORV_DORICO_SETTER(Setter, Type, member, Signal)                                                                \
    void DoricoModel::Setter(Type value)                                                                               \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit Signal();                                                                                                 \
    }

// These setters stay silent when the value is equal. Code that must notify regardless writes the
// member and emits by itself, as onEndpointRecords does for the presets.
ORV_DORICO_SETTER(setModelLoading, bool, m_modelLoading, modelLoadingChanged)
ORV_DORICO_SETTER(setModelReady, bool, m_modelReady, modelReadyChanged)
ORV_DORICO_SETTER(setDoricoPresets, const QStringList &, m_presets, doricoPresetsChanged)
ORV_DORICO_SETTER(setCurrentDoricoPreset, const QString &, m_currentPreset, currentDoricoPresetChanged)
ORV_DORICO_SETTER(setCurrentDoricoPresetDescription, const QString &, m_currentDescription,
                  currentDoricoPresetDescriptionChanged)
ORV_DORICO_SETTER(setNewDoricoEndpointsAvailable, bool, m_newEndpointsAvailable, newDoricoEndpointsAvailableChanged)
ORV_DORICO_SETTER(setDoricoChangelog, const QString &, m_changelog, doricoChangelogChanged)
ORV_DORICO_SETTER(setDoricoInstalled, bool, m_doricoInstalled, doricoInstalledChanged)

#undef ORV_DORICO_SETTER

QList<DoricoObject *> DoricoModel::endpoints() const
{
    QList<DoricoObject *> list;
    list.reserve(m_endpoints->size());
    for (QObject *object : m_endpoints->objects()) {
        if (auto *endpoint = qobject_cast<DoricoObject *>(object))
            list.append(endpoint);
    }
    return list;
}

// The ids come in list order, which swapDoricoPrio changes. The order carries meaning:
// DoricoInstaller lets the earlier id win where two provide the same file.
QStringList DoricoModel::enabledConfigIds() const
{
    QStringList ids;
    for (const DoricoObject *endpoint : endpoints()) {
        if (endpoint->enabled())
            ids.append(endpoint->endPointConfigID());
    }
    return ids;
}

// ---------------------------------------------------------------------------------------------
// Loading

QNetworkReply *DoricoModel::sendProductsRequest()
{
    QNetworkRequest request{QUrl(m_api->productsInfoUrl())};
    return m_api->sendGetRequest(request, false, true);
}

void DoricoModel::createModel()
{
    if (m_modelReady)
        return;
    setModelReady(true);
    m_modelLoading = true;
    emit modelLoadingChanged();
    if (!m_api) {
        setModelReady(false);
        setModelLoading(false);
        return;
    }
    QNetworkReply *reply = sendProductsRequest();
    // The callbacks carry this copy. When resetModel has raised m_generation since, a late reply
    // returns without touching the flags, which may by then belong to a newer load.
    const quint64 generation = m_generation;
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply, generation] {
            reply->deleteLater();
            if (generation != m_generation)
                return;
            if (reply->error() != QNetworkReply::NoError) {
                failEndpoints(reply->errorString());
                return;
            }
            readRecordsOnPool(this, reply, [this, generation](const std::optional<EndpointRecords> &records) {
                // Tested a second time, because a reset can also fall between the reply's arrival
                // and the end of the pool's work.
                if (generation != m_generation)
                    return;
                if (!records) {
                    failEndpoints(QStringLiteral("the reply is not a JSON object"));
                    return;
                }
                onEndpointRecords(*records);
            });
        },
        Qt::QueuedConnection);
}

void DoricoModel::failEndpoints(const QString &reason)
{
    spdlog::error("Error on fetching dorico data: {}", reason.toStdString());
    // With ready cleared, the next createModel tries again; endpoints of an earlier load stay in
    // the list.
    setModelReady(false);
    emit openCustomPopup(tr("There was an error on getting the data from the server."));
    setModelLoading(false);
}

void DoricoModel::onEndpointRecords(const QList<std::pair<QString, QJsonObject>> &records)
{
    // The endpoints come first: applyDefaultTemplate walks the list, and a listener to
    // loadLastDoricoPreset finds it filled.
    addEndpoints(records);

    // Presets are listed afresh, so that a sign-in after a sign-out shows each name once.
    m_presets = dorico::presetNames();
    emit doricoPresetsChanged();
    if (!m_presets.isEmpty()) {
        const QString last = QSettings().value(QLatin1String(settingskeys::lastDoricoPreset)).toString();
        // A remembered preset whose file is gone gives -1 like an empty name, and no preset is
        // loaded; the default template is for an empty preset list only.
        const int index = last.isEmpty() ? -1 : int(m_presets.indexOf(last));
        if (index >= 0)
            emit loadLastDoricoPreset(index);
    } else {
        applyDefaultTemplate();
    }
    // checkNewDoricoEndpointsAvailable compares with this total, so a completed load marks its
    // endpoints as seen.
    QSettings().setValue(QLatin1String(settingskeys::doricoCount), m_endpoints->size());
    setModelLoading(false);
}

// New endpoints go behind those already listed and are sorted only among themselves, so a refresh
// keeps the order the user made.
void DoricoModel::addEndpoints(const QList<std::pair<QString, QJsonObject>> &records)
{
    QStringList known;
    for (const DoricoObject *endpoint : endpoints())
        known.append(endpoint->endPointConfigID());
    // Installed and owned, by the product id endpoints name: one pass over the catalogue, not
    // one per endpoint.
    struct Held
    {
        bool installed = false;
        bool owned = false;
    };
    QHash<QString, Held> held;
    if (ObjectModel *products = m_lookup ? m_lookup->products() : nullptr) {
        for (QObject *object : products->objects()) {
            if (auto *product = qobject_cast<ProductObject *>(object)) {
                // Products of one group share an entry, and one of them is enough to set a flag:
                // with one member Installed and another in Shop, the entry is both installed and
                // owned. Any status but Shop counts as owned.
                Held &entry = held[dorico::mappedProductId(product->productID())];
                entry.installed = entry.installed || isInstalledStatus(product->status());
                entry.owned = entry.owned || product->status() != StatusCodes::Shop;
            }
        }
    }

    QList<DoricoObject *> added;
    for (const auto &[productId, record] : records) {
        // Only endpoints of earlier loads count; duplicates within one reply both stay.
        if (known.contains(record.value(QLatin1String("EndPointConfigID")).toString()))
            continue;
        // Created without a parent; m_endpoints takes it over below and deletes it in resetModel.
        auto *endpoint = new DoricoObject(record, productId);
        const Held entry = held.value(productId);
        if (entry.installed)
            endpoint->setProductInstalled(true);
        if (entry.owned)
            endpoint->setProductOwned(true);
        added.append(endpoint);
    }
    // The stable sort keeps reply order among equal priorities: 3, 1, 3 becomes 1, 3, 3 with the
    // first 3 still ahead.
    std::stable_sort(added.begin(), added.end(),
                     [](const DoricoObject *a, const DoricoObject *b) { return a->priority() < b->priority(); });
    QList<QObject *> objects;
    for (DoricoObject *endpoint : std::as_const(added)) {
        objects.append(endpoint);
        // Grows with the list and is cleared with it in resetModel; swapDoricoPrio leaves it
        // alone, so it keeps the priorities in the order of arrival.
        m_initialOrder.append(endpoint->priority());
    }
    if (!objects.isEmpty())
        m_endpoints->addMany(objects);
}

// Only switches endpoints on and leaves those already enabled as they are. The first signal also
// stores the template's name as the last preset, through the connection made in the constructor.
void DoricoModel::applyDefaultTemplate()
{
    m_currentPreset = tr("XQJ Default Template");
    emit currentDoricoPresetChanged();
    m_currentDescription = tr("A template with the currently installed products selected.");
    emit currentDoricoPresetDescriptionChanged();
    for (DoricoObject *endpoint : endpoints()) {
        if (endpoint->productInstalled() && endpoint->productId() != dorico::marquelProductId())
            endpoint->setEnabled(true);
    }
}

void DoricoModel::checkNewDoricoEndpointsAvailable()
{
    if (!m_api)
        return;
    QNetworkReply *reply = sendProductsRequest();
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError)
                return;
            readRecordsOnPool(this, reply, [this](const std::optional<EndpointRecords> &records) {
                if (!records)
                    return;
                const int seen = QSettings()
                                     .value(QLatin1String(settingskeys::doricoCount), settingskeys::defaultDoricoCount)
                                     .toInt();
                // Only the number counts: with 120 seen, 123 records raise the flag, while 120
                // with one exchanged for another do not. The flag is never lowered here.
                if (records->size() > seen) {
                    m_newEndpointsAvailable = true;
                    emit newDoricoEndpointsAvailableChanged();
                }
            });
        },
        Qt::QueuedConnection);
}

// Leaves m_generation and the endpoints alone: a reply already on its way is still taken, and
// addEndpoints skips the ids that are listed, so their selection survives.
void DoricoModel::refreshModel()
{
    setModelReady(false);
    createModel();
}

void DoricoModel::resetModel()
{
    // Raised so that replies of the load now under way are dropped instead of filling the emptied
    // list again.
    ++m_generation;
    setModelReady(false);
    setModelLoading(false);
    m_endpoints->resetModel(); // deletes the endpoints
    m_initialOrder.clear();
}

void DoricoModel::updateProductInstalled(ProductObject *product)
{
    if (!product)
        return;
    // Mapped as in addEndpoints, so a change to a group member such as
    // "3c6e50b4-3b38-47ea-b7b4-d4124b5b16d8" reaches the endpoints listed under the group's key.
    const QString id = dorico::mappedProductId(product->productID());
    const bool installed = isInstalledStatus(product->status());
    for (DoricoObject *endpoint : endpoints()) {
        if (endpoint->productId() == id)
            endpoint->setProductInstalled(installed);
    }
}

// ---------------------------------------------------------------------------------------------
// Selection and order

void DoricoModel::selectAllDoricoEndpoints(bool selected)
{
    // Selecting all also switches off endpoints whose product is not installed; deselecting
    // switches off every one.
    for (DoricoObject *endpoint : endpoints())
        endpoint->setEnabled(selected && endpoint->productInstalled());
}

bool DoricoModel::oneDoricoEndpointSelected()
{
    const QList<DoricoObject *> list = endpoints();
    return std::any_of(list.begin(), list.end(), [](const DoricoObject *e) { return e->enabled(); });
}

void DoricoModel::swapDoricoPrio(int index1, int index2)
{
    if (index1 < 0 || index1 >= m_endpoints->size())
        return;
    // This moves one endpoint rather than exchanging two: from A, B, C, D, moving 0 to 2 gives B,
    // C, A, D. The clamp sees the size after the removal, so with four endpoints an index2 of 9
    // becomes 3 and appends.
    QObject *endpoint = m_endpoints->take(index1);
    m_endpoints->insert(endpoint, std::clamp(index2, 0, m_endpoints->size()));
}

// ---------------------------------------------------------------------------------------------
// Changelog

void DoricoModel::updateDoricoChangelog()
{
    if (!m_api)
        return;
    QNetworkRequest request{QUrl(m_api->programChangelogUrl())};
    QNetworkReply *reply = m_api->sendGetRequest(request, false, true);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const std::optional<QJsonObject> document = reply->error() == QNetworkReply::NoError ? replyObject(reply)
                                                                                             : std::nullopt;
        if (!document) {
            m_changelog = QStringLiteral("Error on loading data.");
        } else {
            QString text = document->value(QLatin1String("En")).toString();
            // Carriage returns go first, or a blank line ending in "\r\n" would not read as one.
            // The extra newline then puts an empty line before each heading: "text\n## New"
            // becomes "text\n\n## New".
            text.remove(QLatin1Char('\r'));
            text.replace(QStringLiteral("\n#"), QStringLiteral("\n\n#"));
            QString html = markdownToHtml(text);
            // Headings two levels smaller, closing tags included.
            html.replace(QLatin1String("<h3>"), QLatin1String("<h5>"))
                .replace(QLatin1String("</h3>"), QLatin1String("</h5>"));
            html.replace(QLatin1String("<h2>"), QLatin1String("<h4>"))
                .replace(QLatin1String("</h2>"), QLatin1String("</h4>"));
            m_changelog = html;
        }
        // Sent after a failure as well, since the error text stands in for the changelog.
        emit doricoChangelogChanged();
    });
}
