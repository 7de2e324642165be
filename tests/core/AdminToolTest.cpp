// korvane-admin as administrators run it.
#include "core/Db.h"
#include "core/Password.h"
#include "core/Schema.h"
#include "support/TestDb.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

using namespace kv;

namespace {
// Exit status and the merged output text of one run of the admin tool, so a test can check both
// the code and a message in what the tool printed.
struct AdminRun {
    int code;
    QString output;
};

// Starts the tool named by KORVANE_ADMIN with the given arguments, plus --host and --user from the
// shared test server, so each test names only the command and the database. A test can pass its
// own environment to change TZ for one run. The typed bytes go to standard input, which is then
// closed. A prompt that wants more lines than were given therefore meets end of input instead of
// waiting forever. The function waits up to two minutes and decodes the output as UTF-8.
AdminRun admin(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               const QByteArray& typed = {})
{
    const auto& srv = kvtest::testServer();
    QProcess p;
    p.setProcessEnvironment(env);
    // With merged channels, a message lands in the one text the tests search, whichever stream the
    // tool writes it to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KORVANE_ADMIN),
            args + QStringList{QStringLiteral("--host"), srv.params.host, QStringLiteral("--user"), srv.params.user});
    p.write(typed);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// Every test works on one database whose name is built from the process id, so runs of the suite
// in different processes don't share a database on the same server.
class AdminToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // When the test is skipped here, name stays empty and TearDown drops nothing.
        if (!kvtest::testServer().available)
            GTEST_SKIP() << "no test database server";
        name = QStringLiteral("adm_%1").arg(QCoreApplication::applicationPid());
    }
    void TearDown() override
    {
        // The database is dropped whether or not the test got as far as creating it.
        if (!name.isEmpty())
            kvtest::dropDatabase(name);
    }
    // Opens a new connection to the test database for this one query and returns the first value
    // of its result. The tests also use it to run plain statements, such as a delete or an alter
    // database, whose result they ignore.
    QVariant value(const QString& sql)
    {
        Db db;
        ConnParams p = kvtest::testServer().params;
        p.dbname = name;
        db.open(p);
        return db.scalar(sql);
    }
    int count(const QString& sql) { return value(sql).toInt(); }
    QString name;
};
} // namespace

// Create on a name that is free succeeds. Create on an existing database exits 1 and leaves it
// untouched, even with --demo. With --if-missing it exits 0 and still changes nothing. With
// --force it rebuilds the database with demo data. One row in Mf_Cur marks the state without demo
// data, and more than one row marks demo data.
TEST_F(AdminToolTest, CreateRefusesToOverwriteWithoutForce)
{
    AdminRun r = admin({QStringLiteral("create"), QStringLiteral("--database"), name});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_Coinfo")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Mf_Cur")), 1); // no demo data

    r = admin({QStringLiteral("create"), QStringLiteral("--database"), name, QStringLiteral("--demo")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("已经存在，没有改动")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from Mf_Cur")), 1);

    r = admin({QStringLiteral("create"), QStringLiteral("--database"), name, QStringLiteral("--demo"), QStringLiteral("--if-missing")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Mf_Cur")), 1);

    r = admin({QStringLiteral("create"), QStringLiteral("--database"), name, QStringLiteral("--demo"), QStringLiteral("--force")});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_GT(count(QStringLiteral("select count(*) from Mf_Cur")), 1);

    // A freshly built database already has every upgrade script applied, so upgrade has nothing to
    // run.
    r = admin({QStringLiteral("upgrade"), QStringLiteral("--database"), name});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("没有需要执行的升级脚本")));
}

TEST_F(AdminToolTest, AnEmptyDatabaseIsFilledAndAForeignOneLeftAlone)
{
    // The empty database is created through the maintenance database postgres. Create then finds
    // the name taken but without tables, and fills it instead of refusing.
    Db m;
    ConnParams p = kvtest::testServer().params;
    p.dbname = QStringLiteral("postgres");
    m.open(p);
    schema::createDatabase(m, name);
    AdminRun r = admin({QStringLiteral("create"), QStringLiteral("--database"), name});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_Coinfo")), 1);

    // upgrade on a database without the schema says so instead of creating anything.
    kvtest::dropDatabase(name);
    // Recreated empty: upgrade must exit 1 with its message rather than build the schema.
    schema::createDatabase(m, name);
    r = admin({QStringLiteral("upgrade"), QStringLiteral("--database"), name});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("没有本系统的数据表")));
}

TEST_F(AdminToolTest, TheDatabaseKeepsATimeZone)
{
    // Created on a machine in Shanghai: the database keeps Shanghai's zone.
    QProcessEnvironment shanghai = QProcessEnvironment::systemEnvironment();
    // The zone stored for the database comes from the TZ of the process that created it, and is
    // read back through korvane_time_zone().
    shanghai.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
    AdminRun r = admin({QStringLiteral("create"), QStringLiteral("--database"), name}, shanghai);
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_EQ(value(QStringLiteral("select korvane_time_zone()")).toString(), QStringLiteral("Asia/Shanghai"));

    // The cases run in order, and each depends on the zone the one before left. No argument shows
    // the zone. A lowercase name is accepted and reported in the server's spelling. An unknown
    // zone exits 1 and keeps Europe/Berlin from the row before. UTC then replaces it.
    struct Case {
        QStringList args;
        int code;
        const char* says;
        const char* zoneAfter;
    } cases[] = {
        {{}, 0, "的时区：Asia/Shanghai", "Asia/Shanghai"},
        {{QStringLiteral("europe/berlin")}, 0, "的时区已改为Europe/Berlin", "Europe/Berlin"},
        {{QStringLiteral("Mars/Olympus")}, 1, "数据库服务器不认识时区Mars/Olympus", "Europe/Berlin"},
        {{QStringLiteral("UTC")}, 0, "的时区已改为UTC", "UTC"},
    };
    for (const Case& c : cases) {
        // Tags any failure inside the loop with the arguments of that case.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        r = admin(QStringList{QStringLiteral("timezone")} + c.args + QStringList{QStringLiteral("--database"), name});
        EXPECT_EQ(r.code, c.code) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QString::fromUtf8(c.says))) << r.output.toStdString();
        EXPECT_EQ(value(QStringLiteral("select korvane_time_zone()")).toString(), QString::fromUtf8(c.zoneAfter));
    }

    // A database without a zone of its own: the upgrade reminds the administrator.
    value(QStringLiteral("alter database ") + name + QStringLiteral(" reset timezone"));
    // Once the database's own timezone setting is reset, upgrade still exits 0 but warns, and
    // timezone without an argument reports the same.
    r = admin({QStringLiteral("upgrade"), QStringLiteral("--database"), name});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("数据库没有固定的时区"))) << r.output.toStdString();
    r = admin({QStringLiteral("timezone"), QStringLiteral("--database"), name});
    EXPECT_TRUE(r.output.contains(QStringLiteral("没有固定的时区"))) << r.output.toStdString();

    // A machine whose zone the server does not know makes a database in UTC.
    QProcessEnvironment nowhere = QProcessEnvironment::systemEnvironment();
    nowhere.insert(QStringLiteral("TZ"), QStringLiteral("Nowhere/Special"));
    // --force rebuilds the existing database. With a TZ the server does not recognise, create
    // falls back to UTC and says so.
    r = admin({QStringLiteral("create"), QStringLiteral("--force"), QStringLiteral("--database"), name}, nowhere);
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("数据库时区定为UTC"))) << r.output.toStdString();
    EXPECT_EQ(value(QStringLiteral("select korvane_time_zone()")).toString(), QStringLiteral("UTC"));
}

TEST_F(AdminToolTest, APasswordIsTypedAtThePromptNeverGivenOnTheCommandLine)
{
    ASSERT_EQ(admin({QStringLiteral("create"), QStringLiteral("--database"), name}).code, 0);
    // Reads the stored hash of user sys over a fresh connection and checks a candidate password
    // against it with verifyPassword, passing the user code sys as the third argument.
    auto sysPasswordIs = [&](const QString& pw) {
        return verifyPassword(value(QStringLiteral("select Hash from sys_UserPassword P join sys_User U on U.Sid = P.UserSid "
                                                   "where U.UserCode = 'sys'"))
                                  .toString(),
                              pw, QStringLiteral("sys"));
    };
    // Create leaves sys with this password. Every refused case below must leave it unchanged.
    ASSERT_TRUE(sysPasswordIs(QStringLiteral("946")));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each row gives the arguments after password, the lines fed to the prompt, and the message
    // expected. The rows are: a password given as an argument, refused even though matching lines
    // are typed; an unknown user code; two blank entries; a 21-character entry; a second entry
    // that differs only in letter case; and a single line where two are read, so the second read
    // meets end of input.
    struct Case {
        QStringList args;
        QByteArray typed;
        const char* says;
    } refused[] = {
        {{QStringLiteral("SYS"), QStringLiteral("secret")}, "secret\nsecret\n", "不能写在命令行上"},
        {{QStringLiteral("nobody")}, "secret\nsecret\n", "用户名无效..."},
        {{QStringLiteral("sys")}, "  \n  \n", "请输入新密码.."},
        {{QStringLiteral("sys")}, "123456789012345678901\n", "密码最长20位.."},
        {{QStringLiteral("sys")}, "secret\nsecreT\n", "两次输入的新密码不一致.."},
        {{QStringLiteral("sys")}, "secret\n", "没有读到密码"},
    };
    for (const Case& c : refused) {
        AdminRun r = admin(QStringList{QStringLiteral("password")} + c.args + QStringList{QStringLiteral("--database"), name}, env, c.typed);
        EXPECT_EQ(r.code, 1) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QString::fromUtf8(c.says))) << r.output.toStdString();
        EXPECT_TRUE(sysPasswordIs(QStringLiteral("946")));
    }
    // Typed twice; blanks around it dropped; the code in any letter case.
    AdminRun r = admin({QStringLiteral("password"), QStringLiteral("SYS"), QStringLiteral("--database"), name}, env, " n3w-pw \nn3w-pw\n");
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("已设置用户sys的密码")));
    // The new password must not be echoed in the output.
    EXPECT_FALSE(r.output.contains(QStringLiteral("n3w-pw")));
    EXPECT_TRUE(sysPasswordIs(QStringLiteral("n3w-pw")));
    // The change is written to Sys_EventLog as a Chg event whose description names the tool and
    // the user.
    EXPECT_EQ(value(QStringLiteral("select CDesc from Sys_EventLog where EvtCode = 'Chg'")).toString(), QStringLiteral("korvane-admin重设用户密码sys"));
}

TEST_F(AdminToolTest, BackupAndRestore)
{
    ASSERT_EQ(admin({QStringLiteral("create"), QStringLiteral("--database"), name, QStringLiteral("--demo")}).code, 0);
    kvtest::TempDir dir;
    const QString file = dir.file(QStringLiteral("korvane.dump"));
    AdminRun r = admin({QStringLiteral("backup"), file, QStringLiteral("--database"), name});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    // After a successful backup the dump is non-empty and no file with the .part suffix remains
    // beside it.
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".part")));
    // Counted before the damage below, so the restore can be checked against it.
    const int currencies = count(QStringLiteral("select count(*) from Mf_Cur"));
    // Deletes the currencies that are not fixed and renames the company. The restore must bring
    // both back to the demo contents.
    value(QStringLiteral("delete from Mf_Cur where not IsFixedCur"));
    value(QStringLiteral("update sys_Coinfo set CDesc = '改过的公司'"));

    r = admin({QStringLiteral("restore"), file, QStringLiteral("--database"), name});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Mf_Cur")), currencies);
    EXPECT_EQ(value(QStringLiteral("select CDesc from sys_Coinfo")).toString(), QStringLiteral("科万精密制造有限公司"));

    // Into a database that does not exist yet: made for it.
    const QString copy = name + QStringLiteral("_copy");
    // Restoring into a name that does not exist creates that database first.
    r = admin({QStringLiteral("restore"), file, QStringLiteral("--database"), copy});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    {
        // Connection c stays open until the end of this block. The second restore into copy
        // therefore finds one connection in use and exits 1. Only after the block has closed c can
        // copy be dropped.
        Db c;
        ConnParams p = kvtest::testServer().params;
        p.dbname = copy;
        c.open(p);
        EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from Mf_Cur")).toInt(), currencies);
        // Not while anyone is connected: the restore would wait on them, or fight them.
        r = admin({QStringLiteral("restore"), file, QStringLiteral("--database"), copy});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.output.contains(QStringLiteral("还有1个连接在使用"))) << r.output.toStdString();
    }
    kvtest::dropDatabase(copy);

    // A missing file, and a file that is no backup.
    r = admin({QStringLiteral("restore"), dir.file(QStringLiteral("none.dump")), QStringLiteral("--database"), name});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("找不到备份文件")));
    dir.write(QStringLiteral("bad.dump"), QByteArray("not a backup"));
    r = admin({QStringLiteral("restore"), dir.file(QStringLiteral("bad.dump")), QStringLiteral("--database"), name});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("恢复数据库失败"))) << r.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from Mf_Cur")), currencies);
}
