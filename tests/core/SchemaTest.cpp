/*
 * Runs the schema scripts against real databases: applying them all to an empty one, rolling back
 * a script that fails, spotting scripts the program does not know, and the checks and data moves
 * that numbered upgrade scripts make on a database an earlier release left. EmptyDbTest gives each
 * test a fresh database cloned from template0 and drops it afterwards, while DbTest starts from a
 * database that already has the schema, one company row and RMB as home currency. Older databases
 * are built by running script texts directly and writing their names into sys_SchemaLog.
 * schema::pending and schema::unknown judge a database by those rows, so deleting or adding one
 * changes what an upgrade will run.
 */
#include "core/Constants.h"
#include "core/Errors.h"
#include "core/Password.h"
#include "core/Schema.h"
#include "support/TestDb.h"

using namespace kv;
using kvtest::DbTest;

namespace {
// A database with nothing in it, as a new catalog on a shared server.
class EmptyDbTest : public ::testing::Test {
protected:
    // Skips when no test server is reachable; otherwise clones template0, so the database starts
    // with no tables, functions or rows of the program, and connects to it by the generated name.
    void SetUp() override
    {
        if (!kvtest::testServer().available)
            GTEST_SKIP() << "no test database server";
        name = kvtest::cloneDatabase(QStringLiteral("template0"));
        ConnParams p = kvtest::testServer().params;
        p.dbname = name;
        db.open(p);
    }
    // The connection is closed before the drop because PostgreSQL refuses to drop a database that
    // has a session on it. name stays empty when SetUp skipped before cloning, so nothing is
    // dropped then.
    void TearDown() override
    {
        db.close();
        if (!name.isEmpty())
            kvtest::dropDatabase(name);
    }
    Db db;
    QString name;
};
} // namespace

TEST_F(EmptyDbTest, CreateAppliesEveryScriptOnceAndRecordsTheVersion)
{
    // On an empty database every script is pending.
    EXPECT_FALSE(schema::hasSchema(db));
    EXPECT_EQ(schema::pending(db).size(), schema::scripts().size());
    // applyPending returns the names it ran in order, schema scripts first and seed scripts last,
    // and a second call finds nothing left to run.
    const QStringList done = schema::applyPending(db, ProgramVersion);
    EXPECT_EQ(done.size(), schema::scripts().size());
    EXPECT_TRUE(done.first().startsWith(QStringLiteral("schema/")));
    EXPECT_TRUE(done.last().startsWith(QStringLiteral("seed/")));
    EXPECT_TRUE(schema::hasSchema(db));
    EXPECT_TRUE(schema::pending(db).isEmpty());
    EXPECT_TRUE(schema::applyPending(db, ProgramVersion).isEmpty());
    // The version passed to applyPending is stored in sys_Coinfo, and seeding leaves exactly one
    // company row and one home currency.
    EXPECT_DOUBLE_EQ(db.scalar(QStringLiteral("select Version from sys_Coinfo")).toDouble(), ProgramVersion);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sys_Coinfo")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Mf_Cur where IsFixedCur")).toInt(), 1);
    // The demo data adds currencies beyond the seeded home currency.
    schema::loadDemo(db);
    EXPECT_GT(db.scalar(QStringLiteral("select count(*) from Mf_Cur")).toInt(), 1);
}

TEST_F(EmptyDbTest, AFailingScriptLeavesNothingBehind)
{
    // A table in the way makes the first script fail half-way through.
    db.exec(QStringLiteral("create table sys_Msg(x int)"));
    // The failure comes out as a DbError with no transaction left open, and nothing the run had
    // created survives: neither sys_Coinfo nor korvane_now() exists afterwards.
    EXPECT_THROW(schema::applyPending(db, ProgramVersion), DbError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_FALSE(schema::hasSchema(db));
    // to_regclass yields null for a missing relation; the unquoted name folds to lower case, so
    // 'sys_coinfo' looks for the table created as sys_Coinfo.
    EXPECT_TRUE(db.scalar(QStringLiteral("select to_regclass('sys_coinfo') is null")).toBool());
    EXPECT_TRUE(db.scalar(QStringLiteral("select to_regprocedure('korvane_now()') is null")).toBool());
}

TEST_F(EmptyDbTest, ScriptsUnknownToTheProgramMeanANewerSchema)
{
    // After a full run every logged name belongs to the program, so unknown is empty; a logged
    // name the program has no script for is reported as a schema newer than this program.
    schema::applyPending(db, ProgramVersion);
    EXPECT_TRUE(schema::unknown(db).isEmpty());
    db.exec(QStringLiteral("insert into sys_SchemaLog(Name) values ('schema/9999_future.sql')"));
    EXPECT_EQ(schema::unknown(db), QStringList{QStringLiteral("schema/9999_future.sql")});
}

namespace {
// The reason a statement was refused, empty when it went through.
QString refusalOf(Db& db, const QString& sql)
{
    // Gives the SQLSTATE, a space and the server's message, so callers can match on a code prefix
    // such as "23505 ", PostgreSQL's unique violation.
    try {
        db.exec(sql);
    } catch (const DbError& e) {
        return e.sqlState() + QLatin1Char(' ') + e.message();
    }
    return {};
}

// The script that adds the indexes sys_Coinfo_OneRow and Mf_Cur_OneHomeCurrency; the upgrade test
// drops both and removes its log row so that it runs again.
const QString kOneRowScript = QStringLiteral("schema/0006_one_company_one_home_currency.sql");
} // namespace

// The statements run in order on one database, so each case sees what earlier ones left. A second
// company row or a second home currency is refused as a unique violation; two currencies that are
// not home go through. Moving the home currency only works by clearing it first and then setting
// the new one, and clearing every row is allowed because the rule is at most one.
TEST_F(DbTest, OneCompanyRowAndAtMostOneHomeCurrency)
{
    struct Case {
        const char* sql;
        bool refused;
    } cases[] = {
        {"insert into sys_Coinfo(CoCode, CDesc) values ('X', '第二公司')", true},
        {"insert into Mf_Cur(CurCode, IsFixedCur) values ('USD', true)", true},
        {"insert into Mf_Cur(CurCode, IsFixedCur) values ('USD', false), ('HKD', false)", false},
        {"update Mf_Cur set IsFixedCur = true where CurCode = 'USD'", true},
        // The settings window moves the home currency in two steps.
        {"update Mf_Cur set IsFixedCur = false where IsFixedCur", false},
        {"update Mf_Cur set IsFixedCur = true where CurCode = 'USD'", false},
        {"update Mf_Cur set IsFixedCur = false", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString why = refusalOf(db, QString::fromUtf8(c.sql));
        if (c.refused)
            EXPECT_TRUE(why.startsWith(QStringLiteral("23505 "))) << why.toStdString();
        else
            EXPECT_EQ(why, QString());
    }
    // The refused insert left the company table at its single row.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys_Coinfo")).toInt(), 1);
}

TEST_F(DbTest, AnUpgradeOverASecondCompanyRowOrHomeCurrencyStopsAndSaysWhatToFix)
{
    // The database as it was before the rule.
    db.exec(QStringLiteral("drop index sys_Coinfo_OneRow"));
    // With its indexes gone and its log row deleted, script 0006 is pending again, and the rows
    // the next cases add are no longer refused.
    db.exec(QStringLiteral("drop index Mf_Cur_OneHomeCurrency"));
    db.exec(QStringLiteral("delete from sys_SchemaLog where Name = ?"), {kOneRowScript});
    struct Case {
        const char* breakIt;
        const char* message;
        const char* mend;
    } cases[] = {
        {"insert into sys_Coinfo(CoCode, CDesc) values ('X', '第二公司')", "公司信息表sys_Coinfo中有2行，只能有一行",
         "delete from sys_Coinfo where CoCode = 'X'"},
        {"insert into Mf_Cur(CurCode, IsFixedCur) values ('USD', true)", "货币表Mf_Cur中有多个本位币(IsFixedCur)：RMB, USD，只能有一个",
         "update Mf_Cur set IsFixedCur = false where CurCode = 'USD'"},
    };
    // Each case breaks the rule, expects the upgrade to stop with a message that starts with the
    // script name and names the offending rows, then puts the data right. The second case runs
    // after the first was put right, so only the currency conflict is present then.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.breakIt);
        db.exec(QString::fromUtf8(c.breakIt));
        try {
            schema::applyPending(db, ProgramVersion);
            ADD_FAILURE() << "the upgrade went through";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().startsWith(kOneRowScript + QStringLiteral(": "))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        // The failed upgrade leaves no transaction open, and the script is still the one pending.
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(schema::pending(db).size(), 1);
        db.exec(QString::fromUtf8(c.mend));
    }
    // With both conflicts gone, only script 0006 runs, and its index refuses a second company row
    // again.
    EXPECT_EQ(schema::applyPending(db, ProgramVersion), QStringList{kOneRowScript});
    EXPECT_TRUE(refusalOf(db, QStringLiteral("insert into sys_Coinfo(CoCode, CDesc) values ('X', '第二公司')")).startsWith(QStringLiteral("23505 ")));
}

TEST_F(EmptyDbTest, AnOlderDatabaseKeepsItsPasswordsAndGainsTheUsersWindow)
{
    // A database as the release before the users' window left it: hashes in sys_User, and a
    // group of its own.
    for (const auto& script : schema::scripts()) {
        // Every script except those numbered 0008 is run and logged, leaving a database as if 0008
        // had never existed; later scripts still run here, unlike in applyAllBut.
        if (script.name.contains(QStringLiteral("/0008_")))
            continue;
        db.script(script.text());
        db.exec(QStringLiteral("insert into sys_SchemaLog(Name, ProgramVersion) values (?, ?)"), {script.name, ProgramVersion});
    }
    // The password hashes are made from the password and the user code, and here they sit in
    // sys_User.Password as before 0008.
    db.exec(QStringLiteral("update sys_User set Password = ? where UserCode = 'sys'"), {hashPassword(QStringLiteral("own1"), QStringLiteral("sys"))});
    db.exec(QStringLiteral("insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组')"));
    db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode, Password) values ('u01', '张三', 'Sales', ?)"),
            {hashPassword(QStringLiteral("pw1"), QStringLiteral("u01"))});

    // Exactly the two 0008 scripts are pending and run, schema before seed.
    EXPECT_EQ(schema::applyPending(db, ProgramVersion),
              (QStringList{QStringLiteral("schema/0008_user_passwords.sql"), QStringLiteral("seed/0008_users_admin.sql")}));
    // The upgrade empties sys_User.Password for every user.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sys_User where Password is not null")).toInt(), 0);
    for (const auto& [code, pw] : {std::pair{"sys", "own1"}, std::pair{"u01", "pw1"}}) {
        const int sid = db.scalar(QStringLiteral("select Sid from sys_User where UserCode = ?"), {QString::fromUtf8(code)}).toInt();
        // Yet each old password still verifies against the hash storedPasswordHash reads for that
        // user, so the hashes were carried over rather than lost.
        EXPECT_TRUE(verifyPassword(storedPasswordHash(db, sid), QString::fromUtf8(pw), QString::fromUtf8(code))) << code;
    }
    // The administrators may open the new modules; every group has a row for every module.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sys_Authorize where UserGrp = 'Admins' and ModCode in (100120, 100150) and Ful"))
                  .toInt(),
              2);
    // The Sales group, made before the upgrade, ends up with as many rows without access as there
    // are modules in sys_ModList.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sys_Authorize where UserGrp = 'Sales' and not Acs")).toInt(),
              db.scalar(QStringLiteral("select count(*) from sys_ModList")).toInt());
}

namespace {
// A database as the release before the partners' windows left it: the scripts numbered
// before theirs.
void applyAllBut(Db& db, const QString& part)
{
    // Strips slashes and underscores from the part and reads the number, e.g. "/0009_" gives
    // "0009", which is 9.
    const int first = QString(part).remove(QLatin1Char('/')).remove(QLatin1Char('_')).toInt();
    for (const auto& script : schema::scripts()) {
        // Reads the first four characters of the file name after the last slash, e.g.
        // "schema/0008_user_passwords.sql" gives 8, which is below 9 and runs; 0009 and every
        // later script are skipped.
        if (script.name.section(QLatin1Char('/'), -1).left(4).toInt() >= first)
            continue;
        db.script(script.text());
        db.exec(QStringLiteral("insert into sys_SchemaLog(Name, ProgramVersion) values (?, ?)"), {script.name, ProgramVersion});
    }
}
// Both scripts numbered 0009, the schema change and its seed rows.
const QStringList kPartnerScripts = {QStringLiteral("schema/0009_partners_code_tables.sql"), QStringLiteral("seed/0009_partners_code_tables.sql")};
} // namespace

TEST_F(EmptyDbTest, AnOlderDatabaseGainsThePartnersWithItsCodesTrimmed)
{
    // Codes with blanks around them and in lower case, as an older release let them in.
    applyAllBut(db, QStringLiteral("/0009_"));
    db.exec(QStringLiteral("insert into Mf_Unit(UnitCode, CDesc, IsCus, Cur) values (' C001 ', '华辉电子 ', true, 'RMB ')"));
    db.exec(QStringLiteral("insert into Mf_Loc(LocCode, CDesc) values ('W01 ', '原料仓')"));
    db.exec(QStringLiteral("insert into Mf_Cur(CurCode, CDesc) values (' usd', '美元')"));
    db.exec(QStringLiteral("insert into Mf_PayTerm(PTCode, CDesc, PayDays) values ('N30', '月结30天', 30)"));
    // Other scripts may run as well, so the test only checks that both partner scripts are among
    // those applied.
    const QStringList applied = schema::applyPending(db, ProgramVersion);
    for (const QString& script : kPartnerScripts)
        EXPECT_TRUE(applied.contains(script)) << script.toStdString();
    // The upgrade trims codes, descriptions and the currency reference, and gives Status the value
    // 0.
    EXPECT_EQ(db.scalar(QStringLiteral("select UnitCode::text || '|' || CDesc || '|' || Cur::text || '|' || Status from Mf_Unit")).toString(),
              QStringLiteral("C001|华辉电子|RMB|0"));
    EXPECT_EQ(db.scalar(QStringLiteral("select LocCode::text from Mf_Loc")).toString(), QStringLiteral("W01"));
    // ' usd' became 'USD': codes are upper-cased as well as trimmed.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Mf_Cur where CurCode = 'USD'")).toInt(), 1);
    // From now on the same code in other letters or with blanks is refused by the table.
    for (const char* sql : {"insert into Mf_Unit(UnitCode, CDesc) values ('c001 ', '另一单位')", "insert into Mf_Cur(CurCode, CDesc) values ('USD ', '美金')",
                            "insert into Mf_Uom(UomCode, CDesc) values ('PCS', '个'), (' pcs', '件')",
                            "insert into Mf_Unit(UnitCode, CDesc) values ('C002', '华辉电子')"}) {
        // Each insert clashes with an existing row once case and blanks are ignored; the Mf_Uom
        // rows clash with each other in one statement, and the last reuses an existing unit's
        // description under a new code, so descriptions are held unique too.
        try {
            db.exec(QString::fromUtf8(sql));
            ADD_FAILURE() << sql;
        } catch (const DbError& e) {
            // The refusal is a unique violation and names the constraint.
            EXPECT_TRUE(e.isUniqueViolation()) << sql;
            EXPECT_FALSE(e.constraint().isEmpty()) << sql;
        }
    }
    // The new modules are in the registry, with every group's rights rows.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sys_ModList where ModCode in (100125, 100126, 200120, 200140, 200160, 200170, "
                                       "200180, 200185, 200190, 2001905, 200210)"))
                  .toInt(),
              11);
    // Of the new modules, only the administrators' full rights on 200190 are checked here.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sys_Authorize where UserGrp = 'Admins' and ModCode = 200190 and Ful")).toInt(), 1);
}

TEST_F(EmptyDbTest, AnOlderDatabaseWithCodesTheRulesMakeEqualStopsItsUpgrade)
{
    // 'C001' and ' c001 ' differ as stored but are equal under the new rule.
    applyAllBut(db, QStringLiteral("/0009_"));
    db.exec(QStringLiteral("insert into Mf_Unit(UnitCode, CDesc) values ('C001', '华辉电子'), (' c001 ', '华辉电子二厂')"));
    try {
        // The upgrade stops with a message naming the clashing code before any of it is kept.
        schema::applyPending(db, ProgramVersion);
        ADD_FAILURE() << "the upgrade went through";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("表Mf_Unit中有重复的往来单位代码(不计大小写和前后空格)：C001")))
            << e.message().toStdString();
    }
    // No transaction is open, both partner scripts are still pending, and Mf_Uom, which they
    // create, does not exist.
    EXPECT_FALSE(db.inTransaction());
    QStringList pending;
    for (const auto& script : schema::pending(db))
        pending << script.name;
    for (const QString& script : kPartnerScripts)
        EXPECT_TRUE(pending.contains(script)) << script.toStdString();
    EXPECT_TRUE(db.scalar(QStringLiteral("select to_regclass('mf_uom') is null")).toBool());
    // The administrator puts it right; the upgrade then goes through.
    db.exec(QStringLiteral("update Mf_Unit set UnitCode = 'C011' where CDesc = '华辉电子二厂'"));
    // Once the second unit has a distinct code, both partner scripts run.
    const QStringList applied = schema::applyPending(db, ProgramVersion);
    for (const QString& script : kPartnerScripts)
        EXPECT_TRUE(applied.contains(script)) << script.toStdString();
}
