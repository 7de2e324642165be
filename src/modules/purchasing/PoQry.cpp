// The purchase order query (module 500410): the lines of approved purchase orders delivered
// within a date range, with the supplier and its status, the item in its purchase unit, the
// quantity, the price in the order's currency and at home, and what the order is for.
#include "core/Services.h"
#include "forms/ModuleKit.h"
#include "forms/QryBaseForm.h"

namespace kv {
namespace {

class TfrmPur_PoQry : public TqryBaseForm {
public:
    TfrmPur_PoQry(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Pur_PoItem A join Pur_PoMain O on O.Sid = A.Mid and O.docStatus in (7, 8) left join Mf_Unit G on G.UnitCode = O.VenCode "
             "left join Mf_ItemMast M on M.Sid = A.mfSerID left join Mf_Cur C on C.CurCode = O.Cur "
             "left join sys_Msg U on U.Class = 'unitStatus' and U.Code = G.Status left join sys_Msg T on T.Class = 'PoType' and T.Code = O.PoType"_s);
        columns()
            .column(u"O.FDate"_s, u"交货日期"_s, 80)
            .column(u"O.docNum"_s, u"采购PO"_s, 100)
            .column(u"O.VenCode"_s, u"供应商"_s, 70)
            .column(u"G.CDesc as VenName"_s, u"供应商名称"_s, 120)
            .column(u"U.msgText as VenStatus"_s, u"供应商状态"_s, 70)
            .column(u"M.SerCode"_s, u"物料编码"_s, 90)
            .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 120)
            .column(u"M.PrUom"_s, u"采购单位"_s, 60)
            .column(u"A.PurQty"_s, u"采购数量"_s, 80)
            .column(u"A.Up"_s, u"单价"_s, 80)
            .column(u"O.Cur"_s, u"币种"_s, 50)
            .column(u"A.Up*C.CurRate as HomeUp"_s, u"本币单价"_s, 80)
            .column(u"T.msgText as PoTypeText"_s, u"来源类型"_s, 80)
            .column(u"O.PlnJob"_s, u"制令单号"_s, 100);
        useCodeBox(u"供应商："_s, u"select UnitCode as Code, CDesc as Name from Mf_Unit where IsVen order by CDesc"_s, u"G.UnitCode"_s);
        // Delivery dates lie ahead: the lines still to come are listed with the recent ones.
        const QDate today = GetServerDate(session());
        useDatePanel(today.addDays(-30), today.addDays(90), true, u"O.FDate"_s);
        sortBy(u"FDate"_s);
    }
};
KV_MODULE(500410, TfrmPur_PoQry);

} // namespace
} // namespace kv
