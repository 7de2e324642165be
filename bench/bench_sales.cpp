// Sales: the delivery progress of 100 000 order lines against 300 000 delivery lines (and
// 30 000 return lines), as the query window composes it, against its floor: the same result
// written by hand as one statement that sums the signed rows in one pass instead of joining
// three summaries in full.  Also a 200-line customer order with automatic prices saved through
// the edit window (p95): the rows entered with their price looked up each, then the save.
//
// `--size=small` (or KORVANE_BENCH_SIZE=small) runs everything on a tenth of the data.
#include "BenchDb.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Prompter.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "forms/EditBaseForm.h"
#include "forms/QryBaseForm.h"
#include "forms/Windows.h"
#include "security/Rights.h"
#include "shell/Logon.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace kv;
using namespace kvbench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kOrders = 300110;
constexpr int kProgress = 300410;
int gItems = 20000;
int gOrderDocs = 10000;  // × 10 lines
int gNotes = 30000;      // × 10 lines
int gReturns = 3000;     // × 10 lines
constexpr int kSavedRows = 200;

struct Client {
    ScriptedPrompter prompter;
    Session session{db(), prompter};
    Client()
    {
        Session::setCurrent(&session);
        session.readIdentity();
        session.openStartupLists();
        loadSettings(session);
        session.SysLogUserCode = u"sys"_s;
        session.SysLogGrpCode = u"Admins"_s;
        session.PCName = u"bench"_s;
        session.settings.qryRepeatCount = 0;
        session.settings.FixedCur = u"RMB"_s;
        buildRightsFragments(session);
        buildLookupStatements(session);
    }
    void check(const char* what)
    {
        if (!prompter.texts().isEmpty())
            std::fprintf(stderr, "%s: %s\n", what, prompter.texts().join(u" | "_s).toLocal8Bit().constData());
        prompter.clear();
    }
};
Client& client()
{
    static Client c;
    return c;
}

// Customers, items and price lists; orders of ten lines (nine in ten approved), delivery notes
// of ten lines of an order's items (approved, pending and void), and returns likewise.
void prepare()
{
    prepareDatabase(true, false);
    Db& d = db();
    d.exec(u"update Mf_Cur set CDesc = '人民币', CurRate = 1, IsFixedCur = true where CurCode = 'RMB'"_s);
    d.exec(u"insert into Mf_Cur(CurCode, CDesc, CurRate, IsFixedCur) select 'USD', '美元', 7, false where not exists "
           "(select 1 from Mf_Cur where CurCode = 'USD')"_s);
    d.exec(u"insert into Mf_PayTerm(PTCode, CDesc, PayDays) values ('M30', '月结30天', 30)"_s);
    d.exec(u"insert into Mf_Unit(UnitCode, CDesc, IsCus, Cur, PayTerm, City, CAddr, Contact, TelNo) select 'C' || lpad(i::text, 4, '0'), "
           "'客户' || i, true, case when i % 5 = 0 then 'USD' else 'RMB' end, 'M30', '东莞', '长安镇' || i || '号', '联系人' || i, '0769-' || i "
           "from generate_series(1, 500) i"_s);
    d.exec(u"insert into Mf_ItemMast(SerCode, CDesc) select 'M' || lpad(i::text, 7, '0'), '物料' || i from generate_series(1, ?) i"_s, {gItems});
    // Forty approved price lists, every item priced on several of them, in both currencies.
    d.exec(u"insert into Sal_CatMain(docNum, docStatus, FDate, Cur) select 'PL' || i, case when i % 8 = 0 then 1 else 7 end, "
           "date '2026-01-01' + i, case when i % 3 = 0 then 'USD' else 'RMB' end from generate_series(1, 40) i"_s);
    d.exec(u"insert into Sal_CatItem(Mid, Sn, mfSerID, Up) select M.Sid, s, 1 + (s * 40 + M.Sid * 7) % ?, 1 + (s % 97) * 0.5 "
           "from Sal_CatMain M cross join generate_series(1, ? / 4) s"_s,
           {gItems, gItems});
    d.exec(u"insert into Sal_CusOrdMain(docNum, docStatus, CusCode, CusPO, Cur, PayTerm, FDate) select 'SC' || lpad(i::text, 7, '0'), "
           "case when i % 10 = 0 then 1 else 7 end, 'C' || lpad((1 + i % 500)::text, 4, '0'), 'PO' || i, 'RMB', 'M30', date '2026-03-01' + i % 120 "
           "from generate_series(1, ?) i"_s,
           {gOrderDocs});
    // The line s of order i is item 1 + (i * 10 + s) * 7919 mod items: notes and returns take
    // the same formula, so that they deliver what was ordered (and, now and then, an item that
    // was not, where the full join has to keep the delivery).
    d.exec(u"insert into Sal_CusOrdItem(Mid, Sn, mfSerID, Qty, Up) select M.Sid, s, 1 + ((substr(M.docNum, 3)::int * 10 + s) * 7919) % ?, "
           "10 + s, 5 from Sal_CusOrdMain M cross join generate_series(1, 10) s"_s,
           {gItems});
    const QString moved = u"insert into %1Main(docNum, docStatus, CusOrd, LocCode, FDate) select '%2' || i, "
                          "case i % 6 when 0 then 1 when 1 then 9 when 2 then 8 else 7 end, 'SC' || lpad((1 + i % ?)::text, 7, '0'), 'W01', "
                          "date '2026-03-10' + i % 90 from generate_series(1, ?) i"_s;
    const QString movedItems = u"insert into %1Item(Mid, Sn, mfSerID, Qty) select M.Sid, s, case when s = 10 and M.Sid % 50 = 0 then 1 "
                               "else 1 + ((substr(M.CusOrd, 3)::int * 10 + s) * 7919) % ? end, %2 from %1Main M cross join generate_series(1, 10) s"_s;
    d.exec(moved.arg(u"Sal_Dn"_s, u"DN"_s), {gOrderDocs, gNotes});
    d.exec(movedItems.arg(u"Sal_Dn"_s, u"1 + s % 3"_s), {gItems});
    d.exec(moved.arg(u"Sal_Ret"_s, u"RT"_s), {gOrderDocs, gReturns});
    d.exec(movedItems.arg(u"Sal_Ret"_s, u"1"_s), {gItems});
    d.exec(u"analyze"_s);
}

// The floor: the signed quantities of order, note and return rows summed per order and item in
// one pass, then named.
const char* kFloor =
    "select OM.FDate, X.CusOrd, G.CDesc as CusName, M.SerCode, M.CDesc as ItemName, X.ordQty, X.DnQty, X.unAppDnQty, "
    "X.ordQty - X.DnQty as difQty, X.mfSerID from ("
    " select CusOrd, mfSerID, sum(o) as ordQty, sum(a) as DnQty, sum(u) as unAppDnQty from ("
    "  select A.docNum as CusOrd, B.mfSerID, B.Qty as o, 0 as a, 0 as u from Sal_CusOrdMain A join Sal_CusOrdItem B on B.Mid = A.Sid "
    "  where A.docStatus = 7"
    "  union all select A.CusOrd, B.mfSerID, 0, case when A.docStatus >= 7 then B.Qty else 0 end, case when A.docStatus < 7 then B.Qty else 0 end "
    "  from Sal_DnMain A join Sal_DnItem B on B.Mid = A.Sid where A.docStatus < 9"
    "  union all select A.CusOrd, B.mfSerID, 0, case when A.docStatus >= 7 then -B.Qty else 0 end, case when A.docStatus < 7 then -B.Qty else 0 end "
    "  from Sal_RetMain A join Sal_RetItem B on B.Mid = A.Sid where A.docStatus < 9"
    " ) U group by CusOrd, mfSerID) X "
    "join Sal_CusOrdMain OM on OM.docNum = X.CusOrd and OM.docStatus = 7 left join Mf_Unit G on G.UnitCode = OM.CusCode "
    "left join Mf_ItemMast M on M.Sid = X.mfSerID order by X.CusOrd, M.SerCode";

double ms(qint64 ns) { return double(ns) / 1e6; }


struct Figures {
    std::vector<double> ours, floor, window;
    int rows = 0, floorRows = 0;
    double checkOurs = 0, checkFloor = 0;  // Σ difQty, that both give the same result
    std::vector<double> entry, save;
} fig;

TqryBaseForm* progressWindow = nullptr;

// The query window's statement and the floor, turn by turn so that both meet the same load;
// then the window's own refresh (the query and the rows loaded into its data set).
void BM_DeliveryProgress(benchmark::State& state)
{
    Session& s = client().session;
    if (!progressWindow) {
        runCommand(s, [&] { progressWindow = loadModuleForm(s, kProgress, false); });
        client().check("progress window");
    }
    const QString sql = progressWindow->composeSql() + u" order by A.OrderNum, M.SerCode"_s;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        Result f = db().run(QString::fromLatin1(kFloor));
        fig.floor.push_back(ms(t.nsecsElapsed()));
        t.start();
        Result o = db().run(sql);
        fig.ours.push_back(ms(t.nsecsElapsed()));
        t.start();
        runCommand(s, [&] { progressWindow->refreshKeepPos(); });
        fig.window.push_back(ms(t.nsecsElapsed()));
        fig.rows = o.rows();
        fig.floorRows = f.rows();
        const int od = o.column(u"difQty"_s), fd = f.column(u"difQty"_s);
        fig.checkOurs = fig.checkFloor = 0;
        for (int r = 0; r < o.rows(); ++r)
            fig.checkOurs += o.value(r, od).toDouble();
        for (int r = 0; r < f.rows(); ++r)
            fig.checkFloor += f.value(r, fd).toDouble();
    }
    state.counters["ours_ms"] = percentile(fig.ours, 0.5);
    state.counters["floor_ms"] = percentile(fig.floor, 0.5);
}

// A new order in the edit window: the customer chosen, the automatic price ticked, 200 rows
// entered (each item's price looked up), then saved.  Each in a window of its own, as the list
// opens it; the saved orders are deleted afterwards.
void BM_SaveOrder(benchmark::State& state)
{
    Client& c = client();
    Session& s = c.session;
    QElapsedTimer t;
    int n = 0;
    for (auto _ : state) {
        std::unique_ptr<TEditBaseForm> w(WindowRegistry::instance().editFactory(kOrders)(s, kOrders));
        w->BaseDocSid = 0;
        runCommand(s, [&] { w->FormShow(); });
        c.check("open");
        ++n;
        runCommand(s, [&] {
            DataSet& h = w->EditBaseDataSet;
            h[u"CusCode"_s] = QStringLiteral("C%1").arg(1 + n % 500, 4, 10, QLatin1Char('0'));
            h[u"Cur"_s] = u"RMB"_s;
            h[u"CusPO"_s] = QStringLiteral("BENCH-%1").arg(n);
            h[u"FDate"_s] = QDate(2026, 6, 30);
        });
        w->findChild<QCheckBox*>(u"AutoPrice"_s)->setChecked(true);
        t.start();
        runCommand(s, [&] {
            DataSet& it = w->BaseEditItemDataSet;
            for (int r = 0; r < kSavedRows; ++r) {
                it.append();
                it[u"mfSerID"_s] = 1 + ((n * kSavedRows + r) * 4001) % (gItems / 4);
                it[u"Qty"_s] = 1 + r % 7;
                if (it[u"Up"_s].isNull())
                    it[u"Up"_s] = 9.5;
                it.post();
            }
        });
        fig.entry.push_back(ms(t.nsecsElapsed()));
        c.check("rows");
        t.start();
        runCommand(s, [&] { w->EditSaveClick(); });
        fig.save.push_back(ms(t.nsecsElapsed()));
        c.check("save");
        if (w->IsEditing)
            std::fprintf(stderr, "the order was not saved\n");
    }
    db().exec(u"delete from Sal_CusOrdMain where CusPO like 'BENCH-%'"_s);
    state.counters["save_p95_ms"] = percentile(fig.save, 0.95);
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
        gOrderDocs /= 10;
        gNotes /= 10;
        gReturns /= 10;
    }
    QElapsedTimer t;
    t.start();
    prepare();
    std::printf("%d order lines, %d delivery lines, %d return lines over %d items (%.1f s)\n", gOrderDocs * 10, gNotes * 10,
                gReturns * 10, gItems, double(t.elapsed()) / 1000);
    client();

    benchmark::Initialize(&n, run.args.data());
    BENCHMARK(BM_DeliveryProgress)->Unit(benchmark::kMillisecond)->Iterations(5);
    BENCHMARK(BM_SaveOrder)->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RunSpecifiedBenchmarks();

    const double ours = percentile(fig.ours, 0.5), floor = percentile(fig.floor, 0.5), ratio = ours / std::max(floor, 1e-9);
    std::printf("\nDelivery progress over %d order lines and %d delivery lines:\n", gOrderDocs * 10, gNotes * 10);
    std::printf("  the window's query %8.1f ms, floor (one pass over the signed rows) %8.1f ms: %.2fx the floor (target 1.5x): %s\n", ours,
                floor, ratio, ratio <= 1.5 ? "met" : "NOT met");
    std::printf("  rows: %d (floor %d), total still to deliver: %.0f (floor %.0f)%s\n", fig.rows, fig.floorRows, fig.checkOurs,
                fig.checkFloor, fig.rows == fig.floorRows && fig.checkOurs == fig.checkFloor ? "" : "  DIFFERENT RESULTS");
    std::printf("  the window's refresh (query and data set): %.1f ms\n", percentile(fig.window, 0.5));
    const double p95 = percentile(fig.save, 0.95);
    std::printf("Customer order of %d rows with automatic prices:\n", kSavedRows);
    std::printf("  save: p50 %.1f ms, p95 %.1f ms over %zu saves (target p95 under 300 ms): %s\n", percentile(fig.save, 0.5), p95,
                fig.save.size(), p95 < 300 ? "met" : "NOT met");
    std::printf("  entering the rows (a price looked up each): p50 %.1f ms, p95 %.1f ms\n", percentile(fig.entry, 0.5),
                percentile(fig.entry, 0.95));
    benchmark::Shutdown();
    // The window goes before the application does.
    delete progressWindow;
    return 0;
}
