// Short statements, the bulk of what a client sends: one round trip of Db::run against the bare
// libpq call that is its floor (apart, and taking turns), a keyed row, and a pipelined batch.  What Db adds around a
// statement (parameter binding, waiting for the answer, error checks) shows here, where the
// server's own work is smallest.
#include "core/Db.h"
#include "BenchDb.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <map>

using namespace kv;
using namespace kvbench;

namespace {

void BM_Select1_LibpqFloor(benchmark::State& state)
{
    PGconn* c = db().handle();
    int i = 0;
    for (auto _ : state) {
        const QByteArray v = QByteArray::number(++i);
        const char* values[] = {v.constData()};
        PGresult* r = PQexecParams(c, "select $1::integer", 1, nullptr, values, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(PQgetvalue(r, 0, 0));
        PQclear(r);
    }
}

void BM_Select1_Db(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(db().scalar(QStringLiteral("select ?::integer"), {++i}));
}

// The floor and Db take turns statement by statement, so that both meet the same load on a
// shared machine: the ratio holds where the times of separate runs wander.
void BM_Select1_DbOverFloor(benchmark::State& state)
{
    PGconn* c = db().handle();
    QElapsedTimer t;
    qint64 floorNs = 0, dbNs = 0, n = 0;
    for (auto _ : state) {
        const QByteArray v = QByteArray::number(++n);
        const char* values[] = {v.constData()};
        t.start();
        PGresult* r = PQexecParams(c, "select $1::integer", 1, nullptr, values, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(PQgetvalue(r, 0, 0));
        PQclear(r);
        floorNs += t.nsecsElapsed();
        t.start();
        benchmark::DoNotOptimize(db().scalar(QStringLiteral("select ?::integer"), {int(n)}));
        dbNs += t.nsecsElapsed();
    }
    state.counters["floor_us"] = double(floorNs) / 1e3 / double(n);
    state.counters["db_us"] = double(dbNs) / 1e3 / double(n);
    state.counters["ratio"] = double(dbNs) / double(floorNs);
}

void BM_KeyedRow_Db(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        i = i % 100000 + 1;
        Result r = db().run(QStringLiteral("select * from bench_rows where Sid = ?"), {i});
        benchmark::DoNotOptimize(r.rows());
    }
}

void BM_Batch_100Updates_Db(benchmark::State& state)
{
    std::vector<Db::Statement> batch;
    for (int i = 1; i <= 100; ++i)
        batch.push_back({QStringLiteral("update bench_rows set Type = Type where Sid = ?"), {i}});
    for (auto _ : state) {
        Transaction t(db());
        benchmark::DoNotOptimize(db().runBatch(batch).size());
        t.commit();
    }
}

class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> micros;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            micros[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e6;
    }
};

} // namespace

BENCHMARK(BM_Select1_LibpqFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Select1_Db)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Select1_DbOverFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_KeyedRow_Db)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Batch_100Updates_Db)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!serverNamed())
        return 2;
    prepareDatabase(false);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto floor = reporter.micros.find("BM_Select1_LibpqFloor/min_time:2.000");
    auto mine = reporter.micros.find("BM_Select1_Db/min_time:2.000");
    if (floor != reporter.micros.end() && mine != reporter.micros.end())
        std::printf("\nOne short statement: Db %.1f us, bare libpq %.1f us: %.2fx the floor\n", mine->second, floor->second,
                    mine->second / floor->second);
    benchmark::Shutdown();
    return 0;
}
