#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

#include "base/archivehelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace fakeservice {

QByteArray FakeService::productsInfoBody()
{
    const QByteArray body = catalogue().productsInfo;
    if (doricoMetadata_.isEmpty())
        return body;
    QJsonObject document = QJsonDocument::fromJson(body).object();
    QJsonArray series = document.value(QLatin1String("Series")).toArray();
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
        QStringList ids = pending.keys();
        ids.sort();
        QJsonArray products;
        for (const QString &id : std::as_const(ids)) {
            products.append(QJsonObject{{QStringLiteral("Id"), id},
                                        {QStringLiteral("DisplayName"), QString(QStringLiteral("Dorico ") + id.left(8))},
                                        {QStringLiteral("DoricoMetadata"), pending.value(id)}});
        }
        series.append(QJsonObject{{QStringLiteral("DisplayName"), QStringLiteral("Dorico")}, {QStringLiteral("Products"), products}});
    }
    document[QLatin1String("Series")] = series;
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

QByteArray FakeService::makeZip(const QMap<QString, QByteArray> &files)
{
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

void registerDoricoRoutes(FakeService &service)
{
    FakeService *s = &service;
    s->server().route("GET", FakeService::doricoArchivePath(), [s](const Request &) {
        if (s->doricoArchive().isEmpty())
            return Response::error(404);
        Response response;
        response.compressible = false;
        response.addHeader("Content-Type", "application/zip");
        response.body = s->doricoArchive();
        return response;
    });
}

} // namespace fakeservice
