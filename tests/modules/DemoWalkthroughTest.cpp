// The demo company worked as its users would, through the windows: a storekeeper counts a
// location, sees the difference against the books, approves an adjustment and finds the stock
// position changed by it; a salesperson enters an order at list prices, has it approved,
// delivers part of it, and sees the rest in the delivery progress and the stock gone down; an
// order prints to a preview and is saved as a workbook and as a PDF.
// The demo is loaded in the middle of a month, when documents dated some days back fall into
// last month: its closing stock must still agree with its documents, and no location's stock
// may be below zero.
#include "MasterDataFixture.h"

#include "core/Schema.h"
#include "framework/Stock.h"
#include "reports/Office.h"
#include "reports/Xlsx.h"
#include "framework/ViewBaseForm.h"
#include "security/Rights.h"
#include "shell/Logon.h"

#include <QtCore/QFile>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

using namespace kv;

namespace {

class DemoWalkthroughTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(u"set korvane.fake_now = '2026-12-13 10:00:00'"_s);
        session->clock.invalidate();
        schema::loadDemo(db);
        session->SysLogGrpCode = u"Admins"_s;
        buildRightsFragments(*session);
        buildLookupStatements(*session);
        Result period = db.run(u"select Sid, OpenDate from Inv_Session where InvStatus = 1"_s);
        ASSERT_EQ(period.rows(), 1);
        session->InvSessionSid = period.value(0, 0).toInt();
        session->InvOpenDate = period.value(0, 1).toDate();
        session->InvSessionStatus = 1;
    }
    int item(const QString& code) { return scalar(u"select Sid from Mf_ItemMast where SerCode = ?"_s, {code}).toInt(); }
    // Approved stock of an item at a location, as the stock position computes it.
    double stock(const QString& loc, int itemSid)
    {
        runCommand(*session, [&] { CalcInvCurStock(*session, loc, StockNormal, {}, 0, QDate()); });
        return scalar(u"select coalesce(sum(Qty), 0)::float8 from Inv_CurStock where mfSerID = ?"_s, {itemSid}).toDouble();
    }
    // Walks the open document through submitting, checking and approval.
    void approve(TEditBaseForm& e, const QString& table)
    {
        for (int code : {12, 24, 45, 57}) {
            act(e, code);
            ASSERT_EQ(scalar(u"select docStatus from "_s + table + u" where Sid = ?"_s, {e.BaseDocSid}).toInt(), code % 10)
                << code << " " << prompter.texts().join(u" | "_s).toStdString();
        }
    }
    // The stock list's figure of an item at a location, as the storekeeper reads it.
    double listedStock(const QString& loc, const QString& code)
    {
        list->refreshKeepPos();
        DataSet& r = list->BaseFormDataSet;
        for (r.first(); !r.eof(); r.next())
            if (r.value(u"SerCode"_s).toString() == code && r.value(u"Locus"_s).toString() == loc)
                return r.value(u"Qty"_s).toDouble();
        ADD_FAILURE() << "no listed row " << code.toStdString() << "@" << loc.toStdString();
        return 0;
    }
};

} // namespace

TEST_F(DemoWalkthroughTest, TheClosedMonthAgreesWithItsDocumentsAndNoStockIsBelowZero)
{
    Result closed = db.run(u"select Sid, CloseDate from Inv_Session where InvStatus = 3"_s);
    ASSERT_EQ(closed.rows(), 1);
    runCommand(*session, [&] { CalcInvCurStock(*session, QString(), StockNormal, {}, 0, closed.value(0, 1).toDate()); });
    Result differ = db.run(u"select coalesce(C.Locus, S.Locus)::text, coalesce(C.mfSerID, S.mfSerID) from "
                           "(select Locus, mfSerID, sum(Qty) as Qty from Inv_CurStock group by Locus, mfSerID) C "
                           "full join (select Locus, mfSerID, Qty from Inv_SessionSnap where Mid = ?) S on S.Locus = C.Locus and S.mfSerID = C.mfSerID "
                           "where coalesce(C.Qty, 0) <> coalesce(S.Qty, 0)"_s,
                           {closed.value(0, 0)});
    EXPECT_EQ(differ.rows(), 0) << (differ.rows() ? differ.text(0, 0).toStdString() : std::string());

    runCommand(*session, [&] { CalcInvCurStock(*session, QString(), StockNormal, {}, 0, QDate()); });
    Result below = db.run(u"select Locus::text, mfSerID, sum(Qty)::float8 from Inv_CurStock group by Locus, mfSerID having sum(Qty) < 0"_s);
    EXPECT_EQ(below.rows(), 0) << (below.rows() ? below.text(0, 0).toStdString() : std::string());
    EXPECT_GT(scalar(u"select count(distinct (Locus, mfSerID)) from Inv_CurStock where Qty > 0"_s).toInt(), 100);
}

TEST_F(DemoWalkthroughTest, AStorekeeperCountsALocationSeesTheDifferenceAndAdjustsTheStock)
{
    // The raw-material store's best-stocked item.
    runCommand(*session, [&] { CalcInvCurStock(*session, u"W01"_s, StockNormal, {}, 0, QDate()); });
    Result top = db.run(u"select M.SerCode::text, M.Sid, sum(S.Qty)::float8 from Inv_CurStock S join Mf_ItemMast M on M.Sid = S.mfSerID "
                        "group by M.SerCode, M.Sid order by 3 desc, 1 limit 1"_s);
    ASSERT_EQ(top.rows(), 1);
    const QString code = top.text(0, 0);
    const int sid = top.value(0, 1).toInt();
    const double book = top.value(0, 2).toDouble();
    ASSERT_GT(book, 3);

    // The count finds 3 fewer than the books hold.
    openList(700160);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"locCode"_s, u"W01"_s);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = sid;
        e.BaseEditItemDataSet[u"Qty"_s] = book - 3;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
    }));
    const QString countNum = scalar(u"select docNum from Inv_SttMain order by Sid desc limit 1"_s).toString();
    list->refreshKeepPos();
    locate(u"docNum"_s, countNum);
    QAction* difference = nullptr;
    for (QAction* a : list->BaseFormPopupMenu->actions())
        if (a->text() == u"差异"_s)
            difference = a;
    ASSERT_TRUE(difference);
    runCommand(*session, [&] { list->BaseFormPopupMenuPopup(); });
    std::vector<double> seen;
    prompter.answerModal([&](QObject* o) {
        auto* v = static_cast<TViewBaseForm*>(o);
        v->FormShow();
        DataSet& r = v->BaseViewDataSet;
        for (r.first(); !r.eof(); r.next())
            if (r.value(u"SerCode"_s).toString() == code)
                seen = {r.value(u"smQty"_s).toDouble(), r.value(u"SttQty"_s).toDouble(), r.value(u"difQty"_s).toDouble()};
        return int(QDialog::Rejected);
    });
    difference->trigger();
    EXPECT_EQ(seen, (std::vector<double>{book, book - 3, -3}));
    list->close();
    list = nullptr;

    // The adjustment of the difference, approved.
    openList(700130);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"locCode"_s, u"W01"_s);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = sid;
        e.BaseEditItemDataSet[u"Qty"_s] = -3;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
        approve(e, u"Inv_AdjMain"_s);
    }));
    list->close();
    list = nullptr;

    // The stock position shows the counted figure.
    openList(700410);
    list->setRadioIndex(1); // 按地点分
    EXPECT_EQ(listedStock(u"W01"_s, code), book - 3);
    EXPECT_EQ(stock(u"W01"_s, sid), book - 3);
}

TEST_F(DemoWalkthroughTest, ASalespersonOrdersAtListPricesDeliversPartAndSeesTheRest)
{
    const int product = item(u"0301-0005"_s);
    const double before = stock(u"W02"_s, product);
    ASSERT_GE(before, 30);
    const double listPrice = scalar(u"select I.Up::float8 from Sal_CatItem I join Sal_CatMain M on M.Sid = I.Mid "
                                    "where M.docNum = 'PL-DEMO-2' and I.mfSerID = ?"_s,
                                    {product})
                                 .toDouble();
    ASSERT_GT(listPrice, 0);

    // The order, priced from the newest approved list.
    openList(300110);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"CusCode"_s, u"C001"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"RMB"_s);
        e.EditBaseDataSet[u"FDate"_s] = QDate(2026, 12, 20); // delivery
        e.EditBaseDataSet[u"CusPO"_s] = u"HH-PO-2099"_s;
        e.findChild<QCheckBox*>(u"AutoPrice"_s)->setChecked(true);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = product;
        e.BaseEditItemDataSet[u"Qty"_s] = 30;
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), listPrice);
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
        approve(e, u"Sal_CusOrdMain"_s);
    })) << prompter.texts().join(u" | "_s).toStdString();
    const QString orderNum = scalar(u"select docNum from Sal_CusOrdMain order by Sid desc limit 1"_s).toString();
    list->close();
    list = nullptr;

    // A delivery of 12 from the finished-goods store.
    openList(300120);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"LocCode"_s, u"W02"_s);
        choose(e, u"CusOrd"_s, orderNum);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = product;
        e.BaseEditItemDataSet[u"Qty"_s] = 12;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
        approve(e, u"Sal_DnMain"_s);
    })) << prompter.texts().join(u" | "_s).toStdString();
    list->close();
    list = nullptr;

    // 18 still to deliver; 12 fewer on stock.
    openList(300410);
    list->refreshKeepPos();
    ASSERT_TRUE(list->BaseFormDataSet.locate(QStringList{u"CusOrd"_s, u"SerCode"_s}, {orderNum, u"0301-0005"_s}));
    EXPECT_EQ(list->BaseFormDataSet.value(u"DnQty"_s).toDouble(), 12);
    EXPECT_EQ(list->BaseFormDataSet.value(u"difQty"_s).toDouble(), 18);
    EXPECT_EQ(stock(u"W02"_s, product), before - 12);
}

TEST_F(DemoWalkthroughTest, AnOrderPrintsToAPreviewAndIsSavedAsAWorkbookAndAsAPdf)
{
    session->canExportReport = true;
    kvtest::TempDir dir;
    // The output window: `out` (0 preview, 1 file), then 确定.
    auto answerOutput = [&](int out) {
        prompter.answerModal([=](QObject* o) {
            auto& d = *static_cast<QDialog*>(o);
            d.findChild<QRadioButton*>(u"Out"_s + QString::number(out))->setChecked(true);
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return 0;
        });
    };
    openList(300110);
    list->refreshKeepPos();
    int pages = -1;
    QString workbook, pdf;
    EXPECT_TRUE(openEdit(u"docNum"_s, u"SC-DEMO-1"_s, [&](TEditBaseForm& e) {
        answerOutput(0);
        prompter.answerModal([&](QObject* o) {
            EXPECT_EQ(o->objectName(), u"TfrmXlsRptPreview"_s);
            pages = static_cast<QWidget*>(o)->findChildren<QLabel*>().size();
            return 0;
        });
        e.EditPrint->click();
        for (const QString& name : {u"销售合约.xlsx"_s, u"销售合约.pdf"_s}) {
            prompter.answerFile(dir.file(name));
            answerOutput(1);
            e.EditPrint->click();
            EXPECT_EQ(prompter.lastText(), u"保存成功.."_s) << prompter.texts().join(u" | "_s).toStdString();
        }
    }));
    EXPECT_GE(pages, 1) << prompter.texts().join(u" | "_s).toStdString();

    // The saved workbook: the report's title, the order's number and customer, one row per item
    // with its amount.
    QFile f(dir.file(u"销售合约.xlsx"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    reports::Workbook wb;
    wb.open(f.readAll());
    EXPECT_EQ(wb.cellText(2, 1), u"销售合约"_s);
    EXPECT_EQ(wb.cellText(3, 2), u"SC-DEMO-1"_s);
    EXPECT_EQ(wb.cellText(4, 2), u"C001"_s);
    EXPECT_EQ(wb.cellText(8, 2), scalar(u"select CDesc from Mf_ItemMast where SerCode = '0301-0001'"_s).toString());
    EXPECT_EQ(wb.cellText(8, 3), u"120"_s);
    EXPECT_EQ(wb.cellText(9, 3), u"60"_s);
    EXPECT_EQ(reports::pdfPageCount(dir.file(u"销售合约.pdf"_s)), 1);
}
