// The item search "物料检索" over 100 000 items: each keystroke of typing into its boxes
// rebuilds the filter of the loaded rows (and the grid and the record count follow).  Against
// the floor, the same filter run as bare SQL: the statement with the condition in its WHERE
// clause, every row of the result fetched through libpq.  Each keystroke is timed alone; p50
// and p95 of both are printed.  Target: p95 under 50 ms and within 1.5x the floor's p95.
#include "BenchDb.h"
#include "core/Db.h"
#include "core/Prompter.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "forms/ItemGrid.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace kv;
using namespace Qt::StringLiterals;
using namespace kvbench;

namespace {

// What a user types: a code fragment (contains), then a name fragment, keystroke by keystroke.
struct Keys {
    const char* box;
    const char* column;
    QString text;
};
const std::vector<Keys>& typing()
{
    static const std::vector<Keys> k = {{"EditCode", "A.SerCode", u"0123"_s}, {"EditName", "A.CDesc", u"注塑件12"_s}, {"EditSpec", "A.Spec", u"M3×"_s}};
    return k;
}

struct Client {
    ScriptedPrompter prompter;
    Session session{db(), prompter};
    QDialog* dialog = nullptr;
    Client()
    {
        Session::setCurrent(&session);
        session.readIdentity();
        session.openStartupLists();
        loadSettings(session);
        session.SysLogUserCode = u"sys"_s;
        session.SysLogGrpCode = u"Admins"_s;
        // The dialog loads its rows when it is first shown; the user closes it at once, and
        // the typing is measured on the dialog kept for the session.
        prompter.answerModal([](QObject*) { return int(QDialog::Rejected); });
        itemSearchDialog()(session, nullptr, {}, nullptr, {});
        dialog = dynamic_cast<QDialog*>(session.MfCodeIndexForm.data());
    }
};

Client& client()
{
    static Client c;
    return c;
}


std::vector<double> searchTimes, floorTimes;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void BM_ItemSearch_Keystroke(benchmark::State& state)
{
    Client& c = client();
    for (auto _ : state) {
        for (const Keys& k : typing()) {
            auto* box = c.dialog->findChild<QLineEdit*>(QLatin1String(k.box));
            for (int n = 1; n <= k.text.size(); ++n) {
                const auto t = Clock::now();
                box->setText(k.text.left(n));
                searchTimes.push_back(msSince(t));
            }
        }
        state.PauseTiming();
        for (const Keys& k : typing())
            c.dialog->findChild<QLineEdit*>(QLatin1String(k.box))->clear();
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = percentile(searchTimes, 0.5);
    state.counters["p95_ms"] = percentile(searchTimes, 0.95);
}

void BM_ItemSearch_SqlFloor(benchmark::State& state)
{
    Db& d = db();
    const QString base = u"Select A.Sid,A.SerCode,A.Sertype,A.CDesc,F.CDesc as mfClassName,A.Model,A.Spec,A.IsMould,A.IsByProduct,A.IsConsMat,"
                         "A.Type,I.CDesc as colorName,A.UpCode from MF_ItemMast A left join MF_ItemClass F on A.mfClass=F.serCode "
                         "left join MF_Color I on A.Color=I.colCode where true"_s;
    for (auto _ : state) {
        QString where;
        for (const Keys& k : typing()) {
            for (int n = 1; n <= k.text.size(); ++n) {
                const QString cond = u" and "_s + QLatin1String(k.column) + u" like "_s + sql::quoted(u"%"_s + k.text.left(n) + u"%"_s);
                const auto t = Clock::now();
                Result r = d.run(base + where + cond);
                for (int row = 0; row < r.rows(); ++row)
                    benchmark::DoNotOptimize(r.text(row, 1));
                floorTimes.push_back(msSince(t));
            }
            where += u" and "_s + QLatin1String(k.column) + u" like "_s + sql::quoted(u"%"_s + k.text + u"%"_s);
        }
    }
    state.counters["p50_ms"] = percentile(floorTimes, 0.5);
    state.counters["p95_ms"] = percentile(floorTimes, 0.95);
}

} // namespace

BENCHMARK(BM_ItemSearch_SqlFloor)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ItemSearch_Keystroke)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    if (!serverNamed())
        return 2;
    prepareDatabase(true, false);
    Db& d = db();
    // A class tree of 10 classes with 10 subclasses each, 1 000 items in every subclass.
    d.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) "
           "select lpad(i::text, 2, '0'), lpad(i::text, 2, '0'), '', 0, 0, '类别' || i from generate_series(1, 10) i"_s);
    d.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) "
           "select lpad(i::text, 2, '0') || lpad(j::text, 2, '0'), lpad(j::text, 2, '0'), lpad(i::text, 2, '0'), 1, 0, '类别' || i || '-' || j "
           "from generate_series(1, 10) i, generate_series(1, 10) j"_s);
    d.exec(u"insert into Mf_Color(ColCode, CDesc) select 'C' || i, '颜色' || i from generate_series(1, 20) i"_s);
    d.exec(u"insert into Mf_ItemMast(SerCode, UpCode, CurCode, serType, mfClass, CDesc, Model, Spec, Type, Color, IsMould, IsByProduct, IsConsMat) "
           "with c as (select SerCode, row_number() over (order by SerCode) - 1 as n from MF_ItemClass where CurLevel = 1) "
           "select c.SerCode || '-' || lpad(i::text, 6, '0'), c.SerCode, lpad(i::text, 6, '0'), 0, c.SerCode, "
           "(array['注塑件', '五金件', '电子料', '包材', '成品'])[1 + i % 5] || (i % 997), 'K' || (i % 311), "
           "'M' || (1 + i % 8) || '×' || (4 + i % 20), i % 4, 'C' || (1 + i % 20), i % 50 = 0, i % 70 = 0, i % 90 = 0 "
           "from generate_series(1, 100000) i join c on c.n = (i - 1) / 1000"_s);
    d.exec(u"analyze"_s);
    std::printf("items: %d\n", d.scalar(u"select count(*) from Mf_ItemMast"_s).toInt());
    client();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double s50 = percentile(searchTimes, 0.5), s95 = percentile(searchTimes, 0.95), f50 = percentile(floorTimes, 0.5),
                 f95 = percentile(floorTimes, 0.95);
    std::printf("\nItem search over 100000 items, per keystroke (%zu keystrokes): p50 %.1f ms, p95 %.1f ms\n", searchTimes.size(), s50, s95);
    std::printf("Bare SQL of the same filter (%zu statements): p50 %.1f ms, p95 %.1f ms\n", floorTimes.size(), f50, f95);
    if (f95 > 0)
        std::printf("p95 %.2fx the floor (target p95 under 50 ms and within 1.5x the floor)\n", s95 / f95);
    benchmark::Shutdown();
    // The dialog goes before the application does.
    delete client().session.MfCodeIndexForm.data();
    return 0;
}
