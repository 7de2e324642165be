// The supplies query (module 700420): the lines of supplies issues and returns together.
#include "forms/ListFilters.h"
#include "forms/ModuleKit.h"

namespace kv {
namespace {

// A read-only query over single document lines rather than documents, with issues and returns in
// one list.
class TfrmInv_XMpQry : public TqryBaseForm {
public:
    TfrmInv_XMpQry(Session& s, int code) : TqryBaseForm(s, code)
    {
        // Issue and return lines share one key: even for issues, odd for returns.
        setQuery(u"A.Sid,A.DocType,A.FDate,A.docNum,S.msgText as docStatusName,A.OutLocCode,L1.CDesc as OutLocName,A.InLocCode,"
                 "L2.CDesc as InLocName,M.SerCode,M.CDesc,M.BasUom,A.Qty"_s,
                 u"(select B.Sid * 2 as Sid, '行政领料单'::varchar as DocType, A.FDate, A.docNum, A.docStatus, A.OutLocCode, A.InLocCode, B.mfSerID, B.Qty "
                 "from Inv_XMpMain A join Inv_XMpItem B on A.Sid = B.Mid union all "
                 "select B.Sid * 2 + 1, '行政退料单', A.FDate, A.docNum, A.docStatus, A.OutLocCode, A.InLocCode, B.mfSerID, B.Qty "
                 "from Inv_XMrMain A join Inv_XMrItem B on A.Sid = B.Mid) A "
                 "left join sys_Msg S on S.Class = 'docStatus' and S.Code = A.docStatus "
                 "left join Mf_Loc L1 on L1.LocCode = A.OutLocCode left join Mf_Loc L2 on L2.LocCode = A.InLocCode "
                 "left join Mf_ItemMast M on M.Sid = A.mfSerID"_s);
        columns()
            .column(u"DocType"_s, u"单据类型"_s, 80)
            .column(u"FDate"_s, u"日期"_s, 80)
            .column(u"docNum"_s, u"文件编号"_s, 100)
            .column(u"docStatusName"_s, u"文件状态"_s, 70)
            .column(u"OutLocCode"_s, u"发出地点"_s, 70)
            .column(u"OutLocName"_s, u"发出地点名称"_s, 100)
            .column(u"InLocCode"_s, u"接收地点"_s, 70)
            .column(u"InLocName"_s, u"接收地点名称"_s, 100)
            .column(u"SerCode"_s, u"物料编码"_s, 100)
            .column(u"CDesc"_s, u"物料名称"_s, 140)
            .column(u"BasUom"_s, u"单位"_s, 50)
            .column(u"Qty"_s, u"数量"_s, 80);
        rightsColumns(u"A.OutLocCode"_s, {}, u"A.InLocCode"_s);
        // The location box filters on InLocCode alone, which is the requesting location for an
        // issue but the store for a return.
        useCodeBox(u"地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"_s, u"A.InLocCode"_s);
        useItemBox(*this, u"A.mfSerID"_s);
        // Unchecked by default; when checked it keeps statuses 7 and 8, the same pair the returns
        // check counts as approved issues.
        useCheckBox(u"只显示已审批"_s, false, u"A.docStatus in(7,8)"_s);
        // The date panel filters on the document date FDate of either kind.
        useDatePanel(u"A.FDate"_s, -30);
        sortBy(u"FDate"_s);
    }
};
KV_MODULE(700420, TfrmInv_XMpQry);

} // namespace
} // namespace kv
