// The way a module is written: an example module (currencies, on Mf_Cur) declared the way
// every concrete window is, opened and driven through the framework.
#include "core/Errors.h"
#include "forms/DBGrid.h"
#include "forms/EditBaseForm.h"
#include "forms/FieldControls.h"
#include "engine/Locks.h"
#include "forms/ModuleKit.h"
#include "forms/QryBaseForm.h"
#include "forms/Windows.h"
#include "support/TestDb.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

using namespace kv;

namespace {

// A code of its own, so that the real currency module is not in the way.
constexpr int kCur = 100925;

// ---------------------------------------------------------------- the example module

class TfrmMf_Cur : public TqryBaseForm {
public:
    // Every column below is qualified with the alias A that the from clause gives Mf_Cur, and the
    // check box condition uses the same alias.
    TfrmMf_Cur(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Mf_Cur A"_s);
        columns()
            .column(u"A.CurCode"_s, u"货币代码"_s, 80)
            .column(u"A.CDesc"_s, u"货币名称"_s, 120)
            .column(u"A.CurRate"_s, u"汇率"_s)
            .hidden(u"A.IsFixedCur"_s)
            .hidden(u"A.docStatus"_s);
        // The condition is added to the query only while the box is checked, starting unchecked;
        // the first test sees it appended as " WHERE (not A.IsFixedCur)" once checked, which
        // leaves out the fixed currency row.
        useCheckBox(u"仅显示外币"_s, false, u"not A.IsFixedCur"_s);
    }
};

class TfrmMf_CurE : public TEditBaseForm {
public:
    TfrmMf_CurE(Session& s, int code) : TEditBaseForm(s, code)
    {
        // Positions are grid cells (row, column), not pixels. kTagNewOnly keeps CurCode read-only
        // when modifying an existing document but editable on a new one, as the edit tests check.
        // docStatus gets its choices from the docStatus catalogue, and Remark spans two columns.
        header().field(u"CurCode"_s, u"货币代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"货币名称："_s).at(0, 1)
            .field(u"CurRate"_s, u"汇率："_s).at(1, 0)
            .field(u"IsFixedCur"_s, u"本位币"_s).at(1, 1).readOnly()
            .field(u"docStatus"_s, u"状态："_s, Lookup::catalogue(u"docStatus"_s)).at(2, 0)
            .field(u"Remark"_s, u"备注："_s).at(3, 0).span(2);
    }

protected:
    void EditSaveClick() override
    {
        // The name check runs before the framework save. When the trimmed name is empty, refuse is
        // called; the save test expects the refusal text to be shown and the window to stay in
        // editing mode.
        if (EditBaseDataSet[u"CDesc"_s].asString().trimmed().isEmpty())
            refuse(u"请输入货币名称.."_s);
        TEditBaseForm::EditSaveClick();
    }
};

// Each test gets a session and database from SessionTest, plus a module row, full rights for
// Admins and two currency rows; RMB comes from the test database itself.
class ExampleModuleTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // If the base setup skipped or failed, nothing is inserted, so the test body never runs
        // against a half-built database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The module row ties code kCur to table Mf_Cur, with CurCode as both key field and
        // document field; UseExtendButton enables the prior, next and delete buttons of the edit
        // window.
        db.exec(QStringLiteral("insert into sys_ModList(ModCode, CDesc, GrpCode, TblName, KeyFldName, DocFldName, UseExtendButton) "
                               "values (?, '货币', '2', 'Mf_Cur', 'CurCode', 'CurCode', true)"),
                {kCur});
        db.exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del) values ('Admins', ?, true, true, true, true)"),
                {kCur});
        db.exec(QStringLiteral("insert into Mf_Cur(CurCode, CDesc, CurRate) values ('USD', '美元', 7.1), ('HKD', '港币', 0.91)"));
        session->SysLogGrpCode = QStringLiteral("Admins");
        // List and edit window share the one module code; the framework picks each by its kind.
        registerWindow<TfrmMf_Cur>(kCur);
        registerWindow<TfrmMf_CurE>(kCur);
    }
    void TearDown() override
    {
        // Removing the registration keeps kCur from reaching later tests with windows bound to a
        // finished session.
        WindowRegistry::instance().remove(kCur);
        SessionTest::TearDown();
    }
    TqryBaseForm* openList()
    {
        TqryBaseForm* w = nullptr;
        // The window pointer is captured out of the command; it stays null if loading fails inside
        // runCommand.
        runCommand(*session, [&] { w = loadModuleForm(*session, kCur, false); });
        return w;
    }
    // Opens the edit window on `sid`; `drive` works the open window and returns its result.
    void openEdit(TqryBaseForm* list, int sid, std::function<int(TEditBaseForm&)> drive)
    {
        // The prompter answers the edit window's modal run by calling drive while the window is
        // open, and drive's return value becomes the dialog result. drive is captured by value so
        // the prompter keeps its own copy.
        prompter.answerModal([drive](QObject* o) { return drive(*static_cast<TEditBaseForm*>(o)); });
        // With a sid, the list cursor is moved to that row first, so Open acts on it; sid 0
        // triggers New instead.
        if (sid)
            list->BaseFormDataSet.locate(QStringLiteral("Sid"), sid);
        RunMenuActionFor(list, sid ? list->BaseFormPM_Open : list->BaseFormPM_New);
    }
    // The form argument is unused; only the action is triggered.
    void RunMenuActionFor(TqryBaseForm*, QAction* a) { a->trigger(); }
    int sidOf(const QString& code) { return scalar(QStringLiteral("select Sid from Mf_Cur where CurCode = ?"), {code}).toInt(); }
};

} // namespace

TEST_F(ExampleModuleTest, TheListShowsTheDeclaredQueryAndColumns)
{
    TqryBaseForm* list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("货币"));
    // Three rows, and the status label shows the cursor on the first of them.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 3); // RMB, USD, HKD
    // The generated query puts a row-number column, the document status and Sid before the
    // declared columns.
    EXPECT_TRUE(list->BaseLastQryStr.startsWith(QStringLiteral("SELECT ' ' as BaseSn,A.DocStatus as BaseDocStatus,A.Sid,A.CurCode")));
    // The declared columns, in their order, after the row number.
    const auto& cols = list->BaseFormGrid->columns();
    // Four columns: the row number plus the three visible declared ones; hidden fields and Sid get
    // no grid column.
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(cols[0].title, QStringLiteral("序号"));
    EXPECT_EQ(cols[1].field, QStringLiteral("CurCode"));
    EXPECT_EQ(cols[1].title, QStringLiteral("货币代码"));
    EXPECT_EQ(list->BaseFormGrid->columnIndex(QStringLiteral("Sid")), -1);
    EXPECT_EQ(list->LabelRecCount->text(), QStringLiteral("当前记录1/3"));
    EXPECT_EQ(session->ActiveListForm, list);
    // One window per module: opening again brings the same one forward.
    EXPECT_EQ(openList(), list);
    // The check box with the condition it stands for.
    list->BaseCheckBox->setChecked(true);
    // Checking the box re-runs the query at once, and the fixed currency row drops out, leaving
    // two.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 2);
    EXPECT_TRUE(list->BaseLastQryStr.endsWith(QStringLiteral(" WHERE (not A.IsFixedCur)")));
    list->close();
}

TEST_F(ExampleModuleTest, TheEditWindowIsBuiltFromItsDeclaration)
{
    TqryBaseForm* list = openList();
    bool checked = false;
    openEdit(list, sidOf(QStringLiteral("USD")), [&](TEditBaseForm& e) {
        auto* code = qobject_cast<QLineEdit*>(e.control(QStringLiteral("CurCode")));
        auto* rate = qobject_cast<QLineEdit*>(e.control(QStringLiteral("CurRate")));
        auto* fixed = qobject_cast<QCheckBox*>(e.control(QStringLiteral("IsFixedCur")));
        auto* status = qobject_cast<QComboBox*>(e.control(QStringLiteral("docStatus")));
        // Every control must exist and have the expected widget type; otherwise the drive returns
        // 0 early so nothing below dereferences a null pointer.
        EXPECT_TRUE(code && rate && fixed && status);
        if (!(code && rate && fixed && status))
            return 0;
        EXPECT_EQ(code->text(), QStringLiteral("USD"));
        EXPECT_EQ(rate->text(), QStringLiteral("7.1"));
        // The numeric rate field is right aligned.
        EXPECT_EQ(rate->alignment() & Qt::AlignRight, Qt::AlignRight);
        EXPECT_EQ(status->currentText(), QStringLiteral("1-)编辑中"));
        EXPECT_EQ(e.binder()->label(QStringLiteral("CDesc"))->text(), QStringLiteral("货币名称："));
        // The declared grid becomes absolute geometry: row 1 lies below row 0, column 1 right of 0.
        EXPECT_GT(rate->geometry().top(), code->geometry().top());
        EXPECT_GT(e.control(QStringLiteral("CDesc"))->geometry().left(), code->geometry().left());
        // The declaration's tag is stored in the control's Tag property as a bit flag.
        EXPECT_EQ(code->property("Tag").toInt() & kTagNewOnly, kTagNewOnly);
        EXPECT_TRUE(code->isReadOnly()); // viewing
        EXPECT_EQ(e.windowTitle(), QStringLiteral("货币...检视"));
        // USD is the second of the three list rows, so the edit window counts 2/3.
        EXPECT_EQ(e.LabelRecCount->text(), QStringLiteral("2/3"));
        // Modify: editable, except what only new documents may set.
        e.EditModify->click();
        EXPECT_TRUE(e.IsEditing);
        EXPECT_FALSE(rate->isReadOnly());
        EXPECT_TRUE(code->isReadOnly());
        EXPECT_FALSE(fixed->isEnabled());
        rate->setText(QStringLiteral("7.25"));
        // The text is committed through editingFinished, as the user leaving the field would do,
        // before Save is clicked.
        Q_EMIT rate->editingFinished();
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        checked = true;
        return int(QDialog::Rejected); // closed by the user: DocChanged makes it OK anyway
    });
    EXPECT_TRUE(checked);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select CurRate from Mf_Cur where CurCode = 'USD'")).toDouble(), 7.25);
    // Saving also stamped CrBy, expected here to be sys.
    EXPECT_EQ(scalar(QStringLiteral("select CrBy from Mf_Cur where CurCode = 'USD'")).toString(), QStringLiteral("sys"));
    list->close();
}

TEST_F(ExampleModuleTest, TheConcreteSaveCheckRefuses)
{
    TqryBaseForm* list = openList();
    openEdit(list, 0, [&](TEditBaseForm& e) {
        EXPECT_TRUE(e.IsEditing);
        // In a new document the new-only field is editable, unlike under Modify in the previous
        // test.
        EXPECT_FALSE(qobject_cast<QLineEdit*>(e.control(QStringLiteral("CurCode")))->isReadOnly()); // a new document
        // Values are written into the dataset directly, bypassing the controls.
        e.EditBaseDataSet[QStringLiteral("CurCode")] = QStringLiteral("EUR");
        e.EditSave->click();
        EXPECT_EQ(prompter.lastText(), QStringLiteral("请输入货币名称.."));
        EXPECT_TRUE(e.IsEditing);
        e.EditBaseDataSet[QStringLiteral("CDesc")] = QStringLiteral("欧元");
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        EXPECT_GT(e.BaseDocSid, 0);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(scalar(QStringLiteral("select CDesc from Mf_Cur where CurCode = 'EUR'")).toString(), QStringLiteral("欧元"));
    // After an accepted new document, the list re-ran its query and now holds four rows.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 4); // the list re-ran its query
    list->close();
}

TEST_F(ExampleModuleTest, DocumentLocksAndNumbersInTheEditWindow)
{
    db.exec(QStringLiteral("insert into sys_docNum(ModCode, CDesc, DocNumStr, snLen) values (?, '货币', 'C-:KEYCODE-:SN', 3)"), {kCur});
    TqryBaseForm* list = openList();
    auto other = newClient();
    const int usd = sidOf(QStringLiteral("USD"));
    openEdit(list, usd, [&](TEditBaseForm& e) {
        // Opening took the access lock: another client may not delete the document meanwhile.
        EXPECT_FALSE(CheckDocLock(*other.session, kCur, usd, QStringLiteral("del"), false, true, true, QDateTime(), 1));
        EXPECT_TRUE(CheckDocLock(*other.session, kCur, usd, QStringLiteral("chg"), false, true, true, QDateTime(), 1));
        // The other client saves it: Modify here is refused.
        other.db->exec(QStringLiteral("update Mf_Cur set CrDate = '2026-01-01' where Sid = ?"), {usd});
        e.EditModify->click();
        EXPECT_EQ(prompter.lastText(), QStringLiteral("错误，文件已经被其他用户修改了，请重新打开文件.."));
        EXPECT_FALSE(e.IsEditing);
        return int(QDialog::Rejected);
    });
    // A closed window leaves no lock.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_docLocks")).toInt(), 0);
    // A new document gets its number from the template, with its key code; after saving the
    // window holds the access lock again.
    openEdit(list, 0, [&](TEditBaseForm& e) {
        e.EditBaseDataSet[QStringLiteral("CurCode")] = QStringLiteral("EUR");
        e.EditBaseDataSet[QStringLiteral("CDesc")] = QStringLiteral("欧元");
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        EXPECT_EQ(scalar(QStringLiteral("select LockType from Sys_docLocks where DocId = ?"), {e.BaseDocSid}).toInt(), 1);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(scalar(QStringLiteral("select docNum from Mf_Cur where CurCode = 'EUR'")).toString(), QStringLiteral("C-EUR-001"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_docLocks")).toInt(), 0);
    list->close();
}

TEST_F(ExampleModuleTest, PriorAndNextWalkTheList)
{
    TqryBaseForm* list = openList();
    // Sorting by Sid fixes the walk order the test expects: RMB, USD, HKD.
    list->BaseFormDataSet.setSort(QStringLiteral("Sid"));
    const int first = list->BaseFormDataSet.physValue(list->BaseFormDataSet.physRow(0), 0).toInt();
    (void)first;
    QStringList seen;
    openEdit(list, sidOf(QStringLiteral("RMB")), [&](TEditBaseForm& e) {
        seen << e.EditBaseDataSet[QStringLiteral("CurCode")].asString();
        e.EditPrior->click();
        // RMB is first, so Prior shows the no-previous message and leaves the record alone.
        EXPECT_EQ(prompter.lastText(), QStringLiteral("没有上一文件.."));
        e.EditNext->click();
        seen << e.EditBaseDataSet[QStringLiteral("CurCode")].asString();
        EXPECT_EQ(e.LabelRecCount->text(), QStringLiteral("2/3"));
        e.EditNext->click();
        seen << e.EditBaseDataSet[QStringLiteral("CurCode")].asString();
        // Clearing the prompter makes sure the message checked next comes from the last Next
        // click.
        prompter.clear();
        e.EditNext->click();
        EXPECT_EQ(prompter.lastText(), QStringLiteral("没有下一文件.."));
        EXPECT_EQ(e.EditBaseDataSet[QStringLiteral("CurCode")].asString(), seen.last()); // unchanged
        // Delete while the list stands on another document.
        list->BaseFormDataSet.first();
        e.EditDelete->click();
        EXPECT_EQ(prompter.lastText(), QStringLiteral("错误,当前打开的文件不在列表窗口内，不能删除文件\r\n请重新打开文件"));
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(seen, (QStringList{"RMB", "USD", "HKD"}));
    list->close();
}

TEST_F(ExampleModuleTest, ExtendedButtonsNeedTheList)
{
    TqryBaseForm* list = openList();
    prompter.answerModal([&](QObject* o) {
        auto& e = *static_cast<TEditBaseForm*>(o);
        e.EditNext->click();
        return int(QDialog::Rejected);
    });
    // Opened from elsewhere (the workbench, the tree): the extended buttons refuse.
    runCommand(*session, [&] { OpenEditForm(*session, kCur, sidOf(QStringLiteral("USD")), false, false); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("此窗口由快捷方式打开，不能执行 跳到下一文件 操作.."));
    list->close();
}

TEST_F(ExampleModuleTest, OpeningAnOpenEditWindowReloadsIt)
{
    TqryBaseForm* list = openList();
    bool stopped = false;
    openEdit(list, sidOf(QStringLiteral("USD")), [&](TEditBaseForm& e) {
        try {
            // Opening a document of a module whose edit window is already open loads the new
            // document into that window and throws Abort to stop the opening path.
            OpenEditForm(*session, kCur, sidOf(QStringLiteral("HKD")), false, true);
        } catch (const Abort&) {
            stopped = true;
        }
        EXPECT_EQ(e.EditBaseDataSet[QStringLiteral("CurCode")].asString(), QStringLiteral("HKD"));
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(stopped);
    list->close();
}

TEST_F(ExampleModuleTest, ModulesThatCannotOpen)
{
    // A code with no window.
    runCommand(*session, [&] { openModule(*session, 399990, QStringLiteral("客户订单")); });
    // An unregistered code is refused with a message naming the code and its name.
    EXPECT_EQ(prompter.lastText(), QStringLiteral("被选中的模块:399990客户订单不可用.."));
    // No access right.
    db.exec(QStringLiteral("update sys_Authorize set Acs = false where ModCode = ?"), {kCur});
    runCommand(*session, [&] { openModule(*session, kCur, QStringLiteral("货币")); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("你没有此操作权限.."));
    db.exec(QStringLiteral("update sys_Authorize set Acs = true where ModCode = ?"), {kCur});
    // With diagnosticMode, the design-error messages below are shown and the test keeps running.
    session->diagnosticMode = true; // design errors do not close the program for sys
    // A window whose Tag is not its module's code.
    WindowRegistry::instance().list(kCur, [](Session& s, int) { return new TfrmMf_Cur(s, 100126); });
    runCommand(*session, [&] { loadModuleForm(*session, kCur, false); });
    EXPECT_TRUE(prompter.lastText().endsWith(QStringLiteral("loadModuleForm调用无效，加载的窗口标识值不等于指定的模块代码100925")));
    // A list window with Tag 0 refuses to show.
    TfrmMf_Cur zero(*session, 0);
    zero.show();
    EXPECT_TRUE(prompter.lastText().endsWith(QStringLiteral("不正确地使用了公共查询窗口...tag=0")));
}

TEST(FrameworkHelpers, ItemMaxCountAndTagFlags)
{
    // 0 and values above 999 fall back to 999; 1 through 999 are kept as given.
    EXPECT_EQ(effectiveItemMaxCount(0), 999);
    EXPECT_EQ(effectiveItemMaxCount(1000), 999);
    EXPECT_EQ(effectiveItemMaxCount(1), 1);
    EXPECT_EQ(effectiveItemMaxCount(999), 999);
    QLabel l;
    SetTagFlag(&l, kTagNewOnly);
    SetTagFlag(&l, kTagKeepGrey);
    EXPECT_TRUE(HasTagFlag(&l, kTagNewOnly | kTagKeepGrey));
    // A third argument of true clears the flag and leaves the other flags set.
    SetTagFlag(&l, kTagNewOnly, true);
    EXPECT_FALSE(HasTagFlag(&l, kTagNewOnly));
    EXPECT_TRUE(HasTagFlag(&l, kTagKeepGrey));
    // 99100000 counts as a user module code and 2001905 does not.
    EXPECT_TRUE(isUserModuleCode(99100000));
    EXPECT_FALSE(isUserModuleCode(2001905));
    EXPECT_EQ(builtInModules().size(), 150u);
    EXPECT_STREQ(builtInModule(300110)->edit, "TfrmSal_CusOrdE");
}

TEST_F(ExampleModuleTest, HidingAControlTwiceLeavesItWhereItWas)
{
    QWidget parent;
    QLabel label(&parent);
    label.setGeometry(10, 20, 30, 40);
    parent.show();
    // Hiding twice and showing twice must bring back the original geometry, so a repeated hide
    // does not overwrite what was saved by the first.
    for (int i = 0; i < 2; ++i)
        SetControlVisible(*session, &label, false);
    EXPECT_FALSE(label.isVisible());
    for (int i = 0; i < 2; ++i)
        SetControlVisible(*session, &label, true);
    EXPECT_TRUE(label.isVisible());
    EXPECT_EQ(label.geometry(), QRect(10, 20, 30, 40));
}
