// The module groups' list and edit window: the groups in their order, the protections of the
// built-in groups (no copy, no delete, name and order fixed), the save checks of a new group
// with their messages, and deleting a group that modules still use.
#include "core/Errors.h"
#include "forms/DBGrid.h"
#include "forms/ModuleKit.h"
#include "support/TestDb.h"

#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace kv;

namespace {

// The module code that loadModuleForm opens the group list with.
constexpr int kGroups = 100113;

// Each test opens the group list on a database holding one extra users' group, 9920. The helpers
// register the modal answer for the edit window before it is opened.
class ModGroupTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // 9920 lies inside 9910~9980 and has the highest order, so it is listed last.
        db.exec(QStringLiteral("insert into sys_ModGroup(GrpCode, GrpDesc, GrpSn) values ('9920', '车间看板', 9920)"));
        runCommand(*session, [&] { list = loadModuleForm(*session, kGroups, false); });
        // If loading fails, the last prompt explains why.
        ASSERT_TRUE(list) << prompter.lastText().toStdString();
    }
    void TearDown() override
    {
        // list stays null when SetUp stopped before loading it.
        if (list)
            list->close();
        SessionTest::TearDown();
    }
    void locate(const QString& code) { ASSERT_TRUE(list->BaseFormDataSet.locate(QStringLiteral("GrpCode"), code)) << code.toStdString(); }
    // Opens the edit window on the group `code` (empty: a new group); `drive` works the open
    // window and returns its result.
    void openEdit(const QString& code, std::function<int(TEditBaseForm&)> drive)
    {
        // The answer is registered before the trigger because New and Open show the window modally
        // and return only after drive has run.
        prompter.answerModal([drive](QObject* o) { return drive(*static_cast<TEditBaseForm*>(o)); });
        if (code.isEmpty()) {
            list->BaseFormPM_New->trigger();
            return;
        }
        locate(code);
        list->BaseFormPM_Open->trigger();
    }
    // Controls are looked up by field name. qobject_cast yields null for a control that is not a
    // QLineEdit.
    static QLineEdit* box(TEditBaseForm& e, const char* field) { return qobject_cast<QLineEdit*>(e.control(QLatin1String(field))); }
    static void enter(TEditBaseForm& e, const char* field, const QString& text)
    {
        // setText alone does not emit editingFinished, so the signal is sent by hand to make the
        // window take the text as if it had been typed.
        box(e, field)->setText(text);
        Q_EMIT box(e, field)->editingFinished();
    }

    TqryBaseForm* list = nullptr;
};

} // namespace

TEST_F(ModGroupTest, TheListShowsTheGroupsInTheirOrderAndKeepsTheBuiltInOnes)
{
    DataSet& rows = list->BaseFormDataSet;
    // Ten groups: those already in the table plus 9920.
    ASSERT_EQ(rows.recordCount(), 10);
    QStringList order;
    for (rows.first(); !rows.eof(); rows.next())
        order << rows.value(QStringLiteral("GrpDesc")).toString();
    // The rows follow their order numbers, which puts 9920 last.
    EXPECT_EQ(order.first(), QStringLiteral("系统管理"));
    EXPECT_EQ(order.last(), QStringLiteral("车间看板"));
    QStringList titles;
    for (const auto& c : list->BaseFormGrid->columns())
        titles << c.title;
    // Fifteen column titles, in grid order.
    EXPECT_EQ(titles, (QStringList{"序号", "模组代码", "模组名称", "排列顺序", "内建", "附加说明", "文件编号", "编辑人", "编辑时间", "复核人",
                                   "复核时间", "审批人", "审批时间", "文件状态", "失效日期"}));
    // A built-in group is neither copied nor deleted; a group of the users is.
    struct Case {
        const char* code;
        bool allowed;
    } cases[] = {{"3", false}, {"9920", true}};
    // The popup handler sets which actions are enabled for the current row, so it is called again
    // after each locate. Open stays enabled either way.
    for (const Case& c : cases) {
        locate(QLatin1String(c.code));
        list->BaseFormPopupMenuPopup();
        EXPECT_EQ(list->BaseFormPM_CopyFile->isEnabled(), c.allowed) << c.code;
        EXPECT_EQ(list->BaseFormPM_Del->isEnabled(), c.allowed) << c.code;
        EXPECT_TRUE(list->BaseFormPM_Open->isEnabled());
    }
    // Asked for anyway, the delete of a built-in group is refused after the confirmation.
    locate(QStringLiteral("3"));
    // The Yes answers the confirmation, and the built-in check comes after it. The table keeps its
    // 10 rows and no document lock is left behind.
    prompter.answer(Answer::Yes);
    runCommand(*session, [&] { list->DeleteClick(); });
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("确实要删除..模组设置销售管理吗？"), QStringLiteral("不能删除内建模组..")}));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys_ModGroup")).toInt(), 10);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_docLocks")).toInt(), 0);
}

TEST_F(ModGroupTest, AGroupThatModulesStillUseIsNotDeleted)
{
    // Module 399001 is placed under group 9920, so the delete finds a reference.
    db.exec(QStringLiteral("insert into sys_ModList(ModCode, CDesc, GrpCode) values (399001, '看板模块', '9920')"));
    locate(QStringLiteral("9920"));
    prompter.answer(Answer::Yes);
    runCommand(*session, [&] { list->DeleteClick(); });
    // The refusal names the module together with its code, and the group stays.
    EXPECT_EQ(prompter.lastText(), QStringLiteral("错误,此模组已被模块..看板模块(399001)引用,不可删除.."));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys_ModGroup where GrpCode = '9920'")).toInt(), 1);
    // Answering No to the confirmation stops before any check.
    prompter.clear();
    prompter.answer(Answer::No);
    runCommand(*session, [&] { list->DeleteClick(); });
    // Only the confirmation is shown.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("确实要删除..模组设置车间看板吗？")});
    // Once the module moved elsewhere, the group goes.
    db.exec(QStringLiteral("update sys_ModList set GrpCode = '3' where ModCode = 399001"));
    // With no module left in 9920 the delete succeeds: the list drops to 9 rows and one 'del'
    // event is logged for module 100113.
    prompter.answer(Answer::Yes);
    runCommand(*session, [&] { list->DeleteClick(); });
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys_ModGroup where GrpCode = '9920'")).toInt(), 0);
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 9);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Sys_EventLog where ModCode = ? and EvtCode = 'del'"), {kGroups}).toInt(), 1);
}

TEST_F(ModGroupTest, ANewGroupPassesItsChecksInTheirOrder)
{
    // Each case passes every check before the one it breaks, so the messages follow the order of
    // the checks. The order is: code, order number, name, reserved characters, keywords, then
    // duplicate name, order and code. 9909 and 9981 lie just outside the range, and 9920 is
    // already taken.
    struct Case {
        const char *code, *name, *order;
        QString expected;
    } cases[] = {
        {"", "车间", "9930", QStringLiteral("自定义模组代码必须输入")},
        {"9909", "车间", "9930", QStringLiteral("自定义模组代码必须在9910~9980之间")},
        {"9981", "车间", "9930", QStringLiteral("自定义模组代码必须在9910~9980之间")},
        {"9930", "车间", "", QStringLiteral("排列顺序必须输入")},
        {"9930", "车间", "100", QStringLiteral("排列顺序必须在9910~9980之间")},
        {"9930", "  ", "9930", QStringLiteral("名称不可以为空")},
        {"9930", "车 间", "9930", QStringLiteral("模组名称错误,不能使用保留字符#,;.:[](){}!~%^&&=*|/\\<>+?及空格和单引号或双引号")},
        {"9930", "车间,一", "9930", QStringLiteral("模组名称错误,不能使用保留字符#,;.:[](){}!~%^&&=*|/\\<>+?及空格和单引号或双引号")},
        {"9930", "车'间", "9930", QStringLiteral("模组名称错误,不能使用保留字符#,;.:[](){}!~%^&&=*|/\\<>+?及空格和单引号或双引号")},
        {"9930", "select", "9930", QStringLiteral("模组名称错误,select为SQL关键字或为禁止使用的字符串格式..")},
        {"9930", "1车间", "9930", QStringLiteral("模组名称错误,1车间为SQL关键字或为禁止使用的字符串格式..")},
        {"9930", "销售管理", "9930", QStringLiteral("已经有名称为'销售管理'的模组，不可以重复..")},
        {"9930", "车间", "9920", QStringLiteral("已经有排列顺序为'9920'的模组，不可以重复..")},
        {"9920", "车间", "9930", QStringLiteral("已经有模组代码为'9920'的记录,不可以重复..")},
    };
    // In a new group the code is editable with at most 4 characters, the group is not built in,
    // and the flag cannot be changed.
    openEdit(QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("模组设置...新增"));
        EXPECT_FALSE(box(e, "GrpCode")->isReadOnly());
        EXPECT_EQ(box(e, "GrpCode")->maxLength(), 4);
        EXPECT_FALSE(box(e, "GrpDesc")->isReadOnly());
        EXPECT_EQ(e.EditBaseDataSet.value(QStringLiteral("IsBuiltIn")), QVariant(false));
        EXPECT_FALSE(e.control(QStringLiteral("IsBuiltIn"))->isEnabled());
        // Each case enters all three fields afresh. A refusal leaves the window editing with no
        // transaction open.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.expected.toStdString());
            enter(e, "GrpCode", QString::fromUtf8(c.code));
            enter(e, "GrpDesc", QString::fromUtf8(c.name));
            enter(e, "GrpSn", QString::fromUtf8(c.order));
            prompter.clear();
            e.EditSave->click();
            EXPECT_EQ(prompter.lastText(), c.expected);
            EXPECT_TRUE(e.IsEditing);
            EXPECT_FALSE(db.inTransaction());
        }
        // Every field is valid, with the free code and order 9930.
        enter(e, "GrpCode", QStringLiteral("9930"));
        enter(e, "GrpDesc", QStringLiteral("车间"));
        enter(e, "GrpSn", QStringLiteral("9930"));
        enter(e, "addMemo", QStringLiteral("车间看板与报工"));
        prompter.clear();
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing) << prompter.lastText().toStdString();
        // Saved, the code is fixed.
        EXPECT_TRUE(box(e, "GrpCode")->isReadOnly());
        e.EditModify->click();
        EXPECT_TRUE(box(e, "GrpCode")->isReadOnly());
        EXPECT_FALSE(box(e, "GrpDesc")->isReadOnly());
        // Its own unchanged name is no duplicate.
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing) << prompter.lastText().toStdString();
        return int(QDialog::Accepted);
    });
    // The new group is stored as MG001 at docStatus 1, not built in and with its memo, and the
    // list grows to 11 rows.
    Result r = db.run(QStringLiteral("select GrpDesc, GrpSn, IsBuiltIn, addMemo, docNum, docStatus from sys_ModGroup where GrpCode = '9930'"));
    ASSERT_EQ(r.rows(), 1);
    EXPECT_EQ(r.text(0, 0), QStringLiteral("车间"));
    EXPECT_EQ(r.value(0, 1).toInt(), 9930);
    EXPECT_FALSE(r.value(0, 2).toBool());
    EXPECT_EQ(r.text(0, 3), QStringLiteral("车间看板与报工"));
    EXPECT_EQ(r.text(0, 4), QStringLiteral("MG001"));
    EXPECT_EQ(r.value(0, 5).toInt(), 1);
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 11);
}

TEST_F(ModGroupTest, ABuiltInGroupKeepsItsNameAndOrder)
{
    // Group 3 opens for viewing. After Modify, only addMemo is editable among the four line edits
    // tested.
    openEdit(QStringLiteral("3"), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("模组设置...检视"));
        EXPECT_TRUE(qobject_cast<QCheckBox*>(e.control(QStringLiteral("IsBuiltIn")))->isChecked());
        e.EditModify->click();
        EXPECT_TRUE(e.IsEditing) << prompter.lastText().toStdString();
        for (const char* f : {"GrpCode", "GrpDesc", "GrpSn"})
            EXPECT_TRUE(box(e, f)->isReadOnly()) << f;
        EXPECT_FALSE(box(e, "addMemo")->isReadOnly());
        EXPECT_EQ(box(e, "GrpCode")->toolTip(), QStringLiteral("保存后不可修改，自定模组代码限于9910~9980之间"));
        EXPECT_EQ(box(e, "GrpSn")->toolTip(), QStringLiteral("自定模组排列顺序限于9910~9980之间"));
        enter(e, "addMemo", QStringLiteral("销售与客户"));
        // Its code and order lie outside the users' range: not checked.
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing) << prompter.lastText().toStdString();
        for (const char* f : {"GrpDesc", "GrpSn"})
            EXPECT_TRUE(box(e, f)->isReadOnly()) << f;
        return int(QDialog::Accepted);
    });
    // Only the memo changed; the name, order 30 and the built-in flag stay as they were.
    Result r = db.run(QStringLiteral("select GrpDesc, GrpSn, IsBuiltIn, addMemo from sys_ModGroup where GrpCode = '3'"));
    EXPECT_EQ(r.text(0, 0), QStringLiteral("销售管理"));
    EXPECT_EQ(r.value(0, 1).toInt(), 30);
    EXPECT_TRUE(r.value(0, 2).toBool());
    EXPECT_EQ(r.text(0, 3), QStringLiteral("销售与客户"));

    // A copy, even of a built-in group, is the users' own: its name and order are free again.
    locate(QStringLiteral("3"));
    // The copy is a new document with BaseDocSid 0, IsBuiltIn cleared, the name copied, and name
    // and order editable. Rejecting the window saves nothing.
    prompter.answerModal([&](QObject* o) {
        auto& e = *static_cast<TEditBaseForm*>(o);
        EXPECT_EQ(e.BaseDocSid, 0);
        EXPECT_EQ(e.EditBaseDataSet.value(QStringLiteral("IsBuiltIn")), QVariant(false));
        EXPECT_EQ(e.EditBaseDataSet.value(QStringLiteral("GrpDesc")).toString(), QStringLiteral("销售管理"));
        EXPECT_FALSE(box(e, "GrpDesc")->isReadOnly());
        EXPECT_FALSE(box(e, "GrpSn")->isReadOnly());
        return int(QDialog::Rejected);
    });
    runCommand(*session, [&] { list->CopyFileClick(); });
    // No registered answer was left unused, which shows that the copy window was actually opened.
    EXPECT_EQ(prompter.unanswered(), 0);
}

