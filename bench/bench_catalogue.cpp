// The whole catalogue load (both replies parsed, records built, states evaluated, views
// notified) against parsing the same bytes with QJsonDocument alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMap>

#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "tests/support/fakeservice/cataloguedata.h"

namespace {

const fakeservice::CatalogueData &catalogueOf(int products)
{
    static QMap<int, fakeservice::CatalogueData> cache;
    auto it = cache.find(products);
    if (it == cache.end())
        it = cache.insert(products, fakeservice::generateCatalogue(6, products, false));
    return *it;
}

void setCounters(benchmark::State &state, const fakeservice::CatalogueData &data)
{
    state.counters["products"] = data.productCount;
    state.counters["bytes"] = double(data.productsInfo.size() + data.userLicenses.size());
    state.counters["products/s"] =
        benchmark::Counter(double(data.productCount), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareJsonParse(benchmark::State &state)
{
    const fakeservice::CatalogueData &data = catalogueOf(int(state.range(0)));
    for (auto _ : state) {
        QJsonDocument info = QJsonDocument::fromJson(data.productsInfo);
        QJsonDocument licenses = QJsonDocument::fromJson(data.userLicenses);
        benchmark::DoNotOptimize(info);
        benchmark::DoNotOptimize(licenses);
    }
    setCounters(state, data);
}

void BM_WholeLoad(benchmark::State &state)
{
    const fakeservice::CatalogueData &data = catalogueOf(int(state.range(0)));
    qint64 rowsSeen = 0, viewUpdates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *model = new ProductModel(nullptr);
        // A view's part: rows inserted and the grid's rebuild request.
        QObject::connect(model->products(), &QAbstractItemModel::rowsInserted, model,
                         [&](const QModelIndex &, int first, int last) { rowsSeen += last - first + 1; });
        QObject::connect(model, &ProductModel::updateProductView, model, [&] { ++viewUpdates; });
        state.ResumeTiming();

        model->loadProducts();
        const bool ok = model->parseLicenseData(data.userLicenses) && model->parseProductData(data.productsInfo);
        if (!ok || !model->modelReady() || model->modelLoading())
            state.SkipWithError("the load did not end ready");

        state.PauseTiming();
        delete model;
        state.ResumeTiming();
    }
    setCounters(state, data);
    state.counters["rows/load"] = double(rowsSeen) / double(state.iterations());
    state.counters["view updates/load"] = double(viewUpdates) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_BareJsonParse)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeLoad)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("XQJ"));
    app.setApplicationName(QStringLiteral("Orvane Raduziver"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
