// The stock position (engine/Stock.h) of 100 000 items at 50 locations over 1 000 000
// adjustment rows and 200 000 count rows, with the closing stock of the period before as
// opening stock, against its floor: one GROUP BY over a UNION ALL of the same signed rows,
// written by hand as one statement.  Also the approval check of a 20-line document (p95) and
// the month-end (closeInvPeriod) against its floor, the one insert of the summed rows; and how
// the position grows from a tenth of the rows to all of them (the fitted exponent).
//
// `--size=small` (or KORVANE_BENCH_SIZE=small) runs everything on a tenth of the data.
#include "BenchDb.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Prompter.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "forms/EditBaseForm.h"
#include "engine/InvPeriods.h"
#include "engine/Module.h"
#include "engine/Stock.h"
#include "forms/Windows.h"
#include "engine/Workflow.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace kv;
using namespace kvbench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kAdj = 700130;
constexpr int kLocations = 50;
int gItems = 100000;
int gRows = 1000000;      // adjustment item rows at full size
const QDate kOpen(2026, 2, 1);
const QDate kEnd(2026, 3, 31);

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
    }
};
Client& client()
{
    static Client c;
    return c;
}

// Items, locations and the two periods: January closed with its snapshot, February open.
void prepareMasters()
{
    prepareDatabase(true, false);
    Db& d = db();
    d.exec(u"insert into Mf_Loc(LocCode, CDesc) select 'W' || lpad(i::text, 2, '0'), '仓库' || i from generate_series(1, ?) i"_s, {kLocations});
    d.exec(u"insert into Mf_ItemMast(SerCode, CDesc, SafeQty, Wt) select 'M' || lpad(i::text, 7, '0'), '物料' || i, i % 20, 0.25 "
           "from generate_series(1, ?) i"_s,
           {gItems});
    d.exec(u"insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg, Del, Prn, Chk, App) "
           "select 'sys', LocCode, true, true, true, true, true, true, true from Mf_Loc"_s);
    d.exec(u"insert into Inv_Session(Yr, Sn, CDesc, OpenDate, CloseDate, InvStatus, docStatus) values (2026, 1, '2026第1期', '2026-01-01', '2026-01-31', 3, 1)"_s);
    d.exec(u"insert into Inv_Session(Yr, Sn, CDesc, OpenDate, InvStatus, docStatus) values (2026, 2, '2026第2期', '2026-02-01', 1, 1)"_s);
    // The opening stock: every item at one location.
    d.exec(u"insert into Inv_SessionSnap(Mid, Locus, mfSerID, Qty) select (select min(Sid) from Inv_Session), "
           "'W' || lpad((1 + i % ?)::text, 2, '0'), M.Sid, 100 from generate_series(1, ?) i join Mf_ItemMast M on M.SerCode = 'M' || lpad(i::text, 7, '0')"_s,
           {kLocations, gItems});
}

// The documents: `rows` adjustment rows in documents of 20 (approved ones in February and March,
// one in ten waiting for approval in April, after the month-end's closing day), and a fifth as
// many count rows in counts of 50 rows, approved, in March.
void fillDocuments(int rows)
{
    Db& d = db();
    d.exec(u"truncate Inv_AdjItem, Inv_AdjMain, Inv_SttItem, Inv_SttMain"_s);
    const int docs = rows / 20, counts = rows / 5 / 50;
    d.exec(u"insert into Inv_AdjMain(Sid, FDate, locCode, docNum, docStatus) select i, "
           "case when i % 10 = 0 then date '2026-04-01' + i % 20 else date '2026-02-01' + i % 59 end, "
           "'W' || lpad((1 + i % ?)::text, 2, '0'), 'AJ' || i, case when i % 10 = 0 then 1 else 7 end from generate_series(1, ?) i"_s,
           {kLocations, docs});
    // Item Sids are 1..items (a fresh database).  Mostly receipts, some issues.
    d.exec(u"insert into Inv_AdjItem(Mid, Sn, mfSerID, Qty) select i, s, 1 + ((i::bigint * 20 + s) * 7919) % ?, "
           "case when (i + s) % 4 = 0 then -1 else 3 end from generate_series(1, ?) i, generate_series(1, 20) s"_s,
           {gItems, docs});
    d.exec(u"select setval(pg_get_serial_sequence('inv_adjmain', 'sid'), ?)"_s, {docs});
    d.exec(u"insert into Inv_SttMain(Sid, FDate, locCode, docNum, docStatus) select i, date '2026-03-01' + i % 28, "
           "'W' || lpad((1 + i % ?)::text, 2, '0'), 'ST' || i, 7 from generate_series(1, ?) i"_s,
           {kLocations, counts});
    d.exec(u"insert into Inv_SttItem(Mid, Sn, mfSerID, Qty) select i, s, 1 + ((i::bigint * 50 + s) * 104729) % ?, 10 "
           "from generate_series(1, ?) i, generate_series(1, 50) s"_s,
           {gItems, counts});
    d.exec(u"select setval(pg_get_serial_sequence('inv_sttmain', 'sid'), ?)"_s, {std::max(counts, 1)});
    d.exec(u"vacuum analyze Inv_AdjMain"_s);
    d.exec(u"vacuum analyze Inv_AdjItem"_s);
    d.exec(u"vacuum analyze Inv_SttMain"_s);
    d.exec(u"vacuum analyze Inv_SttItem"_s);
    d.exec(u"analyze"_s);
}

// The floor: the signed rows of the window written out by hand, summed in one statement.
// `to` null: without an end.  `approvedOnly`: the month-end's snapshot.
QByteArray floorRows(bool approvedOnly)
{
    return QByteArrayLiteral(
               "with T as (select B.mfSerID, A.locCode, max(A.FDate) as FDate from Inv_SttMain A join Inv_SttItem B on A.Sid = B.Mid "
               "where A.docStatus in (7, 8) and A.FDate >= $1 and ($2::date is null or A.FDate < $2) group by 1, 2) "
               "select B.mfSerID, A.locCode as Locus, B.Qty, null::numeric as unAppQty from Inv_SttMain A join Inv_SttItem B on A.Sid = B.Mid "
               "join T on T.mfSerID = B.mfSerID and T.locCode = A.locCode and T.FDate = A.FDate where A.docStatus in (7, 8) "
               "union all select S.mfSerID, S.Locus, S.Qty, null from Inv_SessionSnap S where S.Mid = (select Sid from Inv_Session "
               "where CloseDate < $1 order by Sid desc limit 1) and not exists (select 1 from T where T.mfSerID = S.mfSerID and T.locCode = S.Locus) "
               "union all select B.mfSerID, A.locCode, case when A.docStatus >= 7 then B.Qty end, case when A.docStatus < 7 then B.Qty end "
               "from Inv_AdjMain A join Inv_AdjItem B on A.Sid = B.Mid left join T on T.mfSerID = B.mfSerID and T.locCode = A.locCode "
               "where A.docStatus < 9 and A.FDate >= $1 and ($2::date is null or A.FDate < $2) and (T.FDate is null or A.FDate > T.FDate)")
           + (approvedOnly ? QByteArrayLiteral(" and A.docStatus >= 7") : QByteArray());
}

int floorPosition()
{
    const QByteArray sql = "select mfSerID, sum(Qty), sum(unAppQty) from (" + floorRows(false) + ") X group by mfSerID";
    const char* values[] = {"2026-02-01", nullptr};
    PGresult* r = PQexecParams(db().handle(), sql.constData(), 2, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "floor: %s\n", PQresultErrorMessage(r));
    const int n = PQntuples(r);
    PQclear(r);
    return n;
}

// The stock position as the stock list computes it: the computation, then the summing query.
int position()
{
    Session& s = client().session;
    CalcInvCurStock(s, QString(), StockNormal, QString(), 0, QDate());
    return s.db.run(u"select mfSerID, sum(Qty), sum(unAppQty) from Inv_CurStock group by mfSerID"_s).rows();
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

double ms(qint64 ns) { return double(ns) / 1e6; }


// CPU time of this process and of the server process of its connection, in ms: the work
// done, whatever else the machine runs meanwhile.
double clientCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double cpuMs()
{
    double ms = clientCpuMs();
    QFile f(QStringLiteral("/proc/%1/stat").arg(db().backendPid()));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = f.readAll().split(')').value(1).trimmed().split(' ');
        // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
        ms += (parts.value(11).toDouble() + parts.value(12).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    return ms;
}

long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Times of the position and its floor, turn by turn so that both meet the same load.
struct Pair {
    double ours = 0, floor = 0;
    int rows = 0;
};
Pair measurePosition(int runs)
{
    std::vector<double> o, f;
    QElapsedTimer t;
    Pair p;
    for (int i = 0; i < runs; ++i) {
        t.start();
        const int nf = floorPosition();
        f.push_back(ms(t.nsecsElapsed()));
        t.start();
        p.rows = position();
        o.push_back(ms(t.nsecsElapsed()));
        if (nf != p.rows)
            std::fprintf(stderr, "the position has %d items, the floor %d\n", p.rows, nf);
    }
    p.ours = median(o);
    p.floor = median(f);
    return p;
}

std::unique_ptr<TEditBaseForm> approvalWindow;

struct Figures {
    Pair position;
    long rssBeforeKb = 0, rssAfterKb = 0;
    double tempMb = 0;
    std::vector<double> approvals;
    double approvalCpu = 0, approvalClientCpu = 0;
    Pair monthEnd;
    std::vector<std::pair<int, Pair>> growth;
} fig;

void BM_StockPosition(benchmark::State& state)
{
    for (auto _ : state) {
        fig.rssBeforeKb = maxRssKb();
        fig.position = measurePosition(5);
        fig.rssAfterKb = maxRssKb();
        fig.tempMb = db().scalar(u"select pg_total_relation_size('pg_temp.inv_curstock')"_s).toDouble() / 1048576.0;
        state.counters["ours_ms"] = fig.position.ours;
        state.counters["floor_ms"] = fig.position.floor;
        state.counters["ratio"] = fig.position.ours / std::max(fig.position.floor, 1e-9);
    }
}

// The approval of 20-line adjustments at different locations, each in its own transaction
// rolled back, as the workflow runs it.
void BM_ApprovalCheck(benchmark::State& state)
{
    Session& s = client().session;
    Db& d = db();
    static const ModuleRecord module = *readModule(s, kAdj);
    approvalWindow.reset(WindowRegistry::instance().editFactory(kAdj)(s, kAdj));
    std::vector<int> docs;
    for (int i = 0; i < 60; ++i) {
        const int sid = d.scalar(u"insert into Inv_AdjMain(FDate, locCode, docNum, docStatus) values ('2026-03-20', ?, ?, 5) returning Sid"_s,
                                 {QStringLiteral("W%1").arg(1 + i % kLocations, 2, 10, QLatin1Char('0')), QStringLiteral("CHK%1").arg(i)})
                            .toInt();
        d.exec(u"insert into Inv_AdjItem(Mid, Sn, mfSerID, Qty) select ?, s, 1 + ((? * 20 + s) * 6151) % ?, 1 from generate_series(1, 20) s"_s,
               {sid, i, gItems});
        docs.push_back(sid);
    }
    d.exec(u"analyze Inv_AdjItem"_s);
    QElapsedTimer t;
    size_t next = 0;
    const double cpu0 = cpuMs(), client0 = clientCpuMs();
    for (auto _ : state) {
        const int sid = docs[next++ % docs.size()];
        DocActionContext c{s, *approvalWindow, module, 57, sid, QStringLiteral("CHK"), QDate(2026, 3, 20)};
        t.start();
        {
            Transaction tx(s.db);
            try {
                CheckStockOnAction(c);
            } catch (const Abort&) {
            }
        }
        fig.approvals.push_back(ms(t.nsecsElapsed()));
    }
    fig.approvalCpu = (cpuMs() - cpu0) / double(std::max<size_t>(fig.approvals.size(), 1));
    fig.approvalClientCpu = (clientCpuMs() - client0) / double(std::max<size_t>(fig.approvals.size(), 1));
    d.exec(u"delete from Inv_AdjMain where docNum like 'CHK%'"_s);
    state.counters["p95_ms"] = percentile(fig.approvals, 0.95);
}

// The month-end of February and March, undone after each run (the newest period deleted, which
// reopens the closed one) against the one insert of the summed approved rows, rolled back.
void BM_MonthEnd(benchmark::State& state)
{
    Session& s = client().session;
    Db& d = db();
    const int sid = d.scalar(u"select max(Sid) from Inv_Session"_s).toInt();
    std::vector<double> o, f;
    QElapsedTimer t;
    for (auto _ : state) {
        d.exec(u"update Inv_Session set InvStatus = 2 where Sid = ?"_s, {sid});
        {
            t.start();
            Transaction tx(d);
            const QByteArray sql = "insert into Inv_SessionSnap(Mid, Locus, mfSerID, Qty) select " + QByteArray::number(sid)
                                   + ", Locus, mfSerID, sum(Qty) from (" + floorRows(true) + ") X where Qty is not null group by Locus, mfSerID";
            const char* values[] = {"2026-02-01", "2026-04-01"};
            PGresult* r = PQexecParams(d.handle(), sql.constData(), 2, nullptr, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                std::fprintf(stderr, "month-end floor: %s\n", PQresultErrorMessage(r));
            PQclear(r);
            f.push_back(ms(t.nsecsElapsed()));
        }
        QStringList log;
        t.start();
        try {
            closeInvPeriod(s, sid, kEnd, &log);
        } catch (const Abort&) {
            std::fprintf(stderr, "month-end refused: %s\n", qPrintable(client().prompter.lastText()));
        }
        o.push_back(ms(t.nsecsElapsed()));
        const int next = d.scalar(u"select max(Sid) from Inv_Session"_s).toInt();
        if (next != sid)
            deleteInvPeriod(s, next);
        d.exec(u"update Inv_Session set InvStatus = 1 where Sid = ?"_s, {sid});
    }
    fig.monthEnd.ours = median(o);
    fig.monthEnd.floor = median(f);
    state.counters["ours_ms"] = fig.monthEnd.ours;
    state.counters["floor_ms"] = fig.monthEnd.floor;
}

double exponent(const std::vector<std::pair<int, Pair>>& g, bool floor)
{
    std::vector<double> x, y;
    for (const auto& [rows, p] : g) {
        x.push_back(double(rows));
        y.push_back(floor ? p.floor : p.ours);
    }
    return fittedExponent(x, y);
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
    if (run.small) {
        gItems /= 10;
        gRows /= 10;
    }
    QElapsedTimer t;
    t.start();
    prepareMasters();
    std::printf("%d items at %d locations (%.1f s)\n", gItems, kLocations, double(t.elapsed()) / 1000);
    client();

    // The growth: a tenth, about a third and all of the rows.
    for (int rows : {gRows / 10, int(gRows / 3.16), gRows}) {
        t.start();
        fillDocuments(rows);
        std::printf("%d adjustment rows, %d count rows generated (%.1f s)\n", rows, rows / 5, double(t.elapsed()) / 1000);
        fig.growth.emplace_back(rows, measurePosition(3));
    }

    benchmark::Initialize(&n, run.args.data());
    BENCHMARK(BM_StockPosition)->Unit(benchmark::kMillisecond)->Iterations(1);
    BENCHMARK(BM_ApprovalCheck)->Unit(benchmark::kMillisecond)->Iterations(200);
    BENCHMARK(BM_MonthEnd)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nStock position of %d items at %d locations over %d adjustment rows and %d count rows:\n", gItems, kLocations, gRows, gRows / 5);
    const double ratio = fig.position.ours / std::max(fig.position.floor, 1e-9);
    std::printf("  CalcInvCurStock + summing query %8.1f ms, floor (one GROUP BY over UNION ALL) %8.1f ms: %.2fx the floor (target 1.5x): %s\n",
                fig.position.ours, fig.position.floor, ratio, ratio <= 1.5 ? "met" : "NOT met");
    std::printf("  peak memory: client %.1f MB (grew %.1f MB), rows kept on the server %.1f MB\n", double(fig.rssAfterKb) / 1024,
                double(fig.rssAfterKb - fig.rssBeforeKb) / 1024, fig.tempMb);
    const double p95 = percentile(fig.approvals, 0.95);
    std::printf("  approval check of a 20-line document: p50 %.1f ms, p95 %.1f ms over %zu approvals (target p95 under 50 ms): %s\n",
                percentile(fig.approvals, 0.5), p95, fig.approvals.size(), p95 < 50 ? "met" : "NOT met");
    std::printf("    CPU time per approval check: %.1f ms, of which the client's %.1f ms (load average now %s)\n", fig.approvalCpu,
                fig.approvalClientCpu, qPrintable(loadAverage()));
    const double me = fig.monthEnd.ours / std::max(fig.monthEnd.floor, 1e-9);
    std::printf("  month-end (closeInvPeriod) %8.1f ms, floor (one insert of the summed rows) %8.1f ms: %.2fx (target 2x): %s\n",
                fig.monthEnd.ours, fig.monthEnd.floor, me, me <= 2 ? "met" : "NOT met");
    std::printf("  growth:\n");
    for (const auto& [rows, p] : fig.growth)
        std::printf("    %8d rows: ours %8.1f ms, floor %8.1f ms (%.2fx)\n", rows, p.ours, p.floor, p.ours / std::max(p.floor, 1e-9));
    const double e = exponent(fig.growth, false);
    std::printf("  fitted exponent: ours %.2f, floor %.2f (target at most 1.1): %s\n", e, exponent(fig.growth, true), e <= 1.1 ? "met" : "NOT met");
    benchmark::Shutdown();
    // The window goes before the application does.
    approvalWindow.reset();
    return 0;
}
