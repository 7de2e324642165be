// Job orders and the material requirement run: the job's checks and messages in their order,
// the order's items and quantities on submission and approval, the open quantities and the
// queue, the run against figures worked out by hand over several levels with whole units, the
// typing as bought or made, the refusals that leave everything as it was, a run the user
// cancels, two clients running at the same moment, and undoing a run row.
#include "MasterDataFixture.h"
#include "core/Db.h"
#include "engine/Bom.h"
#include "engine/JobMrp.h"
#include "forms/ViewBaseForm.h"
#include "forms/Windows.h"
#include "engine/Workflow.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>

#include <atomic>
#include <thread>

using namespace kv;

namespace {

constexpr int kJobs = 400150;

class JobsTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Pinning the server's time makes the default job date, the generated job number and the
        // stored run time predictable. The invalidate call that follows makes the session take
        // this time rather than any value it held before.
        db.exec(u"set korvane.fake_now = '2026-04-10 09:00:00'"_s);
        session->clock.invalidate();
        // Rights are looked up for this group. ChangingTheQueueNeedsTheChangeRight removes one of
        // them for 'Admins', and the extra clients set the same group before they act.
        session->SysLogGrpCode = u"Admins"_s;
        // The deepest tree here, P → S → R, reaches level 2, well within this limit.
        session->settings.MaxBomLevel = 6;
        // Customer C01 is the CusCode of every order made by order(), and its name is what the job
        // window shows as qryCusName and the planning details show as Partner.
        db.exec(u"insert into Mf_Unit(UnitCode, CDesc, IsCus) values ('C01', '甲公司', true)"_s);
        A = item(u"A01"_s, u"物料A"_s);
        B = item(u"B01"_s, u"物料B"_s);
        C = item(u"C01"_s, u"物料C"_s);
    }
    void TearDown() override
    {
        // The window deletes itself once closed; before the session it uses goes.
        if (mrp)
            mrp->close();
        // If closing already destroyed the window, the QPointer is null and this delete does
        // nothing; otherwise the window is freed here, still before the base teardown removes the
        // session it uses.
        delete mrp.data();
        MasterDataTest::TearDown();
    }

    // Inserts an item of Type 1 and returns its Sid. With mustInt set, BasUomMustInt is true, and
    // the run then counts that item in whole units: S needs 4.5 and is stored as 5.
    int item(const QString& code, const QString& name, bool mustInt = false)
    {
        return scalar(u"insert into Mf_ItemMast(SerCode, CDesc, Type, BasUomMustInt) values (?, ?, 1, ?) returning Sid"_s, {code, name, mustInt})
            .toInt();
    }
    // An approved bill of `product` (rows: item, quantity, wastage), stored with its snapshot.
    QString bill(int product, const std::vector<std::tuple<int, QString, QString>>& rows, const QString& version = u"A0"_s)
    {
        // The bill number is "BM-", the product Sid, "-" and the version. For product 12 and "B0"
        // it is "BM-12-B0", with MainVersion "B" and Version 0 split from the same text.
        const QString num = u"BM-"_s + QString::number(product) + u"-"_s + version;
        const int sid = scalar(u"insert into Mf_BomMain(mfSerID, MainVersion, Version, ExeDate, docNum, docStatus, CrDate) "
                               "values (?, ?, ?, '2026-01-01', ?, 7, '2026-01-01') returning Sid"_s,
                               {product, version.left(1), version.mid(1).toInt(), num})
                            .toInt();
        int sn = 0;
        // Rows get Sn 1, 2, … in the order given, which is the order their requirements appear
        // under the parent. Quantity and wastage travel as text cast to numeric, so 1.5 and 0.1
        // stay exact decimals.
        for (const auto& [it, qty, wastage] : rows)
            db.exec(u"insert into MF_BomItem(Mid, Sn, mfSerID, Qty, Wastage) values (?, ?, ?, ?::numeric, ?::numeric)"_s, {sid, ++sn, it, qty, wastage});
        // The snapshot is built after every row is in. A bill built before a child had its own
        // bill types that child as bought, which TwoBillsGiveTwoRunRows relies on for K.
        runCommand(*session, [&] { BuildBomSnapshot(*session, sid, true); });
        return num;
    }
    // A sales order of C01 with status 7, due 30 April, one row per (item, quantity) at price 1;
    // returns its Sid.
    int order(const QString& num, const std::vector<std::pair<int, double>>& rows)
    {
        const int sid = scalar(u"insert into Sal_CusOrdMain(docNum, docStatus, CusCode, CusPO, Cur, FDate) values (?, 7, 'C01', 'PO', 'RMB', '2026-04-30') "
                               "returning Sid"_s,
                               {num})
                            .toInt();
        int sn = 0;
        for (const auto& [it, qty] : rows)
            db.exec(u"insert into Sal_CusOrdItem(Mid, Sn, mfSerID, Qty, Up) values (?, ?, ?, ?, 1)"_s, {sid, ++sn, it, qty});
        return sid;
    }
    int job(const QString& num, int status, const QString& order, const std::vector<std::pair<int, double>>& rows)
    {
        // jobType is 1 when an order is named and 0 without one, with CusOrd null in that case.
        // This is the pairing the save checks in the first test accept.
        const int sid = scalar(u"insert into Pln_JobMain(docNum, docStatus, FDate, jobType, CusOrd) values (?, ?, '2026-04-10', ?, ?) returning Sid"_s,
                               {num, status, order.isEmpty() ? 0 : 1, order.isEmpty() ? QVariant() : QVariant(order)})
                            .toInt();
        int sn = 0;
        for (const auto& [it, qty] : rows)
            db.exec(u"insert into Pln_JobItem(Mid, Sn, mfSerID, Qty) values (?, ?, ?, ?)"_s, {sid, ++sn, it, qty});
        return sid;
    }
    void queue(const QString& job, int item, double qty, const QString& bom)
    {
        // Writes a queue row directly, so none of the open-quantity, bill or lock checks of
        // queueJobItem apply. Tests use it to set up any queue they need.
        db.exec(u"insert into Pln_JobToBeMrp(PlnJob, mfSerID, mfBom, Qty) values (?, ?, ?, ?)"_s, {job, item, bom, qty});
    }
    // Runs with the user's Yes; the texts shown.
    QStringList run(Session& s, ScriptedPrompter& p)
    {
        // The prompter is cleared and told to answer Yes to the confirmation. The returned texts
        // start with that question, then any warning, then the completion or refusal message.
        p.clear();
        p.answer(Answer::Yes);
        runCommand(s, [&] { RunJobMrp(s); });
        return p.texts();
    }
    QStringList run() { return run(*session, prompter); }
    // The stored requirements of the job: level, item, quantity, type, in tree order.
    QString requirements(const QString& job)
    {
        // Each requirement becomes "level code quantity type", joined by "; " in run-row Sn then
        // result Sn order. The float8 cast prints 16.5 rather than trailing zeros, giving strings
        // such as "0 P 3 1; 1 S 5 1; 2 R 16.5 0".
        return scalar(u"select string_agg(R.BomLevel || ' ' || M.SerCode || ' ' || R.Qty::float8 || ' ' || R.RequireType, '; ' order by P.Sn, R.Sn) "
                      "from Pln_JobMrpResult R join Pln_JobMrp P on P.Sid = R.Mid join Mf_ItemMast M on M.Sid = R.ItemMfSerID where P.PlnJob = ?"_s,
                      {job})
            .toString();
    }
    QString state()
    {
        // Gives "queue rows/run rows/result rows/queued quantity". After the main run it reads
        // "0/2/6/0". The coalesce turns the sum over an empty queue into 0, since a null would
        // make the whole concatenation null.
        return scalar(u"select (select count(*) from Pln_JobToBeMrp) || '/' || (select count(*) from Pln_JobMrp) || '/' || "
                      "(select count(*) from Pln_JobMrpResult) || '/' || coalesce((select sum(Qty)::float8 from Pln_JobToBeMrp), 0)"_s)
            .toString();
    }
    std::unique_ptr<TEditBaseForm> window(int sid) { return MasterDataTest::window(*session, kJobs, sid); }
    using MasterDataTest::action;
    int status(int sid) { return scalar(u"select docStatus from Pln_JobMain where Sid = ?"_s, {sid}).toInt(); }
    QWidget* openMrp()
    {
        // The run window is held in a QPointer, so TearDown can tell whether closing already
        // destroyed it.
        runCommand(*session, [&] { mrp = loadOtherModuleForm(*session, kJobMrpModule, false); });
        return mrp;
    }
    template <class T>
    T* child(const QString& name)
    {
        // A missing child records a non-fatal failure naming it, and null is still returned.
        T* c = mrp ? mrp->findChild<T*>(name) : nullptr;
        EXPECT_TRUE(c) << name.toStdString();
        return c;
    }
    DataSet& gridSet(const QString& grid) { return *child<DBGrid>(grid)->dataSet(); }

    int A = 0, B = 0, C = 0;
    QPointer<QWidget> mrp;
};

} // namespace

// ---------------------------------------------------------------- the job order

TEST_F(JobsTest, ANewJobIsCheckedInOrderBeforeItIsSavedWithItsNumber)
{
    // The order must exist because a job of type 1 names it and the window looks up its customer's
    // name.
    order(u"SO1"_s, {{A, 8}});
    openList(kJobs);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        // The new job takes its date from the pinned clock and defaults to type 1.
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        EXPECT_EQ(e.EditBaseDataSet.value(u"jobType"_s).toInt(), 1);
        struct Case {
            QVariant date;
            int type;
            QString order;
            QString message;
        };
        // Each case sets all three fields, so it trips only its own check. The first case has a
        // valid type and order but no date, so the date is checked before the order. An order of
        // spaces counts as none.
        const Case cases[] = {
            {QVariant(), 1, u"SO1"_s, u"请输入制令日期.."_s},
            {QDate(2026, 4, 10), 1, QString(), u"来源类型为销售计划时必须输入销售合约号.."_s},
            {QDate(2026, 4, 10), 1, u"  "_s, u"来源类型为销售计划时必须输入销售合约号.."_s},
            {QDate(2026, 4, 10), 0, u"SO1"_s, u"来源类型为非计划时不可输入销售合约号.."_s},
        };
        for (const Case& c : cases) {
            e.EditBaseDataSet[u"FDate"_s] = c.date;
            e.EditBaseDataSet[u"jobType"_s] = c.type;
            e.EditBaseDataSet[u"CusOrd"_s] = c.order.isEmpty() ? QVariant() : QVariant(c.order);
            // save returns the refusal shown, or an empty string once the job is stored.
            EXPECT_EQ(save(e), c.message) << c.message.toStdString();
        }
        e.EditBaseDataSet[u"jobType"_s] = 1;
        e.EditBaseDataSet[u"CusOrd"_s] = u"SO1"_s;
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryCusName"_s).toString(), u"甲公司"_s);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = A;
        // A null, zero or negative quantity is refused when the row is posted. The row stays in
        // editing, so the user must give a quantity or delete the row.
        for (const QVariant& bad : {QVariant(), QVariant(0), QVariant(-2)}) {
            e.BaseEditItemDataSet[u"Qty"_s] = bad;
            prompter.clear();
            runCommand(*session, [&] { e.BaseEditItemDataSet.post(); });
            EXPECT_TRUE(e.BaseEditItemDataSet.editing());
            EXPECT_EQ(prompter.lastText(), u"请输入数量或删除空行.."_s);
        }
        e.BaseEditItemDataSet[u"Qty"_s] = 5;
        runCommand(*session, [&] { e.BaseEditItemDataSet.post(); });
        EXPECT_EQ(save(e), QString());
    }));
    Result doc = db.run(u"select docNum, jobType, CusOrd, FDate from Pln_JobMain"_s);
    ASSERT_EQ(doc.rows(), 1);
    // The number is generated on save; with the clock pinned, its prefix is known.
    EXPECT_TRUE(doc.text(0, 0).startsWith(u"JO2604"_s)) << doc.text(0, 0).toStdString();
    EXPECT_EQ(doc.value(0, 1).toInt(), 1);
    EXPECT_EQ(doc.text(0, 2), u"SO1"_s);
    // For stock: no order, and every item.
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        e.EditBaseDataSet[u"jobType"_s] = 0;
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = C;
        e.BaseEditItemDataSet[u"Qty"_s] = 2;
        runCommand(*session, [&] { e.BaseEditItemDataSet.post(); });
        EXPECT_EQ(save(e), QString());
    }));
    // Exactly one job of type 0 has a null order, so the for-stock job stored null rather than an
    // empty text.
    EXPECT_EQ(scalar(u"select count(*) from Pln_JobMain where jobType = 0 and CusOrd is null"_s).toInt(), 1);
}

TEST_F(JobsTest, SubmittingRefusesItemsNotOrderedAndPlanningBeyondTheOrderIsConfirmed)
{
    order(u"SO1"_s, {{A, 8}, {B, 2}});
    // J0's 5 count against the order. JV's 50 do not, as the comment beside it says.
    job(u"J0"_s, 7, u"SO1"_s, {{A, 5}});
    job(u"JV"_s, 9, u"SO1"_s, {{A, 50}}); // void: plans nothing
    const int notOrdered = job(u"J1"_s, 1, u"SO1"_s, {{A, 1}, {C, 1}});
    auto w = window(notOrdered);
    // C is not on SO1, so the action is refused with one message naming C, and the status stays at
    // 1.
    EXPECT_EQ(action(*w, 12, {}), QStringList{u"错误，销售合约SO1中不需要物料C(C01)"_s});
    EXPECT_EQ(status(notOrdered), 1);

    // 5 on the approved job, 1 on the one just refused and 4 on this one: 10 of 8.
    const int beyond = job(u"J2"_s, 1, u"SO1"_s, {{B, 1}, {A, 4}});
    const QString question = u"销售合约SO1上物料A(A01)的数量为8，\n而包括本工作单将有10，确实要继续吗？"_s;
    auto w2 = window(beyond);
    EXPECT_EQ(action(*w2, 12, {Answer::No}), QStringList{question});
    EXPECT_EQ(status(beyond), 1);
    // With Yes to both prompts the question is still asked first, and the status moves from 1 to
    // 2.
    EXPECT_EQ(action(*w2, 12, {Answer::Yes, Answer::Yes}).value(0), question);
    EXPECT_EQ(status(beyond), 2);
    // Asked again on approval, and approved on Yes.
    db.exec(u"update Pln_JobMain set docStatus = 5 where Sid = ?"_s, {beyond});
    auto w3 = window(beyond);
    EXPECT_EQ(action(*w3, 57, {Answer::Yes, Answer::Yes}).value(0), question);
    EXPECT_EQ(status(beyond), 7);

    // A job for stock names no order and is not asked.
    const int stock = job(u"J3"_s, 1, QString(), {{C, 100}});
    auto w4 = window(stock);
    EXPECT_FALSE(action(*w4, 12, {Answer::Yes}).contains(question));
    EXPECT_EQ(status(stock), 2);
}

TEST_F(JobsTest, TheListShowsTheRequirementsOfTheCurrentJob)
{
    const int p = item(u"P"_s, u"产品P"_s);
    const QString bom = bill(p, {{A, u"2"_s, u"0"_s}});
    job(u"J1"_s, 7, QString(), {{p, 3}});
    job(u"J2"_s, 7, QString(), {{p, 1}});
    // Only J1 is queued, so the run stores its two requirements: P at level 0 and A at level 1. J2
    // stays uncomputed.
    queue(u"J1"_s, p, 3, bom);
    run();
    openList(kJobs);
    auto* shown = static_cast<QLabel*>(list->findChild<QLabel*>(u"SnapInfo"_s));
    ASSERT_TRUE(shown);
    struct Case {
        const char* job;
        QString info;
        int requirements;
    };
    // For each job the list's requirement grid follows the current row. The label stays empty for
    // a computed job and shows its text for one never run.
    for (const Case& c : {Case{"J1", QString(), 2}, Case{"J2", u"(未做MRP运算)"_s, 0}}) {
        locate(u"docNum"_s, QString::fromLatin1(c.job));
        auto* requirements = list->findChild<DBGrid*>(u"JobRequirements"_s);
        ASSERT_TRUE(requirements);
        EXPECT_EQ(requirements->dataSet()->recordCount(), c.requirements) << c.job;
        EXPECT_EQ(shown->text(), c.info) << c.job;
    }
    // Restricted to approved jobs not computed in full.
    auto* open = list->BaseCheckBox;
    ASSERT_TRUE(open);
    // With the box checked, J1 (3 of 3 computed) drops out, while J2, approved and with nothing
    // computed, stays.
    open->setChecked(true);
    list->refreshKeepPos();
    EXPECT_FALSE(list->BaseFormDataSet.locate(u"docNum"_s, u"J1"_s));
    EXPECT_TRUE(list->BaseFormDataSet.locate(u"docNum"_s, u"J2"_s));
}

// ---------------------------------------------------------------- the requirement run

TEST_F(JobsTest, TheRunExplodesEveryLevelWithWholeUnitsAndTypesEachRequirement)
{
    // P: 1.5 S (counted in whole units, a bill of its own) and 2 C1; S: 3 R with 10 % wastage
    // and 0.5 C2.  3 P need 4.5 S, rounded up to 5; the 5 S need 5 × 3 × 1.1 = 16.5 R and 2.5
    // C2.  A product without a bill is bought.
    const int p = item(u"P"_s, u"产品P"_s), s = item(u"S"_s, u"半成品S"_s, true), c1 = item(u"C1"_s, u"零件C1"_s), r = item(u"R"_s, u"原料R"_s),
              c2 = item(u"C2"_s, u"零件C2"_s), z = item(u"Z"_s, u"外购Z"_s);
    // S's bill is stored before P's, so P's snapshot already sees S as having a bill and types it
    // as made (1).
    bill(s, {{r, u"3"_s, u"0.1"_s}, {c2, u"0.5"_s, u"0"_s}});
    const QString bom = bill(p, {{s, u"1.5"_s, u"0"_s}, {c1, u"2"_s, u"0"_s}});
    job(u"J1"_s, 7, QString(), {{p, 3}, {z, 4}});
    openMrp();
    ASSERT_TRUE(mrp);
    DataSet& open = gridSet(u"OpenGrid"_s);
    ASSERT_TRUE(open.locate(u"mfSerID"_s, p));
    // The open grid offers P with P's only bill preselected as CurBom.
    EXPECT_EQ(open.value(u"CurBom"_s).toString(), bom);
    child<QAction>(u"QueueAction"_s)->trigger();
    ASSERT_TRUE(open.locate(u"mfSerID"_s, z));
    // Each trigger queues the current row's open quantity. After P and Z nothing is open, and the
    // queue holds P with its bill and Z with none.
    child<QAction>(u"QueueAction"_s)->trigger();
    EXPECT_TRUE(open.isEmpty());
    EXPECT_EQ(scalar(u"select string_agg(mfSerID || ':' || mfBom || ':' || Qty::float8, ',' order by Sid) from Pln_JobToBeMrp"_s).toString(),
              QString::number(p) + u":"_s + bom + u":3,"_s + QString::number(z) + u"::4"_s);

    prompter.clear();
    prompter.answer(Answer::Yes);
    child<QAction>(u"RunAction"_s)->trigger();
    EXPECT_EQ(prompter.texts(), (QStringList{u"确实要进行MRP运算吗？"_s, u"MRP运算完成"_s}));
    // In tree order: P 3 (made), then S 4.5 rounded up to 5 (made). Under S come R = 5 × 3 × 1.1 =
    // 16.5 and C2 = 5 × 0.5 = 2.5. C1 is 3 × 2 = 6, and Z, with no bill, is 4 and bought (0).
    EXPECT_EQ(requirements(u"J1"_s), u"0 P 3 1; 1 S 5 1; 2 R 16.5 0; 2 C2 2.5 0; 1 C1 6 0; 0 Z 4 0"_s);
    // Each queue row becomes one run row, numbered in three digits in queue order, with the queued
    // quantity.
    EXPECT_EQ(scalar(u"select string_agg(Sn || ' ' || Qty::float8, ',' order by Sn) from Pln_JobMrp"_s).toString(), u"001 3,002 4"_s);
    EXPECT_EQ(scalar(u"select count(*) from Pln_JobMrp where MrpDateTime = '2026-04-10 09:00:00'"_s).toInt(), 2);
    EXPECT_EQ(state(), u"0/2/6/0"_s);
    auto* progress = child<QListWidget>(u"Progress"_s);
    EXPECT_EQ(progress->count(), 3);
    // The requirement of S shows what S needs.
    DataSet& result = gridSet(u"ResultGrid"_s);
    ASSERT_TRUE(result.locate(u"ItemMfSerID"_s, s));
    // Selecting S's requirement fills both captions and the child grid with S's two rows, R and
    // C2.
    EXPECT_EQ(child<QLabel>(u"ResultCaption"_s)->text(), u"制令单J1上生产产品P需要5半成品S(自制)"_s);
    EXPECT_EQ(child<QLabel>(u"ChildCaption"_s)->text(), u"5半成品S需要的下级物料"_s);
    DataSet& children = gridSet(u"ChildGrid"_s);
    EXPECT_EQ(children.recordCount(), 2);
    // Nothing left open, nothing more to run.
    EXPECT_EQ(run(), (QStringList{u"确实要进行MRP运算吗？"_s, u"没有待处理的项目.."_s}));
}

TEST_F(JobsTest, EveryCheckOfTheRunStopsBeforeAnythingIsWritten)
{
    const int p = item(u"P"_s, u"产品P"_s);
    const QString bom = bill(p, {{A, u"1"_s, u"0"_s}});
    job(u"J1"_s, 7, QString(), {{p, 100}});
    // 60 computed, 30 queued: 10 open, queued as 10.
    queue(u"J1"_s, p, 60, bom);
    // The first run computes 60 of the 100. Then 30 more are queued, and queueJobItem adds the
    // rest: 100 − 60 − 30 = 10. A second call finds nothing open and returns false.
    run();
    queue(u"J1"_s, p, 30, bom);
    runCommand(*session, [&] { EXPECT_TRUE(queueJobItem(*session, u"J1"_s, p)); });
    EXPECT_EQ(scalar(u"select Qty::float8 from Pln_JobToBeMrp order by Sid desc limit 1"_s).toDouble(), 10);
    runCommand(*session, [&] { EXPECT_FALSE(queueJobItem(*session, u"J1"_s, p)); });
    // last is the row of 10 that the cases change, and first is the row of 30.
    const int last = scalar(u"select max(Sid) from Pln_JobToBeMrp"_s).toInt();
    const int first = scalar(u"select min(Sid) from Pln_JobToBeMrp"_s).toInt();

    struct Case {
        const char* what;
        QString setBom;
        double setQty;
        QString refusal;
        int offending;
    };
    // Each case rewrites the same row before running, so the cases do not add up. The bill checks
    // point at the changed row. The quantity check adds 30 + 50 = 80 queued to 60 computed, giving
    // 140 over 100, and reports the first queue row of the item.
    const Case cases[] = {
        {"no bill chosen", QString(), 10, u"产品P(P)是有BOM的物品，请选择版本"_s, last},
        {"no such bill", u"BM-X"_s, 10, u"产品P(P)的选择的BOM不正确或已经不存在.."_s, last},
        {"more than the job", bom, 50, u"错误！产品P(P)待运算数(80)加已运算数(60)大于制令数(100)"_s, first},
    };
    for (const Case& c : cases) {
        runCommand(*session, [&] { changeQueueRow(*session, last, c.setQty, c.setBom); });
        const QString before = state();
        prompter.clear();
        prompter.answer(Answer::Yes);
        int offending = 0;
        runCommand(*session, [&] { RunJobMrp(*session, {}, &offending); });
        EXPECT_EQ(prompter.lastText(), c.refusal) << c.what;
        EXPECT_EQ(offending, c.offending) << c.what;
        // The counts are unchanged and no transaction is left open, so every check ran before any
        // write.
        EXPECT_EQ(state(), before) << c.what;
        EXPECT_FALSE(db.inTransaction());
    }
    // A queue quantity must be a quantity; No runs nothing.
    for (const QVariant& bad : {QVariant(), QVariant(0), QVariant(-1)}) {
        prompter.clear();
        runCommand(*session, [&] { changeQueueRow(*session, last, bad, bom); });
        EXPECT_EQ(prompter.lastText(), u"请输入有效待运算数量"_s);
    }
    runCommand(*session, [&] { changeQueueRow(*session, last, 10, bom); });
    const QString before = state();
    prompter.clear();
    // Answering No to the confirmation stops the run with nothing changed.
    prompter.answer(Answer::No);
    runCommand(*session, [&] { RunJobMrp(*session); });
    EXPECT_EQ(state(), before);
    EXPECT_EQ(run().value(1), u"MRP运算完成"_s);
    // 60 earlier plus 30 and 10 now make exactly the 100 on the job.
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Pln_JobMrp"_s).toDouble(), 100);
}

TEST_F(JobsTest, TwoBillsGiveTwoRunRowsAndAnItemBoughtAndMadeIsReported)
{
    // K is bought under P's bill, stored before K had a bill of its own; as a product, K is made.
    const int p = item(u"P"_s, u"产品P"_s), k = item(u"K"_s, u"部件K"_s);
    // a0 is stored before K has a bill, so K under P is bought. K's own bill kb, queued as a
    // product, makes it, and K therefore appears with two sources on J1. The two bills of P keep
    // separate run rows in queue order.
    const QString a0 = bill(p, {{k, u"1"_s, u"0"_s}});
    const QString b0 = bill(p, {{A, u"2"_s, u"0"_s}}, u"B0"_s);
    const QString kb = bill(k, {{B, u"1"_s, u"0"_s}});
    job(u"J1"_s, 7, QString(), {{p, 5}, {k, 1}});
    queue(u"J1"_s, p, 2, a0);
    queue(u"J1"_s, p, 3, b0);
    queue(u"J1"_s, k, 1, kb);
    const QStringList texts = run();
    EXPECT_EQ(texts.value(1), u"请注意，在刚刚运算的制令单J1上，所需物料K(部件K)有两种不同的来源\n请检查制令物品所引用的BOM版本是否正确"_s);
    EXPECT_EQ(texts.value(2), u"MRP运算完成"_s);
    EXPECT_EQ(scalar(u"select string_agg(mfBom || ':' || Qty::float8, ',' order by Sn) from Pln_JobMrp"_s).toString(),
              a0 + u":2,"_s + b0 + u":3,"_s + kb + u":1"_s);
}

TEST_F(JobsTest, ACancelledRunLeavesTheQueueAndTheStoredListAsTheyWere)
{
    const int p = item(u"P"_s, u"产品P"_s);
    const QString bom = bill(p, {{A, u"1"_s, u"0"_s}});
    job(u"J1"_s, 7, QString(), {{p, 10}});
    queue(u"J1"_s, p, 4, bom);
    run();
    queue(u"J1"_s, p, 6, bom);
    const QString before = state();
    // Another client keeps the stored list busy: the run waits, and the user cancels it.
    Client other = newClient();
    // The other client holds an exclusive lock on the run table inside an open transaction, so the
    // run's write has to wait.
    other.db->exec(u"begin"_s);
    other.db->exec(u"lock table Pln_JobMrp in exclusive mode"_s);
    // After 100 ms of waiting the waiter shows the wait text; the prompter cancels the statement
    // 300 ms in. The waiter is reset before the lock goes, so later runs do not use this prompter
    // hook.
    db.waitGraceMs = 100;
    db.waiter = [&](RunningStatement& st) { prompter.waitForStatement(u"正在执行，请稍候..."_s, st); };
    prompter.cancelStatementAfter(300);
    const QStringList texts = run();
    db.waiter = nullptr;
    other.db->exec(u"rollback"_s);
    EXPECT_EQ(texts.value(texts.size() - 1), u"正在执行，请稍候..."_s);
    // Cancelling rolls back the whole run: no transaction is left, and the queue of 6 and the
    // earlier run row of 4 with its two results are as before.
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(state(), before);
    // Run again, it stores what it did not before.
    EXPECT_EQ(run().value(1), u"MRP运算完成"_s);
    // Two run rows (4 and 6), each with P and A, make four results, and the queue is empty.
    EXPECT_EQ(state(), u"0/2/4/0"_s);
}

TEST_F(JobsTest, OfTwoClientsRunningAtOnceOneRunsAndTheOtherIsToldWhoHasTheLock)
{
    const int p = item(u"P"_s, u"产品P"_s);
    const QString bom = bill(p, {{A, u"1"_s, u"0"_s}});
    job(u"J1"_s, 7, QString(), {{p, 10}});
    queue(u"J1"_s, p, 10, bom);
    std::vector<Client> clients;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(newClient());
        clients.back().session->SysLogGrpCode = u"Admins"_s;
        clients.back().session->SysLogUserCode = u"u"_s + QString::number(i + 1);
        // Each client gets its own user code, so the refusal can name the one holding the lock.
        clients.back().db->waitGraceMs = 600000;
    }
    // Each thread counts itself in and spins until both have, so the two runs start together. Each
    // writes only its own texts[i].
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    std::vector<QStringList> texts(2);
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            texts[i] = run(*clients[i].session, *clients[i].prompter);
        });
    for (auto& t : threads)
        t.join();
    // One run completes. The other gets a single text, the busy message naming the other user, so
    // it was turned away before its confirmation.
    int ran = 0, refused = 0;
    for (const QStringList& t : texts) {
        ran += t.contains(u"MRP运算完成"_s) ? 1 : 0;
        refused += t.size() == 1 && t[0].startsWith(u"系统繁忙，此刻用户u"_s) && t[0].endsWith(u"你的操作被中止，请稍候再试"_s) ? 1 : 0;
    }
    EXPECT_EQ(ran, 1) << texts[0].join(u"|"_s).toStdString() << " / " << texts[1].join(u"|"_s).toStdString();
    EXPECT_EQ(refused, 1);
    // Only one run was stored: one run row with P and A.
    EXPECT_EQ(state(), u"0/1/2/0"_s);
    // A finished run keeps its lock, so it is released for both sessions to clear it whichever
    // holds it.
    for (Client& c : clients)
        releaseJobMrpLock(*c.session);
}

TEST_F(JobsTest, UndoingARunRowOpensItsQuantityAgainAndTheWindowKeepsTheLockUntilItCloses)
{
    const int p = item(u"P"_s, u"产品P"_s);
    const QString bom = bill(p, {{A, u"1"_s, u"0"_s}});
    job(u"J1"_s, 7, QString(), {{p, 10}});
    queue(u"J1"_s, p, 10, bom);
    run();
    // The lock left by run() is released before the window opens.
    releaseJobMrpLock(*session);
    openMrp();
    ASSERT_TRUE(mrp);
    prompter.clear();
    child<QAction>(u"UndoAction"_s)->trigger();
    // Undo refuses until the done rows are shown by run time.
    EXPECT_EQ(prompter.lastText(), u"请先选中按运算时间检视.."_s);
    child<QCheckBox>(u"ByRunTime"_s)->setChecked(true);
    EXPECT_EQ(gridSet(u"DoneGrid"_s).recordCount(), 1);
    child<QAction>(u"UndoAction"_s)->trigger();
    // Undoing the single run row removes it and its results, and P's 10 become open again in the
    // open grid.
    EXPECT_EQ(state(), u"0/0/0/0"_s);
    DataSet& open = gridSet(u"OpenGrid"_s);
    ASSERT_TRUE(open.locate(u"mfSerID"_s, p));
    EXPECT_EQ(open.value(u"OpenQty"_s).toDouble(), 10);
    // Another client is kept out of the queue while the window is open, and let in after.
    Client other = newClient();
    other.session->SysLogGrpCode = u"Admins"_s;
    // The open window holds the lock, so another client's queueing is refused with the busy
    // message and nothing is queued. Once the window closes, the same call queues all 10.
    runCommand(*other.session, [&] { queueJobItem(*other.session, u"J1"_s, p); });
    EXPECT_TRUE(other.prompter->lastText().startsWith(u"系统繁忙"_s));
    EXPECT_EQ(state(), u"0/0/0/0"_s);
    mrp->close();
    runCommand(*other.session, [&] { EXPECT_TRUE(queueJobItem(*other.session, u"J1"_s, p)); });
    EXPECT_EQ(state(), u"1/0/0/10"_s);
}

TEST_F(JobsTest, ChangingTheQueueNeedsTheChangeRight)
{
    job(u"J1"_s, 7, QString(), {{A, 10}});
    // Module 400152 is the one whose change right queueJobItem checks here; the right is removed
    // from 'Admins' only.
    db.exec(u"update sys_Authorize set Chg = false where UserGrp = 'Admins' and ModCode = 400152"_s);
    prompter.clear();
    runCommand(*session, [&] { queueJobItem(*session, u"J1"_s, A); });
    EXPECT_EQ(prompter.lastText(), u"错误，你无此模块的修改权限"_s);
    EXPECT_EQ(state(), u"0/0/0/0"_s);
    // No lock row is left behind, so the right is checked before any lock is taken.
    EXPECT_EQ(scalar(u"select count(*) from Sys_ModLocks"_s).toInt(), 0);
}

// ---------------------------------------------------------------- the planning queries

TEST_F(JobsTest, ThePlanningQueriesShowPerJobWhatIsToBeBoughtAndMadeAgainstItsDocumentsAndTheStock)
{
    // P: 1.5 S (whole units) and 2 C1; S: 3 R (10 % wastage) and 0.5 C2; Z has no bill.
    //   J1 (order SO1 of 甲公司, 10 April): 3 P and 4 Z → make P 3, S 5; buy R 16.5, C2 2.5, C1 6, Z 4
    //   J2 (for stock, 20 April): 2 P → make P 2, S 3; buy R 9.9, C2 1.5, C1 4
    //   J3: computed, then made void: not shown.
    const int p = item(u"P"_s, u"产品P"_s), s = item(u"S"_s, u"半成品S"_s, true), c1 = item(u"C1"_s, u"零件C1"_s), r = item(u"R"_s, u"原料R"_s),
              c2 = item(u"C2"_s, u"零件C2"_s), z = item(u"Z"_s, u"外购Z"_s);
    bill(s, {{r, u"3"_s, u"0.1"_s}, {c2, u"0.5"_s, u"0"_s}});
    const QString bom = bill(p, {{s, u"1.5"_s, u"0"_s}, {c1, u"2"_s, u"0"_s}});
    order(u"SO1"_s, {{p, 3}, {z, 4}});
    job(u"J1"_s, 7, u"SO1"_s, {{p, 3}, {z, 4}});
    const int j2 = job(u"J2"_s, 7, QString(), {{p, 2}});
    db.exec(u"update Pln_JobMain set FDate = '2026-04-20' where Sid = ?"_s, {j2});
    const int j3 = job(u"J3"_s, 7, QString(), {{z, 1}});
    queue(u"J1"_s, p, 3, bom);
    queue(u"J1"_s, z, 4, QString());
    queue(u"J2"_s, p, 2, bom);
    queue(u"J3"_s, z, 1, QString());
    // All four queue rows run together; J3 is voided only afterwards, so its stored requirement of
    // Z exists but must not show.
    run();
    db.exec(u"update Pln_JobMain set docStatus = 9 where Sid = ?"_s, {j3});
    // 10 R in stock at L1, 2 more on an adjustment not yet approved.
    db.exec(u"insert into Mf_Loc(LocCode, CDesc) values ('L1', '一号仓')"_s);
    // Only the adjustment with status 7 counts as stock: R shows 10, not 12.
    for (const auto& [num, status, qty] : {std::tuple{u"AJ1"_s, 7, 10}, std::tuple{u"AJ2"_s, 1, 2}}) {
        const int adj = scalar(u"insert into Inv_AdjMain(FDate, locCode, docNum, docStatus) values ('2026-04-05', 'L1', ?, ?) returning Sid"_s,
                               {num, status})
                            .toInt();
        db.exec(u"insert into Inv_AdjItem(Mid, Sn, mfSerID, Qty) values (?, 1, ?, ?)"_s, {adj, r, qty});
    }

    // Runs the list's conditions, refreshes, and returns each row as the given fields joined by
    // spaces. Job and code are printed as text, other fields as numbers, so 16.500 prints 16.5 and
    // a null prints 0.
    auto lines = [&](const QStringList& fields) {
        runCommand(*session, [&] { list->runConditions(false); });
        list->refreshKeepPos();
        QStringList out;
        DataSet& d = list->BaseFormDataSet;
        for (d.first(); !d.eof(); d.next()) {
            QStringList row;
            for (const QString& f : fields)
                row << (f == u"PlnJob"_s || f == u"SerCode"_s ? d.value(f).toString() : QString::number(d.value(f).toDouble()));
            out << row.join(u" "_s);
        }
        return out;
    };
    const QStringList buy{u"PlnJob"_s, u"SerCode"_s, u"PlnQty"_s, u"PurQty"_s, u"CpmQty"_s, u"UnAppQty"_s, u"ReqQty"_s, u"StockQty"_s, u"diffQty"_s};
    openList(400430);
    // Rows run by job then code. diffQty here equals the planned quantity: the 10 R in stock are
    // shown but not subtracted, as R's 16.5 and 9.9 show.
    EXPECT_EQ(lines(buy), (QStringList{u"J1 C1 6 0 0 0 0 0 6"_s, u"J1 C2 2.5 0 0 0 0 0 2.5"_s, u"J1 R 16.5 0 0 0 0 10 16.5"_s,
                                       u"J1 Z 4 0 0 0 0 0 4"_s, u"J2 C1 4 0 0 0 0 0 4"_s, u"J2 C2 1.5 0 0 0 0 0 1.5"_s,
                                       u"J2 R 9.9 0 0 0 0 10 9.9"_s}));
    // The customer, and the job date.
    list->BaseCodeComboBox->setCurrentIndex(list->BaseCodeComboBox->findText(u"C01"_s, Qt::MatchStartsWith));
    // Only J1 names an order of C01, so only its rows remain.
    EXPECT_EQ(lines({u"PlnJob"_s, u"SerCode"_s}), (QStringList{u"J1 C1"_s, u"J1 C2"_s, u"J1 R"_s, u"J1 Z"_s}));
    list->BaseCodeComboBox->setCurrentIndex(0);
    list->BaseRadioByDate->setChecked(true);
    list->BaseDateTimePicker1->setDate(QDate(2026, 4, 15));
    list->BaseDateTimePicker2->setDate(QDate(2026, 4, 30));
    // Only J2, dated 20 April, falls between 15 and 30 April.
    EXPECT_EQ(lines({u"PlnJob"_s, u"SerCode"_s}), (QStringList{u"J2 C1"_s, u"J2 C2"_s, u"J2 R"_s}));
    list->BaseRadioAll->setChecked(true);
    // Where R of J1 comes from.
    lines({});
    ASSERT_TRUE(list->BaseFormDataSet.locate(QStringList{u"PlnJob"_s, u"SerCode"_s}, {u"J1"_s, u"R"_s}));
    QStringList sources;
    int grids = 0;
    prompter.answerModal([&](QObject* o) {
        auto* v = static_cast<TViewBaseForm*>(o);
        v->FormShow();
        EXPECT_EQ(v->windowTitle(), u"查看备料计划明细"_s);
        grids = v->gridCount();
        EXPECT_TRUE(v->gridSet(0).isEmpty());
        for (DataSet* d = &v->gridSet(grids - 1); !d->eof(); d->next())
            sources << d->value(u"ProdCode"_s).toString() + u" "_s + d->value(u"BomLevel"_s).toString() + u" "_s
                           + QString::number(d->value(u"Qty"_s).toDouble());
        return int(QDialog::Accepted);
    });
    list->findChild<QAction*>(u"DetailAction"_s)->trigger();
    EXPECT_EQ(grids, 3);
    // The detail has three grids, the first empty. The last traces J1's R to product P at level 2,
    // for 16.5.
    EXPECT_EQ(sources, QStringList{u"P 2 16.5"_s});
    list->close();
    list = nullptr;

    const QStringList make{u"PlnJob"_s, u"SerCode"_s, u"PlnQty"_s, u"SbQty"_s, u"unAppSbQty"_s, u"SchQty"_s, u"StockQty"_s, u"diffQty"_s};
    openList(400435);
    // Made items: P at level 0 and S at level 1 per job, each with nothing yet scheduled.
    EXPECT_EQ(lines(make), (QStringList{u"J1 P 3 0 0 0 0 3"_s, u"J1 S 5 0 0 0 0 5"_s, u"J2 P 2 0 0 0 0 2"_s, u"J2 S 3 0 0 0 0 3"_s}));
    list->close();
    list = nullptr;

    // The documents a purchase or a schedule will be: rows added to the views are netted
    // without a change to the queries.  For J1: R ordered 10 (and 2 pending), 1 supplied by the
    // customer, 5 requested; an order for A, which the run does not need, shows beside; void
    // rows count nothing.  S scheduled 2 approved and 1 pending, 1 void.
    db.exec(u"create table Test_PlanDocs(Kind varchar(3), PlnJob varchar(30), mfSerID integer, docNum varchar(50), FDate date, "
            "docStatus smallint, PartnerCode citext, LocCode citext, Qty numeric)"_s);
    db.exec(u"insert into Test_PlanDocs values ('Pur', 'J1', ?, 'PO1', '2026-04-11', 7, 'C01', null, 10), "
            "('Pur', 'J1', ?, 'PO2', '2026-04-12', 2, 'C01', null, 2), ('Pur', 'J1', ?, 'PO3', '2026-04-12', 9, 'C01', null, 50), "
            "('Cpm', 'J1', ?, 'CP1', '2026-04-12', 7, 'C01', null, 1), ('Req', 'J1', ?, 'RQ1', '2026-04-11', 7, null, 'L1', 5), "
            "('Pur', 'J1', ?, 'PO4', '2026-04-12', 7, 'C01', null, 3)"_s,
            {r, r, r, r, r, A});
    db.exec(u"insert into Test_PlanDocs values ('Sch', 'J1', ?, 'SC1', '2026-04-12', 7, null, 'L1', 2), "
            "('Sch', 'J1', ?, 'SC2', '2026-04-13', 1, null, 'L1', 1), ('Sch', 'J1', ?, 'SC3', '2026-04-13', 9, null, 'L1', 4)"_s,
            {s, s, s});
    db.exec(u"create or replace view Pln_v_JobPurDocs as select Kind, PlnJob, mfSerID, docNum, FDate, docStatus, PartnerCode, LocCode, "
            "(case when docStatus in (7, 8) then Qty end)::numeric(18,6) as appQty, (case when docStatus < 7 then Qty end)::numeric(18,6) as unAppQty "
            "from Test_PlanDocs where Kind in ('Pur', 'Cpm', 'Req') and docStatus < 9"_s);
    db.exec(u"create or replace view Pln_v_Sch as select docNum::varchar(30), PlnJob, mfSerID, Qty::numeric(18,6), FDate, docStatus, LocCode "
            "from Test_PlanDocs where Kind = 'Sch'"_s);
    openList(400430);
    list->BaseCheckBox->setChecked(true);
    // Only what is still open: A, ordered beyond any need, is not.
    EXPECT_EQ(lines(buy), (QStringList{u"J1 C1 6 0 0 0 0 0 6"_s, u"J1 C2 2.5 0 0 0 0 0 2.5"_s, u"J1 R 16.5 10 1 2 5 10 5.5"_s,
                                       u"J1 Z 4 0 0 0 0 0 4"_s, u"J2 C1 4 0 0 0 0 0 4"_s, u"J2 C2 1.5 0 0 0 0 0 1.5"_s,
                                       u"J2 R 9.9 0 0 0 0 10 9.9"_s}));
    ASSERT_TRUE(list->BaseFormDataSet.locate(QStringList{u"PlnJob"_s, u"SerCode"_s}, {u"J1"_s, u"R"_s}));
    QStringList docs, requests;
    // A null prints empty rather than 0, so the docs show whether a quantity is approved or
    // pending.
    auto number = [](const QVariant& v) { return v.isNull() ? QString() : QString::number(v.toDouble()); };
    prompter.answerModal([&](QObject* o) {
        auto* v = static_cast<TViewBaseForm*>(o);
        v->FormShow();
        for (DataSet* d = &v->gridSet(0); !d->eof(); d->next())
            docs << QStringList{d->value(u"DocType"_s).toString(), d->value(u"docNum"_s).toString(), d->value(u"Partner"_s).toString(),
                                number(d->value(u"appQty"_s)), number(d->value(u"unAppQty"_s))}
                        .join(u" "_s);
        for (DataSet* d = &v->gridSet(1); !d->eof(); d->next())
            requests << d->value(u"docNum"_s).toString() + u" "_s + d->value(u"Partner"_s).toString() + u" "_s + d->value(u"StatusName"_s).toString();
        return int(QDialog::Accepted);
    });
    list->findChild<QAction*>(u"DetailAction"_s)->trigger();
    // PO1 and CP1 carry only approved quantities and PO2 only a pending one; void PO3 and PO4 for
    // A are not listed for R.
    EXPECT_EQ(docs, (QStringList{u"采购定单 PO1 甲公司 10 "_s, u"客供计划单 CP1 甲公司 1 "_s, u"采购定单 PO2 甲公司  2"_s}));
    EXPECT_EQ(requests, QStringList{u"RQ1 一号仓 已批准"_s});
    list->BaseCheckBox->setChecked(false);
    // Unchecked, the list also shows A, ordered for J1 by PO4 though the run never needed it.
    EXPECT_TRUE(lines({u"PlnJob"_s, u"SerCode"_s}).contains(u"J1 A01"_s));
    list->close();
    list = nullptr;
    openList(400435);
    // S's scheduled quantity is 2 approved plus 1 pending = 3, with void SC3 left out, so 5 − 3 =
    // 2 remains.
    EXPECT_EQ(lines(make), (QStringList{u"J1 P 3 0 0 0 0 3"_s, u"J1 S 5 0 0 3 0 2"_s, u"J2 P 2 0 0 0 0 2"_s, u"J2 S 3 0 0 0 0 3"_s}));
}
