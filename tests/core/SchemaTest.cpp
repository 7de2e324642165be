#include "core/Constants.h"
#include "core/Schema.h"
#include "support/TestDb.h"

using namespace kv;

namespace {
// A database with nothing in it, as a new catalog on a shared server.
class EmptyDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kvtest::testServer().available)
            GTEST_SKIP() << "no test database server";
        name = kvtest::cloneDatabase(QStringLiteral("template0"));
        ConnParams p = kvtest::testServer().params;
        p.dbname = name;
        db.open(p);
    }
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
    EXPECT_FALSE(schema::hasSchema(db));
    EXPECT_EQ(schema::pending(db).size(), schema::scripts().size());
    const QStringList done = schema::applyPending(db, ProgramVersion);
    EXPECT_EQ(done.size(), schema::scripts().size());
    EXPECT_TRUE(done.first().startsWith(QStringLiteral("schema/")));
    EXPECT_TRUE(done.last().startsWith(QStringLiteral("seed/")));
    EXPECT_TRUE(schema::hasSchema(db));
    EXPECT_TRUE(schema::pending(db).isEmpty());
    EXPECT_TRUE(schema::applyPending(db, ProgramVersion).isEmpty());
    EXPECT_DOUBLE_EQ(db.scalar(QStringLiteral("select Version from sys_Coinfo")).toDouble(), ProgramVersion);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sys_Coinfo")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Mf_Cur where IsFixedCur")).toInt(), 1);
    schema::loadDemo(db);
    EXPECT_GT(db.scalar(QStringLiteral("select count(*) from Mf_Cur")).toInt(), 1);
}

TEST_F(EmptyDbTest, AFailingScriptLeavesNothingBehind)
{
    // A table in the way makes the first script fail half-way through.
    db.exec(QStringLiteral("create table sys_Msg(x int)"));
    EXPECT_THROW(schema::applyPending(db, ProgramVersion), DbError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_FALSE(schema::hasSchema(db));
    EXPECT_TRUE(db.scalar(QStringLiteral("select to_regclass('sys_coinfo') is null")).toBool());
    EXPECT_TRUE(db.scalar(QStringLiteral("select to_regprocedure('korvane_now()') is null")).toBool());
}

TEST_F(EmptyDbTest, ScriptsUnknownToTheProgramMeanANewerSchema)
{
    schema::applyPending(db, ProgramVersion);
    EXPECT_TRUE(schema::unknown(db).isEmpty());
    db.exec(QStringLiteral("insert into sys_SchemaLog(Name) values ('schema/9999_future.sql')"));
    EXPECT_EQ(schema::unknown(db), QStringList{QStringLiteral("schema/9999_future.sql")});
}
