// The user's preferences: a user without a profile, the intervals and their limits, the
// selection buttons, one client at a time, and exclusions that the workbench then honours.
#include "app/MainForm.h"
#include "core/Constants.h"
#include "core/Password.h"
#include "forms/DBGrid.h"
#include "forms/ModuleKit.h"
#include "shell/Logon.h"
#include "support/TestDb.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

using namespace kv;

namespace {

// Exercises the user-preferences dialog that the main window opens for the logged-on user, and the
// workbench that its saved choices then filter. SetUp seeds a Sales group that may open three
// modules, two of which the sys_docNum rows mark as needing approval, a few documents in statuses
// 1 and 9, and user u01, then logs u01 on through prepareLogon and logon before the form is told
// loggedOn. Each test works the modal dialog through `profile`, which registers its handler with
// the scripted prompter before the click that opens the dialog. `part`, `rows`, `checked` and
// `uncheck` reach the dialog's widgets and grid rows by object name, and `benchChildren` reads the
// workbench tree back.
class UserProfileTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The base SetUp may skip the test or fail fatally; going on would run the seeding SQL
        // against a connection that cannot be used.
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(u"insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组')"_s);
        // The order module of this test stands in for the catalogue's.
        dropCatalogueModules({300110, 300120, 500120, 500130, 500140});
        // Module 500130 is given needApp false below, so of the three modules only 300110 and
        // 500120 reach the dialog's module grid and the workbench.
        db.exec(u"insert into sys_ModList(ModCode, CDesc, GrpCode, ModType, uModSn, TblName, DocFldName) values "
                "(300110, '客户订单', '3', false, 1, 'Sal_CusOrdMain', 'docNum'), (500120, '采购订单', '5', false, 1, 'Pln_JobMain', 'docNum'), "
                "(500130, '收货单', '5', false, 2, 'Pln_JobMain', 'docNum')"_s);
        db.exec(u"insert into sys_docNum(ModCode, CDesc, needApp) values (300110, '客户订单', true), (500120, '采购订单', true), "
                "(500130, '收货单', false)"_s);
        db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs) values ('Sales', 300110, true), ('Sales', 500120, true), ('Sales', 500130, true)"_s);
        // SO001 and PO001 are in status 1 and SO002 in status 9; the workbench test expects these
        // as one 客户订单 and one 采购订单 under 编辑中 and one 客户订单 under 已失效.
        db.exec(u"insert into Sal_CusOrdMain(docNum, docStatus) values ('SO001', 1), ('SO002', 9)"_s);
        db.exec(u"insert into Pln_JobMain(docNum, docStatus) values ('PO001', 1)"_s);
        // `returning Sid` hands back the new key, which storePassword needs for the stored
        // password.
        const int sid = db.scalar(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('u01', '张三', 'Sales') returning Sid"_s).toInt();
        storePassword(db, sid, u"u01"_s, u"pw"_s);
        // The session gets the scripted prompter, so every message and modal dialog of the test
        // goes through `prompter` instead of waiting on a user.
        session = std::make_unique<Session>(db, prompter);
        Session::setCurrent(session.get());
        session->readIdentity();
        // The user's configuration file is placed in this test's temporary directory.
        session->userConfig.path = dir.file(u"korvane.cfg"_s);
        // The form takes the session by reference, so the session must outlive it; TearDown resets
        // the form first for this reason.
        form = std::make_unique<TMainForm>(*session);
        ASSERT_TRUE(form->ready());
        ASSERT_TRUE(prepareLogon(*session));
        // On failure the last message shown is printed, which tells why logon refused.
        ASSERT_EQ(logon(*session, u"u01"_s, u"pw"_s).outcome, LogonResult::LoggedOn) << prompter.lastText().toStdString();
        form->loggedOn();
        // Logon leaves messages behind; clearing them lets later lastText() checks see only what
        // the test body caused.
        prompter.clear();
    }
    void TearDown() override
    {
        // The form goes before the session it refers to, then the base fixture tears down the
        // database.
        form.reset();
        session.reset();
        DbTest::TearDown();
    }
    // The profile dialog from the main window, worked by `drive`.
    void profile(std::function<void(QDialog&)> drive)
    {
        // The handler runs while the modal dialog is shown and gives the dialog's result back to
        // the prompter; a `drive` that neither accepts nor rejects leaves that result at 0.
        prompter.answerModal([drive](QObject* o) {
            auto& d = *static_cast<QDialog*>(o);
            drive(d);
            return d.result();
        });
        runCommand(*session, [&] { form->profileClick(); });
    }
    template <class T = QPushButton>
    static T* part(QDialog& d, const QString& name)
    {
        // Uses EXPECT, not ASSERT, so a missing part records a failure naming it and the helper
        // still returns.
        T* p = d.findChild<T*>(name);
        EXPECT_TRUE(p) << name.toStdString();
        return p;
    }
    static DataSet& rows(QDialog& d, const QString& grid) { return *part<DBGrid>(d, grid)->dataSet(); }
    static QStringList checked(DataSet& ds, const QString& field)
    {
        QStringList out;
        // Walks every row by index with rowValue and keeps the `field` value of each whose
        // IsSelected flag is true.
        for (int i = 0; i < ds.recordCount(); ++i)
            if (ds.rowValue(i, ds.findField(u"IsSelected"_s)).toBool())
                out << ds.rowValue(i, ds.findField(field)).toString();
        return out;
    }
    static void uncheck(DataSet& ds, const QString& field, const QVariant& key)
    {
        // An ASSERT inside a void helper ends only this helper; the test goes on after the
        // recorded failure.
        ASSERT_TRUE(ds.locate(field, key));
        // The flag is set on the located row and posted at once, so the change is in the data set
        // before the next button is clicked.
        ds[u"IsSelected"_s] = false;
        ds.post();
    }
    QStringList benchChildren(const QString& status)
    {
        // Top-level item 0 is the workbench root; its children are status nodes matched by text,
        // and their children carry entries such as 客户订单(1).
        QTreeWidgetItem* root = form->workbenchTree()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == status) {
                QStringList out;
                for (int j = 0; j < root->child(i)->childCount(); ++j)
                    out << root->child(i)->child(j)->text(0);
                return out;
            }
        // A status node that is not found gives the single entry (none), so a test can check its
        // absence with one list comparison.
        return {u"(none)"_s};
    }

    kvtest::TempDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<Session> session;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(UserProfileTest, AUserWithoutAProfileSeesEverythingCheckedAndNothingEditable)
{
    profile([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"用户喜好设定"_s);
        // With no sys_UserProfile row for u01 both interval fields start empty.
        EXPECT_TRUE(part<QLineEdit>(d, u"RefreshMinutes"_s)->text().isEmpty());
        EXPECT_TRUE(part<QLineEdit>(d, u"RefreshNoticeSeconds"_s)->text().isEmpty());
        EXPECT_TRUE(part<QLineEdit>(d, u"RefreshMinutes"_s)->isReadOnly());
        // The modules the workbench can show: those needing approval that the group may open.
        EXPECT_EQ(checked(rows(d, u"ModuleGrid"_s), u"ModName"_s), (QStringList{u"客户订单"_s, u"采购订单"_s}));
        // Every one of the nine statuses starts checked.
        EXPECT_EQ(checked(rows(d, u"StatusGrid"_s), u"Code"_s).size(), 9);
        EXPECT_TRUE(part<DBGrid>(d, u"ModuleGrid"_s)->isReadOnly());
        // The selection buttons and Save stay disabled until Modify is clicked.
        for (const char* b : {"SelectAll", "Invert", "ClearAll", "Save"})
            EXPECT_FALSE(part(d, QLatin1String(b))->isEnabled()) << b;
        EXPECT_TRUE(part(d, u"Modify"_s)->isEnabled());
        d.reject();
    });
    // Rejecting the dialog writes no profile row.
    EXPECT_EQ(scalar(u"select count(*) from sys_UserProfile"_s).toInt(), 0);
}

TEST_F(UserProfileTest, IntervalsWithinTheirLimits)
{
    // Each case puts one interval just outside its range with the other at 0: minutes must be 0 to
    // 60, seconds 0 to 600.
    struct Case {
        const char *minutes, *seconds;
        QString message;
    } cases[] = {
        {"61", "0", u"自动刷新工作台的时间间隔最大60分钟，请修正.."_s},
        {"-1", "0", u"自动刷新工作台的时间间隔不可以小于零，请修正.."_s},
        {"0", "601", u"自动读取公告信息的时间间隔最大600秒钟，请修正.."_s},
        {"0", "-5", u"自动读取公告信息的时间间隔不可以小于零，请修正.."_s},
    };
    profile([&](QDialog& d) {
        part(d, u"Modify"_s)->click();
        // Save becomes enabled only after Modify; if not, the last message is printed to show why.
        ASSERT_TRUE(part(d, u"Save"_s)->isEnabled()) << prompter.lastText().toStdString();
        EXPECT_FALSE(part<QLineEdit>(d, u"RefreshMinutes"_s)->isReadOnly());
        for (const Case& c : cases) {
            part<QLineEdit>(d, u"RefreshMinutes"_s)->setText(QString::fromUtf8(c.minutes));
            part<QLineEdit>(d, u"RefreshNoticeSeconds"_s)->setText(QString::fromUtf8(c.seconds));
            part(d, u"Save"_s)->click();
            EXPECT_EQ(prompter.lastText(), c.message);
            // A refused save leaves the result at 0, so the dialog stays open for the next case.
            EXPECT_EQ(d.result(), 0);
        }
        // None of the four refused saves wrote a row.
        EXPECT_EQ(scalar(u"select count(*) from sys_UserProfile"_s).toInt(), 0);
        // The limits themselves, 60 and 600, are accepted.
        part<QLineEdit>(d, u"RefreshMinutes"_s)->setText(u"60"_s);
        part<QLineEdit>(d, u"RefreshNoticeSeconds"_s)->setText(u"600"_s);
        part(d, u"Save"_s)->click();
    });
    // The first save makes the row; the intervals count at once.
    Result r = db.run(u"select RefreshMinutes, RefreshNoticeSeconds, coalesce(docStatusExcludeStr, ''), coalesce(ModCodeExcludeStr, '') "
                      "from sys_UserProfile where UserCode = 'u01'"_s);
    ASSERT_EQ(r.rows(), 1) << prompter.texts().join(u'|').toStdString();
    EXPECT_EQ(r.value(0, 0).toInt(), 60);
    EXPECT_EQ(r.value(0, 1).toInt(), 600);
    EXPECT_EQ(r.text(0, 2), QString());
    EXPECT_EQ(r.text(0, 3), QString());
    // 60 minutes are held by the session in seconds: 60 × 60 = 3600.
    EXPECT_EQ(session->WorkbenchRefreshSeconds, 3600);
    EXPECT_EQ(session->NoticeRefreshSeconds, 600);
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'Chg'"_s).toString(), u"u01变更喜好设定"_s);
    // No module lock is left once the dialog has saved and closed.
    EXPECT_EQ(scalar(u"select count(*) from Sys_ModLocks"_s).toInt(), 0);
}

TEST_F(UserProfileTest, TheSelectionButtonsWorkOnlyOnEveryRow)
{
    profile([&](QDialog& d) {
        part(d, u"Modify"_s)->click();
        DataSet& mods = rows(d, u"ModuleGrid"_s);
        // ClearAll empties the selection while every row is shown.
        part(d, u"ClearAll"_s)->click();
        EXPECT_TRUE(checked(mods, u"ModName"_s).isEmpty());
        // u01's 300110 row is already unchecked, so this only positions the cursor on it for the
        // next two lines to check it again.
        uncheck(mods, u"ModCode"_s, 300110);
        mods[u"IsSelected"_s] = true;
        mods.post();
        // Invert flips both rows: 300110 goes off and 500120 comes on.
        part(d, u"Invert"_s)->click();
        EXPECT_EQ(checked(mods, u"ModName"_s), QStringList{u"采购订单"_s});
        // Showing only the unchecked ones: the buttons refuse and nothing changes.
        part<QRadioButton>(d, u"Show1"_s)->setChecked(true);
        // Show1 leaves one row, the unchecked 300110.
        EXPECT_EQ(mods.recordCount(), 1);
        part(d, u"SelectAll"_s)->click();
        EXPECT_EQ(prompter.lastText(), u"当前只显示'未选'的模块，不能使用此功能.."_s);
        part<QRadioButton>(d, u"Show2"_s)->setChecked(true);
        part(d, u"ClearAll"_s)->click();
        EXPECT_EQ(prompter.lastText(), u"当前只显示'已选'的模块，不能使用此功能.."_s);
        part<QRadioButton>(d, u"Show0"_s)->setChecked(true);
        // Back to all rows, the selection is still only 采购订单, so both refused clicks changed
        // nothing.
        EXPECT_EQ(checked(mods, u"ModName"_s), QStringList{u"采购订单"_s});
        part(d, u"SelectAll"_s)->click();
        // SelectAll works again once every row is shown.
        EXPECT_EQ(checked(mods, u"ModName"_s).size(), 2);
        d.reject();
    });
    EXPECT_EQ(scalar(u"select count(*) from Sys_ModLocks"_s).toInt(), 0); // closing gives the lock back
}

TEST_F(UserProfileTest, OneClientAtATimeEditsAUsersProfile)
{
    // A second connection, prompter and session stand in for another computer where the same user
    // u01 is logged on as PC-B.
    auto otherDb = connect();
    ScriptedPrompter otherPrompter;
    Session other(*otherDb, otherPrompter);
    other.readIdentity();
    other.SysLogUserCode = u"u01"_s;
    other.PCName = u"PC-B"_s;
    profile([&](QDialog& d) {
        part(d, u"Modify"_s)->click();
        // The same user at a second computer.
        otherPrompter.answerModal([&](QObject* o) {
            auto& d2 = *static_cast<QDialog*>(o);
            part(d2, u"Modify"_s)->click();
            // The second Modify cannot take the lock held by the first dialog, so Save stays
            // disabled.
            EXPECT_FALSE(part(d2, u"Save"_s)->isEnabled());
            return 0;
        });
        execNamedWindow(other, u"TfrmUserProfile"_s, nullptr);
        // The refusal names u01 as the user holding the lock; the next check looks for the name of
        // the function being edited.
        EXPECT_TRUE(otherPrompter.lastText().startsWith(u"系统繁忙，此刻用户u01正在电脑"_s)) << otherPrompter.lastText().toStdString();
        EXPECT_TRUE(otherPrompter.lastText().contains(u"个人喜好设定"_s));
        d.reject();
    });
}

TEST_F(UserProfileTest, ExclusionsTakeEffectInTheWorkbench)
{
    // Builds the workbench before any profile exists, to compare with it after exclusions are
    // saved.
    form->refreshWorkbench(true, false);
    EXPECT_EQ(benchChildren(u"编辑中"_s), (QStringList{u"客户订单(1)"_s, u"采购订单(1)"_s}));
    // 采购订单 appears under 已失效 without a count, as PO001 is not in that status.
    EXPECT_EQ(benchChildren(u"已失效"_s), (QStringList{u"客户订单(1)"_s, u"采购订单"_s}));
    profile([&](QDialog& d) {
        part(d, u"Modify"_s)->click();
        // Unchecks module 500120 and statuses 9 and 8 in the two grids before saving.
        uncheck(rows(d, u"ModuleGrid"_s), u"ModCode"_s, 500120);
        uncheck(rows(d, u"StatusGrid"_s), u"Code"_s, 9);
        uncheck(rows(d, u"StatusGrid"_s), u"Code"_s, 8);
        part(d, u"Save"_s)->click();
    });
    Result r = db.run(u"select docStatusExcludeStr, ModCodeExcludeStr from sys_UserProfile where UserCode = 'u01'"_s);
    // Excluded statuses are stored as a comma list, here 8,9 even though 9 was unchecked first;
    // module codes are stored quoted, as '500120'.
    EXPECT_EQ(r.text(0, 0), u"8,9"_s);
    EXPECT_EQ(r.text(0, 1), u"'500120'"_s);
    // Rebuilt at once: the statuses and the module are gone.
    EXPECT_EQ(benchChildren(u"编辑中"_s), QStringList{u"客户订单(1)"_s});
    EXPECT_EQ(benchChildren(u"已失效"_s), QStringList{u"(none)"_s});
    // Seven status nodes remain of nine once statuses 8 and 9 are excluded.
    EXPECT_EQ(form->workbenchTree()->topLevelItem(0)->childCount(), 7);
    // Shown again, the dialog has them unchecked; unchecking every status hides none.
    profile([&](QDialog& d) {
        EXPECT_EQ(checked(rows(d, u"ModuleGrid"_s), u"ModName"_s), QStringList{u"客户订单"_s});
        // Seven statuses come back checked, matching the two saved as excluded.
        EXPECT_EQ(checked(rows(d, u"StatusGrid"_s), u"Code"_s).size(), 7);
        part(d, u"Modify"_s)->click();
        DataSet& st = rows(d, u"StatusGrid"_s);
        // Unchecks all nine status rows one by one, posting each.
        for (st.first(); !st.eof(); st.next()) {
            st[u"IsSelected"_s] = false;
            st.post();
        }
        part(d, u"Save"_s)->click();
    });
    // With every status unchecked the stored exclusion is empty, and the tree shows all nine
    // status nodes again.
    EXPECT_EQ(scalar(u"select docStatusExcludeStr from sys_UserProfile where UserCode = 'u01'"_s).toString(), QString());
    EXPECT_EQ(form->workbenchTree()->topLevelItem(0)->childCount(), 9);
}
