// The whole catalogue load (both replies parsed, records built, states evaluated, views
// notified) against parsing the same bytes with QJsonDocument alone, at 500, 5,000 and
// 60,000 products; the table at the end gives the ratio and the time per product at each
// size (the goal: at most 2x the bare parse, and a time per product that does not grow).
//   build/bench/bench_catalogue [--benchmark_repetitions=N ...]
// (the test double's catalogue generator makes the replies; the 60,000 one takes a while).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMap>

#include <cstdio>

#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "platform/memory.h"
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
    state.counters["products/s"] = benchmark::Counter(double(data.productCount),
                                                      benchmark::Counter::kIsIterationInvariantRate);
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

// The two side by side at each size, so that they meet the same load of the machine.
BENCHMARK(BM_BareJsonParse)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeLoad)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareJsonParse)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeLoad)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareJsonParse)->Arg(60000)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WholeLoad)->Arg(60000)->Unit(benchmark::kMillisecond)->MinTime(3);

namespace {

// The console's lines, and at the end the ratio of the whole load to the bare parse per size.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median"))
                continue;
            const QString name = QString::fromStdString(run.run_name.function_name);
            const int products = QString::fromStdString(run.run_name.args).toInt();
            const double ms = run.GetAdjustedRealTime();
            Figures &f = m_figures[QString::fromStdString(run.run_name.args).toInt()];
            f.products = int(run.counters.count("products") ? double(run.counters.at("products")) : products);
            (name.contains(QLatin1String("Bare")) ? f.bare : f.load) = ms;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nwhole load / bare QJsonDocument parse of the same replies:\n");
        for (auto it = m_figures.cbegin(); it != m_figures.cend(); ++it) {
            const Figures &f = *it;
            if (f.bare <= 0 || f.load <= 0)
                continue;
            std::printf("  %6d products: load %8.1f ms, bare parse %8.1f ms, ratio %.2f, %.1f us per product\n",
                        f.products, f.load, f.bare, f.load / f.bare, 1000 * f.load / f.products);
        }
    }

private:
    struct Figures
    {
        int products = 0;
        double bare = 0;
        double load = 0;
    };
    QMap<int, Figures> m_figures;
};

} // namespace

int main(int argc, char **argv)
{
    // The allocator set up as the program's main does: the load's threads share its heaps.
    platform::shareFewHeaps();
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("XQJ"));
    app.setApplicationName(QStringLiteral("Orvane Raduziver"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
