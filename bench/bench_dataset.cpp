// Loading a list into a DataSet, against iterating the same query with a bare QSqlQuery (the
// floor); writing back modified rows; sorting locally.  Prints the ratios the targets are
// stated in: load time within 1.5x the floor, memory within 2x the raw data.
#include "core/DataSet.h"
#include "core/Db.h"
#include "BenchDb.h"

#include <QtCore/QCoreApplication>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <map>

using namespace kv;
using namespace kvbench;

namespace {

void BM_Load_QSqlQueryFloor(benchmark::State& state)
{
    QSqlDatabase q = qtDb();
    for (auto _ : state) {
        QSqlQuery query(q);
        // Forward-only, so the query need not keep fetched rows for moving back, and the floor
        // reads the result the way a single pass through it must.
        query.setForwardOnly(true);
        query.exec(QString::fromLatin1(kList));
        int rows = 0;
        while (query.next()) {
            // Each of the 10 columns is read and kept from being optimised away, so the floor pays
            // for every value, as the DataSet load does.
            for (int c = 0; c < 10; ++c)
                benchmark::DoNotOptimize(query.value(c));
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
    // A fixed figure, the size of bench_rows, not a count taken from the loop.
    state.counters["rows"] = 100000;
}

void BM_Load_DataSet(benchmark::State& state)
{
    // Static, so the raw size is measured once however often the benchmark is run; memory_ratio is
    // the last load's usage over it, e.g. 30 MB over 15 MB gives 2.0.
    static const double raw = rawBytes();
    size_t mem = 0;
    for (auto _ : state) {
        DataSet ds;
        ds.open(db(), QString::fromLatin1(kList));
        mem = ds.memoryUsage();
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.counters["raw_MB"] = raw / 1e6;
    state.counters["dataset_MB"] = double(mem) / 1e6;
    state.counters["memory_ratio"] = double(mem) / raw;
}

// The data set is loaded once outside the timed loop; flipping between ascending and descending
// makes every iteration reorder all 100 000 rows instead of sorting rows already in order.
void BM_Sort_100k_ByText(benchmark::State& state)
{
    DataSet ds;
    ds.open(db(), QString::fromLatin1(kList));
    bool desc = false;
    for (auto _ : state) {
        ds.setSort(desc ? QStringLiteral("CDesc DESC") : QStringLiteral("CDesc"));
        desc = !desc;
    }
}

// Reopening and editing are paused, so only applyUpdates is timed; bump grows every iteration, so
// each Qty differs from its stored value and every row is written back.
void BM_ApplyUpdates_10k(benchmark::State& state)
{
    DataSet ds;
    double bump = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ds.open(db(), QStringLiteral("select * from bench_rows where Sid <= 10000 order by Sid"));
        const int qty = ds.findField(QStringLiteral("Qty"));
        bump += 1;
        for (ds.first(); !ds.eof(); ds.next())
            ds.setValue(qty, ds.value(qty).toDouble() + bump);
        ds.post();
        state.ResumeTiming();
        ds.applyUpdates(QStringLiteral("bench_rows"), QStringLiteral("Sid"));
    }
    state.counters["rows"] = 10000;
}

// Keeps the times so the ratio can be printed after the run.
class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> memoryRatio;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // The adjusted time is in the run's unit, so dividing by its multiplier gives seconds:
            // 120 ms becomes 0.12.
            seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto it = r.counters.find("memory_ratio");
            if (it != r.counters.end())
                memoryRatio[r.benchmark_name()] = it->second;
        }
    }
};

} // namespace

BENCHMARK(BM_Load_QSqlQueryFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load_DataSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Sort_100k_ByText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyUpdates_10k)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!serverNamed())
        return 2;
    prepareDatabase(false);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names carry the min_time suffix that MinTime(2.0) adds at registration; the ratio is
    // printed only when both runs were reported.
    auto floor = reporter.seconds.find("BM_Load_QSqlQueryFloor/min_time:2.000");
    auto load = reporter.seconds.find("BM_Load_DataSet/min_time:2.000");
    if (floor != reporter.seconds.end() && load != reporter.seconds.end()) {
        std::printf("\nDataSet load of 100000 rows x 10 columns: %.1f ms, bare QSqlQuery %.1f ms: %.2fx the floor (target 1.5x)\n",
                    load->second * 1e3, floor->second * 1e3, load->second / floor->second);
    }
    // One line for each run that reported a memory_ratio counter.
    for (const auto& [name, ratio] : reporter.memoryRatio)
        std::printf("DataSet memory: %.2fx the raw data (target 2x)\n", ratio);
    benchmark::Shutdown();
    return 0;
}
