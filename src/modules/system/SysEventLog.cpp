#include "modules/system/SysEventLog.h"

#include "core/Constants.h"
#include "core/Db.h"
#include "core/SqlText.h"
#include "framework/Helpers.h"
#include "security/Rights.h"
#include "core/Services.h"
#include "core/Session.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace kv {

TfrmSys_EventLog::TfrmSys_EventLog(Session& s) : TqryBaseForm(s, 100140)
{
    setQuery(QStringLiteral(" A.UserCode,B.CDesc as UserName,A.LogDateTime,A.PCname,C.CDesc as ModName,D.msgText as EvtName,A.RefNo,A.CDesc "),
             QStringLiteral("sys_Eventlog A left join sys_User B on A.UserCode=B.UserCode left join sys_Modlist C on A.ModCode=C.ModCode "
                            "left join sys_Msg D on A.EvtCode=D.extCode and D.Class='EventType'"));
    columns()
        .column(QStringLiteral("LogDateTime"), QStringLiteral("时间"), 140)
        .column(QStringLiteral("UserCode"), QStringLiteral("用户代码"), 80)
        .column(QStringLiteral("UserName"), QStringLiteral("用户名称"), 90)
        .column(QStringLiteral("PCname"), QStringLiteral("所用电脑"), 90)
        .column(QStringLiteral("ModName"), QStringLiteral("模块名称"), 100)
        .column(QStringLiteral("EvtName"), QStringLiteral("操作"), 80)
        .column(QStringLiteral("RefNo"), QStringLiteral("参考号"), 100)
        .column(QStringLiteral("CDesc"), QStringLiteral("备注"), 300);
    useCodeBox(QStringLiteral("用户："), QStringLiteral("Select UserCode as Code,CDesc as Name from Sys_User Order by Code"));
    useSidBox(QStringLiteral("操作类型："), QStringLiteral("Select Sid,Code,msgText as Name From sys_Msg Where CLass='EventType' And Code not "
                                                     "in(0,14) Order by Code"));
    BaseFormPopupMenu->addSeparator();
    ClearAction = BaseFormPopupMenu->addAction(QStringLiteral("清除"));
    ClearAction->setObjectName(QStringLiteral("ClearEventLog"));
    connect(ClearAction, &QAction::triggered, this, [this] { runCommand(session(), [&] { ClearClick(); }); });
}

void TfrmSys_EventLog::FormShow()
{
    const QDate today = GetServerDate(session());
    useDatePanel(today.addDays(-6), today);
    TqryBaseForm::FormShow();
    BaseFormDataSet.setSort(QStringLiteral("LogDateTime"));
}

void TfrmSys_EventLog::BuildConditions(bool requery)
{
    if (!SelectedCode.isEmpty())
        BaseQryConditions << QStringLiteral("A.UserCode=") + sql::quoted(SelectedCode);
    if (byDate())
        BaseQryConditions << QStringLiteral("A.LogDateTime>=") + QuotedDateStr(dateFrom()) + QStringLiteral(" And A.LogDateTime<")
                                 + QuotedDateStr(dateTo().addDays(1));
    if (SelectedSid != 0)
        BaseQryConditions << QStringLiteral("D.Sid=") + QString::number(SelectedSid);
    TqryBaseForm::BuildConditions(requery);
}

void TfrmSys_EventLog::ClearClick()
{
    Session& s = session();
    CheckAuthority(s, s.SysLogUserCode, QStringLiteral("del"), 100140, 0, QString(), true, false, QString());
    if (s.prompter.question(QStringLiteral("确实要清除系统日志吗？")) != Answer::Yes)
        return;
    {
        // The emptied log starts with the clearing event.
        Transaction tx(s.db);
        s.db.exec(QStringLiteral("delete from Sys_EventLog"));
        WriteEventLog(s, 100140, QStringLiteral("Clr"), 0, QStringLiteral("清除系统日志 Version ") + versionText(ProgramVersion));
        tx.commit();
    }
    refreshKeepPos();
}

} // namespace kv
