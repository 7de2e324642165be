/*
 * Exercises the form helpers: text and date-picker utilities, lookup of named widgets across tab
 * pages, tree nodes built from a query, refreshing a data set without losing its sort or place,
 * and the grid column helpers. The plain TEST cases need no database. The TEST_F cases run on
 * SessionTest's session, database and prompter, and read each message back from the prompter.
 */
#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "forms/DBGrid.h"
#include "forms/Helpers.h"
#include "support/TestDb.h"

#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

using namespace kv;

namespace {
// Empty fixture that only gives the TEST_F cases below SessionTest's session, database and
// prompter.
class HelpersTest : public kvtest::SessionTest {};
} // namespace

TEST(Helpers, TextAndPickers)
{
    // PosNoCase counts from 1 and ignores case: "sid" matches the "SID" that starts at the third
    // character of "A.SID,B.x", and no match gives 0.
    EXPECT_EQ(PosNoCase(QStringLiteral("sid"), QStringLiteral("A.SID,B.x")), 3);
    EXPECT_EQ(PosNoCase(QStringLiteral("zz"), QStringLiteral("abc")), 0);
    EXPECT_EQ(QuotedDateStr(QDate(2026, 2, 3)), QStringLiteral("'2026-02-03'"));
    QDateTimeEdit d;
    d.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Once limited, the picker clamps a date set outside its range to the nearer bound, as the two
    // settings below show.
    LimitDatePicker(&d);
    d.setDate(QDate(1700, 1, 1));
    EXPECT_EQ(d.date(), QDate(1763, 1, 1));
    d.setDate(QDate(9999, 1, 1));
    EXPECT_EQ(d.date(), QDate(9990, 12, 31));
}

TEST(Helpers, FindingComponentsOnPages)
{
    QTabWidget tabs;
    auto* page = new QWidget;
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("CusCode"));
    tabs.addTab(new QWidget, QStringLiteral("a"));
    tabs.addTab(page, QStringLiteral("b"));
    EXPECT_EQ(FindPageComponent(&tabs, QStringLiteral("CusCode")), edit);
    // Object names are matched without regard to case, and the search reaches a child of the
    // second page, not only the current one.
    EXPECT_EQ(FindPageComponent(&tabs, QStringLiteral("cuscode")), edit);
    EXPECT_EQ(FindPageComponent(&tabs, QStringLiteral("Nothing")), nullptr);
}

TEST_F(HelpersTest, TreeNodesFromAQuery)
{
    QTreeWidget tree;
    // Each row becomes a top-level item. NodeStr gives its text and StateIndex is kept under
    // Qt::UserRole, so the ninth item carries 9.
    AddTreeNodeBySQLText(*session, &tree, nullptr,
                         QStringLiteral("select msgText as NodeStr, Code as StateIndex from sys_Msg where Class='docStatus' order by Code"));
    ASSERT_EQ(tree.topLevelItemCount(), 9);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("编辑中"));
    EXPECT_EQ(tree.topLevelItem(8)->data(0, Qt::UserRole).toInt(), 9);
    // The two misuse cases below run with diagnosticMode set. Each ends in Abort after a message:
    // one for a missing NodeStr column, one for a query that fails to run.
    session->diagnosticMode = true;
    EXPECT_THROW(AddTreeNodeBySQLText(*session, &tree, nullptr, QStringLiteral("select 1 as x")), Abort);
    EXPECT_TRUE(prompter.lastText().endsWith(QStringLiteral("无效的AddTreeNodeBySQLText调用，aSQLText内没有找到NodeStr字段")));
    EXPECT_THROW(AddTreeNodeBySQLText(*session, &tree, nullptr, QStringLiteral("select from nowhere")), Abort);
    EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("无效的AddTreeNodeBySQLText调用，aSQLText查询参数错误：\r\n")));
}

TEST_F(HelpersTest, RefreshKeepsSortAndPosition)
{
    DataSet ds;
    ds.open(db, QStringLiteral("select Sid, Code, msgText from sys_Msg where Class='docStatus'"));
    ds.setSort(QStringLiteral("Code DESC"));
    ds.moveTo(2);
    const int sid = ds[QStringLiteral("Sid")].asInt();
    // Mode 0 refreshes and finds the record again by the Sid passed, and the sort set before the
    // refresh is still in force afterwards.
    RefreshDataSetKeepPos(ds, 0, sid);
    EXPECT_EQ(ds[QStringLiteral("Sid")].asInt(), sid);
    EXPECT_EQ(ds.sort(), QStringLiteral("Code DESC"));
    // Mode 1 with no Sid is checked by row number alone.
    RefreshDataSetKeepPos(ds, 1, 0);
    EXPECT_EQ(ds.row(), 3);
}

TEST_F(HelpersTest, GridColumnHelpers)
{
    DataSet ds;
    ds.open(db, QStringLiteral("select ' ' as BaseSn, 1 as Sid, 'A1'::text as Code, 2.5::numeric as Price, 7.5::numeric as Amt, "
                               "'x'::text as tmpQxUnit, 'u'::text as Unit"));
    DBGrid g;
    g.setDataSet(&ds);
    auto col = [](const char* field, bool visible = true) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.visible = visible;
        return c;
    };
    auto fields = [&] {
        QStringList out;
        for (const auto& c : g.columns())
            out << c.field;
        return out.join(QLatin1Char(','));
    };
    // A stored layout naming a column that is gone, among the frozen ones: the column goes and
    // takes a frozen place with it; the row number is never touched.
    g.setColumns({col("BaseSn"), col("Gone"), col("Code"), col("Price"), col("Amt")});
    g.setFrozenColumns(3);
    // Worked case: of the frozen BaseSn, Gone and Code, only Gone is not in the query. Four
    // columns remain and the frozen count drops from 3 to 2.
    PruneGridColumns(g);
    EXPECT_EQ(fields(), QStringLiteral("BaseSn,Code,Price,Amt"));
    EXPECT_EQ(g.frozenColumns(), 2);
    // Fields the user may not see: hidden, a frozen one gives up its place, and they stay hidden
    // whatever a command or a stored layout asks.
    const QStringList restricted{QStringLiteral("CODE"), QStringLiteral("AMT"), QStringLiteral("NOSUCH")};
    // The predicate upper-cases the field name it is given, so "Code" and "Amt" match, and NOSUCH
    // names no column and changes nothing. Code was the second frozen column, so the frozen count
    // drops to 1.
    g.setHiddenFields([&](const QString& f) { return restricted.contains(f.toUpper()); });
    EXPECT_FALSE(g.column(QStringLiteral("Code"))->visible);
    EXPECT_FALSE(g.column(QStringLiteral("Amt"))->visible);
    EXPECT_TRUE(g.column(QStringLiteral("Price"))->visible);
    EXPECT_EQ(g.frozenColumns(), 1);
    g.setColumnVisible(QStringLiteral("Amt"), true);
    EXPECT_FALSE(g.column(QStringLiteral("Amt"))->visible);
    // The state captured here has Amt hidden. The checks after setColumns and restoreColumnState
    // show that the restriction is applied again each time.
    const QByteArray state = g.columnState();
    g.setColumns({col("BaseSn"), col("Code"), col("Price"), col("Amt")});
    EXPECT_FALSE(g.column(QStringLiteral("Amt"))->visible);
    g.restoreColumnState(state);
    EXPECT_FALSE(g.column(QStringLiteral("Code"))->visible);
    // A column added for a field replaces the field's columns and its lookup display column.
    g.addColumn(col("tmpQxUnit"));
    // Worked order: start from BaseSn, Code, Price, Amt, tmpQxUnit. Adding Unit removes tmpQxUnit
    // and appends Unit. Adding Price removes the existing Price and appends it again, giving
    // BaseSn, Code, Amt, Unit, Price.
    AddGridColumn(g, QStringLiteral("Unit"), QStringLiteral("单位"));
    AddGridColumn(g, QStringLiteral("Price"), QStringLiteral("单价"));
    EXPECT_EQ(fields(), QStringLiteral("BaseSn,Code,Amt,Unit,Price"));
    // Numeric Price is right-aligned and text Unit is centred. The added column takes the given
    // title and a width one less than the grid's default for the field.
    EXPECT_EQ(g.column(QStringLiteral("Price"))->alignment & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(g.column(QStringLiteral("Unit"))->alignment, int(Qt::AlignCenter));
    EXPECT_EQ(g.column(QStringLiteral("Unit"))->title, QStringLiteral("单位"));
    EXPECT_EQ(g.column(QStringLiteral("Unit"))->width, g.defaultWidth(QStringLiteral("Unit")) - 1);
    // Automatic columns become designed ones with their widths, frozen columns kept.
    DBGrid automatic;
    automatic.setDataSet(&ds);
    automatic.setFrozenColumns(1);
    ASSERT_FALSE(automatic.hasDesignedColumns());
    // NormaliseGridColumns turns the automatic columns into designed ones, each at its default
    // width, and leaves the frozen count unchanged.
    NormaliseGridColumns(automatic);
    EXPECT_TRUE(automatic.hasDesignedColumns());
    EXPECT_EQ(automatic.frozenColumns(), 1);
    EXPECT_EQ(automatic.column(QStringLiteral("Price"))->width, automatic.defaultWidth(QStringLiteral("Price")));
    // Copying needs the user's capability.
    session->canCopyGridData = false;
    runCommand(*session, [&] { CopyGridText(*session, g); });
    EXPECT_EQ(prompter.lastText(), QStringLiteral("错误，你未授权复制窗格内容.."));
}
