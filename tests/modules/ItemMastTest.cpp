// Item classes, items and the item search as a user works them: the class-based codes, every
// save check and refusal, the delete guards, two clients saving one code, and picking an item
// for an item grid through the search.
#include "core/Errors.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "forms/FieldControls.h"
#include "forms/ItemClassTree.h"
#include "forms/ItemGrid.h"
#include "forms/ModuleKit.h"
#include "security/Rights.h"
#include "shell/Logon.h"
#include "support/TestDb.h"

#include <QtGui/QAction>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>
#include <chrono>
#include <thread>

using namespace kv;

namespace {

// Module codes handed to loadModuleForm and openDocument: kClass opens the item class list and
// kItem the item list, as the tests below use them.
constexpr int kClass = 200230, kItem = 200240;

// Each test starts as an Admins-group user with rights and lookup statements built, no code widths
// or separators, the repeat check at 0, three units, and four classes: A with A-01 and A-02 in
// tree 0, and S alone in tree 1.
class ItemMastTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Returning here keeps the steps below from running against a session that the base
        // fixture skipped or failed to set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The group is set before the rights fragments are built from the session, so the
        // fragments are those of Admins.
        session->SysLogGrpCode = u"Admins"_s;
        buildRightsFragments(*session);
        buildLookupStatements(*session);
        // Zero widths and empty separators. Tests that need class-based codes call setCodes again
        // with "-" before they add items, because addItem joins codes with the separator current
        // at that moment.
        setCodes(0, u""_s, 0, u""_s);
        // At 0, an item whose name and spec match another item's is refused, as the "name and
        // spec" case of ItemSavesAreRefusedInOrder shows;
        // DuplicateNamesFollowTheRepeatCheckSetting tries 1 and 2.
        session->settings.MfRepCheckRate = 0;
        db.exec(u"insert into Mf_Uom(UomCode, CDesc) values ('PCS', '个'), ('KG', '千克'), ('BOX', '箱')"_s);
        // SerType picks the tree: 0 is the first tree and 1 the second. A and S are top-level
        // classes with an empty UpCode and level 0, and each SerCode is UpCode, "-" and CurCode.
        db.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values "
                "('A', 'A', '', 0, 0, '原料'), ('A-01', '01', 'A', 1, 0, '塑胶'), ('A-02', '02', 'A', 1, 0, '五金'), "
                "('S', 'S', '', 0, 1, '专用')"_s);
    }
    // The four code settings are written straight into the session. A test may change them between
    // windows. A width of 0 proposes no number, and a class width of 0 leaves the class code's
    // length unchecked.
    void setCodes(int classLen, const QString& classSep, int codeLen, const QString& codeSep)
    {
        session->settings.MfClassLen = classLen;
        session->settings.MfClassSeparator = classSep;
        session->settings.MfCodeLen = codeLen;
        session->settings.MfCodeSeparator = codeSep;
    }
    // The list window is loaded inside runCommand. w stays null when loading does not set it, and
    // callers assert on that.
    TqryBaseForm* openList(int code)
    {
        TqryBaseForm* w = nullptr;
        runCommand(*session, [&] { w = loadModuleForm(*session, code, false); });
        return w;
    }
    // Selects the tree node: "" the root, "0"/"1" a tree, else a class code.
    static void select(TqryBaseForm* list, const QString& node)
    {
        QTreeWidget* t = list->BaseTreeView;
        QTreeWidgetItem* root = t->topLevelItem(0);
        // Setting the current node refilters the list at once; the tests read recordCount right
        // after select.
        if (node.isEmpty())
            t->setCurrentItem(root);
        else if (node == u"0"_s || node == u"1"_s)
            t->setCurrentItem(root->child(node.toInt()));
        else
            t->setCurrentItem(findItemClassNode(t, node));
    }
    // New from the list (refused or not); `drive` works the edit window when it opens.
    void newFrom(TqryBaseForm* list, const std::function<int(TEditBaseForm&)>& drive)
    {
        // The handler has to be in place before the trigger, because the edit window opens modally
        // inside it. drive's return value becomes the dialog's result. When the new is refused, no
        // window opens and drive is not called.
        prompter.answerModal([drive](QObject* o) { return drive(*static_cast<TEditBaseForm*>(o)); });
        list->BaseFormPM_New->trigger();
    }
    // Same as newFrom, but the window is opened on an existing row by its Sid.
    void openDoc(int code, int sid, const std::function<int(TEditBaseForm&)>& drive)
    {
        prompter.answerModal([drive](QObject* o) { return drive(*static_cast<TEditBaseForm*>(o)); });
        runCommand(*session, [&] { openDocument(*session, code, sid, false); });
    }
    // Fills every field that the item save checks besides the code, with units that exist in
    // Mf_Uom and rates above zero. Spec and model are set only when given and otherwise stay
    // empty, so the name-and-spec duplicate checks compare only what the test means.
    static void fillItem(TEditBaseForm& e, const QString& name, const QString& spec = {}, const QString& model = {})
    {
        DataSet& d = e.EditBaseDataSet;
        d[u"CDesc"_s] = name;
        if (!spec.isEmpty())
            d[u"Spec"_s] = spec;
        if (!model.isEmpty())
            d[u"Model"_s] = model;
        d[u"BasUom"_s] = u"PCS"_s;
        d[u"EngUom"_s] = u"PCS"_s;
        d[u"EngUomRate"_s] = 1;
        d[u"PrUom"_s] = u"BOX"_s;
        d[u"PrUomRate"_s] = 100;
    }
    // The row is written straight into the table, past every check of the edit window. mfClass
    // defaults to the class the item sits under. A special-purpose item passes serType 1 and a
    // general class as mfClass.
    int addItem(const QString& up, const QString& cur, const QString& name, int serType = 0, const QString& mfClass = {})
    {
        // With up "A-01", separator "-" and cur "7", the code is "A-01-7". With the empty
        // separator from SetUp, the same call would give "A-017".
        const QString code = up + session->settings.MfCodeSeparator + cur;
        return scalar(u"insert into Mf_ItemMast(SerCode, UpCode, CurCode, serType, mfClass, CDesc, BasUom, EngUom, EngUomRate, PrUom, PrUomRate, Type) "
                      "values (?, ?, ?, ?, ?, ?, 'PCS', 'PCS', 1, 'PCS', 1, 1) returning Sid"_s,
                      {code, up, cur, serType, mfClass.isEmpty() ? up : mfClass, name})
            .toInt();
    }
    int count(const QString& table) { return scalar(u"select count(*) from "_s + table).toInt(); }
};

// ---------------------------------------------------------------- classes

TEST_F(ItemMastTest, TheClassTreeAndItsFilter)
{
    TqryBaseForm* list = openList(kClass);
    ASSERT_TRUE(list);
    QTreeWidgetItem* root = list->BaseTreeView->topLevelItem(0);
    EXPECT_EQ(root->text(0), u"全部"_s);
    // The root holds the two trees; its children are trees, not classes.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), u"通用品"_s);
    EXPECT_EQ(root->child(1)->text(0), u"专用品"_s);
    // A class node reads as its code followed by its name in brackets.
    EXPECT_EQ(root->child(0)->child(0)->text(0), u"A(原料)"_s);
    EXPECT_EQ(root->child(0)->child(0)->child(1)->text(0), u"A-02(五金)"_s);
    // The root shows all four classes from SetUp.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 4);
    select(list, u"1"_s);
    // Tree 1 holds only S.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 1);
    // A class node shows the class's subclasses; "hide subclasses" keeps one level.
    db.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values ('A-01-X', 'X', 'A-01', 2, 0, '透明料')"_s);
    // A-01-X went in straight through the database, so the tree is refreshed through its own
    // action while the root is selected, before the new node can be found.
    list->BaseTreeView->setCurrentItem(root);
    for (QAction* a : list->BaseTreeView->actions())
        if (a->text() == u"刷新"_s)
            a->trigger();
    // The class separator, empty since SetUp, is set before A is selected. The count of 3 is A's
    // subclasses A-01, A-02 and A-01-X, without A itself.
    session->settings.MfClassSeparator = u"-"_s;
    select(list, u"A"_s);
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 3);
    list->BaseCheckBox->setChecked(true);
    // Hiding subclasses leaves A-01 and A-02, the level right below A.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 2);
    select(list, u"A-01"_s);
    // The tick is still on: of A-01's subclasses, only A-01-X is left.
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 1);
    list->close();
}

TEST_F(ItemMastTest, NewClassesTakeTheirPlaceAndCodeFromTheTree)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    TqryBaseForm* list = openList(kClass);
    // With the root selected, nothing says which tree the new class belongs to, so the new is
    // refused with a prompt and no window opens.
    select(list, u""_s);
    prompter.clear();
    list->BaseFormPM_New->trigger();
    EXPECT_EQ(prompter.lastText(), u"请在右边窗口选择通用品还是专用品.."_s);
    // Under a class: its code, its level plus one, its tree.
    select(list, u"A-01"_s);
    newFrom(list, [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet[u"UpCode"_s].asString(), u"A-01"_s);
        EXPECT_EQ(e.EditBaseDataSet[u"CurLevel"_s].asInt(), 2);
        EXPECT_EQ(e.EditBaseDataSet[u"UpName"_s].asString(), u"塑胶"_s);
        // The spaces are trimmed but the letter case is kept: the saved code is "A-01-b7".
        e.EditBaseDataSet[u"CurCode"_s] = u" b7 "_s;
        e.EditBaseDataSet[u"CDesc"_s] = u"黑色料"_s;
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        // Saved: the code is fixed.
        EXPECT_TRUE(qobject_cast<QLineEdit*>(e.control(u"CurCode"_s))->isReadOnly());
        e.EditModify->click();
        EXPECT_TRUE(qobject_cast<QLineEdit*>(e.control(u"CurCode"_s))->isReadOnly());
        e.EditSave->click();
        return int(QDialog::Accepted);
    });
    // SerCode, level and tree are all derived from the parent A-01: its code plus "-b7", its level
    // 1 plus one, and its tree 0.
    EXPECT_EQ(scalar(u"select SerCode || '/' || CurLevel || '/' || SerType from MF_ItemClass where CDesc = '黑色料'"_s).toString(), u"A-01-b7/2/0"_s);
    // Under a tree: a top-level class of that tree.
    select(list, u"1"_s);
    // A class created under a tree node gets no parent: an empty UpCode, level 0, SerType 1, and
    // its code as SerCode.
    newFrom(list, [&](TEditBaseForm& e) {
        e.EditBaseDataSet[u"CurCode"_s] = u"T"_s;
        e.EditBaseDataSet[u"CDesc"_s] = u"甲客户"_s;
        e.EditSave->click();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(scalar(u"select SerCode || '/' || CurLevel || '/' || SerType || '/' || UpCode from MF_ItemClass where CDesc = '甲客户'"_s).toString(),
              u"T/0/1/"_s);
    list->close();
}

TEST_F(ItemMastTest, ClassSavesAreRefusedInOrderAndWriteNothing)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    // Parents whose codes are 79 and 80 characters long: a segment of 10 makes 90 and 91.
    const QString p79 = QString(79, QLatin1Char('P')), p80 = QString(80, QLatin1Char('P'));
    // Parents with long codes at level 0. A 10-character segment under them gives 79 + 1 + 10 = 90
    // characters, which is the limit, and 80 + 1 + 10 = 91, one over it.
    db.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values (?, 'P', '', 0, 0, '长79'), (?, 'Q', '', 0, 0, '长80')"_s,
            {p79, p80});
    // The cases run in the order of the checks. Each case breaks one rule, and the last prompt
    // must be that rule's message. Blank names count as empty, and " 01 " is trimmed to A-01
    // before the duplicate check.
    struct Case {
        QString parent, cur, name;
        int classLen;
        QString message; // empty: saved
    } cases[] = {
        {u"A"_s, u""_s, u"名"_s, 0, u"请输入类别编码.."_s},
        {u"A"_s, u"03"_s, u"  "_s, 0, u"请输入类别名称.."_s},
        {u"A"_s, u"0-3"_s, u"新类"_s, 0, u"类别编码不可以包含分隔符'-'.."_s},
        {u"A"_s, u"ABC"_s, u"新类"_s, 2, u"类别编码必须是2位字母或数字.."_s},
        {p80, u"0123456789"_s, u"太长"_s, 0, u"错误，生成的完整编码'"_s + p80 + u"-0123456789'，长度为91,大于90"_s},
        {u"A"_s, u"03"_s, u"塑胶"_s, 0, u"已经有名称为'塑胶'的类别，不可以重复.."_s},
        {u"A"_s, u" 01 "_s, u"新类"_s, 0, u"已经有类别编码为'A-01'的记录,不可以重复.."_s},
        {p79, u"0123456789"_s, u"刚好"_s, 0, u""_s},
    };
    TqryBaseForm* list = openList(kClass);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cur.toStdString() + " " + c.message.toStdString());
        // classLen is set for each case; only the width case uses 2.
        session->settings.MfClassLen = c.classLen;
        // The tree is reloaded for each case, so that select finds the parent node in a tree built
        // after the changes to the settings.
        loadItemClassTree(*session, list->BaseTreeView);
        select(list, c.parent);
        const int before = count(u"MF_ItemClass"_s);
        newFrom(list, [&](TEditBaseForm& e) {
            e.EditBaseDataSet[u"CurCode"_s] = c.cur;
            e.EditBaseDataSet[u"CDesc"_s] = c.name;
            prompter.clear();
            e.EditSave->click();
            EXPECT_EQ(prompter.lastText(), c.message);
            // A refused save leaves the window editing. The loop also checks that the count of
            // classes has not changed.
            EXPECT_EQ(e.IsEditing, !c.message.isEmpty());
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.EditBaseDataSet[u"CDesc"_s].asString(), c.name); // the input stays
                EXPECT_EQ(count(u"MF_ItemClass"_s), before);
                // Cancel asks before it discards, so the Yes is queued first.
                prompter.answer(Answer::Yes);
                e.EditCancel->click();
                return int(QDialog::Rejected);
            }
            return int(QDialog::Accepted);
        });
    }
    // 90 characters is saved, so the limit is inclusive.
    EXPECT_EQ(scalar(u"select char_length(SerCode) from MF_ItemClass where CDesc = '刚好'"_s).toInt(), 90);
    // A saved class stays where it is: moving it (under its own subclass or anywhere) is refused.
    EXPECT_THROW(db.exec(u"update MF_ItemClass set UpCode = 'A-01' where SerCode = 'A'"_s), DbError);
    list->close();
}

TEST_F(ItemMastTest, AClassWithItemsOrSubclassesIsNotDeleted)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    addItem(u"A-02"_s, u"0001"_s, u"螺丝"_s);
    db.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values ('B', 'B', '', 0, 0, '空类')"_s);
    TqryBaseForm* list = openList(kClass);
    // Locates the class, queues Yes for the delete confirmation, triggers delete and returns
    // whatever was prompted last.
    auto del = [&](const QString& code) {
        list->BaseFormDataSet.locate(u"SerCode"_s, code);
        prompter.clear();
        prompter.answer(Answer::Yes);
        list->BaseFormPM_Del->trigger();
        return prompter.lastText();
    };
    // A has subclasses, so it is refused with a message about its being a parent class.
    EXPECT_TRUE(del(u"A"_s).contains(u"上级类别"_s)) << del(u"A"_s).toStdString();
    const QString refused = del(u"A-02"_s);
    // A-02 has no subclasses but holds item A-02-0001, and the refusal names that item.
    EXPECT_TRUE(refused.contains(u"A-02-0001"_s)) << refused.toStdString();
    EXPECT_EQ(scalar(u"select count(*) from MF_ItemClass where SerCode in ('A', 'A-02')"_s).toInt(), 2);
    // B has neither subclasses nor items and goes.
    del(u"B"_s);
    EXPECT_EQ(scalar(u"select count(*) from MF_ItemClass where SerCode = 'B'"_s).toInt(), 0);
    list->close();
}

// ---------------------------------------------------------------- items

TEST_F(ItemMastTest, NewItemsAreNumberedUnderTheirClass)
{
    setCodes(0, u"-"_s, 4, u"-"_s);
    TqryBaseForm* list = openList(kItem);
    ASSERT_TRUE(list);
    // A tree node is not a class, so an item cannot be created under it.
    select(list, u"0"_s);
    prompter.clear();
    list->BaseFormPM_New->trigger();
    EXPECT_EQ(prompter.lastText(), u"请先在右边窗口中选择类别.."_s);
    select(list, u"A-01"_s);
    // Opens a new item, reads the number it proposes and cancels. It also checks the defaults of a
    // new item: Type 2, a lead time of 7, and a report class equal to the place class, locked on a
    // new item.
    auto next = [&] {
        QString cur;
        newFrom(list, [&](TEditBaseForm& e) {
            cur = e.EditBaseDataSet[u"CurCode"_s].asString();
            EXPECT_EQ(e.EditBaseDataSet[u"Type"_s].asInt(), 2);
            EXPECT_EQ(e.EditBaseDataSet[u"PlanDay"_s].asFloat(), 7);
            EXPECT_EQ(e.EditBaseDataSet[u"mfClass"_s].asString(), e.EditBaseDataSet[u"upCode"_s].asString());
            EXPECT_FALSE(e.control(u"mfClass"_s)->isEnabled());
            prompter.answer(Answer::Yes);
            e.EditCancel->click();
            return int(QDialog::Rejected);
        });
        return cur;
    };
    EXPECT_EQ(next(), u"0001"_s);
    // Only 4-digit numbers count. X9 and 00A7 are not numbers of that width, and A-02-0003 belongs
    // to another class, so 0003 is the lowest free number in A-01.
    for (const char* c : {"0001", "0002", "0004", "X9", "00A7"})
        addItem(u"A-01"_s, QLatin1String(c), u"件"_s + QLatin1String(c));
    addItem(u"A-02"_s, u"0003"_s, u"别类"_s);
    // The proposal fills the first gap instead of following the highest number: 0001, 0002 and
    // 0004 are taken.
    EXPECT_EQ(next(), u"0003"_s);
    // Saved: the code is the class code, the separator and the number.
    newFrom(list, [&](TEditBaseForm& e) {
        fillItem(e, u"新件"_s);
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(scalar(u"select SerCode from Mf_ItemMast where CDesc = '新件'"_s).toString(), u"A-01-0003"_s);
    // With 0003 saved, 0001 to 0004 are all taken, so 0005 comes next.
    EXPECT_EQ(next(), u"0005"_s);
    // Every number of the width used: the user is told and none is proposed.
    session->settings.MfCodeLen = 2;
    // At width 2, the numbers 01 to 99 under A-02 use up every number there is.
    db.exec(u"insert into Mf_ItemMast(SerCode, UpCode, CurCode, CDesc) select 'A-02-' || lpad(i::text, 2, '0'), 'A-02', lpad(i::text, 2, '0'), "
            "'件' || i from generate_series(1, 99) i"_s);
    select(list, u"A-02"_s);
    prompter.clear();
    // With no number left, the user is told, and the window opens with an empty code.
    EXPECT_EQ(next(), QString());
    EXPECT_EQ(prompter.texts().value(0), u"类别A-02下的2位物料编码已经用完.."_s);
    list->close();
}

TEST_F(ItemMastTest, ItemSavesAreRefusedInOrder)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    // The item that the duplicate cases hit: A-01-9 with spec M3, model K1 and bar code 690001.
    addItem(u"A-01"_s, u"9"_s, u"螺丝"_s);
    db.exec(u"update Mf_ItemMast set Spec = 'M3', Model = 'K1', BarCode = '690001' where CurCode = '9'"_s);
    using Set = std::function<void(DataSet&)>;
    // Each case changes one field of an otherwise valid item (name 垫片, spec M4, code 10) and
    // expects that field's message as the last prompt.
    struct Case {
        const char* what;
        Set set;
        QString message;
    } cases[] = {
        {"no code", [](DataSet& d) { d[u"CurCode"_s].clear(); }, u"当前编码不可以为空.."_s},
        {"no name", [](DataSet& d) { d[u"CDesc"_s] = u" "_s; }, u"请输入名称.."_s},
        {"no stock unit", [](DataSet& d) { d[u"BasUom"_s].clear(); }, u"请输入库存单位.."_s},
        {"no engineering unit", [](DataSet& d) { d[u"EngUom"_s].clear(); }, u"请输入工程单位.."_s},
        {"no purchase unit", [](DataSet& d) { d[u"PrUom"_s].clear(); }, u"请输入采购单位.."_s},
        {"engineering rate", [](DataSet& d) { d[u"EngUomRate"_s] = 0; }, u"工程单位比率必须大于零.."_s},
        {"purchase rate", [](DataSet& d) { d[u"PrUomRate"_s] = -1; }, u"采购单位比率必须大于零.."_s},
        {"lead time", [](DataSet& d) { d[u"PlanDay"_s] = -1; }, u"采购提前期不可小于零.."_s},
        {"no class", [](DataSet& d) { d[u"mfClass"_s].clear(); }, u"请选择物料类别.."_s},
        {"separator", [](DataSet& d) { d[u"CurCode"_s] = u"1-2"_s; }, u"当前编码不可以包含分隔符'-'.."_s},
        {"cycle", [](DataSet& d) { d[u"InjCycleTime"_s] = 0; }, u"注塑周期必需大于零.."_s},
        {"gross weight", [](DataSet& d) { d[u"InjGrossWeight"_s] = -2; }, u"每啤总重必需大于零.."_s},
        {"sprue rate", [](DataSet& d) { d[u"InjSkRate"_s] = 1.5; }, u"水口比率必须在0%~100%之间.."_s},
        {"name and spec", [](DataSet& d) { d[u"CDesc"_s] = u"螺丝"_s; d[u"Spec"_s] = u"M3"_s; }, u"已经有物料和当前物料名称、规格都相同,请检查.."_s},
        {"bar code", [](DataSet& d) { d[u"BarCode"_s] = u"690001"_s; }, u"该条形码已经在使用中,不可重复.."_s},
        {"code", [](DataSet& d) { d[u"CurCode"_s] = u" 9 "_s; }, u"已经有物料编码为'A-01-9'的记录,不可以重复.."_s},
    };
    TqryBaseForm* list = openList(kItem);
    select(list, u"A-01"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newFrom(list, [&](TEditBaseForm& e) {
            // The valid base is filled first and the case's change goes on top of it, so only one
            // rule is broken at a time.
            fillItem(e, u"垫片"_s, u"M4"_s);
            e.EditBaseDataSet[u"CurCode"_s] = u"10"_s;
            c.set(e.EditBaseDataSet);
            prompter.clear();
            e.EditSave->click();
            EXPECT_EQ(prompter.lastText(), c.message);
            EXPECT_TRUE(e.IsEditing);
            prompter.answer(Answer::Yes);
            e.EditCancel->click();
            return int(QDialog::Rejected);
        });
        // Every refusal writes nothing, so the one item from the start of the test is still the
        // only one.
        EXPECT_EQ(count(u"Mf_ItemMast"_s), 1);
    }
    list->close();
}

TEST_F(ItemMastTest, DuplicateNamesFollowTheRepeatCheckSetting)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    addItem(u"A-01"_s, u"1"_s, u"螺丝"_s);
    db.exec(u"update Mf_ItemMast set Spec = 'M3', Model = 'K1'"_s);
    TqryBaseForm* list = openList(kItem);
    select(list, u"A-01"_s);
    // At rate 1 the model is compared too: K1 matches and is refused, and K2 differs and is saved.
    // At rate 2 the same name, spec and model is saved.
    struct Case {
        int rate;
        QString model, message;
    } cases[] = {
        {1, u"K1"_s, u"已经有物料和当前物料名称、型号、规格都相同,请检查.."_s},
        {1, u"K2"_s, {}},
        {2, u"K1"_s, {}},
    };
    // Each case takes a new code, starting after the existing code 1, so only the name check can
    // refuse.
    int n = 2;
    for (const Case& c : cases) {
        session->settings.MfRepCheckRate = c.rate;
        newFrom(list, [&](TEditBaseForm& e) {
            fillItem(e, u"螺丝"_s, u"M3"_s, c.model);
            e.EditBaseDataSet[u"CurCode"_s] = QString::number(n++);
            prompter.clear();
            e.EditSave->click();
            EXPECT_EQ(e.IsEditing, !c.message.isEmpty());
            if (!c.message.isEmpty()) {
                EXPECT_EQ(prompter.lastText(), c.message);
                prompter.answer(Answer::Yes);
                e.EditCancel->click();
                return int(QDialog::Rejected);
            }
            return int(QDialog::Accepted);
        });
    }
    // The original and the rate-2 copy: the rate-1 K1 try was refused, and K2 does not match.
    EXPECT_EQ(scalar(u"select count(*) from Mf_ItemMast where CDesc = '螺丝' and Model = 'K1' and Spec = 'M3'"_s).toInt(), 2);
    list->close();
}

TEST_F(ItemMastTest, ChangingTheClassOfAnItem)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    // The general item is A-01-7. The special one sits in S as S-7 and reports under A-01.
    const int general = addItem(u"A-01"_s, u"7"_s, u"螺母"_s);
    const int special = addItem(u"S"_s, u"7"_s, u"专用螺母"_s, 1, u"A-01"_s);
    // A general-purpose item: the class box only when the setting allows; the user confirms,
    // and the code follows the class, keeping its own segment.
    session->settings.CanChangeClassOfMaterial = false;
    // With the setting off, the class box stays disabled even while the item is being modified.
    openDoc(kItem, general, [&](TEditBaseForm& e) {
        e.EditModify->click();
        EXPECT_FALSE(e.control(u"mfClass"_s)->isEnabled());
        prompter.answer(Answer::Yes);
        e.EditCancel->click();
        return int(QDialog::Rejected);
    });
    session->settings.CanChangeClassOfMaterial = true;
    openDoc(kItem, general, [&](TEditBaseForm& e) {
        e.EditModify->click();
        EXPECT_TRUE(e.control(u"mfClass"_s)->isEnabled());
        e.EditBaseDataSet[u"mfClass"_s] = u"A-02"_s;
        // No to the question leaves the window editing and the stored code unchanged.
        prompter.answer(Answer::No);
        e.EditSave->click();
        EXPECT_EQ(prompter.lastText(), u"你修改了物料的所属类别,物料编码将会同时被修改,确实需要继续吗？"_s);
        EXPECT_TRUE(e.IsEditing);
        EXPECT_EQ(scalar(u"select SerCode from Mf_ItemMast where Sid = ?"_s, {general}).toString(), u"A-01-7"_s);
        prompter.answer(Answer::Yes);
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        return int(QDialog::Accepted);
    });
    // The place follows the new class and the item keeps its own segment: A-02, "-" and 7.
    EXPECT_EQ(scalar(u"select SerCode || '/' || UpCode || '/' || CurCode from Mf_ItemMast where Sid = ?"_s, {general}).toString(), u"A-02-7/A-02/7"_s);
    // A special-purpose item keeps its place and code; only its reporting class changes.
    openDoc(kItem, special, [&](TEditBaseForm& e) {
        e.EditModify->click();
        EXPECT_TRUE(e.control(u"mfClass"_s)->isEnabled());
        e.EditBaseDataSet[u"mfClass"_s] = u"A-02"_s;
        prompter.clear();
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        // For a special item, the class change asks nothing, because its code does not change.
        EXPECT_TRUE(prompter.texts().isEmpty());
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(scalar(u"select SerCode || '/' || UpCode || '/' || mfClass from Mf_ItemMast where Sid = ?"_s, {special}).toString(), u"S-7/S/A-02"_s);
}

TEST_F(ItemMastTest, MouldRowsAndTheirChecks)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    const int part = addItem(u"A-01"_s, u"1"_s, u"前壳"_s);
    // A part weight of 0.02, which the mould rows show as 20 grams each.
    db.exec(u"update Mf_ItemMast set Wt = 0.02 where Sid = ?"_s, {part});
    const int mould = addItem(u"A-02"_s, u"M1"_s, u"前壳模"_s);
    db.exec(u"update Mf_ItemMast set IsMould = true, Type = 2 where Sid = ?"_s, {mould});
    openDoc(kItem, mould, [&](TEditBaseForm& e) {
        auto* tabs = qobject_cast<QTabWidget*>(e.EditBaseDataPanel);
        // The mould tab is shown because the item is a mould.
        const int page = tabs->indexOf(e.headerPage(u"模具信息"_s));
        EXPECT_TRUE(tabs->isTabVisible(page));
        e.EditModify->click();
        DataSet& it = e.BaseEditItemDataSet;
        // A row without pieces is refused.
        it.append();
        it[u"mfSerID"_s] = part;
        // The row is posted through runCommand; a row with no pieces is refused, and the refusal
        // ends up as the prompt checked next.
        runCommand(*session, [&] { it.post(); });
        EXPECT_EQ(prompter.lastText(), u"请输入每啤件数或删除空行.."_s);
        it[u"Qty"_s] = 2;
        it.post();
        // PartWtG is 0.02 × 1000 = 20, and the row total is 20 × 2 pieces = 40.
        EXPECT_DOUBLE_EQ(it[u"PartWtG"_s].asFloat(), 20);
        EXPECT_DOUBLE_EQ(it[u"calTotalWt"_s].asFloat(), 40);
        // Rows want the gross weight, which must cover the parts.
        e.EditSave->click();
        EXPECT_EQ(prompter.lastText(), u"请输入每啤总重.."_s);
        // 30 is less than the parts' 40 and is refused; 45 then covers them.
        e.EditBaseDataSet[u"InjGrossWeight"_s] = 30;
        e.EditSave->click();
        EXPECT_EQ(prompter.lastText(), u"每啤总重不可小于注塑件合计重量.."_s);
        e.EditBaseDataSet[u"InjGrossWeight"_s] = 45;
        // The tick stays while mould data remain.
        e.EditBaseDataSet[u"IsMould"_s] = false;
        // fieldEdited is emitted by hand, the way a user's edit of the tick would emit it. The
        // window then puts the tick back and asks for the mould rows to be deleted first.
        Q_EMIT e.binder()->fieldEdited(u"IsMould"_s);
        EXPECT_EQ(prompter.lastText(), u"请先删除模具信息.."_s);
        EXPECT_TRUE(e.EditBaseDataSet[u"IsMould"_s].asBool());
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        auto* sprue = e.findChild<QLineEdit*>(u"SprueWt"_s);
        // The sprue weight is the gross weight 45 less the parts' 40, shown with two decimals.
        EXPECT_EQ(sprue->text(), u"5.00"_s);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(scalar(u"select Qty from Mf_ItemMould where Mid = ? and mfSerID = ?"_s, {mould, part}).toInt(), 2);
    // The part of a mould is not deleted.
    TqryBaseForm* list = openList(kItem);
    list->BaseFormDataSet.locate(u"Sid"_s, part);
    prompter.clear();
    list->BaseFormPM_Del->trigger();
    // The refusal names the mould's item code, A-02-M1, as the document that refers to the part.
    EXPECT_EQ(prompter.lastText(), u"错误,此物料已经在文件物料资料(A-02-M1)中引用,不可删除.."_s);
    EXPECT_EQ(scalar(u"select count(*) from Mf_ItemMast where Sid = ?"_s, {part}).toInt(), 1);
    list->close();
}

TEST_F(ItemMastTest, AnItemNamedByADocumentIsNotDeleted)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    const int used = addItem(u"A-01"_s, u"1"_s, u"螺丝"_s), free = addItem(u"A-01"_s, u"2"_s, u"螺母"_s);
    // A throwaway order document, made to check that the delete guard finds references through the
    // module registry.
    db.exec(u"create table T_Ord(Sid integer generated by default as identity primary key, docNum varchar(30))"_s);
    db.exec(u"create table T_OrdItem(Sid integer generated by default as identity primary key, Mid integer, ItemMfSerID integer)"_s);
    // The module is registered with its item table and item key field. The refusal below names the
    // document type from sys_docNum and the number from the docNum field.
    db.exec(u"insert into sys_ModList(ModCode, CDesc, GrpCode, TblName, ItemTblName, ItemKeyFldName, DocFldName) "
            "values (390777, '测试订单', '3', 'T_Ord', 'T_OrdItem', 'ItemMfSerID', 'docNum')"_s);
    db.exec(u"insert into sys_docNum(ModCode, CDesc, DocNumStr) values (390777, '订货单', 'O:SN')"_s);
    db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs) values ('Admins', 390777, true)"_s);
    // The rights are rebuilt so the new module's grant to Admins counts.
    buildRightsFragments(*session);
    const int ord = scalar(u"insert into T_Ord(docNum) values ('O-7') returning Sid"_s).toInt();
    db.exec(u"insert into T_OrdItem(Mid, ItemMfSerID) values (?, ?)"_s, {ord, used});
    TqryBaseForm* list = openList(kItem);
    list->BaseFormDataSet.locate(u"Sid"_s, used);
    prompter.clear();
    list->BaseFormPM_Del->trigger();
    EXPECT_EQ(prompter.lastText(), u"错误,此物料已经在文件订货单(O-7)中引用,不可删除.."_s);
    list->BaseFormDataSet.locate(u"Sid"_s, free);
    // The unreferenced item still asks before it is deleted, so Yes is queued.
    prompter.answer(Answer::Yes);
    list->BaseFormPM_Del->trigger();
    EXPECT_EQ(scalar(u"select count(*) from Mf_ItemMast where Sid in (?, ?)"_s, {used, free}).toInt(), 1);
    list->close();
}

TEST_F(ItemMastTest, TwoClientsSavingOneCodeAtOnce)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    // The other client saves the same code (in another letter case) after this one's check
    // saw none: the unique index refuses the second, which is told as a duplicate.
    auto other = newClient();
    TqryBaseForm* list = openList(kItem);
    select(list, u"A-01"_s);
    newFrom(list, [&](TEditBaseForm& e) {
        fillItem(e, u"垫圈"_s);
        // Lowercase w1, while the other client writes W1. The two codes differ only in case, and
        // the unique index still treats them as the same code.
        e.EditBaseDataSet[u"CurCode"_s] = u"w1"_s;
        // The other client's row is written but not yet committed: this client's check sees
        // none, its write waits on the other's key and fails once the other commits.
        other.db->exec(u"begin"_s);
        other.db->exec(u"insert into Mf_ItemMast(SerCode, UpCode, CurCode, CDesc) values ('A-01-W1', 'A-01', 'W1', '垫圈甲')"_s);
        // The commit is delayed so that this client's save reaches its write and waits on the
        // uncommitted row first. The join after the click keeps the thread from outliving the
        // test.
        std::thread commit([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            other.db->exec(u"commit"_s);
        });
        prompter.clear();
        e.EditSave->click();
        commit.join();
        // The refusal uses this client's own spelling of the code.
        EXPECT_EQ(prompter.lastText(), u"已经有物料编码为'A-01-w1'的记录,不可以重复.."_s);
        EXPECT_TRUE(e.IsEditing);
        // The failed write is rolled back, so the session has no open transaction.
        EXPECT_FALSE(session->db.inTransaction());
        prompter.answer(Answer::Yes);
        e.EditCancel->click();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(scalar(u"select string_agg(CDesc, ',') from Mf_ItemMast"_s).toString(), u"垫圈甲"_s);
    // No document lock is left behind by the failed save.
    EXPECT_EQ(scalar(u"select count(*) from Sys_docLocks"_s).toInt(), 0);
    list->close();
}

// ---------------------------------------------------------------- the item search

TEST_F(ItemMastTest, TheItemSearchFiltersAndReturnsTheChosenItem)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    session->settings.MfClassSeparator = u"-"_s;
    // a is A-01-ab1 and b is A-01-xab2. Both codes begin with the class code A-01, which is what
    // the filter steps below rely on.
    const int a = addItem(u"A-01"_s, u"ab1"_s, u"前壳"_s), b = addItem(u"A-01"_s, u"xab2"_s, u"后壳"_s);
    addItem(u"A-02"_s, u"c3"_s, u"螺丝"_s);
    db.exec(u"update Mf_ItemMast set IsMould = true, Type = 0 where Sid = ?"_s, {b});
    const int moulded = addItem(u"A-01"_s, u"p4"_s, u"面板"_s);
    db.exec(u"update Mf_ItemMast set Type = 1 where Sid = ?"_s, {moulded});
    // A mould's rows: the part is chosen through the search, which offers moulded parts only.
    const int mould = addItem(u"A-02"_s, u"m9"_s, u"面板模"_s);
    db.exec(u"update Mf_ItemMast set IsMould = true, Type = 2 where Sid = ?"_s, {mould});
    struct Step {
        QString text;
        bool contains;
        int rows;
    };
    openDoc(kItem, mould, [&](TEditBaseForm& e) {
        e.EditModify->click();
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"Qty"_s] = 1;
        // The search opens from the part column, so the current field is set before the
        // double-click.
        e.BaseEditItemGrid->setCurrentField(u"qrymfSerID"_s);
        QString caption;
        int shown = -1;
        // The handler picks the moulded part and clicks OK; the dialog's result goes back to the
        // caller.
        prompter.answerModal([&](QObject* o) {
            auto* d = static_cast<QDialog*>(o);
            caption = d->windowTitle();
            auto* grid = d->findChild<DBGrid*>(u"GridItems"_s);
            DataSet& items = *grid->dataSet();
            shown = items.recordCount();
            items.locate(u"Sid"_s, moulded);
            d->findChild<QPushButton*>(u"ButtonOk"_s)->click();
            return d->result();
        });
        e.BaseEditItemGridDblClick();
        EXPECT_EQ(caption, u"物料检索(选择注塑件)"_s);
        EXPECT_EQ(shown, 3); // the products and semi-finished parts that are no moulds
        // The chosen item's Sid lands in the row's mfSerID.
        EXPECT_EQ(e.BaseEditItemDataSet[u"mfSerID"_s].asInt(), moulded);
        prompter.answer(Answer::Yes);
        e.EditCancel->click();
        return int(QDialog::Rejected);
    });
    // The whole list: the filter per keystroke, radio and tree node.
    auto* dialog = dynamic_cast<QDialog*>(session->MfCodeIndexForm.data());
    ASSERT_TRUE(dialog);
    DataSet& items = *dialog->findChild<DBGrid*>(u"GridItems"_s)->dataSet();
    // The grid's data set is closed here, so the handler's count of 5 comes from the next call
    // opening it with every item.
    items.close();
    DataSet none; // no list of the caller: every item
    prompter.answerModal([&](QObject* o) {
        auto* d = static_cast<QDialog*>(o);
        auto* code = d->findChild<QLineEdit*>(u"EditCode"_s);
        auto* mode = d->findChild<QGroupBox*>(u"RadioGroupMode"_s);
        // Radio buttons are taken by their order inside the group.
        auto radio = [](QGroupBox* g, int i) { return g->findChildren<QRadioButton*>()[i]; };
        EXPECT_EQ(items.recordCount(), 5);
        const Step steps[] = {
            {u"*"_s, true, 5},       // only wildcards: no filter
            {u"ab*"_s, true, 2},     // contains ab
            {u"ab"_s, false, 0},     // starts with ab: the codes begin with the class
            {u"A-01-ab"_s, false, 1},
            {u"%"_s, false, 5},
        };
        // Index 0 is "contains" and index 1 "starts with". A code starts with its class, so "ab"
        // finds nothing, while "A-01-ab" finds ab1 but not xab2. A lone "%" in starts-with mode
        // keeps all 5.
        for (const Step& s : steps) {
            radio(mode, s.contains ? 0 : 1)->click();
            code->setText(s.text);
            EXPECT_EQ(items.recordCount(), s.rows) << s.text.toStdString();
        }
        code->clear();
        // Flag 2 keeps the moulds b and m9.
        radio(d->findChild<QGroupBox*>(u"RadioGroupFlag"_s), 2)->click(); // moulds
        EXPECT_EQ(items.recordCount(), 2);
        // Of those, only b is of type 0.
        radio(d->findChild<QGroupBox*>(u"RadioGroupType"_s), 0)->click(); // products
        EXPECT_EQ(items.recordCount(), 1);
        d->findChild<QPushButton*>(u"ButtonClear"_s)->click();
        EXPECT_EQ(items.recordCount(), 5);
        EXPECT_EQ(d->findChild<QLabel*>(u"LabelRecCount"_s)->text(), u"共5条记录"_s);
        auto* tree = d->findChild<QTreeWidget*>(u"ClassTree"_s);
        // Class A-02 holds c3 and m9.
        tree->setCurrentItem(findItemClassNode(tree, u"A-02"_s));
        EXPECT_EQ(items.recordCount(), 2);
        // The second tree holds no item.
        tree->setCurrentItem(tree->topLevelItem(0)->child(1));
        EXPECT_EQ(items.recordCount(), 0);
        // A double-click on a row chooses it.
        tree->setCurrentItem(tree->topLevelItem(0));
        items.locate(u"Sid"_s, a);
        // Emitting activated stands for a double-click on the current row, and it closes the
        // dialog with that row chosen.
        Q_EMIT d->findChild<DBGrid*>(u"GridItems"_s)->activated();
        return d->result();
    });
    // The Sid is reset first, so the check after the call proves that the dialog set it.
    session->MfCodeIndexSid = 0;
    itemSearchDialog()(*session, nullptr, {}, nullptr, {});
    EXPECT_EQ(session->MfCodeIndexSid, a);
    // A caller's list that is not open, or without a numeric key: told, and every item offered.
    none.setName(u"Closed"_s);
    prompter.clear();
    prompter.answerModal([](QObject*) { return int(QDialog::Rejected); });
    session->MfCodeIndexSid = 0;
    itemSearchDialog()(*session, nullptr, {}, &none, u"Sid"_s);
    // The caller's mistake is reported, and the search still opens over every item. Rejecting it
    // leaves the Sid at 0.
    EXPECT_EQ(prompter.texts().value(0), u"请注意，MfCodeIndex调用错误，指定的数据集Closed未打开，请联系开发人员"_s);
    EXPECT_EQ(session->MfCodeIndexSid, 0);
    // Now open, but its key is text, which is refused in the same way.
    none.open(db, u"select 'x'::text as Code"_s);
    prompter.clear();
    prompter.answerModal([](QObject*) { return int(QDialog::Rejected); });
    itemSearchDialog()(*session, nullptr, {}, &none, u"Code"_s);
    EXPECT_EQ(prompter.texts().value(0), u"请注意，MfCodeIndex调用错误，指定数据集Closed的索引字段Code不存在或类型不是数值型，请联系开发人员"_s);
}

} // namespace

namespace {

TEST_F(ItemMastTest, UnitDefaultsAndWhatASaveUpdatesElsewhere)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    const int part = addItem(u"A-01"_s, u"1"_s, u"螺丝"_s), other = addItem(u"A-01"_s, u"2"_s, u"螺母"_s);
    // Snapshots of three bills: the first uses the part below its top, the third is the
    // part's own bill.
    db.exec(u"insert into MF_BomMainSnap(Sid, BomSid, DocSid, mfSerID, chgAfterApp) values (11, 1, 5, 900, false), (12, 2, 2, 901, false), "
            "(13, 3, 3, ?, false)"_s,
            {part});
    db.exec(u"insert into MF_BomItemSnap(Sid, Mid, Sn, ItemMfSerID, chgAfterApp) values (21, 1, '001-001', ?, false), (22, 2, '001', ?, false)"_s,
            {part, other});
    // The vendor goods, as far as they matter here.
    db.exec(u"insert into Pur_PrvMain(Sid, mfSerID, VenCode, VenPlanDay, IsDefaultVen) values (31, ?, 'V01', 3, false), (32, ?, 'V02', 5, true), "
            "(33, ?, 'V02', 5, true)"_s,
            {part, part, other});
    openDoc(kItem, part, [&](TEditBaseForm& e) {
        e.EditModify->click();
        DataSet& d = e.EditBaseDataSet;
        // Leaving the stock unit fills the empty engineering and purchase units.
        d[u"EngUom"_s].clear();
        d[u"PrUom"_s] = u"BOX"_s;
        d[u"PrUomRate"_s] = 50;
        d[u"BasUom"_s] = u"KG"_s;
        // The focus-out is sent straight to the stock-unit box, as when a user leaves it. Only the
        // empty engineering unit is filled, with rate 1; the purchase unit BOX and its rate of 50
        // are kept.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(e.control(u"BasUom"_s), &out);
        EXPECT_EQ(d[u"EngUom"_s].asString(), u"KG"_s);
        EXPECT_EQ(d[u"EngUomRate"_s].asFloat(), 1);
        EXPECT_EQ(d[u"PrUom"_s].asString(), u"BOX"_s);
        EXPECT_EQ(d[u"PrUomRate"_s].asFloat(), 50);
        d[u"PlanDay"_s] = 12;
        // Lowercase v01 still finds vendor V01.
        d[u"DefaultVenCode"_s] = u"v01"_s;
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        return int(QDialog::Accepted);
    });
    // The save marks the snapshot rows that use the part, the bills over them (11 through BomSid
    // 1) and the part's own bill 13. Rows 22 and 12, which concern only the other item, are left
    // alone.
    EXPECT_EQ(scalar(u"select string_agg(Sid || ':' || chgAfterApp, ',' order by Sid) from MF_BomItemSnap"_s).toString(), u"21:true,22:false"_s);
    EXPECT_EQ(scalar(u"select string_agg(Sid || ':' || chgAfterApp, ',' order by Sid) from MF_BomMainSnap"_s).toString(),
              u"11:true,12:false,13:true"_s);
    // V01 becomes the part's default and takes the lead time 12; V02 loses the default. Row 33
    // belongs to the other item and is untouched.
    EXPECT_EQ(scalar(u"select string_agg(Sid || ':' || VenPlanDay || ':' || IsDefaultVen, ',' order by Sid) from Pur_PrvMain"_s).toString(),
              u"31:12:true,32:5:false,33:5:true"_s);
    // Kept in the vendor goods instead: nothing there changes, and the boxes are read-only.
    session->settings.UsePurPrvInfoForMat = true;
    openDoc(kItem, part, [&](TEditBaseForm& e) {
        e.EditModify->click();
        // The box is read-only, but the field is set in the data set anyway, and the save still
        // leaves row 31 at 12.
        EXPECT_TRUE(qobject_cast<QLineEdit*>(e.control(u"PlanDay"_s))->isReadOnly());
        e.EditBaseDataSet[u"PlanDay"_s] = 20;
        e.EditSave->click();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(scalar(u"select VenPlanDay from Pur_PrvMain where Sid = 31"_s).toInt(), 12);
}

TEST_F(ItemMastTest, ACopyKeepsTheClassAndTakesTheNextNumber)
{
    setCodes(0, u"-"_s, 4, u"-"_s);
    // A special item S-0001, reporting under A-01.
    const int special = addItem(u"S"_s, u"0001"_s, u"专用件"_s, 1, u"A-01"_s);
    TqryBaseForm* list = openList(kItem);
    list->BaseFormDataSet.locate(u"Sid"_s, special);
    // The handler is registered before the copy is triggered, because the copy opens the edit
    // window modally.
    prompter.answerModal([&](QObject* o) {
        auto& e = *static_cast<TEditBaseForm*>(o);
        EXPECT_EQ(e.EditBaseDataSet[u"upCode"_s].asString(), u"S"_s);
        EXPECT_EQ(e.EditBaseDataSet[u"serType"_s].asInt(), 1);
        // The copy keeps the place S and the tree 1, and proposes the next free 4-digit number in
        // S.
        EXPECT_EQ(e.EditBaseDataSet[u"CurCode"_s].asString(), u"0002"_s);
        e.EditBaseDataSet[u"Spec"_s] = u"另一规格"_s;
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        return int(QDialog::Accepted);
    });
    list->BaseFormPM_CopyFile->trigger();
    EXPECT_EQ(scalar(u"select SerCode from Mf_ItemMast where Spec = '另一规格'"_s).toString(), u"S-0002"_s);
    list->close();
}

} // namespace

namespace {

TEST_F(ItemMastTest, TheItemListFiltersByTreeTypeAndFlag)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    session->settings.MfClassSeparator = u"-"_s;
    // Items: A-01-1 of type 1, the mould A-01-2 of type 2, A-02-3, the special S-4 reporting under
    // A-01, and A-010-5 in a class whose code begins like A-01.
    addItem(u"A-01"_s, u"1"_s, u"前壳"_s);
    const int mould = addItem(u"A-01"_s, u"2"_s, u"前壳模"_s);
    db.exec(u"update Mf_ItemMast set IsMould = true, Type = 2 where Sid = ?"_s, {mould});
    addItem(u"A-02"_s, u"3"_s, u"螺丝"_s);
    addItem(u"S"_s, u"4"_s, u"专用件"_s, 1, u"A-01"_s);
    db.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values ('A-010', '010', 'A', 1, 0, '近似')"_s);
    addItem(u"A-010"_s, u"5"_s, u"近似件"_s);
    TqryBaseForm* list = openList(kItem);
    // Clicks the i-th radio of a named group on the list window. In these steps, type 4 and flag 3
    // leave their filters off, and flag 2 keeps moulds.
    auto radio = [&](const char* group, int i) { list->findChild<QGroupBox*>(QLatin1String(group))->findChildren<QRadioButton*>()[i]->click(); };
    struct Step {
        const char* node;
        int type, flag, rows;
    } steps[] = {
        {"", 4, 3, 5}, {"1", 4, 3, 1}, {"A", 4, 3, 4},
        {"A-01", 4, 3, 2}, // not the items of A-010, whose code only begins alike
        {"A-01", 1, 3, 1}, {"A-01", 2, 3, 1}, {"A-01", 4, 2, 1}, {"A-01", 4, 0, 0}, {"", 4, 2, 1},
    };
    // S-4 shows under tree 1 and not under A-01, so the list follows where an item sits, not its
    // report class. A-01 then gives 2, then 1 for type 1, 1 for type 2 or for moulds, and none for
    // flag 0.
    for (const Step& s : steps) {
        select(list, QString::fromLatin1(s.node));
        radio("RadioGroupType", s.type);
        radio("RadioGroupFlag", s.flag);
        EXPECT_EQ(list->BaseFormDataSet.recordCount(), s.rows) << s.node << " " << s.type << " " << s.flag;
    }
    list->close();
}

} // namespace

namespace {

TEST_F(ItemMastTest, TwoClientsNamingOneClassAtOnce)
{
    setCodes(0, u"-"_s, 0, u"-"_s);
    auto other = newClient();
    TqryBaseForm* list = openList(kClass);
    select(list, u"A"_s);
    newFrom(list, [&](TEditBaseForm& e) {
        e.EditBaseDataSet[u"CurCode"_s] = u"09"_s;
        e.EditBaseDataSet[u"CDesc"_s] = u"新名"_s;
        // The other client's class A-08 carries the same name and is not yet committed, so this
        // client's name check sees no clash.
        other.db->exec(u"begin"_s);
        other.db->exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values ('A-08', '08', 'A', 1, 0, '新名')"_s);
        // The commit is delayed, so this client's save waits on the other's row. The duplicate
        // name is then refused at the write, and the refusal is told with the same message the
        // check would give.
        std::thread commit([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            other.db->exec(u"commit"_s);
        });
        prompter.clear();
        e.EditSave->click();
        commit.join();
        EXPECT_EQ(prompter.lastText(), u"已经有名称为'新名'的类别，不可以重复.."_s);
        EXPECT_TRUE(e.IsEditing);
        EXPECT_FALSE(session->db.inTransaction());
        prompter.answer(Answer::Yes);
        e.EditCancel->click();
        return int(QDialog::Rejected);
    });
    // Only the other client's class bears the name; this client's A-09 was not written.
    EXPECT_EQ(scalar(u"select string_agg(SerCode, ',') from MF_ItemClass where CDesc = '新名'"_s).toString(), u"A-08"_s);
    list->close();
}

} // namespace
