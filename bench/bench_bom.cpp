// Bills of materials and the requirement run against their floors, each written by hand as one
// statement:
//   - the snapshot builder (BuildBomSnapshot) of a ten-level bill of about 20 000 component
//     occurrences against one WITH RECURSIVE statement that explodes the same rows with the
//     same names into a table of the connection;
//   - the requirement run (RunJobMrp) of 999 queued job rows over about 2 000 000 requirement
//     rows against one INSERT … SELECT … GROUP BY of the same rows (after the one insert of the
//     grouped run rows they hang on), and how the run grows from a quarter of the queue to all
//     of it (the fitted exponent).
//
// `--size=small` (or KORVANE_BENCH_SIZE=small) runs a tenth of the rows.
#include "BenchDb.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Prompter.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "engine/Bom.h"
#include "engine/JobMrp.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kv;
using namespace kvbench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kLevels = 10;
int gLeaves = 18;        // leaf rows of each bill of the deep structure (with its 2 sub-assembly rows)
int gMrpRows = 64;       // rows of each bill of the requirement run's products (2 sub-assembly rows)
constexpr int kMrpLevels = 5;
constexpr int kProducts = 10;
constexpr int kQueue = 999;
int gDeepBom = 0;

struct Client {
    ScriptedPrompter prompter;
    Session session{db(), prompter};
    Client()
    {
        Session::setCurrent(&session);
        session.readIdentity();
        loadSettings(session);
        session.SysLogUserCode = u"sys"_s;
        session.SysLogGrpCode = u"Admins"_s;
        session.settings.MaxBomLevel = kLevels + 2;
        prompter.defaultAnswer = Answer::Yes;
    }
};
Client& client()
{
    static Client c;
    return c;
}

double ms(qint64 ns) { return double(ns) / 1e6; }

// A chain of approved bills: `prefix`0 … `prefix`(levels-1), each with 2 rows of the next
// sub-assembly (none at the last) and `leaves` rows of bought items, the tops being
// `tops` products over the same chain.  Returns the Sid of the first top bill.
int chain(const QString& prefix, int levels, int leaves, int tops)
{
    Db& d = db();
    // Items: the sub-assemblies 1 … levels-1, the tops, and the leaves per level.
    d.exec(u"insert into Mf_ItemMast(SerCode, CDesc, Type, EngUomRate) select ? || 'S' || i, '半成品' || i, 1, 1 from generate_series(1, ?) i"_s,
           {prefix, levels - 1});
    d.exec(u"insert into Mf_ItemMast(SerCode, CDesc, Type, EngUomRate) select ? || 'P' || i, '产品' || i, 0, 1 from generate_series(1, ?) i"_s,
           {prefix, tops});
    d.exec(u"insert into Mf_ItemMast(SerCode, CDesc, Type, EngUomRate) select ? || 'L' || l || '-' || i, '物料' || i, 2, 1 "
           "from generate_series(0, ?) l, generate_series(1, ?) i"_s,
           {prefix, levels - 1, leaves});
    // The bills: one per sub-assembly, one per top.
    d.exec(u"insert into Mf_BomMain(mfSerID, MainVersion, Version, ExeDate, docNum, docStatus, CrDate) "
           "select M.Sid, 'A', 0, '2026-01-01', 'BM' || M.SerCode, 7, '2026-01-01' from Mf_ItemMast M "
           "where M.SerCode ~ ('^' || ? || '[SP][0-9]+$')"_s,
           {prefix});
    // Level of each bill: a top is 0, sub-assembly i is i.
    const QString level = u"case when substr(M.SerCode, length(?) + 1, 1) = 'P' then 0 else substr(M.SerCode, length(?) + 2)::int end"_s;
    d.exec(u"insert into MF_BomItem(Mid, Sn, mfSerID, Qty, Wastage) "
           "select B.Sid, s, (select Sid from Mf_ItemMast where SerCode = ? || 'S' || ("_s + level + u" + 1)), 1.5, 0.02 "
           "from Mf_BomMain B join Mf_ItemMast M on M.Sid = B.mfSerID cross join generate_series(1, 2) s "
           "where M.SerCode ~ ('^' || ? || '[SP][0-9]+$') and "_s + level + u" < ? - 1"_s,
           {prefix, prefix, prefix, prefix, prefix, prefix, levels});
    d.exec(u"insert into MF_BomItem(Mid, Sn, mfSerID, Qty, Wastage) "
           "select B.Sid, 2 + i, L.Sid, 0.25 * i, 0.01 from Mf_BomMain B join Mf_ItemMast M on M.Sid = B.mfSerID "
           "cross join generate_series(1, ?) i join Mf_ItemMast L on L.SerCode = ? || 'L' || ("_s + level + u") || '-' || i "
           "where M.SerCode ~ ('^' || ? || '[SP][0-9]+$')"_s,
           {leaves, prefix, prefix, prefix, prefix});
    d.exec(u"analyze"_s);
    return d.scalar(u"select B.Sid from Mf_BomMain B join Mf_ItemMast M on M.Sid = B.mfSerID where M.SerCode = ? || 'P1'"_s, {prefix}).toInt();
}

// ------------------------------------------------------------------ the snapshot

// The floor: the whole explosion with the builder's names in one statement.
const char* kSnapFloor =
    "create temp table bench_snap as "
    "with recursive T as ("
    " select B.Sid as Mid, lpad(I.Sn::text, 3, '0') as Sn, I.mfSerID as Item, I.Qty as orgQty, coalesce(I.Wastage, 0) as orgWastage,"
    "  I.Qty::numeric as sumQty, coalesce(I.Wastage, 0)::numeric as sumWastage, 0 as BomLevel, I.requireType, I.Vendor, I.Remark,"
    "  B.docNum as curBomDocNum, B.Sid as curBomSid, '0'::text as ParentSn"
    " from MF_BomItem I join Mf_BomMain B on B.Sid = I.Mid where I.Mid = $1"
    " union all"
    " select T.Mid, T.Sn || '-' || lpad(I.Sn::text, 3, '0'), I.mfSerID, I.Qty, coalesce(I.Wastage, 0), T.sumQty * I.Qty,"
    "  (T.sumWastage + 1) * (coalesce(I.Wastage, 0) + 1) - 1, T.BomLevel + 1, I.requireType, I.Vendor, I.Remark, V.docNum, V.Sid, T.Sn"
    " from T join Mf_v_BomForItem V on V.mfSerID = T.Item join MF_BomItem I on I.Mid = V.Sid where T.BomLevel < $2 - 1)"
    " select T.*, H.mfSerID is not null as hasSubBom, M.SerCode as ItemCode, M.CDesc as qryItemName, M.Model, M.Spec, K.CDesc as Color,"
    "  coalesce(U.CDesc, M.EngUom::text) as Uom, C.CDesc as ClassName, N.CDesc as VendorName, R.msgText as TypeName"
    " from T left join (select distinct mfSerID from Mf_v_BomForItem) H on H.mfSerID = T.Item"
    " left join Mf_ItemMast M on M.Sid = T.Item left join Mf_Color K on K.ColCode = M.Color"
    " left join Mf_Uom U on U.UomCode = M.EngUom left join MF_ItemClass C on C.SerCode = M.mfClass"
    " left join Mf_Unit N on N.UnitCode = T.Vendor left join sys_Msg R on R.Class = 'mfRequireType' and R.Code = T.requireType";

struct Pair {
    double ours = 0, floor = 0;
    int rows = 0, floorRows = 0;
};

Pair snapshot(bool save, int runs)
{
    Session& s = client().session;
    Db& d = db();
    std::vector<double> o, f;
    Pair p;
    QElapsedTimer t;
    const QByteArray bom = QByteArray::number(gDeepBom), levels = QByteArray::number(kLevels + 2);
    for (int i = 0; i < runs; ++i) {
        d.exec(u"drop table if exists pg_temp.bench_snap"_s);
        t.start();
        {
            const char* values[] = {bom.constData(), levels.constData()};
            PGresult* r = PQexecParams(d.handle(), kSnapFloor, 2, nullptr, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                std::fprintf(stderr, "snapshot floor: %s\n", PQresultErrorMessage(r));
            PQclear(r);
            if (save) {
                // Storing them: the old rows out, the new in, in one transaction.
                Transaction tx(d);
                d.exec(u"delete from MF_BomItemSnap where Mid = ?"_s, {-gDeepBom});
                d.exec(u"insert into MF_BomItemSnap(Mid, Sn, ItemMfSerID, ItemCode, orgQty, orgWastage, sumQty, sumWastage, BomLevel, "
                       "RequireType, Vendor, Remark, curBomDocNum, curBomSid, ParentSn, hasSubBom, qryItemName) "
                       "select -Mid, Sn, Item, ItemCode, orgQty, orgWastage, sumQty, sumWastage, BomLevel, requireType, Vendor, Remark, "
                       "curBomDocNum, curBomSid, ParentSn, hasSubBom, qryItemName from bench_snap"_s);
                tx.commit();
            }
        }
        f.push_back(ms(t.nsecsElapsed()));
        t.start();
        BuildBomSnapshot(s, gDeepBom, save);
        o.push_back(ms(t.nsecsElapsed()));
    }
    p.rows = d.scalar(u"select count(*) from "_s + QString::fromLatin1(kBomSnapWork)).toInt();
    p.floorRows = d.scalar(u"select count(*) from bench_snap"_s).toInt();
    // The same rows, not only as many.
    const int differ = d.scalar(u"select count(*) from (select Sn, Item, sumQty, sumWastage, BomLevel, ParentSn, hasSubBom from bench_snap "
                                "except select Sn, ItemMfSerID, sumQty, sumWastage, BomLevel, ParentSn, hasSubBom from "_s
                                + QString::fromLatin1(kBomSnapWork) + u") X"_s)
                           .toInt();
    if (differ || p.rows != p.floorRows)
        std::fprintf(stderr, "the snapshot has %d rows, the floor %d, %d of them differ\n", p.rows, p.floorRows, differ);
    d.exec(u"delete from MF_BomItemSnap where Mid = ?"_s, {-gDeepBom});
    p.ours = median(o);
    p.floor = median(f);
    return p;
}

// ------------------------------------------------------------------ the requirement run

// 999 approved jobs, one product row each, over the products of the run's chain.
void prepareJobs()
{
    Db& d = db();
    d.exec(u"insert into Pln_JobMain(docNum, docStatus, FDate, jobType) select 'J' || lpad(i::text, 4, '0'), 7, '2026-04-10', 0 "
           "from generate_series(1, ?) i"_s,
           {kQueue});
    d.exec(u"insert into Pln_JobItem(Mid, Sn, mfSerID, Qty) select J.Sid, 1, M.Sid, 1 + J.Sid % 7 from Pln_JobMain J "
           "join Mf_ItemMast M on M.SerCode = 'RP' || (1 + J.Sid % ?)"_s,
           {kProducts});
    d.exec(u"analyze"_s);
}

// The queue: the first `rows` jobs in full, each with its product's bill.
void queue(int rows)
{
    Db& d = db();
    d.exec(u"truncate Pln_JobMrpResult, Pln_JobMrp"_s);
    d.exec(u"delete from Pln_JobToBeMrp"_s);
    d.exec(u"insert into Pln_JobToBeMrp(PlnJob, mfSerID, mfBom, Qty) select J.docNum, I.mfSerID, B.docNum, I.Qty from Pln_JobMain J "
           "join Pln_JobItem I on I.Mid = J.Sid join Mf_BomMain B on B.mfSerID = I.mfSerID where J.Sid <= ? order by J.Sid"_s,
           {rows});
    d.exec(u"analyze Pln_JobToBeMrp"_s);
}

// The floor: the grouped run rows, then every requirement in one insert of the queue's groups
// times their snapshots, with the products at level 0.
const char* kRunFloorHead =
    "insert into Pln_JobMrp(Sid, Sn, PlnJob, mfSerID, mfBom, Qty, MrpDateTime) "
    "select max(Sid), lpad((row_number() over (order by PlnJob, mfSerID, mfBom))::text, 3, '0'), PlnJob, mfSerID, mfBom, sum(Qty), "
    "localtimestamp from Pln_JobToBeMrp group by PlnJob, mfSerID, mfBom";
const char* kRunFloor =
    "insert into Pln_JobMrpResult(Mid, Sn, ItemMfSerID, Qty, RequireType, ParentSn, BomLevel) "
    "select Q.Mid, Q.Sn || '-' || S.Sn, S.ItemMfSerID, Q.Qty * S.sumQty * (1 + S.sumWastage) * coalesce(M.EngUomRate, 1), "
    "case when S.hasSubBom then 1 else 0 end, Q.Sn || case when S.ParentSn = '0' then '' else '-' || S.ParentSn end, S.BomLevel + 1 "
    "from (select max(Sid) as Mid, lpad((row_number() over (order by PlnJob, mfSerID, mfBom))::text, 3, '0') as Sn, mfSerID, mfBom, "
    "sum(Qty) as Qty from Pln_JobToBeMrp group by PlnJob, mfSerID, mfBom) Q "
    "join Mf_BomMain B on B.docNum = Q.mfBom and B.mfSerID = Q.mfSerID and B.docStatus >= 7 "
    "join MF_BomItemSnap S on S.Mid = B.Sid left join Mf_ItemMast M on M.Sid = S.ItemMfSerID "
    "union all select max(Sid), lpad((row_number() over (order by PlnJob, mfSerID, mfBom))::text, 3, '0'), mfSerID, sum(Qty), 1, '0', 0 "
    "from Pln_JobToBeMrp group by PlnJob, mfSerID, mfBom";

Pair requirementRun(int rows, int runs)
{
    Session& s = client().session;
    Db& d = db();
    std::vector<double> o, f;
    Pair p;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        queue(rows);
        t.start();
        {
            Transaction tx(d);
            d.exec(QString::fromLatin1(kRunFloorHead));
            d.exec(QString::fromLatin1(kRunFloor));
            d.exec(u"delete from Pln_JobToBeMrp"_s);
            tx.commit();
        }
        f.push_back(ms(t.nsecsElapsed()));
        p.floorRows = d.scalar(u"select count(*) from Pln_JobMrpResult"_s).toInt();
        queue(rows);
        t.start();
        try {
            RunJobMrp(s);
        } catch (const Abort&) {
            std::fprintf(stderr, "the run was refused: %s\n", qPrintable(client().prompter.lastText()));
        }
        o.push_back(ms(t.nsecsElapsed()));
        p.rows = d.scalar(u"select count(*) from Pln_JobMrpResult"_s).toInt();
    }
    if (p.rows != p.floorRows)
        std::fprintf(stderr, "the run stored %d requirements, the floor %d\n", p.rows, p.floorRows);
    p.ours = median(o);
    p.floor = median(f);
    return p;
}

struct Figures {
    Pair snap, snapSaved, run;
    std::vector<std::pair<int, Pair>> growth;
} fig;

void BM_BomSnapshot(benchmark::State& state)
{
    for (auto _ : state) {
        fig.snap = snapshot(false, 5);
        state.counters["ours_ms"] = fig.snap.ours;
        state.counters["floor_ms"] = fig.snap.floor;
    }
}

void BM_BomSnapshotSaved(benchmark::State& state)
{
    for (auto _ : state) {
        fig.snapSaved = snapshot(true, 3);
        state.counters["ours_ms"] = fig.snapSaved.ours;
        state.counters["floor_ms"] = fig.snapSaved.floor;
    }
}

double exponent(const std::vector<std::pair<int, Pair>>& g, bool floor)
{
    std::vector<double> x, y;
    for (const auto& [rows, p] : g) {
        x.push_back(double(p.rows > 0 ? p.rows : rows));
        y.push_back(floor ? p.floor : p.ours);
    }
    return fittedExponent(x, y);
}

void report(const char* what, const Pair& p, double target)
{
    const double ratio = p.ours / std::max(p.floor, 1e-9);
    std::printf("  %s: ours %9.1f ms, floor %9.1f ms over %d rows: %.2fx the floor (target %.1fx): %s\n", what, p.ours, p.floor, p.rows,
                ratio, target, ratio <= target ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    if (!serverNamed())
        return 2;
    BenchArgs run = benchArgs(argc, argv);
    int n = run.argc();
    const bool small = run.small;
    if (small) {
        gLeaves = 1;
        gMrpRows = 7;
    }
    QElapsedTimer t;
    t.start();
    prepareDatabase(true, false);
    gDeepBom = chain(u"D"_s, kLevels, gLeaves, 1);
    chain(u"R"_s, kMrpLevels, gMrpRows - 2, kProducts);
    client();
    {
        Db& d = db();
        // The run reads stored snapshots: of the sub-assemblies and of the products.
        Result bills = d.run(u"select B.Sid from Mf_BomMain B join Mf_ItemMast M on M.Sid = B.mfSerID where M.SerCode like 'R%' order by B.Sid"_s);
        for (int i = 0; i < bills.rows(); ++i)
            BuildBomSnapshot(client().session, bills.value(i, 0).toInt(), true);
        d.exec(u"analyze"_s);
    }
    prepareJobs();
    std::printf("bills and %d jobs prepared (%.1f s)\n", kQueue, double(t.elapsed()) / 1000);

    // The growth of the run: a quarter, half and all of the queue.
    for (int rows : {kQueue / 4, kQueue / 2, kQueue}) {
        const Pair p = requirementRun(rows, small ? 3 : 1);
        fig.growth.emplace_back(rows, p);
        std::printf("  run of %4d queue rows: ours %9.1f ms, floor %9.1f ms, %d requirements\n", rows, p.ours, p.floor, p.rows);
    }
    fig.run = fig.growth.back().second;

    benchmark::Initialize(&n, run.args.data());
    BENCHMARK(BM_BomSnapshot)->Unit(benchmark::kMillisecond)->Iterations(1);
    BENCHMARK(BM_BomSnapshotSaved)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nBills of materials (%s size):\n", small ? "small" : "full");
    report("snapshot of a 10-level bill, built (BuildBomSnapshot) vs one WITH RECURSIVE", fig.snap, 2);
    report("snapshot of a 10-level bill, built and stored vs WITH RECURSIVE and one insert", fig.snapSaved, 2);
    report("requirement run of 999 job rows (RunJobMrp) vs one INSERT ... SELECT ... GROUP BY", fig.run, 2);
    std::printf("  growth of the run:\n");
    for (const auto& [rows, p] : fig.growth)
        std::printf("    %4d queue rows, %8d requirements: ours %9.1f ms, floor %9.1f ms (%.2fx)\n", rows, p.rows, p.ours, p.floor,
                    p.ours / std::max(p.floor, 1e-9));
    const double e = exponent(fig.growth, false);
    std::printf("  fitted exponent: ours %.2f, floor %.2f (target at most 1.1): %s\n", e, exponent(fig.growth, true), e <= 1.1 ? "met" : "NOT met");
    benchmark::Shutdown();
    return 0;
}
