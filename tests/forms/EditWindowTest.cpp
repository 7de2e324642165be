// The edit window's life: new, copy, modify, save, cancel, the close question, prior and next,
// rights of the document's own location, what a failed save or a refused open leaves, and the
// design errors of its set-up.  A test module with header and items, driven offscreen.
#include "core/Errors.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/DocFields.h"
#include "engine/Locks.h"
#include "forms/ModuleKit.h"
#include "security/Rights.h"
#include "forms/OrderModule.h"
#include "support/TestDb.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

using namespace kv;

namespace {
using EditWindowTest = kvtest::OrderModuleTest;
using kvtest::kOrd;
using kvtest::TOrdE;
} // namespace

TEST_F(EditWindowTest, ANewDocumentIsSavedWhole)
{
    // The list window is where New, Copy and Open are triggered from, and its dataset is checked
    // after the edit window closes to see whether the new row reached the list.
    TqryBaseForm* list = openList();
    ASSERT_TRUE(list);
    int sid = 0;
    // The first lambda triggers the list command that opens the edit window; the second works on
    // that window while it is open and returns the dialog result it ends with.
    withEdit([&] { list->BaseFormPM_New->trigger(); },
             [&](TEditBaseForm& e) {
                 EXPECT_EQ(e.windowTitle(), QStringLiteral("测试订单...新增"));
                 EXPECT_TRUE(e.IsEditing);
                 EXPECT_TRUE(e.EditSave->isEnabled());
                 EXPECT_FALSE(e.EditCancel->isEnabled()); // nothing to go back to
                 EXPECT_FALSE(e.EditModify->isEnabled());
                 set(e, "CusCode", QStringLiteral("C01"));
                 set(e, "LocCode", QStringLiteral("W01"));
                 set(e, "Amt", 30);
                 addItem(e, QStringLiteral("A-1"), 1);
                 addItem(e, QStringLiteral("A-2"), 2);
                 e.EditBaseMemo->setPlainText(QStringLiteral("首单"));
                 e.EditSave->click();
                 // The last prompt goes into the failure message, so a refused save shows its
                 // reason in the test output instead of a bare false.
                 EXPECT_FALSE(e.IsEditing) << prompter.lastText().toStdString();
                 EXPECT_EQ(e.windowTitle(), QStringLiteral("测试订单...检视"));
                 // The Sid is read from the window because the checks after the window has closed
                 // find the stored rows by it; the assertion after the window closes stops the
                 // test if the save never produced one.
                 sid = e.BaseDocSid;
                 EXPECT_GT(sid, 0);
                 EXPECT_EQ(session->CurDocSid, sid);
                 // The comment box is emptied once its text has gone into the document history;
                 // the docHis check below expects the same "首单" text.
                 EXPECT_TRUE(e.EditBaseMemo->toPlainText().isEmpty());
                 // The number is drawn at save time, and the same value is expected in the header
                 // row and in the insert event below.
                 EXPECT_EQ(e.BasedocNum->text(), QStringLiteral("SO-C01-001"));
                 // The status text "编辑中" corresponds to docStatus 1, which the header row is
                 // checked for below.
                 EXPECT_EQ(e.BaseDocStatus->text(), QStringLiteral("编辑中"));
                 // After saving the window holds the access lock of the document again.
                 EXPECT_EQ(scalar(QStringLiteral("select LockType from Sys_docLocks where DocId = ?"), {sid}).toInt(), 1);
                 return int(QDialog::Rejected);
             });
    ASSERT_GT(sid, 0);
    // The row is read by column position in the order of the select: 0 docNum, 1 docStatus, 2
    // CrBy, 3 docHis.
    Result head = db.run(QStringLiteral("select docNum, docStatus, CrBy, docHis from T_Ord where Sid = ?"), {sid});
    EXPECT_EQ(head.text(0, 0), QStringLiteral("SO-C01-001"));
    EXPECT_EQ(head.value(0, 1).toInt(), 1);
    EXPECT_EQ(head.text(0, 2), QStringLiteral("sys"));
    // contains rather than equality, because a history entry starts with the user and the time, as
    // the history test at the end shows.
    EXPECT_TRUE(head.text(0, 3).contains(QStringLiteral("\r\n新增,评述：首单\r\n\r\n"))) << head.text(0, 3).toStdString();
    // (Mid = ?)::text lets each item report whether it points at the new header, and ordering by
    // Sn fixes the string, here "1:A-1:true,2:A-2:true" for the two lines added.
    EXPECT_EQ(scalar(QStringLiteral("select string_agg(Sn || ':' || ItemCode || ':' || (Mid = ?)::text, ',' order by Sn) from T_OrdItem"), {sid})
                  .toString(),
              QStringLiteral("1:A-1:true,2:A-2:true"));
    // The insert event carries the document number both as its description and as its reference,
    // so both halves of "CDesc/RefNo" are the same number.
    EXPECT_EQ(scalar(QStringLiteral("select CDesc || '/' || RefNo from Sys_EventLog where EvtCode = 'Ins' and RefMid = ?"), {sid}).toString(),
              QStringLiteral("SO-C01-001/SO-C01-001"));
    // Closed: no lock, no active window, and the list shows the document.
    EXPECT_EQ(locks(), 0);
    // The session forgets the window once it has closed; a stale pointer here would point at a
    // destroyed dialog.
    EXPECT_EQ(session->ActiveEditForm, nullptr);
    // No order was added before this test, so a count of 1 means the list picked up exactly the
    // saved document.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 1);
    list->close();
}

TEST_F(EditWindowTest, SaveChecksRefuseAndKeepTheInput)
{
    // This order is what the "key repeats" case collides with: the typed "c01" still matches the
    // stored "C01", and the message quotes the value as typed.
    const int existing = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    db.exec(QStringLiteral("update sys_ModList set CheckKey = true where ModCode = ?"), {kOrd});
    // With the limit at 10, the twelve-character comment of the last case is refused with both
    // counts, "10" and "12", in the message.
    session->settings.MaxDocMemoLen = 10;
    struct Case {
        const char* name;
        std::function<void(TEditBaseForm&)> input;
        QString message;
    } cases[] = {
        {"location required", [](TEditBaseForm& e) { set(e, "CusCode", QStringLiteral("C02")); }, QStringLiteral("错误，请输入地点..")},
        {"key repeats", [](TEditBaseForm& e) { set(e, "CusCode", QStringLiteral("c01")); set(e, "LocCode", QStringLiteral("W01")); },
         QStringLiteral("已经有客户为'c01'的记录,不可以重复..")},
        {"location deleted meanwhile",
         [&](TEditBaseForm& e) {
             set(e, "CusCode", QStringLiteral("C02"));
             set(e, "LocCode", QStringLiteral("W09"));
             // The location is deleted after it was entered but before the save, so the save is
             // refused because W09 has gone, not because the field is empty.
             db.exec(QStringLiteral("delete from Mf_Loc where LocCode = 'W09'"));
         },
         QStringLiteral("错误，在你编辑此文件的时候，地点W09已经被删除..")},
        {"comment too long",
         [](TEditBaseForm& e) {
             set(e, "CusCode", QStringLiteral("C02"));
             set(e, "LocCode", QStringLiteral("W01"));
             e.EditBaseMemo->setPlainText(QStringLiteral("一二三四五六七八九十十一"));
         },
         QStringLiteral("评述最多可以输入10个字符，你输入了12个..")},
    };
    TqryBaseForm* list = openList();
    // Each case opens its own New window and rejects it, so no input of one case carries into the
    // next.
    for (const auto& c : cases) {
        prompter.clear();
        withEdit([&] { list->BaseFormPM_New->trigger(); },
                 [&](TEditBaseForm& e) {
                     c.input(e);
                     e.EditSave->click();
                     // Each refusal must show exactly its message and leave the window editing,
                     // with no Sid and no open transaction, so nothing of the refused save is
                     // committed.
                     EXPECT_EQ(prompter.lastText(), c.message) << c.name;
                     EXPECT_TRUE(e.IsEditing) << c.name;
                     EXPECT_EQ(e.BaseDocSid, 0) << c.name;
                     EXPECT_FALSE(session->db.inTransaction()) << c.name;
                     return int(QDialog::Rejected);
                 });
        // Only the order made before the loop remains after every case.
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_Ord")).toInt(), 1) << c.name;
    }
    EXPECT_GT(existing, 0);
    list->close();
}

TEST_F(EditWindowTest, ModifyFollowsTheStatus)
{
    struct Case {
        // inFlowCanModify and noCheckNeed are written into the module's numbering record before
        // each case; for example status 6 is refused unless NoCheckNeed is set, and status 4
        // passes once DocInFlowCanModify is set, while status 9 is refused even then.
        int status;
        bool inFlowCanModify, noCheckNeed;
        const char* message; // empty: allowed
    } cases[] = {
        {1, false, false, ""},
        {3, false, false, ""},
        {9, true, false, "当前文件已经失效，不可修改.."},
        {2, false, false, "请先撤回已经提交复核的文件.."},
        {4, false, false, "当前文件状态为'已复核'不可以修改.."},
        {7, false, false, "当前文件状态为'已批准'不可以修改.."},
        {6, false, false, "当前文件状态为'被驳回批准'不可以修改.."},
        {6, false, true, ""}, // without a check step
        {4, true, false, ""},
    };
    for (const auto& c : cases) {
        db.exec(QStringLiteral("update sys_docNum set DocInFlowCanModify = ?, NoCheckNeed = ? where ModCode = ?"),
                {c.inFlowCanModify, c.noCheckNeed, kOrd});
        const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"), c.status);
        prompter.clear();
        openDoc(sid, [&](TEditBaseForm& e) {
            e.EditModify->click();
            const QString expected = QString::fromUtf8(c.message);
            // Modify is taken as allowed exactly when the case has no message, so the editing
            // state and the empty message are checked against each other.
            EXPECT_EQ(e.IsEditing, expected.isEmpty()) << c.status;
            if (!expected.isEmpty()) {
                EXPECT_EQ(prompter.lastText(), expected) << c.status;
            }
            return int(QDialog::Rejected);
        });
        // Whether Modify was allowed or refused, closing the window must leave no document lock.
        EXPECT_EQ(locks(), 0);
    }
}

TEST_F(EditWindowTest, TheDocumentsOwnLocationDecidesModifySaveAndPrint)
{
    db.exec(QStringLiteral("insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组')"));
    db.exec(QStringLiteral("insert into sys_User(UserCode, CDesc, GrpCode) values ('u1', '张三', 'Sales')"));
    // The group grants every right on the module; the location rows then narrow it for u1: W01
    // gives access and insert only, W02 access only.
    db.exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn) values ('Sales', ?, true, true, true, true, true)"),
            {kOrd});
    db.exec(QStringLiteral("insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg, Prn) values ('u1', 'W01', true, true, false, false), "
                           "('u1', 'W02', true, false, false, false)"));
    session->SysLogUserCode = QStringLiteral("u1");
    session->SysLogGrpCode = QStringLiteral("Sales");
    // The rights are rebuilt after the user and group are set, so the checks below are made for u1
    // and not for the default user.
    buildRightsFragments(*session);
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    openDoc(sid, [&](TEditBaseForm& e) {
        e.EditModify->click();
        // Modify and Print are refused by the W01 location row even though the group grants Chg
        // and Prn.
        EXPECT_EQ(prompter.lastText(), QStringLiteral("没有地点W01的操作权限.."));
        EXPECT_FALSE(e.IsEditing);
        e.EditPrint->click();
        EXPECT_EQ(prompter.lastText(), QStringLiteral("没有地点W01的操作权限.."));
        // With the change right at W01, moving the document to W02 needs the right there too.
        db.exec(QStringLiteral("update sys_AuthorizeLoc set Chg = true where UserCode = 'u1' and LocCode = 'W01'"));
        // The change right was granted while the window stayed open; the second Modify passing
        // shows it is checked when the button is clicked.
        e.EditModify->click();
        EXPECT_TRUE(e.IsEditing);
        set(e, "LocCode", QStringLiteral("W02"));
        e.EditSave->click();
        // Moving the document to W02 is checked against W02's rights, where Chg is false, so the
        // save is refused and editing goes on.
        EXPECT_EQ(prompter.lastText(), QStringLiteral("没有地点W02的操作权限.."));
        EXPECT_TRUE(e.IsEditing);
        return int(QDialog::Rejected);
    });
    // The refused save left the stored location at W01.
    EXPECT_EQ(scalar(QStringLiteral("select LocCode from T_Ord where Sid = ?"), {sid}).toString(), QStringLiteral("W01"));
    EXPECT_EQ(locks(), 0);
}

TEST_F(EditWindowTest, ACopyTakesTheContentNotTheDocumentsIdentity)
{
    const int source = addOrder(QStringLiteral("C01"), QStringLiteral("W01"), 7);
    // Memo, history and approver are set on the source so the copy shows what it takes: the memo
    // is kept, while docNum and AppBy come up empty.
    db.exec(QStringLiteral("update T_Ord set Memo = '原单', docHis = 'old', AppBy = 'sys' where Sid = ?"), {source});
    db.exec(QStringLiteral("insert into T_OrdItem(Mid, Sn, ItemCode, Qty) values (?, 1, 'A-1', 5), (?, 2, 'A-2', 6)"), {source, source});
    TqryBaseForm* list = openList();
    ASSERT_TRUE(list->BaseFormDataSet.locate(QStringLiteral("Sid"), source));
    withEdit([&] { list->BaseFormPM_CopyFile->trigger(); },
             [&](TEditBaseForm& e) {
                 // The copy source is known to the session only while the copy is being made and
                 // is cleared by the save.
                 EXPECT_EQ(session->CopySourceSid, source);
                 EXPECT_TRUE(e.IsEditing);
                 EXPECT_EQ(e.EditBaseDataSet[QStringLiteral("Memo")].asString(), QStringLiteral("原单"));
                 EXPECT_TRUE(e.EditBaseDataSet[QStringLiteral("docNum")].isNull());
                 EXPECT_TRUE(e.EditBaseDataSet[QStringLiteral("AppBy")].isNull());
                 EXPECT_EQ(e.BaseEditItemDataSet.recordCount(), 2);
                 e.EditSave->click();
                 EXPECT_FALSE(e.IsEditing) << prompter.lastText().toStdString();
                 EXPECT_EQ(session->CopySourceSid, 0);
                 return int(QDialog::Rejected);
             });
    // Four item rows: the source's two and the copy's two.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_OrdItem")).toInt(), 4);
    // The copy starts at status 1 although its source has status 7.
    EXPECT_EQ(scalar(QStringLiteral("select docStatus from T_Ord where Sid <> ?"), {source}).toInt(), 1);
    // A copy given up leaves no copy source behind, nor one refused before its window opened:
    // the next New would copy an unrelated row.
    withEdit([&] { list->BaseFormPM_CopyFile->trigger(); }, [&](TEditBaseForm&) { return int(QDialog::Rejected); });
    EXPECT_EQ(session->CopySourceSid, 0);
    // Without the insert right the Copy command is refused before any window opens; the source id
    // must still not be left in the session.
    db.exec(QStringLiteral("update sys_Authorize set Ins = false where ModCode = ?"), {kOrd});
    prompter.clear();
    list->BaseFormPM_CopyFile->trigger();
    // The refusal is shown to the user rather than ignored silently.
    EXPECT_FALSE(prompter.texts().isEmpty());
    EXPECT_EQ(session->CopySourceSid, 0);
    list->close();
}

TEST_F(EditWindowTest, AnotherClientsChangeIsNeverOverwritten)
{
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    auto other = newClient();
    openDoc(sid, [&](TEditBaseForm& e) {
        e.EditModify->click();
        EXPECT_TRUE(e.IsEditing);
        set(e, "Amt", 99);
        // Another client writes the row meanwhile (past the locks, as a status action does).
        other.db->exec(QStringLiteral("update T_Ord set Amt = 55, CrDate = '2026-02-01' where Sid = ?"), {sid});
        e.EditSave->click();
        // The save compares against the row as loaded and is refused, the window keeps editing and
        // its transaction is gone.
        EXPECT_EQ(prompter.lastText(), QStringLiteral("错误,当前文件已经被其他用户变更,请重新打开文件"));
        EXPECT_TRUE(e.IsEditing);
        EXPECT_FALSE(session->db.inTransaction());
        return int(QDialog::Rejected);
    });
    // The other client's 55 stays; the 99 typed in the window was never written.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select Amt from T_Ord where Sid = ?"), {sid}).toDouble(), 55);
    EXPECT_EQ(locks(), 0);
}

TEST_F(EditWindowTest, ASaveThatFailsMidwayLeavesNothingAndCanBeRetried)
{
    TqryBaseForm* list = openList();
    withEdit([&] { list->BaseFormPM_New->trigger(); },
             [&](TEditBaseForm& e) {
                 set(e, "CusCode", QStringLiteral("C01"));
                 set(e, "LocCode", QStringLiteral("W01"));
                 addItem(e, QStringLiteral("A-1"), 1);
                 addItem(e, QStringLiteral("A-2"), 2);
                 addItem(e, QStringLiteral("A-3"), -1); // the table refuses it
                 e.EditSave->click();
                 // The item error is reported as a save error, and the absence of "系统即将退出" shows
                 // the program does not end over it.
                 EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("保存从表数据时发生错误，系统信息："))) << prompter.lastText().toStdString();
                 EXPECT_FALSE(prompter.lastText().contains(QStringLiteral("系统即将退出")));
                 EXPECT_TRUE(e.IsEditing);
                 // The header was rolled back with the items: no Sid for the window, no open
                 // transaction and no rows in either table.
                 EXPECT_EQ(e.BaseDocSid, 0);
                 EXPECT_FALSE(session->db.inTransaction());
                 EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_Ord")).toInt(), 0);
                 EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_OrdItem")).toInt(), 0);
                 // The number stays with the document; the input is all there.
                 EXPECT_EQ(e.EditBaseDataSet[QStringLiteral("docNum")].asString(), QStringLiteral("SO-C01-001"));
                 // All three item lines, including the refused one, are still in the window to be
                 // corrected.
                 EXPECT_EQ(e.BaseEditItemDataSet.recordCount(), 3);
                 // Corrected, the same save goes through with the same number.
                 e.BaseEditItemDataSet.last();
                 // The refused -1 on the last line is replaced by 3 and posted into the dataset,
                 // so the retry saves three valid lines.
                 e.BaseEditItemDataSet[QStringLiteral("Qty")] = 3;
                 e.BaseEditItemDataSet.post();
                 e.EditSave->click();
                 EXPECT_FALSE(e.IsEditing) << prompter.lastText().toStdString();
                 return int(QDialog::Rejected);
             });
    EXPECT_EQ(scalar(QStringLiteral("select docNum from T_Ord")).toString(), QStringLiteral("SO-C01-001"));
    // The failed attempt left no line of its own in the history.
    EXPECT_EQ(scalar(QStringLiteral("select docHis from T_Ord")).toString().count(QStringLiteral("新增")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_OrdItem")).toInt(), 3);
    // The counter advanced once: the retry reused the number drawn in the failed attempt instead
    // of drawing a second one.
    EXPECT_EQ(scalar(QStringLiteral("select nextSn from sys_docNum where ModCode = ?"), {kOrd}).toInt(), 2);
    // The failed attempt is logged as a single error event.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_EventLog where EvtCode = 'Err'")).toInt(), 1);
    list->close();
}

TEST_F(EditWindowTest, CancelAndTheCloseQuestion)
{
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    openDoc(sid, [&](TEditBaseForm& e) {
        e.EditModify->click();
        set(e, "Amt", 77);
        // Cancel asks first.
        prompter.answer(Answer::No);
        // With the answer No to the question, Cancel keeps editing and keeps the typed 77.
        e.EditCancel->click();
        EXPECT_EQ(prompter.lastText(), QStringLiteral("确实要放弃当前修改,恢复原有数据吗？"));
        EXPECT_TRUE(e.IsEditing);
        prompter.answer(Answer::Yes);
        e.EditCancel->click();
        EXPECT_FALSE(e.IsEditing);
        // After Yes, the amount is back to the stored 10 that the order was created with.
        EXPECT_DOUBLE_EQ(e.EditBaseDataSet[QStringLiteral("Amt")].asFloat(), 10);
        // Closing while editing asks; Cancel keeps the window, No closes without saving.
        e.EditModify->click();
        set(e, "Amt", 88);
        prompter.answer(Answer::Cancel);
        // reject() is the close path of the window; while editing it asks whether to save instead
        // of closing at once.
        e.reject();
        EXPECT_EQ(prompter.lastText(), QStringLiteral("文件编辑中,需要保存吗？"));
        EXPECT_TRUE(e.IsEditing);
        EXPECT_EQ(session->ActiveEditForm, &e);
        prompter.answer(Answer::No);
        e.reject();
        // With No the window closes and the session forgets it; the 88 is not written.
        EXPECT_EQ(session->ActiveEditForm, nullptr);
        return int(QDialog::Rejected);
    });
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select Amt from T_Ord where Sid = ?"), {sid}).toDouble(), 10);
    // Yes saves and closes; a save that is refused keeps the window open.
    openDoc(sid, [&](TEditBaseForm& e) {
        e.EditModify->click();
        set(e, "LocCode", QVariant());
        // Yes to the close question saves first; the save is refused for the empty location, so
        // the window stays the session's active window.
        prompter.answer(Answer::Yes);
        e.reject();
        EXPECT_EQ(prompter.lastText(), QStringLiteral("错误，请输入地点.."));
        EXPECT_EQ(session->ActiveEditForm, &e);
        set(e, "LocCode", QStringLiteral("W02"));
        prompter.answer(Answer::Yes);
        e.reject();
        EXPECT_EQ(session->ActiveEditForm, nullptr);
        // The window reports Accepted because the save changed stored data, and the lambda returns
        // the same value.
        EXPECT_EQ(e.result(), int(QDialog::Accepted)); // it changed data
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(scalar(QStringLiteral("select LocCode from T_Ord where Sid = ?"), {sid}).toString(), QStringLiteral("W02"));
    EXPECT_EQ(locks(), 0);
}

TEST_F(EditWindowTest, SavingWithCtrlOrWithoutWorkflowCloses)
{
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    openDoc(sid, [&](TEditBaseForm& e) {
        e.EditModify->click();
        set(e, "Amt", 12);
        // A save clicked with Ctrl held closes the window after saving.
        QTest::mouseClick(e.EditSave, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_TRUE(e.SavedOk);
        EXPECT_EQ(session->ActiveEditForm, nullptr); // closed
        // The window's own result is returned, so it carries whether the save changed data.
        return e.result();
    });
    // A module without the workflow, with the setting that closes after saving.
    db.exec(QStringLiteral("update sys_docNum set needApp = false where ModCode = ?"), {kOrd});
    // Both the module's needApp being false and this setting are in place, so a plain save closes
    // the window.
    session->settings.CloseAfterSaveIfNoAppNeed = true;
    openDoc(sid, [&](TEditBaseForm& e) {
        // Without the workflow the action grid is disabled.
        EXPECT_FALSE(e.DocActionGrid->isEnabled());
        e.EditModify->click();
        set(e, "Amt", 13);
        e.EditSave->click();
        EXPECT_EQ(session->ActiveEditForm, nullptr);
        return e.result();
    });
    // Only the second save's 13 is stored; the first save's 12 was overwritten by it.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select Amt from T_Ord where Sid = ?"), {sid}).toDouble(), 13);
    EXPECT_EQ(locks(), 0);
}

TEST_F(EditWindowTest, ARefusedOpenLeavesNothingBehind)
{
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    // The copy source is cleared so the open is a plain open of the given Sid.
    session->CopySourceSid = 0;
    // The document goes between the lock check and the window's load.
    db.exec(QStringLiteral("delete from T_Ord where Sid = ?"), {sid});
    // The order is gone before the open, so the open is refused and must leave no window, no lock
    // and no registered edit slot.
    runCommand(*session, [&] { OpenEditForm(*session, kOrd, sid, false, false); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."));
    EXPECT_EQ(session->ActiveEditForm, nullptr);
    EXPECT_EQ(locks(), 0);
    // The module's edit slot is empty, so no half-built window is left registered for the module.
    EXPECT_TRUE(WindowRegistry::instance().editSlots.value(kOrd).isNull());
}

TEST_F(EditWindowTest, PriorAndNextTakeTheLockOfTheDocumentTheyMoveTo)
{
    const int a = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    const int b = addOrder(QStringLiteral("C02"), QStringLiteral("W01"));
    TqryBaseForm* list = openList();
    ASSERT_TRUE(list->BaseFormDataSet.locate(QStringLiteral("Sid"), a));
    withEdit([&] { list->BaseFormPM_Open->trigger(); },
             [&](TEditBaseForm& e) {
                 // Opening from the list takes the lock of the shown document only.
                 EXPECT_EQ(scalar(QStringLiteral("select DocId from Sys_docLocks")).toInt(), a);
                 e.EditNext->click();
                 EXPECT_EQ(e.BaseDocSid, b);
                 // Exactly one lock remains after Next, and it is on b: the lock of a was released
                 // when the window moved on.
                 EXPECT_EQ(scalar(QStringLiteral("select string_agg(DocId::text, ',') from Sys_docLocks")).toString(), QString::number(b));
                 // The position label reads "2/2" once the second of the two listed documents is
                 // shown.
                 EXPECT_EQ(e.LabelRecCount->text(), QStringLiteral("2/2"));
                 e.EditPrior->click();
                 EXPECT_EQ(e.BaseDocSid, a);
                 EXPECT_EQ(scalar(QStringLiteral("select string_agg(DocId::text, ',') from Sys_docLocks")).toString(), QString::number(a));
                 return int(QDialog::Rejected);
             });
    EXPECT_EQ(locks(), 0);
    list->close();
}

// The extended buttons stop where the list's command was refused: a document that cannot be
// opened leaves the window and the list on the one shown, a delete the user declines opens no
// other document.
TEST_F(EditWindowTest, ExtendedButtonsStopAtARefusal)
{
    const int a = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    const int b = addOrder(QStringLiteral("C02"), QStringLiteral("W01"));
    TqryBaseForm* list = openList();
    ASSERT_TRUE(list->BaseFormDataSet.locate(QStringLiteral("Sid"), a));
    withEdit([&] { list->BaseFormPM_Open->trigger(); },
             [&](TEditBaseForm& e) {
                 // Another client deleted the next document meanwhile.
                 db.exec(QStringLiteral("delete from T_Ord where Sid = ?"), {b});
                 // Next is refused because b was deleted, so the window and the list stay on a and
                 // the label stays at "1/2".
                 e.EditNext->click();
                 EXPECT_EQ(e.BaseDocSid, a);
                 EXPECT_EQ(list->currentSid(), a);
                 EXPECT_EQ(e.LabelRecCount->text(), QStringLiteral("1/2"));
                 prompter.clear();
                 prompter.answer(Answer::No);
                 e.EditDelete->click();
                 EXPECT_EQ(e.BaseDocSid, a);
                 EXPECT_EQ(list->currentSid(), a);
                 // Only the delete question was shown; declining it produced no further prompt and
                 // opened no other document.
                 EXPECT_EQ(prompter.records().size(), 1u) << prompter.texts().join(QStringLiteral(" | ")).toStdString();
                 return int(QDialog::Rejected);
             });
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_Ord where Sid = ?"), {a}).toInt(), 1);
    list->close();
}

TEST_F(EditWindowTest, EnterGoesToTheNextControlWhileEditing)
{
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    openDoc(sid, [&](TEditBaseForm& e) {
        // The window is shown and activated so focus and key events reach real widgets while the
        // test is offscreen.
        e.show();
        QApplication::setActiveWindow(&e);
        e.EditModify->click();
        QWidget* customer = e.control(QStringLiteral("CusCode"));
        customer->setFocus();
        // Return in the customer control moves focus on to the location control instead of
        // triggering a default button.
        QTest::keyClick(customer, Qt::Key_Return);
        EXPECT_EQ(e.focusWidget(), e.control(QStringLiteral("LocCode")));
        EXPECT_TRUE(e.isVisible()); // Enter closes nothing
        // No answers the close question, so the edit is dropped without saving.
        prompter.answer(Answer::No);
        e.reject();
        return int(QDialog::Rejected);
    });
}

TEST_F(EditWindowTest, PricesAreHiddenWithoutThePriceRight)
{
    // Without the price right the price and amount controls are hidden, while other controls such
    // as the customer stay visible.
    db.exec(QStringLiteral("update sys_Authorize set Prc = false where ModCode = ?"), {kOrd});
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    openDoc(sid, [&](TEditBaseForm& e) {
        EXPECT_FALSE(e.control(QStringLiteral("Price"))->isVisibleTo(&e));
        EXPECT_FALSE(e.control(QStringLiteral("Amt"))->isVisibleTo(&e));
        EXPECT_TRUE(e.control(QStringLiteral("CusCode"))->isVisibleTo(&e));
        return int(QDialog::Rejected);
    });
}

TEST_F(EditWindowTest, DesignErrorsOfTheSetUp)
{
    session->diagnosticMode = true; // design errors are shown, the program goes on
    struct Case {
        const char* apply;
        const char* undo;
        const char* message;
    } cases[] = {
        {"update sys_ModList set CheckKey = true, KeyFldCDesc = null where ModCode = ?",
         "update sys_ModList set CheckKey = false, KeyFldCDesc = '客户' where ModCode = ?",
         "此模块要求检测主表关键字段,但却没有设置BaseKeyFldName或BaseKeyFldCDesc"},
        {"update sys_ModList set CheckItemKey = true, ItemKeyFldName = 'ItemCode' where ModCode = ?",
         "update sys_ModList set CheckItemKey = false where ModCode = ?",
         "此模块要求检测从表关键字段,但却没有设置BaseItemKeyFldName或BaseItemKeyFldCDesc"},
        {"update sys_ModList set DocFldName = null where ModCode = ?", "update sys_ModList set DocFldName = 'docNum' where ModCode = ?",
         "模块390210没有在ModList中正确设置TblName,KeyFldName,DocFldName"},
    };
    const int sid = addOrder(QStringLiteral("C01"), QStringLiteral("W01"));
    // Each case breaks the module set-up, tries to open, then restores the set-up before its
    // checks, so a failed expectation does not leave the next case broken.
    for (const auto& c : cases) {
        db.exec(QString::fromUtf8(c.apply), {kOrd});
        prompter.clear();
        runCommand(*session, [&] { OpenEditForm(*session, kOrd, sid, false, false); });
        db.exec(QString::fromUtf8(c.undo), {kOrd});
        // endsWith, because the shown design error carries a prefix ahead of the module's text.
        EXPECT_TRUE(prompter.lastText().endsWith(QString::fromUtf8(c.message))) << prompter.lastText().toStdString();
        EXPECT_EQ(session->ActiveEditForm, nullptr);
        EXPECT_EQ(locks(), 0);
    }
    // A stock module needs its date and location columns.
    db.exec(QStringLiteral("update sys_docNum set IOType = 1 where ModCode = ?"), {kOrd});
    prompter.clear();
    runCommand(*session, [&] { OpenEditForm(*session, kOrd, sid, false, false); });
    // With IOType 1 the module counts as a stock module and its missing date or location columns
    // stop the open.
    EXPECT_TRUE(prompter.lastText().endsWith(QStringLiteral("模块390210影响库存，但却没有在ModList中设置日期或地点字段"))) << prompter.lastText().toStdString();
}

TEST_F(EditWindowTest, HistoryEntriesNewestFirstAndCutToTheirLength)
{
    db.exec(QStringLiteral("set korvane.fake_now = '2026-05-04 08:09:10'"));
    // The session clock is invalidated so the next history entry reads the new fake server time.
    session->clock.invalidate();
    session->SysLogUserName = QStringLiteral("张三");
    // An empty comment is written as "无" after "评述：".
    const QString first = AddDocHistory(*session, QString(), QStringLiteral("新增"), QString());
    EXPECT_EQ(first, QStringLiteral("张三 20260504 08:09:10\r\n新增,评述：无\r\n\r\n"));
    session->settings.ShowUserCodeInDocInfo = true;
    // The comment is trimmed, the user code replaces the name once ShowUserCodeInDocInfo is set,
    // and the new entry goes in front of the older history.
    const QString second = AddDocHistory(*session, QStringLiteral(" 改价 "), QStringLiteral("修改"), first);
    EXPECT_EQ(second, QStringLiteral("sys 20260504 08:09:10\r\n修改,评述：改价\r\n\r\n") + first);
    session->settings.MaxDocHisLen = 50;
    const QString cut = AddDocHistory(*session, QString(100, QLatin1Char('x')), QStringLiteral("修改"), second);
    // With MaxDocHisLen at 50, the history is cut to 50 characters and the omission notice is
    // appended after them.
    EXPECT_EQ(cut.size(), 50 + QStringLiteral("...文件操作记录过长,一些记录被省略...").size());
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...文件操作记录过长,一些记录被省略...")));
}
