/*
 * Checks the framework helpers on their own: case-blind text search, quoted dates, the date
 * picker's limits, widget lookup across tab pages, tree nodes built from a query and the refresh
 * that keeps its position. The TEST cases need no database. The TEST_F cases run on SessionTest's
 * session and read messages back from its prompter.
 */
#include "core/Errors.h"
#include "framework/Helpers.h"
#include "support/TestDb.h"

#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

using namespace kv;

namespace {
class HelpersTest : public kvtest::SessionTest {};
} // namespace

TEST(Helpers, TextAndPickers)
{
    EXPECT_EQ(PosNoCase(QStringLiteral("sid"), QStringLiteral("A.SID,B.x")), 3);
    EXPECT_EQ(PosNoCase(QStringLiteral("zz"), QStringLiteral("abc")), 0);
    // QuotedDateStr wraps an ISO date in single quotes: 3 February 2026 gives '2026-02-03'.
    EXPECT_EQ(QuotedDateStr(QDate(2026, 2, 3)), QStringLiteral("'2026-02-03'"));
    QDateTimeEdit d;
    d.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    LimitDatePicker(&d);
    d.setDate(QDate(1700, 1, 1));
    // The year 1700 lies below the picker's lower limit and becomes 1763-01-01. The year 9999 lies
    // above the upper limit and becomes 9990-12-31.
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
    // Lookup ignores case and reaches a widget on the second tab.
    EXPECT_EQ(FindPageComponent(&tabs, QStringLiteral("cuscode")), edit);
    EXPECT_EQ(FindPageComponent(&tabs, QStringLiteral("Nothing")), nullptr);
}

TEST_F(HelpersTest, TreeNodesFromAQuery)
{
    QTreeWidget tree;
    AddTreeNodeBySQLText(*session, &tree, nullptr,
                         QStringLiteral("select msgText as NodeStr, Code as StateIndex from sys_Msg where Class='docStatus' order by Code"));
    ASSERT_EQ(tree.topLevelItemCount(), 9);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("编辑中"));
    EXPECT_EQ(tree.topLevelItem(8)->data(0, Qt::UserRole).toInt(), 9);
    session->diagnosticMode = true;
    // A query without NodeStr ends in Abort with a message naming the missing field. A query that
    // fails to run ends the same way, with a message that starts alike.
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
    // The record is found again by its Sid after the refresh, and the sort is kept.
    RefreshDataSetKeepPos(ds, 0, sid);
    EXPECT_EQ(ds[QStringLiteral("Sid")].asInt(), sid);
    EXPECT_EQ(ds.sort(), QStringLiteral("Code DESC"));
    RefreshDataSetKeepPos(ds, 1, 0);
    EXPECT_EQ(ds.row(), 3);
}
