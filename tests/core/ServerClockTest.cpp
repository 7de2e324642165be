#include "core/ServerClock.h"
#include "support/TestDb.h"

using namespace kv;
using kvtest::DbTest;

TEST_F(DbTest, ServerClockAsksTheServerAtMostEveryTwoSeconds)
{
    db.exec(QStringLiteral("set korvane.fake_now = '2026-03-01 10:00:00'"));
    ServerClock clock(db);
    QDateTime local(QDate(2026, 3, 1), QTime(9, 0));
    clock.localNow = [&] { return local; };

    const int before = db.statementCount();
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    local = local.addMSecs(900);
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 900))); // local clock + known difference
    EXPECT_EQ(db.statementCount(), before + 1);

    local = local.addSecs(3);
    db.exec(QStringLiteral("set korvane.fake_now = '2026-03-01 10:30:00'"));
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 3, 1), QTime(10, 30)));
    EXPECT_EQ(db.statementCount(), before + 3);
    // A local clock set back is no reason to trust the old difference either.
    local = local.addSecs(-5);
    clock.now();
    EXPECT_EQ(db.statementCount(), before + 4);
    EXPECT_EQ(clock.today(), QDate(2026, 3, 1));
}
