// The requisition query (module 500415): the lines of approved requisitions with their
// location and its department, the kind of need and the job order.
#include "forms/ModuleKit.h"

namespace kv {
namespace {

// Each row is one line of an approved requisition with its header, location, department, need
// kind, item and unit; the location and date boxes filter it, and the approval filter is added
// when conditions are built.
class TfrmPur_ReqQry : public TqryBaseForm {
public:
    TfrmPur_ReqQry(Session& s, int code) : TqryBaseForm(s, code)
    {
        // The department is reached only through the location, so a location without a department
        // leaves the department empty. The unit name falls back to the item's unit code when no
        // unit record matches.
        from(u"Pur_ReqMain A join Pur_ReqItem B on B.Mid = A.Sid left join Mf_Loc L on L.LocCode = A.locCode "
             "left join zlDept D on D.Code = L.DeptCode left join sys_Msg T on T.Class = 'ReqType' and T.Code = A.ReqType "
             "left join Mf_ItemMast M on M.Sid = B.mfSerID left join Mf_Uom U on U.UomCode = M.BasUom"_s);
        // The join yields one row per requisition line, so the line's Sid keys the grid rather
        // than the requisition's.
        setKey(u"B.Sid"_s);
        columns()
            .column(u"A.FDate"_s, u"要求货期"_s, 80)
            .column(u"A.docNum"_s, u"请购单号"_s, 100)
            .column(u"A.locCode"_s, u"申请地点"_s, 60)
            .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 90)
            .column(u"D.Name as DeptName"_s, u"部门"_s, 80)
            .column(u"T.msgText as ReqTypeName"_s, u"来源类型"_s, 80)
            .column(u"A.PlnJob"_s, u"制令单号"_s, 100)
            .column(u"M.SerCode"_s, u"物料编码"_s, 90)
            .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 120)
            .column(u"M.Spec"_s, u"规格"_s, 90)
            .column(u"B.Qty"_s, u"数量"_s, 80)
            .column(u"coalesce(U.CDesc, M.BasUom::text) as UomName"_s, u"库存单位"_s, 60)
            .column(u"B.Remark"_s, u"备注"_s, 120);
        useCodeBox(u"地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"_s, u"A.locCode"_s);
        useDatePanel(u"A.FDate"_s, -30);
        sortBy(u"FDate, docNum"_s);
    }

protected:
    void BuildConditions(bool requery) override
    {
        // Only approved requisitions (status 7 or 8) count. The condition is added before the base
        // builds the rest, so it applies on every requery together with the location and date
        // filters.
        BaseQryConditions << u"A.docStatus in (7, 8)"_s;
        TqryBaseForm::BuildConditions(requery);
    }
};
KV_MODULE(500415, TfrmPur_ReqQry);

} // namespace
} // namespace kv
