// A document of 2 000 item rows in its edit window: loading it (header, items, grid model and
// controls; and once more to the painted grid), inserting a row at the top (every row
// renumbered) and saving, and saving after a change to every row.  Each against its floor,
// the same SQL run bare:
//   load          the header and item queries iterated with a bare QSqlQuery;
//   insert, save  the statements the save writes (2 000 renumbered rows, the new row, the
//                 header, the event-log row) pipelined through libpq in one transaction, on a
//                 twin document;
//   change, save  likewise, 2 000 changed rows.
// Target: within 1.5x the floor.  The window's work around those statements (its checks, the
// reload after saving, the access lock) is inside the measured time.  The registry's limit of
// 999 rows is lifted for the window, which could not hold the document otherwise.
#include "BenchDb.h"
#include "core/DataSet.h"
#include "core/Prompter.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "forms/DBGrid.h"
#include "forms/ItemGrid.h"
#include "engine/ItemRows.h"
#include "forms/ModuleKit.h"
#include "security/Rights.h"
#include "shell/Logon.h"

#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

using namespace kv;
using namespace kvbench;

namespace {

constexpr int kModule = 399210;
constexpr int kRows = 2000;

class BenchDocE : public TEditBaseForm {
public:
    BenchDocE(Session& s, int code) : TEditBaseForm(s, code)
    {
        header().field(u"CusCode"_s, u"客户："_s).at(0, 0).field(u"LocCode"_s, u"地点："_s).at(0, 1).field(u"FDate"_s, u"日期："_s).at(1, 0);
        items()
            .column(u"Sn"_s, u"序号"_s, 40)
            .readOnly()
            .column(u"ItemCode"_s, u"物料编码"_s)
            .column(u"mfSerID"_s, u"物料"_s, Lookup::items())
            .column(u"Qty"_s, u"数量"_s)
            .column(u"Price"_s, u"单价"_s)
            .column(u"Amt"_s, u"金额"_s)
            .column(u"FDate"_s, u"交期"_s)
            .column(u"Note"_s, u"备注"_s);
    }
};

struct Client {
    ScriptedPrompter prompter;
    Session session{db(), prompter};
    BenchDocE* window = nullptr;
    int sid = 0;      // the window's document
    int floorSid = 0; // its twin, for the bare statements
    Client()
    {
        session.readIdentity();
        session.openStartupLists();
        loadSettings(session);
        session.SysLogUserCode = QStringLiteral("sys");
        session.SysLogGrpCode = QStringLiteral("Admins");
        session.PCName = QStringLiteral("bench");
        session.settings.qryRepeatCount = 0;
        buildRightsFragments(session);
        buildLookupStatements(session);
        sid = db().scalar(QStringLiteral("select min(Sid) from B_Doc")).toInt();
        floorSid = db().scalar(QStringLiteral("select max(Sid) from B_Doc")).toInt();
        window = new BenchDocE(session, kModule);
        window->BaseDocSid = sid;
        runCommand(session, [&] { window->FormShow(); });
        // The window's own size, its grid laid out in it.
        window->resize(1000, 700);
        window->layout()->activate();
        // The registry allows 999 rows at most; the measured document has more.
        window->ItemMaxCount = 10 * kRows;
        check("open");
    }
    void check(const char* what)
    {
        if (!prompter.texts().isEmpty())
            std::fprintf(stderr, "%s: %s\n", what, prompter.texts().join(QStringLiteral(" | ")).toLocal8Bit().constData());
        prompter.clear();
    }
    void modify()
    {
        runCommand(session, [&] { window->EditModifyClick(); });
        check("modify");
    }
    void save()
    {
        runCommand(session, [&] { window->EditSaveClick(); });
        check("save");
    }
    void cancel()
    {
        prompter.answer(Answer::Yes);
        runCommand(session, [&] { window->EditCancelClick(); });
        prompter.clear();
    }
    // Both documents back to their 2 000 rows numbered 1…2 000.
    void resetRows()
    {
        db().exec(QStringLiteral("delete from B_DocItem where ItemCode like 'W%' or ItemCode like 'F%'"));
        db().exec(QStringLiteral("update B_DocItem A set Sn = B.n from (select Sid, row_number() over (partition by Mid order by Sn) as n "
                                 "from B_DocItem) B where A.Sid = B.Sid"));
    }
};

Client& client()
{
    static Client c;
    return c;
}

Db::Statement headerStatement(int sid)
{
    return {QStringLiteral("update B_Doc set docStatus = ?, CrBy = ?, CrDate = korvane_now(), docHis = ? where Sid = ? "
                           "and date_trunc('milliseconds', CrDate) is not distinct from CrDate"),
            {1, QStringLiteral("sys"), QStringLiteral("history"), sid}};
}

Db::Statement eventLogStatement(int sid)
{
    return {QStringLiteral("insert into Sys_EventLog(UserCode,LogDateTime,PCName,ModCode,EvtCode,RefMid,RefNo,CDesc) "
                           "values (?, korvane_now(), ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("sys"), QStringLiteral("bench"), kModule, QStringLiteral("Chg"), sid, QStringLiteral("BD-00001"),
             QStringLiteral("BD-00001")}};
}

void prepare()
{
    prepareDatabase(true, false);
    Db& d = db();
    d.exec(QStringLiteral("create table B_Doc(Sid integer generated by default as identity primary key, docNum varchar(30), "
                          "docStatus smallint not null default 1, docHis text, CrBy varchar(30), CrDate timestamp(3), ChkBy varchar(30), "
                          "ChkDate timestamp(3), AppBy varchar(30), AppDate timestamp(3), ExpiryDate timestamp(3), CusCode citext, "
                          "LocCode citext, FDate date)"));
    d.exec(QStringLiteral("create table B_DocItem(Sid integer generated by default as identity primary key, Mid integer not null default 0, "
                          "Sn smallint, ItemCode varchar(20), mfSerID integer, Qty numeric(18,6), Price numeric(18,6), Amt numeric(18,6), "
                          "FDate date, Note varchar(50))"));
    d.exec(QStringLiteral("create index on B_DocItem(Mid, Sn)"));
    d.exec(QStringLiteral("insert into Mf_Loc(LocCode, CDesc) values ('W01', '一号仓')"));
    d.exec(QStringLiteral("insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg, Del, Prn) values ('sys', 'W01', true, true, true, true, true)"));
    d.exec(QStringLiteral("insert into Mf_ItemMast(SerCode, CDesc) select 'M' || lpad(i::text, 6, '0'), '物料' || i from generate_series(1, ?) i"),
           {kRows});
    d.exec(QStringLiteral("insert into sys_ModList(ModCode, CDesc, GrpCode, TblName, ItemTblName, ItemMaxCount, KeyFldName, KeyFldCDesc, "
                          "ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName, locFldName) values "
                          "(?, '基准单据', '3', 'B_Doc', 'B_DocItem', 999, 'docNum', '编号', 'ItemCode', '物料编码', true, 'docNum', 'FDate', 'LocCode')"),
           {kModule});
    d.exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, Prc) values ('Admins', ?, true, true, true, true, true, true)"),
           {kModule});
    d.exec(QStringLiteral("insert into sys_docNum(ModCode, CDesc, DocNumStr, snLen, needApp) values (?, '基准', 'BD-:SN', 5, true)"), {kModule});
    // The window's document and its twin for the bare statements.
    for (const char* number : {"BD-00001", "BD-00002"}) {
        const int sid = d.scalar(QStringLiteral("insert into B_Doc(docNum, CusCode, LocCode, FDate, CrDate) values (?, 'C01', 'W01', "
                                                "'2026-01-05', korvane_now()) returning Sid"),
                                 {QString::fromLatin1(number)})
                            .toInt();
        d.exec(QStringLiteral("insert into B_DocItem(Mid, Sn, ItemCode, mfSerID, Qty, Price, Amt, FDate, Note) "
                              "select ?, i, 'M' || lpad(i::text, 6, '0'), i, i % 50 + 1, 1.25, (i % 50 + 1) * 1.25, date '2026-02-01' + i % 90, "
                              "'第' || i || '行' from generate_series(1, ?) i"),
               {sid, kRows});
    }
    d.exec(QStringLiteral("analyze"));
    WindowRegistry::instance().edit(kModule, [](Session& s, int c) -> TEditBaseForm* { return new BenchDocE(s, c); });
}

// Each comparison runs the floor and the window's operation alternately in the same
// iterations (the order swapped every time), so both meet the same load of a shared machine;
// the reported time is the window's, the floor and the ratio are counters.
struct Pair {
    benchmark::State& state;
    double window = 0, floor = 0;
    int n = 0;
    template <class F>
    static double seconds(F&& f)
    {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    template <class W, class F>
    void run(W&& windowOp, F&& floorOp)
    {
        double w = 0, f = 0;
        if (n++ % 2 == 0) {
            f = seconds(floorOp);
            w = seconds(windowOp);
        } else {
            w = seconds(windowOp);
            f = seconds(floorOp);
        }
        window += w;
        floor += f;
        state.SetIterationTime(w);
    }
    ~Pair()
    {
        state.counters["floor_ms"] = benchmark::Counter(floor * 1e3 / std::max(1, n));
        state.counters["ratio"] = benchmark::Counter(floor > 0 ? window / floor : 0);
    }
};

// ---------------------------------------------------------------- load

// The header and item queries iterated with a bare QSqlQuery.
void loadFloor(int sid)
{
    QSqlDatabase q = qtDb();
    QSqlQuery head(q);
    head.setForwardOnly(true);
    head.prepare(QStringLiteral("select * from B_Doc where Sid = ?"));
    head.addBindValue(sid);
    head.exec();
    while (head.next())
        for (int c = 0; c < 14; ++c)
            benchmark::DoNotOptimize(head.value(c));
    QSqlQuery items(q);
    items.setForwardOnly(true);
    items.prepare(QStringLiteral("select * from B_DocItem where Mid = ? order by Sn"));
    items.addBindValue(sid);
    items.exec();
    int rows = 0;
    while (items.next()) {
        for (int c = 0; c < 10; ++c)
            benchmark::DoNotOptimize(items.value(c));
        ++rows;
    }
    benchmark::DoNotOptimize(rows);
}

// The document shown again in its window (as Prior, Next and every later open do): header,
// items, grid model, controls; with `painted` to the painted item grid.
void BM_Load(benchmark::State& state, bool painted)
{
    Client& c = client();
    Pair pair{state};
    for (auto _ : state)
        pair.run(
            [&] {
                runCommand(c.session, [&] { c.window->FormShow(); });
                if (painted)
                    benchmark::DoNotOptimize(c.window->BaseEditItemGrid->grab());
            },
            [&] { loadFloor(c.sid); });
    c.check("load");
    state.counters["rows"] = c.window->BaseEditItemDataSet.recordCount();
}

// ---------------------------------------------------------------- insert at the top and save

// The statements of the save: the renumbered rows (the data set compares each changed column
// with its loaded value), the new row, the header's stamps and history, the event-log row.
std::vector<Db::Statement> insertAtTopStatements(int sid, int serial)
{
    std::vector<Db::Statement> batch;
    Result rows = db().run(QStringLiteral("select Sid, Sn from B_DocItem where Mid = ? order by Sn"), {sid});
    for (int r = 0; r < rows.rows(); ++r)
        batch.push_back({QStringLiteral("update B_DocItem set Sn = ? where Sid = ? and Sn is not distinct from ?"),
                         {rows.value(r, 1).toInt() + 1, rows.value(r, 0), rows.value(r, 1)}});
    batch.push_back({QStringLiteral("insert into B_DocItem(Mid, Sn, ItemCode, Qty) values (?, 1, ?, 1) returning Sid"),
                     {sid, QStringLiteral("F%1").arg(serial)}});
    batch.push_back(headerStatement(sid));
    batch.push_back(eventLogStatement(sid));
    return batch;
}

void runBare(const std::vector<Db::Statement>& batch)
{
    db().begin();
    db().runBatch(batch);
    db().commit();
}

void BM_InsertAtTopAndSave(benchmark::State& state)
{
    Client& c = client();
    DataSet& ds = c.window->BaseEditItemDataSet;
    Pair pair{state};
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto batch = insertAtTopStatements(c.floorSid, ++serial);
        runCommand(c.session, [&] { c.window->FormShow(); });
        c.modify();
        ds.first();
        state.ResumeTiming();
        pair.run(
            [&] {
                runCommand(c.session, [&] {
                    c.window->itemGrid()->insertRow();
                    ds[QStringLiteral("ItemCode")] = QStringLiteral("W%1").arg(serial);
                    ds[QStringLiteral("Qty")] = 1;
                });
                c.save();
            },
            [&] { runBare(batch); });
    }
    state.counters["rows"] = ds.recordCount();
    c.resetRows();
}

// The renumbering alone, in memory: a row inserted before the first of 2 000.
void BM_InsertAtTop_Renumber(benchmark::State& state)
{
    Client& c = client();
    DataSet& ds = c.window->BaseEditItemDataSet;
    runCommand(c.session, [&] { c.window->FormShow(); });
    c.modify();
    for (auto _ : state) {
        ds.first();
        runCommand(c.session, [&] { c.window->itemGrid()->insertRow(); });
        state.PauseTiming();
        runCommand(c.session, [&] {
            ds.cancel(); // renumbers back
            ds.cancelUpdates();
        });
        state.ResumeTiming();
    }
    c.check("renumber");
    c.cancel();
}

// ---------------------------------------------------------------- change every row and save

std::vector<Db::Statement> changeEveryRowStatements(int sid, double bump)
{
    std::vector<Db::Statement> batch;
    Result rows = db().run(QStringLiteral("select Sid, Qty from B_DocItem where Mid = ? order by Sn"), {sid});
    for (int r = 0; r < rows.rows(); ++r) {
        const QVariant was = rows.value(r, 1);
        batch.push_back({QStringLiteral("update B_DocItem set Qty = ? where Sid = ? and (case when Qty is null then ?::float8 is null else "
                                        "abs(Qty::float8 - ?::float8) <= 1e-9 * greatest(1, abs(Qty::float8)) end)"),
                         {was.toDouble() + bump, rows.value(r, 0), was, was}});
    }
    batch.push_back(headerStatement(sid));
    batch.push_back(eventLogStatement(sid));
    return batch;
}

void changeEveryRow(Client& c, double bump)
{
    DataSet& ds = c.window->BaseEditItemDataSet;
    const int qty = ds.findField(QStringLiteral("Qty"));
    runCommand(c.session, [&] {
        for (ds.first(); !ds.eof(); ds.next())
            ds.setValue(qty, ds.value(qty).toDouble() + bump);
        ds.post();
    });
}

void BM_ChangeEveryRowAndSave(benchmark::State& state)
{
    Client& c = client();
    Pair pair{state};
    double bump = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bump += 1;
        const auto batch = changeEveryRowStatements(c.floorSid, bump);
        runCommand(c.session, [&] { c.window->FormShow(); });
        c.modify();
        changeEveryRow(c, bump);
        state.ResumeTiming();
        pair.run([&] { c.save(); }, [&] { runBare(batch); });
    }
    state.counters["rows"] = c.window->BaseEditItemDataSet.recordCount();
}

// The 2 000 edits themselves (each row posted through its check), in memory.
void BM_ChangeEveryRow_Edits(benchmark::State& state)
{
    Client& c = client();
    runCommand(c.session, [&] { c.window->FormShow(); });
    c.modify();
    double bump = 0;
    for (auto _ : state)
        changeEveryRow(c, bump += 1);
    c.check("edits");
    c.cancel();
}

class Reporter : public benchmark::ConsoleReporter {
public:
    struct Figure {
        double seconds = 0, floorMs = 0, ratio = 0;
    };
    std::map<std::string, Figure> medians; // by benchmark and argument name
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.aggregate_name != "median")
                continue;
            Figure f;
            f.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (auto it = r.counters.find("floor_ms"); it != r.counters.end())
                f.floorMs = it->second;
            if (auto it = r.counters.find("ratio"); it != r.counters.end())
                f.ratio = it->second;
            medians[r.run_name.function_name + (r.run_name.args.empty() ? std::string() : "/" + r.run_name.args)] = f;
        }
    }
};

} // namespace

// Medians of five repetitions: the machine is shared, single runs wander.
BENCHMARK_CAPTURE(BM_Load, ToTheModel, false)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Load, ToThePaintedGrid, true)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_InsertAtTopAndSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_InsertAtTop_Renumber)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ChangeEveryRowAndSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ChangeEveryRow_Edits)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    if (!serverNamed())
        return 2;
    prepare();
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& m = reporter.medians;
    auto line = [&](const char* what, const char* name) {
        const auto& f = m[name];
        if (f.seconds > 0)
            std::printf("%s: %.1f ms, the same SQL bare %.1f ms: %.2fx the floor (target 1.5x)\n", what, f.seconds * 1e3, f.floorMs, f.ratio);
    };
    std::printf("\n");
    line("Load of a document with 2000 item rows into the edit window", "BM_Load/ToTheModel");
    line("The same, to the painted item grid", "BM_Load/ToThePaintedGrid");
    line("A row inserted at the top of 2000 (all renumbered) and saved", "BM_InsertAtTopAndSave");
    line("Every one of 2000 rows changed, saved", "BM_ChangeEveryRowAndSave");
    if (m["BM_InsertAtTop_Renumber"].seconds > 0)
        std::printf("Renumbering 2000 rows for a row inserted at the top, in memory: %.1f ms\n", m["BM_InsertAtTop_Renumber"].seconds * 1e3);
    if (m["BM_ChangeEveryRow_Edits"].seconds > 0)
        std::printf("Changing every one of 2000 rows in the window (each row checked as it posts): %.1f ms\n",
                    m["BM_ChangeEveryRow_Edits"].seconds * 1e3);
    benchmark::Shutdown();
    return 0;
}
