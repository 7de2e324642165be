// Stock movements (module 700430): every row that moved stock at the user's locations in the
// current period, without counts as base, split into what came in and what went out, approved
// and pending apart.
#include "core/Session.h"
#include "forms/ModuleKit.h"
#include "engine/Stock.h"
#include "forms/StockLists.h"

#include <QtWidgets/QDateTimeEdit>

namespace kv {
namespace {

constexpr int kInOut = 700430;

class TfrmInv_qryInOut : public TStockQueryForm {
public:
    TfrmInv_qryInOut(Session& s, int code) : TStockQueryForm(s, code, false, StockMovements, u"Inv_qryInOut"_s)
    {
        from(u"Inv_qryInOut A left join Mf_ItemMast B on B.Sid=A.mfSerID left join Mf_Loc L on L.LocCode=A.Locus"_s);
        setKey(u"A.mfSerID as Sid"_s);
        columns()
            .column(u"A.FDate"_s, u"日期"_s, 80)
            .column(u"A.Locus"_s, u"库存地点"_s, 70)
            .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 105)
            .column(u"B.SerCode"_s, u"物料编号"_s, 100)
            .column(u"B.CDesc as ItemName"_s, u"物料名称"_s, 130)
            .column(u"B.Spec"_s, u"规格"_s, 100)
            .column(u"B.BasUom"_s, u"单位"_s, 45)
            .column(u"A.DocType"_s, u"文件类型"_s, 90)
            .column(u"A.DocNum"_s, u"文件编号"_s, 110)
            .column(u"case when A.Qty>=0 then A.Qty end as inQty"_s, u"入库数量"_s, 75)
            .column(u"case when A.Qty<0 then -A.Qty end as outQty"_s, u"出库数量"_s, 75)
            .column(u"case when A.unAppQty>=0 then A.unAppQty end as unAppInQty"_s, u"待审入库数量"_s, 85)
            .column(u"case when A.unAppQty<0 then -A.unAppQty end as unAppOutQty"_s, u"待审出库数量"_s, 85);
        rightsColumns(u"A.Locus"_s, QString());
        useHolderBox(u"库存地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc where LocCode"_s + s.AuthLocFilter + u" order by LocCode"_s,
                     u"A.Locus"_s);
        useItemBox(u"A.mfSerID"_s);
        useCheckBox(u"仅核实的"_s, false, u"A.Qty<>0"_s);
        useDatePanel(u"A.FDate"_s, -30);
        sortBy(u"FDate, DocNum"_s);
    }

protected:
    void FormShow() override
    {
        // Nothing before the current period's opening moved stock that this list can show.
        const QDate today = GetServerDate(session());
        if (session().InvOpenDate.isValid() && today > session().InvOpenDate)
            for (QDateTimeEdit* d : {BaseDateTimePicker1, BaseDateTimePicker2})
                d->setMinimumDate(session().InvOpenDate);
        TStockQueryForm::FormShow();
    }
};
KV_MODULE(kInOut, TfrmInv_qryInOut);

} // namespace
} // namespace kv
