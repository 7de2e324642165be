// korvane-admin as administrators run it.
#include "core/Db.h"
#include "core/Schema.h"
#include "support/TestDb.h"

#include <QtCore/QProcess>

using namespace kv;

namespace {
struct AdminRun {
    int code;
    QString output;
};

AdminRun admin(const QStringList& args)
{
    const auto& srv = kvtest::testServer();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KORVANE_ADMIN),
            args + QStringList{QStringLiteral("--host"), srv.params.host, QStringLiteral("--user"), srv.params.user});
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

class AdminToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kvtest::testServer().available)
            GTEST_SKIP() << "no test database server";
        name = QStringLiteral("adm_%1").arg(QCoreApplication::applicationPid());
    }
    void TearDown() override
    {
        if (!name.isEmpty())
            kvtest::dropDatabase(name);
    }
    int count(const QString& sql)
    {
        Db db;
        ConnParams p = kvtest::testServer().params;
        p.dbname = name;
        db.open(p);
        return db.scalar(sql).toInt();
    }
    QString name;
};
} // namespace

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

    r = admin({QStringLiteral("upgrade"), QStringLiteral("--database"), name});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("没有需要执行的升级脚本")));
}

TEST_F(AdminToolTest, AnEmptyDatabaseIsFilledAndAForeignOneLeftAlone)
{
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
    schema::createDatabase(m, name);
    r = admin({QStringLiteral("upgrade"), QStringLiteral("--database"), name});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("没有本系统的数据表")));
}
