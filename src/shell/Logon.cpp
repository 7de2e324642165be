/*
 * Runs the logon against the database. A sweep of dead session rows and the settings load prepare
 * the dialog. logon() then applies its rules in order (typed input, clock skew, user, password,
 * lock flag, administrators-only mode, simultaneous sessions, rights, versions) and fills the
 * Session as it goes. Once the online-user row is inserted, an OnlinePlace guard deletes it again
 * unless the logon reaches its end. compareVersions may hand an administrator to upgradeDatabase.
 * That routine serialises concurrent upgrades with a table lock, then runs follow-up statements in
 * a second transaction whose failure is only reported.
 */
#include "shell/Logon.h"

#include "core/Constants.h"
#include "core/Password.h"
#include "core/Schema.h"
#include "core/SqlText.h"
#include "security/Rights.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSysInfo>

#include <cmath>

namespace kv {

namespace {

// Versions compared to the cent, as they are stored.
int cents(double v) { return int(std::lround(v * 100)); }


// Statements that complete an upgrade from versions before the one named, in order.
struct FollowUp {
    // Exclusive bound compared in cents: the statement runs only when the database's version is
    // below it. For example, a database at 5.27 (527) skips both 5.27 rows and runs the 5.29, 5.33
    // and 5.43 ones.
    double below;
    const char* sql;
};
// Walked in array order inside one transaction by upgradeDatabase. Rows sharing a bound run in the
// same pass, and most statements only fill columns that are still null.
const FollowUp kFollowUps[] = {
    {4.92, "update sys_UserFormula set NotAutoQuotedStr = false where NotAutoQuotedStr is null"},
    {5.12, "update sys_ModRelation as A set anyFieldPublish = (B.ModType = false and A.MainFldName = 'Sid') "
           "from sys_ModList B where A.Mid = B.Sid"},
    {5.27, "update sys_ModList set UseExtendButton = false where UseExtendButton is null"},
    {5.27, "update sys_UserFormula set Disabled = false where Disabled is null"},
    {5.29, "update sys_DocNum set DocInFlowCanModify = false where DocInFlowCanModify is null"},
    {5.29, "update sys_DocNum set DocInFlowCanDelete = false where DocInFlowCanDelete is null"},
    {5.33, "update sys_ModList set UseLevelControl = false where UseLevelControl is null"},
    {5.33, "update sys_UserColumn set BaseTreeHideSameLevelRec = false where BaseTreeHideSameLevelRec is null"},
    {5.43, "update sys_User set canSeeOnlineUser = true where canSeeOnlineUser is null"},
};

} // namespace

// Removes every row of the three tables that the live-session condition from
// Session::liveSessionSql no longer matches. With includeOwn, rows carrying this connection's
// SessionSpid go too, so a logout removes its own row even while its session is still live.
void cleanDeadSessions(Session& s, bool includeOwn)
{
    // The deletes of all three tables are committed together at the end; if one throws, the
    // Transaction leaves scope without commit.
    Transaction tx(s.db);
    for (const char* table : {"Sys_docLocks", "Sys_ModLocks", "sys_onlineuser"}) {
        if (includeOwn)
            s.db.exec(QStringLiteral("delete from %1 A where not %2 or A.Spid = ?").arg(QLatin1String(table), Session::liveSessionSql()),
                      {s.SessionSpid.toInt()});
        else
            s.db.exec(QStringLiteral("delete from %1 A where not %2").arg(QLatin1String(table), Session::liveSessionSql()));
    }
    tx.commit();
}

// The sweep runs before the settings load, and the returned value is loadSettings's alone.
bool prepareLogon(Session& s)
{
    cleanDeadSessions(s);
    return loadSettings(s);
}

// True only when exactly one user's trimmed, upper-cased code is SYS and its stored hash verifies
// against the default password. A SYS user without a sys_UserPassword row drops out of the join
// and gives false. The code as stored is passed to verifyPassword, as logon does at step 5.
bool sysHasDefaultPassword(Session& s)
{
    Result r = s.db.run(QStringLiteral("select A.UserCode::text, P.Hash from sys_User A join sys_UserPassword P on P.UserSid = A.Sid "
                                       "where upper(trim(A.UserCode)) = 'SYS'"));
    return r.rows() == 1 && verifyPassword(r.text(0, 1), defaultSysPassword(), r.text(0, 0));
}

// Each query keeps only the first row of its order: stock periods by status then Sid, accounting
// periods by status then newest Date0. The inner join to sys_Msg drops a period whose status code
// has no message row, so such a period counts as absent and its fields keep their defaults (Sid
// 0).
CurrentPeriods readCurrentPeriods(Session& s)
{
    CurrentPeriods p;
    Result inv = s.db.run(QStringLiteral("Select A.Sid,A.CDesc,A.OpenDate,A.InvStatus,B.msgText as StatusName from Inv_Session A "
                                         "join sys_Msg B on B.Class='invStatus' and A.InvStatus=B.Code order by A.InvStatus, A.Sid limit 1"));
    if (inv.rows() > 0) {
        p.invSid = inv.value(0, 0).toInt();
        p.invName = inv.text(0, 1);
        p.invOpen = inv.value(0, 2).toDate();
        p.invStatus = inv.value(0, 3).toInt();
        p.invStatusName = inv.text(0, 4);
    }
    Result fa = s.db.run(QStringLiteral("Select A.Sid,A.Memo,A.Date0,A.FaStatus,B.msgText as StatusName from Fa_Session A "
                                        "join sys_Msg B on B.Class='FaStatus' and A.FaStatus=B.Code order by A.FaStatus,A.Date0 Desc limit 1"));
    if (fa.rows() > 0) {
        p.faSid = fa.value(0, 0).toInt();
        p.faMemo = fa.text(0, 1);
        p.faStart = fa.value(0, 2).toDate();
        p.faStatus = fa.value(0, 3).toInt();
        p.faStatusName = fa.text(0, 4);
    }
    return p;
}

// Stores SQL text on the session for later lookup lists. The Auth*Filter fragments are appended
// right after a column name (for example "WHERE Code" + filter), so they must be text that
// completes a condition on that column. logon builds them with buildRightsFragments before calling
// this.
void buildLookupStatements(Session& s)
{
    // The user code is embedded as a quoted literal because UserLocRightsSQL is kept as finished
    // text, not as a statement with parameters.
    const QString user = sql::quoted(s.SysLogUserCode);
    s.DeptListSQL = QStringLiteral("SELECT Sid,Code,Name FROM zlDept ORDER BY Code");
    s.UserDeptListSQL = QStringLiteral("SELECT Sid,Code,Name FROM zlDept WHERE Code") + s.AuthDeptFilter + QStringLiteral(" ORDER BY Code");
    s.UserEmpListSQL = QStringLiteral("SELECT Sid,Code,Name FROM zlEmployee WHERE dept") + s.AuthDeptFilter
                       + QStringLiteral(" ORDER BY State,lzDate,Code");
    s.UserLocListSQL = QStringLiteral("SELECT Sid,LocCode as Code,CDesc as Name FROM Mf_Loc WHERE locCode") + s.AuthLocFilter
                       + QStringLiteral(" ORDER BY locCode");
    s.UserLocRightsSQL = QStringLiteral("Select A.LocCode,A.LocCode||'('||A.CDesc||')' as CDesc,A.Type,A.DeptCode,C.Name as DeptName,B.Chg "
                                        "from Mf_Loc A left join Sys_AuthorizeLoc B on B.userCode=")
                         + user
                         + QStringLiteral(" and A.LocCode=B.locCode left join zlDept C on A.deptCode=C.Code order by A.DeptCode,A.CDesc");
    s.JobListSQL = QStringLiteral("SELECT A.Sid,A.docNum as Code,C.CDesc as Name,A.docStatus FROM Pln_JobMain A LEFT JOIN Sal_CusOrdMain B "
                                  "on A.CusOrd=B.docNum LEFT JOIN Mf_Unit C on B.CusCode=C.UnitCode ORDER BY A.docNum DESC");
    s.CusOrdListSQL = QStringLiteral("SELECT A.Sid,A.docNum as Code,B.CDesc as Name,A.docStatus FROM Sal_CusOrdMain A LEFT JOIN Mf_Unit B "
                                     "ON A.CusCode=B.UnitCode ORDER BY A.docNum DESC");
    s.ItemListSQL = QStringLiteral("SELECT Sid,SerCode as Code,CDesc as Name,Type FROM Mf_ItemMast ORDER BY SerCode");
    s.CusListSQL = QStringLiteral("SELECT Sid,unitCode as Code,CDesc as Name FROM Mf_Unit Where IsCus=1 ORDER BY unitCode");
    s.VenListSQL = QStringLiteral("SELECT Sid,unitCode as Code,CDesc as Name FROM Mf_Unit Where IsVen=1 ORDER BY unitCode");
    s.SubContListSQL = QStringLiteral("SELECT Sid,unitCode as Code,CDesc as Name FROM Mf_Unit Where IsSubCont=1 ORDER BY unitCode");
}

// Reads the version in sys_coInfo before and after taking a table lock. If another administrator
// upgraded meanwhile, either check fails and the outdated message is shown. The schema scripts run
// in one transaction: a database error rolls back and reports, while a lost connection propagates.
// The follow-up statements run separately afterwards, so their failure leaves the upgrade in
// place.
bool upgradeDatabase(Session& s)
{
    Db& db = s.db;
    // D is the version read at logon, and the follow-ups below are chosen against it, not against
    // the new version.
    const double D = s.DatabaseVersion;
    const QString dText = versionText(D), pText = versionText(ProgramVersion);
    const QString outdated = QStringLiteral("升级失败，数据库已被其他用户更新..");
    // An early check without any lock; it is repeated under the lock below.
    if (db.run(QStringLiteral("Select Version from sys_coInfo Where Version=?"), {D}).rows() != 1) {
        s.prompter.message(outdated, MsgKind::Warning);
        return false;
    }
    // Pending scripts counted before the lock. A different count under the lock means another
    // upgrade ran scripts, even if the version row did not change.
    const int pendingBefore = int(schema::pending(db).size());
    try {
        Transaction tx(db);
        // Administrators upgrading at the same moment queue up here; who comes second finds
        // the work done and stops.
        db.exec(QStringLiteral("lock table sys_SchemaLog in share row exclusive mode"));
        if (db.run(QStringLiteral("Select Version from sys_coInfo Where Version=?"), {D}).rows() != 1
            || int(schema::pending(db).size()) != pendingBefore) {
            // Nothing has been written yet, so committing here only ends the transaction and
            // releases the table lock.
            tx.commit();
            s.prompter.message(outdated, MsgKind::Warning);
            return false;
        }
        // Runs the pending scripts and moves the stored version to ProgramVersion inside the
        // locked transaction.
        schema::applyPending(db, ProgramVersion);
        tx.commit();
    } catch (const ConnectionLost&) {
        // A lost connection is rethrown untouched to the caller. Any other Error rolls back and
        // ends the logon with a message.
        throw;
    } catch (const Error& e) {
        // The Transaction object was destroyed when the try block was left, so the rollback is
        // issued on the connection itself.
        db.rollback();
        s.prompter.message(QStringLiteral("升级失败，升级数据库时发生错误，系统信息：\r\n") + e.message() + QStringLiteral("\r\n")
                               + QStringLiteral("请与软件开发人员联系"),
                           MsgKind::Error);
        return false;
    }
    // Logged only after the commit, with the old and new version texts.
    WriteEventLog(s, 0, QStringLiteral("other"), 0,
                  QStringLiteral("将服务器数据库版本(") + dText + QStringLiteral(")升级到新版本：Version ") + pText);

    // The follow-up work: its failure leaves the new version in place and is reported.
    QString followUpError;
    try {
        Transaction tx(db);
        // cents() makes a stored 5.27 and the literal 5.27 compare equal despite binary rounding.
        // A database at 4.90 (490) runs all nine statements; one at 5.40 (540) runs only the 5.43
        // one.
        for (const auto& f : kFollowUps)
            if (cents(D) < cents(f.below))
                db.exec(QString::fromUtf8(f.sql));
        tx.commit();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const Error& e) {
        // The error text is kept and the transaction is left uncommitted; the schema version has
        // already moved on.
        followUpError = e.message();
    }
    if (!followUpError.isEmpty())
        WriteEventLog(s, 0, QStringLiteral("err"), 0,
                      QStringLiteral("将数据库版本(") + dText + QStringLiteral(")升级到新版本(") + pText
                          + QStringLiteral(")后部分附加操作未能执行，系统消息：") + QStringLiteral("\r\n") + followUpError);
    // Set whether or not the follow-ups ran, because the schema scripts were already committed.
    s.DatabaseVersion = ProgramVersion;
    if (!followUpError.isEmpty())
        s.prompter.message(QStringLiteral("清注意，本次操作已升级数据库版本，但一些附加操作未能执行\r\n可能造成一些模块的设定显示不正确，系统消息：\r\n")
                               + followUpError,
                           MsgKind::Warning);
    else
        s.prompter.message(QStringLiteral("数据库成功升级到新版本") + pText);
    return true;
}

namespace {

// The version rules.  False: the dialog stays (the message has been shown).
bool compareVersions(Session& s)
{
    // Both versions are compared in cents. For example, program 5.43 and database 5.40 give P=543
    // > D=540, the upgrade branch. D above P refuses outright.
    const int P = cents(ProgramVersion), D = cents(s.DatabaseVersion);
    const QString pText = versionText(ProgramVersion), dText = versionText(s.DatabaseVersion);
    if (D > P) {
        s.prompter.message(QStringLiteral("你当前使用的软件版本(") + pText + QStringLiteral(")低于服务器数据库版本(") + dText + QStringLiteral(")")
                               + QStringLiteral("\r\n") + QStringLiteral("不允许登录.."),
                           MsgKind::Warning);
        return false;
    }
    // Scripts of this program not yet applied to a database of the same version are an
    // upgrade too (the program's version changes only with releases).
    const int pending = P == D ? int(schema::pending(s.db).size()) : 0;
    // Equal versions with no pending script: the logon goes on without any question.
    if (P == D && pending == 0)
        return true;
    QString head;
    // A newer program lets the user stop here, and the heading of any later refusal names both
    // versions. Equal versions with pending scripts get a heading that counts the scripts instead.
    if (P > D) {
        if (s.prompter.question(QStringLiteral("警告!\r\n你使用的软件版本(") + pText + QStringLiteral(")高于数据库版本(") + dText + QStringLiteral(")")
                                + QStringLiteral("\r\n") + QStringLiteral("登录可能造成未知错误..") + QStringLiteral("\r\n")
                                + QStringLiteral("你要继续登录吗？"))
            != Answer::Yes)
            return false;
        head = QStringLiteral("你当前使用的软件版本(") + pText + QStringLiteral(")高于服务器数据库版本(") + dText + QStringLiteral(")")
               + QStringLiteral("\r\n");
    } else {
        head = QStringLiteral("服务器数据库(版本") + dText + QStringLiteral(")还有%1个升级脚本未执行").arg(pending) + QStringLiteral("\r\n");
    }
    // From here only the built-in sys user passes, and it must also belong to the administrators'
    // group. Anyone else is refused with the heading in front of the message.
    if (!IsSysUser(s, s.SysLogUserCode)) {
        s.prompter.message(head + QStringLiteral("只允许内置管理员sys登录.."), MsgKind::Warning);
        return false;
    }
    if (!s.IsAdminGroup) {
        s.prompter.message(head + QStringLiteral("只允许管理员组用户登录.."), MsgKind::Warning);
        return false;
    }
    // For a newer program the question repeats the two versions; for pending scripts it reuses the
    // heading that counts them.
    const QString upgradeQuestion = (P > D ? QStringLiteral("你使用的软件版本(") + pText + QStringLiteral(")高于服务器数据库版本(") + dText
                                                 + QStringLiteral(")") + QStringLiteral("\r\n")
                                           : head)
                                    + QStringLiteral("你现在需要将数据库升级吗？") + QStringLiteral("\r\n")
                                    + QStringLiteral("请注意：升级数据库可能造成旧版本软件无法登录");
    // Declining still lets sys log on against the unchanged database. Accepting returns the
    // upgrade's own result, so a failed upgrade stops the logon.
    if (s.prompter.question(upgradeQuestion) == Answer::Yes)
        return upgradeDatabase(s);
    return true;
}

// Copies the current periods into the session and into status panels 2 (stock) and 1 (accounting).
// Without a stock period the open date falls back to InputMinDate. Without an accounting period
// the start falls back to 9999-12-31 23:59:59. Both Sids and statuses become 0.
void readPeriods(Session& s)
{
    const CurrentPeriods p = readCurrentPeriods(s);
    if (p.invSid != 0) {
        s.InvSessionSid = p.invSid;
        s.InvSessionName = p.invName;
        s.InvOpenDate = p.invOpen;
        s.InvSessionStatus = p.invStatus;
        s.InvSessionStatusName = p.invStatusName;
        // Status 1 shows the period's name and opening date; any other status shows its message
        // text.
        if (s.InvSessionStatus == 1)
            s.ui->setStatusText(2, QStringLiteral("库存交易期") + s.InvSessionName + QStringLiteral("(")
                                       + s.InvOpenDate.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(")"));
        else
            s.ui->setStatusText(2, QStringLiteral("库存交易期已") + s.InvSessionStatusName);
    } else {
        s.InvOpenDate = InputMinDate().date();
        s.InvSessionName = QStringLiteral("无库存交易期");
        s.InvSessionStatusName = QStringLiteral("无效");
        s.InvSessionStatus = s.InvSessionSid = 0;
        s.ui->setStatusText(2, QStringLiteral("无库存交易期"));
    }
    if (p.faSid != 0) {
        s.FaSessionSid = p.faSid;
        s.FaSessionMemo = p.faMemo;
        s.FaDate0 = p.faStart.startOfDay();
        s.FaSessionStatus = p.faStatus;
        s.FaSessionStatusName = p.faStatusName;
    } else {
        s.FaDate0 = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
        s.FaSessionMemo = QStringLiteral("无财务核算期");
        s.FaSessionStatusName = QStringLiteral("无效");
        s.FaSessionStatus = s.FaSessionSid = 0;
    }
    // Without any period the panel says so, as the stock's panel does.
    s.ui->setStatusText(1, s.FaSessionSid == 0 ? s.FaSessionMemo
                                               : QStringLiteral("财务核算期") + (s.FaSessionStatus == 1 ? s.FaSessionMemo : s.FaSessionStatusName));
}


// Counts the user's live sessions and, when there is room, registers this one, under a lock
// held per user until the transaction ends.  False: refused (the message has been shown).
bool takeOnlinePlace(Session& s)
{
    Db& db = s.db;
    // The refusal is told once the user's lock has gone with the transaction.
    const bool taken = [&] {
        Transaction tx(db);
        // A transaction-scoped advisory lock keyed on a hash of "logon/" plus the lower-cased
        // code. Two logons of the same user, in any letter case, wait on each other here, while
        // other users normally get other keys.
        db.run(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"), {QString(QStringLiteral("logon/") + s.SysLogUserCode.toLower())});
        // A limit of 0 or less means no limit. For example, with a limit of 2 and two live rows,
        // live >= 2 refuses.
        if (s.settings.SameUserLogMaxCount > 0) {
            const int live = db.scalar(QStringLiteral("select count(*) from sys_onlineuser A where A.UserCode = ? and ") + Session::liveSessionSql(),
                                       {s.SysLogUserCode})
                                 .toInt();
            if (live >= s.settings.SameUserLogMaxCount)
                return false;
        }
        // The row is keyed by this connection's Spid and appStartTime. OnlinePlace and step 21 of
        // logon find it by the same pair.
        db.exec(QStringLiteral("insert into sys_onlineuser(Spid,UserCode,UserName,LoginDateTime,PCName,appStartTime,Version) "
                               "values (?, ?, ?, korvane_now(), ?, ")
                    + Session::appStartTimeSql() + QStringLiteral(", ?)"),
                {s.SessionSpid.toInt(), s.SysLogUserCode, s.SysLogUserName, s.PCName, versionText(ProgramVersion)});
        tx.commit();
        return true;
    }();
    if (!taken)
        s.prompter.message(QStringLiteral("系统设置同一用户同时登录的最大次数为") + QString::number(s.settings.SameUserLogMaxCount)
                               + QStringLiteral(",当前已超出限制，你现在无法登录..."),
                           MsgKind::Warning);
    return taken;
}

// The place taken at step 10, given back unless the logon went through.
class OnlinePlace {
public:
    explicit OnlinePlace(Session& s) : s_(s) {}
    // On any early return or exception out of logon before keep(), deletes this session's online
    // row. Errors are swallowed so the destructor never throws while an exception may be
    // unwinding.
    ~OnlinePlace()
    {
        if (kept_)
            return;
        try {
            s_.db.exec(QStringLiteral("delete from sys_onlineuser where Spid=? and appStartTime=?::timestamptz"),
                       {s_.SessionSpid.toInt(), s_.appStartTime});
        } catch (...) {
        }
    }
    // Called once the logon has updated the row at step 21; after that the row stays even if a
    // later step throws.
    void keep() { kept_ = true; }

private:
    Session& s_;
    bool kept_ = false;
};

} // namespace

// Each refusal returns res with outcome Refused, plus a focus hint for input errors. Nothing is
// written to the database before step 10. From step 10 the OnlinePlace guard removes the online
// row on any return before step 21.
LogonResult logon(Session& s, const QString& typedCode, const QString& password)
{
    Db& db = s.db;
    LogonResult res;
    // 1
    const QString code = typedCode.trimmed();
    if (code.isEmpty()) {
        s.prompter.message(QStringLiteral("请输入用户代码.."), MsgKind::Warning);
        res.focus = LogonResult::CodeBox;
        return res;
    }
    // Only whitespace counts as empty. The password is verified and stored as typed, spaces
    // included.
    if (password.trimmed().isEmpty()) {
        s.prompter.message(QStringLiteral("请输入密码.."), MsgKind::Warning);
        res.focus = LogonResult::PasswordBox;
        return res;
    }
    // 2
    s.SysLogPassword = password;
    // 3 the clock: minute boundaries between the client's clock and the server's.  The
    //   client's clock goes over as an instant and is read in the database's zone, the zone
    //   of the server's clock: this computer may well keep another one.
    if (s.settings.AllowMaxDifMin > 0) {
        // The local instant is sent as UTC text with an explicit +00, so the server converts it
        // into its own zone before both sides are cut to whole minutes. For example, 10:00:59
        // against 10:01:01 differ by 1 minute although only two seconds apart.
        const QString local = s.clock.localNow().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral("+00");
        const int diff = db.scalar(QStringLiteral("select abs(extract(epoch from date_trunc('minute', ?::timestamptz at time zone ")
                                       + schema::timeZoneSql()
                                       + QStringLiteral(") - date_trunc('minute', korvane_now())) / 60)::int"),
                                   {local})
                             .toInt();
        // A difference equal to the allowance still passes. An allowance of 0 or less skips the
        // check.
        if (diff > s.settings.AllowMaxDifMin) {
            s.prompter.message(QStringLiteral("请注意，你的电脑时间和服务器相差超过") + QString::number(s.settings.AllowMaxDifMin)
                                   + QStringLiteral("分钟，系统无法登录.."),
                               MsgKind::Warning);
            return res;
        }
    }
    // 4 the user (codes compare without regard to case)
    const bool readsOnlineRight = cents(s.DatabaseVersion) > 539;
    Result user = db.run(QStringLiteral("Select Sid,userCode::text,CDesc,grpCode::text,"
                                        "(select Hash from sys_UserPassword P where P.UserSid = sys_user.Sid) as Password,"
                                        "IsLocked,canNotice,canExportReport,canCopyGridData,canSetGridFormat")
                             + (readsOnlineRight ? QStringLiteral(",canSeeOnlineUser") : QString())
                             + QStringLiteral(" from sys_user where userCode=?"),
                         {code});
    // Zero matching rows and several matching rows both refuse as an invalid user name.
    if (user.rows() != 1) {
        s.prompter.message(QStringLiteral("用户名无效..."), MsgKind::Warning);
        res.focus = LogonResult::CodeBox;
        return res;
    }
    // From here on the code as stored, not as typed, is used: for the password check and, from
    // step 8, as the session's code.
    const QString storedCode = user.text(0, 1);
    // 5 the password, with the code as stored
    if (!verifyPassword(user.text(0, 4), password, storedCode)) {
        s.prompter.message(QStringLiteral("密码无效..."), MsgKind::Warning);
        res.focus = LogonResult::PasswordBox;
        return res;
    }
    // 6
    if (user.value(0, 5).toBool()) {
        s.prompter.message(QStringLiteral("用户已被禁用..."), MsgKind::Warning);
        return res;
    }
    // 7 diagnostic mode: the build's version against the declared one
    if (s.diagnosticMode && QStringLiteral(KORVANE_BUILD_VERSION) != versionText(ProgramVersion))
        s.prompter.message(QStringLiteral("请注意，软件执行文件版本号和软件内部声明的版本号不一致.."), MsgKind::Warning);
    // 8 the session identity
    s.SysLogUserSid = user.value(0, 0).toInt();
    s.SysLogUserCode = storedCode;
    s.SysLogUserName = user.text(0, 2);
    s.SysLogGrpCode = user.text(0, 3);
    s.IsAdminGroup = IsAdminGroupCode(s, s.SysLogGrpCode);
    s.canNotice = user.value(0, 6).toBool();
    s.canExportReport = user.value(0, 7).toBool();
    s.canCopyGridData = user.value(0, 8).toBool();
    s.canSetGridFormat = user.value(0, 9).toBool();
    // Column 10 exists only when readsOnlineRight added it to the select list.
    s.canSeeOnlineUser = readsOnlineRight ? user.value(0, 10).toBool() : true;
    s.DocInfoUserText = s.settings.ShowUserCodeInDocInfo ? s.SysLogUserCode : s.SysLogUserName;
    // The rights fragments must exist before the lookup statements, which append them.
    buildRightsFragments(s);
    buildLookupStatements(s);
    // 9
    if (s.settings.logPermission == 1 && !s.IsAdminGroup) {
        s.prompter.message(QStringLiteral("系统设置为仅管理员可以登录..你现在无法登录.."), MsgKind::Warning);
        res.outcome = LogonResult::Terminate;
        return res;
    }
    // 10 simultaneous sessions (only live ones count), and this session's place among the
    //    online users taken in the same serialised step: two logons of one user at the same
    //    moment cannot both find room.  A later refusal gives the place back.
    s.PCName = QSysInfo::machineHostName().left(50);
    // takeOnlinePlace shows its own refusal. The guard is created only after success, so a refused
    // logon has no row to give back.
    if (!takeOnlinePlace(s))
        return res;
    OnlinePlace place(s);
    // 11 any rights at all
    if (db.run(QStringLiteral("Select Sid from sys_Authorize where Acs=1 and UserGrp=? limit 1"), {s.SysLogGrpCode}).rows() == 0) {
        s.prompter.message(QStringLiteral("你没有获得任何模块的有效授权..."), MsgKind::Warning);
        return res;
    }
    // 12 the computer's name was read with step 10
    // 13
    if (!compareVersions(s))
        return res;
    // 14
    QString warning;
    // A failed write of the user's configuration only warns; the logon continues.
    if (!writeUserConfig(s.userConfig, s.SysLogUserCode, &warning))
        s.prompter.message(warning, MsgKind::Warning);
    // 15
    Result profile = db.run(QStringLiteral("Select RefreshMinutes,RefreshNoticeSeconds from sys_UserProfile where userCode=?"), {s.SysLogUserCode});
    if (profile.rows() > 0) {
        // RefreshMinutes is stored in minutes, so 5 becomes 300 seconds. Without a profile row the
        // session keeps its previous values.
        s.WorkbenchRefreshSeconds = profile.value(0, 0).toInt() * 60;
        s.NoticeRefreshSeconds = profile.value(0, 1).toInt();
    }
    // 16, 17
    readPeriods(s);
    // 18 housekeeping
    ClearOldEvents(s);
    // 0 disables the cleanup. For example, 30 deletes notices older than 30 days before the
    // server's current time.
    if (s.settings.sysAutoClearNoticeDays != 0)
        db.exec(QStringLiteral("delete from sys_UserNotice where NoticeDate < korvane_now() - make_interval(days => ?)"),
                {s.settings.sysAutoClearNoticeDays});
    // 19
    s.ui->setNoticeEditor(s.canNotice, s.settings.sysMaxUserNoticeLen);
    // 20
    s.openLogonLists();
    s.ui->setStatusText(3, s.SysLogUserCode + QStringLiteral("(") + s.SysLogUserName + QStringLiteral(")"));
    // 21 the online-user row, tied to this server session, gets the periods seen
    db.exec(QStringLiteral("update sys_onlineuser set LoginDateTime=korvane_now(),InvSid=?,InvStatus=?,FaSid=?,FaStatus=? "
                           "where Spid=? and appStartTime=?::timestamptz"),
            {s.InvSessionSid, s.InvSessionStatus, s.FaSessionSid, s.FaSessionStatus, s.SessionSpid.toInt(), s.appStartTime});
    // The online row now carries this session's periods, so it is kept from here on.
    place.keep();
    // 22
    WriteEventLog(s, 0, QStringLiteral("login"), 0, QStringLiteral("Version ") + versionText(ProgramVersion));
    // 23
    if (!s.settings.Notice.trimmed().isEmpty())
        s.prompter.message(QStringLiteral("登录信息:\r\n") + s.settings.Notice);
    // 24
    s.LoggedOn = true;
    // Removes the .Bak0 file next to the executable, if there is one. It is skipped without a
    // QCoreApplication, which applicationFilePath needs.
    if (QCoreApplication::instance())
        QFile::remove(QCoreApplication::applicationFilePath() + QStringLiteral(".Bak0"));
    res.outcome = LogonResult::LoggedOn;
    return res;
}

} // namespace kv
