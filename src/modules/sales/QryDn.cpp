// The delivery progress of approved customer orders (module 300410): per order and item the
// quantity ordered, delivered on approved notes less approved returns, what notes and returns
// not yet approved would add, and what is left to deliver.  Order lines, delivered lines and
// returned lines are joined in full, so a delivery or return of an item is shown even where the
// order's line is missing.
#include "framework/ModuleKit.h"
#include "framework/ViewBaseForm.h"

#include <QtWidgets/QMenu>

namespace kv {
namespace {

// Quantities of the notes (or returns) of each order and item: approved, and not yet approved.
QString movedLines(const QString& stem)
{
    return u"(select A.CusOrd, B.mfSerID, sum(B.Qty) filter (where A.docStatus in (7, 8)) as appQty, "
           "sum(B.Qty) filter (where A.docStatus < 7) as unAppQty from "_s
           + stem + u"Main A join "_s + stem + u"Item B on B.Mid = A.Sid where A.docStatus < 9 group by A.CusOrd, B.mfSerID)"_s;
}

// The notes and returns behind one row: every one that is not void, approved and pending
// quantities apart, returns negative.
class TfrmSal_QryDnVDetail : public TViewBaseForm {
public:
    TfrmSal_QryDnVDetail(Session& s, int code, const QString& order, int item) : TViewBaseForm(s, code)
    {
        setWindowTitle(u"查看送货明细"_s);
        const QString part = u"select A.FDate, '%1' as DocType, A.docNum, case when A.docStatus in (7, 8) then %2B.Qty end as appQty, "
                             "case when A.docStatus < 7 then %2B.Qty end as unAppQty from %3Main A join %3Item B on B.Mid = A.Sid "
                             "where A.CusOrd = ? and B.mfSerID = ? and A.docStatus < 9"_s;
        setQuery(part.arg(u"送货单"_s, QString(), u"Sal_Dn"_s) + u" union all "_s + part.arg(u"退货单"_s, u"-"_s, u"Sal_Ret"_s)
                     + u" order by 1, 3"_s,
                 {order, item, order, item});
        columns()
            .column(u"FDate"_s, u"日期"_s, 80).column(u"DocType"_s, u"单据"_s, 70).column(u"docNum"_s, u"文件编号"_s, 100)
            .column(u"appQty"_s, u"已审批数量"_s, 80).column(u"unAppQty"_s, u"未审批数量"_s, 80);
    }
};

class TfrmSal_qryDn : public TqryBaseForm {
public:
    TfrmSal_qryDn(Session& s, int code) : TqryBaseForm(s, code)
    {
        const QString lines =
            u"(select row_number() over (order by X.CusOrd, X.mfSerID) as Sid, X.* from ("
            "select coalesce(O.CusOrd, D.CusOrd, R.CusOrd) as CusOrd, coalesce(O.mfSerID, D.mfSerID, R.mfSerID) as mfSerID, "
            "coalesce(O.ordQty, 0) as ordQty, coalesce(D.appQty, 0) - coalesce(R.appQty, 0) as DnQty, "
            "coalesce(D.unAppQty, 0) - coalesce(R.unAppQty, 0) as unAppDnQty, "
            "coalesce(O.ordQty, 0) - coalesce(D.appQty, 0) + coalesce(R.appQty, 0) as difQty "
            "from (select A.docNum as CusOrd, B.mfSerID, sum(B.Qty) as ordQty from Sal_CusOrdMain A join Sal_CusOrdItem B on B.Mid = A.Sid "
            "where A.docStatus = 7 group by A.docNum, B.mfSerID) O "
            "full join "_s
            + movedLines(u"Sal_Dn"_s) + u" D on D.CusOrd = O.CusOrd and D.mfSerID = O.mfSerID full join "_s + movedLines(u"Sal_Ret"_s)
            + u" R on R.CusOrd = coalesce(O.CusOrd, D.CusOrd) and R.mfSerID = coalesce(O.mfSerID, D.mfSerID)) X "
              "where X.CusOrd in (select docNum from Sal_CusOrdMain where docStatus = 7))"_s;
        from(lines + u" A join Sal_CusOrdMain OM on OM.docNum = A.CusOrd and OM.docStatus = 7 left join Mf_Unit G on G.UnitCode = OM.CusCode "
                     "left join Mf_ItemMast M on M.Sid = A.mfSerID"_s);
        columns()
            .column(u"OM.FDate"_s, u"交货日期"_s, 80)
            .column(u"A.CusOrd"_s, u"销售合约"_s, 100)
            .column(u"G.CDesc as CusName"_s, u"客户名称"_s, 120)
            .column(u"M.SerCode"_s, u"物料编码"_s, 90)
            .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 120)
            .column(u"A.ordQty"_s, u"订单数量"_s, 80)
            .column(u"A.DnQty"_s, u"已送货数量"_s, 80)
            .column(u"A.unAppDnQty"_s, u"未审批送货数量"_s, 90)
            .column(u"A.difQty"_s, u"未送数量"_s, 80)
            .hidden(u"A.mfSerID"_s);
        useCodeBox(u"客户："_s, u"select UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by CDesc"_s, u"G.unitCode"_s);
        useCheckBox(u"只显示未送完的"_s, false, u"A.difQty > 0"_s);
        sortBy(u"CusOrd, SerCode"_s);
        DetailAction = BaseFormPopupMenu->addAction(u"查看送货明细"_s, this, [this] { runCommand(session(), [&] { Detail(); }); });
        DetailAction->setObjectName(u"DetailAction"_s);
    }

    QAction* DetailAction = nullptr;

    void Detail()
    {
        if (BaseFormDataSet.row() < 0)
            return;
        TfrmSal_QryDnVDetail view(session(), Tag(), BaseFormDataSet.value(u"CusOrd"_s).toString(), BaseFormDataSet.value(u"mfSerID"_s).toInt());
        session().prompter.execModal(&view);
    }
};
KV_MODULE(300410, TfrmSal_qryDn);

} // namespace
} // namespace kv
