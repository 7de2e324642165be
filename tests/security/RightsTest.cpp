/*
 * Exercises the rights layer against a seeded database: the administrator and sys identity checks,
 * CheckAuthority with its module, location, department and level rules, the SQL filter fragments a
 * session carries, automatic grant rows for new locations, users, modules and groups, and the flag
 * rules of a rights grid row. The fixture seeds groups, users, one enabled and one disabled
 * module, group grants, and one location and one department grant for u01. The check helper clears
 * the prompter first, so the message it returns belongs to that call alone. The grid tests build
 * in-memory data sets of ten boolean fields in rightsFlags() order.
 */
#include "core/Errors.h"
#include "security/Rights.h"
#include "support/TestDb.h"

using namespace kv;

namespace {

// Every TEST_F below reads the rows this fixture's SetUp adds on top of the session the base class
// opens.
class RightsTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The base SetUp may skip the test or fail, and seeding would then run without a usable
        // database, so it returns at once.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The group 'admins ' differs from the built-in 'Admins' only in letter case and a
        // trailing space, so the tests can show how group codes are compared.
        db.exec(QStringLiteral("insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组'), ('admins ', '管理二组')"));
        // u01 belongs to Sales and boss to 'admins '; these two users drive most of the
        // CheckAuthority cases.
        db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode) values ('u01', '张三', 'Sales'), ('boss', '老板', 'admins ')"));
        // Rows with these two codes are removed first so that the insert below starts from none.
        dropCatalogueModules({300110, 300120});
        // 300110 is enabled and 300120 is not (IsSet false). The disabled module is refused even
        // for sys, and even though Sales holds a grant on it.
        db.exec(QStringLiteral("insert into sys_ModList(ModCode, CDesc, IsSet) values (300110, '客户订单', true), (300120, '停用模块', false)"));
        // Sales may access and insert on both modules; 'admins ' has access but no insert on
        // 300110.
        db.exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs, Ins) values ('Sales', 300110, true, true), "
                               "('Sales', 300120, true, true), ('admins ', 300110, true, false)"));
        // The built-in Admins group gets all ten flags on 300110.
        db.exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful) "
                               "values ('Admins', 300110, true, true, true, true, true, true, true, true, true, true)"));
        // Two locations, so the location checks have one granted code (W01) and one ungranted code
        // (W02).
        db.exec(QStringLiteral("insert into Mf_Loc(LocCode, CDesc) values ('W01', '原料仓'), ('W02', '成品仓')"));
        db.exec(QStringLiteral("insert into zlDept(Code, Name) values ('D1', '生产部')"));
        // u01 has access and insert on W01 but only access on D1, so an Ins check naming D1 is
        // refused while Acs passes.
        db.exec(QStringLiteral("insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins) values ('u01', 'W01', true, true)"));
        db.exec(QStringLiteral("insert into sys_AuthorizeDept(UserCode, DeptCode, Acs) values ('u01', 'D1', true)"));
    }

    // The result of a check that must not stop, and the message it showed ("" for none).
    std::pair<bool, QString> check(const QString& user, const QString& flag, int mod, int level = 0, const QString& dept = {},
                                   const QString& loc = {})
    {
        // Clearing first makes an empty record list mean that this call showed nothing.
        prompter.clear();
        // The two false arguments between dept and loc make a refusal return false with a message.
        // A call with the defaults throws Abort instead, as the end of CheckAuthorityCases shows.
        bool ok = CheckAuthority(*session, user, flag, mod, level, dept, false, false, loc);
        return {ok, prompter.records().empty() ? QString() : prompter.lastText()};
    }
};

} // namespace

// IsAdminGroupCode ignores letter case and surrounding spaces, so all three spellings match. With
// the third argument true a refusal is silent; with it false the administrators-only message
// appears; with the fourth argument true a refusal throws Abort.
TEST_F(RightsTest, BuiltInIdentities)
{
    for (const char* g : {"Admins", "admins ", " ADMINS"})
        EXPECT_TRUE(IsAdminGroupCode(*session, QString::fromUtf8(g), false, true)) << g;
    EXPECT_FALSE(IsAdminGroupCode(*session, QStringLiteral("Admin"), true));
    // Nothing was shown by the loop or by the silent call, because the prompter is never cleared
    // in this test.
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_FALSE(IsAdminGroupCode(*session, QStringLiteral("Admin"), false));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("此操作仅管理员组可用.."));
    EXPECT_THROW(IsAdminGroupCode(*session, QStringLiteral("Sales"), true, true), Abort);
    // IsSysUser trims and ignores case in the same way: ' Sys ' counts as sys. Passing false makes
    // the refusal of 'sys2' show the sys-only message.
    EXPECT_TRUE(IsSysUser(*session, QStringLiteral(" Sys ")));
    EXPECT_FALSE(IsSysUser(*session, QStringLiteral("sys2"), false));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("此操作仅内置管理员sys可用.."));
}

TEST_F(RightsTest, CheckAuthorityCases)
{
    // A case gives the inputs of one check, the expected result and the exact message, where an
    // empty message means nothing was shown. A disabled or unknown module is refused before any
    // flag is read. A non-empty dept or loc adds a check against the matching grant table. Level 1
    // requires an administrators' group and level 2 the sys user.
    struct Case {
        const char* user;
        const char* flag;
        int mod, level;
        const char* dept;
        const char* loc;
        bool ok;
        const char* message;
    } cases[] = {
        {"u01", "acs", 300110, 0, "", "", true, ""},
        {"U01", "INS", 300110, 0, "", "", true, ""},          // codes and flags in any letter case
        {"u01", "Chg", 300110, 0, "", "", false, "你没有此操作权限.."},
        {"u01", "Prc", 300110, 0, "", "", false, ""},         // a missing price right is silent
        {"u01", "Acs", 300120, 0, "", "", false, "指定的模块(300120)已经不存在或被停用.."},
        {"sys", "Acs", 300120, 0, "", "", false, "指定的模块(300120)已经不存在或被停用.."},
        {"u01", "Acs", 399999, 0, "", "", false, "指定的模块(399999)已经不存在或被停用.."},
        {"u01", "Ins", 300110, 0, "", "W01", true, ""},
        {"u01", "Ins", 300110, 0, "", "W02", false, "没有地点W02的操作权限.."},
        {"u01", "Acs", 300110, 0, "D1", "", true, ""},
        {"u01", "Ins", 300110, 0, "D1", "", false, "没有部门D1的操作权限.."},
        {"u01", "Acs", 300110, 1, "", "", false, "此操作仅管理员组可用.."},
        {"boss", "Acs", 300110, 1, "", "", true, ""},          // group "admins " counts as administrators
        {"boss", "Acs", 300110, 2, "", "", false, "此操作仅内置管理员sys可用.."},
        {"sys", "Other", 300110, 2, "", "", true, ""},
        {"u01", "Del", 999, 2, "", "", false, "此操作仅内置管理员sys可用.."}, // the level applies before 999
    };
    // check() clears the prompter per case, so a stale message from an earlier case cannot pass
    // for this one.
    for (const auto& c : cases) {
        auto [ok, msg] = check(QString::fromUtf8(c.user), QString::fromUtf8(c.flag), c.mod, c.level, QString::fromUtf8(c.dept),
                               QString::fromUtf8(c.loc));
        // The streamed values name the failing case, since the table itself carries no labels.
        EXPECT_EQ(ok, c.ok) << c.user << " " << c.flag << " " << c.mod;
        EXPECT_EQ(msg, QString::fromUtf8(c.message)) << c.user << " " << c.flag << " " << c.mod;
    }
    // The diagnostic mode names the flag.
    session->diagnosticMode = true;
    // The flag is echoed as it was typed, in lower case here, not in its canonical spelling.
    EXPECT_EQ(check(QStringLiteral("u01"), QStringLiteral("chg"), 300110).second, QStringLiteral("你没有此操作权限(chg).."));
    // With the stop flag a refusal stops the command.
    EXPECT_THROW(CheckAuthority(*session, QStringLiteral("u01"), QStringLiteral("Chg"), 300110), Abort);
}

// The shortcut for module 999 comes before any database work: the statement counter is unchanged
// across the call.
TEST_F(RightsTest, Module999NeedsNoQuery)
{
    const int before = db.statementCount();
    EXPECT_TRUE(CheckAuthority(*session, QStringLiteral("u01"), QStringLiteral("Acs"), 999));
    EXPECT_EQ(db.statementCount(), before);
}

// A blank user, an empty flag, module 0 and a flag outside the ten names are all treated as design
// errors. Each one shows the design-error text and throws Abort.
TEST_F(RightsTest, InvalidCallsAreDesignErrors)
{
    session->diagnosticMode = true; // sys carries on after the report
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { CheckAuthority(*session, QStringLiteral(" "), QStringLiteral("Acs"), 300110); },
             [&] { CheckAuthority(*session, QStringLiteral("u01"), QString(), 300110); },
             [&] { CheckAuthority(*session, QStringLiteral("u01"), QStringLiteral("Acs"), 0); },
             // a flag is part of the statement: anything but the ten names is refused
             [&] { CheckAuthority(*session, QStringLiteral("u01"), QStringLiteral("Acs=1 or 1"), 300110); },
         }) {
        // Cleared per call so that lastText belongs to the call just made.
        prompter.clear();
        EXPECT_THROW(call(), Abort);
        EXPECT_EQ(prompter.lastText(), QStringLiteral("设计错误..请联系设计员...错误信息:\r\n权限检测调用无效.."));
    }
}

// For sys the module filter is a single space, which appends no restriction. For other users the
// filter restricts to modules the group can access, and the location and department fragments
// restrict to the user's grant rows. The quote in o'k is doubled, as SQL requires.
TEST_F(RightsTest, SessionFragments)
{
    session->SysLogUserCode = QStringLiteral("sys");
    buildRightsFragments(*session);
    EXPECT_EQ(session->AuthModFilter, QStringLiteral(" "));
    session->SysLogUserCode = QStringLiteral("o'k");
    session->SysLogGrpCode = QStringLiteral("Sales");
    buildRightsFragments(*session);
    EXPECT_EQ(session->AuthModFilter,
              QStringLiteral(" And A.ModCode in(Select distinct ModCode from sys_Authorize Where Acs=1 And UserGrp='Sales') "));
    EXPECT_EQ(session->AuthLocFilter, QStringLiteral(" IN(SELECT LocCode FROM sys_AuthorizeLoc WHERE Acs=1 AND UserCode='o''k')"));
    EXPECT_EQ(session->AuthDeptFilter, QStringLiteral(" IN(SELECT DeptCode FROM sys_AuthorizeDept WHERE Acs=1 AND UserCode='o''k')"));
    // The fragments work where they are appended.
    session->SysLogUserCode = QStringLiteral("u01");
    buildRightsFragments(*session);
    // The location fragment is an IN subquery meant to follow a column name: u01 has Acs only on
    // W01, so 1 of the 2 locations counts.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Mf_Loc where LocCode") + session->AuthLocFilter).toInt(), 1);
    // The module fragment starts with And, so it must follow a where clause. Sales has Acs on
    // 300110 and 300120, which gives 2; the filter does not look at IsSet.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys_ModList A where true") + session->AuthModFilter).toInt(), 2);
}

TEST_F(RightsTest, AutomaticGrants)
{
    auto count = [&](const QString& sql) { return scalar(sql).toInt(); };
    // A new location: a row, all flags off, for every user.
    db.exec(QStringLiteral("insert into Mf_Loc(LocCode) values ('W03')"));
    // A new location gets one row per user, three here, with every flag off.
    AutoNewLocAuth(*session, QStringLiteral("W03"), QString());
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_AuthorizeLoc where LocCode='W03' and not Acs and not Ful")), 3);
    // A new user: a row for every location and every department; existing rows are kept.
    db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode) values ('u02', '李四', 'Sales')"));
    // A new user gets one row per location (W01, W02, W03 = 3) and one per department (D1 = 1).
    AutoNewLocAuth(*session, QString(), QStringLiteral("u02"));
    AutoNewDeptAuth(*session, QString(), QStringLiteral("u02"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_AuthorizeLoc where UserCode='u02'")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_AuthorizeDept where UserCode='u02'")), 1);
    // Running it again for u01 keeps the existing W01 row with Acs on, so only one of u01's rows
    // has access.
    AutoNewLocAuth(*session, QString(), QStringLiteral("u01"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_AuthorizeLoc where UserCode='u01' and Acs")), 1);
    // A new module: every group gets a row; the administrators' group gets everything.
    db.exec(QStringLiteral("insert into sys_ModList(ModCode, CDesc) values (99100001, '自定义模块')"));
    // A new module gets a row for each of the three groups (Sales, 'admins ', Admins). Only Admins
    // gets Ful, and that is also the only row with Acs.
    AutoNewModAuth(*session, 99100001, QString());
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_Authorize where ModCode=99100001")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_Authorize where ModCode=99100001 and Ful and UserGrp='Admins'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_Authorize where ModCode=99100001 and Acs")), 1);
    // A new group: a row for every module.
    db.exec(QStringLiteral("insert into sys_UserGrp(GrpCode, CDesc) values ('Buy', '采购组')"));
    // A new group gets one row per module, so its row count equals the size of sys_ModList.
    AutoNewModAuth(*session, 0, QStringLiteral("Buy"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_Authorize where UserGrp='Buy'")), count(QStringLiteral("select count(*) from sys_ModList")));

    // With diagnosticMode on, each invalid call shows its message and throws Abort. A blank ' '
    // user code counts as empty. Only the tail of the text is compared, so any leading text is
    // ignored.
    session->diagnosticMode = true;
    struct {
        std::function<void()> call;
        const char* message;
    } bad[] = {
        {[&] { AutoNewLocAuth(*session, QString(), QString()); }, "错误的AutoNewLocAuth调用，参数NewLocCode和NewUserCode不能同时为空"},
        {[&] { AutoNewDeptAuth(*session, QString(), QStringLiteral(" ")); }, "错误的AutoNewDeptAuth调用，参数NewDeptCode和NewUserCode不能同时为空"},
        {[&] { AutoNewModAuth(*session, 0, QString()); }, "错误的AutoNewModAuth调用，参数NewModCode和NewUserGroupCode不能同时为空"},
    };
    for (const auto& b : bad) {
        EXPECT_THROW(b.call(), Abort);
        EXPECT_TRUE(prompter.lastText().endsWith(QString::fromUtf8(b.message)));
    }
}

// The returned numbers are the levels CheckAuthority takes: 1 asks for an administrators' group
// and 2 for sys, as in CheckAuthorityCases; ordinary modules such as 300110 get 0.
TEST_F(RightsTest, WindowAuthorityLevels)
{
    EXPECT_EQ(windowAuthorityLevel(100142), 1);
    EXPECT_EQ(windowAuthorityLevel(100143), 1);
    for (int m : {100113, 100115, 100130, 700110, 100144})
        EXPECT_EQ(windowAuthorityLevel(m), 2) << m;
    EXPECT_EQ(windowAuthorityLevel(300110), 0);
}

namespace {
// A rights grid's data set with the flags of one row, from a string of ten 0/1.
void makeRow(DataSet& ds, const char* bits)
{
    // The first call defines the ten fields in rightsFlags() order and creates the set; later
    // calls only append, so one set can hold several rows.
    if (!ds.active()) {
        for (const auto& f : rightsFlags())
            ds.addField(f, 3);
        ds.createDataSet();
    }
    ds.append();
    // bits[i] goes to field i, so the string must have ten characters in that order; any character
    // but '1' means off.
    for (int i = 0; i < 10; ++i)
        ds.setValue(i, bits[i] == '1');
    ds.post();
}

// Reads the current row back into the same ten-character form, so the result can be compared with
// a case string.
QString bitsOf(DataSet& ds)
{
    QString b;
    for (int i = 0; i < 10; ++i)
        b += ds.value(i).toBool() ? QLatin1Char('1') : QLatin1Char('0');
    return b;
}
} // namespace

// Each case sets one flag and then calls rightsFlagChanged, as a grid does after an edit. Turning
// an operation on turns Acs on ("0000000000" with Other gives "1000000010"). Turning one off
// clears Ful. Ful on sets every flag, and Acs off clears every flag.
TEST(RightsRow, FlagsFollowEachOther)
{
    //                   Acs Ins Chg Del Prn App Chk Prc Other Ful
    struct Case {
        const char* before;
        const char* flag;
        bool on;
        const char* after;
    } cases[] = {
        {"0000000000", "Ins", true, "1100000000"},   // an operation grants access
        {"0000000000", "Other", true, "1000000010"},
        {"1111111111", "Chg", false, "1101111110"},  // and taking one away breaks "all"
        {"0000000000", "Ful", true, "1111111111"},   // all
        {"1111111111", "Acs", false, "0000000000"},  // no access: nothing
        {"1000000000", "Acs", true, "1000000000"},
        {"1111111111", "Ful", false, "1111111110"},
    };
    for (const auto& c : cases) {
        DataSet ds;
        makeRow(ds, c.before);
        // canonicalFlag turns the flag name into the field it names, so the name passed to
        // setValue and to rightsFlagChanged is the same.
        ds.setValue(canonicalFlag(QString::fromUtf8(c.flag)), c.on);
        rightsFlagChanged(ds, QString::fromUtf8(c.flag));
        EXPECT_EQ(bitsOf(ds), QString::fromUtf8(c.after)) << c.before << " " << c.flag;
    }
}

// beforeSaveRightsRow sets Ful exactly when the eight flags from Ins to Other are all on; Acs is
// not looked at ("0111111110" gains Ful). For a location or department row (true), Prc is first
// set equal to Acs. So "1000000000" gains Prc, while "0111111110" loses Prc and then gets no Ful.
TEST(RightsRow, SaveRule)
{
    struct Case {
        const char* before;
        bool locOrDept;
        const char* after;
    } cases[] = {
        {"0111111110", false, "0111111111"}, // all eight operations without access: Ful anyway
        {"1111111011", false, "1111111010"}, // Prc off: not all
        {"1000000000", true, "1000000100"},  // a location row: Prc follows Acs
        {"0111111110", true, "0111111010"},
    };
    for (const auto& c : cases) {
        DataSet ds;
        makeRow(ds, c.before);
        beforeSaveRightsRow(ds, c.locOrDept);
        EXPECT_EQ(bitsOf(ds), QString::fromUtf8(c.after)) << c.before;
    }
}

// setFlagForAll sets one column on every row and then applies the follow and save rules. Clearing
// Chk turns the full row into "1111110110". Setting Chk again brings Acs on the empty row and Ful
// back on the other, because all eight flags are on again.
TEST_F(RightsTest, TitleClickSetsOrClearsAColumn)
{
    DataSet grid;
    makeRow(grid, "0000000000");
    makeRow(grid, "1111111111");
    struct Step {
        const char* flag;
        bool on;
        const char* row1;
        const char* row2;
    } steps[] = {
        {"Chk", false, "0000000000", "1111110110"},
        {"Chk", true, "1000001000", "1111111111"},
        {"Prc", true, "1000001100", "1111111111"}, // only the column, then the save rule
        {"Ful", true, "1111111111", "1111111111"},
        {"Acs", false, "0000000000", "0000000000"},
    };
    for (const auto& st : steps) {
        setFlagForAll(*session, grid, QString::fromUtf8(st.flag), st.on, false, false);
        // The grid has exactly two rows, so first and next visit row1 and row2.
        grid.first();
        EXPECT_EQ(bitsOf(grid), QString::fromUtf8(st.row1)) << st.flag;
        grid.next();
        EXPECT_EQ(bitsOf(grid), QString::fromUtf8(st.row2)) << st.flag;
    }
    // With the last argument true (the grid shows a partial filter), setting a whole column is
    // refused with Abort.
    EXPECT_THROW(setFlagForAll(*session, grid, QStringLiteral("Acs"), true, false, true), Abort);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("错误，当前窗格被你选中为部分过滤显示，不能使用快速全选功能.."));
}
