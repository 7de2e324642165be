/*
 * Holds the rights rules that sit above the database tables: which flag names are accepted, the
 * checks behind the two built-in identities, the central permission check, the filter fragments
 * stored on the session, the automatic all-off grant rows, and the way flags in a rights row pull
 * each other along. CheckAuthority reads the level identities first, then the module, then the
 * group grant, then the location and department grants, and the first refusal ends it. The grid
 * helpers keep Acs and Ful consistent with the other eight flags through rightsFlagChanged and
 * beforeSaveRightsRow.
 */
#include "security/Rights.h"

#include "core/DataSet.h"
#include "core/Db.h"
#include "core/SqlText.h"
#include "core/Services.h"
#include "core/Session.h"

namespace kv {

namespace {
// The flags whose switching on also grants access.
const QStringList& operationFlags()
{
    // Every flag except Acs and Ful: switching one of these on turns Acs on in rightsFlagChanged,
    // and beforeSaveRightsRow derives Ful from all eight.
    static const QStringList f = {QStringLiteral("Ins"), QStringLiteral("Chg"), QStringLiteral("Del"), QStringLiteral("Prn"),
                                  QStringLiteral("App"), QStringLiteral("Chk"), QStringLiteral("Prc"), QStringLiteral("Other")};
    return f;
}

} // namespace

// The order must stay the same as kFlagColumns, because the automatic grants insert kNoFlags into
// these columns by position.
const QStringList& rightsFlags()
{
    static const QStringList f = {QStringLiteral("Acs"), QStringLiteral("Ins"), QStringLiteral("Chg"), QStringLiteral("Del"),
                                  QStringLiteral("Prn"), QStringLiteral("App"), QStringLiteral("Chk"), QStringLiteral("Prc"),
                                  QStringLiteral("Other"), QStringLiteral("Ful")};
    return f;
}

QString canonicalFlag(const QString& flag)
{
    // Trims the input and compares it without regard to case, returning the list's own spelling,
    // so " chg " gives "Chg" and "Chgx" gives an empty string.
    for (const auto& f : rightsFlags())
        if (f.compare(flag.trimmed(), Qt::CaseInsensitive) == 0)
            return f;
    return {};
}

// Only a trimmed, upper-cased "ADMINS" passes, so "admins " passes too; any other code leaves the
// result to refusal, with the quiet and stop switches passed through.
bool IsAdminGroupCode(Session& s, const QString& groupCode, bool quiet, bool stop)
{
    if (groupCode.trimmed().toUpper() == QLatin1String("ADMINS"))
        return true;
    return refusal(s, QStringLiteral("此操作仅管理员组可用.."), quiet, stop);
}

bool IsSysUser(Session& s, const QString& userCode, bool quiet, bool stop)
{
    if (userCode.trimmed().toUpper() == QLatin1String("SYS"))
        return true;
    return refusal(s, QStringLiteral("此操作仅内置管理员sys可用.."), quiet, stop);
}

// The result is the level a caller passes to CheckAuthority; any module not listed gets 0, so only
// the rights tables decide.
int windowAuthorityLevel(int modCode)
{
    switch (modCode) {
    case 100142: // report catalogue
    case 100143: // sign-in types
        return 1;
    case 100113: // module groups
    case 100115: // user modules
    case 100130: // numbering records
    case 700110: // inventory periods
    case 100144: // user-defined columns
        return 2;
    default: return 0;
    }
}

bool CheckAuthority(Session& s, const QString& userCode, const QString& flagName, int modCode, int level,
                    const QString& deptCode, bool stop, bool quiet, const QString& locCode)
{
    Db& db = s.db;
    // A user without a sys_User row yields an empty group code, which fails the administrators'
    // test.
    if (level == 1) {
        const QString grp = db.scalar(QStringLiteral("Select GrpCode from sys_User where UserCode=? limit 1"), {userCode}).toString();
        if (!IsAdminGroupCode(s, grp, quiet, stop))
            return false;
    } else if (level == 2) {
        if (!IsSysUser(s, userCode, quiet, stop))
            return false;
    }
    // Module 999 skips every table check below, but only after the level checks above have run.
    if (modCode == 999)
        return true;
    // The flag becomes part of the statement: only the ten known names are accepted.
    const QString flag = canonicalFlag(flagName);
    if (userCode.trimmed().isEmpty() || flag.isEmpty() || modCode == 0)
        RaiseSysError(s, 0, QStringLiteral("权限检测调用无效.."), 1);

    // The module must exist and be switched on (IsSet=1) before any grant is looked at.
    if (db.run(QStringLiteral("Select Sid from sys_ModList Where IsSet=1 And ModCode=?"), {modCode}).rows() == 0)
        return refusal(s, QStringLiteral("指定的模块(") + QString::number(modCode) + QStringLiteral(")已经不存在或被停用.."), quiet, stop);

    // In diagnostic mode, refusal messages name the flag as the caller spelled it, not the
    // canonical form.
    const QString suffix = s.diagnosticMode ? QStringLiteral("(") + flagName + QStringLiteral(")") : QString();
    // A refusal on the price flag never shows a message, whatever quiet says; the location and
    // department checks below follow the same rule.
    const bool silent = quiet || flag == QLatin1String("Prc");
    if (db.run(QStringLiteral("Select C.Sid from sys_User A Join sys_UserGrp B on A.GrpCode=B.GrpCode join sys_Authorize C "
                              "on C.UserGrp=B.GrpCode and A.UserCode=? and C.ModCode=? and C.")
                   + flag + QStringLiteral("=1"),
               {userCode, modCode})
            .rows()
        == 0)
        return refusal(s, QStringLiteral("你没有此操作权限") + suffix + QStringLiteral(".."), silent, stop);
    // The location and department grants are only checked when a code is given, and each needs its
    // own row with the same flag set; the checks run in the order group, location, department.
    if (!locCode.isEmpty()
        && db.run(QStringLiteral("Select Sid from sys_AuthorizeLoc where userCode=? and LocCode=? and ") + flag + QStringLiteral("=1"),
                  {userCode, locCode})
                   .rows()
               == 0)
        return refusal(s, QStringLiteral("没有地点") + locCode + QStringLiteral("的操作") + suffix + QStringLiteral("权限.."), silent, stop);
    if (!deptCode.isEmpty()
        && db.run(QStringLiteral("Select Sid from sys_AuthorizeDept where userCode=? and DeptCode=? and ") + flag + QStringLiteral("=1"),
                  {userCode, deptCode})
                   .rows()
               == 0)
        return refusal(s, QStringLiteral("没有部门") + deptCode + QStringLiteral("的操作") + suffix + QStringLiteral("权限.."), silent, stop);
    return true;
}

void buildRightsFragments(Session& s)
{
    // The sys user gets a single space, so lists that append the fragment are not narrowed; other
    // users see only modules their group has Acs on, with the code passed through sql::quoted.
    s.AuthModFilter = IsSysUser(s, s.SysLogUserCode)
                          ? QStringLiteral(" ")
                          : QStringLiteral(" And A.ModCode in(Select distinct ModCode from sys_Authorize Where Acs=1 And UserGrp=")
                                + sql::quoted(s.SysLogGrpCode) + QStringLiteral(") ");
    // Both fragments begin with " IN(", so the caller writes the column name in front; unlike the
    // module filter they apply to sys as well.
    s.AuthLocFilter = QStringLiteral(" IN(SELECT LocCode FROM sys_AuthorizeLoc WHERE Acs=1 AND UserCode=") + sql::quoted(s.SysLogUserCode)
                      + QStringLiteral(")");
    s.AuthDeptFilter = QStringLiteral(" IN(SELECT DeptCode FROM sys_AuthorizeDept WHERE Acs=1 AND UserCode=")
                       + sql::quoted(s.SysLogUserCode) + QStringLiteral(")");
}

namespace {
// Ten values in the same order as kFlagColumns; the two strings are spliced into the insert
// statements together.
const char* kNoFlags = "false,false,false,false,false,false,false,false,false,false";
const char* kFlagColumns = "Acs,Ins,Chg,Del,Prn,App,Chk,Prc,Other,Ful";
} // namespace

void AutoNewModAuth(Session& s, int newModCode, const QString& newUserGroupCode)
{
    // With both arguments empty, the statement below would pair every module with every group.
    if (newModCode == 0 && newUserGroupCode.trimmed().isEmpty())
        RaiseSysError(s, 0, QStringLiteral("错误的AutoNewModAuth调用，参数NewModCode和NewUserGroupCode不能同时为空"), 1);
    Transaction tx(s.db);
    // Each boolean parameter switches its condition off: newModCode 0 with group "G1" gives one
    // all-off row per module for G1. Conflicting rows are skipped, so existing grants keep their
    // flags.
    s.db.exec(QStringLiteral("insert into sys_Authorize(UserGrp,ModCode,%1) select B.GrpCode,A.ModCode,%2 from sys_ModList A "
                             "join sys_UserGrp B on (A.ModCode=? or ?) and (B.GrpCode=? or ?) on conflict do nothing")
                  .arg(QLatin1String(kFlagColumns), QLatin1String(kNoFlags)),
              {newModCode, newModCode == 0, newUserGroupCode, newUserGroupCode.trimmed().isEmpty()});
    // Only when a module is named, the Admins row for it is switched fully on, including a row
    // that already existed.
    if (newModCode != 0)
        s.db.exec(QStringLiteral("update sys_Authorize set Acs=true,Ins=true,Chg=true,Del=true,Prn=true,App=true,Chk=true,Prc=true,"
                                 "Other=true,Ful=true where ModCode=? and UserGrp='Admins'"),
                  {newModCode});
    tx.commit();
}

namespace {
// Rows with every flag off for each user and each key of a master table (location or
// department) that does not have one yet; empty arguments mean every key and every user.
void autoNewUserRights(Session& s, const char* rightsTable, const char* keyColumn, const char* masterTable,
                       const char* masterKey, const QString& key, const QString& userCode)
{
    // The same pairing as for modules, but with users: an empty key covers every row of the master
    // table, and an empty userCode covers every user.
    s.db.exec(QStringLiteral("insert into %1(UserCode,%2,%3) select B.UserCode,A.%4,%5 from %6 A "
                             "join sys_User B on (A.%4=? or ?) and (B.UserCode=? or ?) on conflict do nothing")
                  .arg(QLatin1String(rightsTable), QLatin1String(keyColumn), QLatin1String(kFlagColumns), QLatin1String(masterKey),
                       QLatin1String(kNoFlags), QLatin1String(masterTable)),
              {key, key.trimmed().isEmpty(), userCode, userCode.trimmed().isEmpty()});
}
} // namespace

void AutoNewLocAuth(Session& s, const QString& newLocCode, const QString& newUserCode)
{
    if (newLocCode.trimmed().isEmpty() && newUserCode.trimmed().isEmpty())
        RaiseSysError(s, 0, QStringLiteral("错误的AutoNewLocAuth调用，参数NewLocCode和NewUserCode不能同时为空"), 1);
    autoNewUserRights(s, "sys_AuthorizeLoc", "LocCode", "Mf_Loc", "LocCode", newLocCode, newUserCode);
}

void AutoNewDeptAuth(Session& s, const QString& newDeptCode, const QString& newUserCode)
{
    if (newDeptCode.trimmed().isEmpty() && newUserCode.trimmed().isEmpty())
        RaiseSysError(s, 0, QStringLiteral("错误的AutoNewDeptAuth调用，参数NewDeptCode和NewUserCode不能同时为空"), 1);
    autoNewUserRights(s, "sys_AuthorizeDept", "DeptCode", "zlDept", "Code", newDeptCode, newUserCode);
}

void rightsFlagChanged(DataSet& row, const QString& flagName)
{
    const QString flag = canonicalFlag(flagName);
    // The value read here is the state after the user's switch, so each branch reacts to the new
    // value.
    const bool on = row[flag].asBool();
    // Ful on turns every flag on, and Acs off turns every flag off; Ful off and Acs on change
    // nothing else.
    if (flag == QLatin1String("Ful")) {
        if (on)
            for (const auto& f : rightsFlags())
                if (!row[f].asBool())
                    row[f] = true;
    } else if (flag == QLatin1String("Acs")) {
        if (!on)
            for (const auto& f : rightsFlags())
                if (row[f].asBool())
                    row[f] = false;
    } else if (operationFlags().contains(flag)) {
        // An operation flag switched on needs access, and one switched off means the row no longer
        // has every right.
        if (on && !row[QStringLiteral("Acs")].asBool())
            row[QStringLiteral("Acs")] = true;
        if (!on && row[QStringLiteral("Ful")].asBool())
            row[QStringLiteral("Ful")] = false;
    }
}

void beforeSaveRightsRow(DataSet& row, bool locationOrDepartment)
{
    // Copying Acs into Prc first also lets a location or department row's Ful depend on it.
    if (locationOrDepartment)
        row[QStringLiteral("Prc")] = row[QStringLiteral("Acs")].asBool();
    bool all = true;
    for (const auto& f : operationFlags())
        all = all && row[f].asBool();
    row[QStringLiteral("Ful")] = all;
}

void setFlagForAll(Session& s, DataSet& grid, const QString& flagName, bool on, bool locationOrDepartment, bool showingOnlyGranted)
{
    if (showingOnlyGranted)
        refuse(s, QStringLiteral("错误，当前窗格被你选中为部分过滤显示，不能使用快速全选功能.."));
    const QString flag = canonicalFlag(flagName);
    if (flag.isEmpty())
        return;
    // Only six flags: unlike operationFlags, Prc and Other set here do not touch Acs or Ful
    // directly.
    static const QStringList grantsAccess = {QStringLiteral("Ins"), QStringLiteral("Chg"), QStringLiteral("Del"),
                                             QStringLiteral("Prn"), QStringLiteral("App"), QStringLiteral("Chk")};
    // The bookmark and the disabled controls let the grid return to its current record without
    // redrawing each row during the loop.
    const int bm = grid.bookmark();
    grid.disableControls();
    for (grid.first(); !grid.eof(); grid.next()) {
        // These two cases set all ten flags to the same value, just as rightsFlagChanged does for
        // a single row.
        if ((flag == QLatin1String("Ful") && on) || (flag == QLatin1String("Acs") && !on)) {
            for (const auto& f : rightsFlags())
                grid[f] = on;
        } else {
            grid[flag] = on;
            if (grantsAccess.contains(flag)) {
                if (on)
                    grid[QStringLiteral("Acs")] = true;
                else
                    grid[QStringLiteral("Ful")] = false;
            }
        }
        // Ful is recomputed for each row before posting, so whatever the loop wrote to it is
        // replaced by the conjunction of the eight operation flags.
        beforeSaveRightsRow(grid, locationOrDepartment);
        grid.post();
    }
    grid.gotoBookmark(bm);
    grid.enableControls();
}

} // namespace kv
