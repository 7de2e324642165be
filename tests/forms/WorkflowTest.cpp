// The status workflow in the edit window: the actions each status offers, running them with
// their stamps, history and event log, every refusal in its order, two clients acting at once,
// the availability checks, and the status filter of the list window.
#include "forms/DBGrid.h"
#include "forms/DocStatusFilter.h"
#include "forms/OrderModule.h"
#include "engine/Workflow.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

using namespace kv;

namespace {

// Adds to OrderModuleTest the helpers that open a document window, list its actions, run one
// action and read the stored status.
class WorkflowTest : public kvtest::OrderModuleTest {
protected:
    // The window on the document, set up and shown as OpenEditForm would, without running it
    // modally (two clients can hold one each).
    std::unique_ptr<kvtest::TOrdE> window(Session& s, int sid)
    {
        // BaseDocSid is set before setUp and FormShow, and both run inside runCommand the way a
        // command would run them.
        auto w = std::make_unique<kvtest::TOrdE>(s, kvtest::kOrd);
        w->BaseDocSid = sid;
        runCommand(s, [&] {
            w->setUp();
            w->FormShow();
        });
        return w;
    }
    static QStringList actions(TEditBaseForm& w)
    {
        QStringList out;
        // One entry per row of DocActionDataSet, each its ActCode as text, in the data set's
        // order.
        for (int r = 0; r < w.DocActionDataSet.recordCount(); ++r)
            out << w.DocActionDataSet.rowValue(r, w.DocActionDataSet.findField(QStringLiteral("ActCode"))).toString();
        return out;
    }
    // Runs the action with the code through the window, the confirmation (when it comes to
    // one) answered Yes.
    static void run(TEditBaseForm& w, ScriptedPrompter& p, int act, const QString& memo = {})
    {
        // The double-click acts on the current row of DocActionDataSet, so the action must be
        // located first. A missing code fails the test and prints the code.
        ASSERT_TRUE(w.DocActionDataSet.locate(QStringLiteral("ActCode"), act)) << act;
        w.EditBaseMemo->setPlainText(memo);
        // Yes holds only while the action runs. Restoring No means later confirmations are
        // declined unless the test answers them explicitly.
        p.defaultAnswer = Answer::Yes;
        runCommand(w.session(), [&] { w.DocActionGridDblClick(); });
        p.defaultAnswer = Answer::No;
    }
    // Reads the status stored in T_Ord, not what the window shows.
    int status(int sid) { return scalar(QStringLiteral("select docStatus from T_Ord where Sid = ?"), {sid}).toInt(); }
};

} // namespace

TEST_F(WorkflowTest, TheFullPathWithStampsHistoryAndEventLog)
{
    // A fixed database time lets the ChkDate and history stamps be compared exactly. Invalidating
    // the session clock makes it read the time again after the setting.
    db.exec(QStringLiteral("set korvane.fake_now = '2026-06-01 09:00:00'"));
    session->clock.invalidate();
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    auto w = window(*session, sid);
    EXPECT_EQ(actions(*w), QStringList{"12"});
    EXPECT_EQ(w->BaseDocStatus->text(), QStringLiteral("编辑中"));
    // Action codes read as the status they leave in the tens digit and the one they reach in the
    // units digit. 12 moves status 1 to 2, and the run of 24, 45 and 57 ends at 7.
    run(*w, prompter, 12, QStringLiteral("请复核"));
    EXPECT_EQ(prompter.texts().at(prompter.texts().size() - 1), QStringLiteral("确实要提交复核该文件吗？"));
    EXPECT_EQ(status(sid), 2);
    EXPECT_EQ(actions(*w), (QStringList{"21", "23", "24"}));
    EXPECT_TRUE(w->EditBaseMemo->toPlainText().isEmpty());
    EXPECT_TRUE(w->DocChanged);
    run(*w, prompter, 24);
    // With an empty memo the confirmation asks about the missing comment. run answers Yes, so the
    // review still happens.
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("你还没有填写任何评述，确实要复核该文件吗？"));
    run(*w, prompter, 45);
    run(*w, prompter, 57, QStringLiteral("同意"));
    EXPECT_EQ(status(sid), 7);
    Result row = db.run(QStringLiteral("select ChkBy, ChkDate, AppBy, AppDate, docHis from T_Ord where Sid = ?"), {sid});
    EXPECT_EQ(row.text(0, 0), QStringLiteral("sys"));
    EXPECT_EQ(row.value(0, 1).toDateTime(), QDateTime(QDate(2026, 6, 1), QTime(9, 0)));
    EXPECT_EQ(row.text(0, 2), QStringLiteral("sys"));
    const QString history = row.text(0, 4);
    // History is newest first: the approval and its memo head the text, and the submission, the
    // oldest entry, ends it. Each entry is the user and time, then the action and memo, then a
    // blank line.
    EXPECT_TRUE(history.startsWith(QStringLiteral("sys 20260601 09:00:00\r\n批准,评述：同意\r\n\r\n"))) << history.toStdString();
    EXPECT_TRUE(history.contains(QStringLiteral("复核,评述：无")));
    EXPECT_TRUE(history.endsWith(QStringLiteral("提交复核,评述：请复核\r\n\r\n")));
    // Four actions give four event-log codes in the order written: the submit logs Chg, both
    // review steps log Chk and the approval logs App.
    EXPECT_EQ(scalar(QStringLiteral("select string_agg(EvtCode, ',' order by Sid) from Sys_EventLog where RefMid = ?"), {sid}).toString(),
              QStringLiteral("Chg,Chk,Chk,App"));
    EXPECT_EQ(scalar(QStringLiteral("select CDesc from Sys_EventLog where EvtCode = 'App'")).toString(), QStringLiteral("文件(SO-C011)被批准"));
    // Approved: no reset without the module's permission; with it, every stamp goes.
    EXPECT_EQ(actions(*w), (QStringList{"78"}));
    db.exec(QStringLiteral("update sys_docNum set canResetStatus = true where ModCode = ?"), {kvtest::kOrd});
    // A new window is built so the actions are read again after the permission changes.
    w = window(*session, sid);
    EXPECT_EQ(actions(*w), (QStringList{"71", "78"}));
    run(*w, prompter, 71);
    EXPECT_EQ(status(sid), 1);
    // Resetting with 71 brings the status back to 1 and clears all four check and approval stamps.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_Ord where Sid = ? and ChkBy is null and ChkDate is null and AppBy is null and AppDate is null"),
                     {sid})
                  .toInt(),
              1);
    // Invalidation stamps the expiry and shows it.
    db.exec(QStringLiteral("update T_Ord set docStatus = 8 where Sid = ?"), {sid});
    w = window(*session, sid);
    run(*w, prompter, 89);
    EXPECT_EQ(status(sid), 9);
    EXPECT_FALSE(scalar(QStringLiteral("select ExpiryDate from T_Ord where Sid = ?"), {sid}).isNull());
    EXPECT_TRUE(w->BaseEditExpDate->isVisibleTo(w.get()));
    // The actions leave no lock behind other than those of type 1.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_docLocks where LockType <> 1")).toInt(), 0);
}

TEST_F(WorkflowTest, ModulesWithoutACheckStepOrWithoutTheWorkflow)
{
    // NoCheckNeed skips the review stage: status 1 offers only 15, which moves straight to 5.
    db.exec(QStringLiteral("update sys_docNum set NoCheckNeed = true where ModCode = ?"), {kvtest::kOrd});
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    auto w = window(*session, sid);
    EXPECT_EQ(actions(*w), QStringList{"15"});
    run(*w, prompter, 15);
    EXPECT_EQ(status(sid), 5);
    EXPECT_EQ(actions(*w), (QStringList{"51", "56", "57"}));
    // Without the workflow the action grid is greyed and says why.
    db.exec(QStringLiteral("update sys_docNum set needApp = false where ModCode = ?"), {kvtest::kOrd});
    w = window(*session, sid);
    EXPECT_FALSE(w->DocActionGrid->isEnabled());
    // The double-click is still handled on the disabled grid and reports the reason through the
    // prompter.
    runCommand(*session, [&] { w->DocActionGridDblClick(); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("此类文件不需进行复核审批等操作"));
}

TEST_F(WorkflowTest, RefusalsLeaveStatusStampsAndHistoryAsTheyWere)
{
    db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode) values ('u2', '李四', 'Admins')"));
    db.exec(QStringLiteral("insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Chg, Chk, App) values ('u2', 'W01', true, true, true, true)"));
    // All three must-differ settings are on. Each case below stamps the earlier step with sys's
    // own name, once with a trailing blank and twice in another case, and it still counts as the
    // same user.
    session->settings.ChkAndChgMustDiff = session->settings.ChkAndAppMustDiff = session->settings.AppAndIvdMustDiff = true;
    struct Case {
        int status;
        const char* stamps; // columns set before the action
        int act;
        const char* message;
    } cases[] = {
        {2, "CrBy = 'SYS '", 24, "系统管理员不允许复核人和编辑人相同.."},
        {5, "ChkBy = 'sys'", 57, "系统管理员不允许审批人和复核人相同.."},
        {8, "AppBy = 'Sys'", 89, "系统管理员不允许确认失效人和审批人相同.."},
    };
    for (const auto& c : cases) {
        // Each case uses a fresh order at its starting status, with a known history so that any
        // write to it would show.
        const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"), c.status);
        db.exec(QStringLiteral("update T_Ord set docHis = 'old', ") + QString::fromUtf8(c.stamps) + QStringLiteral(" where Sid = ?"), {sid});
        auto w = window(*session, sid);
        prompter.clear();
        run(*w, prompter, c.act);
        EXPECT_EQ(prompter.lastText(), QString::fromUtf8(c.message)) << c.act;
        EXPECT_EQ(status(sid), c.status);
        EXPECT_EQ(scalar(QStringLiteral("select docHis from T_Ord where Sid = ?"), {sid}).toString(), QStringLiteral("old"));
        // Another user may.
        auto other = newClient();
        other.session->SysLogUserCode = QStringLiteral("u2");
        other.session->SysLogGrpCode = QStringLiteral("Admins");
        other.prompter->defaultAnswer = Answer::Yes;
        auto w2 = window(*other.session, sid);
        ASSERT_TRUE(w2->DocActionDataSet.locate(QStringLiteral("ActCode"), c.act));
        runCommand(*other.session, [&] { w2->DocActionGridDblClick(); });
        // act % 10 is the target status: 24 ends at 4, 57 at 7 and 89 at 9.
        EXPECT_EQ(status(sid), c.act % 10) << other.prompter->lastText().toStdString();
    }
    // Editing, the confirmation declined, an invalidated document, a missing right.
    const int sid = addOrder(QStringLiteral("C02"), QStringLiteral("W01"));
    auto w = window(*session, sid);
    w->EditModify->click();
    runCommand(*session, [&] { w->DocActionGridDblClick(); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("请先保存文件.."));
    // The queued Yes answers the confirmation that cancelling raises, which takes the window out
    // of edit mode for the next step.
    prompter.answer(Answer::Yes);
    w->EditCancel->click();
    ASSERT_FALSE(w->IsEditing);
    ASSERT_TRUE(w->DocActionDataSet.locate(QStringLiteral("ActCode"), 12));
    // Declining the empty-memo confirmation stops the action, and the status stays 1.
    prompter.answer(Answer::No);
    runCommand(*session, [&] { w->DocActionGridDblClick(); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("你还没有填写任何评述，确实要提交复核该文件吗？"));
    EXPECT_EQ(status(sid), 1);
    // Taking Chg from the group is enough to refuse the submit, even though the confirmation is
    // answered Yes.
    db.exec(QStringLiteral("update sys_Authorize set Chg = false where ModCode = ?"), {kvtest::kOrd});
    prompter.clear();
    run(*w, prompter, 12);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("你没有此操作权限.."));
    EXPECT_EQ(status(sid), 1);
}

TEST_F(WorkflowTest, InvalidatingDocumentsOfTheOpenPeriod)
{
    // Giving the module a date field lets the action compare the document's FDate with the open
    // periods below.
    db.exec(QStringLiteral("update sys_ModList set DateFldName = 'FDate' where ModCode = ?"), {kvtest::kOrd});
    // The open periods are what the database has.
    db.exec(QStringLiteral("insert into Inv_Session(Yr, Sn, CDesc, OpenDate, InvStatus) values (2026, 6, '2026第6期', '2026-06-01', 1)"));
    db.exec(QStringLiteral("insert into Fa_Session(Memo, Date0, Date1, FaStatus) values ('2026年6月', '2026-06-01', '2026-06-30', 1)"));
    struct Case {
        const char* settings;
        const char* date;
        const char* message; // empty: allowed
    } cases[] = {
        {"IOType = 3", "2026-06-10", "盘点表是当时的实际数,必须在交易期完结后方可申请失效.."},
        {"IOType = 1", "2026-06-10", "系统管理员不允许申请失效交易期内的库存交易文件.."},
        {"IOType = 1", "2026-05-31", ""},
        {"FaType = 3", "2026-06-01", "资金盘点表是当时的实际数,必须在核算期完结后方可申请失效.."},
        {"FaType = 2", "2026-06-01", "系统管理员不允许申请失效核算期内的实际财务文件.."},
    };
    for (const auto& c : cases) {
        // Both types are reset first, so each case tests only the one setting it names.
        db.exec(QStringLiteral("update sys_docNum set IOType = 0, FaType = 0 where ModCode = ?"), {kvtest::kOrd});
        db.exec(QStringLiteral("update sys_docNum set ") + QString::fromUtf8(c.settings) + QStringLiteral(" where ModCode = ?"), {kvtest::kOrd});
        const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"), 7);
        // In the IOType = 1 cases, 2026-06-10 lies inside the open stock period and is refused.
        // 2026-05-31 falls before that period's opening on 2026-06-01 and is allowed.
        db.exec(QStringLiteral("update T_Ord set FDate = ? where Sid = ?"), {QString::fromUtf8(c.date), sid});
        auto w = window(*session, sid);
        prompter.clear();
        run(*w, prompter, 78);
        const QString expected = QString::fromUtf8(c.message);
        if (expected.isEmpty()) {
            EXPECT_EQ(status(sid), 8) << c.settings << " " << prompter.lastText().toStdString();
        } else {
            EXPECT_EQ(prompter.lastText(), expected) << c.settings;
            EXPECT_EQ(status(sid), 7);
        }
    }
}

TEST_F(WorkflowTest, TwoClientsActingAtOnceOneWins)
{
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    auto other = newClient();
    // The other client is in the Admins group. Both windows open before either acts, so the other
    // one still offers 12.
    other.session->SysLogGrpCode = QStringLiteral("Admins");
    db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode) values ('u2', '李四', 'Admins')"));
    db.exec(QStringLiteral("insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Chg, Chk, App) values ('u2', 'W01', true, true, true, true)"));
    auto mine = window(*session, sid);
    auto theirs = window(*other.session, sid);
    run(*mine, prompter, 12);
    EXPECT_EQ(status(sid), 2);
    // The other client still shows the document as it was: its action is refused.
    other.prompter->defaultAnswer = Answer::Yes;
    ASSERT_TRUE(theirs->DocActionDataSet.locate(QStringLiteral("ActCode"), 12));
    runCommand(*other.session, [&] { theirs->DocActionGridDblClick(); });
    // The stale window's submit is refused rather than applied a second time.
    EXPECT_EQ(other.prompter->lastText(), QStringLiteral("错误，文件已经被其他用户修改了，请重新打开文件.."));
    EXPECT_EQ(status(sid), 2);
    // Counts submissions in the history. Removing each four-character '提交复核' shortens the text by
    // 4, so one entry gives 4 / 4 = 1.
    EXPECT_EQ(scalar(QStringLiteral("select (length(docHis) - length(replace(docHis, '提交复核', ''))) / 4 from T_Ord where Sid = ?"), {sid}).toInt(), 1);
    // The refused client leaves no lock of its own behind other than those of type 1.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_docLocks where Spid = ? and LockType <> 1"), {other.db->backendPid()}).toInt(), 0);
}

TEST_F(WorkflowTest, AnAvailabilityCheckStopsTheAction)
{
    // Installed the way the stock and funds areas install theirs; this one refuses approvals.
    static bool refusing = false;
    static bool installed = false;
    if (!installed) {
        installed = true;
        registerAvailabilityCheck([](const DocActionContext& c) {
            if (refusing && c.actCode == 57)
                refuse(c.s, QStringLiteral("一号仓没有足够的物料A-1完成此单交易.."));
        });
    }
    refusing = true;
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"), 5);
    auto w = window(*session, sid);
    run(*w, prompter, 57);
    // Switched off straight after the action, so approvals in later tests are not refused.
    refusing = false;
    EXPECT_EQ(prompter.lastText(), QStringLiteral("一号仓没有足够的物料A-1完成此单交易.."));
    EXPECT_EQ(status(sid), 5);
    // The check's refusal undoes the approval entirely: no AppBy stamp, no leftover lock and no
    // open transaction.
    EXPECT_TRUE(scalar(QStringLiteral("select AppBy from T_Ord where Sid = ?"), {sid}).isNull());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_docLocks where LockType <> 1")).toInt(), 0);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(WorkflowTest, TheStatusFilterOfTheListWindow)
{
    addOrder(QStringLiteral("C01"), QStringLiteral("W01"), 1);
    addOrder(QStringLiteral("C02"), QStringLiteral("W01"), 7);
    addOrder(QStringLiteral("C03"), QStringLiteral("W01"), 9);
    TqryBaseForm* list = openList();
    ASSERT_TRUE(list);
    // Queues the dialog's script and then opens the filter. Whichever button the script clicks
    // decides the result the dialog returns.
    auto drive = [&](std::function<void(QDialog&, DataSet&)> fn) {
        prompter.answerModal([fn](QObject* o) {
            auto& d = *static_cast<QDialog*>(o);
            DataSet& rows = *d.findChild<DBGrid*>()->dataSet();
            fn(d, rows);
            return d.result();
        });
        runCommand(*session, [&] { editDocStatusFilter(*session, *list); });
    };
    // Marks the row with the given Code as selected and posts it, so the dialog sees the change.
    auto tick = [](DataSet& rows, int code) {
        rows.locate(QStringLiteral("Code"), code);
        rows[QStringLiteral("IsSelected")] = true;
        rows.post();
    };
    drive([&](QDialog& d, DataSet& rows) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("文件状态过滤"));
        tick(rows, 1);
        tick(rows, 9);
        d.findChild<QPushButton*>(QStringLiteral("Ok"))->click();
    });
    // The list keeps the chosen codes joined by commas and their names joined by ';', and reloads
    // to the 2 matching orders.
    EXPECT_EQ(list->BaseDocStatusList, QStringLiteral("1,9"));
    EXPECT_EQ(list->BaseDocStatusText, QStringLiteral("编辑中;已失效"));
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 2);
    // The dialog opens on the list's choice; inverting it and cancelling changes nothing.
    drive([&](QDialog& d, DataSet& rows) {
        rows.locate(QStringLiteral("Code"), 9);
        // Status 9 is already ticked on reopening, so the dialog starts from the list's current
        // choice.
        EXPECT_TRUE(rows[QStringLiteral("IsSelected")].asBool());
        d.findChild<QPushButton*>(QStringLiteral("Invert"))->click();
        d.findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
    });
    EXPECT_EQ(list->BaseDocStatusList, QStringLiteral("1,9"));
    // Every status is no filter.
    drive([&](QDialog& d, DataSet&) {
        d.findChild<QPushButton*>(QStringLiteral("SelectAll"))->click();
        d.findChild<QPushButton*>(QStringLiteral("Ok"))->click();
    });
    // Selecting every status clears both strings, and all 3 orders show.
    EXPECT_EQ(list->BaseDocStatusList, QString());
    EXPECT_EQ(list->BaseDocStatusText, QString());
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 3);
    list->close();
}
