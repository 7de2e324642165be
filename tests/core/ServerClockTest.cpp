/*
 * Checks ServerClock, which answers the server's time as the local clock plus a difference it
 * learned from the server, and goes back to the server when that difference may be stale. It also
 * checks that a pinned database time zone makes korvane_now() and row stamps agree for clients
 * whose sessions use other zones. The session setting korvane.fake_now fixes the time the server
 * reports.
 */
#include "core/Schema.h"
#include "core/ServerClock.h"
#include "support/TestDb.h"

using namespace kv;
using kvtest::DbTest;

TEST_F(DbTest, ServerClockAsksTheServerAtMostEveryTwoSeconds)
{
    db.exec(QStringLiteral("set korvane.fake_now = '2026-03-01 10:00:00'"));
    ServerClock clock(db);
    QDateTime local(QDate(2026, 3, 1), QTime(9, 0));
    // localNow is replaced so the test moves the local clock by hand.
    clock.localNow = [&] { return local; };

    // statementCount tells when the clock went to the server.
    const int before = db.statementCount();
    // The first call asks the server: 10:00 there against 9:00 here, a difference of one hour.
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    local = local.addMSecs(900);
    // 900 ms later the answer is 9:00:00.900 plus one hour, and only one statement has been sent.
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 900))); // local clock + known difference
    EXPECT_EQ(db.statementCount(), before + 1);

    local = local.addSecs(3);
    db.exec(QStringLiteral("set korvane.fake_now = '2026-03-01 10:30:00'"));
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 3, 1), QTime(10, 30)));
    // Three seconds on is past the two-second limit, so the server is asked again; the count rises
    // by two, counting the set statement too.
    EXPECT_EQ(db.statementCount(), before + 3);
    // A local clock set back is no reason to trust the old difference either.
    local = local.addSecs(-5);
    clock.now();
    // Going back 5 s also makes the clock ask again, a fourth statement.
    EXPECT_EQ(db.statementCount(), before + 4);
    EXPECT_EQ(clock.today(), QDate(2026, 3, 1));
}

TEST_F(DbTest, StampsFollowTheDatabasesZoneWhateverZoneAClientAsksFor)
{
    // The zone name comes back in its canonical spelling, and pinnedTimeZone reads the same value.
    EXPECT_EQ(schema::pinTimeZone(db, QStringLiteral("asia/shanghai")), QStringLiteral("Asia/Shanghai"));
    EXPECT_EQ(schema::pinnedTimeZone(db), QStringLiteral("Asia/Shanghai"));
    // libpq passes PGTZ to the session it opens.
    auto clientIn = [&](const char* zone) {
        // PGTZ is set only while connecting, so later connections get the default zone again.
        qputenv("PGTZ", zone);
        auto c = connect();
        qunsetenv("PGTZ");
        return c;
    };
    auto newYork = clientIn("America/New_York");
    auto berlin = clientIn("Europe/Berlin");
    EXPECT_EQ(newYork->scalar(QStringLiteral("show timezone")).toString(), QStringLiteral("America/New_York"));
    EXPECT_EQ(berlin->scalar(QStringLiteral("show timezone")).toString(), QStringLiteral("Europe/Berlin"));
    // Both read the server's clock in the database's zone, and stamp rows alike.
    for (Db* c : {newYork.get(), berlin.get(), &db}) {
        // Whatever the session's TimeZone, korvane_now() is the statement time seen in the pinned
        // zone.
        EXPECT_TRUE(c->scalar(QStringLiteral("select korvane_now() = statement_timestamp() at time zone 'Asia/Shanghai'")).toBool());
        c->exec(QStringLiteral("insert into Sys_EventLog(UserCode, CDesc) values ('zone', current_setting('TimeZone'))"));
    }
    QString a, b;
    // Compares to the minute and reads up to three times, in case the two reads fall on either
    // side of a minute boundary.
    for (int attempt = 0; attempt < 3 && (a.isEmpty() || a != b); ++attempt) {
        a = newYork->scalar(QStringLiteral("select korvane_now()::text")).toString().left(16);
        b = berlin->scalar(QStringLiteral("select korvane_now()::text")).toString().left(16);
    }
    EXPECT_EQ(a, b);
    // The three stamps lie within 60 seconds, which zones hours apart would not give if each used
    // its own session zone.
    EXPECT_LT(scalar(QStringLiteral("select extract(epoch from max(LogDateTime) - min(LogDateTime)) from Sys_EventLog where UserCode = 'zone'"))
                  .toDouble(),
              60);
}
