// The report catalogue: which reports a user may run (grants of module and general reports),
// importing a template under a tree node with the name checks, saving as the other kind,
// editing a template outside the program, exporting, and the edit window's checks of the
// report, its parameters and its grants.
#include "core/Errors.h"
#include "forms/DBGrid.h"
#include "forms/ModuleKit.h"
#include "engine/ReportCatalogue.h"
#include "support/TestDb.h"

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

using namespace kv;

namespace {

// Module code under which SetUp loads the catalogue's list form; the catalogue's event-log entries
// and document locks are looked up under the same code.
constexpr int kRpt = 100142;
// Imports under the leaf node 文件编号设置 store this value as ModCode, as the import test checks.
constexpr int kNumbering = 100130; // a module whose windows print reports
// The bytes start with the zip local-file signature, so the import accepts them as a workbook
// while "just text" is refused; the two constants differ only in their tail, so a byte comparison
// tells which one was stored or exported.
const QByteArray kTemplate = QByteArray("PK\x03\x04", 4) + "template one";
const QByteArray kEdited = QByteArray("PK\x03\x04", 4) + "template two";

// Every test starts with the catalogue list form open, two extra users u1 and u2 in the database,
// and the file 订单.xlsx written to a temporary directory.
class XlsRptTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        // Stops early when the base setup skipped or failed, since the session cannot be used
        // then.
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Both users are in the same group, so in the grant tests only the sys_xlsUser rows
        // separate what u1 and u2 are offered.
        db.exec(u"insert into sys_User(UserCode,CDesc,GrpCode) values ('u1','用户一','Admins'),('u2','用户二','Admins')"_s);
        dir.write(u"订单.xlsx"_s, kTemplate);
        // Loading runs through runCommand, which reports a failure through the prompter, so the
        // assertion prints the prompter's last text.
        runCommand(*session, [&] { list = loadModuleForm(*session, kRpt, false); });
        ASSERT_TRUE(list) << prompter.lastText().toStdString();
    }
    void TearDown() override
    {
        if (list)
            list->close();
        // Clears the editor hook that the outside-edit test installs, so a later test does not
        // write files through a leftover lambda.
        templateEditor() = nullptr;
        SessionTest::TearDown();
    }
    QTreeWidgetItem* node(const QString& text)
    {
        // Walks every item of the tree depth-first and returns the first whose column 0 text
        // matches, or nullptr when none does.
        QTreeWidget* t = list->BaseTreeView;
        for (QTreeWidgetItemIterator it(t); *it; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    }
    void select(const QString& text)
    {
        QTreeWidgetItem* n = node(text);
        // An ASSERT inside a void helper only returns from select; the calling test carries on
        // with the previous current node.
        ASSERT_TRUE(n) << text.toStdString();
        list->BaseTreeView->setCurrentItem(n);
    }
    QAction* templateAction(const QString& text)
    {
        // Finds a command of the template popup menu by its visible text; nullptr when no action
        // has that text.
        for (QAction* a : list->findChild<QMenu*>(u"BaseFormPM_Template"_s)->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Imports the file `file` as `name` through the dialog under the selected node.
    void importAs(const QString& file, const QString& name, int kind = 0)
    {
        // The handler is registered before the trigger because the import dialog is modal; it
        // fills the dialog, clicks Ok and hands back the dialog's result.
        prompter.answerModal([=](QObject* o) {
            auto* d = static_cast<QDialog*>(o);
            d->findChild<QLineEdit*>(u"FileName"_s)->setText(file);
            d->findChild<QLineEdit*>(u"RptName"_s)->setText(name);
            // kind is the RptKind combo index; importing with 1 stores xlsRptListIn 1, as the
            // import test checks.
            d->findChild<QComboBox*>(u"RptKind"_s)->setCurrentIndex(kind);
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return d->result();
        });
        templateAction(u"导入"_s)->trigger();
    }
    // Looks a report up by name only; callers assert the result is above 0 to catch a missing row.
    int report(const QString& name) { return scalar(u"select Sid from sys_xlsRepts where RptName=?"_s, {name}).toInt(); }
    // Inserts a report directly: modCode 0 makes a general report (null ModCode, RptType 1, with
    // the query "select 1 as a"), any other value a module report (RptType 0, no query); kind goes
    // into xlsRptListIn.
    int addReport(const QString& name, int modCode, int kind, bool disabled = false)
    {
        return scalar(u"insert into sys_xlsRepts(Sn,ModCode,RptName,ExcelDoc,RptType,xlsRptListIn,disable,SqlText,docStatus) "
                      "values (10,?,?,?,?,?,?,?,1) returning Sid"_s,
                      {modCode ? QVariant(modCode) : QVariant(), name, kTemplate, modCode ? 0 : 1, kind, disabled,
                       modCode ? QVariant() : QVariant(u"select 1 as a"_s)})
            .toInt();
    }
    // Grants report sid to user by adding a sys_xlsUser row with Sn 1.
    void grant(int sid, const QString& user) { db.exec(u"insert into sys_xlsUser(Sn,Rptid,UserCode) values (1,?,?)"_s, {sid, user}); }
    QStringList offered(const QString& user, int modCode, int kind)
    {
        // Asks as another user by swapping the session's user code around the call and restoring
        // it, then collects column 2 of each offered row.
        const QString own = session->SysLogUserCode;
        session->SysLogUserCode = user;
        const Result r = availableModuleReports(*session, modCode, kind);
        session->SysLogUserCode = own;
        QStringList names;
        for (int i = 0; i < r.rows(); ++i)
            names << r.text(i, 2);
        return names;
    }

    kvtest::TempDir dir;
    TqryBaseForm* list = nullptr;
};

} // namespace

TEST_F(XlsRptTest, ModuleReportsAreForEveryoneUntilGrantedAndGeneralReportsOnlyForGrantees)
{
    addReport(u"开放"_s, kNumbering, 0);
    const int granted = addReport(u"限定"_s, kNumbering, 0);
    grant(granted, u"u1"_s);
    addReport(u"停用"_s, kNumbering, 0, true);
    addReport(u"编辑窗口用"_s, kNumbering, 1);
    // u1 gets the open report and the one granted to u1; the disabled report and the kind-1 report
    // are left out.
    EXPECT_EQ(offered(u"u1"_s, kNumbering, 0), (QStringList{u"开放"_s, u"限定"_s}));
    // Once a module report has a grant it is withheld from users without one, so u2 only gets the
    // report that has no grant.
    EXPECT_EQ(offered(u"u2"_s, kNumbering, 0), (QStringList{u"开放"_s}));
    // Kind 1 is a separate list: only the report stored with xlsRptListIn 1 appears.
    EXPECT_EQ(offered(u"u2"_s, kNumbering, 1), (QStringList{u"编辑窗口用"_s}));

    // A general report is allowed only to users it is granted to; sys, the session's own user,
    // gets no access without a grant.
    const int general = addReport(u"综合"_s, 0, 0);
    grant(general, u"u1"_s);
    struct Case {
        const char* user;
        bool allowed;
    } cases[] = {{"u1", true}, {"u2", false}, {"sys", false}};
    // The loop sets the session user for each case; the user set by the last case stays set for
    // the rest of the test.
    for (const auto& c : cases) {
        session->SysLogUserCode = QString::fromUtf8(c.user);
        EXPECT_EQ(generalReportAllowed(*session, general), c.allowed) << c.user;
    }
}

TEST_F(XlsRptTest, ImportChecksTheNodeTheFileAndTheNameAndGrantsAGeneralReportToItsImporter)
{
    // Only a node without children takes a report.
    select(u"模块报表"_s);
    // 模块报表 has child nodes, so the import refuses and asks for a module before any dialog opens.
    templateAction(u"导入"_s)->trigger();
    EXPECT_EQ(prompter.lastText(), u"请先选择模块"_s);

    // A leaf node; each refused case then leaves sys_xlsRepts empty.
    select(u"文件编号设置"_s);
    struct Case {
        QString file, name, message;
    } refused[] = {
        {QString(), u"甲"_s, u"请选择Excel模板文件"_s},
        {dir.file(u"订单.xlsx"_s), u"  "_s, u"报表名称不可以为空.."_s},
        {dir.file(u"订单.xlsx"_s), u"订单/月"_s, u"报表名称不能含有以下任一字符:\r/\\?*:\"<>|"_s},
        {dir.file(u"没有.xlsx"_s), u"甲"_s, u"指定的模板文件不存在.."_s},
    };
    // Cases: no file, a name of spaces only (trimmed to empty), a name with a forbidden character,
    // and a file that does not exist.
    for (const auto& c : refused) {
        importAs(c.file, c.name);
        EXPECT_EQ(prompter.lastText(), c.message) << c.name.toStdString();
    }
    // No refused import wrote a report row.
    EXPECT_EQ(scalar(u"select count(*) from sys_xlsRepts"_s).toInt(), 0);

    // kind 1, so the stored row is checked for xlsRptListIn 1.
    importAs(dir.file(u"订单.xlsx"_s), u"订单"_s, 1);
    EXPECT_EQ(prompter.lastText(), u"成功导入报表 订单"_s);
    const int sid = report(u"订单"_s);
    ASSERT_GT(sid, 0);
    // The list's current row moves to the new report.
    EXPECT_EQ(list->currentSid(), sid);
    // The module comes from the selected node, RptType 0 marks a module report, the template bytes
    // are stored unchanged, and the document number starts with RP; CrBy is the importing user
    // sys.
    const Result r = db.run(u"select ModCode,RptType,xlsRptListIn,ExcelDoc,docStatus,docNum,CrBy from sys_xlsRepts where Sid=?"_s, {sid});
    EXPECT_EQ(r.value(0, 0).toInt(), kNumbering);
    EXPECT_EQ(r.value(0, 1).toInt(), 0);
    EXPECT_EQ(r.value(0, 2).toInt(), 1);
    EXPECT_EQ(r.value(0, 3).toByteArray(), kTemplate);
    EXPECT_EQ(r.value(0, 4).toInt(), 1);
    EXPECT_TRUE(r.text(0, 5).startsWith(u"RP"_s)) << r.text(0, 5).toStdString();
    EXPECT_EQ(r.text(0, 6), u"sys"_s);
    // A module report is for everyone: no grant.
    EXPECT_EQ(scalar(u"select count(*) from sys_xlsUser where Rptid=?"_s, {sid}).toInt(), 0);
    // The insert is logged under the catalogue's module code with the report as RefMid; this
    // description has no space before the name, unlike the prompt.
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where ModCode=? and EvtCode='Ins' and RefMid=?"_s, {kRpt, sid}).toString(),
              u"成功导入报表订单"_s);

    // The same name once per module; a general report may share it, and is granted to its importer.
    importAs(dir.file(u"订单.xlsx"_s), u"订单"_s);
    // The same name in the same module is refused.
    EXPECT_EQ(prompter.lastText(), u"该模块内已经有一个名为 订单 的报表.."_s);
    // Under 综合报表 the same name is accepted as RptType 1, and the importer gets a grant to it.
    select(u"综合报表"_s);
    importAs(dir.file(u"订单.xlsx"_s), u"订单"_s);
    const int general = scalar(u"select Sid from sys_xlsRepts where RptName='订单' and RptType=1"_s).toInt();
    ASSERT_GT(general, 0);
    EXPECT_EQ(scalar(u"select UserCode from sys_xlsUser where Rptid=?"_s, {general}).toString(), u"sys"_s);
}

TEST_F(XlsRptTest, AFileThatIsNoWorkbookIsRefused)
{
    // Same .xlsx extension, but content without the zip signature.
    dir.write(u"文本.xlsx"_s, "just text");
    select(u"文件编号设置"_s);
    importAs(dir.file(u"文本.xlsx"_s), u"文本"_s);
    // The refusal names the full path of the file.
    EXPECT_EQ(prompter.lastText(), u"文件 "_s + dir.file(u"文本.xlsx"_s) + u" 不是Excel模板文件.."_s);
    EXPECT_EQ(scalar(u"select count(*) from sys_xlsRepts"_s).toInt(), 0);
}

TEST_F(XlsRptTest, SaveAsAModuleReportDropsTheQueryAndParametersAndAsGeneralKeepsThemAndGrantsTheUser)
{
    // A general report with one required parameter d1 of DataType 2.
    const int general = addReport(u"月报"_s, 0, 0);
    db.exec(u"insert into sys_xlsParams(Mid,Sn,ParamName,ParamLabel,DataType,Required) values (?,1,'d1','日期',2,true)"_s, {general});

    // Saving as a module report copies the template but drops the query and parameters and adds no
    // grant; the name may repeat because the other report is general.
    const int asModule = saveReportAs(*session, general, u"月报"_s, false, kNumbering);
    EXPECT_EQ(prompter.lastText(), u"报表成功另存到 文件编号设置 模块中..."_s);
    Result r = db.run(u"select ModCode,RptType,SqlText,ExcelDoc,docHis from sys_xlsRepts where Sid=?"_s, {asModule});
    EXPECT_EQ(r.value(0, 0).toInt(), kNumbering);
    EXPECT_EQ(r.value(0, 1).toInt(), 0);
    // The module copy stores a null SqlText, not an empty one.
    EXPECT_TRUE(r.value(0, 2).isNull());
    EXPECT_EQ(r.value(0, 3).toByteArray(), kTemplate);
    EXPECT_EQ(scalar(u"select count(*) from sys_xlsParams where Mid=?"_s, {asModule}).toInt(), 0);
    EXPECT_EQ(scalar(u"select count(*) from sys_xlsUser where Rptid=?"_s, {asModule}).toInt(), 0);

    // Saving as a general report under a new name keeps the query and parameters and grants the
    // saving user sys.
    const int back = saveReportAs(*session, general, u"月报二"_s, true, 0);
    EXPECT_EQ(prompter.lastText(), u"成功另存到综合报表中..."_s);
    EXPECT_EQ(scalar(u"select SqlText from sys_xlsRepts where Sid=?"_s, {back}).toString(), u"select 1 as a"_s);
    EXPECT_EQ(scalar(u"select ParamName from sys_xlsParams where Mid=?"_s, {back}).toString(), u"d1"_s);
    EXPECT_EQ(scalar(u"select UserCode from sys_xlsUser where Rptid=?"_s, {back}).toString(), u"sys"_s);

    // Refused: a duplicate general name, a name the module copy already holds, no module chosen,
    // and a forbidden character.
    struct Case {
        QString name;
        bool general;
        int modCode;
        QString message;
    } refused[] = {
        {u"月报"_s, true, 0, u"已经有一个名为 月报 的综合报表.."_s},
        {u"月报"_s, false, kNumbering, u"文件编号设置 模块中已经有一个名为 月报 的报表.."_s},
        {u"新"_s, false, 0, u"请选择模块.."_s},
        {u"a|b"_s, true, 0, u"报表名称不能含有以下任一字符:\r/\\?*:\"<>|"_s},
    };
    // Each refusal shows its message and then throws Abort, and no row is added.
    const int before = scalar(u"select count(*) from sys_xlsRepts"_s).toInt();
    for (const auto& c : refused) {
        EXPECT_THROW(saveReportAs(*session, general, c.name, c.general, c.modCode), Abort);
        EXPECT_EQ(prompter.lastText(), c.message);
    }
    EXPECT_EQ(scalar(u"select count(*) from sys_xlsRepts"_s).toInt(), before);
}

TEST_F(XlsRptTest, ATemplateEditedOutsideIsStoredOnlyWhenTheUserSaysSo)
{
    const int sid = addReport(u"送货单"_s, kNumbering, 0);
    // Refresh so the directly inserted report is in the list's dataset before locate.
    list->RefreshClick();
    ASSERT_TRUE(list->BaseFormDataSet.locate(u"Sid"_s, sid));
    // Stands in for the outside editor: writes kEdited to the path it is given and returns true
    // only when every byte was written.
    templateEditor() = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(kEdited) == kEdited.size();
    };
    // Answering No to the save question leaves the stored template as it was.
    prompter.answer(Answer::No);
    templateAction(u"编辑"_s)->trigger();
    EXPECT_EQ(prompter.lastText(), u"保存报表模板 送货单 的修改吗？"_s);
    EXPECT_EQ(scalar(u"select ExcelDoc from sys_xlsRepts where Sid=?"_s, {sid}).toByteArray(), kTemplate);

    // Answering Yes stores the edited bytes, sets CrBy to sys and logs a Chg event with the
    // report's name.
    prompter.answer(Answer::Yes);
    templateAction(u"编辑"_s)->trigger();
    const Result r = db.run(u"select ExcelDoc,CrBy,docHis from sys_xlsRepts where Sid=?"_s, {sid});
    EXPECT_EQ(r.value(0, 0).toByteArray(), kEdited);
    EXPECT_EQ(r.text(0, 1), u"sys"_s);
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where ModCode=? and EvtCode='Chg' and RefMid=?"_s, {kRpt, sid}).toString(),
              u"修改模板：送货单"_s);
    // No document lock is left behind.
    EXPECT_EQ(scalar(u"select count(*) from Sys_docLocks where ModCode=? and DocId=?"_s, {kRpt, sid}).toInt(), 0);
}

TEST_F(XlsRptTest, ExportWritesTheTemplateAndAsksBeforeReplacingAFile)
{
    const int sid = addReport(u"送货单"_s, kNumbering, 0);
    list->RefreshClick();
    ASSERT_TRUE(list->BaseFormDataSet.locate(u"Sid"_s, sid));
    const QString target = dir.file(u"导出.xlsx"_s);
    // answerFile gives the save dialog its path; the first export writes the stored template
    // there.
    prompter.answerFile(target);
    templateAction(u"导出"_s)->trigger();
    EXPECT_EQ(prompter.lastText(), u"已成功导出到 "_s + target + u" 中..."_s);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kTemplate);
    f.close();

    // The stored template changes so that a replaced file would differ from the first export.
    db.exec(u"update sys_xlsRepts set ExcelDoc=? where Sid=?"_s, {kEdited, sid});
    prompter.answerFile(target);
    // Answering No to the overwrite question keeps the first export's bytes in the file.
    prompter.answer(Answer::No);
    templateAction(u"导出"_s)->trigger();
    EXPECT_EQ(prompter.lastText(), u"文件 "_s + target + u" 已经存在，要覆盖吗？"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kTemplate);
}

TEST_F(XlsRptTest, TheEditWindowChecksTheReportItsParametersAndItsGrants)
{
    // Two general reports; 周报 exists so that renaming 月报 to it collides.
    const int sid = addReport(u"月报"_s, 0, 0);
    addReport(u"周报"_s, 0, 0);
    list->RefreshClick();
    ASSERT_TRUE(list->BaseFormDataSet.locate(u"Sid"_s, sid));
    // Each step makes one invalid change, saves, and expects its message while the window stays in
    // editing mode.
    struct Step {
        std::function<void(TEditBaseForm&)> change;
        QString message;
    } steps[] = {
        {[](TEditBaseForm& e) { e.EditBaseDataSet[u"Sn"_s] = 0; }, u"打印次序必须在1~3000之间"_s},
        {[](TEditBaseForm& e) { e.EditBaseDataSet[u"RowPerPage"_s] = 1001; }, u"每页行数必须在0~1000之间"_s},
        {[](TEditBaseForm& e) { e.EditBaseDataSet[u"footerRow"_s] = 31; }, u"页脚行数必须在0~30之间"_s},
        {[](TEditBaseForm& e) { e.EditBaseDataSet[u"SqlText"_s] = u" "_s; }, u"错误，综合报表必需输入SQL查询式.."_s},
        {[](TEditBaseForm& e) { e.EditBaseDataSet[u"RptName"_s] = u"周报"_s; }, u"综合报表内已经有一个名为周报的报表.."_s},
        {[](TEditBaseForm& e) {
             // The grant grid's dataset is cast to DataSet for append and field access.
             auto& g = static_cast<DataSet&>(*e.findChild<DBGrid*>(u"GrantGrid"_s)->dataSet());
             g.append();
         },
         u"请选择用户.."_s},
        {[](TEditBaseForm& e) {
             auto& g = static_cast<DataSet&>(*e.findChild<DBGrid*>(u"GrantGrid"_s)->dataSet());
             g.append();
             // u1 and U1 count as the same user, so the second row is refused as a repeat of row
             // 1.
             g[u"UserCode"_s] = u"u1"_s;
             g.append();
             g[u"UserCode"_s] = u"U1"_s;
         },
         u"该用户已经授权于第1行，不可以重复.."_s},
    };
    // Each step opens the edit window afresh, because the previous step's changes are cancelled.
    for (auto& step : steps) {
        // The edit window opens modally, so all work happens in the handler before Open returns.
        prompter.answerModal([&](QObject* o) {
            auto& e = *static_cast<TEditBaseForm*>(o);
            e.EditModifyClick();
            e.EditBaseDataSet.edit();
            step.change(e);
            // Save runs under runCommand so its refusal shows as a prompt instead of ending the
            // test.
            runCommand(*session, [&] { e.EditSaveClick(); });
            // A refused save keeps the window editing.
            EXPECT_TRUE(e.IsEditing) << step.message.toStdString();
            // Cancel asks before discarding the changes; Yes discards them.
            prompter.answer(Answer::Yes);
            runCommand(*session, [&] { e.EditCancelClick(); });
            return 0;
        });
        list->BaseFormPM_Open->trigger();
        // saw checks every prompt, not only the last, since cancel prompts after the checked
        // message.
        EXPECT_TRUE(prompter.saw(step.message)) << step.message.toStdString() << " / " << prompter.texts().join(u" | "_s).toStdString();
        // Clears the prompts so the next step's check sees only its own.
        prompter.clear();
    }
    // None of the refused saves stored a grant.
    EXPECT_EQ(scalar(u"select count(*) from sys_xlsUser"_s).toInt(), 0);

    // A parameter whose default does not read as its type stays in the grid until corrected.
    prompter.answerModal([&](QObject* o) {
        auto& e = *static_cast<TEditBaseForm*>(o);
        e.EditModifyClick();
        DataSet& p = e.BaseEditItemDataSet;
        p.append();
        p[u"ParamName"_s] = u"qty"_s;
        p[u"ParamLabel"_s] = u"数量"_s;
        // DataType 1 takes a number, so "abc" is refused when the row is posted and "12.5" is
        // accepted.
        p[u"DataType"_s] = 1;
        p[u"ParamValue"_s] = u"abc"_s;
        // A refused post leaves the parameter row in editing state until its value is corrected.
        runCommand(*session, [&] { p.post(); });
        EXPECT_TRUE(p.editing());
        p[u"ParamValue"_s] = u"12.5"_s;
        runCommand(*session, [&] { p.post(); });
        EXPECT_FALSE(p.editing());
        // A fresh grant for u2; the save gives it Sn 1.
        auto& g = *e.findChild<DBGrid*>(u"GrantGrid"_s)->dataSet();
        g.append();
        g[u"UserCode"_s] = u"u2"_s;
        // This save succeeds, so the window leaves editing mode.
        runCommand(*session, [&] { e.EditSaveClick(); });
        EXPECT_FALSE(e.IsEditing) << prompter.texts().join(u" | "_s).toStdString();
        return 0;
    });
    list->BaseFormPM_Open->trigger();
    // The numeric-default message came from the first post.
    EXPECT_TRUE(prompter.saw(u"报表参数中'数量'的默认值必需为数值"_s)) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(scalar(u"select ParamValue from sys_xlsParams where Mid=?"_s, {sid}).toString(), u"12.5"_s);
    const Result g = db.run(u"select Sn,UserCode from sys_xlsUser where Rptid=?"_s, {sid});
    ASSERT_EQ(g.rows(), 1);
    EXPECT_EQ(g.value(0, 0).toInt(), 1);
    EXPECT_EQ(g.text(0, 1), u"u2"_s);
}
