// Upgrades of a database whose schema lacks a script of this program.  This test program
// carries one script more than the others (sql/schema/9000_probe.sql), so every database it
// clones from the run's template has one pending script.
#include "core/Constants.h"
#include "core/Schema.h"
#include "shell/Logon.h"
#include "support/TestDb.h"

#include <QtCore/QThread>
#include <atomic>
#include <thread>

using namespace kv;

namespace {

// Each test starts on a fresh clone with exactly one pending script; clients from client() log on
// over their own connections, while the fixture's db connection checks the outcome from outside.
class UpgradeTest : public kvtest::DbTest {
protected:
    // Members are destroyed in reverse order, so the session, built from references to db and
    // prompter, goes before them; session must stay declared after both.
    struct Client {
        std::unique_ptr<Db> db;
        std::unique_ptr<ScriptedPrompter> prompter;
        std::unique_ptr<Session> session;
        // Gives each client a configuration file of its own, removed with the client.
        kvtest::TempDir dir;
    };
    std::unique_ptr<Client> client()
    {
        auto c = std::make_unique<Client>();
        // A connection per client, so two clients can log on at once from separate threads.
        c->db = connect();
        c->prompter = std::make_unique<ScriptedPrompter>();
        c->session = std::make_unique<Session>(*c->db, *c->prompter);
        c->session->readIdentity();
        // The version is read from sys_Coinfo at this point, so a test that changes it must do so
        // before calling client() for the session to see it.
        c->session->DatabaseVersion = c->db->scalar(QStringLiteral("select Version from sys_Coinfo")).toDouble();
        c->session->userConfig.path = c->dir.file(QStringLiteral("korvane.cfg"));
        EXPECT_TRUE(prepareLogon(*c->session));
        return c;
    }
    // to_regclass yields null rather than an error for a missing table, so this stays false until
    // the probe script has run.
    bool probeExists() { return scalar(QStringLiteral("select to_regclass('upgrade_probe') is not null")).toBool(); }
};

} // namespace

TEST_F(UpgradeTest, PendingScriptsAreAnUpgradeForSysOnly)
{
    // Guards the precondition every check below rests on.
    ASSERT_EQ(schema::pending(db).size(), 1);
    // A second member of Admins exists, yet only sys logs on, so the test shows the offer reaching
    // sys with another administrator present.
    db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode, Password) values ('u01', '张三', 'Admins', null)"));
    auto c = client();
    // One No answers the single question; declining still lets sys log on.
    c->prompter->answer(Answer::No);
    EXPECT_EQ(logon(*c->session, QStringLiteral("sys"), QStringLiteral("946")).outcome, LogonResult::LoggedOn);
    EXPECT_EQ(c->prompter->texts().first(), QStringLiteral("服务器数据库(版本5.56)还有1个升级脚本未执行\r\n你现在需要将数据库升级吗？\r\n"
                                                           "请注意：升级数据库可能造成旧版本软件无法登录"));
    EXPECT_FALSE(probeExists()); // declined

    // A second client logs on against the same, still unupgraded database and this time accepts.
    auto c2 = client();
    c2->prompter->answer(Answer::Yes);
    EXPECT_EQ(logon(*c2->session, QStringLiteral("sys"), QStringLiteral("946")).outcome, LogonResult::LoggedOn);
    EXPECT_TRUE(c2->prompter->saw(QStringLiteral("数据库成功升级到新版本5.56")));
    EXPECT_TRUE(probeExists());
    EXPECT_TRUE(schema::pending(db).isEmpty());
    // Only the accepted upgrade wrote an 'other' event; the declined logon wrote none, so the
    // count is 1.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_EventLog where EvtCode = 'other'")).toInt(), 1);
}

TEST_F(UpgradeTest, AFailingScriptLeavesTheDatabaseAsItWas)
{
    // The probe script's table already exists, so running the script fails partway.
    db.exec(QStringLiteral("create table upgrade_probe(y text)")); // in the script's way
    // With this version logon asks two questions, as the two queued answers show: one to go on
    // despite a warning and one to upgrade.
    db.exec(QStringLiteral("update sys_Coinfo set Version = 5.50"));
    auto c = client();
    c->prompter->answer(Answer::Yes);
    c->prompter->answer(Answer::Yes);
    EXPECT_EQ(logon(*c->session, QStringLiteral("sys"), QStringLiteral("946")).outcome, LogonResult::Refused);
    EXPECT_TRUE(c->prompter->lastText().startsWith(QStringLiteral("升级失败，升级数据库时发生错误，系统信息：\r\n")));
    EXPECT_TRUE(c->prompter->lastText().endsWith(QStringLiteral("\r\n请与软件开发人员联系")));
    // The failed upgrade rolled back: version, pending list and the client's connection are as
    // before, and the refused logon left no row in sys_onlineuser.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select Version from sys_Coinfo")).toDouble(), 5.50);
    EXPECT_EQ(schema::pending(db).size(), 1);
    EXPECT_FALSE(c->db->inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys_onlineuser")).toInt(), 0);
}

TEST_F(UpgradeTest, TwoAdministratorsUpgradingAtOnce)
{
    db.exec(QStringLiteral("update sys_Coinfo set Version = 5.50"));
    auto a = client();
    auto b = client();
    for (auto* c : {a.get(), b.get()}) {
        c->prompter->answer(Answer::Yes); // go on despite the warning
        c->prompter->answer(Answer::Yes); // upgrade
    }
    // A third connection holds the door until both are waiting at it.
    auto gate = connect();
    gate->begin();
    // In PostgreSQL this mode conflicts with itself and with row-level write locks, so each
    // logon's upgrade queues on sys_SchemaLog until the gate commits.
    gate->exec(QStringLiteral("lock table sys_SchemaLog in share row exclusive mode"));
    LogonResult ra, rb;
    std::thread ta([&] { ra = logon(*a->session, QStringLiteral("sys"), QStringLiteral("946")); });
    std::thread tb([&] { rb = logon(*b->session, QStringLiteral("sys"), QStringLiteral("946")); });
    // Polls for two ungranted locks on the table (unquoted names are stored lower-case, hence
    // 'sys_schemalog') for at most 200 × 20 ms = 4 s; on timeout the gate opens anyway and the
    // assertions decide.
    for (int i = 0; i < 200; ++i) {
        if (gate->scalar(QStringLiteral("select count(*) from pg_locks l join pg_class c on c.oid = l.relation "
                                        "where c.relname = 'sys_schemalog' and not l.granted"))
                .toInt()
            == 2)
            break;
        QThread::msleep(20);
    }
    gate->commit();
    // ra and rb are written on the threads and read only after both joins.
    ta.join();
    tb.join();
    // Exactly one client ran the script; the other was told that another user had already upgraded
    // the database.
    const int upgraded = int(a->prompter->saw(QStringLiteral("数据库成功升级到新版本5.56")))
                         + int(b->prompter->saw(QStringLiteral("数据库成功升级到新版本5.56")));
    const int outdated = int(a->prompter->lastText() == QStringLiteral("升级失败，数据库已被其他用户更新.."))
                         + int(b->prompter->lastText() == QStringLiteral("升级失败，数据库已被其他用户更新.."));
    EXPECT_EQ(upgraded, 1);
    EXPECT_EQ(outdated, 1);
    EXPECT_EQ(int(ra.outcome == LogonResult::LoggedOn) + int(rb.outcome == LogonResult::LoggedOn), 1);
    EXPECT_TRUE(probeExists());
    // A single row shows the script's effects were applied once.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from upgrade_probe")).toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select Version from sys_Coinfo")).toDouble(), ProgramVersion);
}
