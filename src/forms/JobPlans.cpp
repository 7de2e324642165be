/*
 * Builds the SQL of the job planning lines and the two windows over them. jobPlanLinesSql
 * full-joins one side's run requirements with that side's document view, summed per job and item,
 * and wraps the result with a running Sid, the pending quantity and the open quantity. The query
 * form joins those lines to jobs, orders, customers, items and a per-module stock temp table that
 * BeforeQuery rebuilds before each query. The detail form lists the documents and the requirement
 * sources of one job and item.
 */
#include "forms/JobPlans.h"

#include "core/Db.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "engine/Stock.h"


#include <memory>

using namespace Qt::StringLiterals;

namespace kv {

QString jobPlanLinesSql(const JobPlanSide& side)
{
    QString sums, cols;
    for (const JobPlanSide::Kind& k : side.kinds) {
        const QString kind = sql::quoted(k.kind);
        // Each kind gives up to two columns: its approved quantity from appQty and its pending
        // quantity from unAppQty. An empty column name is skipped, so a kind with both names empty
        // adds nothing.
        for (const auto& [column, source] : {std::pair{k.appColumn, u"appQty"_s}, std::pair{k.unAppColumn, u"unAppQty"_s}}) {
            if (column.isEmpty())
                continue;
            // For a kind with appColumn PurQty this adds ", sum(appQty) filter (where Kind =
            // <quoted kind>) as PurQty" to the grouped documents and ", coalesce(D.PurQty, 0) as
            // PurQty" to the line.
            sums += u", sum("_s + source + u") filter (where Kind = "_s + kind + u") as "_s + column;
            cols += u", coalesce(D."_s + column + u", 0) as "_s + column;
        }
    }
    // The full join keeps requirements that no document names yet, whose document columns coalesce
    // to 0. It also keeps documents for a job and item the run does not need, whose PlnQty is 0.
    // Job and item come from whichever side has them.
    const QString lines = u"select coalesce(N.PlnJob, D.PlnJob) as PlnJob, coalesce(N.mfSerID, D.mfSerID) as mfSerID, "
                          "coalesce(N.PlnQty, 0) as PlnQty"_s
                          + cols + u" from (select PlnJob, mfSerID, PlnQty from Pln_v_JobNeeds where RequireType = "_s
                          + QString::number(side.requireType) + u") N full join (select PlnJob, mfSerID"_s + sums + u" from "_s
                          + side.docsView + u" group by PlnJob, mfSerID) D on D.PlnJob = N.PlnJob and D.mfSerID = N.mfSerID"_s;
    // Sid numbers the lines by job, then item, giving each an integer key. UnAppQty is 0 when the
    // side names no pending expression. diffQty evaluates the side's expression over the inner
    // line's columns, and both are cast to numeric(18,6).
    return u"(select row_number() over (order by X.PlnJob, X.mfSerID)::integer as Sid, X.*, "_s
           + (side.unAppQty.isEmpty() ? u"0"_s : side.unAppQty) + u"::numeric(18,6) as UnAppQty, ("_s + side.diffQty
           + u")::numeric(18,6) as diffQty from ("_s + lines + u") X)"_s;
}

// The stock table's name carries the module code, so windows of different modules each get their
// own temp table.
TJobPlanQueryForm::TJobPlanQueryForm(Session& s, int code, JobPlanSide side, const QString& detailCaption)
    : TqryBaseForm(s, code), side_(std::move(side)), stock_(u"Pln_PlanStock"_s + QString::number(code))
{
    // Only jobs with docStatus 7 or 8 are listed. Order, customer, item and stock are left joins,
    // so a line that lacks any of them still shows.
    from(jobPlanLinesSql(side_)
         + u" A join Pln_JobMain J on J.docNum = A.PlnJob and J.docStatus in (7, 8) left join Sal_CusOrdMain O on O.docNum = J.CusOrd "
           "left join Mf_Unit G on G.UnitCode = O.CusCode left join Mf_ItemMast M on M.Sid = A.mfSerID left join "_s
         + stock_ + u" ST on ST.mfSerID = A.mfSerID"_s);
    columns()
        .column(u"J.FDate"_s, u"制令日期"_s, 80)
        .column(u"A.PlnJob"_s, u"制令单"_s, 100)
        .column(u"J.CusOrd"_s, u"销售合约"_s, 100)
        .column(u"G.CDesc as CusName"_s, u"客户名称"_s, 110)
        .column(u"M.SerCode"_s, u"物料编码"_s, 90)
        .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 120)
        .column(u"M.BasUom"_s, u"单位"_s, 40)
        .column(u"A.PlnQty"_s, u"需求数量"_s, 80)
        .hidden(u"A.mfSerID"_s);
    useDatePanel(u"J.FDate"_s, -30, false);
    useCodeBox(u"客户："_s, u"select UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by CDesc"_s, u"G.UnitCode"_s);
    useCheckBox(u"只显示未完成的"_s, false, u"A.diffQty > 0"_s);
    sortBy(u"PlnJob, SerCode"_s);
    // The detail reads the current row's PlnJob and mfSerID; the item is kept as a hidden column
    // for this.
    DetailAction = addDetailView(*this, detailCaption, [this] {
        return std::unique_ptr<TViewBaseForm>(makeDetail(BaseFormDataSet.value(u"PlnJob"_s).toString(), BaseFormDataSet.value(u"mfSerID"_s).toInt()));
    });
}

// The module calls this after declaring its own columns, so stock and open quantity come last.
void TJobPlanQueryForm::closeColumns()
{
    columns()
        .column(u"coalesce(ST.Qty, 0)::numeric(18,6) as StockQty"_s, u"当前库存"_s, 80)
        .column(u"A.diffQty"_s, u"未完成数量"_s, 80);
}

// Order matters: the item list must exist before CalcInvCurStock reads it, and the stock table is
// built from Inv_CurStock only afterwards.
void TJobPlanQueryForm::BeforeQuery()
{
    Session& s = session();
    // Only the items the side needs: the position of every item would cost far more.
    s.db.exec(u"drop table if exists pg_temp.Pln_PlanItems"_s);
    s.db.exec(u"create temp table Pln_PlanItems as select distinct 1 as Mid, mfSerID from Pln_v_JobNeeds where RequireType = ?"_s,
              {side_.requireType});
    CalcInvCurStock(s, QString(), StockNormal, u"Pln_PlanItems"_s, 1, QDate());
    s.db.exec(u"drop table if exists pg_temp."_s + stock_);
    // Summing over all of Inv_CurStock's rows per item gives one row per item, so the ST join
    // cannot multiply lines.
    s.db.exec(u"create temp table "_s + stock_ + u" as select mfSerID, sum(Qty) as Qty from Inv_CurStock group by mfSerID"_s);
}

TJobPlanDetail::TJobPlanDetail(Session& s, int code, const QString& caption, const QString& docsView, const QString& job, int item)
    : TViewBaseForm(s, code), docsView_(docsView), job_(job), item_(item)
{
    setWindowTitle(caption);
}

void TJobPlanDetail::addDocuments(const QString& gridCaption, const QStringList& kinds, const QStringList& kindNames,
                                  const QString& partnerTitle, bool first)
{
    // With kinds {A, B} this builds "case D.Kind when 'A' then … when 'B' then … end" and the list
    // "'A', 'B'". kindNames.value(i) keeps a shorter name list from reading out of range.
    QString kindName = u"case D.Kind"_s, kindList;
    for (int i = 0; i < kinds.size(); ++i) {
        kindName += u" when "_s + sql::quoted(kinds[i]) + u" then "_s + sql::quoted(kindNames.value(i));
        kindList += (i ? u", "_s : QString()) + sql::quoted(kinds[i]);
    }
    kindName += u" end"_s;
    // Partner is the unit's name, else the location's name, else the raw partner or location code
    // as text.
    const QString q = u"select D.FDate, "_s + kindName
                      + u" as DocType, D.docNum, coalesce(U.CDesc, L.CDesc, coalesce(D.PartnerCode, D.LocCode)::text) as Partner, "
                        "D.appQty, D.unAppQty, S.msgText as StatusName from "_s
                      + docsView_
                      + u" D left join Mf_Unit U on U.UnitCode = D.PartnerCode left join Mf_Loc L on L.LocCode = D.LocCode "
                        "left join sys_Msg S on S.Class = 'docStatus' and S.Code = D.docStatus "
                        "where D.PlnJob = ? and D.mfSerID = ? and D.Kind in ("_s
                      + kindList + u") order by D.FDate, D.docNum"_s;
    // The first call fills the window's own query and columns; later calls add grids. So the first
    // call must pass first = true.
    ColumnsDecl& c = first ? columns() : addGrid(gridCaption, q, {job_, item_});
    if (first)
        setQuery(q, {job_, item_});
    c.column(u"FDate"_s, u"日期"_s).column(u"DocType"_s, u"单据"_s).column(u"docNum"_s, u"文件编号"_s).column(u"Partner"_s, partnerTitle)
        .column(u"appQty"_s, u"已审批数量"_s).column(u"unAppQty"_s, u"未审批数量"_s).column(u"StatusName"_s, u"状态"_s);
}

void TJobPlanDetail::addSources()
{
    // Lists the job's run rows whose result row needs this item, in run order and then row order,
    // with the product each belongs to.
    addGrid(u"需求来源"_s,
            u"select P.mfBom, PM.SerCode as ProdCode, PM.CDesc as ProdName, R.BomLevel, R.Sn, R.Qty, P.MrpDateTime "
            "from Pln_JobMrpResult R join Pln_JobMrp P on P.Sid = R.Mid left join Mf_ItemMast PM on PM.Sid = P.mfSerID "
            "where P.PlnJob = ? and R.ItemMfSerID = ? order by P.Sn, R.Sn"_s,
            {job_, item_})
        .column(u"ProdCode"_s, u"产品编码"_s)
        .column(u"ProdName"_s, u"产品名称"_s)
        .column(u"mfBom"_s, u"BOM"_s)
        .column(u"BomLevel"_s, u"层"_s)
        .column(u"Sn"_s, u"层次"_s)
        .column(u"Qty"_s, u"需求数量"_s)
        .column(u"MrpDateTime"_s, u"运算时间"_s);
}

} // namespace kv
