/*
 * Merges Dorico endpoint records into the catalogue's JSON, packs files into a ZIP archive and
 * serves that archive by GET. useDemoDorico() ties these together: it reads the catalogue, stores
 * records per product id and builds an archive whose folders carry the same endpoint ids. The
 * merge happens on each call of productsInfoBody(), so later changes to the records show in the
 * next body and the stored catalogue stays as it was.
 */
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

#include "base/archivehelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>

namespace fakeservice {

QByteArray FakeService::productsInfoBody()
{
    const QByteArray body = catalogue().productsInfo;
    if (doricoMetadata_.isEmpty())
        return body;
    // Qt's JSON accessors return copies, so each changed level must be written back into its
    // parent: product into products, products into series, series into document.
    QJsonObject document = QJsonDocument::fromJson(body).object();
    QJsonArray series = document.value(QLatin1String("Series")).toArray();
    // Matched ids are taken out of this copy, so what is left after the loops has no product in
    // the catalogue. If an id occurs twice there, only its first product gets the records.
    QHash<QString, QJsonArray> pending = doricoMetadata_;
    for (qsizetype i = 0; i < series.size(); ++i) {
        QJsonObject oneSeries = series.at(i).toObject();
        QJsonArray products = oneSeries.value(QLatin1String("Products")).toArray();
        for (qsizetype j = 0; j < products.size(); ++j) {
            QJsonObject product = products.at(j).toObject();
            const QString id = product.value(QLatin1String("Id")).toString();
            if (!pending.contains(id))
                continue;
            product[QLatin1String("DoricoMetadata")] = pending.take(id);
            products[j] = product;
        }
        oneSeries[QLatin1String("Products")] = products;
        series[i] = oneSeries;
    }
    if (!pending.isEmpty()) {
        // The order of hash keys can differ between runs; sorting keeps the body the same for the
        // same records.
        QStringList ids = pending.keys();
        ids.sort();
        QJsonArray products;
        for (const QString &id : std::as_const(ids)) {
            products.append(
                QJsonObject{{QStringLiteral("Id"), id},
                            {QStringLiteral("DisplayName"), QString(QStringLiteral("Dorico ") + id.left(8))},
                            {QStringLiteral("DoricoMetadata"), pending.value(id)}});
        }
        series.append(QJsonObject{{QStringLiteral("DisplayName"), QStringLiteral("Dorico")},
                                  {QStringLiteral("Products"), products}});
    }
    document[QLatin1String("Series")] = series;
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

QByteArray FakeService::makeZip(const QMap<QString, QByteArray> &files)
{
    // The folder is deleted on return, so the archive has to be read into memory before that. It
    // is written beside "content", not inside it, and so cannot pack itself.
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString content = folder.filePath(QStringLiteral("content"));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = content + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(it.value()) != it.value().size())
            return {};
    }
    const QString zipPath = folder.filePath(QStringLiteral("archive.zip"));
    if (!compressFolderToZip(zipPath, content))
        return {};
    QFile zip(zipPath);
    return zip.open(QIODevice::ReadOnly) ? zip.readAll() : QByteArray();
}

void FakeService::useDemoDorico()
{
    const QJsonArray series =
        QJsonDocument::fromJson(catalogue().productsInfo).object().value(QLatin1String("Series")).toArray();
    const QJsonArray products = series.at(0).toObject().value(QLatin1String("Products")).toArray();
    static const char *groups[] = {"Strings", "Brass", "Woodwinds", "Keys", "Percussion", "Other"};
    QMap<QString, QByteArray> files;
    // At most six products of the first series are used, one per group name. A catalogue without
    // series gives no products, and the archive then holds only the common library file.
    for (qsizetype i = 0; i < std::min<qsizetype>(products.size(), 6); ++i) {
        const QJsonObject product = products.at(i).toObject();
        const QString name = product.value(QLatin1String("DisplayName")).toString();
        QJsonArray records;
        for (int part = 0; part < 2; ++part) {
            const QString id =
                QStringLiteral("xqj.demo.%1.%2").arg(i).arg(part ? QStringLiteral("solo") : QStringLiteral("ensemble"));
            // Product 2 gets "xqj.demo.2.ensemble" with priority 21 and "xqj.demo.2.solo" with
            // priority 22; the solo record is the low-resource one.
            records.append(QJsonObject{
                {QStringLiteral("Priority"), int(i) * 10 + part + 1},
                {QStringLiteral("EndPointName"),
                 QString(name + (part ? QStringLiteral(" Solo") : QStringLiteral(" Ensemble")))},
                {QStringLiteral("EndPointConfigID"), id},
                {QStringLiteral("InstrumentGroup"), QLatin1String(groups[i % 6])},
                {QStringLiteral("InstrumentInfo"), QString(QStringLiteral("Articulations and dynamics of ") + name)},
                {QStringLiteral("LowResource"), part == 1}});
            // The record's EndPointConfigID names both folders and stands in the XML, which links
            // the record to its configuration.
            files.insert(QStringLiteral("XQJ_Dorico_Resources/") + id + QStringLiteral("/EndpointConfigs/") + id
                             + QStringLiteral("/endpointconfig.xml"),
                         QByteArray("<endpointConfig><id>") + id.toUtf8() + QByteArray("</id></endpointConfig>\n"));
        }
        setDoricoMetadata(product.value(QLatin1String("Id")).toString(), records);
    }
    files.insert(QStringLiteral("XQJ_Dorico_Resources/xqj-dorico-common-resources/XQJ Demo.doricolib"),
                 QByteArray("demo library\n"));
    // If the archive cannot be made, makeZip() returns an empty array and the archive route
    // answers 404.
    setDoricoArchive(makeZip(files));
}

void registerDoricoRoutes(FakeService &service)
{
    FakeService *s = &service;
    s->server().route("GET", FakeService::doricoArchivePath(), [s](const Request &) {
        if (s->doricoArchive().isEmpty())
            return Response::error(404);
        Response response;
        // Keeps send() from applying Brotli to the archive, even for a client that accepts it.
        response.compressible = false;
        response.addHeader("Content-Type", "application/zip");
        response.body = s->doricoArchive();
        return response;
    });
}

} // namespace fakeservice
