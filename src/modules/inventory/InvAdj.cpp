// Stock adjustments (module 700130): signed quantities of items at one location, counted by the
// stock computation as receipts (a negative row takes stock out).  Approving one is refused
// when it would take an item's stock at the location below zero (the workflow's stock check).
#include "core/Services.h"
#include "core/SqlText.h"
#include "framework/ModuleKit.h"

namespace kv {
namespace {

constexpr int kAdjustments = 700130;

class TfrmInv_Adj : public TqryBaseForm {
public:
    TfrmInv_Adj(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Inv_AdjMain A left join Mf_Loc L on A.locCode=L.LocCode left join zlDept D on L.DeptCode=D.Code"_s);
        columns()
            .column(u"A.FDate"_s, u"日期"_s, 80)
            .column(u"A.locCode"_s, u"库存地点"_s, 70)
            .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 100)
            .column(u"D.Name as DeptName"_s, u"所属部门"_s, 90)
            .column(u"A.Remark"_s, u"备注"_s, 160);
        documentColumns();
        useCodeBox(u"库存地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"_s, u"A.locCode"_s);
        useDatePanel(u"A.FDate"_s, -30);
        sortBy(u"FDate"_s);
    }
};
KV_MODULE(kAdjustments, TfrmInv_Adj);

class TfrmInv_AdjE : public TEditBaseForm {
public:
    TfrmInv_AdjE(Session& s, int code) : TEditBaseForm(s, code)
    {
        // Stock is adjusted only at locations where the user may change documents.
        const QString changeable = s.isSysUser()
                                       ? u"select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"_s
                                       : u"select LocCode as Code, CDesc as Name from Mf_Loc where LocCode in "
                                         "(select LocCode from sys_AuthorizeLoc where Chg and UserCode="_s
                                             + sql::quoted(s.SysLogUserCode) + u") order by LocCode"_s;
        header()
            .field(u"FDate"_s, u"日期："_s).at(0, 0)
            .field(u"locCode"_s, u"库存地点："_s, Lookup::query(changeable)).at(0, 1)
            .field(u"Remark"_s, u"备注："_s).at(1, 0).span(2);
        items()
            .column(u"Sn"_s, u"序号"_s, 40).readOnly()
            .column(u"mfSerID"_s, u"物料"_s, Lookup::items(), 120)
            .column(u"Qty"_s, u"调整数量"_s, 90)
            .column(u"Remark"_s, u"备注"_s, 160);
    }

protected:
    void EditBaseDataSetNewRecord() override { EditBaseDataSet[u"FDate"_s] = GetServerDate(session()); }
};
KV_MODULE(kAdjustments, TfrmInv_AdjE);

} // namespace
} // namespace kv
