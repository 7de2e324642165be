#include "core/Errors.h"
#include "core/Password.h"
#include "core/SqlGuard.h"
#include "support/TestDb.h"

using namespace kv;

namespace {
class SqlGuardTest : public kvtest::SessionTest {
protected:
    // The message CheckSQLText shows, or "" when the text passes.
    QString check(const QString& sql)
    {
        prompter.clear();
        try {
            CheckSQLText(*session, sql, QStringLiteral("报表查询"));
            return {};
        } catch (const Abort&) {
            return prompter.lastText();
        }
    }
};

const QString risk = QStringLiteral("报表查询错误,设计者不允许SQL表达式里使用高危险的指令 ");
const QString control = QStringLiteral("报表查询错误,设计者不允许SQL表达式里使用指令 ");
} // namespace

TEST_F(SqlGuardTest, WholeWordsAreFound)
{
    struct Case {
        const char* sql;
        QString message;
    } cases[] = {
        {"drop table x", risk + "DROP"},
        {"select 1 from t where (drop )", risk + "DROP"},
        {"select dropped_items from t", {}},
        {"select exec(1)", risk + "Exec"},
        {"select Execute1 from t", {}},
        // A word is a word whatever stands next to it: the semicolon, tab and comma that
        // once let a command through count as boundaries.
        {"select 1;drop table t", risk + "DROP"},
        {"select 1,\tdelete", risk + "DELETE"},
        {"select x from t where a=1\tor 1=1;update t set a=1", risk + "UPDATE"},
        {"select pg_catalog.pg_read_file('/etc/passwd')", risk + "pg_read_file"},
        {"select pg_terminate_backend(123)", risk + "pg_terminate_backend"},
        {"copy t to '/tmp/x'", risk + "COPY"},
        {"select set_config('a','b',false)", risk + "set_config"},
        {"select * from t for update", risk + "UPDATE"},
        {"select 1 into newtable", risk + "INTO"},
        {"begin; select 1", control + "BEGIN"},
        {"select 1; commit", control + "COMMIT"},
        {"select settings from t", {}},
        {"select Qty * Price as Amt, replace(Code, '-', '') from Itm where CrDate > korvane_now() - interval '1 day'", {}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(QString::fromUtf8(c.sql)), c.message) << c.sql;
}

TEST_F(SqlGuardTest, LengthLimit)
{
    EXPECT_EQ(check(QString(4000, QLatin1Char('a'))), QString());
    EXPECT_EQ(check(QString(4001, QLatin1Char('a'))), QStringLiteral("报表查询错误,SQL表达式不可多于4000个字符.."));
}

TEST_F(SqlGuardTest, DatabaseProceduresUnlessAllowed)
{
    db.exec(QStringLiteral("create function Qty(x int) returns int language sql as $$ select x $$"));
    const QString own = QStringLiteral("报表查询错误,系统管理员不允许自定SQL表达式中使用自定义过程及函数 ");
    EXPECT_EQ(check(QStringLiteral("select Qty from Itm")), own + QStringLiteral("qty"));
    EXPECT_EQ(check(QStringLiteral("select QtyOld from Itm")), QString());
    // Functions of extensions (citext's replace, strpos …) and the platform's own are no
    // administrator's procedures.
    const QStringList names = userProcedureNames(db);
    EXPECT_EQ(names, QStringList{QStringLiteral("qty")});
    session->settings.AllowRiskSQLText = true;
    EXPECT_EQ(check(QStringLiteral("select Qty from Itm")), QString());
}

TEST_F(SqlGuardTest, UserSqlRunsAsOneStatementAndReadsOnlyWhenItOnlyReads)
{
    session->SysLogUserCode = QStringLiteral("sys");
    Result r = runUserSql(*session, QStringLiteral("select count(*) from sys_Msg where :SysLogUserCode = 'sys'"));
    EXPECT_GT(r.value(0, 0).toInt(), 0);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_THROW(runUserSql(*session, QStringLiteral("select 1; delete from sys_Msg")), DbError);
    // A query that hides a write is refused by the read-only transaction.
    EXPECT_THROW(runUserSql(*session, QStringLiteral("with d as (delete from sys_Msg returning 1) select count(*) from d")),
                 DbError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_GT(scalar(QStringLiteral("select count(*) from sys_Msg")).toInt(), 0);
    EXPECT_TRUE(isReadOnlyText(QStringLiteral("  -- note\n (select 1)")));
    EXPECT_TRUE(isReadOnlyText(QStringLiteral("/* x */ WITH a as (select 1) select * from a")));
    EXPECT_FALSE(isReadOnlyText(QStringLiteral("update t set x = 1")));
    // Only queries run, and read-only also inside the caller's transaction, whose own work
    // survives the refused statement.
    EXPECT_THROW(runUserSql(*session, QStringLiteral("update sys_Coinfo set Notice = 'x'")), DbError);
    db.begin();
    db.exec(QStringLiteral("update sys_Coinfo set Notice = 'kept'"));
    EXPECT_THROW(runUserSql(*session, QStringLiteral("with d as (update sys_Coinfo set Notice = 'x' returning 1) select count(*) from d")),
                 DbError);
    EXPECT_EQ(runUserSql(*session, QStringLiteral("select Notice from sys_Coinfo")).text(0, 0), QStringLiteral("kept"));
    db.exec(QStringLiteral("update sys_Coinfo set Notice = 'written after'"));
    db.rollback();
    EXPECT_TRUE(scalar(QStringLiteral("select Notice from sys_Coinfo")).isNull());
}

TEST_F(SqlGuardTest, NamesAdministratorsGive)
{
    const QString reserved = QStringLiteral("错误,不能使用保留字符#,;.:[](){}!~%^&&=*|/\\<>+?及空格和单引号或双引号");
    struct Case {
        const char* name;
        bool narrowOnly;
        QString message; // after the label; "" when the name passes
    } cases[] = {
        {"Qty_2", true, {}},
        {"车间", false, {}},
        {"车间", true, QStringLiteral("错误,不能使用汉字或全角字符")},
        {"ＡＢ", true, QStringLiteral("错误,不能使用汉字或全角字符")},
        {"a b", false, reserved},
        {"a\tb", false, reserved},
        {"a\"b", false, reserved},
        {"a.b", false, reserved},
        {"a--b", false, QStringLiteral("错误,a--b为SQL关键字或为禁止使用的字符串格式..")},
        {"table", false, QStringLiteral("错误,table为SQL关键字或为禁止使用的字符串格式..")},
        {"9a", false, QStringLiteral("错误,9a为SQL关键字或为禁止使用的字符串格式..")},
    };
    for (const Case& c : cases) {
        prompter.clear();
        QString got;
        try {
            CheckIdentifier(*session, QString::fromUtf8(c.name), QStringLiteral("字段代码"), c.narrowOnly);
        } catch (const Abort&) {
            got = prompter.lastText();
        }
        EXPECT_EQ(got, c.message.isEmpty() ? QString() : QStringLiteral("字段代码") + c.message) << c.name;
    }
    // Tried inside a transaction, a refused name leaves the transaction usable (the refusal is
    // told once the transaction has ended).
    Transaction tx(db);
    EXPECT_THROW(CheckIdentifier(*session, QStringLiteral("select"), QStringLiteral("字段代码"), false), Refusal);
    EXPECT_EQ(db.scalar(QStringLiteral("select 1")).toInt(), 1);
}

TEST_F(SqlGuardTest, PasswordHashesAreOutOfReachOfUserSql)
{
    // A statement that still writes sys_User.Password has the hash moved out of sys_User.
    db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode, Password) values ('u01', '张三', 'Admins', ?)"),
            {hashPassword(QStringLiteral("pw"), QStringLiteral("u01"))});
    const int sid = scalar(QStringLiteral("select Sid from sys_User where UserCode = 'u01'")).toInt();
    EXPECT_TRUE(scalar(QStringLiteral("select Password from sys_User where Sid = ?"), {sid}).isNull());
    EXPECT_TRUE(verifyPassword(storedPasswordHash(db, sid), QStringLiteral("pw"), QStringLiteral("u01")));
    // Whole rows of sys_User, as reports and formulas may read them, carry no hash.
    session->SysLogUserCode = QStringLiteral("sys");
    for (const char* sql : {"select A::text from sys_User A", "select to_jsonb(A)::text from sys_User A", "select row_to_json(A)::text from sys_User A"}) {
        Result r = runUserSql(*session, QString::fromUtf8(sql));
        ASSERT_EQ(r.rows(), 2) << sql;
        for (int i = 0; i < r.rows(); ++i)
            EXPECT_FALSE(r.text(i, 0).contains(QStringLiteral("$argon2"))) << sql;
    }
    // The table of hashes, and the ways of reaching a table without naming it plainly, are
    // refused when the text is saved and whenever it runs.
    struct Case {
        const char *sql, *word;
    } cases[] = {
        {"select Hash from sys_UserPassword", "sys_UserPassword"},
        {"select * from public.\"sys_userpassword\"", "sys_UserPassword"},
        {"select * from U&\"sys\\005fuserpassword\"", "U&"},
        {"select table_to_xml('sys_user'||'password', true, false, '')::text", "table_to_xml"},
        {"select query_to_xml('select * from sys_'||'userpassword', true, false, '')::text", "query_to_xml"},
        {"select ts_stat('select to_tsvector(Hash) from sys_'||'userpassword')", "ts_stat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(QString::fromUtf8(c.sql)), risk + QString::fromUtf8(c.word)) << c.sql;
        try {
            runUserSql(*session, QString::fromUtf8(c.sql));
            ADD_FAILURE() << c.sql << " ran";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("查询语句中不允许使用") + QString::fromUtf8(c.word)) << c.sql;
        }
    }
    EXPECT_FALSE(db.inTransaction());
    // No statistics sample the hashes.
    db.exec(QStringLiteral("analyze sys_UserPassword"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from pg_stats where tablename = 'sys_userpassword' and attname = 'hash'")).toInt(), 0);
}
