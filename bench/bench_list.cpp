// Opening a list window of 100 000 rows: from the command to the first painted grid, against
// iterating the same query with a bare QSqlQuery (the floor); sorting the rows by a text
// column locally.  Targets: within 1.5x the floor; the sort under 0.3 s.
#include "BenchDb.h"
#include "core/DataSet.h"
#include "core/Prompter.h"
#include "forms/DBGrid.h"
#include "forms/QryBaseForm.h"
#include "forms/Windows.h"
#include "core/Session.h"
#include "core/Settings.h"

#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace kv;
using namespace kvbench;

namespace {

// Module code that ties the benchmark together: main inserts it into sys_ModList and sys_Authorize
// and registers the window factory under it, and both timed benchmarks open it with
// loadModuleForm, so all of these must use the same value.
constexpr int kModule = 399100;

// List form for the benchmark; main registers a factory that builds it for kModule.
class BenchList : public TqryBaseForm {
public:
    explicit BenchList(Session& s) : TqryBaseForm(s, kModule)
    {
        // Ten columns of bench_rows; the floor query selects the same ten after a leading BaseSn,
        // 11 values a row, so a column changed here must also change there.
        setQuery(QStringLiteral("A.Sid, A.Code, A.CDesc, A.Qty, A.Price, A.FDate, A.CrDate, A.IsSet, A.Type, A.Memo"),
                 QStringLiteral("bench_rows A"));
    }
};

// The prompter is declared first because members are built in declaration order, and the session
// is constructed with it.
struct Client {
    ScriptedPrompter prompter;
    Session session{db(), prompter};
    Client()
    {
        // The list window shows itself through the program's session.
        Session::setCurrent(&session);
        session.readIdentity();
        session.openStartupLists();
        loadSettings(session);
        // Admins is the same group name that main grants kModule to in sys_Authorize.
        session.SysLogUserCode = QStringLiteral("sys");
        session.SysLogGrpCode = QStringLiteral("Admins");
        session.canCopyGridData = true;
    }
};

Client& client()
{
    // Built on first call, after main has prepared the database and registered the window, rather
    // than during static initialisation.
    static Client c;
    return c;
}

void BM_OpenList_QSqlQueryFloor(benchmark::State& state)
{
    QSqlDatabase q = qtDb();
    for (auto _ : state) {
        QSqlQuery query(q);
        // Forward-only lets the driver skip caching rows it has already passed, which suits this
        // single pass.
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT ' ' as BaseSn, A.Sid, A.Code, A.CDesc, A.Qty, A.Price, A.FDate, A.CrDate, A.IsSet, A.Type, A.Memo "
                                  "FROM bench_rows A"));
        // Each of the 11 values of every row is read, so the floor pays for the fetch and the
        // value conversion, as the grid does.
        while (query.next())
            for (int c = 0; c < 11; ++c)
                benchmark::DoNotOptimize(query.value(c));
    }
}

void BM_OpenList_ToFirstPaint(benchmark::State& state)
{
    Session& s = client().session;
    size_t mem = 0;
    for (auto _ : state) {
        TqryBaseForm* w = loadModuleForm(s, kModule, false);
        // grab() renders the widget into a pixmap, so a paint happens even when the platform is
        // offscreen.
        benchmark::DoNotOptimize(w->grab()); // the first painted grid
        mem = w->BaseFormDataSet.memoryUsage();
        // Closing and running the deferred deletions is kept out of the timing but still done
        // every iteration, so windows do not pile up across iterations.
        state.PauseTiming();
        w->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // Computed once, when the first run of this benchmark reaches it.
    static const double raw = rawBytes();
    state.counters["dataset_MB"] = double(mem) / 1e6;
    state.counters["raw_MB"] = raw / 1e6;
}

void BM_SortList_ByText(benchmark::State& state)
{
    Session& s = client().session;
    // Opened once: each iteration sorts the same loaded rows, so only the sort is timed.
    TqryBaseForm* w = loadModuleForm(s, kModule, false);
    bool toggle = false;
    for (auto _ : state) {
        w->BaseFormGrid->sortByColumn(QStringLiteral("CDesc"), false);
        toggle = !toggle;
    }
    w->close();
}

class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    // The real time comes in the run's unit, so dividing by the unit multiplier gives seconds: 150
    // ms / 1000 = 0.15 s.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
};

} // namespace

BENCHMARK(BM_OpenList_QSqlQueryFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenList_ToFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SortList_ByText)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Called before QApplication is built, because the platform is chosen when QApplication is
    // constructed.
    offscreenByDefault();
    QApplication app(argc, argv);
    if (!serverNamed())
        return 2;
    prepareDatabase(true);
    // The module row names bench_rows as its table, so the loaded form can find its module.
    db().exec(QStringLiteral("insert into sys_ModList(ModCode, CDesc, ModType, TblName) values (?, '基准列表', true, 'bench_rows')"), {kModule});
    db().exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs) values ('Admins', ?, true)"), {kModule});
    WindowRegistry::instance().list(kModule, [](Session& s, int) { return new BenchList(s); });
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A name that never ran is inserted by operator[] as 0, so a filtered-out benchmark fails the
    // > 0 checks and its line is not printed.
    const double floor = reporter.seconds["BM_OpenList_QSqlQueryFloor"], open = reporter.seconds["BM_OpenList_ToFirstPaint"],
                 sort = reporter.seconds["BM_SortList_ByText"];
    if (floor > 0 && open > 0)
        std::printf("\nList window of 100000 rows to the first painted grid: %.1f ms, bare QSqlQuery %.1f ms: %.2fx the floor (target 1.5x)\n",
                    open * 1e3, floor * 1e3, open / floor);
    if (sort > 0)
        std::printf("Local sort of 100000 rows by a text column: %.1f ms (target 300 ms)\n", sort * 1e3);
    benchmark::Shutdown();
    return 0;
}
