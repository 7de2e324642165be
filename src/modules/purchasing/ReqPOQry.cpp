// The requisition progress (module 500417): per item, and per job when one is chosen, what
// approved and pending requisitions ask for against what approved and pending purchase orders
// hold, in stock units, and what is requisitioned but not yet ordered.  Requisitions and
// orders are joined in full, so an item ordered without a requisition shows as well.  The
// kinds of requisition and order, the item, the job and a date range narrow both sides.
#include "core/SqlText.h"
#include "forms/Helpers.h"
#include "forms/ModuleKit.h"
#include "forms/ViewBaseForm.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

namespace kv {
namespace {

// The not-void requisitions and orders of one item (of one job when given), approved and
// pending quantities apart.
class TfrmPur_ReqPoQryVDetail : public TViewBaseForm {
public:
    TfrmPur_ReqPoQryVDetail(Session& s, int code, int item, const QString& job) : TViewBaseForm(s, code)
    {
        setWindowTitle(u"查看请购进度明细"_s);
        const QString part = u"select A.FDate, '%1' as DocType, A.docNum, A.PlnJob, S.msgText as docStatusName, "
                             "case when A.docStatus in (7, 8) then B.Qty end as appQty, case when A.docStatus < 7 then B.Qty end as unAppQty "
                             "from %2Main A join %2Item B on B.Mid = A.Sid left join sys_Msg S on S.Class = 'docStatus' and S.Code = A.docStatus "
                             "where B.mfSerID = ? and A.docStatus < 9 and (?::text = '' or A.PlnJob = ?)"_s;
        setQuery(part.arg(u"请购单"_s, u"Pur_Req"_s) + u" union all "_s + part.arg(u"采购PO"_s, u"Pur_Po"_s) + u" order by 1, 3"_s,
                 {item, job, job, item, job, job});
        columns()
            .column(u"FDate"_s, u"日期"_s, 80).column(u"DocType"_s, u"单据"_s, 70).column(u"docNum"_s, u"文件编号"_s, 100)
            .column(u"PlnJob"_s, u"制令单号"_s, 100).column(u"docStatusName"_s, u"文件状态"_s, 70)
            .column(u"appQty"_s, u"已审批数量"_s, 80).column(u"unAppQty"_s, u"未审批数量"_s, 80);
    }
};

class TfrmPur_ReqPOQry : public TqryBaseForm {
public:
    TfrmPur_ReqPOQry(Session& s, int code) : TqryBaseForm(s, code)
    {
        columns()
            .hidden(u"A.mfSerID"_s)
            .column(u"A.PlnJob"_s, u"制令单号"_s, 100)
            .column(u"M.SerCode"_s, u"物料编码"_s, 90)
            .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 120)
            .column(u"coalesce(U.CDesc, M.BasUom::text) as UomName"_s, u"库存单位"_s, 60)
            .column(u"A.ReqQty"_s, u"已审批请购数量"_s, 90)
            .column(u"A.unAppReqQty"_s, u"未审批请购数量"_s, 90)
            .column(u"A.PoQty"_s, u"已审批采购数量"_s, 90)
            .column(u"A.unAppPoQty"_s, u"未审批采购数量"_s, 90)
            .column(u"A.diffQty"_s, u"未采购数量"_s, 80);
        useSidBox(u"物料："_s, u"select Sid, SerCode as Code, CDesc as Name from Mf_ItemMast order by SerCode"_s, u"A.mfSerID"_s);
        useCodeBox(u"制令单："_s, u"select docNum as Code, docNum as Name from Pln_JobMain where docStatus < 9 order by docNum desc"_s);
        useDatePanel(QString(), -30);
        ReqTypeBox = typeBox(u"ReqTypeBox"_s, u"请购类型："_s);
        PoTypeBox = typeBox(u"PoTypeBox"_s, u"采购类型："_s);
        from(lines());
        sortBy(u"PlnJob, SerCode"_s);
        DetailAction = addDetailView(*this, u"查看请购进度明细"_s, [this] {
            return std::make_unique<TfrmPur_ReqPoQryVDetail>(session(), Tag(), BaseFormDataSet.value(u"mfSerID"_s).toInt(), SelectedCode.trimmed());
        });
    }

    QComboBox* ReqTypeBox = nullptr;
    QComboBox* PoTypeBox = nullptr;
    QAction* DetailAction = nullptr;

protected:
    void BuildConditions(bool requery) override
    {
        BaseQryFrom = lines();
        TqryBaseForm::BuildConditions(requery);
    }

private:
    // "全部", or the kind (0 not for a job, 1 for a job) of requisitions or orders counted.
    QComboBox* typeBox(const QString& name, const QString& label)
    {
        addTopControl(new QLabel(label));
        auto* box = new QComboBox;
        box->setObjectName(name);
        box->addItem(u"全部"_s, -1);
        box->addItem(u"非制令计划"_s, 0);
        box->addItem(u"制令计划"_s, 1);
        addTopControl(box);
        return box;
    }

    // Approved and pending quantities of one side per job (when one is chosen) and item.
    QString side(const QString& stem, const QString& typeColumn, const QComboBox* type, const QString& qty) const
    {
        const QString job = SelectedCode.trimmed();
        QString where = u"A.docStatus < 9"_s;
        if (!job.isEmpty())
            where += u" and A.PlnJob = "_s + sql::quoted(job);
        if (type && type->currentData().toInt() >= 0)
            where += u" and A."_s + typeColumn + u" = "_s + QString::number(type->currentData().toInt());
        if (byDate())
            where += u" and A.FDate between "_s + QuotedDateStr(dateFrom()) + u" and "_s + QuotedDateStr(dateTo());
        return u"(select "_s + (job.isEmpty() ? u"''::varchar"_s : u"A.PlnJob"_s) + u" as PlnJob, B.mfSerID, "
               "sum(B.Qty) filter (where A.docStatus in (7, 8)) as "_s + qty + u", sum(B.Qty) filter (where A.docStatus < 7) as unApp"_s + qty
               + u" from "_s + stem + u"Main A join "_s + stem + u"Item B on B.Mid = A.Sid where "_s + where + u" group by 1, 2)"_s;
    }

    QString lines() const
    {
        return u"(select row_number() over (order by X.PlnJob, X.mfSerID) as Sid, X.* from (select coalesce(R.PlnJob, P.PlnJob) as PlnJob, "
               "coalesce(R.mfSerID, P.mfSerID) as mfSerID, coalesce(R.ReqQty, 0) as ReqQty, coalesce(R.unAppReqQty, 0) as unAppReqQty, "
               "coalesce(P.PoQty, 0) as PoQty, coalesce(P.unAppPoQty, 0) as unAppPoQty, coalesce(R.ReqQty, 0) - coalesce(P.PoQty, 0) as diffQty from "_s
               + side(u"Pur_Req"_s, u"ReqType"_s, ReqTypeBox, u"ReqQty"_s) + u" R full join "_s
               + side(u"Pur_Po"_s, u"PoType"_s, PoTypeBox, u"PoQty"_s)
               + u" P on P.PlnJob = R.PlnJob and P.mfSerID = R.mfSerID) X) A "
                 "left join Mf_ItemMast M on M.Sid = A.mfSerID left join Mf_Uom U on U.UomCode = M.BasUom"_s;
    }
};
KV_MODULE(500417, TfrmPur_ReqPOQry);

} // namespace
} // namespace kv
