/*
 * Tests the start-up sequence against a cloned test database. connectSession opens the connection
 * and reads the start-up lists. runStartupChecks then checks the database and schema versions and
 * the role's rights, reports each refusal through the prompter and returns false. The SessionTest
 * fixture supplies db, session and a scripted prompter. Tests that need a login role create it on
 * the shared server, then drop what it owns and the role itself at the end.
 */
#include "core/Errors.h"
#include "shell/Startup.h"
#include "support/TestDb.h"

using namespace kv;

namespace {
class StartupTest : public kvtest::SessionTest {
protected:
    // Clears earlier prompts so that lastText and records describe only this run of the checks.
    bool checks()
    {
        prompter.clear();
        return runStartupChecks(*session);
    }
};
} // namespace

TEST_F(StartupTest, ChecksPassAndSetTheLockTimeout)
{
    // The passing path shows nothing, and leaves a 30s lock timeout on the connection and the
    // version and account texts in the session.
    EXPECT_TRUE(checks());
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_DOUBLE_EQ(session->DatabaseVersion, 5.56);
    EXPECT_EQ(scalar(QStringLiteral("show lock_timeout")).toString(), QStringLiteral("30s"));
    EXPECT_TRUE(session->SessionSQLVersion.startsWith(QStringLiteral("PostgreSQL")));
    EXPECT_EQ(session->SessionAccountText, QStringLiteral("连接服务器的SQL登录帐户korvane"));
}

TEST_F(StartupTest, DatabaseVersions)
{
    // A newer major version stops the start-up; a newer minor one is left to the logon.
    db.exec(QStringLiteral("update sys_Coinfo set Version = 6.01"));
    EXPECT_FALSE(checks());
    EXPECT_EQ(prompter.lastText(), QStringLiteral("你的软件版本(主版本号)太低了，无法运行，请安装新版本软件...\r\n"
                                                  "(数据库版本信息：6.01，你的版本为：5.56)"));
    // Version 5.80 has the same major version, 5, as the program's 5.56, so the checks pass.
    db.exec(QStringLiteral("update sys_Coinfo set Version = 5.80"));
    EXPECT_TRUE(checks());
    // A schema the program does not know is newer than the program.
    db.exec(QStringLiteral("insert into sys_SchemaLog(Name) values ('schema/9999_later.sql')"));
    // The schema log now names a file the program does not know, so the checks fail and the
    // message names that file.
    EXPECT_FALSE(checks());
    EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("schema/9999_later.sql")));
}

TEST_F(StartupTest, RoleThatCannotSeeOtherSessionsIsRefused)
{
    // Roles are server-wide in PostgreSQL, so the cloned database's name in the suffix keeps test
    // runs that share a server apart.
    const QString role = QStringLiteral("clerk_") + dbName;
    db.exec(QStringLiteral("create role ") + role + QStringLiteral(" login"));
    // With rights on the tables only, the role can read data but not other sessions' activity,
    // which pg_read_all_stats allows.
    db.exec(QStringLiteral("grant select on all tables in schema public to ") + role);
    Db clerkDb;
    ConnParams p = params;
    p.user = role;
    clerkDb.open(p);
    {
        ScriptedPrompter pr;
        // Uses its own prompter so the fixture's records stay untouched.
        Session clerk(clerkDb, pr);
        EXPECT_FALSE(runStartupChecks(clerk));
        EXPECT_EQ(pr.lastText(), QStringLiteral("错误，当前SQL服务器版本为") + clerk.SessionSQLVersion + QStringLiteral("\r\n而连接服务器的SQL登录帐户")
                                     + role + QStringLiteral("未获得VIEW SERVER STATE权限(pg_read_all_stats)"));
        // Granting the built-in role lets the same, still-open session pass without reconnecting.
        db.exec(QStringLiteral("grant pg_read_all_stats to ") + role);
        EXPECT_TRUE(runStartupChecks(clerk));
    }
    clerkDb.close();
    // Closes the role's connection first; drop owned by revokes the privileges granted to the role
    // so that drop role can succeed.
    db.exec(QStringLiteral("drop owned by ") + role);
    db.exec(QStringLiteral("drop role ") + role);
}

TEST_F(StartupTest, ARoleWithoutRightsOnTheTablesIsToldTheServersReason)
{
    const QString role = QStringLiteral("norights_") + dbName;
    db.exec(QStringLiteral("create role ") + role + QStringLiteral(" login"));
    ConnParams p = params;
    p.user = role;
    Db roleDb;
    {
        ScriptedPrompter pr;
        Session clerk(roleDb, pr);
        // Only the fixed prefix and the SQLSTATE in parentheses at the end are checked, because
        // the server's wording in between can vary.
        auto toldWhy = [&] {
            const QString text = pr.lastText();
            return text.startsWith(QStringLiteral("系统启动时读取数据库出错，系统无法启动..\r\n服务器信息：")) && text.endsWith(QStringLiteral("(42501)"));
        };
        // No rights at all: the connection stands, the first table read at start-up is refused.
        EXPECT_FALSE(connectSession(clerk, p));
        EXPECT_TRUE(toldWhy()) << pr.lastText().toStdString();
        // The start-up lists may be read, the settings row may not: the main window's checks stop.
        db.exec(QStringLiteral("grant select on sys_Msg to ") + role);
        // Clears the prompter so toldWhy judges only the message from this attempt.
        pr.clear();
        EXPECT_TRUE(connectSession(clerk, p));
        EXPECT_FALSE(runStartupChecks(clerk));
        EXPECT_TRUE(toldWhy()) << pr.lastText().toStdString();
        // A refused check must not leave a transaction open on the role's connection.
        EXPECT_FALSE(roleDb.inTransaction());
    }
    roleDb.close();
    db.exec(QStringLiteral("drop owned by ") + role);
    db.exec(QStringLiteral("drop role ") + role);
}

TEST_F(StartupTest, ConnectingToAServerOrDatabaseThatWillNotDo)
{
    Db other;
    ScriptedPrompter pr;
    Session s(other, pr);
    ConnParams p = params;
    // A socket folder that does not exist makes the connection itself fail, which is the first
    // refusal.
    p.host = QStringLiteral("/no/such/socket/folder");
    EXPECT_FALSE(connectSession(s, p));
    EXPECT_TRUE(pr.lastText().startsWith(QStringLiteral("未能连接到服务器,系统无法启动..")));

    // A clone of template0 connects but has none of the program's tables, which is the second
    // refusal.
    const QString empty = kvtest::cloneDatabase(QStringLiteral("template0"));
    p = params;
    p.dbname = empty;
    EXPECT_FALSE(connectSession(s, p));
    EXPECT_TRUE(pr.lastText().startsWith(QStringLiteral("数据库") + empty + QStringLiteral("中没有本系统的数据表")));
    // PostgreSQL will not drop a database that still has connections, so other is closed first.
    other.close();
    kvtest::dropDatabase(empty);

    // A client works in the database's time zone, whatever its environment asks for at
    // connect: what the server computes from its clock agrees between clients.
    p.dbname = dbName;
    db.exec(QStringLiteral("select korvane_pin_time_zone('Asia/Shanghai')"));
    // PGTZ is read at connect, so it is set only around this one call and unset before any
    // assertion.
    qputenv("PGTZ", "America/New_York");
    const bool connected = connectSession(s, p);
    qunsetenv("PGTZ");
    EXPECT_TRUE(connected);
    EXPECT_EQ(other.scalar(QStringLiteral("show timezone")).toString(), QStringLiteral("Asia/Shanghai"));
    // SessionSpid holds the server backend's pid as text.
    EXPECT_EQ(s.SessionSpid, QString::number(other.backendPid()));
    EXPECT_FALSE(s.appStartTime.isEmpty());
    EXPECT_GT(s.DataTypeList.recordCount(), 0);
    EXPECT_EQ(s.OperatorTypeList.fieldCount(), 3);
}

// The pid and the stored start-time text are bound to the placeholders; the timestamptz cast
// matches only if no precision was lost.
TEST_F(StartupTest, SessionIdentityMatchesTheServersRecord)
{
    // The start time is kept at the server's precision: compared in SQL it finds this session.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = ? and backend_start = ?::timestamptz"),
                     {session->SessionSpid.toInt(), session->appStartTime})
                  .toInt(),
              1);
}

TEST(Startup, ServerVersions)
{
    // 120015 (12.15) is refused with a message carrying a shortened version string with its spaces
    // removed; 13.0 and 17.2 return an empty QString.
    EXPECT_EQ(serverVersionRefusal(120015, QStringLiteral("PostgreSQL 12.15 on x86_64-pc-linux-gnu, compiled by gcc")),
              QStringLiteral("错误，当前SQL服务器的版本不被支持:PostgreSQL12.15onx86_6"));
    EXPECT_EQ(serverVersionRefusal(130000, QStringLiteral("PostgreSQL 13.0")), QString());
    EXPECT_EQ(serverVersionRefusal(170002, QStringLiteral("PostgreSQL 17.2")), QString());
}

TEST(Startup, DiagnosticModeFollowsTheMarkerFile)
{
    kvtest::TempDir dir;
    // An empty folder means no diagnostic mode; an empty marker file is enough to turn it on.
    EXPECT_FALSE(decideDiagnosticMode(dir.path()));
    dir.write(diagnosticMarkerName(), "");
    EXPECT_TRUE(decideDiagnosticMode(dir.path()));
}
