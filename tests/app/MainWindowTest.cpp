// The main window offscreen: navigation tree under rights, opening modules, workbench,
// notices between two clients, online users with forced log-off, timer and closing.
#include "core/Errors.h"
#include "core/Password.h"
#include "forms/ModuleKit.h"
#include "forms/DBGrid.h"
#include "shell/Logon.h"
#include "shell/MainLogic.h"
#include "shell/Startup.h"
#include "app/MainForm.h"
#include "support/TestDb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>

using namespace kv;

namespace {

// A list window with no behaviour of its own. SetUp registers it for module 300110, so opening
// that module from the tree has something to create.
class OrdersList : public TqryBaseForm {
public:
    OrdersList(Session& s, int code) : TqryBaseForm(s, code) {}
};

// The fixture holds a Sales group, four module rows with their rights, and user u01 with password
// "pw" in that group. Each test then logs on through logonAs before driving the window.
class MainWindowTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped test or a failed base setup leaves nothing further to prepare here.
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(QStringLiteral("insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组')"));
        // The order module and the purchase plan query of this test stand in for the catalogue's;
        // 300199 is a query the program has no window for.
        dropCatalogueModules({300110, 300120, 400430, 500120, 500130, 500140});
        db.exec(QStringLiteral("insert into sys_ModList(ModCode, CDesc, GrpCode, ModType, uModSn, TblName, KeyFldName, DocFldName) values "
                               "(300110, '客户订单', '3', false, 1, 'Sal_CusOrdMain', 'docNum', 'docNum'), "
                               "(300199, '订单查询', '3', true, 2, 'Sal_CusOrdMain', null, null), "
                               "(400430, '采购计划查询', '4', true, 1, 'Pln_JobMain', null, null), "
                               "(500120, '采购订单', '5', false, 1, 'Pln_JobMain', 'docNum', 'docNum')"));
        // Sales may open 300110, 300199 and 400430. Its row for 500120 has Acs false, which keeps
        // 采购管理 out of the tree until a test grants that right.
        db.exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Del) values ('Sales', 300110, true, true, true), "
                               "('Sales', 300199, true, false, false), ('Sales', 400430, true, false, false), ('Sales', 500120, false, false, false), "
                               "('Admins', 300110, true, true, true)"));
        // The password is hashed together with the user code, matching the "u01" and "pw" that
        // logonAs is given.
        db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode, Password, canSeeOnlineUser) values ('u01', '张三', 'Sales', ?, false)"),
                {hashPassword(QStringLiteral("pw"), QStringLiteral("u01"))});
        session = std::make_unique<Session>(db, prompter);
        Session::setCurrent(session.get());
        session->readIdentity();
        // Each test writes its user settings into its own temporary directory.
        session->userConfig.path = dir.file(QStringLiteral("korvane.cfg"));
        registerWindow<OrdersList>(300110);
    }
    void TearDown() override
    {
        // The window goes first, because its destructor still touches the session, which is reset
        // only afterwards. The registry entry is removed so the next test registers afresh.
        form.reset();
        for (int code : {300110})
            WindowRegistry::instance().remove(code);
        session.reset();
        DbTest::TearDown();
    }
    // The main window with the user logged on, as after the logon dialog.
    void logonAs(const QString& code, const QString& password)
    {
        // Building the window runs the start-up checks. prepareLogon and logon then do what the
        // logon dialog would, and loggedOn() enables the logged-on menu entries.
        form = std::make_unique<TMainForm>(*session);
        ASSERT_TRUE(form->ready());
        ASSERT_TRUE(prepareLogon(*session));
        ASSERT_EQ(logon(*session, code, password).outcome, LogonResult::LoggedOn) << prompter.lastText().toStdString();
        form->loggedOn();
        form->show();
        // Cleared so that each test's assertions see only the messages from its own steps.
        prompter.clear();
    }
    // Returns the texts of the direct children only, in tree order.
    QStringList children(QTreeWidgetItem* item)
    {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i)
            out << item->child(i)->text(0);
        return out;
    }
    QTreeWidgetItem* child(QTreeWidgetItem* item, const QString& text)
    {
        // Returns the first direct child with exactly this text, or null when none matches.
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->text(0) == text)
                return item->child(i);
        return nullptr;
    }

    kvtest::TempDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<Session> session;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(MainWindowTest, TheTreeShowsWhatTheGroupMayOpen)
{
    logonAs(QStringLiteral("u01"), QStringLiteral("pw"));
    QTreeWidgetItem* root = form->navigationTree()->topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), QStringLiteral("我的公司"));
    EXPECT_TRUE(root->isExpanded());
    // A group appears only when the user may open at least one of its modules. 500120 is present
    // but without access, so its group is left out.
    EXPECT_EQ(children(root), (QStringList{"销售管理", "生产计划"})); // no rights on 系统管理 or 采购管理
    EXPECT_EQ(children(child(root, QStringLiteral("销售管理"))), (QStringList{"客户订单", "查询"}));
    EXPECT_EQ(children(child(child(root, QStringLiteral("销售管理")), QStringLiteral("查询"))), QStringList{"订单查询"});
    // A group with query modules only shows the "查询" folder alone.
    EXPECT_EQ(children(child(root, QStringLiteral("生产计划"))), QStringList{"查询"});
    EXPECT_EQ(child(root, QStringLiteral("综合报表")), nullptr);
    // A general report granted to the user appears under its own node.
    db.exec(QStringLiteral("insert into sys_xlsRepts(RptName, RptType) values ('月度销售汇总', 1), ('停用报表', 1)"));
    db.exec(QStringLiteral("update sys_xlsRepts set disable = true where RptName = '停用报表'"));
    // The disabled report is granted too, yet it must not be listed.
    db.exec(QStringLiteral("insert into sys_xlsUser(Rptid, UserCode) select Sid, 'u01' from sys_xlsRepts"));
    // The tree does not rebuild by itself, so it is rebuilt here and the root is fetched again
    // afterwards.
    form->buildNavigationTree();
    root = form->navigationTree()->topLevelItem(0);
    ASSERT_TRUE(child(root, QStringLiteral("综合报表")));
    EXPECT_EQ(children(child(root, QStringLiteral("综合报表"))), QStringList{"月度销售汇总"});
}

TEST_F(MainWindowTest, OpeningModulesFromTheTree)
{
    logonAs(QStringLiteral("u01"), QStringLiteral("pw"));
    QTreeWidgetItem* sales = child(form->navigationTree()->topLevelItem(0), QStringLiteral("销售管理"));
    // Opens the registered OrdersList for 300110. It becomes the session's active list and enables
    // the toolbar's New.
    form->openNavigationNode(child(sales, QStringLiteral("客户订单")));
    ASSERT_EQ(form->mdiArea()->subWindowList().size(), 1);
    auto* list = qobject_cast<TqryBaseForm*>(form->mdiArea()->subWindowList().first()->widget());
    ASSERT_TRUE(list);
    EXPECT_EQ(session->ActiveListForm, list);
    EXPECT_TRUE(form->toolbarAction(QStringLiteral("tbNew"))->isEnabled());
    EXPECT_EQ(form->filterWindowLabel()->text(), QStringLiteral("当前窗口：客户订单"));
    // One pass of the event loop lets the MDI area show its tab bar before it is checked.
    QApplication::processEvents();
    QTabBar* tabs = form->mdiArea()->findChild<QTabBar*>();
    ASSERT_TRUE(tabs);
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("客户订单"));
    // A module without a window yet.
    form->openNavigationNode(child(child(sales, QStringLiteral("查询")), QStringLiteral("订单查询")));
    // 300199 is in the tree, but no window was registered for it, so opening it gives only this
    // message.
    EXPECT_EQ(prompter.lastText(), QStringLiteral("被选中的模块:300199订单查询不可用.."));
    // Closing the last child: no active list, no tabs.
    form->mdiArea()->subWindowList().first()->close();
    // Several passes let the subwindow's close and deferred deletion run before the state is
    // checked.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(session->ActiveListForm, nullptr);
    EXPECT_FALSE(form->toolbarAction(QStringLiteral("tbNew"))->isEnabled());
    EXPECT_EQ(form->filterWindowLabel()->text(), QStringLiteral("当前窗口：(无)"));
    EXPECT_TRUE(form->mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(tabs->isVisible());
}

TEST_F(MainWindowTest, TheNumberingListOpensFromTheTree)
{
    // Two numbering rows with different patterns and cycle types, tied to 300110 and 500120 by
    // ModCode.
    db.exec(QStringLiteral("insert into sys_docNum(ModCode, CDesc, DocNumStr, CycleType, nextSn) values "
                           "(300110, '客户订单', 'SO:YY:MM:SN', 2, 12), (500120, '采购订单', 'PO:SN', 0, 3)"));
    db.exec(QStringLiteral("update sys_ModList set DocType = 'SO' where ModCode = 300110"));
    db.exec(QStringLiteral("update sys_ModList set DocType = 'PO' where ModCode = 500120"));
    // The built-in administrator sees 系统管理 with its 文件编号设置 node.
    logonAs(QStringLiteral("sys"), QStringLiteral("946"));
    QTreeWidgetItem* system = child(form->navigationTree()->topLevelItem(0), QStringLiteral("系统管理"));
    ASSERT_TRUE(system);
    form->openNavigationNode(child(system, QStringLiteral("文件编号设置")));
    ASSERT_EQ(form->mdiArea()->subWindowList().size(), 1) << prompter.lastText().toStdString();
    auto* list = qobject_cast<TqryBaseForm*>(form->mdiArea()->subWindowList().first()->widget());
    ASSERT_TRUE(list);
    DataSet& rows = list->BaseFormDataSet;
    // Compared with the table rather than a fixed number, so the check holds whatever numbering
    // rows the database already had.
    ASSERT_EQ(rows.recordCount(), db.scalar(QStringLiteral("select count(*) from sys_docNum")).toInt());
    EXPECT_TRUE(rows.locate(QStringLiteral("ModName"), QStringLiteral("客户订单")));
    EXPECT_EQ(rows.value(QStringLiteral("CycleTypeName")).toString(), QStringLiteral("按月"));
    EXPECT_EQ(rows.value(QStringLiteral("DocStatusName")).toString(), QStringLiteral("编辑中"));
    // The groups with document modules, and the list narrowed to one of them.
    QStringList groups;
    for (int i = 0; i < list->BaseCodeComboBox->count(); ++i)
        groups << list->BaseCodeComboBox->itemText(i);
    EXPECT_TRUE(groups.contains(QStringLiteral("3-)销售管理"))) << groups.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(groups.contains(QStringLiteral("5-)采购管理")));
    list->BaseCodeComboBox->setCurrentIndex(int(groups.indexOf(QStringLiteral("5-)采购管理"))));
    // setCurrentIndex alone does not emit activated, which is a user-interaction signal, so it is
    // emitted by hand to run the list's narrowing.
    Q_EMIT list->BaseCodeComboBox->activated(list->BaseCodeComboBox->currentIndex());
    // After narrowing, only numbering rows of modules in group '5' remain.
    ASSERT_EQ(rows.recordCount(), db.scalar(QStringLiteral("select count(*) from sys_docNum N join sys_ModList M on M.ModCode = N.ModCode "
                                                          "where M.GrpCode = '5'")).toInt());
    ASSERT_TRUE(rows.locate(QStringLiteral("DocNumStr"), QStringLiteral("PO:SN")));
    EXPECT_EQ(rows.value(QStringLiteral("ModName")).toString(), QStringLiteral("采购订单"));
    // A numbering record belongs to one module: no copying.
    EXPECT_FALSE(list->BaseFormPM_CopyFile->isVisible());
    EXPECT_TRUE(list->BaseFormPM_New->isVisible());
}

TEST_F(MainWindowTest, WorkbenchCountsDocumentsPerStatus)
{
    // Both modules need approval. 500120 also has NoCheckNeed set, so its documents never appear
    // under the check statuses.
    db.exec(QStringLiteral("insert into sys_docNum(ModCode, CDesc, needApp, NoCheckNeed) values (300110, '客户订单', true, false), "
                           "(500120, '采购订单', true, true)"));
    // Gives Sales access to 500120, so its documents are counted as well.
    db.exec(QStringLiteral("update sys_Authorize set Acs = true where ModCode = 500120"));
    db.exec(QStringLiteral("insert into Sal_CusOrdMain(docNum, docStatus, CrDate, AppDate) values "
                           "('SO001', 1, '2026-06-10', null), ('SO002', 1, '2026-06-11', null), ('SO003', 2, '2026-06-12', null), "
                           "('SO004', 7, '2026-01-01', '2026-06-14')"));
    db.exec(QStringLiteral("insert into Pln_JobMain(docNum, docStatus, CrDate) values ('PO001', 2, '2026-06-12'), ('PO002', 5, '2026-06-12')"));
    logonAs(QStringLiteral("u01"), QStringLiteral("pw"));
    form->refreshWorkbench(true, false);
    QTreeWidgetItem* root = form->workbenchTree()->topLevelItem(0);
    // The root has a fixed set of status nodes, present whether or not they hold documents.
    ASSERT_EQ(root->childCount(), 9);
    auto types = [&](const char* status) { return children(child(root, QString::fromUtf8(status))); };
    // A count in brackets appears only when a module has documents in that status.
    EXPECT_EQ(types("编辑中"), (QStringList{"客户订单(2)", "采购订单"}));
    EXPECT_EQ(types("提交复核"), QStringList{"客户订单(1)"}); // no check step: not under 2, 3 and 4
    EXPECT_EQ(types("提交批准"), (QStringList{"客户订单", "采购订单(1)"}));
    EXPECT_EQ(types("已批准"), (QStringList{"客户订单(1)", "采购订单"}));
    QTreeWidgetItem* editing = child(child(root, QStringLiteral("编辑中")), QStringLiteral("客户订单(2)"));
    EXPECT_EQ(children(editing), (QStringList{"SO001", "SO002"}));
    // A document another client is deleting does not open.
    auto other = connect();
    other->exec(QStringLiteral("insert into Sys_docLocks(Spid, appStartTime, ModCode, DocId, Host, LockStart, UserCode, LockType) "
                               "select pg_backend_pid(), backend_start, 300110, (select Sid from Sal_CusOrdMain where docNum = 'SO001'), "
                               "'PC-B', '2026-06-15 09:00', 'u02', 3 from pg_stat_activity where pid = pg_backend_pid()"));
    // Run as a command, so the refusal ends up as the prompter's last text instead of escaping the
    // test.
    runCommand(*session, [&] { form->openWorkbenchDocument(editing->child(0)); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("用户u02正在电脑PC-B上删除此文件，开始时间为20260615 09:00:00，你的操作被中止.."));
    // By date: a document saved before the range but approved within it is listed.
    form->workbenchByDate()->setChecked(true);
    form->workbenchTo()->setDate(QDate(2026, 6, 14));
    form->workbenchFrom()->setDate(QDate(2026, 6, 13));
    form->refreshWorkbench(false, false);
    root = form->workbenchTree()->topLevelItem(0);
    // With the date range, SO004 is listed under 已批准 because its approval date falls inside the
    // range, even though it was created earlier. The documents being edited were all created
    // outside the range, so they are not counted.
    EXPECT_EQ(types("编辑中"), (QStringList{"客户订单", "采购订单"}));
    EXPECT_EQ(types("已批准"), (QStringList{"客户订单(1)", "采购订单"}));
    // Statuses and modules the user's profile excludes.
    db.exec(QStringLiteral("insert into sys_UserProfile(UserCode, docStatusExcludeStr, ModCodeExcludeStr) values ('u01', '8,9', '''500120''')"));
    form->refreshWorkbench(true, false);
    root = form->workbenchTree()->topLevelItem(0);
    EXPECT_EQ(root->childCount(), 7);
    EXPECT_EQ(types("编辑中"), QStringList{"客户订单"});
}

TEST_F(MainWindowTest, NoticesBetweenTwoClients)
{
    logonAs(QStringLiteral("sys"), QStringLiteral("946"));
    // Pins the time that publishing records, so the expected board text can carry a fixed
    // timestamp.
    db.exec(QStringLiteral("set korvane.fake_now = '2026-06-15 09:00:00'"));
    form->noticeStart()->setDate(QDate(2026, 6, 15));
    // Whitespace-only text counts as empty, and publishing it is refused.
    form->noticeEditor()->setPlainText(QStringLiteral("  "));
    form->publishButton()->click();
    EXPECT_EQ(prompter.lastText(), QStringLiteral("不能发布空消息.."));
    form->noticeEditor()->setPlainText(QStringLiteral("下午三点开会"));
    form->publishButton()->click();
    EXPECT_TRUE(form->noticeEditor()->toPlainText().isEmpty());
    EXPECT_EQ(form->noticeBoard()->toPlainText(), QStringLiteral("20260615 09:00:00系统管理员:\n下午三点开会\n"));
    // Another client publishes; the next refresh adds only that.
    auto otherDb = connect();
    otherDb->exec(QStringLiteral("insert into sys_UserNotice(NoticeDate, UserCode, TextMsg) values ('2026-06-15 09:05', 'sys', '收到')"));
    form->refreshNotices();
    EXPECT_EQ(form->noticeBoard()->toPlainText(),
              QStringLiteral("20260615 09:00:00系统管理员:\n下午三点开会\n20260615 09:05:00系统管理员:\n收到\n"));
    // Clearing (administrators, after confirmation).
    prompter.answer(Answer::Yes);
    form->clearNoticesClick();
    EXPECT_TRUE(form->noticeBoard()->toPlainText().isEmpty());
    // Clearing deletes every notice row, not just this client's, and writes an event-log entry
    // with code 'Clr'.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys_UserNotice")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select CDesc from Sys_EventLog where EvtCode = 'Clr'")).toString(), QStringLiteral("清除公告消息"));
}

TEST_F(MainWindowTest, UsersWithoutTheNoticeRightReadOnly)
{
    // With canNotice off, the editor is read-only and both notice buttons are disabled.
    db.exec(QStringLiteral("update sys_User set canNotice = false where UserCode = 'u01'"));
    logonAs(QStringLiteral("u01"), QStringLiteral("pw"));
    EXPECT_TRUE(form->noticeEditor()->isReadOnly());
    EXPECT_EQ(form->noticeEditor()->toolTip(), QStringLiteral("你不允许发布公告消息.."));
    EXPECT_FALSE(form->publishButton()->isEnabled());
    EXPECT_FALSE(form->rewriteButton()->isEnabled());
    // Other menu entries that depend on the user's rights.
    runCommand(*session, [&] { form->toggleOnlineUsers(); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("你不允许查看在线用户列表.."));
    // ChgPwd is turned off only after logon, so the refusal comes from the flag being read when
    // the menu entry is used.
    db.exec(QStringLiteral("update sys_User set ChgPwd = false where UserCode = 'u01'"));
    runCommand(*session, [&] { form->changePasswordClick(); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("你不允许修改登录密码.."));
    runCommand(*session, [&] { form->helpClick(); });
    // No help file exists in the test environment, so help reports it missing.
    EXPECT_EQ(prompter.lastText(), QStringLiteral("帮助文件未找到.."));
}

TEST_F(MainWindowTest, ForcedLogoff)
{
    logonAs(QStringLiteral("sys"), QStringLiteral("946"));
    // A second client, logged on as u01 on its own connection.
    auto otherDb = connect();
    ScriptedPrompter otherPrompter;
    // A second Session with its own connection and prompter acts as a separate client. Its checks
    // and logon add its own online-user row.
    Session other(*otherDb, otherPrompter);
    other.readIdentity();
    other.userConfig.path = dir.file(QStringLiteral("other.cfg"));
    ASSERT_TRUE(runStartupChecks(other));
    ASSERT_TRUE(prepareLogon(other));
    ASSERT_EQ(logon(other, QStringLiteral("u01"), QStringLiteral("pw")).outcome, LogonResult::LoggedOn)
        << otherPrompter.lastText().toStdString();

    form->toggleOnlineUsers();
    DataSet& rows = form->onlineUsers();
    // One row per logged-on session: sys and u01.
    ASSERT_EQ(rows.recordCount(), 2);
    // Oneself and sys are refused.
    ASSERT_TRUE(rows.locate(QStringLiteral("UserCode"), QStringLiteral("sys")));
    prompter.answer(Answer::Yes);
    // A Yes answer is queued, but sys is refused before any confirmation, so the last text is the
    // refusal.
    runCommand(*session, [&] { form->logoffOnlineUser(); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("错误，无法强制注销内置管理员登录.."));
    // u01's session is terminated, after confirmation.
    ASSERT_TRUE(rows.locate(QStringLiteral("UserCode"), QStringLiteral("u01")));
    // This Sid is kept so that a row for a session that no longer exists can be built from it
    // below.
    const int u01Row = rows[QStringLiteral("Sid")].asInt();
    prompter.answer(Answer::Yes);
    runCommand(*session, [&] { form->logoffOnlineUser(); });
    EXPECT_TRUE(prompter.saw(QStringLiteral("确实要强制注销..u01(张三)吗？")));
    // The logged-off user's row leaves the list.
    EXPECT_EQ(rows.recordCount(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select CDesc from Sys_EventLog where EvtCode = 'other'")).toString(), QStringLiteral("强制注销u01(张三)"));
    // The logged-off client notices at its next statement.
    runCommand(other, [&] { otherDb->exec(QStringLiteral("select 1")); });
    EXPECT_TRUE(otherPrompter.lastText().startsWith(QStringLiteral("请注意，当前服务器连接被中断(或强制注销登录)，系统将自动关闭..")));
    EXPECT_FALSE(other.ConnectionAlive);
    // A row whose session has already ended.
    db.exec(QStringLiteral("insert into sys_onlineuser(Sid, Spid, UserCode, UserName, appStartTime) values (?, 1, 'u01', '张三', now())"),
            {u01Row + 100});
    prompter.answer(Answer::Yes);
    runCommand(*session, [&] { forceLogoff(*session, u01Row + 100, QStringLiteral("u01(张三)"), 0); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("错误，该用户已经退出登录.."));
    // One's own session.
    const int own = scalar(QStringLiteral("select Sid from sys_onlineuser where Spid = pg_backend_pid()")).toInt();
    // Renaming this session's own row gets it past the sys refusal, so the check on one's own
    // session is the one that refuses.
    db.exec(QStringLiteral("update sys_onlineuser set UserCode = 'x' where Sid = ?"), {own});
    prompter.answer(Answer::Yes);
    runCommand(*session, [&] { forceLogoff(*session, own, QStringLiteral("x"), 0); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("错误，不能强制注销自己的登录.."));
}

TEST_F(MainWindowTest, OnlyAdministratorsLogOthersOff)
{
    db.exec(QStringLiteral("update sys_User set canSeeOnlineUser = true where UserCode = 'u01'"));
    logonAs(QStringLiteral("u01"), QStringLiteral("pw"));
    // canSeeOnlineUser lets u01 see the list, but logging others off still needs the
    // administrators group.
    runCommand(*session, [&] { forceLogoff(*session, 1, QStringLiteral("sys"), 0); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("此操作仅管理员组可用.."));
}

TEST_F(MainWindowTest, TheTimerRefreshesOnlyTheActivePage)
{
    // Notices refresh every 2 seconds, and each timerTick here stands for one second.
    db.exec(QStringLiteral("insert into sys_UserProfile(UserCode, RefreshMinutes, RefreshNoticeSeconds) values ('sys', 1, 2)"));
    logonAs(QStringLiteral("sys"), QStringLiteral("946"));
    EXPECT_EQ(session->NoticeRefreshSeconds, 2);
    // Page 2 holds the notice board, and only the page shown is refreshed.
    form->leftPages()->setCurrentIndex(2);
    db.exec(QStringLiteral("insert into sys_UserNotice(UserCode, TextMsg) values ('sys', '新公告')"));
    form->timerTick();
    form->timerTick();
    EXPECT_FALSE(form->noticeBoard()->toPlainText().contains(QStringLiteral("新公告")));
    form->timerTick(); // the third second is beyond the interval
    EXPECT_TRUE(form->noticeBoard()->toPlainText().contains(QStringLiteral("新公告")));
    // On another page nothing is refreshed.
    form->leftPages()->setCurrentIndex(0);
    db.exec(QStringLiteral("insert into sys_UserNotice(UserCode, TextMsg) values ('sys', '再一条')"));
    for (int i = 0; i < 5; ++i)
        form->timerTick();
    EXPECT_FALSE(form->noticeBoard()->toPlainText().contains(QStringLiteral("再一条")));
    // Panel 4 is the clock, which updates on every tick even when no refresh runs.
    EXPECT_FALSE(form->statusPanel(4)->text().isEmpty());
}

TEST_F(MainWindowTest, TimerWorkWaitsWhileTheClientIsBusy)
{
    // A refresh interval of one tick, so any refresh skipped below is due to the client being
    // busy.
    db.exec(QStringLiteral("insert into sys_UserProfile(UserCode, RefreshMinutes, RefreshNoticeSeconds) values ('sys', 1, 1)"));
    logonAs(QStringLiteral("sys"), QStringLiteral("946"));
    form->leftPages()->setCurrentIndex(2);
    form->refreshNotices();
    int periodic = 0;
    // editPeriodic counts the runs of the edit window's routine.
    form->editPeriodic = [&] { ++periodic; };
    auto other = connect();
    other->exec(QStringLiteral("insert into sys_UserNotice(UserCode, TextMsg) values ('sys', '忙时公告')"));
    // Three ticks: a notice refresh would be due, and the edit window's routine runs every tick.
    auto ticks = [&](const char* where) {
        // No statement reaches the database during busy ticks, while the clock still updates.
        const int before = db.statementCount();
        form->statusPanel(4)->clear();
        for (int i = 0; i < 3; ++i)
            form->timerTick();
        EXPECT_EQ(db.statementCount(), before) << where;
        EXPECT_FALSE(form->statusPanel(4)->text().isEmpty()) << where; // the clock goes on
    };
    struct Case {
        const char* where;
        std::function<void()> run;
    } cases[] = {
        {"an open transaction",
         [&] {
             // An open transaction on its own makes the client count as busy.
             db.begin();
             ticks("an open transaction");
             db.rollback();
         }},
        {"a command", [&] { runCommand(*session, [&] { ticks("a command"); }); }},
        {"events processed inside a command's long loop",
         [&] {
             runCommand(*session, [&] {
                 // The ticks are queued and run inside ProcessPendingInput during the command, as
                 // a long loop's event processing would run them.
                 QTimer::singleShot(0, form.get(), [&] { ticks("a long loop"); });
                 ProcessPendingInput(*session);
             });
         }},
    };
    for (const auto& c : cases) {
        c.run();
        EXPECT_EQ(periodic, 0) << c.where;
        EXPECT_FALSE(form->noticeBoard()->toPlainText().contains(QStringLiteral("忙时公告"))) << c.where;
    }
    // Busy ticks are skipped silently and never reported through the prompter.
    EXPECT_TRUE(prompter.records().empty());
    // Free again: the work is done at the next ticks, not made up for.
    form->timerTick();
    EXPECT_EQ(periodic, 1);
    form->timerTick();
    EXPECT_TRUE(form->noticeBoard()->toPlainText().contains(QStringLiteral("忙时公告")));
    // A modal window that a command opens (an edit window) is a level of its own: there the
    // command waits for the user, and the window's routine runs.
    prompter.answerModal([&](QObject*) {
        // This tick runs at the modal window's own level, where the command is waiting for the
        // user, so the routine runs.
        form->timerTick();
        runCommand(*session, [&] { form->timerTick(); }); // but not inside the window's own commands
        return 0;
    });
    runCommand(*session, [&] {
        QDialog editWindow;
        session->prompter.execModal(&editWindow);
        form->timerTick(); // back in the command that opened it
    });
    EXPECT_EQ(periodic, 3);
}

TEST_F(MainWindowTest, ALongStatementCanBeCancelled)
{
    logonAs(QStringLiteral("sys"), QStringLiteral("946"));
    db.exec(QStringLiteral("create table w(x int)"));
    // The scripted prompter cancels the wait 300 ms after the busy indicator appears.
    prompter.cancelStatementAfter(300);
    QElapsedTimer t;
    t.start();
    bool reached = false;
    runCommand(*session, [&] {
        // The insert runs inside the command's transaction, so cancelling the sleep must undo it
        // too; the table stays empty afterwards.
        BaseTransaction(*session, 0);
        db.exec(QStringLiteral("insert into w values (1)"));
        db.exec(QStringLiteral("select pg_sleep(30)"));
        reached = true;
        WriteEventLog(*session, 300110, QStringLiteral("Chg"), 0, QStringLiteral("改了"));
        BaseTransaction(*session, 1);
    });
    EXPECT_LT(t.elapsed(), 10000); // about 1.3 s: the grace period and the user's look
    // Cancelling ends the command at the sleeping statement. Neither the event-log write nor the
    // commit after it runs.
    EXPECT_FALSE(reached);
    // The busy indicator was the only thing shown.
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.records()[0].type, PromptRecord::StatementWait);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("正在执行，请稍候..."));
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from w")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_EventLog where EvtCode <> 'login'")).toInt(), 0);
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible()); // the program goes on
    EXPECT_TRUE(session->programReady);
    // A statement that ends on its own while the indicator shows simply returns.
    prompter.clear();
    // This statement outlasts the grace period, so the indicator appears once. It ends before the
    // cancel point of about 1.3 s and returns its value.
    EXPECT_EQ(scalar(QStringLiteral("select 5 from pg_sleep(1.2)")).toInt(), 5);
    EXPECT_EQ(prompter.records().size(), 1u);
    // Fast ones never show it.
    prompter.clear();
    // Statements that finish within the grace period never show the indicator.
    for (int i = 0; i < 20; ++i)
        db.exec(QStringLiteral("insert into w values (?)"), {i});
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(MainWindowTest, TimerWorkWaitsForARunningStatement)
{
    db.exec(QStringLiteral("insert into sys_UserProfile(UserCode, RefreshMinutes, RefreshNoticeSeconds) values ('sys', 1, 1)"));
    logonAs(QStringLiteral("sys"), QStringLiteral("946"));
    form->leftPages()->setCurrentIndex(2);
    int periodic = 0;
    form->editPeriodic = [&] { ++periodic; };
    int ticked = 0;
    // The busy indicator processes events, the timer's among them.
    db.waiter = [&](RunningStatement&) {
        for (int i = 0; i < 3; ++i, ++ticked)
            form->timerTick();
    };
    // Long enough for the waiter to be called.
    db.exec(QStringLiteral("select pg_sleep(1.2)"));
    EXPECT_EQ(ticked, 3);
    EXPECT_EQ(periodic, 0);
    EXPECT_TRUE(prompter.records().empty()); // nothing tried to run meanwhile
    // Once the statement has ended, the next tick runs the routine once.
    form->timerTick();
    EXPECT_EQ(periodic, 1);
}

TEST_F(MainWindowTest, ClosingLogsOut)
{
    logonAs(QStringLiteral("sys"), QStringLiteral("946"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys_onlineuser")).toInt(), 1);
    // Closing removes this session's online-user row and writes a logout entry to the event log.
    form->close();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys_onlineuser")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select CDesc from Sys_EventLog where EvtCode = 'logout'")).toString(), QStringLiteral("Version 5.56"));
}

TEST_F(MainWindowTest, DeletingTheWindowWithModuleWindowsLeftInIt)
{
    // One module window closed but not deleted yet (that waits for the event loop) and one
    // open: both go with the main window, and neither calls back into it once its own part
    // is gone (the sanitized run reports such a call).
    logonAs(QStringLiteral("u01"), QStringLiteral("pw"));
    QTreeWidgetItem* orders = child(child(form->navigationTree()->topLevelItem(0), QStringLiteral("销售管理")), QStringLiteral("客户订单"));
    form->openNavigationNode(orders);
    ASSERT_EQ(form->mdiArea()->subWindowList().size(), 1);
    // The QPointer turns null when the subwindow is deleted, so the checks below can tell deletion
    // apart from a mere close.
    QPointer<QMdiSubWindow> closed = form->mdiArea()->subWindowList().first();
    closed->close();
    // Closing only schedules the deletion, so the object still exists here.
    ASSERT_TRUE(closed);
    // Opening again creates a new subwindow rather than reusing the closed one.
    form->openNavigationNode(orders);
    ASSERT_EQ(form->mdiArea()->subWindowList().size(), 1);
    QPointer<QMdiSubWindow> open = form->mdiArea()->subWindowList().first();
    ASSERT_NE(open, closed);
    // Destroying the main window deletes both subwindows, the pending one included, and clears the
    // session's active list.
    form.reset();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(open);
    EXPECT_EQ(session->ActiveListForm, nullptr);
}
