// The delivery progress of approved customer orders (module 300410): per order and item the
// quantity ordered, delivered on approved notes less approved returns, what notes and returns
// not yet approved would add, and what is left to deliver.  Order lines, delivered lines and
// returned lines are joined in full, so a delivery or return of an item is shown even where the
// order's line is missing.
#include "framework/ModuleKit.h"
#include "framework/OrderDocForms.h"
#include "framework/ViewBaseForm.h"

#include <memory>

namespace kv {
namespace {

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

class TfrmSal_qryDn : public TOrderItemQuery {
public:
    TfrmSal_qryDn(Session& s, int code)
        : TOrderItemQuery(
              s, code,
              {u"(select row_number() over (order by X.CusOrd, X.mfSerID) as Sid, X.* from ("
               "select coalesce(O.CusOrd, D.CusOrd, R.CusOrd) as CusOrd, coalesce(O.mfSerID, D.mfSerID, R.mfSerID) as mfSerID, "
               "coalesce(O.ordQty, 0) as ordQty, coalesce(D.appQty, 0) - coalesce(R.appQty, 0) as DnQty, "
               "coalesce(D.unAppQty, 0) - coalesce(R.unAppQty, 0) as unAppDnQty, "
               "coalesce(O.ordQty, 0) - coalesce(D.appQty, 0) + coalesce(R.appQty, 0) as difQty "
               "from (select A.docNum as CusOrd, B.mfSerID, sum(B.Qty) as ordQty from Sal_CusOrdMain A join Sal_CusOrdItem B on B.Mid = A.Sid "
               "where A.docStatus = 7 group by A.docNum, B.mfSerID) O "
               "full join "_s
                   + orderDocQuantities(u"Sal_Dn"_s) + u" D on D.CusOrd = O.CusOrd and D.mfSerID = O.mfSerID full join "_s
                   + orderDocQuantities(u"Sal_Ret"_s)
                   + u" R on R.CusOrd = coalesce(O.CusOrd, D.CusOrd) and R.mfSerID = coalesce(O.mfSerID, D.mfSerID)) X "
                     "where X.CusOrd in (select docNum from Sal_CusOrdMain where docStatus = 7))"_s,
               u"= 7"_s,
               {{u"A.ordQty"_s, u"订单数量"_s, 80},
                {u"A.DnQty"_s, u"已送货数量"_s, 80},
                {u"A.unAppDnQty"_s, u"未审批送货数量"_s, 90},
                {u"A.difQty"_s, u"未送数量"_s, 80}},
               u"只显示未送完的"_s,
               u"A.difQty > 0"_s,
               u"查看送货明细"_s,
               [](Session& s, int code, const QString& order, int item) { return std::make_unique<TfrmSal_QryDnVDetail>(s, code, order, item); }})
    {
    }
};
KV_MODULE(300410, TfrmSal_qryDn);

} // namespace
} // namespace kv
