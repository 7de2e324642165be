/*
 * Tests Db against a live server through the DbTest fixture, which supplies an open db, its
 * params, connect() for a second connection and a scalar() helper. The tests cover how bound
 * values make the round trip and how failures map to DbError, SysError, ConnectionLost,
 * StatementCancelled and Refusal. They also cover the Transaction guard, transaction-end hooks,
 * runBatch and script. The last cover the waiter hook. A statement still running after waitGraceMs
 * is handed once to db.waiter, Db itself waits for the answer, and the waiter may cancel the
 * statement through RunningStatement.
 */
#include "core/Db.h"
#include "support/TestDb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <functional>
#include <iterator>

using namespace kv;
using kvtest::DbTest;

TEST_F(DbTest, BoundValuesRoundTripEveryType)
{
    db.exec(QStringLiteral("create temp table v(t text, n numeric(18,6), i integer, b boolean, d date, ts timestamp(3), "
                           "bin bytea, c citext)"));
    // Quote, backslash, semicolon and comment marks must come back unchanged as data in column t.
    const QString text = QStringLiteral("O'Brien \\ 物料 ; drop table v; --");
    const QDateTime ts(QDate(2026, 12, 12), QTime(13, 45, 59, 123));
    // The bytes include a zero, so the array is built with an explicit length of 4.
    const QByteArray bin("\x00\x01\xff'", 4);
    db.exec(QStringLiteral("insert into v values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {text, 0.1, 42, true, QDate(1763, 1, 1), ts, bin, QStringLiteral("AbC")});
    // The citext column matches the lower-case parameter against the stored AbC.
    Result r = db.run(QStringLiteral("select * from v where c = ?"), {QStringLiteral("abc")});
    ASSERT_EQ(r.rows(), 1);
    EXPECT_EQ(r.value(0, QStringLiteral("t")).toString(), text);
    EXPECT_DOUBLE_EQ(r.value(0, QStringLiteral("n")).toDouble(), 0.1);
    // text() gives the server's text form, with the six decimal places of the numeric(18,6)
    // column.
    EXPECT_EQ(r.text(0, r.column(QStringLiteral("n"))), QStringLiteral("0.100000"));
    EXPECT_EQ(r.value(0, QStringLiteral("i")).toInt(), 42);
    EXPECT_TRUE(r.value(0, QStringLiteral("b")).toBool());
    EXPECT_EQ(r.value(0, QStringLiteral("d")).toDate(), QDate(1763, 1, 1));
    EXPECT_EQ(r.value(0, QStringLiteral("ts")).toDateTime(), ts);
    EXPECT_EQ(r.value(0, QStringLiteral("bin")).toByteArray(), bin);
    EXPECT_TRUE(r.value(0, QStringLiteral("c")).isValid());
    // Nulls, and a flag bound to an integer column as well as to a boolean one.
    db.exec(QStringLiteral("insert into v(t, i, b) values (?, ?, ?)"), {QVariant(), true, false});
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from v where t is null and i = 1 and not b")).toInt(), 1);
}

// Boolean columns compare with integer literals and integer parameters on either side of the
// operator. The null row matches none of =1, =0 or <>1, so each count is 1.
TEST_F(DbTest, BooleanColumnsCompareWithIntegers)
{
    db.exec(QStringLiteral("create temp table f(Acs boolean)"));
    db.exec(QStringLiteral("insert into f values (true), (false), (null)"));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from f where Acs=1")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from f where Acs=0")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from f where 1=Acs")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from f where Acs<>1")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from f where Acs=?"), {1}).toInt(), 1);
}

TEST_F(DbTest, ServerRefusesSeveralStatementsInOneText)
{
    db.exec(QStringLiteral("create temp table s(x int)"));
    // Neither statement of a two-statement text runs: the table is still there, and it is empty.
    EXPECT_THROW(db.exec(QStringLiteral("insert into s values (1); drop table s")), DbError);
    EXPECT_THROW(db.run(QStringLiteral("select 1; select 2")), DbError);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from s")).toInt(), 0);
}

TEST_F(DbTest, ErrorsCarryTheirSqlState)
{
    try {
        db.exec(QStringLiteral("select * from no_such_table"));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("42P01"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("no_such_table")));
    }
    // Two values for one placeholder raise SysError, not the DbError of a server failure.
    EXPECT_THROW(db.exec(QStringLiteral("select ?"), {1, 2}), SysError); // wrong number of values
}

// A guard begun inside an open transaction does not own it. Its commit does nothing, and the outer
// guard ending without a commit rolls back both rows. begin while a transaction is open raises
// SysError.
TEST_F(DbTest, TransactionGuardOwnsOnlyWhatItBegan)
{
    db.exec(QStringLiteral("create table tx(x int)"));
    {
        Transaction outer(db);
        EXPECT_TRUE(outer.owns());
        db.exec(QStringLiteral("insert into tx values (1)"));
        {
            Transaction inner(db);
            EXPECT_FALSE(inner.owns());
            db.exec(QStringLiteral("insert into tx values (2)"));
            inner.commit(); // does nothing: the outer owner decides
            EXPECT_TRUE(db.inTransaction());
        }
        // leaving without commit rolls back both rows
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from tx")).toInt(), 0);
    {
        Transaction t(db);
        db.exec(QStringLiteral("insert into tx values (3)"));
        t.commit();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from tx")).toInt(), 1);
    db.begin();
    EXPECT_THROW(db.begin(), SysError);
    db.rollback();
}

TEST_F(DbTest, FailedStatementInsideSavepointKeepsTheTransaction)
{
    db.exec(QStringLiteral("create table sp(x int primary key)"));
    Transaction t(db);
    db.exec(QStringLiteral("insert into sp values (1)"));
    QString error;
    // tryExec reports the duplicate key through its return value and the error text instead of
    // throwing, and the transaction stays usable: row 2 commits together with row 1.
    EXPECT_FALSE(db.tryExec(QStringLiteral("insert into sp values (1)"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    db.exec(QStringLiteral("insert into sp values (2)"));
    t.commit();
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sp")).toInt(), 2);
}

TEST_F(DbTest, CommitAfterAFailedStatementIsNotReportedAsSuccess)
{
    db.exec(QStringLiteral("create table cf(x int primary key)"));
    db.begin();
    db.exec(QStringLiteral("insert into cf values (1)"));
    // After a plain exec fails inside begin, commit throws DbError and leaves no transaction open,
    // and row 1 is gone.
    EXPECT_THROW(db.exec(QStringLiteral("insert into cf values (1)")), DbError);
    EXPECT_THROW(db.commit(), DbError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cf")).toInt(), 0);
}

// A hook receives true on commit and false on rollback, and runs once, at the end of the
// transaction it was added in. A hook whose shared_ptr owner has expired by then is skipped. That
// is why seen ends with exactly two entries.
TEST_F(DbTest, TransactionEndHooksSeeCommitOrRollback)
{
    std::vector<bool> seen;
    auto owner = std::make_shared<int>(0);
    db.begin();
    db.atTransactionEnd(owner, [&](bool c) { seen.push_back(c); });
    db.commit();
    db.begin();
    db.atTransactionEnd(owner, [&](bool c) { seen.push_back(c); });
    db.rollback();
    db.begin();
    {
        auto gone = std::make_shared<int>(0);
        db.atTransactionEnd(gone, [&](bool c) { seen.push_back(c); });
    }
    db.commit(); // the owner of the last hook has gone: not called
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(DbTest, TerminatedBackendIsReportedOnceAsConnectionLoss)
{
    auto other = connect();
    int calls = 0;
    db.connectionLost = [&](const ConnectionLost&) { ++calls; };
    // A second connection ends db's backend on the server. The first statement after that throws
    // ConnectionLost and calls connectionLost. The second statement throws again without a second
    // call, and db then reports itself closed.
    other->exec(QStringLiteral("select pg_terminate_backend(?)"), {db.backendPid()});
    EXPECT_THROW(db.exec(QStringLiteral("select 1")), ConnectionLost);
    EXPECT_THROW(db.exec(QStringLiteral("select 1")), ConnectionLost);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(db.isOpen());
}

TEST_F(DbTest, UnreachableServerGivesAReadableReason)
{
    Db d;
    ConnParams p = params;
    // A socket folder that does not exist: open throws DbError with a message and leaves d closed.
    p.host = QStringLiteral("/nonexistent-socket-folder");
    try {
        d.open(p);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(d.isOpen());
    }
}

TEST_F(DbTest, ServerClockFunctionFollowsStatementsAndCanBePinned)
{
    db.begin();
    QDateTime a = db.scalar(QStringLiteral("select korvane_now()")).toDateTime();
    db.exec(QStringLiteral("select pg_sleep(0.02)"));
    QDateTime b = db.scalar(QStringLiteral("select korvane_now()")).toDateTime();
    db.rollback();
    EXPECT_LT(a, b); // moves inside one transaction, unlike now()
    // The korvane.fake_now setting pins what korvane_now() returns.
    db.exec(QStringLiteral("set korvane.fake_now = '2026-01-31 08:00:00'"));
    EXPECT_EQ(db.scalar(QStringLiteral("select korvane_now()")).toDateTime(), QDateTime(QDate(2026, 1, 31), QTime(8, 0)));
}

TEST_F(DbTest, BatchRunsInOrderAndStopsAtTheFirstFailure)
{
    db.exec(QStringLiteral("create table b(x int primary key)"));
    std::vector<Db::Statement> ok;
    // The 450 results come back in statement order, one per statement, so the last one is 449 × 2
    // = 898.
    for (int i = 0; i < 450; ++i) // more than one chunk
        ok.push_back({QStringLiteral("insert into b values (?) returning x * 2"), {i}});
    Transaction t(db);
    std::vector<Result> res = db.runBatch(ok);
    ASSERT_EQ(res.size(), 450u);
    EXPECT_EQ(res[449].value(0, 0).toInt(), 898);
    t.commit();

    // The middle statement violates the key and raises 23505. Rolling back also removes 1000,
    // which was inserted before the failure, so the count stays 450.
    std::vector<Db::Statement> bad = {{QStringLiteral("insert into b values (?)"), {1000}},
                                      {QStringLiteral("insert into b values (?)"), {1}}, // duplicate key
                                      {QStringLiteral("insert into b values (?)"), {1001}}};
    db.begin();
    try {
        db.runBatch(bad);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("23505"));
    }
    db.rollback();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from b")).toInt(), 450);
    EXPECT_EQ(scalar(QStringLiteral("select 1")).toInt(), 1); // the connection is usable again
}

namespace {
// Records what the waiter saw; cancels after `cancelAfterMs` when set.
struct RecordingWaiter {
    int calls = 0;
    bool executing = false;
    // Elapsed milliseconds of the statement when it was handed over, or -1 before any call.
    qint64 handedOverAtMs = -1;
    int cancelAfterMs = -1;
    // Records the call. With cancelAfterMs set, it polls every 10 ms until the statement finishes,
    // and asks to cancel once the time is up. The cancelRequested check keeps it from asking
    // twice.
    void operator()(Db& db, RunningStatement& st)
    {
        ++calls;
        executing = db.executing();
        handedOverAtMs = st.elapsedMs();
        if (cancelAfterMs < 0)
            return; // Db waits on alone
        QElapsedTimer t;
        t.start();
        while (!st.finished()) {
            if (t.elapsed() >= cancelAfterMs && !st.cancelRequested())
                st.cancel();
            QThread::msleep(10);
        }
    }
};
} // namespace

TEST_F(DbTest, FastStatementsNeverReachTheWaiter)
{
    RecordingWaiter w;
    db.waiter = [&](RunningStatement& st) { w(db, st); };
    db.exec(QStringLiteral("create temp table q(x int)"));
    for (int i = 0; i < 50; ++i)
        db.exec(QStringLiteral("insert into q values (?)"), {i});
    // 0 + 1 + … + 49 = 1225.
    EXPECT_EQ(db.scalar(QStringLiteral("select sum(x) from q")).toInt(), 1225);
    // The batch and the script each contain one 0.2 s sleep, and the lone statement sleeps 0.5 s.
    // All of them finish inside the grace period.
    db.runBatch({{QStringLiteral("insert into q values (?)"), {50}}, {QStringLiteral("select pg_sleep(0.2)"), {}}});
    db.script(QStringLiteral("insert into q values (51); select pg_sleep(0.2);"));
    db.exec(QStringLiteral("select pg_sleep(0.5)"));
    EXPECT_FALSE(db.executing());
    EXPECT_EQ(w.calls, 0);
    // One that runs past the grace period is handed over once, while it is still executing.
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(db.scalar(QStringLiteral("select 7 from pg_sleep(1.4)")).toInt(), 7);
    EXPECT_EQ(w.calls, 1);
    EXPECT_TRUE(w.executing);
    // Handed over only after at least 1000 ms of running.
    EXPECT_GE(w.handedOverAtMs, 1000);
    EXPECT_GE(t.elapsed(), 1400); // the waiter returned at once; Db waited for the answer
    EXPECT_FALSE(db.executing());
}

TEST_F(DbTest, CancelledStatementsRollBackAndLeaveTheConnectionUsable)
{
    db.exec(QStringLiteral("create table k(x int)"));
    RecordingWaiter w;
    w.cancelAfterMs = 200;
    db.waiter = [&](RunningStatement& st) { w(db, st); };
    // The same 30 s sleep runs as a single statement, in a batch between two inserts, and in a
    // script between two inserts. The waiter cancels each after 200 ms. The error must be
    // StatementCancelled, not DbError. The guard rolls back row 1 and any row inserted before the
    // sleep, so k stays empty after every case.
    const std::function<void()> longRuns[] = {
        [&] { db.exec(QStringLiteral("select pg_sleep(30)")); },
        [&] {
            db.runBatch({{QStringLiteral("insert into k values (?)"), {2}},
                         {QStringLiteral("select pg_sleep(30)"), {}},
                         {QStringLiteral("insert into k values (?)"), {3}}});
        },
        [&] { db.script(QStringLiteral("insert into k values (4); select pg_sleep(30); insert into k values (5);")); },
    };
    for (size_t i = 0; i < std::size(longRuns); ++i) {
        QElapsedTimer t;
        t.start();
        bool cancelled = false;
        {
            Transaction tx(db);
            db.exec(QStringLiteral("insert into k values (1)"));
            try {
                longRuns[i]();
                tx.commit();
            } catch (const StatementCancelled&) {
                cancelled = true;
            } catch (const DbError& e) {
                ADD_FAILURE() << "case " << i << ": a cancel is not a server error: " << e.message().toStdString();
            }
        }
        EXPECT_TRUE(cancelled) << "case " << i;
        EXPECT_LT(t.elapsed(), 10000) << "case " << i; // nowhere near the 30 s of the statement
        EXPECT_FALSE(db.inTransaction());
        EXPECT_FALSE(db.executing());
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from k")).toInt(), 0) << "case " << i;
    }
    // One handover per long run, even though the batch and the script each hold several
    // statements.
    EXPECT_EQ(w.calls, 3);
    // The same statement cut short by the server's own limit stays a server error.
    db.exec(QStringLiteral("set statement_timeout = 200"));
    try {
        db.exec(QStringLiteral("select pg_sleep(30)"));
        ADD_FAILURE() << "the statement timeout did not end the statement";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("57014"));
    }
    db.exec(QStringLiteral("reset statement_timeout"));
    EXPECT_EQ(scalar(QStringLiteral("select 1")).toInt(), 1);
}

TEST_F(DbTest, NothingElseRunsOnTheConnectionWhileAStatementDoes)
{
    bool refused = false;
    // With no grace period, every statement reaches the waiter at once.
    db.waitGraceMs = 0;
    db.waiter = [&](RunningStatement&) {
        // What the windows might start while the busy indicator shows.
        try {
            // Another statement started from inside the waiter is refused with Refusal and the
            // busy message. The outer statement still completes, and afterwards the connection
            // takes statements again.
            db.exec(QStringLiteral("select 1"));
        } catch (const Refusal& e) {
            refused = e.message() == QStringLiteral("正在执行数据库操作，请稍候再试..");
        }
    };
    EXPECT_EQ(db.scalar(QStringLiteral("select 2 from pg_sleep(0.2)")).toInt(), 2);
    EXPECT_TRUE(refused);
    EXPECT_EQ(db.scalar(QStringLiteral("select 3")).toInt(), 3);
}
