// The report engine: templates made in code are filled and the workbooks read back.
#include "core/DataSet.h"
#include "reports/Office.h"
#include "reports/ReportEngine.h"
#include "reports/Xlsx.h"
#include "reports/TemplateBuilder.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>
#include <poppler-qt6.h>

using namespace kv::reports;
using kvtest::TemplateBuilder;

namespace {

// orderTemplate's data rows are F and F + 1, so the k-th filled data row is checked at F + k.
constexpr int F = 4; // the FIRST ROW of the order template

// An order form: title and company on row 1, header fields on row 2, column titles on row 3,
// the two data rows 4 and 5 (amount = qty × price), a footer of two rows, a last line.
TemplateBuilder orderTemplate()
{
    TemplateBuilder t;
    // xlsReportName receives the report name and SYSCODESC the company name.
    t.comment(1, 1, "xlsReportName").comment(1, 5, "SYSCODESC");
    // CusCode and DocNum are filled from the header row.
    t.text(2, 1, "客户：").comment(2, 2, "CusCode").comment(2, 4, "DocNum");
    t.text(3, 1, "物料").text(3, 2, "数量").text(3, 3, "单价").text(3, 4, "金额");
    for (int r : {F, F + 1}) {
        // Style 1 is the data rows' style; every filled and padding row is expected to carry it.
        for (int c = 1; c <= 3; ++c) t.styled(r, c, 1);
        t.formula(r, 4, "B" + std::to_string(r) + "*C" + std::to_string(r), 1);
    }
    // " price " with spaces and lower case still matches the Price column: the PDF test finds the
    // amount 1 × 2.5 computed on row 4.
    t.comment(F, 1, "mfCode").comment(F, 2, "Qty").comment(F, 3, " price ").comment(F, 5, "First Row");
    // Sums the two template data rows; the fill widens the range to cover every data row.
    t.text(F + 2, 1, "合计").formula(F + 2, 4, "SUM(D4:D5)");
    // Filled from the run's user name.
    t.text(F + 3, 1, "制表：").comment(F + 3, 2, "SYSLOGUSERNAME");
    t.text(F + 4, 1, "end");
    // The merge on the footer's second row must move down with the footer.
    t.merge("A1:C1").merge("B" + std::to_string(F + 3) + ":C" + std::to_string(F + 3));
    // Ends at row 8; five data rows insert three, so it becomes row 11.
    t.printArea = "$A$1:$E$8";
    return t;
}

// n rows M1..Mn, Qty i and Price 2.5; Memo has no marker in orderTemplate, so it is a data column
// that no comment asks for.
ReportData detailRows(int n)
{
    ReportData d;
    d.columns = {"mfCode", "Qty", "Price", "Memo"};
    d.types = {0, 1, 1, 0};
    for (int i = 1; i <= n; ++i)
        d.rows.push_back({QStringLiteral("M%1").arg(i), i, 2.5, QStringLiteral("memo")});
    return d;
}

// Photo is empty here; picture tests put image bytes into it.
ReportData headerRow()
{
    ReportData h;
    h.columns = {"CusCode", "DocNum", "Photo"};
    h.types = {0, 0, 4};
    h.rows.push_back({QStringLiteral("C001"), QStringLiteral("SO-1"), QVariant()});
    return h;
}

ReportRun runOf(const TemplateBuilder& t)
{
    ReportRun run;
    run.templateXlsx = t.build();
    run.reportName = QStringLiteral("销售订单");
    run.companyCode = QStringLiteral("K01");
    run.companyName = QStringLiteral("科瓦有限公司");
    run.userCode = QStringLiteral("u1");
    run.userName = QStringLiteral("张三");
    return run;
}

struct Filled {
    FilledReport report;
    Workbook wb;
    // Opens the filled workbook once so every later check reads cells and parts from it.
    explicit Filled(FilledReport r) : report(std::move(r)) { wb.open(report.xlsx); }
    QString at(int r, int c) const { return wb.cellText(r, c); }
    std::string part(const char* path) const { return wb.part(QString::fromLatin1(path)).toStdString(); }
};

std::unique_ptr<Filled> fill(const ReportRun& run, const ReportData* header, const ReportData* detail)
{
    return std::make_unique<Filled>(fillTemplate(run, header, detail));
}

int count(const std::string& s, const std::string& what)
{
    int n = 0;
    // Searches again from p + 1, so overlapping matches are counted too.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

} // namespace

TEST(ReportFill, MarkersWriteHeaderSystemAndDetailValues)
{
    ReportRun run = runOf(orderTemplate());
    ReportData header = headerRow(), detail = detailRows(5);
    auto f = fill(run, &header, &detail);
    EXPECT_EQ(f->at(1, 1), "销售订单");
    EXPECT_EQ(f->at(1, 5), "科瓦有限公司");
    EXPECT_EQ(f->at(2, 2), "C001");
    EXPECT_EQ(f->at(2, 4), "SO-1");
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(f->at(F + k, 1), QStringLiteral("M%1").arg(k + 1));
        const Cell* qty = f->wb.cell(F + k, 2);
        ASSERT_TRUE(qty);
        // An empty cell type marks a numeric cell.
        EXPECT_TRUE(qty->type.empty()) << "numbers stay numbers";
        EXPECT_EQ(qty->value, std::to_string(k + 1));
        EXPECT_EQ(qty->style, 1);
        EXPECT_EQ(f->wb.cellFormula(F + k, 4), QStringLiteral("B%1*C%1").arg(F + k));
    }
    // The footer follows the five data rows; its sum covers them, the print area grew with it.
    EXPECT_EQ(f->at(F + 5, 1), "合计");
    // Five data rows from row 4 end at row 8, so the sum ends at D8.
    EXPECT_EQ(f->wb.cellFormula(F + 5, 4), "SUM(D4:D8)");
    EXPECT_EQ(f->at(F + 6, 2), "张三");
    EXPECT_EQ(f->at(F + 7, 1), "end");
    // 4 + 5 data rows, then two footer rows and the "end" row give row 11.
    EXPECT_EQ(f->wb.lastUsedRow(), F + 7);
    EXPECT_NE(f->part("xl/workbook.xml").find("Sheet1!$A$1:$E$11"), std::string::npos);
    const auto& m = f->wb.merges();
    // B6:C6 is now B9:C9.
    EXPECT_NE(std::find(m.begin(), m.end(), CellRange{F + 6, 2, F + 6, 3}), m.end()) << "the footer's merge moved down";
    EXPECT_EQ(f->report.dataRows, 5);
}

TEST(ReportFill, DataAreaHasExactlyNPlusPaddingRows)
{
    // n, R → rows of the data area; the footer ("合计") follows it.
    struct Case { int n, R, rows; } cases[] = {
        {1, 0, 1},   // the second template row is removed
        {1, 1, 1},
        {1, 2, 2},   // one blank row completes the page
        {1, 4, 4},
        {2, 0, 2}, {2, 5, 5}, {3, 0, 3}, {7, 5, 10}, {10, 5, 10},
        {0, 6, 6},   // an empty report prints one page of blank rows
        {0, 0, 2}, {0, 2, 2},
    };
    // With R above 0 the data area is the row count (at least 1) rounded up to whole pages of R: n
    // = 7, R = 5 gives 10; with R = 0 it is n, except that an empty report keeps both template
    // rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " R=" << c.R);
        TemplateBuilder t = orderTemplate();
        ReportRun run = runOf(t);
        run.rowPerPage = c.R;
        ReportData detail = detailRows(c.n);
        auto f = fill(run, nullptr, &detail);
        EXPECT_EQ(f->at(F + c.rows, 1), "合计");
        for (int r = F; r < F + c.rows; ++r) {
            const Cell* cell = f->wb.cell(r, 1);
            ASSERT_TRUE(cell) << r;
            EXPECT_EQ(cell->style, 1) << "row " << r << " is formatted like the first data row";
            // Rows past n are blank but still formatted.
            EXPECT_EQ(f->wb.cellText(r, 1), r - F < c.n ? QStringLiteral("M%1").arg(r - F + 1) : QString());
        }
        // The sum spans exactly the data area: one row gives D4:D4, ten rows give D4:D13.
        EXPECT_EQ(f->wb.cellFormula(F + c.rows, 4), c.rows == 1 ? QStringLiteral("SUM(D4:D4)") : QStringLiteral("SUM(D4:D%1)").arg(F + c.rows - 1));
    }
}

TEST(ReportFill, PagesGetFooterCopiesAndBreaks)
{
    // R=10, n=23: P=7, three pages of ten rows; every page but the last ends with a copy of
    // the two footer rows, and with ForcePageLine the break follows that copy.
    struct Case { int footer; bool force; } cases[] = {{2, true}, {0, true}, {2, false}};
    // Footer 0 adds no copies; force off adds no breaks.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "footer=" << c.footer << " force=" << c.force);
        TemplateBuilder t = orderTemplate();
        t.comment(F + 3, 6, "Photo");
        ReportRun run = runOf(t);
        run.rowPerPage = 10;
        run.footerRow = c.footer;
        run.forcePageLine = c.force;
        run.usesImages = true;
        ReportData header = headerRow(), detail = detailRows(23);
        header.rows[0][2] = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
        auto f = fill(run, &header, &detail);
        EXPECT_EQ(f->report.pages, 3);
        EXPECT_EQ(f->report.dataRows, 30);
        const int page = 10 + c.footer;
        // Each page holds ten data rows plus the footer copy; with footer 2, k = 12 lands on 4 +
        // 12 + 2 = row 18.
        for (int k = 0; k < 23; ++k)
            EXPECT_EQ(f->at(F + (k / 10) * page + k % 10, 1), QStringLiteral("M%1").arg(k + 1)) << k;
        for (int p = 0; p < 3; ++p) {
            // Each page's footer starts right after its ten data rows; on the last page it is the
            // template's own footer.
            const int footerAt = F + p * page + 10;
            if (c.footer) {
                EXPECT_EQ(f->at(footerAt, 1), "合计") << p;
                EXPECT_EQ(f->at(footerAt + 1, 2), "张三") << p;
                const auto& m = f->wb.merges();
                EXPECT_NE(std::find(m.begin(), m.end(), CellRange{footerAt + 1, 2, footerAt + 1, 3}), m.end()) << p;
            }
        }
        // The last page holds M21..M23, so its remaining seven rows are padding.
        for (int r = F + 2 * page + 3; r < F + 2 * page + 10; ++r)
            EXPECT_EQ(f->at(r, 1), QString()) << "padding row " << r;
        // The template's footer rows come after the last page's data, then its "end" row.
        EXPECT_EQ(f->at(F + 2 * page + 10 + 2, 1), "end") << "after the last page and the template's own footer";
        // The picture on the footer's second row is copied with every footer copy.
        std::vector<int> pictureRows;
        // Photo is marked on the footer's second row, so each footer copy carries a picture at F +
        // 11 on its page.
        for (const PictureInfo& p : f->wb.pictures()) pictureRows.push_back(p.anchor.r1);
        std::sort(pictureRows.begin(), pictureRows.end());
        if (c.footer)
            EXPECT_EQ(pictureRows, (std::vector<int>{F + 11, F + page + 11, F + 2 * page + 11}));
        else
            EXPECT_EQ(pictureRows, (std::vector<int>{F + 2 * page + 11}));
        std::vector<int> breaks;
        for (const PageBreak& b : f->wb.rowBreaks()) breaks.push_back(b.row);
        // One break per page boundary, none after the last page.
        if (c.force)
            EXPECT_EQ(breaks, (std::vector<int>{F + page, F + 2 * page}));
        else
            EXPECT_TRUE(breaks.empty());
        // The sheet XML itself has the same number of break elements.
        EXPECT_EQ(count(f->part("xl/worksheets/sheet1.xml"), "<brk "), c.force ? 2 : 0);
    }
}

TEST(ReportFill, HeaderMarkerInTheDataRowsCountsOnlyWithoutDetail)
{
    TemplateBuilder t;
    // With detail, rows 1 and 2 are the data rows, so the header markers in them are ignored.
    t.comment(1, 1, "FIRST ROW").comment(1, 2, "CusCode").comment(2, 2, "DocNum").comment(4, 2, "CusCode");
    t.comment(1, 3, "mfCode");
    ReportRun run = runOf(t);
    ReportData header = headerRow(), detail = detailRows(2);
    auto with = fill(run, &header, &detail);
    EXPECT_EQ(with->at(1, 2), QString()) << "row F is the data's";
    EXPECT_EQ(with->at(1, 3), "M1");
    // Two data rows insert nothing, so row 4 stays where it was.
    EXPECT_EQ(with->at(4, 2), "C001") << "comment at row 4 is below the data rows: a header cell";

    // Without detail, the same comments in rows 1 and 2 are header markers.
    auto without = fill(run, &header, nullptr);
    EXPECT_EQ(without->at(1, 2), "C001");
    EXPECT_EQ(without->at(2, 2), "SO-1");
}

TEST(ReportFill, RestrictedFieldsLeaveTheirCellsEmpty)
{
    ReportRun run = runOf(orderTemplate());
    // Restricted names match ignoring case: PRICE hides Price and docnum hides DocNum.
    run.restrictedDetailFields = {"PRICE"};
    run.restrictedHeaderFields = {"docnum"};
    ReportData header = headerRow(), detail = detailRows(3);
    auto f = fill(run, &header, &detail);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(f->at(F + k, 3), QString());
        EXPECT_EQ(f->at(F + k, 2), QString::number(k + 1));
    }
    EXPECT_EQ(f->at(2, 4), QString());
    EXPECT_EQ(f->at(2, 2), "C001");
}

TEST(ReportFill, ClearingMarkersKeepsReportNameAndUnmatchedComments)
{
    TemplateBuilder t = orderTemplate();
    // A comment that names no field or system value.
    t.comment(3, 3, "a note for the designer");
    ReportRun run = runOf(t);
    run.clearMarkers = true;
    ReportData header = headerRow(), detail = detailRows(4);
    auto f = fill(run, &header, &detail);
    std::vector<std::pair<int, QString>> left;
    for (const Comment& c : f->wb.comments()) left.emplace_back(c.row, c.text);
    // Clearing leaves the report-name marker and comments that match nothing.
    EXPECT_EQ(left, (std::vector<std::pair<int, QString>>{{1, "xlsReportName"}, {3, "a note for the designer"}}));
    const std::string vml = f->part("xl/drawings/vmlDrawing1.vml");
    EXPECT_EQ(count(vml, "<v:shape "), 2) << "one shape per comment left";
    // VML anchors count from 0, so the comment at row 3, column 3 is stored as 2, 2.
    EXPECT_NE(vml.find("<x:Row>2</x:Row><x:Column>2</x:Column>"), std::string::npos);

    run.clearMarkers = false;
    auto kept = fill(run, &header, &detail);
    // orderTemplate's nine comments plus the note: inserted data rows get no copies of comments.
    EXPECT_EQ(kept->wb.comments().size(), 10u);
    // Comments moved with their rows: the footer's SYSLOGUSERNAME is below the four data rows.
    bool found = false;
    // Template row F + 3 plus the two rows inserted for four data rows gives F + 5.
    for (const Comment& c : kept->wb.comments())
        if (c.text == "SYSLOGUSERNAME") found = c.row == F + 5 && c.col == 2;
    EXPECT_TRUE(found);
    EXPECT_EQ(count(kept->part("xl/drawings/vmlDrawing1.vml"), "<v:shape "), 10);
}

TEST(ReportFill, CommentOfTheRemovedSecondRowGoesWithIt)
{
    // One row without padding removes row F + 1 and its comment; clearing then still finds the
    // right markers.
    TemplateBuilder t;
    // One data row without padding removes row 2 with its note and moves the rows below up one, so
    // SYSLOGUSERCODE lands on row 2 and xlsReportName on row 4.
    t.comment(1, 1, "FIRST ROW").comment(1, 2, "mfCode").comment(2, 3, "a note").comment(3, 4, "SYSLOGUSERCODE").comment(5, 1, "xlsReportName");
    ReportRun run = runOf(t);
    run.clearMarkers = true;
    ReportData detail = detailRows(1);
    auto f = fill(run, nullptr, &detail);
    std::vector<std::pair<int, QString>> left;
    for (const Comment& c : f->wb.comments()) left.emplace_back(c.row, c.text);
    EXPECT_EQ(left, (std::vector<std::pair<int, QString>>{{4, "xlsReportName"}}));
    // SYSLOGUSERCODE was filled with the run's user code before its comment was cleared.
    EXPECT_EQ(f->at(2, 4), "u1");
    EXPECT_EQ(f->at(4, 1), "销售订单");
}

TEST(ReportFill, DataFromADataSetKeepsItsTypesAndOrder)
{
    kv::DataSet ds;
    ds.addField(QStringLiteral("mfCode"), 0, 20);
    ds.addField(QStringLiteral("Qty"), 1);
    ds.createDataSet();
    ds.appendRecord({QStringLiteral("B"), 2});
    ds.appendRecord({QStringLiteral("A"), 1});
    // fromDataSet follows the sort order, so A comes first.
    ds.setSort(QStringLiteral("mfCode"));
    ReportData d = ReportData::fromDataSet(ds);
    EXPECT_EQ(d.columns, (QStringList{"mfCode", "Qty"}));
    EXPECT_EQ(d.types, (std::vector<int>{0, 1}));
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[0][0].toString(), "A");
    EXPECT_EQ(d.rows[1][1].toDouble(), 2.0);
}

TEST(ReportFill, ClearingEveryCommentRemovesTheCommentParts)
{
    TemplateBuilder t;
    t.comment(1, 1, "FIRST ROW").comment(1, 2, "mfCode");
    ReportRun run = runOf(t);
    run.clearMarkers = true;
    ReportData detail = detailRows(2);
    auto f = fill(run, nullptr, &detail);
    EXPECT_TRUE(f->wb.comments().empty());
    // With no comment left, the comment and VML parts are removed, along with the sheet's
    // legacyDrawing, their content types and their relationships.
    EXPECT_TRUE(f->wb.part("xl/comments1.xml").isEmpty());
    EXPECT_TRUE(f->wb.part("xl/drawings/vmlDrawing1.vml").isEmpty());
    EXPECT_EQ(f->part("xl/worksheets/sheet1.xml").find("legacyDrawing"), std::string::npos);
    EXPECT_EQ(f->part("[Content_Types].xml").find("comments1"), std::string::npos);
    EXPECT_EQ(f->part("xl/worksheets/_rels/sheet1.xml.rels").find("comments"), std::string::npos);
}

TEST(ReportFill, TemplateErrorsHaveTheirTexts)
{
    const QString none = QStringLiteral("错误！此报表模板打印页内没有批注或批注数量多于200个");
    const QString first = QStringLiteral("错误！报表模板必须有且只有一个首行批注(First Row)..");
    const QString nothing = QStringLiteral("无效的报表模板，没有任何批注列对应到数据字段名称..\r\n(注意：当有明细表时，First Row行及其次行不能用于打印表头字段)");
    TemplateBuilder noComments;
    noComments.text(1, 1, "x");
    TemplateBuilder tooMany;
    tooMany.comment(1, 1, "FIRST ROW").comment(1, 2, "mfCode");
    // 2 + 199 = 201 comments, one over the limit of 200.
    for (int i = 0; i < 199; ++i) tooMany.comment(10 + i, 1, "x");
    TemplateBuilder noFirst;
    noFirst.comment(1, 2, "mfCode");
    TemplateBuilder twoFirst;
    // The lower-case "first row" counts as a second first-row marker.
    twoFirst.comment(1, 1, "FIRST ROW").comment(3, 1, "first row").comment(1, 2, "mfCode");
    TemplateBuilder noField;
    // No comment names a field of the data.
    noField.comment(1, 1, "FIRST ROW").comment(1, 2, "nosuchfield").comment(5, 2, "SYSCOCODE");
    TemplateBuilder headerInDataRow; // with detail data, a header field in row F + 1 is no marker
    headerInDataRow.comment(1, 1, "FIRST ROW").comment(2, 2, "CusCode");
    TemplateBuilder exactly200 = tooMany;
    // Dropping one comment leaves exactly 200, which is accepted.
    exactly200.comments.pop_back();
    // An empty text means the fill must succeed.
    struct Case { const TemplateBuilder* t; QString text; } cases[] = {
        {&noComments, none}, {&tooMany, none}, {&noFirst, first}, {&twoFirst, first}, {&noField, nothing}, {&headerInDataRow, nothing},
        {&exactly200, {}},
    };
    ReportData header = headerRow(), detail = detailRows(3);
    for (const Case& c : cases) {
        ReportRun run = runOf(*c.t);
        try {
            fillTemplate(run, &header, &detail);
            EXPECT_TRUE(c.text.isEmpty()) << c.text.toStdString();
        } catch (const ReportError& e) {
            EXPECT_EQ(e.message(), c.text);
            // Template checks are reported at the Fill stage.
            EXPECT_EQ(e.stage(), ReportError::Fill);
        }
    }
}

TEST(ReportFill, LimitsOfRowsAndColumns)
{
    ReportRun run = runOf(orderTemplate());
    ReportData many = detailRows(0);
    // 60001 rows, one over the row limit.
    many.rows.resize(60001, QVariantList{QStringLiteral("x"), 1, 1, QString()});
    ReportData wide;
    for (int i = 0; i < 256; ++i) {
        wide.columns << QStringLiteral("f%1").arg(i);
        wide.types.push_back(0);
    }
    // The 256-column data has no rows, so the column limit is checked whatever the row count.
    struct Case { const ReportData* d; QString text; } cases[] = {
        {&many, QStringLiteral("错误，要打印的数据多于60000行，请先缩小查询范围...")},
        {&wide, QStringLiteral("查询数据列数多于255列..")},
    };
    for (const Case& c : cases) {
        try {
            fillTemplate(run, nullptr, c.d);
            ADD_FAILURE() << "no refusal";
        } catch (const ReportError& e) {
            EXPECT_EQ(e.message(), c.text);
        }
    }
    // Exactly 60000 rows are accepted.
    many.rows.resize(60000);
    EXPECT_EQ(fillTemplate(run, nullptr, &many).dataRows, 60000);
}

TEST(ReportFill, ValuesThatLookLikeFormulasStayText)
{
    TemplateBuilder t;
    t.comment(1, 1, "FIRST ROW").comment(1, 2, "Memo").comment(1, 3, "Qty").comment(1, 4, "Calc");
    t.formula(1, 4, "0");
    ReportRun run = runOf(t);
    ReportData d;
    d.columns = {"Memo", "Qty", "Calc"};
    d.types = {0, 1, 0};
    // Texts starting with =, +, - or @ must be written as plain text and never as formulas.
    const QStringList hostile = {"=1+1", "+cmd|' /C calc'!A0", "-2+3", "@SUM(A1:A2)", "=HYPERLINK(\"http://x\")"};
    for (const QString& h : hostile)
        d.rows.push_back({h, -5, QStringLiteral("=B1*2")});
    auto f = fill(run, nullptr, &d);
    for (int k = 0; k < hostile.size(); ++k) {
        const Cell* memo = f->wb.cell(1 + k, 2);
        ASSERT_TRUE(memo);
        // Memo's marker cell had no formula, so the values are written as inline strings.
        EXPECT_FALSE(memo->formula) << hostile[k].toStdString();
        EXPECT_EQ(memo->type, "inlineStr");
        EXPECT_EQ(f->at(1 + k, 2), hostile[k]);
        const Cell* qty = f->wb.cell(1 + k, 3);
        // A negative number stays a number even though it starts with a minus sign.
        EXPECT_EQ(qty->value, "-5");
        EXPECT_TRUE(qty->type.empty());
        // The template's own formula cell asks for a formula.
        EXPECT_EQ(f->wb.cellFormula(1 + k, 4), "B1*2");
    }
    // One formula per row, all in Calc's column; Memo added none.
    EXPECT_EQ(count(f->part("xl/worksheets/sheet1.xml"), "<f>"), int(hostile.size()));
}

TEST(ReportFill, PictureIsPlacedOverTheMergedArea)
{
    TemplateBuilder t = orderTemplate();
    // The picture marker sits in the top-left cell of the merge F2:H3.
    t.comment(2, 6, "Photo").merge("F2:H3");
    ReportRun run = runOf(t);
    run.usesImages = true;
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    ReportData header = headerRow(), detail = detailRows(3);
    header.rows[0][2] = png;
    auto f = fill(run, &header, &detail);
    auto pics = f->wb.pictures();
    ASSERT_EQ(pics.size(), 1u);
    // The anchor covers the whole merge, rows 2-3 and columns 6-8.
    EXPECT_EQ(pics[0].anchor, (CellRange{2, 6, 3, 8}));
    // The image is stored byte for byte.
    EXPECT_EQ(f->wb.part(pics[0].target), png);
    EXPECT_NE(f->part("[Content_Types].xml").find("Extension=\"png\""), std::string::npos);
    EXPECT_NE(f->part("xl/worksheets/sheet1.xml").find("<drawing r:id="), std::string::npos);

    // Without the setting the field writes nothing; bytes that are not an image are refused.
    run.usesImages = false;
    EXPECT_TRUE(fill(run, &header, &detail)->wb.pictures().empty());
    run.usesImages = true;
    // Bytes that are no image are refused, and the message names the report.
    header.rows[0][2] = QByteArray("<script>not an image</script>");
    try {
        fillTemplate(run, &header, &detail);
        ADD_FAILURE() << "accepted";
    } catch (const ReportError& e) {
        EXPECT_EQ(e.stage(), ReportError::Fill);
        EXPECT_TRUE(e.message().contains(QStringLiteral("销售订单"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("不是图片"))) << e.message().toStdString();
    }
}

TEST(ReportFill, PictureKeepsItsAnchorWhenRowsMoveAndHideZeros)
{
    TemplateBuilder t = orderTemplate();
    // Photo on the footer's second row, below the data rows.
    t.comment(F + 3, 4, "Photo");
    ReportRun run = runOf(t);
    run.usesImages = true;
    run.hideZeros = true;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray jpg;
    QBuffer buf(&jpg);
    buf.open(QIODevice::WriteOnly);
    // Saved as BMP despite the variable's name; BMP bytes are accepted as an image too.
    ASSERT_TRUE(img.save(&buf, "BMP"));
    ReportData header = headerRow(), detail = detailRows(6);
    header.rows[0][2] = jpg;
    auto f = fill(run, &header, &detail);
    auto pics = f->wb.pictures();
    ASSERT_EQ(pics.size(), 1u);
    // Six data rows insert four, so the anchor moves from F + 3 to F + 7.
    EXPECT_EQ(pics[0].anchor, (CellRange{F + 3 + 4, 4, F + 3 + 4, 4})) << "the footer's picture moved with the four inserted rows";
    // hideZeros turns off the sheet's zero display.
    EXPECT_FALSE(f->wb.showZeros());
}

TEST(ReportFill, HostileTemplatesAreRefusedWithTheirProblem)
{
    // Builds orderTemplate with one extra or replacing part.
    auto withPart = [](const char* name, std::string xml) {
        TemplateBuilder t = orderTemplate();
        t.extraParts.emplace_back(name, std::move(xml));
        return t.build();
    };
    const std::string decl = "<?xml version=\"1.0\"?>";
    QByteArray bomb;
    {
        std::vector<std::pair<std::string, std::string>> parts = orderTemplate().parts();
        // One entry of kMaxTotalBytes + 1 zero bytes goes over the total-size limit.
        parts.emplace_back("xl/media/zeros.bin", std::string(size_t(Workbook::kMaxTotalBytes) + 1, '\0'));
        bomb = zipParts(parts);
    }
    QByteArray crowd;
    {
        std::vector<std::pair<std::string, std::string>> parts = orderTemplate().parts();
        // kMaxEntries + 1 extra entries on top of the template's own parts go over the entry
        // limit.
        for (int i = 0; i <= Workbook::kMaxEntries; ++i) parts.emplace_back("x/" + std::to_string(i), "");
        crowd = zipParts(parts);
    }
    // Each case must fail at the Open stage with a message that starts with that stage's prefix,
    // names the template, and contains the problem text; an empty problem text matches any
    // message.
    struct Case { const char* what; QByteArray bytes; int stage; const char* problem; } cases[] = {
        {"not a zip", QByteArray("this is not a workbook"), ReportError::Open, "zip"},
        {"empty", QByteArray(), ReportError::Open, "zip"},
        {"truncated", orderTemplate().build().left(300), ReportError::Open, ""},
        {"zip bomb", bomb, ReportError::Open, "上限"},
        {"too many entries", crowd, ReportError::Open, "上限"},
        {"doctype", withPart("xl/worksheets/sheet1.xml", decl + "<!DOCTYPE lol [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>"),
         ReportError::Open, "DOCTYPE"},
        {"bad xml", withPart("xl/workbook.xml", "<workbook><sheets>"), ReportError::Open, "XML"},
        {"rels escape", withPart("xl/_rels/workbook.xml.rels", decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"../../../etc/passwd\"/></Relationships>"),
         ReportError::Open, "越出"},
        {"marker outside", withPart("xl/comments1.xml", decl + "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><commentList><comment ref=\"XFE1\"><text><t>FIRST ROW</t></text></comment></commentList></comments>"),
         ReportError::Open, "XFE1"},
        {"row outside", withPart("xl/worksheets/sheet1.xml", decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1048577\"/></sheetData></worksheet>"),
         ReportError::Open, "超出"},
    };
    // Each case replaces the template bytes in a fresh run.
    ReportData detail = detailRows(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRun run = runOf(orderTemplate());
        run.templateXlsx = c.bytes;
        try {
            fillTemplate(run, nullptr, &detail);
            ADD_FAILURE() << "accepted";
        } catch (const ReportError& e) {
            EXPECT_EQ(e.stage(), c.stage);
            EXPECT_TRUE(e.message().startsWith(ReportError::stagePrefix(c.stage)));
            EXPECT_TRUE(e.message().contains(QStringLiteral("报表模板“销售订单”"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.problem))) << e.message().toStdString();
        }
    }
}

TEST(ReportFill, RowsPushedPastTheSheetEndAreRefused)
{
    TemplateBuilder t;
    // Twenty data rows insert eighteen, which pushes row 1048570 past the sheet's last row,
    // 1048576.
    t.comment(1, 1, "FIRST ROW").comment(1, 2, "mfCode").text(1048570, 1, "bottom");
    ReportRun run = runOf(t);
    ReportData detail = detailRows(20);
    try {
        fillTemplate(run, nullptr, &detail);
        ADD_FAILURE() << "accepted";
    } catch (const ReportError& e) {
        EXPECT_EQ(e.stage(), ReportError::Fill);
        EXPECT_TRUE(e.message().contains(QStringLiteral("最大行数"))) << e.message().toStdString();
    }
}

TEST(ReportFill, SeriesFillContinuesNumbersAndCopiesRowMerges)
{
    TemplateBuilder t;
    // A number in the data row continues as a series, the absolute $C$2 stays while C2 follows its
    // row, and the row's merge is copied to every data row.
    t.comment(2, 1, "FIRST ROW").comment(2, 2, "mfCode").number(2, 3, 1).formula(2, 4, "$C$2+C2").merge("E2:F2");
    // Footer on row 5: references to the data rows grow with them, text stays as written, and only
    // references to this sheet move.
    t.formula(5, 1, "SUM(C2:C3)").text(5, 2, "Sheet1!C3 stays: \"C3\"").formula(5, 3, "Other!C3+Sheet1!C3");
    ReportRun run = runOf(t);
    ReportData detail = detailRows(4);
    auto f = fill(run, nullptr, &detail);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f->at(2 + k, 3), QString::number(1 + k));
        EXPECT_EQ(f->wb.cellFormula(2 + k, 4), QStringLiteral("$C$2+C%1").arg(2 + k));
        const auto& m = f->wb.merges();
        EXPECT_NE(std::find(m.begin(), m.end(), CellRange{2 + k, 5, 2 + k, 6}), m.end()) << k;
    }
    // Four data rows insert two, so row 5 becomes row 7 and C3 becomes C5.
    EXPECT_EQ(f->wb.cellFormula(7, 1), "SUM(C2:C5)");
    EXPECT_EQ(f->at(7, 2), "Sheet1!C3 stays: \"C3\"");
    EXPECT_EQ(f->wb.cellFormula(7, 3), "Other!C3+Sheet1!C5");
}

TEST(ReportFill, FilledWorkbookBecomesAPdfWithOnePagePerBreak)
{
    // The PDF and .xls conversions need LibreOffice, so the test is skipped without it.
    if (sofficeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/deps installs it";
    ReportRun run = runOf(orderTemplate());
    run.rowPerPage = 10;
    run.footerRow = 2;
    run.forcePageLine = true;
    ReportData header = headerRow(), detail = detailRows(23);
    FilledReport filled = fillTemplate(run, &header, &detail);
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("report.xlsx"));
    QFile f(xlsx);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(filled.xlsx);
    f.close();
    // Twenty-three rows in pages of ten with forced breaks give three PDF pages.
    const QString pdf = convertToPdf(xlsx, dir.path());
    EXPECT_EQ(pdfPageCount(pdf), 3);
    // The amounts are computed when the workbook is opened (cached values are not kept): row 4
    // is 1 × 2.5 in the template's "0.00" format.
    auto doc = Poppler::Document::load(pdf);
    ASSERT_TRUE(doc);
    const QString page1 = doc->page(0)->text(QRectF());
    EXPECT_TRUE(page1.contains(QStringLiteral("M1"))) << page1.toStdString();
    EXPECT_TRUE(page1.contains(QStringLiteral("2.50"))) << page1.toStdString();
    EXPECT_TRUE(page1.contains(QStringLiteral("销售订单"))) << page1.toStdString();

    // An .xls made from it comes back as a workbook the engine reads.
    const QString xls = dir.filePath(QStringLiteral("copy.xls"));
    {
        QTemporaryDir out;
        QProcess p;
        // A separate profile directory so that this run does not share a LibreOffice user profile
        // with another instance.
        p.start(sofficeProgram(), {QStringLiteral("-env:UserInstallation=file://") + out.path() + QStringLiteral("/p"), QStringLiteral("--headless"),
                                   QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"), out.path(), xlsx});
        // Waits up to three minutes.
        ASSERT_TRUE(p.waitForFinished(180000));
        ASSERT_TRUE(QFile::copy(out.filePath(QStringLiteral("report.xls")), xls));
    }
    Workbook back;
    // The .xls is converted back to .xlsx before the engine opens it.
    back.open(convertXlsToXlsx(xls));
    EXPECT_EQ(back.cellText(1, 1), "销售订单");
    EXPECT_EQ(back.cellText(F, 1), "M1");
}

TEST(ReportFill, MissingSofficeAndBadPdfAreClearErrors)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.pdf"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a pdf");
    f.close();
    // A file that is no PDF is a ReportError, not a page count of 0.
    EXPECT_THROW(pdfPageCount(junk), ReportError);
    const QByteArray path = qgetenv("PATH");
    // With PATH pointing nowhere, soffice cannot be found; the error comes at the Preview stage
    // and mentions LibreOffice.
    qputenv("PATH", "/nonexistent");
    try {
        convertToPdf(dir.filePath(QStringLiteral("x.xlsx")), dir.path());
        ADD_FAILURE() << "converted";
    } catch (const ReportError& e) {
        EXPECT_EQ(e.stage(), ReportError::Preview);
        EXPECT_TRUE(e.message().contains(QStringLiteral("LibreOffice"))) << e.message().toStdString();
    }
    // Restores PATH for the tests that follow.
    qputenv("PATH", path);
}

TEST(TableExport, GridBecomesAWorkbookWithTitlesFormatsAndSums)
{
    // Each column gives a title, a type, a display format and a width.
    std::vector<TableColumn> cols = {{QStringLiteral("物料"), 0, {}, 20}, {QStringLiteral("数量"), 1, QStringLiteral("0.00"), 0},
                                     {QStringLiteral("日期"), 2, QStringLiteral("yyyy-MM-dd"), 12}};
    std::vector<QVariantList> rows = {{QStringLiteral("=cmd"), 1.5, QDate(2024, 1, 2)}, {QStringLiteral("B"), 2, QVariant()}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.xlsx"));
    // Title row 1, data rows 2-3 and a sums row 4 that holds only the quantity total.
    writeTableXlsx(path, QStringLiteral("物料"), cols, rows, {QVariant(), 3.5, QVariant()});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Workbook wb;
    wb.open(f.readAll());
    EXPECT_EQ(wb.sheetName(), "物料");
    EXPECT_EQ(wb.cellText(1, 1), "物料");
    // Text that looks like a formula is written as text.
    EXPECT_EQ(wb.cellText(2, 1), "=cmd");
    EXPECT_FALSE(wb.cell(2, 1)->formula);
    EXPECT_EQ(wb.cellText(2, 2), "1.5");
    EXPECT_EQ(wb.cellText(2, 3), "45293"); // 2024-01-02 as a spreadsheet date
    EXPECT_EQ(wb.cellText(4, 2), "3.5");
    EXPECT_EQ(wb.lastUsedRow(), 4);
    const std::string styles = wb.part(QStringLiteral("xl/styles.xml")).toStdString();
    // The date format yyyy-MM-dd is written to the workbook as yyyy-mm-dd.
    EXPECT_NE(styles.find("formatCode=\"yyyy-mm-dd\""), std::string::npos);
    // The title row is bold.
    EXPECT_NE(styles.find("<b"), std::string::npos);
}

TEST(ReportFill, ReferencesKeptOutsideTheCellsMoveWithTheRows)
{
    // A template with shared formulas, a conditional format, a data validation, a hyperlink,
    // a page break, a print area and a picture below the data rows (also a fuzzing seed).
    for (const char* name : {"order.xlsx", "picture.xlsx"}) {
        SCOPED_TRACE(name);
        QFile f(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/fuzz-reports/") + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ReportRun run;
        run.templateXlsx = f.readAll();
        run.reportName = QStringLiteral("r");
        ReportData detail;
        detail.columns = {"A", "B", "C"};
        detail.types = {0, 1, 1};
        for (int i = 0; i < 5; ++i) detail.rows.push_back({QStringLiteral("x%1").arg(i), i, 2});
        auto out = fill(run, nullptr, &detail); // five rows where there were two: three inserted at row 5
        // 合计 moves from row 6 to 9 and still reads from the shared strings.
        EXPECT_EQ(out->at(9, 1), "合计") << "shared strings are kept";
        for (int r = 4; r <= 8; ++r)
            EXPECT_EQ(out->wb.cellFormula(r, 4), QStringLiteral("B%1*C%1").arg(r)) << "shared formula of row " << r;
        // The sum now covers D4:D8, and references to this sheet, quoted or not, move as well.
        EXPECT_EQ(out->wb.cellFormula(9, 4), "SUM(D4:D8)+Sheet1!$D$4+'Sheet1'!D8");
        const std::string sheet = out->part("xl/worksheets/sheet1.xml");
        if (std::string(name) == "order.xlsx") {
            // Ranges over the data rows now end at row 8, and each reference below the data is
            // three rows lower.
            for (const char* expected : {"sqref=\"D4:D8\"", "<formula>$D4&lt;0</formula>", "sqref=\"B4:B8\"", "<formula2>D9</formula2>",
                                     "<hyperlink ref=\"A11\"", "<brk id=\"9\"", "<dimension ref=\"A1:D11\""})
                EXPECT_NE(sheet.find(expected), std::string::npos) << expected;
            EXPECT_NE(out->part("xl/workbook.xml").find("Sheet1!$A$1:$E$11"), std::string::npos) << "the print area grew";
        }
        // Cached values are not kept, so the workbook asks to be recomputed when it is opened.
        EXPECT_NE(out->part("xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
        if (std::string(name) == "picture.xlsx") {
            auto pics = out->wb.pictures();
            ASSERT_EQ(pics.size(), 1u);
            // The picture below the data is anchored three rows lower.
            EXPECT_EQ(pics[0].anchor, (CellRange{10, 1, 11, 2}));
        }
    }
}

TEST(ReportFill, DatesAreSpreadsheetDatesInADateFormat)
{
    TemplateBuilder t;
    // Only DocDate's data cell has a style; HeadDate is a header marker below the data.
    t.comment(1, 1, "FIRST ROW").comment(1, 2, "DocDate").comment(1, 3, "Stamp").styled(1, 2, 1).comment(4, 2, "HeadDate");
    ReportRun run = runOf(t);
    ReportData d;
    d.columns = {"DocDate", "Stamp"};
    d.types = {2, 2};
    d.rows.push_back({QDate(2024, 1, 2), QDateTime(QDate(2024, 1, 2), QTime(12, 0))});
    d.rows.push_back({QDate(2024, 1, 3), QVariant()});
    d.rows.push_back({QStringLiteral("not a date"), QDate(1900, 3, 1)});
    ReportData h;
    h.columns = {"HeadDate"};
    h.types = {2};
    h.rows.push_back({QDate(2024, 2, 29)});
    auto f = fill(run, &h, &d);
    // Spreadsheet date 45293 is 2024-01-02; 12:00 adds the half day.
    EXPECT_EQ(f->at(1, 2), "45293");
    EXPECT_EQ(f->at(1, 3), "45293.5");
    EXPECT_EQ(f->at(2, 2), "45294");
    // A null date leaves the cell empty.
    EXPECT_EQ(f->at(2, 3), QString());
    // A value that is no date stays text.
    EXPECT_EQ(f->at(3, 2), "not a date");
    // 1900-03-01 is 61 because the spreadsheet day count includes a 29 February 1900.
    EXPECT_EQ(f->at(3, 3), "61");
    // Three data rows insert one, so HeadDate moves from row 4 to row 5.
    EXPECT_EQ(f->at(5, 2), "45351") << "the header cell moved below the inserted data row";
    // The bordered "0.00" style of the data row gets a copy that shows dates; unstyled cells get
    // their own date style, and each kind is made once.
    const std::string styles = f->part("xl/styles.xml");
    // Each date format is added to the styles once, however many cells use it.
    EXPECT_EQ(count(styles, "formatCode=\"yyyy-mm-dd\""), 1);
    EXPECT_EQ(count(styles, "formatCode=\"yyyy-mm-dd hh:mm:ss\""), 1);
    const int dataStyle = f->wb.cell(1, 2)->style;
    EXPECT_EQ(f->wb.cell(2, 2)->style, dataStyle);
    EXPECT_GE(dataStyle, 2);
    EXPECT_NE(f->wb.cell(5, 2)->style, dataStyle);
    // The copy of the data style keeps its border and adds the date format.
    EXPECT_NE(styles.find("borderId=\"1\" xfId=\"0\" applyBorder=\"1\" applyNumberFormat=\"1\""), std::string::npos) << styles;
}
