/*
 * Serves the main window after logon: the navigation tree of authorised modules and reports, the
 * workbench of documents awaiting approval, the notice board, forced logoff of online users, and
 * logout. The queries narrow results by the session's group or user code and by the rights
 * fragments (AuthModFilter, AuthLocFilter) built during logon, so these routines rely on logon()
 * having filled the session. Clearing notices and forced logoff call IsAdminGroupCode and ask for
 * confirmation before writing.
 */
#include "shell/MainLogic.h"

#include "core/Constants.h"
#include "core/Db.h"
#include "core/SqlText.h"
#include "security/Rights.h"
#include "shell/Logon.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlGuard.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

namespace kv {

// ---------------------------------------------------------------- navigation tree

namespace {
// Lists modules of one group that are set up and granted to the user's group, ordered by uModSn
// then code. The queries argument selects ModType true or false. Each node's state index is the
// ModCode.
std::vector<NavNode> modulesOfGroup(Session& s, const QString& group, bool queries)
{
    Result r = s.db.run(QStringLiteral("Select CDesc as NodeStr,ModCode as StateIndex from sys_ModList A where ModType=?")
                            + s.AuthModFilter
                            + QStringLiteral(" and isset=1 and GrpCode=? and ModCode in (Select ModCode from sys_Authorize where "
                                             "Acs=1 and UserGrp=?) order by uModSn,ModCode"),
                        {queries, group, s.SysLogGrpCode});
    std::vector<NavNode> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.text(i, 0), r.value(i, 1).toLongLong(), {}, {}});
    return out;
}
} // namespace

// Builds one node per group that has an authorised module: its ordinary modules first, then a "查询"
// sub-node when query modules exist. Reports assigned to the user follow as one folder node with
// kReportFolderState, and each child's state index is the report's Sid.
std::vector<NavNode> navigationGroups(Session& s)
{
    std::vector<NavNode> groups;
    Result g = s.db.run(QStringLiteral("Select Distinct A.GrpCode,B.GrpDesc,B.GrpSn from sys_ModList A join sys_ModGroup B on "
                                       "A.GrpCode=B.GrpCode And A.isset=1")
                            + s.AuthModFilter
                            + QStringLiteral("and A.ModCode in(Select Distinct ModCode from sys_Authorize where Acs=1 and UserGrp=?) "
                                             "order by B.GrpSn,A.GrpCode"),
                        {s.SysLogGrpCode});
    for (int i = 0; i < g.rows(); ++i) {
        NavNode group{g.text(i, 1), 0, g.text(i, 0), {}};
        group.children = modulesOfGroup(s, group.code, false);
        NavNode queries{QStringLiteral("查询"), 0, {}, modulesOfGroup(s, group.code, true)};
        if (!queries.children.empty())
            group.children.push_back(std::move(queries));
        groups.push_back(std::move(group));
    }
    Result rpt = s.db.run(QStringLiteral("Select RptName as NodeStr,Sid as StateIndex from sys_xlsRepts where RptType=1 and disable<>1 "
                                         "and Sid in(select Rptid from sys_xlsUser where UserCode=?) order by RptName"),
                          {s.SysLogUserCode});
    if (rpt.rows() > 0) {
        NavNode reports{QStringLiteral("综合报表"), kReportFolderState, {}, {}};
        for (int i = 0; i < rpt.rows(); ++i)
            reports.children.push_back({rpt.text(i, 0), rpt.value(i, 1).toLongLong(), {}, {}});
        groups.push_back(std::move(reports));
    }
    return groups;
}

// ---------------------------------------------------------------- workbench

namespace {
// The profile's exclusion lists are stored text; only the codes in them are used.
QString exclusion(const QString& stored)
{
    // Keeps only optionally signed integers from the stored text, joined with commas. For example,
    // "1, 3;x-2" gives "1,3,-2", which can be pasted into a not in(...) list as it is.
    QStringList codes;
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    auto it = number.globalMatch(stored);
    while (it.hasNext())
        codes << it.next().captured();
    return codes.join(QLatin1Char(','));
}

// When both filters are non-blank they are wrapped and joined with AND: "a=1" and "b=2" give
// "(a=1)AND(b=2)". Otherwise the non-blank one is returned trimmed, or an empty string.
QString joinFilters(const QString& a, const QString& b)
{
    if (!a.trimmed().isEmpty() && !b.trimmed().isEmpty())
        return QStringLiteral("(") + a + QStringLiteral(")AND(") + b + QStringLiteral(")");
    return a.trimmed().isEmpty() ? b.trimmed() : a.trimmed();
}
} // namespace

// For each approval-needing document type the group may use, runs one query through runUserSql for
// its documents. data.docs is parallel to data.types by index. With byDate, a document is kept
// when AppDate, ChkDate, CrDate or the type's own date field falls within the chosen days.
WorkbenchData loadWorkbench(Session& s, bool byDate, const QDate& from, const QDate& to)
{
    WorkbenchData data;
    Result profile = s.db.run(QStringLiteral("Select docStatusExcludeStr,ModCodeExcludeStr from sys_UserProfile Where UserCode=?"),
                              {s.SysLogUserCode});
    // Without a profile row nothing is excluded.
    const QString statusEx = profile.rows() ? exclusion(profile.text(0, 0)) : QString();
    const QString moduleEx = profile.rows() ? exclusion(profile.text(0, 1)) : QString();

    Result st = s.db.run(QStringLiteral("Select msgText,Code from sys_Msg where Class='docStatus'")
                         + (statusEx.isEmpty() ? QString() : QStringLiteral(" and Code not in(") + statusEx + QStringLiteral(")"))
                         + QStringLiteral(" order by Code"));
    for (int i = 0; i < st.rows(); ++i)
        data.statuses.push_back({st.value(i, 1).toInt(), st.text(i, 0)});

    Result types = s.db.run(QStringLiteral("Select A.ModCode,A.CDesc,A.NoCheckNeed,A.docListFilter,B.BaseDocFilter,B.TblName,B.DocFldName,"
                                           "B.LocFldName,B.DateFldName from sys_DocNum A join sys_Modlist B on A.needApp=1 and A.ModCode=B.ModCode ")
                            + s.AuthModFilter
                            + (moduleEx.isEmpty() ? QString() : QStringLiteral("And B.ModCode Not in(") + moduleEx + QStringLiteral(")"))
                            + QStringLiteral(" and B.IsSet=1 join sys_Authorize C on A.ModCode=C.ModCode and C.Acs=1 and C.UserGrp=? "
                                             "order by A.ModCode"),
                            {s.SysLogGrpCode});
    for (int i = 0; i < types.rows(); ++i) {
        WorkbenchType t;
        t.modCode = types.value(i, 0).toInt();
        t.name = types.text(i, 1);
        t.noCheckNeed = types.value(i, 2).toBool();
        t.filter = ReplaceSysLogMacros(s, joinFilters(types.text(i, 3), types.text(i, 4)));
        t.table = types.text(i, 5).trimmed();
        t.numberField = types.text(i, 6).trimmed();
        t.locField = types.text(i, 7).trimmed();
        t.dateField = types.text(i, 8).trimmed();
        // A type with a blank table name goes to refuse with its name and module code.
        if (t.table.isEmpty())
            refuse(s, QStringLiteral("设置错误，请联络开发人员，文件类型") + t.name + QStringLiteral("的设置无效..所在模块代码：")
                          + QString::number(t.modCode));
        data.types.push_back(t);
    }

    // The end bound is the day after `to` and is exclusive, so any time during the last chosen day
    // still counts.
    const QString start = sql::quoted(from), end = sql::quoted(to.addDays(1));
    auto between = [&](const QString& col) -> QString {
        return QStringLiteral("(") + col + QStringLiteral(">=") + start + QStringLiteral(" And ") + col + QStringLiteral("<") + end
               + QStringLiteral(")");
    };
    for (const auto& t : data.types) {
        QString cond = t.filter.isEmpty() ? QString() : t.filter + QStringLiteral(" And ");
        if (!t.locField.isEmpty())
            cond += sql::identifier(t.locField) + s.AuthLocFilter + QStringLiteral(" And");
        if (byDate) {
            cond += QStringLiteral(" (") + between(QStringLiteral("AppDate")) + QStringLiteral("Or") + between(QStringLiteral("ChkDate"))
                    + QStringLiteral("Or") + between(QStringLiteral("CrDate"));
            if (!t.dateField.isEmpty())
                cond += QStringLiteral("Or") + between(sql::identifier(t.dateField));
            cond += QStringLiteral(")And ");
        }
        // With no excluded statuses the condition ends in a plain true, so the trailing And always
        // has an operand.
        cond += statusEx.isEmpty() ? QStringLiteral(" true") : QStringLiteral(" docStatus not in(") + statusEx + QStringLiteral(")");
        // Documents are numbered by docNum unless the type names its own number field; the list is
        // ordered by that field.
        const QString number = t.numberField.isEmpty() ? QStringLiteral("docNum") : sql::identifier(t.numberField);
        Result r = runUserSql(s, QStringLiteral("Select Sid,docStatus,") + number + QStringLiteral(" from ") + sql::identifier(t.table)
                                     + QStringLiteral(" where ") + cond + QStringLiteral(" order by ") + number);
        std::vector<WorkbenchDoc> docs;
        docs.reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); ++i)
            docs.push_back({r.value(i, 0).toInt(), r.value(i, 1).toInt(), r.text(i, 2)});
        data.docs.push_back(std::move(docs));
    }
    return data;
}

// ---------------------------------------------------------------- notice board

std::vector<Notice> loadNotices(Session& s, const QDate& start, const QDateTime& after)
{
    // Returns notices from `start` on. A valid `after` keeps only newer ones, so a refresh fetches
    // just what arrived after the last shown time.
    QString sql = QStringLiteral("Select A.NoticeDate,A.UserCode::text,B.CDesc as UserName,A.TextMsg from sys_UserNotice A join sys_User B "
                                 "on A.UserCode=B.UserCode And A.NoticeDate>=?");
    QVariantList params{start};
    if (after.isValid()) {
        sql += QStringLiteral(" And A.NoticeDate>?");
        params << after;
    }
    Result r = s.db.run(sql + QStringLiteral(" Order by NoticeDate"), params);
    std::vector<Notice> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.value(i, 0).toDateTime(), r.text(i, 1), r.text(i, 2), r.text(i, 3)});
    return out;
}

QString noticeText(const Notice& n)
{
    return n.time.toString(QStringLiteral("yyyyMMdd HH:mm:ss")) + n.userName + QStringLiteral(":") + QStringLiteral("\r\n") + n.text
           + QStringLiteral("\r\n");
}

// Blank text is refused. The stored text is cut to the configured maximum length, and to at least
// 1 character when that setting is 0 or negative.
void publishNotice(Session& s, const QString& text, int)
{
    if (text.trimmed().isEmpty())
        refuse(s, QStringLiteral("不能发布空消息.."));
    s.db.exec(QStringLiteral("insert into sys_UserNotice(NoticeDate,UserCode,TextMsg) values (korvane_now(),?,?)"),
              {s.SysLogUserCode, text.left(qMax(1, s.settings.sysMaxUserNoticeLen))});
}

bool clearNotices(Session& s, int modCode)
{
    IsAdminGroupCode(s, s.SysLogGrpCode, false, true);
    if (s.prompter.question(QStringLiteral("确实要清除所有公告消息吗？")) != Answer::Yes)
        return false;
    // The deletion and its event-log entry are committed together.
    Transaction tx(s.db);
    s.db.exec(QStringLiteral("delete from sys_UserNotice"));
    WriteEventLog(s, modCode, QStringLiteral("Clr"), 0, QStringLiteral("清除公告消息"));
    tx.commit();
    return true;
}

// ---------------------------------------------------------------- online users

void sweepDeadSessions(Session& s) { cleanDeadSessions(s, false); }

// Refuses the built-in administrator's row and this session's own row, then terminates the server
// backend whose pid and start time match the row. No match means the user has already left. A
// database error or a false result is reported together with a hint about the account's rights.
bool forceLogoff(Session& s, int sid, const QString& onlineUser, int modCode)
{
    IsAdminGroupCode(s, s.SysLogGrpCode, false, true);
    if (s.prompter.question(QStringLiteral("确实要强制注销..") + onlineUser + QStringLiteral("吗？")) != Answer::Yes)
        return false;
    // The second column compares the row with this connection, so a pid reused under another start
    // time is not mistaken for this session.
    Result row = s.db.run(QStringLiteral("select UserCode::text, Spid = ? and appStartTime = ?::timestamptz from sys_onlineuser where Sid = ?"),
                          {s.SessionSpid.toInt(), s.appStartTime, sid});
    if (row.rows() == 1 && IsSysUser(s, row.text(0, 0)))
        refuse(s, QStringLiteral("错误，无法强制注销内置管理员登录.."));
    if (row.rows() == 1 && row.value(0, 1).toBool())
        refuse(s, QStringLiteral("错误，不能强制注销自己的登录.."));
    Result done;
    QString error;
    try {
        // Matching backend_start as well as pid keeps a newer backend that reused the pid from
        // being terminated.
        done = s.db.run(QStringLiteral("select B.pid, pg_terminate_backend(B.pid) from sys_onlineuser A join pg_stat_activity B "
                                       "on A.Spid = B.pid and A.appStartTime = B.backend_start where A.Sid = ?"),
                        {sid});
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DbError& e) {
        error = e.message();
    }
    if (error.isEmpty() && done.rows() == 0)
        refuse(s, QStringLiteral("错误，该用户已经退出登录.."));
    if (error.isEmpty() && !done.value(0, 1).toBool())
        error = QStringLiteral("pg_terminate_backend: false");
    if (!error.isEmpty())
        refuse(s, QStringLiteral("错误，操作未能执行..\r\n请检查") + s.SessionAccountText + QStringLiteral("是否拥有processadmin权限")
                      + QStringLiteral("\r\n") + QStringLiteral("系统消息：") + QStringLiteral("\r\n") + error);
    // The signal is asynchronous: wait a moment for the session to end before sweeping.
    const int pid = done.value(0, 0).toInt();
    // Polls up to 50 times at 20 ms, about one second, then sweeps anyway. A backend still exiting
    // keeps its row until a later sweep.
    for (int i = 0; i < 50; ++i) {
        if (s.db.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"), {pid}).toInt() == 0)
            break;
        QThread::msleep(20);
    }
    WriteEventLog(s, modCode, QStringLiteral("other"), 0, QStringLiteral("强制注销") + onlineUser);
    // Removes rows of every session that is no longer live, the terminated one included once it
    // has ended; this session's own row stays.
    sweepDeadSessions(s);
    return true;
}

// ---------------------------------------------------------------- closing

void logout(Session& s)
{
    // Nothing is removed or logged unless the connection is up and the logon completed.
    if (!s.ConnectionAlive || !s.LoggedOn)
        return;
    // This session's rows and the logout event are committed together.
    Transaction tx(s.db);
    cleanDeadSessions(s, true);
    WriteEventLog(s, 0, QStringLiteral("logout"), 0, QStringLiteral("Version ") + versionText(ProgramVersion));
    tx.commit();
}

} // namespace kv
