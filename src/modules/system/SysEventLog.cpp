// The event log (module 100140): who did what and when, by user, event type and date; and
// clearing it.
#include "core/Constants.h"
#include "forms/ModuleKit.h"
#include "security/Rights.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace kv {
namespace {

// Query form over sys_Eventlog. The left joins keep an entry whose user, module or event code has
// no match; the name column is then empty.
class TfrmSys_EventLog : public TqryBaseForm {
public:
    TfrmSys_EventLog(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"sys_Eventlog A left join sys_User B on A.UserCode=B.UserCode left join sys_Modlist C on A.ModCode=C.ModCode "
             "left join sys_Msg D on A.EvtCode=D.extCode and D.Class='EventType'"_s);
        columns()
            .column(u"A.LogDateTime"_s, u"时间"_s, 140)
            .column(u"A.UserCode"_s, u"用户代码"_s, 80)
            .column(u"B.CDesc as UserName"_s, u"用户名称"_s, 90)
            .column(u"A.PCname"_s, u"所用电脑"_s, 90)
            .column(u"C.CDesc as ModName"_s, u"模块名称"_s, 100)
            .column(u"D.msgText as EvtName"_s, u"操作"_s, 80)
            .column(u"A.RefNo"_s, u"参考号"_s, 100)
            .column(u"A.CDesc"_s, u"备注"_s, 300);
        // The log is sorted by its timestamp.
        sortBy(u"LogDateTime"_s);
        useCodeBox(u"用户："_s, u"Select UserCode as Code,CDesc as Name from Sys_User Order by Code"_s, u"A.UserCode"_s);
        // The type box lists EventType messages except codes 0 and 14. Its choice filters on
        // D.Sid, the message row joined to each entry through extCode.
        useSidBox(u"操作类型："_s, u"Select Sid,Code,msgText as Name From sys_Msg Where CLass='EventType' And Code not in(0,14) Order by Code"_s,
                  u"D.Sid"_s);
        useDatePanel(u"A.LogDateTime"_s, -6);
        BaseFormPopupMenu->addSeparator();
        // The clear entry is appended to the base popup menu after a separator. It runs ClearClick
        // inside runCommand.
        QAction* clear = BaseFormPopupMenu->addAction(u"清除"_s);
        clear->setObjectName(u"ClearEventLog"_s);
        connect(clear, &QAction::triggered, this, [this] { runCommand(session(), [&] { ClearClick(); }); });
    }

    // "清除": the whole log, after the delete right and a confirmation; the emptied log
    // starts with the clearing event.
    void ClearClick()
    {
        Session& s = session();
        // The right is checked for the logged-on user against this module's Tag.
        CheckAuthority(s, s.SysLogUserCode, u"del"_s, Tag());
        if (s.prompter.question(u"确实要清除系统日志吗？"_s) != Answer::Yes)
            return;
        // The delete and the new clearing event are committed together.
        Transaction tx(s.db);
        s.db.exec(u"delete from Sys_EventLog"_s);
        WriteEventLog(s, Tag(), u"Clr"_s, 0, u"清除系统日志 Version "_s + versionText(ProgramVersion));
        tx.commit();
        // The view is refreshed in place, keeping the current position.
        refreshKeepPos();
    }
};
KV_MODULE(100140, TfrmSys_EventLog);

} // namespace
} // namespace kv
