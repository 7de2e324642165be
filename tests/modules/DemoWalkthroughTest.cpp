// The demo company worked as its users would, through the windows: a storekeeper counts a
// location, sees the difference against the books, approves an adjustment and finds the stock
// position changed by it; a salesperson enters an order at list prices, has it approved,
// delivers part of it, and sees the rest in the delivery progress and the stock gone down; an
// order prints to a preview and is saved as a workbook and as a PDF; a planner explodes a
// product's bill, makes a job order from a customer order, runs the requirements and sees what
// is to be bought and what made; a buyer requisitions and orders what a job still has to buy,
// receives part of it, and finds it in the job's purchase plan and the stock position.
// The demo is loaded in the middle of a month, when documents dated some days back fall into
// last month: its closing stock must still agree with its documents, and no location's stock
// may be below zero.
#include "MasterDataFixture.h"

#include "core/Schema.h"
#include "engine/Bom.h"
#include "engine/JobMrp.h"
#include "engine/Stock.h"
#include "reports/Office.h"
#include "reports/Xlsx.h"
#include "forms/ViewBaseForm.h"
#include "security/Rights.h"
#include "shell/Logon.h"

#include <QtCore/QFile>
#include <QtWidgets/QTabWidget>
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
        // The address reads once from the country down: the parts, then the rest of it.
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryCusAddr"_s).toString(), u"中国广东省东莞市长安镇振安东路12号"_s);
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

TEST_F(DemoWalkthroughTest, TheDemoHierarchiesAndRequirementsAreWhatTheBuilderAndTheRunMake)
{
    // Every demo bill's stored hierarchy, built again and stored in its place, is the same.
    const QString itemCols = u"Mid, Sn, ItemMfSerID, ItemCode, orgQty, orgWastage, sumQty, sumWastage, BomLevel, RequireType, Vendor, Remark, "
                             "curBomDocNum, curBomSid, ParentSn, hasSubBom, chgAfterApp, qryItemName, qryItemModel, qryItemSpec, "
                             "qryItemColor, qryItemEngUom, qryMFClassName, qryVendorName, qryRequireTypeName"_s;
    const QString mainCols = u"BomSid, DocSid, DocNum, mfSerID, mfSerCode, MainVersion, Version, ExeDate, CrDate, AppDate, ChkDate, "
                             "ByProdMfSerID, ByProdMFCode, ByProdRate, chgAfterApp, FirstParentSn, CustomerName, qryMfName, qryMfModel, "
                             "qryMfSpec, qryMfClass, qryMfColor, qryMfBasUom, QryMFWt, qryCrBy, qryAppBy, qryChkBy, qryByProdName, qryByProUom"_s;
    const QString procCols = u"Mid, Sn, ProcMfSerID, ProcCode, ProcName, ProcTime, ProcRate, ProcCurCode, Remark"_s;
    struct Table {
        QString name, cols, key;
    } tables[] = {{u"MF_BomItemSnap"_s, itemCols, u"Mid"_s}, {u"MF_BomMainSnap"_s, mainCols, u"BomSid"_s}, {u"MF_BomProcSnap"_s, procCols, u"Mid"_s}};
    Result bills = db.run(u"select Sid, docNum from Mf_BomMain where docNum like 'BM-DEMO-%' order by Sid"_s);
    ASSERT_EQ(bills.rows(), 7);
    EXPECT_GT(count(u"MF_BomItemSnap"_s, u"BomLevel = 2"_s), 0);
    for (const Table& t : tables)
        db.exec(u"create temp table Demo_"_s + t.name + u" as select "_s + t.cols + u" from "_s + t.name);
    for (int i = 0; i < bills.rows(); ++i)
        runCommand(*session, [&] { BuildBomSnapshot(*session, bills.value(i, 0).toInt(), true); });
    for (const Table& t : tables) {
        const QString diff = u"select count(*) from ((select "_s + t.cols + u" from Demo_"_s + t.name + u" except all select "_s + t.cols
                             + u" from "_s + t.name + u") union all (select "_s + t.cols + u" from "_s + t.name + u" except all select "_s
                             + t.cols + u" from Demo_"_s + t.name + u")) X"_s;
        EXPECT_EQ(scalar(diff).toInt(), 0) << t.name.toStdString();
        EXPECT_GT(count(t.name), 0) << t.name.toStdString();
    }

    // The demo run: undone and run again from the same queue, the same requirements.
    const QString result = u"select P.PlnJob, P.Sn as RunSn, P.mfSerID, P.mfBom, P.Qty as RunQty, R.Sn, R.ItemMfSerID, R.Qty, R.RequireType, "
                           "R.ParentSn, R.BomLevel from Pln_JobMrpResult R join Pln_JobMrp P on P.Sid = R.Mid"_s;
    db.exec(u"create temp table Demo_Result as "_s + result);
    EXPECT_GT(count(u"Demo_Result"_s), 20);
    Result runs = db.run(u"select Sid, PlnJob, mfSerID, mfBom, Qty from Pln_JobMrp order by Sn"_s);
    ASSERT_EQ(runs.rows(), 2);
    runCommand(*session, [&] {
        for (int i = 0; i < runs.rows(); ++i)
            undoJobMrpRow(*session, runs.value(i, 0).toInt());
        for (int i = 0; i < runs.rows(); ++i)
            db.exec(u"insert into Pln_JobToBeMrp(PlnJob, mfSerID, mfBom, Qty) values (?, ?, ?, ?)"_s,
                    {runs.value(i, 1), runs.value(i, 2), runs.value(i, 3), runs.value(i, 4)});
        prompter.answer(Answer::Yes);
        RunJobMrp(*session);
        releaseJobMrpLock(*session);
    });
    EXPECT_EQ(prompter.lastText(), u"MRP运算完成"_s);
    EXPECT_EQ(scalar(u"select count(*) from ((select * from Demo_Result except all ("_s + result + u")) union all (("_s + result
                     + u") except all select * from Demo_Result)) X"_s)
                  .toInt(),
              0);
}

TEST_F(DemoWalkthroughTest, APlannerExplodesABillMakesAJobFromAnOrderRunsItAndSeesWhatToBuyAndToMake)
{
    // The kettle's bill: its latest structure read on the structure page, three levels deep,
    // the control board's moulded key taking resin.
    openList(200250);
    list->refreshKeepPos();
    locate(u"docNum"_s, u"BM-DEMO-06"_s);
    list->findChild<QPushButton*>(u"BomRead"_s)->click();
    auto* pages = list->findChild<QTabWidget*>(u"BomPages"_s);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->tabText(pages->currentIndex()), u"最新结构"_s);
    auto* grid = qobject_cast<DBGrid*>(pages->currentWidget());
    ASSERT_TRUE(grid);
    DataSet& latest = *grid->dataSet();
    QStringList tree;
    for (latest.first(); !latest.eof(); latest.next())
        tree << latest.value(u"Sn"_s).toString() + u" "_s + latest.value(u"ItemCode"_s).toString();
    EXPECT_TRUE(tree.contains(u"003-005-001 0101-0001"_s)) << tree.join(u", "_s).toStdString();
    EXPECT_TRUE(tree.contains(u"001-001 0101-0001"_s));
    list->close();
    list = nullptr;

    // A job order for the juicers of SC-DEMO-6, approved.
    const int juicer = item(u"0301-0002"_s);
    openList(400150);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"CusOrd"_s, u"SC-DEMO-6"_s);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = juicer;
        e.BaseEditItemDataSet[u"Qty"_s] = 40;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
        approve(e, u"Pln_JobMain"_s);
    })) << prompter.texts().join(u" | "_s).toStdString();
    const QString job = scalar(u"select docNum from Pln_JobMain where CusOrd = 'SC-DEMO-6'"_s).toString();
    ASSERT_FALSE(job.isEmpty());
    list->close();
    list = nullptr;

    // Its open quantity queued with the bill in force, and the run.
    QWidget* mrp = nullptr;
    runCommand(*session, [&] { mrp = loadOtherModuleForm(*session, kJobMrpModule, false); });
    ASSERT_TRUE(mrp);
    DataSet& open = *mrp->findChild<DBGrid*>(u"OpenGrid"_s)->dataSet();
    ASSERT_TRUE(open.locate(QStringList{u"PlnJob"_s, u"mfSerID"_s}, {job, juicer}));
    EXPECT_EQ(open.value(u"CurBom"_s).toString(), u"BM-DEMO-07"_s);
    mrp->findChild<QAction*>(u"QueueAction"_s)->trigger();
    prompter.clear();
    prompter.answer(Answer::Yes);
    mrp->findChild<QAction*>(u"RunAction"_s)->trigger();
    EXPECT_EQ(prompter.texts(), (QStringList{u"确实要进行MRP运算吗？"_s, u"MRP运算完成"_s}));
    mrp->close();
    delete mrp;

    // To buy: screws, a colour box, a quarter carton each, and the base's resin with its wastage;
    // to make: the juicers and their bases.
    auto plan = [&](int code, const QStringList& fields) {
        openList(code);
        list->refreshKeepPos();
        QStringList out;
        DataSet& d = list->BaseFormDataSet;
        for (d.first(); !d.eof(); d.next())
            if (d.value(u"PlnJob"_s).toString() == job) {
                QStringList row;
                for (const QString& f : fields)
                    row << (f == u"SerCode"_s ? d.value(f).toString() : QString::number(d.value(f).toDouble()));
                out << row.join(u" "_s);
            }
        list->close();
        list = nullptr;
        return out;
    };
    EXPECT_EQ(plan(400430, {u"SerCode"_s, u"PlnQty"_s, u"diffQty"_s}),
              (QStringList{u"0101-0002 4.896 4.896"_s, u"0102-0001 160 160"_s, u"0104-0001 40 40"_s, u"0104-0002 10 10"_s}));
    EXPECT_EQ(plan(400435, {u"SerCode"_s, u"PlnQty"_s, u"diffQty"_s}), (QStringList{u"0201-0003 40 40"_s, u"0301-0002 40 40"_s}));
}

TEST_F(DemoWalkthroughTest, ABuyerRequisitionsAndOrdersAJobsOpenNeedReceivesPartAndSeesItInThePlanAndTheStock)
{
    // The colour boxes the demo job still has to buy, as the purchase plan shows them.
    const QString job = u"JO-DEMO-1"_s;
    const int box = item(u"0104-0001"_s);
    auto planRow = [&](const QStringList& fields, const QString& code = u"0104-0001"_s) {
        openList(400430);
        list->BaseCheckBox->setChecked(false);
        list->refreshKeepPos();
        QStringList row;
        if (list->BaseFormDataSet.locate(QStringList{u"PlnJob"_s, u"SerCode"_s}, {job, code}))
            for (const QString& f : fields)
                row << QString::number(list->BaseFormDataSet.value(f).toDouble());
        list->close();
        list = nullptr;
        return row.join(u" "_s);
    };
    const QStringList plan{u"PlnQty"_s, u"ReqQty"_s, u"PurQty"_s, u"diffQty"_s};
    EXPECT_EQ(planRow(plan), u"180 0 0 180"_s);
    // The resin was requisitioned from the run already, the screws are waiting for approval.
    EXPECT_EQ(planRow({u"ReqQty"_s, u"unAppReqQty"_s}, u"0101-0001"_s), u"13.5012 0"_s);
    EXPECT_EQ(planRow({u"ReqQty"_s, u"unAppReqQty"_s}, u"0103-0001"_s), u"0 1440"_s);
    const double before = stock(u"W03"_s, box), everywhere = stock(QString(), box);

    // A requisition of the job's 180 for the packaging store.
    openList(500117);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"locCode"_s, u"W03"_s);
        choose(e, u"ReqType"_s, u"1"_s);
        choose(e, u"PlnJob"_s, job);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = box;
        e.BaseEditItemDataSet[u"Qty"_s] = 180;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
        approve(e, u"Pur_ReqMain"_s);
    })) << prompter.texts().join(u" | "_s).toStdString();
    list->close();
    list = nullptr;

    // The order to the packaging supplier for the job.
    openList(500120);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"VenCode"_s, u"V004"_s);
        choose(e, u"plnJob"_s, job);
        e.EditBaseDataSet[u"FDate"_s] = QDate(2026, 12, 20);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = box;
        e.BaseEditItemDataSet[u"PurQty"_s] = 180;
        e.BaseEditItemDataSet[u"Up"_s] = 1.8;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
        approve(e, u"Pur_PoMain"_s);
    })) << prompter.texts().join(u" | "_s).toStdString();
    const QString po = scalar(u"select docNum from Pur_PoMain where PlnJob = ? order by Sid desc limit 1"_s, {job}).toString();
    ASSERT_FALSE(po.isEmpty());
    list->close();
    list = nullptr;
    EXPECT_EQ(planRow(plan), u"180 180 180 0"_s);

    // 100 of them arrive at the packaging store.
    openList(500130);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"LocCode"_s, u"W03"_s);
        choose(e, u"PurPO"_s, po);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = box;
        e.BaseEditItemDataSet[u"PurQty"_s] = 100;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
        approve(e, u"Pur_RcvMain"_s);
    })) << prompter.texts().join(u" | "_s).toStdString();
    list->close();
    list = nullptr;

    // The plan shows the boxes on stock beside the job's need, and so does the stock position.
    EXPECT_EQ(planRow({u"StockQty"_s}), QString::number(everywhere + 100));
    openList(700410);
    list->setRadioIndex(1);
    EXPECT_EQ(listedStock(u"W03"_s, u"0104-0001"_s), before + 100);
}
