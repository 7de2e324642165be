#include "modules/system/DocNum.h"

#include "core/SqlText.h"
#include "core/Session.h"

namespace kv {

TfrmDocNum::TfrmDocNum(Session& s) : TqryBaseForm(s, 100130)
{
    setQuery(QStringLiteral(" A.Sid,A.docListFilter,B.CDesc as ModName,B.DocType,A.CDesc,A.needApp,A.NoCheckNeed,A.DocInFlowCanModify,"
                            "A.DocInFlowCanDelete,A.canResetStatus,E.msgText as CycleTypeName,A.StartSn,A.nextSn,A.snLen,A.DocNumStr,"
                            "A.lastSnDate,A.docNum,A.CrBy,A.CrDate,A.ChkBy,A.ChkDate,A.AppBy,A.AppDate,G.msgText as DocStatusName,"
                            "A.ExpiryDate "),
             QStringLiteral("sys_docNum A join sys_Modlist B on A.ModCode=B.ModCode") + s.AuthModFilter
                 + QStringLiteral(" left join sys_Msg C on C.Class='docIOType' and A.IOType=C.Code"
                                  " left join sys_Msg D on D.Class='docIOType' and A.VenIOType=D.Code"
                                  " left join sys_Msg E on E.Class='snCyCleType' and A.CycleType=E.Code"
                                  " left join sys_Msg F on F.Class='docFaType' and A.FaType=F.Code"
                                  " left join sys_Msg G on G.Class='docStatus' and A.docStatus=G.Code"
                                  " left join Fa_Class H on A.FaClass=H.FaCode"));
    columns()
        .column(QStringLiteral("ModName"), QStringLiteral("模块名称"), 110)
        .column(QStringLiteral("DocType"), QStringLiteral("文件类型"), 70)
        .column(QStringLiteral("CDesc"), QStringLiteral("文件类型名称"), 110)
        .column(QStringLiteral("DocNumStr"), QStringLiteral("编号算式"), 130)
        .column(QStringLiteral("CycleTypeName"), QStringLiteral("序号循环"), 60)
        .column(QStringLiteral("StartSn"), QStringLiteral("起始序号"), 60)
        .column(QStringLiteral("nextSn"), QStringLiteral("下一序号"), 60)
        .column(QStringLiteral("snLen"), QStringLiteral("序号长度"), 60)
        .column(QStringLiteral("lastSnDate"), QStringLiteral("序号日期"), 130)
        .column(QStringLiteral("needApp"), QStringLiteral("必需审批"), 60)
        .column(QStringLiteral("NoCheckNeed"), QStringLiteral("审批前不需复核"), 90)
        .column(QStringLiteral("DocInFlowCanModify"), QStringLiteral("允许修改流程中文件"), 110)
        .column(QStringLiteral("DocInFlowCanDelete"), QStringLiteral("允许删除流程中文件"), 110)
        .column(QStringLiteral("canResetStatus"), QStringLiteral("允许重置状态"), 80)
        .column(QStringLiteral("docListFilter"), QStringLiteral("工作台过滤条件"), 160)
        .column(QStringLiteral("DocStatusName"), QStringLiteral("状态"), 60)
        .column(QStringLiteral("CrBy"), QStringLiteral("编辑人"), 70)
        .column(QStringLiteral("CrDate"), QStringLiteral("编辑日期"), 130);
    useCodeBox(QStringLiteral("模块组别："),
               QStringLiteral("Select Distinct A.GrpCode As Code,B.GrpDesc as Name,B.GrpSn From Sys_Modlist A join sys_ModGroup B on "
                              "A.GrpCode=B.GrpCode And coalesce(A.DocType,'')<>''")
                   + s.AuthModFilter + QStringLiteral(" Order by B.GrpSn,A.GrpCode"));
    // A numbering record is made for one module; copying another module's makes no sense.
    AllowCopyFile = false;
}

void TfrmDocNum::BuildConditions(bool requery)
{
    if (!SelectedCode.isEmpty())
        BaseQryConditions << QStringLiteral("B.GrpCode=") + sql::quoted(SelectedCode);
    TqryBaseForm::BuildConditions(requery);
}

} // namespace kv
