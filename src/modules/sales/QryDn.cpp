// The delivery progress of approved customer orders (module 300410): per order and item the
// quantity ordered, delivered on approved notes less approved returns, what notes and returns
// not yet approved would add, and what is left to deliver.  Order lines, delivered lines and
// returned lines are joined in full, so a delivery or return of an item is shown even where the
// order's line is missing.
#include "framework/ModuleKit.h"

namespace kv {
namespace {

// Quantities of the notes (or returns) of each order and item: approved, and not yet approved.
QString movedLines(const QString& stem)
{
    return u"(select A.CusOrd, B.mfSerID, sum(B.Qty) filter (where A.docStatus in (7, 8)) as appQty, "
           "sum(B.Qty) filter (where A.docStatus < 7) as unAppQty from "_s
           + stem + u"Main A join "_s + stem + u"Item B on B.Mid = A.Sid where A.docStatus < 9 group by A.CusOrd, B.mfSerID)"_s;
}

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
            .column(u"A.difQty"_s, u"未送数量"_s, 80);
        useCodeBox(u"客户："_s, u"select UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by CDesc"_s, u"G.unitCode"_s);
        useCheckBox(u"只显示未送完的"_s, false, u"A.difQty > 0"_s);
        sortBy(u"CusOrd, SerCode"_s);
    }
};
KV_MODULE(300410, TfrmSal_qryDn);

} // namespace
} // namespace kv
