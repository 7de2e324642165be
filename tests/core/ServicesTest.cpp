/*
 * Tests the session services windows rely on: input checks that stop a command with a message, the
 * repeat-query guard, server-stamped event logging, the error path of RaiseSysError, ShowMsgForm
 * and runCommand, transaction helpers, and the rule that nothing is shown while a transaction
 * holds locks. Each test works on a SessionTest session whose prompter records what would have
 * been shown and can be given answers. A check stops a command by throwing Abort; runCommand is
 * the outer handler that turns each kind of failure into a message, a log row, a rollback or a
 * close through UiHooks.
 */
#include "core/Errors.h"
#include "core/Services.h"
#include "support/TestDb.h"

using namespace kv;

namespace {

class ServicesTest : public kvtest::SessionTest {
protected:
    // Runs fn, which must stop the command, and returns the last text shown.
    template <typename F>
    QString refusal(F fn)
    {
        // Cleared first so lastText belongs to this call only.
        prompter.clear();
        EXPECT_THROW(fn(), Abort);
        return prompter.lastText();
    }
    // Counts log rows by event code.
    int events(const QString& evt) { return scalar(QStringLiteral("select count(*) from Sys_EventLog where EvtCode = ?"), {evt}).toInt(); }

    // Records what the windows were asked to do.
    struct Hooks : UiHooks {
        // Counts the close and stop-timer requests; the fixed texts below appear as the window,
        // control and menu node in the unexpected-error report.
        int closed = 0, stopped = 0;
        void closeMainWindow() override { ++closed; }
        void stopTimers() override { ++stopped; }
        QString activeWindowCaption() const override { return QStringLiteral("客户订单"); }
        QString focusedControlName() const override { return QStringLiteral("BaseQryGrid"); }
        QString selectedTreeNodeText() const override { return QStringLiteral("销售"); }
    } hooks;
};

} // namespace

TEST_F(ServicesTest, CheckIntRange)
{
    struct Case {
        int min, max;
        bool required, check;
        const char* entry;
        const char* message; // empty: passes
    } cases[] = {
        {300, 5000, false, false, "", ""},   // empty, not required: passes
        {300, 5000, false, false, "0", ""},  // check flag from the value: 0 is not checked
        {300, 5000, false, true, "299", "数据查询间隔时间必须在300~5000之间"},
        {300, 5000, false, true, "5001", "数据查询间隔时间必须在300~5000之间"},
        {300, 5000, false, true, "5000", ""},
        {1, 10, true, true, "", "数据查询间隔时间必须输入"},
        {1, 10, true, true, "  ", "数据查询间隔时间必须输入"},
        {1, 10, false, true, "abc", "数据查询间隔时间必须在1~10之间"}, // not a number counts as 0
    };
    // A message that starts with a zero byte marks a case that must pass.
    for (const auto& c : cases) {
        int pageSelected = 0;
        // The page-select callback must run exactly once when the value is refused and never when
        // it passes.
        auto run = [&] {
            CheckIntRange(*session, c.min, c.max, QStringLiteral("数据查询间隔时间"), c.required, [&] { ++pageSelected; }, c.check,
                          QString::fromUtf8(c.entry));
        };
        // Bounds are inclusive: 5000 passes, 5001 and 299 are refused. Blanks count as empty when
        // the field is required, and text that is not a number is read as 0, below a minimum of 1.
        if (*c.message == 0) {
            EXPECT_NO_THROW(run()) << c.entry;
            EXPECT_EQ(pageSelected, 0);
        } else {
            EXPECT_EQ(refusal(run), QString::fromUtf8(c.message)) << c.entry;
            EXPECT_EQ(pageSelected, 1);
        }
    }
}

TEST_F(ServicesTest, CheckInputDateBounds)
{
    // The earliest value allowed is 1763-01-01 00:00:00; one second earlier is refused.
    EXPECT_NO_THROW(CheckInputDate(*session, QDateTime(QDate(1763, 1, 1), QTime(0, 0))));
    EXPECT_EQ(refusal([&] { CheckInputDate(*session, QDateTime(QDate(1762, 12, 31), QTime(23, 59, 59))); }),
              QStringLiteral("错误，日期时间1762-12-31 23:59:59早于系统允许输入的最小日期时间1763-01-01 00:00:00"));
    // 9990-12-31 00:00 passes and 9991-01-01 is refused, with the message giving the limit as
    // 9990-12-31 00:00:00.
    EXPECT_NO_THROW(CheckInputDate(*session, QDateTime(QDate(9990, 12, 31), QTime(0, 0))));
    EXPECT_EQ(refusal([&] { CheckInputDate(*session, QDateTime(QDate(9991, 1, 1), QTime(0, 0))); }),
              QStringLiteral("错误，日期时间9991-01-01 00:00:00晚于系统允许输入的最大日期时间9990-12-31 00:00:00"));
}

TEST_F(ServicesTest, CheckMaxRows)
{
    DataSet ds;
    ds.addField(QStringLiteral("x"), 1);
    ds.createDataSet();
    ds.appendRecord({1});
    ds.appendRecord({2});
    // A limit of 0 means no limit. With two rows a limit of 2 is already refused, so only 3 or
    // more passes.
    EXPECT_NO_THROW(CheckMaxRows(*session, ds, 0, QStringLiteral("明细")));
    EXPECT_NO_THROW(CheckMaxRows(*session, ds, 3, QStringLiteral("明细")));
    EXPECT_EQ(refusal([&] { CheckMaxRows(*session, ds, 2, QStringLiteral("明细")); }), QStringLiteral("错误,明细最多不可超过2行"));
}

TEST_F(ServicesTest, RepeatedQueriesWarnThenAsk)
{
    // The interval is kept as a fraction of a day: 1000 / 86,400,000 ms per day is one second.
    session->settings.qryInterval = 1000 / 86400000.0;
    session->settings.qryRepeatCount = 3;
    session->settings.ShowMsgToUser = true;
    session->settings.LogErrorEvent = true;
    RepeatQueryState st;
    // Before each check except the first, lastRun is moved msAgo back, then stamped with now as a
    // window would after its query.
    auto runQuery = [&](int msAgo) {
        if (st.lastRun.isValid())
            st.lastRun = QDateTime::currentDateTime().addMSecs(-msAgo);
        CheckRepeatQuery(*session, 300110, st, true, QStringLiteral("文件列表窗口"));
        st.lastRun = QDateTime::currentDateTime();
    };
    const QString warning = QStringLiteral("请注意，请勿频繁执行重复操作..\r\n以免影响服务器响应速度..");
    runQuery(0);
    runQuery(200);
    EXPECT_TRUE(prompter.records().empty());
    // With a repeat count of 3, the third run inside one second warns and logs an Err row naming
    // the window.
    runQuery(200); // the third quick run warns and logs
    EXPECT_EQ(prompter.lastText(), warning);
    EXPECT_EQ(scalar(QStringLiteral("select CDesc from Sys_EventLog where EvtCode = 'Err'")).toString(),
              QStringLiteral("连续3次查询间隔时间不足(文件列表窗口)"));
    prompter.answer(Answer::No); // the fourth asks; No stops it
    // The fourth quick run asks; No ends the command with Abort.
    EXPECT_THROW(runQuery(200), Abort);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("你进行了多次重复操作，确实需要进行吗？"));
    prompter.answer(Answer::Yes);
    // Yes lets it go on, and the counter reaches 4.
    EXPECT_NO_THROW(runQuery(200));
    EXPECT_EQ(st.counter, 4);
    prompter.clear();
    // 2000 ms is past the one-second interval, so the count restarts at 1 with nothing shown.
    runQuery(2000); // two seconds later: a new count
    EXPECT_EQ(st.counter, 1);
    EXPECT_TRUE(prompter.records().empty());
    // Without the ask flag the fourth run only warns.
    for (int i = 0; i < 4; ++i)
        CheckRepeatQuery(*session, 0, st, false, QStringLiteral("文件编辑窗口"));
    EXPECT_EQ(prompter.lastText(), warning);
    // Module code 0 is not logged, so the Err count stays at the first row.
    EXPECT_EQ(events(QStringLiteral("Err")), 1); // no module code: not logged
    // Switched off when either setting is 0.
    session->settings.qryRepeatCount = 0;
    prompter.clear();
    for (int i = 0; i < 10; ++i)
        CheckRepeatQuery(*session, 1, st, true, QString());
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(ServicesTest, ReplaceSysLogMacros)
{
    session->SysLogUserCode = QStringLiteral("o'neil");
    session->SysLogGrpCode = QStringLiteral("Sales");
    // Macro names match in any case, and the values are quoted with inner single quotes doubled.
    EXPECT_EQ(ReplaceSysLogMacros(*session, QStringLiteral("where u=:SysLogUserCode and g=:syslogGRPcode or x=:SYSLOGUSERCODE")),
              QStringLiteral("where u='o''neil' and g='Sales' or x='o''neil'"));
}

TEST_F(ServicesTest, EventLogRowsAreCutAndStampedByTheServer)
{
    db.exec(QStringLiteral("set korvane.fake_now = '2026-05-01 12:00:00'"));
    // A 250-character description and a 40-character reference are cut to 200 and 30.
    WriteEventLog(*session, 300110, QStringLiteral("Chg"), 17, QString(250, QLatin1Char('d')), QString(40, QLatin1Char('r')));
    Result r = db.run(QStringLiteral("select * from Sys_EventLog"));
    ASSERT_EQ(r.rows(), 1);
    // The user code and PC name come from the session, and the stamp from the server's fake time.
    EXPECT_EQ(r.value(0, QStringLiteral("UserCode")).toString(), QStringLiteral("sys"));
    EXPECT_EQ(r.value(0, QStringLiteral("PCName")).toString(), QStringLiteral("test-pc"));
    EXPECT_EQ(r.value(0, QStringLiteral("ModCode")).toInt(), 300110);
    EXPECT_EQ(r.value(0, QStringLiteral("RefMid")).toInt(), 17);
    EXPECT_EQ(r.value(0, QStringLiteral("RefNo")).toString().size(), 30);
    EXPECT_EQ(r.value(0, QStringLiteral("CDesc")).toString().size(), 200);
    EXPECT_EQ(r.value(0, QStringLiteral("LogDateTime")).toDateTime(), QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
}

TEST_F(ServicesTest, OldEventsAreClearedOnlyWhenConfigured)
{
    db.exec(QStringLiteral("insert into Sys_EventLog(UserCode, LogDateTime, EvtCode) values "
                           "('a', '2026-01-01', 'x'), ('a', '2026-03-30', 'x'), ('a', '2026-04-01', 'x')"));
    db.exec(QStringLiteral("set korvane.fake_now = '2026-05-01 00:00:00'"));
    // 0 switches clearing off.
    session->settings.AutoClearEventDays = 0;
    EXPECT_EQ(ClearOldEvents(*session), 0);
    session->settings.AutoClearEventDays = 31;
    // 31 days before 2026-05-01 is 2026-03-31, so the rows of 01-01 and 03-30 go and 04-01 stays;
    // the count deleted is returned.
    EXPECT_EQ(ClearOldEvents(*session), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_EventLog")).toInt(), 1);
}

TEST_F(ServicesTest, RaiseSysErrorRollsBackLogsAndCloses)
{
    session->ui = &hooks;
    db.exec(QStringLiteral("create table w(x int)"));
    db.begin();
    db.exec(QStringLiteral("insert into w values (1)"));
    // Kind 1 is a design error: the open transaction is rolled back, the log row is written
    // outside it and kept, the message is shown and the main window is closed.
    EXPECT_THROW(RaiseSysError(*session, 100110, QStringLiteral("不正确地使用了公共编辑窗口...tag=0"), 1), Abort);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from w")).toInt(), 0); // the failed work is not kept
    Result r = db.run(QStringLiteral("select ModCode, RefNo, CDesc from Sys_EventLog where EvtCode = 'sys'"));
    ASSERT_EQ(r.rows(), 1);                                                // the log row is
    EXPECT_EQ(r.value(0, 0).toInt(), 100110);
    EXPECT_EQ(r.text(0, 1), QStringLiteral("设计错误"));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("设计错误，系统即将退出..请联系设计员...错误信息:\r\n不正确地使用了公共编辑窗口...tag=0"));
    EXPECT_EQ(hooks.closed, 1);

    // Kinds 0 and 9, and the diagnostic mode that lets sys carry on.
    session->diagnosticMode = true;
    EXPECT_THROW(RaiseSysError(*session, 0, QStringLiteral("m"), 0), Abort);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("系统错误..请联系管理员...错误信息:\r\nm"));
    EXPECT_EQ(hooks.closed, 1);
    session->SysLogUserCode = QStringLiteral("u01");
    // As u01, kind 9 closes the program again.
    EXPECT_THROW(RaiseSysError(*session, 0, QStringLiteral("m"), 9), Abort);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("未知错误，系统即将退出..请联系设计员...错误信息:\r\nm"));
    EXPECT_EQ(hooks.closed, 2);

    // Without a connection the error is shown but not logged.
    session->ConnectionAlive = false;
    // With ConnectionAlive false the message is shown but no row is written, so the three earlier
    // rows remain.
    EXPECT_THROW(RaiseSysError(*session, 0, QStringLiteral("gone"), 0), Abort);
    EXPECT_EQ(events(QStringLiteral("sys")), 3);
}

TEST_F(ServicesTest, ShowMsgForm)
{
    session->settings.sysMaxMsgStrListCount = 3;
    session->sysMsgStringList << QStringLiteral("行1") << QStringLiteral("行2");
    prompter.answer(Answer::Yes);
    // Type 0 with Yes goes on, and the list is emptied.
    EXPECT_NO_THROW(ShowMsgForm(*session, 0)); // a notice may be continued
    EXPECT_TRUE(session->sysMsgStringList.isEmpty());
    EXPECT_EQ(prompter.records().back().title, QStringLiteral("提示信息.."));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("行1\n行2"));

    session->sysMsgStringList << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("c");
    prompter.answer(Answer::Yes);
    // Type 1 always ends in Abort. Three lines at a limit of three already add the note about
    // lines that may not be shown.
    EXPECT_THROW(ShowMsgForm(*session, 1), Abort); // an error cannot be continued, whatever is pressed
    EXPECT_EQ(prompter.records().back().title, QStringLiteral("错误信息.."));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("a\nb\nc\n\n系统限制每次提示信息最多行数为3，部分信息可能未被显示.."));

    session->sysMsgStringList << QStringLiteral("x");
    prompter.answer(Answer::No);
    // No on a notice ends the command; the list is emptied even so, which is why the next call
    // finds it empty.
    EXPECT_THROW(ShowMsgForm(*session, 0), Abort); // stopped by the user

    session->diagnosticMode = true; // design errors do not close the program for sys here
    // An empty list and msgType 2 are design errors; in diagnostic mode they end the command
    // without closing.
    EXPECT_THROW(ShowMsgForm(*session, 0), Abort);
    EXPECT_TRUE(prompter.lastText().endsWith(QStringLiteral("错误的ShowMsgForm调用，sysMsgStringList为空...")));
    session->sysMsgStringList << QStringLiteral("x");
    EXPECT_THROW(ShowMsgForm(*session, 2), Abort);
    EXPECT_TRUE(prompter.lastText().endsWith(QStringLiteral("错误的ShowMsgForm调用，msgType值2")));
}

TEST_F(ServicesTest, RunCommandAndTheGlobalHandler)
{
    session->ui = &hooks;
    // Abort stops silently.
    runCommand(*session, [] { throw Abort{}; });
    EXPECT_TRUE(prompter.records().empty()); // the silent stop
    // A Refusal shows its text and leaves the program open.
    runCommand(*session, [] { throw Refusal(QStringLiteral("数量不可小于零")); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("数量不可小于零"));
    EXPECT_EQ(hooks.closed, 0);

    // The first unexpected error is reported in full, logged, and closes the program.
    runCommand(*session, [] { throw std::runtime_error("bad state"); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("未知错误，系统即将退出..请联系设计员...错误信息:\r\nbad state\r\n"
                                                  "当前窗口：客户订单\r\n当前控件：BaseQryGrid\r\n主菜单节点：销售"));
    EXPECT_EQ(hooks.closed, 1);
    EXPECT_FALSE(session->programReady);
    EXPECT_EQ(events(QStringLiteral("sys")), 1);
    // Later ones: a short message.
    runCommand(*session, [] { throw std::runtime_error("boom"); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("发生未知错误,系统需要退出：boom"));
    EXPECT_EQ(hooks.closed, 2);
}

TEST_F(ServicesTest, StatementsTheServerRefusesStopOnlyTheCommand)
{
    session->ui = &hooks;
    db.exec(QStringLiteral("create table r(x int primary key)"));
    db.exec(QStringLiteral("insert into r values (1)"));
    struct Case {
        const char* sql;
        const char* serverText; // part of the server's message
        const char* state;
    } cases[] = {
        {"select no_such_column from r", "no_such_column", "42703"},
        {"insert into r values (1)", "r_pkey", "23505"},
        {"select * from nowhere", "nowhere", "42P01"},
    };
    // Before and after the first unexpected error of the program: the same either way.
    for (bool ready : {true, false}) {
        // Run with programReady on and then off; each state is logged again, so the second pass
        // finds two rows per state.
        session->programReady = ready;
        for (const auto& c : cases) {
            const QString what = QString::fromUtf8(c.sql) + (ready ? QStringLiteral(" (first)") : QString());
            prompter.clear();
            bool reached = false;
            runCommand(*session, [&] {
                Transaction t(db);
                db.exec(QStringLiteral("insert into r values (2)"));
                db.exec(QString::fromUtf8(c.sql));
                reached = true;
                t.commit();
            });
            EXPECT_FALSE(reached) << what.toStdString(); // the command stops
            EXPECT_EQ(hooks.closed, 0) << what.toStdString(); // the program goes on
            ASSERT_EQ(prompter.records().size(), 1u) << what.toStdString();
            const QString shown = prompter.lastText();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("未知错误..请联系设计员...错误信息:\r\n"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.serverText))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("(") + QString::fromUtf8(c.state)
                                       + QStringLiteral(")\r\n当前窗口：客户订单\r\n当前控件：BaseQryGrid\r\n主菜单节点：销售")))
                << shown.toStdString();
            EXPECT_FALSE(db.inTransaction());
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from r")).toInt(), 1) << what.toStdString(); // nothing kept
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_EventLog where EvtCode = 'sys' and RefNo = '未知错误' "
                                            "and strpos(CDesc, ?) > 0"),
                             {QString::fromUtf8(c.state)})
                          .toInt(),
                      ready ? 1 : 2)
                << what.toStdString();
            // Unlike other unexpected errors, a server error leaves programReady as it was.
            EXPECT_EQ(session->programReady, ready); // the first unexpected error is still to come
        }
    }
    EXPECT_EQ(hooks.stopped, 0);
}

TEST_F(ServicesTest, ACancelledStatementStopsTheCommandSilently)
{
    session->ui = &hooks;
    db.exec(QStringLiteral("create table c(x int)"));
    // waiter is called while a statement runs; cancelling at once makes pg_sleep end with
    // StatementCancelled.
    db.waiter = [](RunningStatement& st) { st.cancel(); }; // the user cancels as soon as asked
    bool reached = false;
    runCommand(*session, [&] {
        // BaseTransaction 0 begins a transaction, so the insert is inside it.
        BaseTransaction(*session, 0);
        db.exec(QStringLiteral("insert into c values (1)"));
        db.exec(QStringLiteral("select pg_sleep(30)"));
        reached = true;
        WriteEventLog(*session, 300110, QStringLiteral("Chg"), 0, QStringLiteral("改了"));
        BaseTransaction(*session, 1);
    });
    // A cancel stops silently: no message, no close, the insert rolled back, and no log row, since
    // the WriteEventLog after it never ran.
    EXPECT_FALSE(reached);
    EXPECT_FALSE(db.inTransaction()); // rolled back by the command's end
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(hooks.closed, 0);
    EXPECT_TRUE(session->programReady);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from c")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_EventLog")).toInt(), 0);
    // The same when it reaches the global handler some other way.
    db.begin();
    db.exec(QStringLiteral("insert into c values (2)"));
    // handleGlobalError given the cancel directly also rolls back the open transaction without a
    // message.
    EXPECT_NO_THROW(handleGlobalError(*session, std::make_exception_ptr(StatementCancelled{})));
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from c")).toInt(), 0);
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(hooks.closed, 0);
}

TEST_F(ServicesTest, ConnectionLossIsReportedOnceAndCloses)
{
    session->ui = &hooks;
    auto other = connect();
    // A second connection ends this session's backend on the server.
    other->exec(QStringLiteral("select pg_terminate_backend(?)"), {db.backendPid()});
    runCommand(*session, [&] { db.exec(QStringLiteral("select 1")); });
    runCommand(*session, [&] { db.exec(QStringLiteral("select 2")); });
    // Only the first command reports the lost connection; it marks the connection dead, stops
    // timers and closes, and the second command shows nothing more.
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("请注意，当前服务器连接被中断(或强制注销登录)，系统将自动关闭..\r\n错误信息：")));
    EXPECT_FALSE(session->ConnectionAlive);
    EXPECT_EQ(hooks.stopped, 1);
    EXPECT_EQ(hooks.closed, 1);
}

TEST_F(ServicesTest, ServerTimeComesFromTheServer)
{
    db.exec(QStringLiteral("set korvane.fake_now = '2030-07-01 09:30:00'"));
    // Time and date come from the server's fake clock, not the local one.
    EXPECT_EQ(GetServerTime(*session), QDateTime(QDate(2030, 7, 1), QTime(9, 30)));
    EXPECT_EQ(GetServerDate(*session), QDate(2030, 7, 1));
}

TEST_F(ServicesTest, BaseTransactionBeginsOnlyWhenNoneIsOpen)
{
    db.exec(QStringLiteral("create table bt(x int)"));
    // 0 begins when none is open, 1 commits, 2 rolls back; each is ignored when no transaction is
    // in the needed state. Row 1 is committed and row 2 rolled back, leaving one row.
    BaseTransaction(*session, 0);
    db.exec(QStringLiteral("insert into bt values (1)"));
    BaseTransaction(*session, 0); // already open: nothing
    BaseTransaction(*session, 1);
    BaseTransaction(*session, 1); // none open: nothing
    BaseTransaction(*session, 0);
    db.exec(QStringLiteral("insert into bt values (2)"));
    BaseTransaction(*session, 2);
    BaseTransaction(*session, 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from bt")).toInt(), 1);
}

// Nobody waits on a person while a transaction holds locks.  A refusal inside a transaction is
// told after the transaction is rolled back: while the user reads it, another client takes the
// lock at once.  A message, question, list or dialog asked for inside one is refused, never shown.
TEST_F(ServicesTest, NothingIsShownWhileATransactionIsOpen)
{
    scalar(QStringLiteral("create table T_Lock (id int primary key)"));
    scalar(QStringLiteral("insert into T_Lock values (1)"));
    auto other = connect();
    // The second client asks for the row without waiting: whoever still holds it makes that fail.
    auto lockedByOther = [&] {
        try {
            Transaction tx(*other);
            // nowait makes the lock request fail at once if the row is held, so the answer
            // reflects that moment.
            other->exec(QStringLiteral("select id from T_Lock where id = 1 for update nowait"));
            return false;
        } catch (const DbError&) {
            return true;
        }
    };
    // A prompter that looks at the lock at the moment it shows something.
    struct Probe : ScriptedPrompter {
        std::function<bool()> locked;
        int shownLocked = 0;
        void showMessage(const QString& t, MsgKind k, const QString& title) override
        {
            // Counts each showing that happens while the row is still locked.
            shownLocked += locked();
            ScriptedPrompter::showMessage(t, k, title);
        }
        bool showMessageList(const QString& c, const QString& t, bool e, bool go) override
        {
            shownLocked += locked();
            return ScriptedPrompter::showMessageList(c, t, e, go);
        }
    } probe;
    probe.locked = lockedByOther;
    // The client session uses its own connection and the probe, apart from the fixture's session.
    auto conn = connect();
    Session client(*conn, probe);
    struct Case {
        const char* name;
        std::function<void()> inside;
        const char* shown;
    } cases[] = {
        {"refuse", [&] { refuse(client, QStringLiteral("库存不足")); }, "库存不足"},
        {"error list",
         [&] {
             client.sysMsgStringList << QStringLiteral("仓库没有足够的物料A");
             ShowMsgForm(client, 1);
         },
         "仓库没有足够的物料A"},
    };
    // Each case locks the row inside a transaction and then refuses or shows an error list; the
    // message must appear only after rollback, with the lock gone.
    for (const auto& c : cases) {
        runCommand(client, [&] {
            Transaction tx(*conn);
            conn->exec(QStringLiteral("select id from T_Lock where id = 1 for update"));
            c.inside();
        });
        EXPECT_FALSE(conn->inTransaction()) << c.name;
        EXPECT_EQ(probe.lastText(), QString::fromUtf8(c.shown)) << c.name;
    }
    EXPECT_EQ(probe.shownLocked, 0);
    // The error list is shown as a message list.
    EXPECT_EQ(probe.records().back().type, PromptRecord::MessageList);

    // Asking inside a transaction is a fault of the code that asks: refused as a design error.
    probe.clear();
    {
        // Calling question or message directly inside a transaction throws SysError; both texts
        // are recorded as refused, and nothing is shown.
        Transaction tx(*conn);
        EXPECT_THROW(probe.question(QStringLiteral("确实要继续吗？")), SysError);
        EXPECT_THROW(probe.message(QStringLiteral("提示")), SysError);
    }
    EXPECT_EQ(probe.refusedInTransaction(), QStringList({QStringLiteral("确实要继续吗？"), QStringLiteral("提示")}));
    EXPECT_TRUE(probe.records().empty());
}
