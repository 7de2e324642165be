// The order query (module 300145): the rows of customer orders that are not void, each with its
// order's customer and status, the quantity, the price in the order's currency, the amount and
// its value in the home currency; by customer, item, delivery date and approval.
#include "core/Services.h"
#include "forms/ListFilters.h"
#include "forms/ModuleKit.h"

namespace kv {
namespace {

class TfrmSal_CusOrdQry : public TqryBaseForm {
public:
    TfrmSal_CusOrdQry(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Sal_CusOrdItem B join Sal_CusOrdMain A on A.Sid = B.Mid and A.docStatus < 9 "
             "left join sys_Msg S on S.Class = 'docStatus' and S.Code = A.docStatus left join Mf_Unit G on G.UnitCode = A.CusCode "
             "left join Mf_ItemMast M on M.Sid = B.mfSerID left join Mf_Cur C on C.CurCode = A.Cur"_s);
        setKey(u"B.Sid"_s);
        columns()
            .column(u"A.FDate"_s, u"交货日期"_s, 80)
            .column(u"A.docNum"_s, u"销售合约"_s, 100)
            .column(u"S.msgText as docStatusName"_s, u"文件状态"_s, 70)
            .column(u"A.CusCode"_s, u"客户"_s, 70)
            .column(u"G.CDesc as CusName"_s, u"客户名称"_s, 120)
            .column(u"A.CusPO"_s, u"客户订单号"_s, 100)
            .column(u"M.SerCode"_s, u"物料编码"_s, 90)
            .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 120)
            .column(u"B.Qty"_s, u"数量"_s, 80)
            .column(u"B.Up"_s, u"单价"_s, 80)
            .column(u"A.Cur"_s, u"币种"_s, 50)
            .column(u"C.CurRate"_s, u"汇率"_s, 60)
            .column(u"B.Qty*B.Up as Amt"_s, u"金额"_s, 90)
            .column(u"B.Qty*B.Up*C.CurRate as HomeAmt"_s, u"本币金额"_s, 90)
            .hidden(u"B.mfSerID"_s);
        useCodeBox(u"客户："_s, u"select UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by CDesc"_s, u"G.unitCode"_s);
        useItemBox(*this, u"B.mfSerID"_s);
        // As in the order list: the orders still to deliver are listed with the recent ones.
        const QDate today = GetServerDate(s);
        useDatePanel(today.addDays(-30), today.addDays(90), true, u"A.FDate"_s);
        useApprovalChoice(*this, u"A.docStatus"_s);
        sortBy(u"FDate, docNum"_s);
    }
};
KV_MODULE(300145, TfrmSal_CusOrdQry);

} // namespace
} // namespace kv
