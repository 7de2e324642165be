// The windows of the trading and accounting periods: the month-end driven through its dialog
// (dates typed, documents that hold it back listed, a period not yet frozen refused, the first
// trading period created, a year's last day opening the next year's first period), freezing,
// enabling and deleting from the list's popup, the snapshot pages against figures worked out
// by hand, the accounting periods created ahead one month at a time, and the funds position a
// finance month-end stores.
#include "MasterDataFixture.h"
#include "engine/Funds.h"
#include "engine/Periods.h"
#include "forms/PeriodForms.h"
#include "engine/Workflow.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>

using namespace kv;

namespace {

// Counts closeMainWindow calls, so a test can see when closing the period list would end the
// program, and nothing actually closes.
struct ClosingUi : UiHooks {
    int closed = 0;
    void closeMainWindow() override { ++closed; }
};

// The fixture sets the server clock to 2016-01-05 09:00 and adds one department, two locations and
// two items. L2 has no department, and item B has no model, spec or class, so empty cells show up
// on the snapshot pages.
class PeriodWindowsTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The session reports its UI calls to the fixture's ClosingUi.
        session->ui = &ui;
        db.exec(u"set korvane.fake_now = '2016-01-05 09:00:00'"_s);
        // The session's cached clock is dropped so that it reads the faked server time from now
        // on.
        session->clock.invalidate();
        db.exec(u"insert into zlDept(Code, Name) values ('D1', '仓储部')"_s);
        db.exec(u"insert into Mf_Loc(LocCode, CDesc, DeptCode) values ('L1', '一号仓', 'D1'), ('L2', '二号仓', null)"_s);
        db.exec(u"insert into MF_ItemClass(SerCode, CurCode, CDesc) values ('01', '01', '塑胶件')"_s);
        db.exec(u"insert into Mf_ItemMast(SerCode, CDesc, Model, Spec, Type, mfClass, BasUom) values "
                "('A01', '物料A', 'M-1', '10x20', 2, '01', 'PCS'), ('B01', '物料B', null, null, 0, null, 'KG')"_s);
        // The Sids of items A and B are kept for the adjustment rows and the snapshot inserts.
        A = scalar(u"select Sid from Mf_ItemMast where SerCode = 'A01'"_s).toInt();
        B = scalar(u"select Sid from Mf_ItemMast where SerCode = 'B01'"_s).toInt();
    }
    // Inserts an inventory period with year and sequence 1 and returns its Sid. A missing close
    // date is bound as a typed null date, so the column stays null.
    int period(const QString& name, const QDate& open, int status, const QDate& close = {})
    {
        return scalar(u"insert into Inv_Session(Yr, Sn, CDesc, OpenDate, CloseDate, InvStatus, CrBy, CrDate) "
                      "values (?, 1, ?, ?, ?, ?, 'sys', korvane_now() - interval '1 day') returning Sid"_s,
                      {open.year(), name, open, close.isValid() ? QVariant(close) : QVariant(QMetaType(QMetaType::QDate)), status})
            .toInt();
    }
    // Inserts an adjustment header and its rows, numbered from 1 in the order given, and returns
    // the header's Sid. For example, {{A, 10}, {B, 2}} gives rows Sn 1 and Sn 2.
    int adj(const QString& loc, const QDate& date, int status, const QString& number, const std::vector<std::pair<int, double>>& rows)
    {
        const int sid = scalar(u"insert into Inv_AdjMain(FDate, locCode, docStatus, docNum) values (?, ?, ?, ?) returning Sid"_s,
                               {date, loc, status, number})
                            .toInt();
        int sn = 0;
        for (const auto& [item, qty] : rows)
            db.exec(u"insert into Inv_AdjItem(Mid, Sn, mfSerID, Qty) values (?, ?, ?, ?)"_s, {sid, ++sn, item, qty});
        return sid;
    }
    // Valid only after openList has opened a period module; for any other list the cast yields
    // null.
    TPeriodListForm& periods() { return *dynamic_cast<TPeriodListForm*>(list); }
    // Refreshes the list, moves to the named period and runs the popup handler. The enabled states
    // of the popup actions are only meaningful after this call.
    void select(const QString& name)
    {
        list->refreshKeepPos();
        locate(periods().kind().nameCol, name);
        periods().BaseFormPopupMenuPopup();
    }
    // Opens the month-end dialog from the popup; `drive` works it.
    bool monthEnd(const std::function<void(TPeriodMonthEForm&)>& drive)
    {
        bool ran = false;
        prompter.answerModal([&](QObject* o) {
            ran = true;
            drive(*static_cast<TPeriodMonthEForm*>(o));
            return int(QDialog::Rejected);
        });
        periods().PM_MonthEnd->trigger();
        return ran;
    }
    // The dialog's log without the time each line begins with.
    static QStringList logLines(TPeriodMonthEForm& f)
    {
        QStringList out;
        for (int i = 0; i < f.LogList->count(); ++i)
            out << f.LogList->item(i)->text().mid(20);
        return out;
    }
    // Clears the prompter, queues an answer for a confirmation if one is given, and clicks.
    // Returns the last prompt, or a null string when nothing was shown, which tests compare with
    // QString().
    QString click(QPushButton* b, std::optional<Answer> answer = std::nullopt)
    {
        prompter.clear();
        if (answer)
            prompter.answer(*answer);
        b->click();
        return prompter.texts().isEmpty() ? QString() : prompter.lastText();
    }
    // Works like click() but fails the test first if the action is disabled, because a disabled
    // action's trigger would prove nothing.
    QString popup(QAction* a, std::optional<Answer> answer = std::nullopt)
    {
        prompter.clear();
        if (answer)
            prompter.answer(*answer);
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        a->trigger();
        return prompter.texts().isEmpty() ? QString() : prompter.lastText();
    }
    int status(int sid) { return scalar(u"select InvStatus from Inv_Session where Sid = ?"_s, {sid}).toInt(); }

    // Owned by the fixture; SetUp points the session's ui at it.
    ClosingUi ui;
    int A = 0, B = 0;
};

} // namespace

// Worked figures: AJ001 (approved) adds A +10 and B +2, AJ002 adds A −3 once it is final, and
// AJ003 falls after the end date, so A's closing stock is 7.
TEST_F(PeriodWindowsTest, AMonthEndThroughTheDialogOpensTheNextYearsFirstPeriod)
{
    const int dec = period(u"2015第12期"_s, QDate(2015, 12, 1), 1);
    // The adjustment is dated inside December and has status 8.
    adj(u"L1"_s, QDate(2015, 12, 3), 8, u"AJ001"_s, {{A, 10}, {B, 2}});  // approved (8) is final too
    const int pending = adj(u"L1"_s, QDate(2015, 12, 31), 5, u"AJ002"_s, {{A, -3}});
    adj(u"L2"_s, QDate(2016, 1, 2), 1, u"AJ003"_s, {{A, 1}});  // after the end: neither checked nor counted
    openList(700110);
    // The period list offers none of New, Open or Copy.
    EXPECT_FALSE(list->BaseFormPM_New->isVisible());
    EXPECT_FALSE(list->BaseFormPM_Open->isVisible());
    EXPECT_FALSE(list->BaseFormPM_CopyFile->isVisible());
    select(u"2015第12期"_s);
    // An active period (status 1) can be frozen or month-ended; it cannot be enabled, and it has
    // no snapshot to view yet.
    EXPECT_EQ(list->BaseFormDataSet.value(u"StatusName"_s).toString(), u"启用"_s);
    EXPECT_TRUE(periods().PM_Freeze->isEnabled());
    EXPECT_FALSE(periods().PM_Enable->isEnabled());
    EXPECT_TRUE(periods().PM_MonthEnd->isEnabled());
    EXPECT_FALSE(periods().PM_View->isEnabled());

    ASSERT_TRUE(monthEnd([&](TPeriodMonthEForm& f) {
        EXPECT_EQ(f.windowTitle(), u"库存月结"_s);
        EXPECT_EQ(f.NameEdit->text(), u"2015第12期"_s);
        EXPECT_EQ(f.StartEdit->text(), u"2015-12-01"_s);
        EXPECT_TRUE(f.StartEdit->isReadOnly());
        // The end date defaults to today's date on the server, which is the faked date.
        EXPECT_EQ(f.EndEdit->text(), u"2016-01-05"_s);  // the server's today
        EXPECT_EQ(f.PreCheckButton->text(), u"&预处理"_s);
        EXPECT_FALSE(f.MonthEndButton->isEnabled());
        // Three end dates that are refused: an empty one, an impossible 30 February, and one
        // before the 2015-12-01 start.
        const std::vector<std::pair<QString, QString>> ends{{QString(), u"请输入终结日期.."_s},
                                                            {u"2015-02-30"_s, u"请输入有效的终结日期.."_s},
                                                            {u"2015-11-30"_s, u"终结日期不可早于开始日期.."_s}};
        for (const auto& [text, message] : ends) {
            f.EndEdit->setText(text);
            EXPECT_EQ(click(f.PreCheckButton), message) << text.toStdString();
        }
        // A document of the period still waiting for approval is listed and holds it back.
        f.EndEdit->setText(u"2015-12-31"_s);
        // AJ002 is dated in the period and still has status 5, so the pre-check stops; the dialog
        // stays at step 1 and month-end stays disabled.
        EXPECT_EQ(click(f.PreCheckButton), u"请先确保所有库存文件状态有效.."_s);
        EXPECT_EQ(logLines(f), (QStringList{u"文件状态无效:AJ002 模组:库存调整,文件类型:库存调整单"_s, u"月结被中止.."_s}));
        EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "_s).match(f.LogList->item(0)->text()).hasMatch());
        EXPECT_EQ(f.StepLabel->text(), u"操作进度(1/3)："_s);
        EXPECT_FALSE(f.MonthEndButton->isEnabled());
        // With AJ002 final (status 7), the pre-check passes. The dialog moves to step 2, and the
        // pre-check button and the end date are locked.
        db.exec(u"update Inv_AdjMain set docStatus = 7 where Sid = ?"_s, {pending});
        EXPECT_EQ(click(f.PreCheckButton), QString());
        EXPECT_EQ(logLines(f).last(), u"预处理完成.."_s);
        EXPECT_EQ(f.StepLabel->text(), u"操作进度(2/3)："_s);
        EXPECT_TRUE(f.MonthEndButton->isEnabled());
        EXPECT_FALSE(f.PreCheckButton->isEnabled());
        EXPECT_TRUE(f.EndEdit->isReadOnly());
        // The period is still active: refused after the pre-check passed, nothing changed.
        EXPECT_EQ(click(f.MonthEndButton, Answer::No), u"确实要进行月结吗？"_s);
        EXPECT_EQ(click(f.MonthEndButton, Answer::Yes), u"错误，月结之前需要先冻结交易期.."_s);
        EXPECT_FALSE(db.inTransaction());
        // The whole log goes to the clipboard.
        f.CopyAll->trigger();
        EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(u"预处理完成.."_s));
    }));
    // Rejecting the dialog left the period active and created no new one.
    EXPECT_EQ(status(dec), 1);
    EXPECT_EQ(scalar(u"select count(*) from Inv_Session"_s).toInt(), 1);

    select(u"2015第12期"_s);
    // Freezing asks for confirmation, naming the period, and sets status 2; after reselecting,
    // Enable takes Freeze's place in the popup.
    EXPECT_EQ(popup(periods().PM_Freeze, Answer::Yes), u"确实要冻结交易期2015第12期吗？"_s);
    EXPECT_EQ(status(dec), 2);
    select(u"2015第12期"_s);
    EXPECT_FALSE(periods().PM_Freeze->isEnabled());
    EXPECT_TRUE(periods().PM_Enable->isEnabled());
    // A new dialog on the frozen period runs to completion and ends at step 3.
    ASSERT_TRUE(monthEnd([&](TPeriodMonthEForm& f) {
        f.EndEdit->setText(u"2015-12-31"_s);
        EXPECT_EQ(click(f.PreCheckButton), QString());
        EXPECT_EQ(click(f.MonthEndButton, Answer::Yes), u"月结完成.."_s);
        EXPECT_EQ(f.StepLabel->text(), u"操作进度(3/3)："_s);
        // mid(1) skips the pre-check line that this dialog logged first.
        EXPECT_EQ(logLines(f).mid(1), (QStringList{u"正在计算物料库存量.."_s, u"正在计算加工商库存量.."_s, u"正在完结交易期.."_s, u"月结完成.."_s,
                                                  u"正在创建新的交易期.."_s, u"新交易期创建成功.."_s}));
    }));
    Result p = db.run(u"select InvStatus, CloseDate from Inv_Session where Sid = ?"_s, {dec});
    // The closed period has status 3 and the end date that was typed.
    EXPECT_EQ(p.value(0, 0).toInt(), 3);
    EXPECT_EQ(p.value(0, 1).toDate(), QDate(2015, 12, 31));
    // The next period opens the day after 2015-12-31. That day is in a new year, so the period is
    // named 2016第1期 and is active.
    Result next = db.run(u"select CDesc, OpenDate, InvStatus, Yr, Sn from Inv_Session where Sid <> ?"_s, {dec});
    ASSERT_EQ(next.rows(), 1);
    EXPECT_EQ(next.text(0, 0), u"2016第1期"_s);
    EXPECT_EQ(next.value(0, 1).toDate(), QDate(2016, 1, 1));
    EXPECT_EQ(next.value(0, 2).toInt(), 1);
    // A's snapshot: 10 − 3 = 7. AJ003, dated after the end date, is not counted.
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_SessionSnap where Mid = ? and mfSerID = ?"_s, {dec, A}).toDouble(), 7);
    // The events in order: freeze, month-end, and the insertion of the new period.
    EXPECT_EQ(scalar(u"select string_agg(EvtCode, ',' order by Sid) from Sys_EventLog where ModCode = 700110"_s).toString(), u"冻结,月结,ins"_s);
}

// With no period yet, the month-end dialog creates the first one from a typed start date.
TEST_F(PeriodWindowsTest, TheFirstPeriodIsCreatedFromTheStartDateTyped)
{
    // A final document dated 2016-02-27 sets the latest start date the check accepts.
    adj(u"L1"_s, QDate(2016, 2, 27), 7, u"AJ010"_s, {{A, 1}});
    openList(700110);
    // The popup is opened with no row selected, and month-end is still offered so that the first
    // period can be made.
    periods().BaseFormPopupMenuPopup();
    EXPECT_TRUE(periods().PM_MonthEnd->isEnabled());
    ASSERT_TRUE(monthEnd([&](TPeriodMonthEForm& f) {
        EXPECT_TRUE(f.creating());
        EXPECT_EQ(f.NameEdit->text(), u"正在创建"_s);
        EXPECT_FALSE(f.NoteLabel->isHidden());
        EXPECT_EQ(f.NoteLabel->text(), u"这将创建第一个交易期，请确保开始时间早于已有库存文件"_s);
        EXPECT_TRUE(f.EndEdit->isHidden());
        EXPECT_FALSE(f.StartEdit->isReadOnly());
        // A blank, month 13 and year 1700 are refused as invalid. 2016-03-01 falls after AJ010's
        // date, so the date check stops the run and logs AJ010.
        const std::vector<std::pair<QString, QString>> starts{{u" "_s, u"请输入开始日期.."_s},
                                                              {u"2016-13-01"_s, u"请输入有效的开始日期.."_s},
                                                              {u"1700-01-01"_s, u"请输入有效的开始日期.."_s},
                                                              {u"2016-03-01"_s, u"请先确保所有库存文件日期有效.."_s}};
        for (const auto& [text, message] : starts) {
            f.StartEdit->setText(text);
            EXPECT_EQ(click(f.PreCheckButton), message) << text.toStdString();
        }
        EXPECT_EQ(logLines(f), (QStringList{u"文件日期无效:AJ010 模组:库存调整,文件类型:库存调整单"_s, u"月结被中止.."_s}));
        // 2016-02-01 precedes AJ010, so the pre-check passes.
        f.StartEdit->setText(u"2016-02-01"_s);
        EXPECT_EQ(click(f.PreCheckButton), QString());
        EXPECT_EQ(click(f.MonthEndButton, Answer::Yes), u"月结完成.."_s);
        EXPECT_EQ(logLines(f).mid(logLines(f).size() - 2), (QStringList{u"正在创建新的交易期.."_s, u"新交易期创建成功.."_s}));
    }));
    // One period: named with its start year and sequence 1 although it starts in February, active,
    // with no close date, and numbered.
    Result p = db.run(u"select CDesc, OpenDate, InvStatus, CloseDate is null, docNum from Inv_Session"_s);
    ASSERT_EQ(p.rows(), 1);
    EXPECT_EQ(p.text(0, 0), u"2016第1期"_s);
    EXPECT_EQ(p.value(0, 1).toDate(), QDate(2016, 2, 1));
    EXPECT_EQ(p.value(0, 2).toInt(), 1);
    EXPECT_TRUE(p.value(0, 3).toBool());
    EXPECT_FALSE(p.text(0, 4).isEmpty());
    // Now a period exists: the month-end of an empty selection no longer creates one.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 1);
}

// Sets up three closed periods, October to December, and an active January. December has a
// snapshot of A = 5, and the session runs on January.
TEST_F(PeriodWindowsTest, FreezeEnableAndDeleteFromThePopupAndTheCheckOnClosing)
{
    const int oct = period(u"2015第10期"_s, QDate(2015, 10, 1), 3, QDate(2015, 10, 31));
    const int nov = period(u"2015第11期"_s, QDate(2015, 11, 1), 3, QDate(2015, 11, 30));
    const int dec = period(u"2015第12期"_s, QDate(2015, 12, 1), 3, QDate(2015, 12, 31));
    const int jan = period(u"2016第1期"_s, QDate(2016, 1, 1), 1);
    db.exec(u"insert into Inv_SessionSnap(Mid, Locus, mfSerID, Qty) values (?, 'L1', ?, 5)"_s, {dec, A});
    session->InvSessionSid = jan;
    session->InvSessionStatus = 1;
    openList(700110);

    // For a closed period between others, only View is enabled.
    select(u"2015第11期"_s);
    EXPECT_FALSE(periods().PM_Freeze->isEnabled());
    EXPECT_FALSE(periods().PM_Enable->isEnabled());
    EXPECT_FALSE(periods().PM_MonthEnd->isEnabled());
    EXPECT_TRUE(periods().PM_View->isEnabled());

    select(u"2016第1期"_s);
    // Answering No leaves January active; Yes freezes it; Enable then restores status 1.
    EXPECT_EQ(popup(periods().PM_Freeze, Answer::No), u"确实要冻结交易期2016第1期吗？"_s);
    EXPECT_EQ(status(jan), 1);
    popup(periods().PM_Freeze, Answer::Yes);
    EXPECT_EQ(status(jan), 2);
    select(u"2016第1期"_s);
    EXPECT_EQ(popup(periods().PM_Enable, Answer::Yes), u"确实要启用交易期2016第1期吗？"_s);
    EXPECT_EQ(status(jan), 1);

    // Deleting: each refusal in its turn, with the framework's confirmation first.
    auto remove = [&](const QString& name) {
        select(name);
        prompter.clear();
        prompter.answer(Answer::Yes);
        periods().BaseFormPM_Del->trigger();
        return prompter.lastText();
    };
    // December is closed and January, the next period, is not, so December's snapshot is January's
    // opening stock and December stays.
    EXPECT_EQ(remove(u"2015第12期"_s), u"错误，此交易期月结数需要作为下一非完结交易期的期初数，不可删除.."_s);
    EXPECT_EQ(prompter.texts().first(), u"确实要删除..库存交易期2015第12期吗？"_s);
    // November lies between two periods and cannot go.
    EXPECT_EQ(remove(u"2015第11期"_s), u"错误,不能删除中间的交易期.."_s);
    // A second client registered as online in January blocks January's deletion until the online
    // row is removed.
    auto other = newClient();
    db.exec(u"insert into sys_onlineuser(Spid, UserCode, appStartTime, InvSid, InvStatus) values (?, 'u2', ?::timestamptz, ?, 1)"_s,
            {other.session->SessionSpid.toInt(), other.session->appStartTime, jan});
    EXPECT_EQ(remove(u"2016第1期"_s), u"有其他用户正在使用此交易期，操作被终止.."_s);
    db.exec(u"delete from sys_onlineuser"_s);
    // The newest goes and gives the one before it back, with an empty snapshot.
    EXPECT_EQ(remove(u"2016第1期"_s), u"确实要删除..库存交易期2016第1期吗？"_s);
    Result p = db.run(u"select InvStatus, CloseDate is null, (select count(*) from Inv_SessionSnap where Mid = ?) from Inv_Session where Sid = ?"_s,
                      {dec, dec});
    EXPECT_EQ(p.value(0, 0).toInt(), 1);
    EXPECT_TRUE(p.value(0, 1).toBool());
    EXPECT_EQ(p.value(0, 2).toInt(), 0);
    // The oldest may go too: its stock opens a closed period.
    EXPECT_EQ(remove(u"2015第10期"_s), u"确实要删除..库存交易期2015第10期吗？"_s);
    EXPECT_EQ(scalar(u"select count(*) from Inv_Session where Sid in (?, ?)"_s, {oct, jan}).toInt(), 0);
    EXPECT_EQ(status(nov), 3);
    EXPECT_FALSE(db.inTransaction());

    // The period this session started with is gone: closing the list ends the program.
    prompter.clear();
    list->close();
    list = nullptr;
    EXPECT_EQ(prompter.lastText(), u"当前活跃交易期发生变更，系统需要重新启动.."_s);
    EXPECT_EQ(ui.closed, 1);
    // Unchanged, the list closes quietly.
    session->InvSessionSid = dec;
    session->InvSessionStatus = 1;
    openList(700110);
    prompter.clear();
    list->close();
    list = nullptr;
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_EQ(ui.closed, 1);
}

TEST_F(PeriodWindowsTest, TheSnapshotPages)
{
    const int dec = period(u"2015第12期"_s, QDate(2015, 12, 1), 3, QDate(2015, 12, 31));
    period(u"2016第1期"_s, QDate(2016, 1, 1), 1);
    // V1 has status 1 and V2 status 0; the fourth page shows them as 暂停交易 and 正常交易.
    db.exec(u"insert into Mf_Unit(UnitCode, CDesc, IsSubCont, Status) values ('V1', '甲加工', true, 1), ('V2', '乙加工', true, 0)"_s);
    // Own stock: A is 7 at L1 and 6 at L2, B is 2 at L1, so by item A is 13 and B is 2.
    db.exec(u"insert into Inv_SessionSnap(Mid, Locus, mfSerID, Qty) values (?, 'L1', ?, 7), (?, 'L1', ?, 2), (?, 'L2', ?, 6)"_s,
            {dec, A, dec, B, dec, A});
    // Subcontracted stock: A is 3 at V1 and 1.5 at V2, so the total by item is 4.5.
    db.exec(u"insert into Inv_SessionVenSnap(Mid, Vendor, mfSerID, Qty) values (?, 'V1', ?, 3), (?, 'V2', ?, 1.5)"_s, {dec, A, dec, A});
    openList(700110);
    select(u"2015第12期"_s);
    bool ran = false;
    prompter.answerModal([&](QObject* o) {
        ran = true;
        auto& v = *static_cast<TPeriodViewForm*>(o);
        EXPECT_EQ(v.windowTitle(), u"查看月结表"_s);
        EXPECT_TRUE(v.PeriodLabel->text().contains(u"2015第12期"_s));
        EXPECT_TRUE(v.PeriodLabel->text().contains(u"2015-12-31"_s));
        QStringList tabs;
        for (int i = 0; i < v.Pages->count(); ++i)
            tabs << v.Pages->tabText(i);
        EXPECT_EQ(tabs, (QStringList{u"本公司(按物料分)"_s, u"本公司(按地点分)"_s, u"委外(按物料分)"_s, u"委外(按加工商分)"_s}));
        // Each page's rows as "field=value" joined, in the page's order.
        auto rows = [&](int page, const QStringList& fields) {
            QStringList out;
            DataSet& d = *v.pageData[page];
            for (d.first(); !d.eof(); d.next()) {
                QStringList cells;
                for (const QString& f : fields)
                    cells << d.value(f).toString();
                out << cells.join(u'|');
            }
            return out;
        };
        const QStringList item{u"SerCode"_s, u"CDesc"_s, u"Model"_s, u"Spec"_s, u"TypeName"_s, u"ClassName"_s, u"BasUom"_s, u"Qty"_s};
        // Type 2 is shown as 原料 and type 0 as 成品; B's missing model, spec and class leave empty
        // cells.
        EXPECT_EQ(rows(0, item), (QStringList{u"A01|物料A|M-1|10x20|原料|塑胶件|PCS|13"_s, u"B01|物料B|||成品||KG|2"_s}));
        // Rows are ordered by location, then item; L2 has no department, so its DeptName is empty.
        EXPECT_EQ(rows(1, QStringList{u"Locus"_s, u"DeptName"_s} + item),
                  (QStringList{u"L1|仓储部|A01|物料A|M-1|10x20|原料|塑胶件|PCS|7"_s, u"L1|仓储部|B01|物料B|||成品||KG|2"_s,
                               u"L2||A01|物料A|M-1|10x20|原料|塑胶件|PCS|6"_s}));
        EXPECT_EQ(rows(2, QStringList{u"SerCode"_s, u"Qty"_s}), (QStringList{u"A01|4.5"_s}));
        EXPECT_EQ(rows(3, QStringList{u"Vendor"_s, u"VenName"_s, u"VenStatus"_s, u"SerCode"_s, u"Qty"_s}),
                  (QStringList{u"V1|甲加工|暂停交易|A01|3"_s, u"V2|乙加工|正常交易|A01|1.5"_s}));
        return int(QDialog::Accepted);
    });
    prompter.clear();
    // If no dialog ran, the failure message lists the prompts shown instead.
    periods().PM_View->trigger();
    EXPECT_TRUE(ran) << prompter.texts().join(u'/').toStdString();
}

// ---------------------------------------------------------------- accounting periods

namespace {

// Reuses the inventory fixture, including its clock and items, and adds helpers for accounting
// periods and money documents.
class FaPeriodWindowsTest : public PeriodWindowsTest {
protected:
    // Inserts an accounting period covering one calendar month: 2026-03-01 gives Date1 2026-03-31
    // and AllDays 31. Returns its Sid.
    int faPeriod(const QString& memo, const QDate& start, int status)
    {
        return scalar(u"insert into Fa_Session(Memo, Date0, Date1, AllDays, FaStatus, CrBy, CrDate) "
                      "values (?, ?, ?, ?, ?, 'sys', korvane_now() - interval '1 day') returning Sid"_s,
                      {memo, start, QDate(start.year(), start.month(), start.daysInMonth()), start.daysInMonth(), status})
            .toInt();
    }
    int faStatus(int sid) { return scalar(u"select FaStatus from Fa_Session where Sid = ?"_s, {sid}).toInt(); }
    // Two money modules configured by registry rows alone: receipts whose amount is the sum of
    // their rows and which need approval (inflow), and payments whose amount is on the header
    // and which need none (outflow).
    void moneyModules()
    {
        // Both header tables have FDate, Cur, FaClass, docNum and docStatus; the receipt's amounts
        // sit in a separate item table.
        db.exec(u"create table Fa_TestRcvMain (Sid integer generated by default as identity primary key, FDate date, Cur citext, "
                "FaClass citext, VenCode citext, docNum varchar(30), docStatus smallint not null default 1, CrDate timestamp(3))"_s);
        db.exec(u"create table Fa_TestRcvItem (Sid integer generated by default as identity primary key, Mid integer, Amt numeric(18,6))"_s);
        db.exec(u"create table Fa_TestPayMain (Sid integer generated by default as identity primary key, FDate date, Cur citext, "
                "FaClass citext, Amt numeric(18,6), docNum varchar(30), docStatus smallint not null default 1, CrDate timestamp(3))"_s);
        // Registers both as ordinary document modules; only the receipt module names an item table
        // and a partner column.
        db.exec(u"insert into sys_ModList(ModCode, CDesc, GrpCode, ModType, TblName, ItemTblName, DateFldName, UnitFldName) values "
                "(909901, '测试收款', '9', false, 'Fa_TestRcvMain', 'Fa_TestRcvItem', 'FDate', 'VenCode'), "
                "(909902, '测试付款', '9', false, 'Fa_TestPayMain', null, 'FDate', null)"_s);
        // FaAmtsExpr and FaMainAmt state where each amount is read: from the receipt rows (B.Amt)
        // or from the payment header (A.Amt).
        db.exec(u"insert into sys_docNum(ModCode, CDesc, needApp, FaType, FaAmtsExpr, FaMainAmt) values "
                "(909901, '测试收款单', true, 2, 'B.Amt', false), (909902, '测试付款单', false, 1, 'A.Amt', true)"_s);
    }
    // Adds the amount row and a zero row, so the sum of the rows equals `amt`. Returns the header
    // Sid.
    int receipt(const QString& number, const QDate& date, const QString& cur, int status, double amt)
    {
        const int sid = scalar(u"insert into Fa_TestRcvMain(FDate, Cur, FaClass, VenCode, docNum, docStatus) values (?, ?, 'C1', 'V1', ?, ?) returning Sid"_s,
                               {date, cur, number, status})
                            .toInt();
        db.exec(u"insert into Fa_TestRcvItem(Mid, Amt) values (?, ?), (?, 0)"_s, {sid, amt, sid});
        return sid;
    }
    void payment(const QString& number, const QDate& date, const QString& cur, int status, double amt)
    {
        db.exec(u"insert into Fa_TestPayMain(FDate, Cur, FaClass, Amt, docNum, docStatus) values (?, ?, 'C1', ?, ?, ?)"_s, {date, cur, amt, number, status});
    }
    // Lists a period's funds snapshot as "CUR=amount" sorted by currency, for example "RMB=120".
    QStringList snapshot(int sid)
    {
        QStringList out;
        Result r = db.run(u"select Cur::text || '=' || Amt::float8 from Fa_SessionSnap where Mid = ? order by Cur"_s, {sid});
        for (int i = 0; i < r.rows(); ++i)
            out << r.text(i, 0);
        return out;
    }
};

} // namespace

TEST_F(FaPeriodWindowsTest, PeriodsAreCreatedAheadOneMonthAtATime)
{
    // The clock is moved to 2026-03-12, so a first period defaults to a start of 2026-03-01.
    db.exec(u"set korvane.fake_now = '2026-03-12 09:00:00'"_s);
    session->clock.invalidate();
    openList(900100);
    EXPECT_TRUE(list->BaseFormPM_New->isVisible());
    EXPECT_FALSE(list->BaseFormPM_CopyFile->isVisible());
    // The first: its start is typed, and must be the first of a month.
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        auto* note = e.findChild<QLabel*>(u"FirstNote"_s);
        ASSERT_TRUE(note);
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(note->text(), u"这是第一个核算期，如果现有财务文件早于此核算期的开始日期，将无法月结"_s);
        EXPECT_TRUE(e.control(u"Date0"_s)->isEnabled());
        EXPECT_EQ(e.EditBaseDataSet.value(u"Date0"_s).toDate(), QDate(2026, 3, 1));
        // A start that is not the first of a month is refused.
        e.EditBaseDataSet[u"Date0"_s] = QDate(2026, 2, 15);
        EXPECT_EQ(save(e), u"开始日期应该为每月一日"_s);
        e.EditBaseDataSet[u"Date0"_s] = QDate(2026, 2, 1);
        EXPECT_EQ(save(e), QString());
    }));
    // February 2026: ends on the 28th, spans 28 days, has Memo 2026/2 built from the start, status
    // 4, GzIsEnd false, and a number.
    Result feb = db.run(u"select Date1, AllDays, Memo, FaStatus, GzIsEnd, docNum from Fa_Session"_s);
    ASSERT_EQ(feb.rows(), 1);
    EXPECT_EQ(feb.value(0, 0).toDate(), QDate(2026, 2, 28));
    EXPECT_EQ(feb.value(0, 1).toInt(), 28);
    EXPECT_EQ(feb.text(0, 2), u"2026/2"_s);
    EXPECT_EQ(feb.value(0, 3).toInt(), 4);
    EXPECT_FALSE(feb.value(0, 4).toBool());
    EXPECT_FALSE(feb.text(0, 5).isEmpty());
    // The next follows the latest, whatever is typed; its name must be its own.
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_TRUE(e.findChild<QLabel*>(u"FirstNote"_s)->isHidden());
        EXPECT_FALSE(e.control(u"Date0"_s)->isEnabled());
        EXPECT_EQ(e.EditBaseDataSet.value(u"Date0"_s).toDate(), QDate(2026, 3, 1));
        e.EditBaseDataSet[u"Date0"_s] = QDate(2027, 1, 1);
        // A period may not reuse another period's Memo.
        e.EditBaseDataSet[u"Memo"_s] = u"2026/2"_s;
        EXPECT_EQ(save(e), u"已经有名称为2026/2的核算期,不可以重复.."_s);
        e.EditBaseDataSet[u"Memo"_s] = u"三月"_s;
        EXPECT_EQ(save(e), QString());
    }));
    Result mar = db.run(u"select Date0, Date1, AllDays from Fa_Session where Memo = '三月'"_s);
    ASSERT_EQ(mar.rows(), 1);
    EXPECT_EQ(mar.value(0, 0).toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(mar.value(0, 1).toDate(), QDate(2026, 3, 31));
    EXPECT_EQ(mar.value(0, 2).toInt(), 31);
    // A saved period stays as it is.
    list->refreshKeepPos();
    // Opening a saved period and clicking Modify is refused, and the form does not enter editing.
    EXPECT_TRUE(openEdit(u"Memo"_s, u"2026/2"_s, [&](TEditBaseForm& e) {
        prompter.clear();
        e.EditModify->click();
        EXPECT_EQ(prompter.lastText(), u"不能修改核算期.."_s);
        EXPECT_FALSE(e.IsEditing);
    }));
}

TEST_F(FaPeriodWindowsTest, TheMonthEndStoresTheFundsAndActivatesTheNextMonth)
{
    moneyModules();
    // March is active and April is prepared with status 4; the session runs on March.
    const int mar = faPeriod(u"2026/3"_s, QDate(2026, 3, 1), 1);
    const int apr = faPeriod(u"2026/4"_s, QDate(2026, 4, 1), 4);
    session->FaSessionSid = mar;
    session->FaSessionStatus = 1;
    // R0 falls before the first period, and R1 is waiting for approval (status 5). Each in turn
    // stops the pre-check.
    const int early = receipt(u"R0"_s, QDate(2026, 2, 20), u"RMB"_s, 7, 5);
    const int waiting = receipt(u"R1"_s, QDate(2026, 3, 10), u"RMB"_s, 5, 100);
    // R2 on March's last day and R3 in USD count; R4 on 1 April belongs to the next month.
    receipt(u"R2"_s, QDate(2026, 3, 31), u"RMB"_s, 7, 50);
    receipt(u"R3"_s, QDate(2026, 3, 5), u"USD"_s, 8, 20);
    receipt(u"R4"_s, QDate(2026, 4, 1), u"RMB"_s, 7, 999);   // the next month
    payment(u"P1"_s, QDate(2026, 3, 15), u"RMB"_s, 1, 30);    // needs no approval: counts as it is
    payment(u"P2"_s, QDate(2026, 3, 16), u"RMB"_s, 9, 1000);  // void
    openList(900100);

    // A prepared month is not enabled while the one before it is open.
    select(u"2026/4"_s);
    EXPECT_TRUE(periods().PM_Enable->isEnabled());
    // April cannot be enabled while March is open, so it keeps status 4.
    EXPECT_EQ(popup(periods().PM_Enable, Answer::Yes), u"请先完结上一交易期.."_s);
    EXPECT_EQ(faStatus(apr), 4);

    select(u"2026/3"_s);
    // ASSERT_TRUE inside the lambda only leaves the lambda, and the test goes on after a failed
    // run.
    auto run = [&](const std::function<void(TPeriodMonthEForm&)>& drive) { ASSERT_TRUE(monthEnd(drive)); };
    run([&](TPeriodMonthEForm& f) {
        // The dialog takes both dates from the period, and the end date cannot be changed.
        EXPECT_EQ(f.StartEdit->text(), u"2026-03-01"_s);
        EXPECT_EQ(f.EndEdit->text(), u"2026-03-31"_s);
        EXPECT_TRUE(f.EndEdit->isReadOnly());
        // The first accounting period: documents dated before it, then documents of its days.
        EXPECT_EQ(click(f.PreCheckButton), u"请先确保所有财务文件日期有效.."_s);
        EXPECT_EQ(logLines(f), (QStringList{u"正在检查实际财务文件日期有效.."_s, u"文件日期无效:R0 模组:测试收款,文件类型:测试收款单"_s, u"月结被中止.."_s}));
        db.exec(u"delete from Fa_TestRcvMain where Sid = ?"_s, {early});
        // The log is cleared so the next comparison sees only the second run.
        f.LogList->clear();
        EXPECT_EQ(click(f.PreCheckButton), u"请先确保所有财务文件状态有效.."_s);
        EXPECT_EQ(logLines(f), (QStringList{u"正在检查实际财务文件日期有效.."_s, u"正在检查实际财务文件状态有效.."_s,
                                            u"文件状态无效:R1 模组:测试收款,文件类型:测试收款单"_s, u"月结被中止.."_s}));
        // With R1 approved the pre-check passes, and the month-end is still refused because March
        // is not frozen.
        db.exec(u"update Fa_TestRcvMain set docStatus = 7 where Sid = ?"_s, {waiting});
        EXPECT_EQ(click(f.PreCheckButton), QString());
        EXPECT_EQ(click(f.MonthEndButton, Answer::Yes), u"错误，月结之前需要先冻结核算期.."_s);
    });
    select(u"2026/3"_s);
    EXPECT_EQ(popup(periods().PM_Freeze, Answer::Yes), u"确实要冻结核算期2026/3吗？"_s);
    // Another online user on March blocks the month-end; after that row is deleted, a second click
    // in the same dialog completes it.
    auto other = newClient();
    db.exec(u"insert into sys_onlineuser(Spid, UserCode, appStartTime, FaSid, FaStatus) values (?, 'u2', ?::timestamptz, ?, 1)"_s,
            {other.session->SessionSpid.toInt(), other.session->appStartTime, mar});
    select(u"2026/3"_s);
    run([&](TPeriodMonthEForm& f) {
        EXPECT_EQ(click(f.PreCheckButton), QString());
        EXPECT_EQ(click(f.MonthEndButton, Answer::Yes), u"有其他用户正在使用此核算期，操作被终止.."_s);
        db.exec(u"delete from sys_onlineuser"_s);
        EXPECT_EQ(click(f.MonthEndButton, Answer::Yes), u"月结完成.."_s);
        EXPECT_TRUE(logLines(f).contains(u"正在计算资金量.."_s));
    });
    // March is closed (3), and April, which was prepared, becomes active (1).
    EXPECT_EQ(faStatus(mar), 3);
    EXPECT_EQ(faStatus(apr), 1);
    // Approved receipts 100 + 50 less the payment of 30; the void payment and April's receipt
    // do not count.
    EXPECT_EQ(snapshot(mar), (QStringList{u"RMB=120"_s, u"USD=20"_s}));

    // April starts from March's funds.
    runCommand(*session, [&] { GetCurFunds(*session, {}, FundsNormal, true, false, QDate(2026, 4, 30)); });
    // RMB: March's 120 carried forward, plus R4's 999 dated 1 April, gives 1119, listed as the
    // opening figure and then the receipt. USD: only the 20 carried forward.
    Result apr30 = db.run(u"select Cur::text, sum(Amt)::float8, string_agg(DocType, ',' order by FDate, DocType) from Fa_CurFunds group by Cur order by Cur"_s);
    ASSERT_EQ(apr30.rows(), 2);
    EXPECT_EQ(apr30.value(0, 1).toDouble(), 1119);
    EXPECT_EQ(apr30.text(0, 2), u"期初数,测试收款单"_s);
    EXPECT_EQ(apr30.value(1, 1).toDouble(), 20);

    // The view lists the funds per currency.
    select(u"2026/3"_s);
    // The view's first page holds one row per currency, RMB 120 first.
    prompter.answerModal([&](QObject* o) {
        auto& v = *static_cast<TPeriodViewForm*>(o);
        DataSet& d = *v.pageData[0];
        EXPECT_EQ(d.recordCount(), 2);
        d.first();
        EXPECT_EQ(d.value(u"Amt"_s).toDouble(), 120);
        return int(QDialog::Accepted);
    });
    popup(periods().PM_View);

    // Deleting: March's funds open April, so March stays; April, the newest, goes and gives
    // March back, without its snapshot.
    auto remove = [&](const QString& name) {
        select(name);
        prompter.clear();
        prompter.answer(Answer::Yes);
        periods().BaseFormPM_Del->trigger();
        return prompter.lastText();
    };
    // April is not closed, and March's snapshot is its opening, so March cannot be deleted.
    EXPECT_EQ(remove(u"2026/3"_s), u"错误，此核算期月结数需要作为下一非完结核算期的期初数，不可删除.."_s);
    // Deleting April, the newest, reopens March and empties its snapshot.
    remove(u"2026/4"_s);
    EXPECT_EQ(faStatus(mar), 1);
    EXPECT_TRUE(snapshot(mar).isEmpty());
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(FaPeriodWindowsTest, FundsWithoutAnyPeriodAndTheirDesignErrors)
{
    moneyModules();
    // R1 is approved and counts in Amt; R2 is still waiting (status 5), and its 4 appears under
    // unAppAmt instead.
    receipt(u"R1"_s, QDate(2020, 1, 1), u"RMB"_s, 7, 10);
    receipt(u"R2"_s, QDate(2026, 1, 1), u"RMB"_s, 5, 4);
    // No period at all: every document counts.
    runCommand(*session, [&] { GetCurFunds(*session, u"RMB"_s, FundsNormal, true, false, QDate()); });
    Result r = db.run(u"select sum(Amt)::float8, sum(unAppAmt)::float8 from Fa_CurFunds"_s);
    EXPECT_EQ(r.value(0, 0).toDouble(), 10);
    EXPECT_EQ(r.value(0, 1).toDouble(), 4);
    // The lock of one currency's computation is let go afterwards.
    EXPECT_EQ(scalar(u"select count(*) from Sys_ModLocks"_s).toInt(), 0);
    prompter.clear();
    // Asking for neither actual nor planned money is refused with an error naming the call.
    runCommand(*session, [&] { GetCurFunds(*session, {}, FundsNormal, false, false, QDate()); });
    EXPECT_TRUE(prompter.lastText().contains(u"无效的GetCurFunds调用,actualDoc和PlanDoc不可以同时为零.."_s)) << prompter.lastText().toStdString();
    // A module whose expression fails is named.
    db.exec(u"update sys_docNum set FaAmtsExpr = 'B.NoSuchColumn' where ModCode = 909901"_s);
    prompter.clear();
    runCommand(*session, [&] { GetCurFunds(*session, {}, FundsNormal, true, false, QDate()); });
    EXPECT_TRUE(prompter.lastText().startsWith(u"计算资金存量发生错误,当前模块 测试收款\r\n服务器消息:"_s)) << prompter.lastText().toStdString();
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(FaPeriodWindowsTest, AnActionOnAMoneyDocumentHoldsTheFinancePeriodsShared)
{
    // The base's period check of every status action, inside the action's transaction.
    auto sharedLocks = [&](int faType) {
        // Builds a module record with only the code and FaType, runs the status-action period
        // check inside a transaction, and counts this backend's advisory share locks while the
        // transaction is still open.
        ModuleRecord m;
        m.ModCode = 909901;
        m.FaType = faType;
        Transaction tx(db);
        checkDocumentPeriod(*session, m, QDate(), PeriodUse::Action, true, 12, u"提交"_s);
        return scalar(u"select count(*) from pg_locks where locktype = 'advisory' and mode = 'ShareLock' and pid = pg_backend_pid()"_s).toInt();
    };
    // Type 2 takes one shared lock; types 0 and 4 take none.
    EXPECT_EQ(sharedLocks(2), 1);
    EXPECT_EQ(sharedLocks(0), 0);
    EXPECT_EQ(sharedLocks(4), 0);  // planned money is not in the closing funds
}

TEST_F(FaPeriodWindowsTest, FundsStartFromTheLatestCountOrTheClosingFundsAndPlansFallDueAfterTheirTerm)
{
    moneyModules();
    // Count documents go in Fa_SttMain/Fa_SttItem; the count made here, ST1, adds up to 50 + 30 =
    // 80 RMB.
    db.exec(u"create table Fa_SttMain (Sid integer generated by default as identity primary key, FDate date, Cur citext, "
            "docNum varchar(30), docStatus smallint not null default 1)"_s);
    db.exec(u"create table Fa_SttItem (Sid integer generated by default as identity primary key, Mid integer, Amt numeric(18,6))"_s);
    // A planned-receipt table whose PayTerm sets when each plan falls due.
    db.exec(u"create table Fa_TestPlanMain (Sid integer generated by default as identity primary key, FDate date, Cur citext, "
            "FaClass citext, PayTerm citext, Amt numeric(18,6), docNum varchar(30), docStatus smallint not null default 1)"_s);
    db.exec(u"insert into sys_ModList(ModCode, CDesc, GrpCode, ModType, TblName, DateFldName) values "
            "(909903, '测试收款计划', '9', false, 'Fa_TestPlanMain', 'FDate')"_s);
    db.exec(u"insert into sys_docNum(ModCode, CDesc, needApp, FaType, FaAmtsExpr, FaMainAmt) values (909903, '测试收款计划单', true, 5, 'A.Amt', true)"_s);
    // T30 gives planned documents a term of 30 days.
    db.exec(u"insert into Mf_PayTerm(PTCode, CDesc, PayDays) values ('T30', '月结30天', 30)"_s);
    // February is closed with RMB 500 and USD 7, and March is active.
    const int feb = faPeriod(u"2026/2"_s, QDate(2026, 2, 1), 3);
    faPeriod(u"2026/3"_s, QDate(2026, 3, 1), 1);
    db.exec(u"insert into Fa_SessionSnap(Mid, Cur, Amt) values (?, 'RMB', 500), (?, 'USD', 7)"_s, {feb, feb});
    const int cnt = scalar(u"insert into Fa_SttMain(FDate, Cur, docNum, docStatus) values ('2026-03-10', 'RMB', 'ST1', 7) returning Sid"_s).toInt();
    // Worked RMB figures: the count on 03-10 (80) replaces earlier history, including R1 of that
    // same day, so normal funds are 80 + R2's 6 = 86. The book figure for the count day leaves
    // counts out: 500 + R1's 5 = 505. Movements ignore the count: 500 + 5 + 6 = 511.
    db.exec(u"insert into Fa_SttItem(Mid, Amt) values (?, 50), (?, 30)"_s, {cnt, cnt});
    receipt(u"R1"_s, QDate(2026, 3, 10), u"RMB"_s, 7, 5);  // counted already
    receipt(u"R2"_s, QDate(2026, 3, 11), u"RMB"_s, 7, 6);
    // USD has no count: February's 7 plus R3's 3 gives 10 in every mode.
    receipt(u"R3"_s, QDate(2026, 3, 12), u"USD"_s, 7, 3);
    db.exec(u"insert into Fa_TestPlanMain(FDate, Cur, FaClass, PayTerm, Amt, docNum, docStatus) values ('2026-03-20', 'RMB', 'C1', 'T30', 40, 'PL1', 7)"_s);

    // Runs GetCurFunds, then sums the chosen column per currency, skipping currencies whose sum is
    // null, and returns "CUR=sum" lines.
    auto funds = [&](const QString& cur, int mode, bool actual, bool plan, const QDate& date, const char* column = "Amt") {
        runCommand(*session, [&] { GetCurFunds(*session, cur, mode, actual, plan, date); });
        QStringList out;
        Result r = db.run(u"select Cur::text || '=' || sum(%1)::float8 from Fa_CurFunds group by Cur having sum(%1) is not null order by Cur"_s.arg(
            QLatin1String(column)));
        for (int i = 0; i < r.rows(); ++i)
            out << r.text(i, 0);
        return out;
    };
    // The count replaces RMB's history up to the end of its day; USD starts from February.
    EXPECT_EQ(funds({}, FundsNormal, true, false, QDate(2026, 3, 31)), (QStringList{u"RMB=86"_s, u"USD=10"_s}));
    // The book funds a count is compared with leave that day's counts out.
    EXPECT_EQ(funds(u"RMB"_s, FundsCountBase, true, false, QDate(2026, 3, 10)), (QStringList{u"RMB=505"_s}));
    // Movements use no count.
    EXPECT_EQ(funds({}, FundsMovements, true, false, QDate(2026, 3, 31)), (QStringList{u"RMB=511"_s, u"USD=10"_s}));
    // A planned receipt falls due thirty days after its date.
    EXPECT_EQ(funds({}, FundsNormal, false, true, QDate(2026, 4, 30), "PlnAmt"), (QStringList{u"RMB=40"_s}));
    // PL1 dated 2026-03-20 with a 30-day term falls due on 2026-04-19, so up to 04-10 nothing is
    // planned and its row has no due date.
    EXPECT_EQ(funds({}, FundsNormal, false, true, QDate(2026, 4, 10), "PlnAmt"), QStringList());
    EXPECT_EQ(scalar(u"select FDate from Fa_CurFunds where DocNum = 'PL1'"_s).toDate(), QDate());
    funds({}, FundsNormal, false, true, QDate(2026, 4, 30), "PlnAmt");
    // Recomputed up to 04-30, PL1 carries its due date, 2026-04-19.
    EXPECT_EQ(scalar(u"select FDate from Fa_CurFunds where DocNum = 'PL1'"_s).toDate(), QDate(2026, 4, 19));
}
