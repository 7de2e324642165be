// The logon dialog driven offscreen through every rule.
#include "core/Constants.h"
#include "core/Password.h"
#include "core/Schema.h"
#include "shell/Logon.h"
#include "shell/ui/LockForm.h"
#include "shell/ui/LogonForm.h"
#include "support/TestDb.h"

#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <thread>

using namespace kv;

namespace {

// Records what logon tells the UI hooks: status texts by panel number, the notice editor settings,
// and how many times loggedOn ran.
struct RecordingUi : UiHooks {
    QMap<int, QString> status;
    // -1 means setNoticeEditor was never called.
    int noticeMax = -1;
    bool noticeAllowed = false;
    int loggedOnCalls = 0;
    void setStatusText(int panel, const QString& text) override { status[panel] = text; }
    void setNoticeEditor(bool can, int maxLen) override
    {
        noticeAllowed = can;
        noticeMax = maxLen;
    }
    void loggedOn() override { ++loggedOnCalls; }
};

class LogonTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The session is built as start-up builds it, and setCurrent makes it the process-wide
        // current session.
        session = std::make_unique<Session>(db, prompter);
        Session::setCurrent(session.get());
        session->ui = &ui;
        session->readIdentity();
        session->userConfig = readUserConfig(userConfigPath(), nullptr);
        // The version is read from the database itself, so the version tests can change it through
        // sys_Coinfo together with this field.
        session->DatabaseVersion = db.scalar(QStringLiteral("select Version from sys_Coinfo")).toDouble();
        db.exec(QStringLiteral("insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组'), ('Idle', '闲置组')"));
        // Sales gets one module grant and Idle none, so a user of Idle has no rights at all.
        db.exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs) values ('Sales', 100110, true)"));
    }
    void TearDown() override
    {
        // The session is built on db, so it is destroyed before the base TearDown closes the
        // connection.
        session.reset();
        DbTest::TearDown();
    }

    void addUser(const QString& code, const QString& name, const QString& grp, const QString& password, bool locked = false)
    {
        // Passwords are stored as hashPassword of the password and the user code, the form logon
        // compares against.
        db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode, Password, IsLocked) values (?, ?, ?, ?, ?)"),
                {code, name, grp, hashPassword(password, code), locked});
    }
    // A logon dialog as the start-up creates it.
    std::unique_ptr<TfrmLogon> dialog()
    {
        auto d = std::make_unique<TfrmLogon>(*session);
        // EXPECT rather than ASSERT, so a test can still inspect a dialog that is not ready.
        EXPECT_TRUE(d->ready());
        return d;
    }
    // Types code and password and presses "确定"; returns the last text shown.
    QString logonAs(TfrmLogon& d, const QString& code, const QString& password)
    {
        prompter.clear();
        d.userCodeBox()->setText(code);
        d.passwordBox()->setText(password);
        d.LogonClick();
        // Empty means logon showed nothing, as with a successful sys logon that has no notice.
        return prompter.records().empty() ? QString() : prompter.lastText();
    }
    int count(const QString& sql, const QVariantList& params = {}) { return scalar(sql, params).toInt(); }

    ScriptedPrompter prompter;
    RecordingUi ui;
    std::unique_ptr<Session> session;
};

} // namespace

// Creating the dialog removes online rows that do not match a live server session by process id
// and start time. The 'old' row goes too: it has this session's pid, but a different start time
// means a different session. Lock rows of dead sessions are removed as well.
TEST_F(LogonTest, CreationSweepsDeadSessionsAndOffersTheDefaultPassword)
{
    // A crashed client's rows, and a row of a process id this session now has.
    db.exec(QStringLiteral("insert into sys_onlineuser(Spid, UserCode, appStartTime) values (1, 'ghost', now() - interval '1 day'), "
                           "(?, 'old', now() - interval '1 hour')"),
            {session->SessionSpid.toInt()});
    db.exec(QStringLiteral("insert into Sys_ModLocks(Spid, LockType, appStartTime) values (1, 10, now())"));
    db.exec(QStringLiteral("insert into Sys_docLocks(Spid, appStartTime, ModCode, DocId, LockType) values (2, now(), 1, 1, 1)"));
    auto other = connect();
    other->exec(QStringLiteral("insert into sys_onlineuser(Spid, UserCode, appStartTime) values (pg_backend_pid(), 'alive', ")
                + Session::appStartTimeSql() + QStringLiteral(")"));

    auto d = dialog();
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_onlineuser")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select UserCode::text from sys_onlineuser")).toString(), QStringLiteral("alive"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from Sys_ModLocks")) + count(QStringLiteral("select count(*) from Sys_docLocks")), 0);

    EXPECT_EQ(d->windowTitle(), QStringLiteral("系统登录"));
    EXPECT_EQ(d->companyLabel()->text(), QStringLiteral("我的公司"));
    // The labels come from the seeded settings and the program's version.
    EXPECT_EQ(d->versionLabel()->text(), QStringLiteral("V5.56"));
    EXPECT_EQ(d->userCodeBox()->text(), QStringLiteral("sys"));
    EXPECT_EQ(d->passwordBox()->text(), QStringLiteral("946"));
    EXPECT_EQ(d->passwordBox()->toolTip(), QStringLiteral("内置用户sys默认密码946"));
    EXPECT_EQ(d->passwordBox()->echoMode(), QLineEdit::Password);
    // The default password is shown masked, with a tooltip naming it, and remembering the user
    // code starts on.
    EXPECT_TRUE(d->saveUserCodeBox()->isChecked());
}

// The default password is offered only while sys's stored hash still matches it and the remembered
// code is sys.
TEST_F(LogonTest, TheDefaultPasswordIsOfferedOnlyWhileItIsSysPassword)
{
    db.exec(QStringLiteral("update sys_User set Password = ? where UserCode = 'sys'"), {hashPassword(QStringLiteral("s3cret"), QStringLiteral("sys"))});
    auto d = dialog();
    EXPECT_EQ(d->userCodeBox()->text(), QStringLiteral("sys"));
    EXPECT_TRUE(d->passwordBox()->text().isEmpty());
    EXPECT_TRUE(d->passwordBox()->toolTip().isEmpty());
    // A remembered code other than sys: no password offered either.
    session->userConfig.savedUserCode = QStringLiteral("u01");
    auto d2 = dialog();
    EXPECT_EQ(d2->userCodeBox()->text(), QStringLiteral("u01"));
    EXPECT_TRUE(d2->passwordBox()->text().isEmpty());
}

// Without the unique index a second sys_Coinfo row can exist; the dialog then stays not ready and
// reports that the company count is not one.
TEST_F(LogonTest, SettingsThatCannotBeLoadedLeaveTheDialogNotReady)
{
    // A database from before the one-row rule, which still has a second row.
    db.exec(QStringLiteral("drop index sys_Coinfo_OneRow"));
    db.exec(QStringLiteral("insert into sys_Coinfo(CoCode, CDesc) values ('X', '第二')"));
    TfrmLogon d(*session);
    EXPECT_FALSE(d.ready());
    EXPECT_EQ(prompter.lastText(), QStringLiteral("系统授权公司信息无效(公司数不为一)，请联络软件设计员.."));
}

// Each refusal leaves LoggedOn false, keeps the dialog open (terminate() false), moves focus to
// the box to correct where there is one, and adds no online row. The blank-code check comes before
// the password check. Passwords are case-sensitive (PW1 fails), while codes are not (see U01
// below). A locked user and a user without grants are refused only after the password matched.
TEST_F(LogonTest, RefusalsKeepTheDialogOpen)
{
    addUser(QStringLiteral("u01"), QStringLiteral("张三"), QStringLiteral("Sales"), QStringLiteral("pw1"));
    addUser(QStringLiteral("u02"), QStringLiteral("李四"), QStringLiteral("Sales"), QStringLiteral("pw2"), true);
    addUser(QStringLiteral("u03"), QStringLiteral("王五"), QStringLiteral("Idle"), QStringLiteral("pw3"));
    auto d = dialog();
    struct Case {
        const char* code;
        const char* password;
        const char* message;
        QWidget* focus;
    } cases[] = {
        {"  ", "x", "请输入用户代码..", d->userCodeBox()},
        {"u01", " ", "请输入密码..", d->passwordBox()},
        {"nobody", "x", "用户名无效...", d->userCodeBox()},
        {"u01", "wrong", "密码无效...", d->passwordBox()},
        {"u01", "PW1", "密码无效...", d->passwordBox()},
        {"u02", "pw2", "用户已被禁用...", nullptr},
        {"u03", "pw3", "你没有获得任何模块的有效授权...", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logonAs(*d, QString::fromUtf8(c.code), QString::fromUtf8(c.password)), QString::fromUtf8(c.message)) << c.code;
        EXPECT_FALSE(session->LoggedOn);
        EXPECT_FALSE(d->terminate());
        if (c.focus) {
            EXPECT_EQ(d->focusWidget(), c.focus) << c.code;
        }
    }
    // No refusal leaves a row behind in sys_onlineuser.
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_onlineuser")), 0);
}

TEST_F(LogonTest, ASuccessfulLogonFixesTheSession)
{
    addUser(QStringLiteral("u01"), QStringLiteral("张三"), QStringLiteral("Sales"), QStringLiteral("pw1"));
    // u01 may neither post notices nor see online users; both flags are read into the session
    // below.
    db.exec(QStringLiteral("update sys_User set canNotice = false, canSeeOnlineUser = false where UserCode = 'u01'"));
    db.exec(QStringLiteral("update sys_Coinfo set Notice = '今天盘点', sysMaxUserNoticeLen = 80, AutoClearEventDays = 30, "
                           "sysAutoClearNoticeDays = 3, ShowUserCodeInDocInfo = true"));
    db.exec(QStringLiteral("insert into sys_UserProfile(UserCode, RefreshMinutes, RefreshNoticeSeconds) values ('u01', 5, 30)"));
    // The server clock is pinned so that housekeeping and period choice give fixed results: event
    // rows older than AutoClearEventDays (30) and notices older than sysAutoClearNoticeDays (3)
    // are deleted at logon. That leaves the recent event row and the notice one day old.
    db.exec(QStringLiteral("set korvane.fake_now = '2026-06-15 09:00:00'"));
    db.exec(QStringLiteral("insert into Sys_EventLog(UserCode, LogDateTime, EvtCode) values ('x', '2026-04-01', 'x'), ('x', '2026-06-01', 'x')"));
    db.exec(QStringLiteral("insert into sys_UserNotice(NoticeDate, UserCode, TextMsg) values ('2026-06-11', 'x', 'old'), ('2026-06-14', 'x', 'new')"));
    // The period with InvStatus 1 is chosen over the one with 3; for fixed assets FaStatus 1 is
    // chosen over 4.
    db.exec(QStringLiteral("insert into Inv_Session(CDesc, OpenDate, InvStatus) values ('2026第5期', '2026-05-01', 3), ('2026第6期', '2026-06-01', 1)"));
    db.exec(QStringLiteral("insert into Fa_Session(Memo, Date0, FaStatus) values ('2026/06', '2026-06-01', 1), ('2026/07', '2026-07-01', 4)"));

    auto d = dialog();
    // A successful logon shows the company notice under a heading; the code typed as 'U01' is
    // accepted.
    EXPECT_EQ(logonAs(*d, QStringLiteral("U01"), QStringLiteral("pw1")), QStringLiteral("登录信息:\r\n今天盘点"));
    ASSERT_TRUE(session->LoggedOn);
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(ui.loggedOnCalls, 1);
    Session& s = *session;
    EXPECT_EQ(s.SysLogUserCode, QStringLiteral("u01")); // as stored, whatever was typed
    EXPECT_EQ(s.SysLogUserName, QStringLiteral("张三"));
    EXPECT_EQ(s.SysLogGrpCode, QStringLiteral("Sales"));
    // The plain password is kept in the session; the lock screen compares against it, as
    // LockScreen shows.
    EXPECT_EQ(s.SysLogPassword, QStringLiteral("pw1"));
    EXPECT_FALSE(s.IsAdminGroup);
    EXPECT_FALSE(s.canNotice);
    EXPECT_FALSE(s.canSeeOnlineUser);
    EXPECT_TRUE(s.canCopyGridData);
    // ShowUserCodeInDocInfo is on, so documents show the user code.
    EXPECT_EQ(s.DocInfoUserText, QStringLiteral("u01"));
    EXPECT_TRUE(s.AuthModFilter.contains(QStringLiteral("UserGrp='Sales'")));
    // The location list query is built by appending the location fragment after locCode.
    EXPECT_EQ(s.UserLocListSQL, QStringLiteral("SELECT Sid,LocCode as Code,CDesc as Name FROM Mf_Loc WHERE locCode") + s.AuthLocFilter
                                    + QStringLiteral(" ORDER BY locCode"));
    // RefreshMinutes 5 is stored as 300 seconds, while RefreshNoticeSeconds is taken as it is.
    EXPECT_EQ(s.WorkbenchRefreshSeconds, 300);
    EXPECT_EQ(s.NoticeRefreshSeconds, 30);
    EXPECT_EQ(s.InvSessionName, QStringLiteral("2026第6期"));
    EXPECT_EQ(s.InvOpenDate, QDate(2026, 6, 1));
    EXPECT_EQ(s.FaSessionMemo, QStringLiteral("2026/06"));
    // Panel 2 holds the inventory period with its open date, panel 1 the finance period, and panel
    // 3 the user code with the name.
    EXPECT_EQ(ui.status[2], QStringLiteral("库存交易期2026第6期(2026-06-01)"));
    EXPECT_EQ(ui.status[1], QStringLiteral("财务核算期2026/06"));
    EXPECT_EQ(ui.status[3], QStringLiteral("u01(张三)"));
    // canNotice false disables the notice editor, and its maximum length comes from
    // sysMaxUserNoticeLen.
    EXPECT_FALSE(ui.noticeAllowed);
    EXPECT_EQ(ui.noticeMax, 80);
    // Housekeeping.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Sys_EventLog where EvtCode = 'x'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_UserNotice")), 1);
    // The online row is tied to this server session; the event log has the logon.
    Result online = db.run(QStringLiteral("select Spid, UserCode::text, UserName, Version, InvSid, InvStatus, FaStatus, PCName from sys_onlineuser A "
                                          "where exists (select 1 from pg_stat_activity B where B.pid = A.Spid and B.backend_start = A.appStartTime)"));
    ASSERT_EQ(online.rows(), 1);
    EXPECT_EQ(online.value(0, 0).toInt(), db.backendPid());
    // The version is stored as text and InvStatus is that of the chosen period; the computer name
    // is filled in.
    EXPECT_EQ(online.text(0, 3), QStringLiteral("5.56"));
    EXPECT_EQ(online.value(0, 5).toInt(), 1);
    EXPECT_FALSE(online.text(0, 7).isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("select CDesc from Sys_EventLog where EvtCode = 'login' and UserCode = 'u01'")).toString(),
              QStringLiteral("Version 5.56"));
    // The lists of the data module are open.
    EXPECT_GT(s.DocStatusList.recordCount(), 0);
    EXPECT_GT(s.qryDocActionDataSet.recordCount(), 0);
    // The user file remembers the code.
    QFile cfg(userConfigPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    // The user file holds only the remembered code, one 'key:=value' line.
    EXPECT_EQ(cfg.readAll(), QByteArray("UserCode:=u01\n"));
}

// With saving switched off, the file records SaveUserCode:=0 instead of a code. sys is in the
// administrators' group, so the module filter is the single space. With no period rows,
// placeholder names and fixed sentinel dates are used.
TEST_F(LogonTest, NoPeriodsAndAForgottenUserCode)
{
    auto d = dialog();
    d->saveUserCodeBox()->click(); // off at once
    EXPECT_FALSE(session->userConfig.saveUserCode);
    // No message at all: the seeded database has no notice and nothing else to report.
    EXPECT_EQ(logonAs(*d, QStringLiteral("sys"), QStringLiteral("946")), QString());
    ASSERT_TRUE(session->LoggedOn);
    EXPECT_TRUE(session->IsAdminGroup);
    EXPECT_EQ(session->AuthModFilter, QStringLiteral(" "));
    EXPECT_EQ(session->InvSessionName, QStringLiteral("无库存交易期"));
    EXPECT_EQ(session->InvOpenDate, QDate(1763, 1, 1));
    EXPECT_EQ(session->FaDate0, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(ui.status[2], QStringLiteral("无库存交易期"));
    EXPECT_EQ(ui.status[1], QStringLiteral("无财务核算期"));
    QFile cfg(userConfigPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_EQ(cfg.readAll(), QByteArray("SaveUserCode:=0\n"));
}

// Server 10:00:30 against local 10:06:00 is only 5.5 minutes apart yet refused, while 09:55:59 is
// 4.5 minutes apart and admitted. The check compares whole-minute values (10:00 to 10:06 is 6 > 5;
// 9:55 to 10:00 is 5), not elapsed seconds.
TEST_F(LogonTest, ClockDifference)
{
    db.exec(QStringLiteral("update sys_Coinfo set AllowMaxDifMin = 5"));
    db.exec(QStringLiteral("set korvane.fake_now = '2026-06-15 10:00:30'"));
    auto d = dialog();
    QDateTime local;
    // localNow replaces this computer's clock for the session, so the test sets the exact local
    // instant.
    session->clock.localNow = [&] { return local; };
    local = QDateTime(QDate(2026, 6, 15), QTime(10, 6, 0)); // six minute boundaries
    EXPECT_EQ(logonAs(*d, QStringLiteral("sys"), QStringLiteral("946")),
              QStringLiteral("请注意，你的电脑时间和服务器相差超过5分钟，系统无法登录.."));
    local = QDateTime(QDate(2026, 6, 15), QTime(9, 55, 59)); // exactly five
    logonAs(*d, QStringLiteral("sys"), QStringLiteral("946"));
    EXPECT_TRUE(session->LoggedOn);
}

// pinTimeZone gives the database a zone of UTC+8 while the local times below are in UTC. The two
// clocks are compared as instants, so the outcome matches ClockDifference.
TEST_F(LogonTest, ClockDifferenceOfAComputerInAnotherZone)
{
    // The database keeps Shanghai's zone, this computer's clock runs in UTC: the server's
    // 18:00:30 is this computer's 10:00:30.
    schema::pinTimeZone(db, QStringLiteral("Asia/Shanghai"));
    db.exec(QStringLiteral("update sys_Coinfo set AllowMaxDifMin = 5"));
    db.exec(QStringLiteral("set korvane.fake_now = '2026-06-15 18:00:30'"));
    auto d = dialog();
    QDateTime local;
    session->clock.localNow = [&] { return local; };
    local = QDateTime(QDate(2026, 6, 15), QTime(10, 6, 0), Qt::UTC); // six minute boundaries
    EXPECT_EQ(logonAs(*d, QStringLiteral("sys"), QStringLiteral("946")),
              QStringLiteral("请注意，你的电脑时间和服务器相差超过5分钟，系统无法登录.."));
    local = QDateTime(QDate(2026, 6, 15), QTime(9, 55, 59), Qt::UTC); // exactly five
    logonAs(*d, QStringLiteral("sys"), QStringLiteral("946"));
    EXPECT_TRUE(session->LoggedOn);
}

TEST_F(LogonTest, AdministratorsOnlyEndsTheProgramForOthers)
{
    addUser(QStringLiteral("u01"), QStringLiteral("张三"), QStringLiteral("Sales"), QStringLiteral("pw1"));
    // logPermission 1 lets only administrators log on.
    db.exec(QStringLiteral("update sys_Coinfo set logPermission = 1"));
    auto d = dialog();
    EXPECT_EQ(logonAs(*d, QStringLiteral("u01"), QStringLiteral("pw1")), QStringLiteral("系统设置为仅管理员可以登录..你现在无法登录.."));
    // For anyone else the dialog asks the program to end (terminate() true) and rejects itself.
    EXPECT_TRUE(d->terminate());
    EXPECT_FALSE(session->LoggedOn);
    EXPECT_EQ(d->result(), int(QDialog::Rejected));
}

// With a limit of one session per user, a second logon of u01 is refused while the first client's
// server session lives. prepareLogon and logon are the steps the dialog runs, called here without
// a dialog.
TEST_F(LogonTest, SimultaneousSessionsOfOneUser)
{
    addUser(QStringLiteral("u01"), QStringLiteral("张三"), QStringLiteral("Sales"), QStringLiteral("pw1"));
    db.exec(QStringLiteral("update sys_Coinfo set SameUserLogMaxCount = 1"));
    // The first client logs on, on its own connection.
    auto firstDb = connect();
    ScriptedPrompter firstPrompter;
    Session first(*firstDb, firstPrompter);
    first.readIdentity();
    first.DatabaseVersion = ProgramVersion;
    kvtest::TempDir dir;
    first.userConfig.path = dir.file(QStringLiteral("x.cfg"));
    ASSERT_TRUE(prepareLogon(first));
    ASSERT_EQ(logon(first, QStringLiteral("u01"), QStringLiteral("pw1")).outcome, LogonResult::LoggedOn);

    auto d = dialog();
    EXPECT_EQ(logonAs(*d, QStringLiteral("u01"), QStringLiteral("pw1")),
              QStringLiteral("系统设置同一用户同时登录的最大次数为1,当前已超出限制，你现在无法登录..."));
    EXPECT_FALSE(session->LoggedOn);
    // The first client's session ends (a crash or a forced log-off): the second is admitted.
    killBackend(firstDb->backendPid());
    logonAs(*d, QStringLiteral("u01"), QStringLiteral("pw1"));
    EXPECT_TRUE(session->LoggedOn);
}

TEST_F(LogonTest, TwoLogonsOfOneUserAtTheSameMomentUnderALimitOfOne)
{
    addUser(QStringLiteral("u01"), QStringLiteral("张三"), QStringLiteral("Sales"), QStringLiteral("pw1"));
    db.exec(QStringLiteral("update sys_Coinfo set SameUserLogMaxCount = 1"));
    struct Client {
        std::unique_ptr<Db> db;
        ScriptedPrompter prompter;
        std::unique_ptr<Session> session;
        kvtest::TempDir dir;
        LogonResult::Outcome outcome = LogonResult::Refused;
    };
    Client clients[2];
    for (Client& c : clients) {
        c.db = connect();
        c.session = std::make_unique<Session>(*c.db, c.prompter);
        c.session->readIdentity();
        c.session->DatabaseVersion = ProgramVersion;
        c.session->userConfig.path = c.dir.file(QStringLiteral("x.cfg"));
        ASSERT_TRUE(prepareLogon(*c.session));
    }
    // Both find no session of the user at the same moment: the registration of each waits
    // behind a lock this test holds until both are waiting.
    db.begin();
    db.exec(QStringLiteral("lock table sys_onlineuser in exclusive mode"));
    std::thread a([&] { clients[0].outcome = logon(*clients[0].session, QStringLiteral("u01"), QStringLiteral("pw1")).outcome; });
    std::thread b([&] { clients[1].outcome = logon(*clients[1].session, QStringLiteral("u01"), QStringLiteral("pw1")).outcome; });
    int waiting = 0;
    // Polls every 20 ms, up to 500 times (about ten seconds), until both client backends wait on a
    // lock.
    for (int i = 0; i < 500 && waiting < 2; ++i) {
        QThread::msleep(20);
        waiting = count(QStringLiteral("select count(*) from pg_stat_activity where pid in (?, ?) and wait_event_type = 'Lock'"),
                        {clients[0].db->backendPid(), clients[1].db->backendPid()});
    }
    EXPECT_EQ(waiting, 2);
    // Releasing the lock lets the two registrations go on one after the other, and the second then
    // sees the first.
    db.commit();
    a.join();
    b.join();
    // Each bool counts as 0 or 1, so the sum is the number of clients admitted.
    const int inside = (clients[0].outcome == LogonResult::LoggedOn) + (clients[1].outcome == LogonResult::LoggedOn);
    EXPECT_EQ(inside, 1);
    const Client& refused = clients[0].outcome == LogonResult::LoggedOn ? clients[1] : clients[0];
    EXPECT_EQ(refused.prompter.lastText(), QStringLiteral("系统设置同一用户同时登录的最大次数为1,当前已超出限制，你现在无法登录..."));
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_onlineuser where UserCode = 'u01'")), 1);
}

// A refusal after the session count must take its online row back; otherwise the retry would find
// that row and be refused as a second session. Once Idle has a grant the retry gets in, and with
// no inventory period InvSid is stored as 0.
TEST_F(LogonTest, ARefusalAfterTheSessionCountGivesThePlaceBack)
{
    addUser(QStringLiteral("u03"), QStringLiteral("王五"), QStringLiteral("Idle"), QStringLiteral("pw3"));
    db.exec(QStringLiteral("update sys_Coinfo set SameUserLogMaxCount = 1"));
    auto d = dialog();
    // No rights at all: refused after the count; the next try is not taken for a second session.
    EXPECT_EQ(logonAs(*d, QStringLiteral("u03"), QStringLiteral("pw3")), QStringLiteral("你没有获得任何模块的有效授权..."));
    EXPECT_EQ(count(QStringLiteral("select count(*) from sys_onlineuser")), 0);
    db.exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs) values ('Idle', 100110, true)"));
    logonAs(*d, QStringLiteral("u03"), QStringLiteral("pw3"));
    EXPECT_TRUE(session->LoggedOn);
    Result online = db.run(QStringLiteral("select InvSid, FaSid, LoginDateTime is not null from sys_onlineuser where UserCode = 'u03'"));
    ASSERT_EQ(online.rows(), 1);
    EXPECT_EQ(online.value(0, 0).toInt(), 0);
    EXPECT_TRUE(online.value(0, 2).toBool());
}

TEST_F(LogonTest, VersionsOfProgramAndDatabase)
{
    addUser(QStringLiteral("u01"), QStringLiteral("张三"), QStringLiteral("Sales"), QStringLiteral("pw1"));
    const QString newer = QStringLiteral("你当前使用的软件版本(5.56)低于服务器数据库版本(5.6)\r\n不允许登录..");
    // A program older than the database is refused outright, for sys as well. Versions are shown
    // without trailing zeros (5.6).
    db.exec(QStringLiteral("update sys_Coinfo set Version = 5.60"));
    session->DatabaseVersion = 5.60;
    auto d = dialog();
    EXPECT_EQ(logonAs(*d, QStringLiteral("sys"), QStringLiteral("946")), newer);
    EXPECT_FALSE(session->LoggedOn);

    db.exec(QStringLiteral("update sys_Coinfo set Version = 5.50"));
    session->DatabaseVersion = 5.50;
    const QString warning = QStringLiteral("警告!\r\n你使用的软件版本(5.56)高于数据库版本(5.5)\r\n登录可能造成未知错误..\r\n你要继续登录吗？");
    // The scripted answers are given to the questions in the order they are asked. Here sys
    // answers No to going on despite the warning.
    prompter.answer(Answer::No);
    EXPECT_EQ(logonAs(*d, QStringLiteral("sys"), QStringLiteral("946")), warning);
    EXPECT_FALSE(session->LoggedOn);
    // Users other than sys may not work on an older database.
    prompter.answer(Answer::Yes);
    // One Yes answers the warning; a user other than sys is then refused.
    EXPECT_EQ(logonAs(*d, QStringLiteral("u01"), QStringLiteral("pw1")),
              QStringLiteral("你当前使用的软件版本(5.56)高于服务器数据库版本(5.5)\r\n只允许内置管理员sys登录.."));
    // sys may decline the upgrade and work on.
    prompter.answer(Answer::Yes);
    prompter.answer(Answer::No);
    logonAs(*d, QStringLiteral("sys"), QStringLiteral("946"));
    EXPECT_TRUE(session->LoggedOn);
    // After Yes to the warning, No to the upgrade question lets sys log on with the database
    // version unchanged.
    EXPECT_TRUE(prompter.saw(QStringLiteral("你使用的软件版本(5.56)高于服务器数据库版本(5.5)\r\n你现在需要将数据库升级吗？\r\n"
                                            "请注意：升级数据库可能造成旧版本软件无法登录")));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select Version from sys_Coinfo")).toDouble(), 5.50);
}

TEST_F(LogonTest, SysOutsideTheAdministratorsMayNotUpgrade)
{
    // sys outside the administrators' group may not work on an older database either; the message
    // asks for an administrators' group user.
    db.exec(QStringLiteral("update sys_User set GrpCode = 'Sales' where UserCode = 'sys'"));
    db.exec(QStringLiteral("update sys_Coinfo set Version = 5.50"));
    session->DatabaseVersion = 5.50;
    auto d = dialog();
    prompter.answer(Answer::Yes);
    EXPECT_EQ(logonAs(*d, QStringLiteral("sys"), QStringLiteral("946")),
              QStringLiteral("你当前使用的软件版本(5.56)高于服务器数据库版本(5.5)\r\n只允许管理员组用户登录.."));
}

TEST_F(LogonTest, UpgradeOfAnOlderDatabase)
{
    db.exec(QStringLiteral("update sys_Coinfo set Version = 5.50"));
    session->DatabaseVersion = 5.50;
    auto d = dialog();
    // The answers are taken in order: the first goes on despite the warning, and the second
    // accepts the upgrade.
    prompter.answer(Answer::Yes); // go on despite the warning
    prompter.answer(Answer::Yes); // upgrade
    logonAs(*d, QStringLiteral("sys"), QStringLiteral("946"));
    EXPECT_TRUE(session->LoggedOn);
    EXPECT_TRUE(prompter.saw(QStringLiteral("数据库成功升级到新版本5.56")));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select Version from sys_Coinfo")).toDouble(), 5.56);
    EXPECT_DOUBLE_EQ(session->DatabaseVersion, 5.56);
    // The upgrade is logged under the event code 'other' with the old and new versions.
    EXPECT_EQ(scalar(QStringLiteral("select CDesc from Sys_EventLog where EvtCode = 'other'")).toString(),
              QStringLiteral("将服务器数据库版本(5.5)升级到新版本：Version 5.56"));
}

TEST_F(LogonTest, FailedFollowUpWorkIsReportedAndLogged)
{
    // A database older than the online-user capability: the column is not read, the right is
    // granted; the upgrade's follow-up statements for such old versions find tables missing.
    db.exec(QStringLiteral("update sys_User set canSeeOnlineUser = false"));
    // From 5.30 some follow-up statements fail. The version is still raised, and the failure is
    // shown and logged under 'err'.
    db.exec(QStringLiteral("update sys_Coinfo set Version = 5.30"));
    session->DatabaseVersion = 5.30;
    auto d = dialog();
    prompter.answer(Answer::Yes);
    prompter.answer(Answer::Yes);
    logonAs(*d, QStringLiteral("sys"), QStringLiteral("946"));
    EXPECT_TRUE(session->LoggedOn);
    // The column was set to false, yet the right is granted, because for a version this old it is
    // not read.
    EXPECT_TRUE(session->canSeeOnlineUser);
    bool reported = false;
    for (const auto& t : prompter.texts())
        reported = reported || t.startsWith(QStringLiteral("清注意，本次操作已升级数据库版本，但一些附加操作未能执行\r\n"
                                                           "可能造成一些模块的设定显示不正确，系统消息：\r\n"));
    EXPECT_TRUE(reported);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select Version from sys_Coinfo")).toDouble(), 5.56);
    EXPECT_TRUE(scalar(QStringLiteral("select CDesc from Sys_EventLog where EvtCode = 'err'"))
                    .toString()
                    .startsWith(QStringLiteral("将数据库版本(5.3)升级到新版本(5.56)后部分附加操作未能执行，系统消息：\r\n")));
}

TEST_F(LogonTest, AnUpgradeRaceLostBeforeItStarted)
{
    db.exec(QStringLiteral("update sys_Coinfo set Version = 5.50"));
    session->DatabaseVersion = 5.50;
    auto d = dialog();
    // Another administrator upgrades between this client's reading and its upgrade.
    auto other = connect();
    // This connection raises the version after the dialog read 5.50, so the upgrade finds it
    // already changed and refuses.
    other->exec(QStringLiteral("update sys_Coinfo set Version = 5.56"));
    prompter.answer(Answer::Yes);
    prompter.answer(Answer::Yes);
    EXPECT_EQ(logonAs(*d, QStringLiteral("sys"), QStringLiteral("946")), QStringLiteral("升级失败，数据库已被其他用户更新.."));
    EXPECT_FALSE(session->LoggedOn);
}

TEST_F(LogonTest, LockScreen)
{
    auto d = dialog();
    logonAs(*d, QStringLiteral("sys"), QStringLiteral("946"));
    ASSERT_TRUE(session->LoggedOn);
    // The password changes during the session: the lock screen still wants the one typed.
    db.exec(QStringLiteral("update sys_User set Password = ? where UserCode = 'sys'"), {hashPassword(QStringLiteral("new"), QStringLiteral("sys"))});
    // The lock screen checks the password typed at logon and kept in the session, not the stored
    // hash. The newly stored password is refused and the one typed at logon is accepted.
    TfrmLockSystem lock(*session);
    EXPECT_EQ(lock.windowTitle(), QStringLiteral("系统锁定中..."));
    lock.show();
    prompter.clear();
    lock.OkClick();
    EXPECT_EQ(prompter.lastText(), QStringLiteral("请输入密码.."));
    lock.passwordBox()->setText(QStringLiteral("new"));
    lock.OkClick();
    EXPECT_EQ(prompter.lastText(), QStringLiteral("密码错误.."));
    // Escape (reject) and close do not end a lock: a hint is shown, and the window stays visible
    // until the right password is given.
    lock.reject();
    EXPECT_EQ(prompter.lastText(), QStringLiteral("请输入密码解除锁定.."));
    EXPECT_FALSE(lock.close());
    EXPECT_TRUE(lock.isVisible());
    // The clear button empties the password box.
    lock.clearButton()->click();
    EXPECT_TRUE(lock.passwordBox()->text().isEmpty());
    lock.passwordBox()->setText(QStringLiteral("946"));
    lock.OkClick();
    EXPECT_EQ(lock.result(), int(QDialog::Accepted));
    EXPECT_FALSE(lock.isVisible());
}

TEST_F(LogonTest, EnterWalksThroughTheDialog)
{
    auto d = dialog();
    d->show();
    d->userCodeBox()->setFocus();
    // Enter in the code box moves focus to the password box, and from there to the OK button.
    QTest::keyClick(d->userCodeBox(), Qt::Key_Return);
    EXPECT_EQ(d->focusWidget(), d->passwordBox());
    EXPECT_FALSE(session->LoggedOn); // Enter in a box never presses a button
    QTest::keyClick(d->passwordBox(), Qt::Key_Return);
    EXPECT_EQ(d->focusWidget(), d->okButton());
    EXPECT_FALSE(session->LoggedOn);
    // Only when focus is on the OK button does Enter log on and accept the dialog.
    QTest::keyClick(d->okButton(), Qt::Key_Return);
    EXPECT_TRUE(session->LoggedOn);
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
}
