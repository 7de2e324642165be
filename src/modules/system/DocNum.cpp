// The numbering records (module 100130, for the built-in sys only): one row per document
// module with its number template, counter and document settings, listed by module group.
#include "framework/ModuleKit.h"

namespace kv {
namespace {

class TfrmDocNum : public TqryBaseForm {
public:
    TfrmDocNum(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"sys_docNum A join sys_Modlist B on A.ModCode=B.ModCode"_s + s.AuthModFilter
             + u" left join sys_Msg E on E.Class='snCyCleType' and A.CycleType=E.Code"
               " left join sys_Msg G on G.Class='docStatus' and A.docStatus=G.Code"_s);
        columns()
            .column(u"B.CDesc as ModName"_s, u"模块名称"_s, 110)
            .column(u"B.DocType"_s, u"文件类型"_s, 70)
            .column(u"A.CDesc"_s, u"文件类型名称"_s, 110)
            .column(u"A.DocNumStr"_s, u"编号算式"_s, 130)
            .column(u"E.msgText as CycleTypeName"_s, u"序号循环"_s, 60)
            .column(u"A.StartSn"_s, u"起始序号"_s, 60)
            .column(u"A.nextSn"_s, u"下一序号"_s, 60)
            .column(u"A.snLen"_s, u"序号长度"_s, 60)
            .column(u"A.lastSnDate"_s, u"序号日期"_s, 130)
            .column(u"A.needApp"_s, u"必需审批"_s, 60)
            .column(u"A.NoCheckNeed"_s, u"审批前不需复核"_s, 90)
            .column(u"A.DocInFlowCanModify"_s, u"允许修改流程中文件"_s, 110)
            .column(u"A.DocInFlowCanDelete"_s, u"允许删除流程中文件"_s, 110)
            .column(u"A.canResetStatus"_s, u"允许重置状态"_s, 80)
            .column(u"A.docListFilter"_s, u"工作台过滤条件"_s, 160)
            .column(u"G.msgText as DocStatusName"_s, u"状态"_s, 60)
            .column(u"A.CrBy"_s, u"编辑人"_s, 70)
            .column(u"A.CrDate"_s, u"编辑日期"_s, 130)
            .hidden(u"A.docNum"_s)
            .hidden(u"A.docStatus"_s);
        useCodeBox(u"模块组别："_s,
                   u"Select Distinct A.GrpCode As Code,B.GrpDesc as Name,B.GrpSn From Sys_Modlist A join sys_ModGroup B on "
                   "A.GrpCode=B.GrpCode And coalesce(A.DocType,'')<>''"_s
                       + s.AuthModFilter + u" Order by B.GrpSn,A.GrpCode"_s,
                   u"B.GrpCode"_s);
        // A numbering record is made for one module; copying another module's makes no sense.
        AllowCopyFile = false;
    }
};
KV_MODULE(100130, TfrmDocNum);

} // namespace
} // namespace kv
