// Printing reports from the windows: the checks before the output window (no report set up,
// nothing to print), a list's rows filled into its template and saved to a file with the
// event log, the export capability, a general report run over its query with its parameters
// and grants, and a preview made through a PDF.
#include "core/Errors.h"
#include "forms/DBGrid.h"
#include "forms/ItemGrid.h"
#include "forms/ModuleKit.h"
#include "engine/ReportCatalogue.h"
#include "forms/ReportPrint.h"
#include "reports/TemplateBuilder.h"
#include "reports/Xlsx.h"
#include "support/TestDb.h"

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableView>

using namespace kv;

namespace {

// Module code given both to loadModuleForm and as the ModCode of the report rows and event-log
// rows, so the report added for it is the one the list's print button offers.
constexpr int kNumbering = 100130; // the numbering list prints its rows

// A list template: the module name and the template of each numbering record, one per row.
QByteArray listTemplate()
{
    kvtest::TemplateBuilder t;
    t.text(1, 1, "标题");
    // Comments mark where values go: the report name goes into cell (1,1), and "FIRST ROW" on row
    // 3 makes each record take one row from row 3 down, with CDesc in column 2 and DocNumStr in
    // column 3.
    t.comment(1, 1, "xlsReportName").comment(3, 2, "CDesc").comment(3, 3, "DocNumStr").comment(3, 1, "FIRST ROW");
    return t.build();
}

class XlsRptPrnTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        // Both capabilities start granted, so each test only switches off the one whose refusal it
        // checks; the null check keeps SetUp from dereferencing a missing session.
        SessionTest::SetUp();
        if (session) {
            session->canExportReport = true;
            session->canCopyGridData = true;
        }
    }
    int addReport(const QString& name, int modCode, int kind, const QByteArray& xlsx, const QString& sql = {})
    {
        // A nonzero modCode ties the report to that module with RptType 0; zero leaves ModCode
        // null and sets RptType 1, the form printGeneralReport runs. An empty sql is stored as
        // null, and the new Sid comes back through "returning".
        return scalar(u"insert into sys_xlsRepts(Sn,ModCode,RptName,ExcelDoc,RptType,xlsRptListIn,SqlText,docStatus) "
                      "values (10,?,?,?,?,?,?,1) returning Sid"_s,
                      {modCode ? QVariant(modCode) : QVariant(), name, xlsx, modCode ? 0 : 1, kind, sql.isEmpty() ? QVariant() : QVariant(sql)})
            .toInt();
    }
    // Answers the output window: the output `out` (0 preview, 1 file, 2 printer), then 确定.
    void answerOutput(int out, std::function<void(QDialog&)> before = {})
    {
        // Queues a handler for the next modal window; `before` runs first so a caller can fill in
        // the dialog, such as its parameters, before the output is chosen and confirmed.
        prompter.answerModal([=](QObject* o) {
            auto& d = *static_cast<QDialog*>(o);
            if (before)
                before(d);
            // The output choices are radio buttons named Out0, Out1 and Out2.
            d.findChild<QRadioButton*>(u"Out"_s + QString::number(out))->setChecked(true);
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return 0;
        });
    }
    TqryBaseForm* openList()
    {
        TqryBaseForm* list = nullptr;
        runCommand(*session, [&] { list = loadModuleForm(*session, kNumbering, false); });
        return list;
    }
    // Holds the files the reports and exports are saved to.
    kvtest::TempDir dir;
};

} // namespace

TEST_F(XlsRptPrnTest, AListPrintsItsRowsIntoTheTemplateAndSavesThemToAFile)
{
    TqryBaseForm* list = openList();
    ASSERT_TRUE(list);
    // No report is set up for the module yet, so printing stops with a message before any output
    // window is shown.
    runCommand(*session, [&] { list->PrintClick(); });
    EXPECT_EQ(prompter.lastText(), u"没有设置可用报表.."_s);

    addReport(u"编号清单"_s, kNumbering, 0, listTemplate());
    const QString target = dir.file(u"清单.xlsx"_s);
    // Answers the save prompt with the target path; the output window below picks output 1, saving
    // to a file.
    prompter.answerFile(target);
    answerOutput(1);
    runCommand(*session, [&] { list->PrintClick(); });
    // The joined messages are printed only on failure, to show where the run stopped.
    EXPECT_EQ(prompter.lastText(), u"保存成功.."_s) << prompter.texts().join(u" | "_s).toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    reports::Workbook wb;
    wb.open(f.readAll());
    EXPECT_EQ(wb.cellText(1, 1), u"编号清单"_s);
    // Every listed record is a row, in the list's order.
    DataSet& rows = list->BaseFormDataSet;
    ASSERT_GT(rows.recordCount(), 0);
    for (int i = 0; i < rows.recordCount(); ++i)
        EXPECT_EQ(wb.cellText(3 + i, 3), rows.rowValue(i, rows.findField(u"DocNumStr"_s)).toString()) << i;
    // The save is logged under the list's module, and the description ends with the saved path.
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode='prn' and ModCode=?"_s, {kNumbering}).toString(), u"保存到文件"_s + target);

    // Saving reports to files is a capability of its own.
    session->canExportReport = false;
    // The output window is still answered: the export grant is checked after file output has been
    // chosen.
    answerOutput(1);
    runCommand(*session, [&] { list->PrintClick(); });
    EXPECT_EQ(prompter.lastText(), u"错误，你未授权导出数据报表.."_s);
    list->close();
}

TEST_F(XlsRptPrnTest, AGeneralReportRunsItsQueryWithItsParametersForItsGranteesOnly)
{
    kvtest::TemplateBuilder t;
    t.comment(1, 1, "FIRST ROW").comment(1, 2, "GrpCode").comment(1, 3, "Note");
    // The query takes the named parameters :note and :skip. Since the general report's ModCode is
    // null, only its Sid reaches it.
    const int sid = addReport(u"组别"_s, 0, 0, t.build(), u"select GrpCode, :note as Note from sys_UserGrp where GrpCode<>:skip order by GrpCode"_s);
    // 'note' is required and has no blank value; 'skip' is optional, and its blank value is stored
    // in SQL quoting as 'x''y'.
    db.exec(u"insert into sys_xlsParams(Mid,Sn,ParamName,ParamLabel,DataType,Required,ValIfBlank) values "
            "(?,1,'note','备注',0,true,null),(?,2,'skip','跳过',0,false,'x''y')"_s,
            {sid, sid});
    runCommand(*session, [&] { printGeneralReport(*session, sid); });
    // No sys_xlsUser row grants the report yet, so it is refused as missing or not allowed.
    EXPECT_EQ(prompter.lastText(), u"所选择的报表已经不存在或不允许使用.."_s);

    db.exec(u"insert into sys_xlsUser(Sn,Rptid,UserCode) values (1,?,'sys')"_s, {sid});
    answerOutput(1);
    runCommand(*session, [&] { printGeneralReport(*session, sid); });
    // The parameter grid was confirmed with 'note' empty, so the run stops at the required check.
    EXPECT_EQ(prompter.lastText(), u"'备注' 必需输入.."_s);

    const QString target = dir.file(u"组别.xlsx"_s);
    prompter.answerFile(target);
    // An entered value holding a quote stays one value; the blank one takes its blank value.
    answerOutput(1, [](QDialog& d) {
        DataSet& params = *d.findChild<DBGrid*>(u"ParamGrid"_s)->dataSet();
        // The row is found by ParamName and changed through edit and post, so the value is written
        // back before the window is confirmed.
        ASSERT_TRUE(params.locate(u"ParamName"_s, u"note"_s));
        params.edit();
        params[u"ParamValue"_s] = u"O'Brien"_s;
        params.post();
    });
    runCommand(*session, [&] { printGeneralReport(*session, sid); });
    EXPECT_EQ(prompter.lastText(), u"保存成功.."_s) << prompter.texts().join(u" | "_s).toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    reports::Workbook wb;
    wb.open(f.readAll());
    const Result groups = db.run(u"select GrpCode from sys_UserGrp order by GrpCode"_s);
    ASSERT_GT(groups.rows(), 0);
    for (int i = 0; i < groups.rows(); ++i) {
        // "FIRST ROW" sits at (1,1), so query row i lands on row 1+i: the first group on row 1,
        // with GrpCode in column 2 and the entered note in column 3.
        EXPECT_EQ(wb.cellText(1 + i, 2), groups.text(i, 0)) << i;
        EXPECT_EQ(wb.cellText(1 + i, 3), u"O'Brien"_s) << i;
    }
    // A general report is logged under no module.
    EXPECT_EQ(scalar(u"select RefNo from Sys_EventLog where EvtCode='prn' and ModCode=0"_s).toString(), u"组别"_s);
}

TEST_F(XlsRptPrnTest, APreviewShowsThePagesOfTheFilledReport)
{
    TqryBaseForm* list = openList();
    ASSERT_TRUE(list);
    addReport(u"编号清单"_s, kNumbering, 0, listTemplate());
    // Starts at -1 so that a preview that never opens fails the check below.
    int pages = -1;
    answerOutput(0);
    // A second modal handler, queued after the output window's, catches the preview window and
    // counts its QLabel children as its pages.
    prompter.answerModal([&](QObject* o) {
        EXPECT_EQ(o->objectName(), u"TfrmXlsRptPreview"_s);
        pages = static_cast<QWidget*>(o)->findChildren<QLabel*>().size();
        return 0;
    });
    runCommand(*session, [&] { list->PrintClick(); });
    EXPECT_GE(pages, 1) << prompter.texts().join(u" | "_s).toStdString();
    list->close();
}

TEST_F(XlsRptPrnTest, AListExportsItsVisibleColumnsAndRowsForUsersWhoMayCopyThem)
{
    TqryBaseForm* list = openList();
    ASSERT_TRUE(list);
    const QString target = dir.file(u"导出.xlsx"_s);
    session->canCopyGridData = false;
    runCommand(*session, [&] { list->BaseFormPM_Export->trigger(); });
    // Without the copy grant the export stops before any file is asked for.
    EXPECT_EQ(prompter.lastText(), u"错误，你未授权复制窗格内容.."_s);

    session->canCopyGridData = true;
    // Hides one column so the header check can show hidden columns are left out.
    list->BaseFormGrid->setColumnVisible(u"DocNumStr"_s, false);
    prompter.answerFile(target);
    runCommand(*session, [&] { list->BaseFormPM_Export->trigger(); });
    EXPECT_EQ(prompter.lastText(), u"已成功导出到 "_s + target + u" 中..."_s);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    reports::Workbook wb;
    wb.open(f.readAll());
    QStringList titles, shown;
    // The expected headers are the visible grid columns in grid order, leaving out BaseSn, and are
    // compared with the cells of row 1 from column 1 on.
    for (const GridColumn& c : list->BaseFormGrid->columns())
        if (c.visible && c.field != u"BaseSn"_s)
            shown << c.title;
    for (int c = 1; c <= shown.size(); ++c)
        titles << wb.cellText(1, c);
    EXPECT_EQ(titles, shown);
    EXPECT_FALSE(titles.contains(u"编号算式"_s));
    DataSet& rows = list->BaseFormDataSet;
    // Turns ModName's place among the shown titles into a 1-based column: if it is the third shown
    // title, its values are in column 3, with data from row 2.
    const int name = int(shown.indexOf(list->BaseFormGrid->column(u"ModName"_s)->title)) + 1;
    for (int i = 0; i < rows.recordCount(); ++i)
        EXPECT_EQ(wb.cellText(2 + i, name), rows.rowValue(i, rows.findField(u"ModName"_s)).toString()) << i;
    list->close();
}

TEST_F(XlsRptPrnTest, AnEditWindowsItemGridExportsItsRows)
{
    // One vendor with two contacts, whose Sn values 1 and 2 give the expected order.
    db.exec(u"insert into MF_Unit(UnitCode, CDesc, IsVen) values ('V001', '塑源塑胶', true)"_s);
    db.exec(u"insert into Mf_UnitContact(Mid, Sn, Name, TelNo) select Sid, 1, '罗志伟', '0769-1' from MF_Unit where UnitCode = 'V001'"_s);
    db.exec(u"insert into Mf_UnitContact(Mid, Sn, Name, TelNo) select Sid, 2, '钟永康', '0769-2' from MF_Unit where UnitCode = 'V001'"_s);
    TqryBaseForm* list = nullptr;
    runCommand(*session, [&] { list = loadModuleForm(*session, 200190, false); });
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->BaseFormDataSet.locate(u"UnitCode"_s, u"V001"_s));
    const QString target = dir.file(u"联系人.xlsx"_s);
    // Opening the record shows the edit window as a modal; the handler queues the file answer and
    // then exports from its item grid while the window is still open.
    prompter.answerModal([&](QObject* o) {
        auto& e = *static_cast<TEditBaseForm*>(o);
        prompter.answerFile(target);
        e.itemGrid()->BaseItemPM_Export->trigger();
        return 0;
    });
    runCommand(*session, [&] { list->BaseFormPM_Open->trigger(); });
    EXPECT_EQ(prompter.lastText(), u"已成功导出到 "_s + target + u" 中..."_s) << prompter.texts().join(u" | "_s).toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    reports::Workbook wb;
    wb.open(f.readAll());
    QStringList names;
    // Rows 2 and 3 are scanned row by row across columns 1 to 12, so the names are found in
    // whichever column holds them, in row order.
    for (int r = 2; r <= 3; ++r)
        for (int c = 1; c <= 12; ++c)
            if (wb.cellText(r, c) == u"罗志伟"_s || wb.cellText(r, c) == u"钟永康"_s)
                names << wb.cellText(r, c);
    EXPECT_EQ(names, (QStringList{u"罗志伟"_s, u"钟永康"_s}));
    list->close();
}
