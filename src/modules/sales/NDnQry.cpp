// The non-contract sales query (module 300245): the rows of non-contract sales ("销售单") and
// of their returns ("退货单") that are not void, listed together with the quantity, the price in
// the document's currency, the currency's rate and the price in the home currency; by item,
// date and approval.  Quantities stand as entered: the row's kind tells a return.
#include "framework/ListFilters.h"
#include "framework/ModuleKit.h"

namespace kv {
namespace {

class TfrmSal_NDnQry : public TqryBaseForm {
public:
    TfrmSal_NDnQry(Session& s, int code) : TqryBaseForm(s, code)
    {
        // Sale and return rows share one key: even for sales, odd for returns.
        const QString part = u"select B.Sid * 2 + %1 as Sid, '%2'::varchar as DocType, A.FDate, A.docNum, A.docStatus, A.LocCode, A.CusName, "
                             "A.Cur, B.mfSerID, B.Qty, B.Up from %3Main A join %3Item B on B.Mid = A.Sid where A.docStatus < 9"_s;
        from(u"("_s + part.arg(u"0"_s, u"销售单"_s, u"Sal_NDn"_s) + u" union all "_s + part.arg(u"1"_s, u"退货单"_s, u"Sal_NRet"_s)
             + u") A left join sys_Msg S on S.Class = 'docStatus' and S.Code = A.docStatus left join Mf_Loc L on L.LocCode = A.LocCode "
               "left join Mf_ItemMast M on M.Sid = A.mfSerID left join Mf_Cur C on C.CurCode = A.Cur"_s);
        columns()
            .column(u"A.DocType"_s, u"单据类型"_s, 70)
            .column(u"A.FDate"_s, u"日期"_s, 80)
            .column(u"A.docNum"_s, u"文件编号"_s, 100)
            .column(u"S.msgText as docStatusName"_s, u"文件状态"_s, 70)
            .column(u"A.LocCode"_s, u"库存地点"_s, 70)
            .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 90)
            .column(u"A.CusName"_s, u"客户"_s, 120)
            .column(u"M.SerCode"_s, u"物料编码"_s, 90)
            .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 120)
            .column(u"A.Qty"_s, u"数量"_s, 80)
            .column(u"A.Up"_s, u"单价"_s, 80)
            .column(u"A.Cur"_s, u"币种"_s, 50)
            .column(u"C.CurRate"_s, u"汇率"_s, 60)
            .column(u"A.Up*C.CurRate as HomeUp"_s, u"本币单价"_s, 80)
            .hidden(u"A.mfSerID"_s);
        useItemBox(*this, u"A.mfSerID"_s);
        useDatePanel(u"A.FDate"_s, -30);
        useApprovalChoice(*this, u"A.docStatus"_s);
        sortBy(u"FDate, docNum"_s);
    }
};
KV_MODULE(300245, TfrmSal_NDnQry);

} // namespace
} // namespace kv
