// The bill-of-materials windows: every check of a save in its order, the version proposed for
// a product, the component and process rows, the hierarchy stored from the list, and the
// workflow that needs it and voids the versions an approved one replaces.
#include "MasterDataFixture.h"
#include "core/Services.h"
#include "engine/Bom.h"
#include "forms/ViewBaseForm.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>

using namespace kv;

namespace {

// The module code that openList uses for the bill list, and that openBill passes to openDocument
// to reopen a saved bill.
constexpr int kBom = 200250;

// Each test starts from the master data of MasterDataTest, plus a fixed clock, RMB as the fixed
// currency, a vendor and four items. The helpers drive the edit window through modal answers that
// are registered on prompter before the window opens.
class MfBomTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The session clock is pinned to 2026-04-10 09:00 and its cached value is dropped. Save
        // times, the start-date question and the snapshot times set later are all measured against
        // that instant.
        db.exec(u"set korvane.fake_now = '2026-04-10 09:00:00'"_s);
        session->clock.invalidate();
        // on conflict do nothing keeps an existing RMB row as it is. FixedCur then makes RMB the
        // process currency that a new bill shows by default.
        db.exec(u"insert into Mf_Cur(CurCode, CDesc) values ('RMB', '人民币') on conflict do nothing"_s);
        session->settings.FixedCur = u"RMB"_s;
        // V1 is flagged as a vendor, so it can serve as the default vendor of C01.
        db.exec(u"insert into Mf_Unit(UnitCode, CDesc, IsVen) values ('V1', '一号供应商', true)"_s);
        // product has type 0, and part and other have type 2. The by-product is inserted directly
        // because item() has no IsByProduct argument.
        product = item(u"P01"_s, 0);
        part = item(u"C01"_s, 2, u"V1"_s);
        other = item(u"C02"_s, 2);
        byProduct = scalar(u"insert into Mf_ItemMast(SerCode, CDesc, Type, IsByProduct) values ('BP', '边角料', 2, true) returning Sid"_s).toInt();
    }
    // Inserts an item with EngUomRate 1 and weight 0.002 and returns its Sid. An empty vendor is
    // bound as a null QVariant, so DefaultVenCode stays null rather than holding an empty code.
    int item(const QString& code, int type, const QString& vendor = {})
    {
        return scalar(u"insert into Mf_ItemMast(SerCode, CDesc, Type, EngUomRate, Wt, DefaultVenCode) values (?, ?, ?, 1, 0.002, ?) returning Sid"_s,
                      {code, QString(u"名"_s + code), type, vendor.isEmpty() ? QVariant() : QVariant(vendor)})
            .toInt();
    }
    // A complete new bill in the window: product, start date and one component row.
    void fill(TEditBaseForm& e, const QString& version = u"A"_s, int minor = 0)
    {
        DataSet& d = e.EditBaseDataSet;
        d[u"mfSerID"_s] = product;
        d[u"MainVersion"_s] = version;
        d[u"Version"_s] = minor;
        d[u"ExeDate"_s] = QDateTime(QDate(2026, 5, 1), QTime());
        // The component row is posted without a Vendor, which leaves the window to fill it from
        // C01's default vendor.
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = part;
        e.BaseEditItemDataSet[u"Qty"_s] = 2;
        e.BaseEditItemDataSet.post();
    }
    // The process rows live in the data set behind the grid named ProcGrid, not in a field of
    // EditBaseDataSet.
    DataSet& procRows(TEditBaseForm& e) { return *e.findChild<DBGrid*>(u"ProcGrid"_s)->dataSet(); }
    void click(TEditBaseForm& e, const QString& button) { e.findChild<QPushButton*>(button)->click(); }
    // Saves a valid bill through a new edit window and returns the highest Sid in Mf_BomMain,
    // which is the bill just saved.
    int newBill(const QString& version = u"A"_s, int minor = 0)
    {
        openList(kBom);
        EXPECT_TRUE(openEdit({}, {}, [&](TEditBaseForm& e) {
            fill(e, version, minor);
            EXPECT_EQ(save(e), QString());
        }));
        return scalar(u"select max(Sid) from Mf_BomMain"_s).toInt();
    }
    // Selects the workflow row with the given ActCode and runs it like a double-click inside
    // runCommand. If that code is not offered, the ASSERT returns from act at once and the test is
    // marked failed.
    void act(TEditBaseForm& e, int code)
    {
        ASSERT_TRUE(e.DocActionDataSet.locate(u"ActCode"_s, code)) << code;
        runCommand(*session, [&] { e.DocActionGridDblClick(); });
    }
    // The answer is registered first because openDocument shows the edit window modally. drive is
    // copied into the callback, works the open window, and the window is then accepted.
    void openBill(int sid, const std::function<void(TEditBaseForm&)>& drive)
    {
        prompter.answerModal([drive](QObject* o) {
            drive(*static_cast<TEditBaseForm*>(o));
            return int(QDialog::Accepted);
        });
        runCommand(*session, [&] { openDocument(*session, kBom, sid, false); });
    }
    // Sids of the items made in SetUp, all zero until it runs.
    int product = 0, part = 0, other = 0, byProduct = 0;
};

} // namespace

// Each case spoils one field of an otherwise valid bill, so the expected message is that of the
// check the field fails. The cases are listed in the order the save makes its checks.
TEST_F(MfBomTest, EveryCheckOfASaveInItsOrderThenTheSaveWithItsNumberAndProcessRows)
{
    openList(kBom);
    struct Case {
        const char* name;
        std::function<void(DataSet&)> change;
        QString message;
    } cases[] = {
        {"no product", [](DataSet& d) { d[u"mfSerID"_s].clear(); }, u"产品编码不可以空置.."_s},
        {"a by-product without rate", [&](DataSet& d) { d[u"ByProdMfSerID"_s] = byProduct; }, u"请输入副产品率.."_s},
        {"a rate without by-product", [](DataSet& d) { d[u"ByProdRate"_s] = 0.1; }, u"请选择副产品.."_s},
        {"a rate of zero", [&](DataSet& d) { d[u"ByProdMfSerID"_s] = byProduct; d[u"ByProdRate"_s] = 0; }, u"副产品率必需大于零.."_s},
        {"no main version", [](DataSet& d) { d[u"MainVersion"_s] = u" "_s; }, u"主版本号不可以为空.."_s},
        {"a small letter", [](DataSet& d) { d[u"MainVersion"_s] = u"a"_s; }, u"主版本号必需是A到Z之间的一位字母.."_s},
        {"two letters", [](DataSet& d) { d[u"MainVersion"_s] = u"AB"_s; }, u"主版本号必需是A到Z之间的一位字母.."_s},
        {"a digit", [](DataSet& d) { d[u"MainVersion"_s] = u"1"_s; }, u"主版本号必需是A到Z之间的一位字母.."_s},
        {"no minor version", [](DataSet& d) { d[u"Version"_s].clear(); }, u"次版本号不可以为空.."_s},
        {"minor version 10", [](DataSet& d) { d[u"Version"_s] = 10; }, u"次版本号必需在0到9之间.."_s},
        {"minor version -1", [](DataSet& d) { d[u"Version"_s] = -1; }, u"次版本号必需在0到9之间.."_s},
        {"no start date", [](DataSet& d) { d[u"ExeDate"_s].clear(); }, u"请输入文件开始执行日期.."_s},
        {"no process currency", [](DataSet& d) { d[u"ProcCurCode"_s].clear(); }, u"请选择工序工价币种.."_s},
    };
    // The currency is read before fill runs, so the RMB seen here can only come from FixedCur.
    EXPECT_TRUE(openEdit({}, {}, [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet[u"ProcCurCode"_s].asString(), u"RMB"_s);
        fill(e);
        // The component's default vendor fills its empty vendor; another stays.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Vendor"_s].asString(), u"V1"_s);
        EXPECT_EQ(e.BaseEditItemDataSet[u"calTotEngWt"_s].asFloat(), 4);
        DataSet& p = procRows(e);
        // ProcNew appends a process row, so every refused save below also carries one posted
        // process row.
        click(e, u"ProcNew"_s);
        p[u"ProCode"_s] = u"P10"_s;
        p[u"CDesc"_s] = u"装配"_s;
        p[u"PTime"_s] = 30;
        p[u"StdRate"_s] = 1.5;
        p.post();
        for (const Case& c : cases) {
            DataSet& d = e.EditBaseDataSet;
            // The seven fields that any case touches are captured before the change and written
            // back afterwards, so each case starts again from a valid bill.
            const QVariantList before{d[u"mfSerID"_s].value(),    d[u"ByProdMfSerID"_s].value(), d[u"ByProdRate"_s].value(),
                                      d[u"MainVersion"_s].value(), d[u"Version"_s].value(),       d[u"ExeDate"_s].value(),
                                      d[u"ProcCurCode"_s].value()};
            c.change(d);
            EXPECT_EQ(save(e), c.message) << c.name;
            // A refused save leaves the window editing and no transaction open, so a later save
            // starts clean.
            EXPECT_TRUE(e.IsEditing) << c.name;
            EXPECT_FALSE(db.inTransaction()) << c.name;
            int i = 0;
            for (const char* f : {"mfSerID", "ByProdMfSerID", "ByProdRate", "MainVersion", "Version", "ExeDate", "ProcCurCode"})
                d[QLatin1String(f)] = before[i++];
        }
        // None of the thirteen refused saves wrote a bill.
        EXPECT_EQ(count(u"Mf_BomMain"_s), 0);
        EXPECT_EQ(save(e), QString());
    }));
    Result doc = db.run(u"select Sid, docNum, docStatus from Mf_BomMain"_s);
    ASSERT_EQ(doc.rows(), 1);
    // The expected number carries the product code P01 followed by 001.
    EXPECT_EQ(doc.text(0, 1), u"BMP01001"_s);
    // The process row is stored under the bill's Sid with Sn 1.
    EXPECT_EQ(scalar(u"select string_agg(Mid || ':' || Sn || ':' || ProCode, ',') from Mf_BomProc"_s).toString(), doc.text(0, 0) + u":1:P10"_s);
    // The vendor filled from C01's default is the one stored in MF_BomItem.
    EXPECT_EQ(scalar(u"select Vendor::text from MF_BomItem"_s).toString(), u"V1"_s);

    // The same version of the product again: refused; the product proposes the next one.
    EXPECT_TRUE(openEdit({}, {}, [&](TEditBaseForm& e) {
        fill(e);
        // P01 already has A0, so the duplicate check refuses the same version again.
        EXPECT_EQ(save(e), u"此物品已经有版本为'A0'的文件，不可以重复.."_s);
        // Chosen afresh: the highest version of the product, one on.
        e.EditBaseDataSet[u"mfSerID"_s].clear();
        // Clearing the field and then refreshing the binder empties the control, so choosing the
        // product again goes through the same handling as a first choice.
        e.binder()->refresh();
        prompter.clear();
        choose(e, u"mfSerID"_s, QString::number(product));
        // Choosing a product that already has a bill gives exactly one notice. The version
        // proposed is A1, the stored A0 with the minor number one higher.
        EXPECT_EQ(prompter.texts(), QStringList{u"请注意：数据库内已经有的BOM，可以复制成为新的版本.."_s});
        EXPECT_EQ(e.EditBaseDataSet[u"MainVersion"_s].asString(), u"A"_s);
        EXPECT_EQ(e.EditBaseDataSet[u"Version"_s].asInt(), 1);
        EXPECT_EQ(save(e), QString());
    }));
    // Only the bill saved with the proposed A1 has Version 1.
    EXPECT_EQ(count(u"Mf_BomMain"_s, u"Version = 1"_s), 1);
}

TEST_F(MfBomTest, ComponentAndProcessRowsAreCheckedAndNumbered)
{
    openList(kBom);
    EXPECT_TRUE(openEdit({}, {}, [&](TEditBaseForm& e) {
        fill(e);
        DataSet& it = e.BaseEditItemDataSet;
        it.append();
        it[u"mfSerID"_s] = other;
        // Qty null, 0 and -1 are each refused when the row is posted, all with the same message.
        for (const QVariant& qty : {QVariant(), QVariant(0), QVariant(-1)}) {
            it[u"Qty"_s] = qty;
            prompter.clear();
            runCommand(*session, [&] { it.post(); });
            EXPECT_EQ(prompter.lastText(), u"请输入正确的物料用量或删除空行.."_s) << qty.toString().toStdString();
        }
        // The unfinished component row is dropped, so the save below sees only the valid row from
        // fill.
        it.cancel();
        DataSet& p = procRows(e);
        struct Case {
            const char* name;
            QVariant code, desc, time, rate;
            QString message;
        } cases[] = {
            {"no code", {}, u"装配"_s, 1, 0, u"请输入工序代码或删除空行.."_s},
            {"no name", u"P1"_s, u" "_s, 1, 0, u"请输入工序名称或删除空行.."_s},
            {"no time", u"P1"_s, u"装配"_s, 0, 0, u"请输入正确的工序时间或删除空行.."_s},
            {"a negative price", u"P1"_s, u"装配"_s, 1, -0.5, u"工价不可小于零.."_s},
        };
        // Each case breaks one field of a new process row. The refused post leaves the row open,
        // and cancel removes it before the next case.
        for (const Case& c : cases) {
            click(e, u"ProcNew"_s);
            p[u"ProCode"_s] = c.code;
            p[u"CDesc"_s] = c.desc;
            p[u"PTime"_s] = c.time;
            p[u"StdRate"_s] = c.rate;
            prompter.clear();
            runCommand(*session, [&] { p.post(); });
            EXPECT_EQ(prompter.lastText(), c.message) << c.name;
            p.cancel();
        }
        // P1 and P3 are appended in turn, which leaves P3 as the current row for the insert below.
        for (const char* code : {"P1", "P3"}) {
            click(e, u"ProcNew"_s);
            p[u"ProCode"_s] = QLatin1String(code);
            p[u"CDesc"_s] = u"工序"_s;
            p[u"PTime"_s] = 5;
            p.post();
        }
        // "插入行" before the current (last) row, which moves one on.
        click(e, u"ProcInsert"_s);
        p[u"ProCode"_s] = u"P2"_s;
        p[u"CDesc"_s] = u"工序"_s;
        p[u"PTime"_s] = 5;
        p.post();
        EXPECT_EQ(save(e), QString());
    }));
    // The inserted P2 lies between P1 and P3, and Sn is stored as 1 to 3 in row order.
    EXPECT_EQ(scalar(u"select string_agg(Sn || ProCode, ',' order by Sn) from Mf_BomProc"_s).toString(), u"1P1,2P2,3P3"_s);
    // Cancelling an edit also drops the process rows changed.
    const int sid = scalar(u"select Sid from Mf_BomMain"_s).toInt();
    // After Modify and one delete the grid holds 2 rows. The Yes answers the cancel confirmation,
    // after which the grid shows 3 rows again and the table still holds 3.
    openBill(sid, [&](TEditBaseForm& e) {
        e.EditModify->click();
        DataSet& p = procRows(e);
        p.first();
        click(e, u"ProcDelete"_s);
        EXPECT_EQ(p.recordCount(), 2);
        prompter.answer(Answer::Yes);
        e.EditCancel->click();
        EXPECT_EQ(p.recordCount(), 3);
    });
    EXPECT_EQ(count(u"Mf_BomProc"_s), 3);
}

TEST_F(MfBomTest, SubmittingNeedsACurrentHierarchyAndApprovalReplacesTheVersionInForce)
{
    // The first bill has no stored hierarchy yet, so action 12 is refused with the message asking
    // for it to be saved.
    const int first = newBill();
    openBill(first, [&](TEditBaseForm& e) { act(e, 12); });
    EXPECT_EQ(prompter.lastText(), u"BOM提交复核时先要保存层次结构信息.."_s);
    // The hierarchy from the list: only while the bill is being edited, after a confirmation.
    list->refreshKeepPos();
    // The Yes answers the confirmation naming BMP01001. One snapshot item row is stored because
    // the bill has one component.
    prompter.clear();
    prompter.answer(Answer::Yes);
    list->findChild<QPushButton*>(u"BomUpdate"_s)->click();
    EXPECT_EQ(prompter.texts(), (QStringList{u"确实需要更新BMP01001的层次结构吗？"_s, u"BOM信息更新完毕.."_s}));
    EXPECT_EQ(count(u"MF_BomItemSnap"_s, u"Mid = ?"_s, {first}), 1);
    // Changed after its hierarchy was stored: to be stored again.
    db.exec(u"update MF_BomMainSnap set SnapDateTime = '2026-04-10 08:00:00'"_s);
    // The bill was saved at the fixed 09:00, so a snapshot time of 08:00 is older and action 12
    // asks for an update. The 10:00 set below is newer and lets the workflow pass.
    openBill(first, [&](TEditBaseForm& e) { act(e, 12); });
    EXPECT_EQ(prompter.lastText(), u"BOM提交复核时先要更新层次结构信息.."_s);
    db.exec(u"update MF_BomMainSnap set SnapDateTime = '2026-04-10 10:00:00'"_s);
    openBill(first, [&](TEditBaseForm& e) {
        // With every question answered Yes, actions 12, 24, 45 and 57 run in that order and leave
        // the bill at docStatus 7.
        prompter.defaultAnswer = Answer::Yes;
        for (int code : {12, 24, 45, 57})
            act(e, code);
        prompter.defaultAnswer = Answer::No;
    });
    EXPECT_EQ(scalar(u"select docStatus from Mf_BomMain where Sid = ?"_s, {first}).toInt(), 7);
    // Both stamps reach the snapshot: each date is set, giving 't', and both name columns hold the
    // same user name.
    Result snap = db.run(u"select ChkDate is not null, qryChkBy, AppDate is not null, qryAppBy from MF_BomMainSnap where BomSid = ?"_s, {first});
    EXPECT_EQ(snap.text(0, 0) + snap.text(0, 1) + snap.text(0, 2) + snap.text(0, 3), u"t系统管理员t系统管理员"_s);
    list->refreshKeepPos();
    locate(u"docNum"_s, u"BMP01001"_s);
    prompter.clear();
    prompter.answer(Answer::Yes);
    list->findChild<QPushButton*>(u"BomUpdate"_s)->click();
    // Once the bill has left edit status, BomUpdate refuses it.
    EXPECT_EQ(prompter.lastText(), u"只有编辑状态中的文件方可更新层次结构，选定的文件已经不在编辑状态中.."_s);

    // A later version starting on a day already past: asked; approved, it voids the first
    // from its start date.
    const int second = newBill(u"A"_s, 1);
    // 2026-04-01 lies before the fixed 2026-04-10, which raises the start-date question. After
    // this direct change the snapshot is rebuilt, and its time is moved past the 09:00 save so
    // that it counts as current.
    db.exec(u"update Mf_BomMain set ExeDate = '2026-04-01' where Sid = ?"_s, {second});
    runCommand(*session, [&] { BuildBomSnapshot(*session, second, true); });
    db.exec(u"update MF_BomMainSnap set SnapDateTime = '2026-04-10 10:00:00' where BomSid = ?"_s, {second});
    openBill(second, [&](TEditBaseForm& e) {
        prompter.clear();
        // Answering No stops action 12 and leaves docStatus at 1.
        prompter.answer(Answer::No);
        act(e, 12);
        EXPECT_EQ(prompter.lastText(), u"请注意：BOM文件的开始执行日期已过，需要继续吗？"_s);
        EXPECT_EQ(e.EditBaseDataSet[u"docStatus"_s].asInt(), 1);
        prompter.defaultAnswer = Answer::Yes;
        for (int code : {12, 24, 45, 57})
            act(e, code);
        prompter.defaultAnswer = Answer::No;
    });
    // Version 0 ends at status 9 with an expiry equal to version 1's start date, 2026-04-01.
    // Version 1 is at status 7 with no expiry.
    Result v = db.run(u"select string_agg(Version || ':' || docStatus || ':' || coalesce(ExpiryDate::date::text, '-'), ',' order by Version) from Mf_BomMain"_s);
    EXPECT_EQ(v.text(0, 0), u"0:9:2026-04-01,1:7:-"_s);
    // Approval taken back: the snapshot's stamps go with it.
    openBill(second, [&](TEditBaseForm& e) {
        prompter.defaultAnswer = Answer::Yes;
        // Action 71 takes the approval back. The check below shows that both dates and the
        // approver name are cleared from the snapshot.
        act(e, 71);
        prompter.defaultAnswer = Answer::No;
    });
    EXPECT_EQ(count(u"MF_BomMainSnap"_s, u"BomSid = ? and AppDate is null and ChkDate is null and qryAppBy is null"_s, {second}), 1);
}

TEST_F(MfBomTest, TheListFiltersByTypeAndTheQueriesShowApprovedHierarchiesWithProcessCosts)
{
    // S01 is type 1, the level between P01 and C01.
    const int semi = item(u"S01"_s, 1);
    // Writes a bill straight to the tables at docStatus 7, with docNum 'BM' followed by the
    // product Sid, one component row and one process row of PTime 10. Quantities and rates are
    // passed as text and cast to numeric.
    auto approvedBill = [&](int product, int component, const QString& qty, const QString& wastage, const QString& proc, const QString& rate) {
        const int sid = scalar(u"insert into Mf_BomMain(mfSerID, MainVersion, Version, ExeDate, docNum, docStatus, ProcCurCode) "
                               "values (?, 'A', 0, '2026-01-01', 'BM' || ?::text, 7, 'RMB') returning Sid"_s,
                               {product, product})
                            .toInt();
        db.exec(u"insert into MF_BomItem(Mid, Sn, mfSerID, Qty, Wastage) values (?, 1, ?, ?::numeric, ?::numeric)"_s, {sid, component, qty, wastage});
        db.exec(u"insert into Mf_BomProc(Mid, Sn, ProCode, CDesc, PTime, StdRate) values (?, 1, ?, '工序', 10, ?::numeric)"_s, {sid, proc, rate});
        return sid;
    };
    const int sub = approvedBill(semi, part, u"2"_s, u"0"_s, u"S1"_s, u"0.5"_s);
    const int top = approvedBill(product, semi, u"3"_s, u"0.2"_s, u"P1"_s, u"1.5"_s);
    // A snapshot is built for each bill, the sub-bill first.
    for (int sid : {sub, top})
        runCommand(*session, [&] { BuildBomSnapshot(*session, sid, true); });

    openList(kBom);
    // Both products with a bill are listed at first; the second radio button leaves only the
    // type-1 S01.
    EXPECT_EQ(listed(u"mfSerCode"_s), (QStringList{u"P01"_s, u"S01"_s}));
    list->findChild<QGroupBox*>(u"RadioGroupType"_s)->findChildren<QRadioButton*>().at(1)->click();
    EXPECT_EQ(listed(u"mfSerCode"_s), QStringList{u"S01"_s});
    // The latest structure of the listed bill, read without storing it.
    list->findChild<QPushButton*>(u"BomRead"_s)->click();
    // BomRead fills the temporary table with the single component of S01's bill.
    EXPECT_EQ(scalar(u"select count(*) from MF_BomItemSnapTmp"_s).toInt(), 1);
    list->close();
    // list is reset so that openList builds a new window for the next module.
    list = nullptr;

    openList(200271);
    locate(u"docNum"_s, u"BM"_s + QString::number(product));
    EXPECT_EQ(listed(u"ItemCode"_s), (QStringList{u"S01"_s, u"C01"_s, u"C01"_s}));
    const int at = list->BaseFormDataSet.findField(u"actQty"_s);
    QStringList qty;
    for (int r = 0; r < list->BaseFormDataSet.recordCount(); ++r)
        qty << QString::number(list->BaseFormDataSet.rowValue(r, at).toDouble());
    // 3.6 is 3 S01 with wastage 0.2 (3 × 1.2). 7.2 is those 3.6 times the 2 C01 per S01, whose
    // wastage is 0. The last row, 2, is the sub-bill's own quantity. The check box then keeps only
    // the first two rows.
    EXPECT_EQ(qty, (QStringList{u"3.6"_s, u"7.2"_s, u"2"_s}));
    list->BaseCheckBox->click();
    EXPECT_EQ(listed(u"ItemCode"_s), (QStringList{u"S01"_s, u"C01"_s}));
    list->close();
    list = nullptr;

    // Processes: the sub-assembly's per 3.6 of them for one product.
    openList(200270);
    // Each amount is StdRate times the quantity of that level's product: P1 is 1.5 × 1, S1 is 0.5
    // × 3.6 = 1.8, and the last row is S1 for one S01, 0.5. PTime 10 does not enter the amounts.
    EXPECT_EQ(listed(u"ProcCode"_s), (QStringList{u"P1"_s, u"S1"_s, u"S1"_s}));
    QStringList cost;
    for (int r = 0; r < list->BaseFormDataSet.recordCount(); ++r)
        cost << QString::number(list->BaseFormDataSet.rowValue(r, list->BaseFormDataSet.findField(u"Amount"_s)).toDouble());
    EXPECT_EQ(cost, (QStringList{u"1.5"_s, u"1.8"_s, u"0.5"_s}));
}

TEST_F(MfBomTest, TheListShowsTheStoredHierarchyAndComparesItWithTheLatestStructure)
{
    const int sid = newBill();
    runCommand(*session, [&] { BuildBomSnapshot(*session, sid, true); });
    // The wastage is raised to 0.05 after the snapshot, so the latest structure now differs from
    // the stored one.
    db.exec(u"update MF_BomItem set Wastage = 0.05 where Mid = ?"_s, {sid});
    // An item changed after the hierarchy was stored.
    db.exec(u"update MF_BomItemSnap set chgAfterApp = true where Mid = ?"_s, {sid});
    // The version combos are filled after refreshKeepPos returns, so events are processed in 50 ms
    // slices for at most 3 s. The ASSERT then stops the test if VersionA is still empty.
    list->refreshKeepPos(sid);
    auto* a = list->findChild<QComboBox*>(u"VersionA"_s);
    auto* b = list->findChild<QComboBox*>(u"VersionB"_s);
    QElapsedTimer wait;
    wait.start();
    while (a->count() == 0 && wait.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(a->count(), 2);
    // A stored version is shown as main/minor and is followed by the latest-structure entry.
    EXPECT_EQ(a->itemText(0), u"A/0"_s);
    EXPECT_EQ(a->itemText(1), u"最新结构"_s);
    EXPECT_TRUE(list->findChild<QLabel*>(u"SnapInfo"_s)->text().endsWith(u"请注意：此BOM层次结构保存后所引用的物料有变更"_s));
    auto* compare = list->findChild<QPushButton*>(u"BomCompare"_s);
    prompter.clear();
    compare->click();
    // With both combos on the same entry the comparison is refused. Once VersionB points at the
    // latest structure, Bom_Compare holds a single change row for C01 with a wastage difference of
    // -0.05.
    EXPECT_EQ(prompter.texts(), QStringList{u"所选版本和原版本相同，不能比较.."_s});
    b->setCurrentIndex(1);
    compare->click();
    EXPECT_EQ(scalar(u"select string_agg(KindName || ' ' || ItemCode || ' ' || WastageDiff::float8, ';') from Bom_Compare"_s).toString(),
              u"修改用量或损耗 C01 -0.05"_s);
}

TEST_F(MfBomTest, ACopyBecomesTheNextVersionWithComponentsAndProcessRows)
{
    openList(kBom);
    EXPECT_TRUE(openEdit({}, {}, [&](TEditBaseForm& e) {
        fill(e);
        click(e, u"ProcNew"_s);
        DataSet& p = procRows(e);
        p[u"ProCode"_s] = u"P10"_s;
        p[u"CDesc"_s] = u"装配"_s;
        p[u"PTime"_s] = 30;
        p.post();
        EXPECT_EQ(save(e), QString());
    }));
    // The list is refreshed so that its current row is the saved bill, which CopyFile then copies.
    list->refreshKeepPos();
    bool ran = false;
    prompter.answerModal([&](QObject* o) {
        ran = true;
        auto& e = *static_cast<TEditBaseForm*>(o);
        // The copy opens with the source's one process row and one component, and only Version is
        // changed, to 1, before it is saved.
        EXPECT_EQ(procRows(e).recordCount(), 1);
        EXPECT_EQ(e.BaseEditItemDataSet.recordCount(), 1);
        e.EditBaseDataSet[u"Version"_s] = 1;
        EXPECT_EQ(save(e), QString());
        return int(QDialog::Accepted);
    });
    list->BaseFormPM_CopyFile->trigger();
    // ran proves the copy window was shown; if it was not, the last prompt gives the reason.
    ASSERT_TRUE(ran) << prompter.lastText().toStdString();
    // Each bill has one process row and one component, so the join yields one row per version,
    // both with P10 and Qty 2.
    EXPECT_EQ(scalar(u"select string_agg(B.Version || ':' || P.ProCode || ':' || I.Qty::float8, ',' order by B.Version) from Mf_BomMain B "
                     "join Mf_BomProc P on P.Mid = B.Sid join MF_BomItem I on I.Mid = B.Sid"_s)
                  .toString(),
              u"0:P10:2,1:P10:2"_s);
}

TEST_F(MfBomTest, TheCostQueryAddsTheLeavesMaterialAndEveryLevelsProcessesInTheHomeCurrency)
{
    // P01: 3 S01 (wastage 0.2) and 2 C01 (wastage 0.1), process P1 at 1.5 USD (rate 7);
    // S01: 0.5 C02, process S1 at 0.5 RMB.  C01 costs 2.5 + 0.5, C02 4.
    //   material: C01 2 × 1.1 × 3 = 6.6; C02 3 × 0.5 × 1.2 × 4 = 7.2; together 13.8
    //   processes: P1 1.5 × 7 = 10.5; S1 0.5 × 3.6 S01 = 1.8; together 12.3; total 26.1
    //   S01 alone: 0.5 × 4 = 2 and 0.5, total 2.5.
    db.exec(u"insert into Mf_Cur(CurCode, CDesc, CurRate) values ('USD', '美元', 7)"_s);
    const int semi = item(u"S01"_s, 1);
    // USD carries rate 7, which turns P1's 1.5 into 10.5. C02's ProcUp is null, yet its unit cost
    // of 4 is still used.
    db.exec(u"insert into Cst_ItemCost(mfSerID, matUp, ProcUp) values (?, 2.5, 0.5), (?, 4, null)"_s, {part, other});
    // Component rows are numbered from 1 in the order given. The process code follows the
    // currency: P1 for a USD bill, S1 otherwise.
    auto bill = [&](int product, const QString& cur, const std::vector<std::tuple<int, QString, QString>>& rows, const QString& rate) {
        const int sid = scalar(u"insert into Mf_BomMain(mfSerID, MainVersion, Version, ExeDate, docNum, docStatus, ProcCurCode) "
                               "values (?, 'A', 0, '2026-01-01', 'BM' || ?::text, 7, ?) returning Sid"_s,
                               {product, product, cur})
                            .toInt();
        int sn = 0;
        for (const auto& [component, qty, wastage] : rows)
            db.exec(u"insert into MF_BomItem(Mid, Sn, mfSerID, Qty, Wastage) values (?, ?, ?, ?::numeric, ?::numeric)"_s,
                    {sid, ++sn, component, qty, wastage});
        db.exec(u"insert into Mf_BomProc(Mid, Sn, ProCode, CDesc, PTime, StdRate) values (?, 1, ?, '工序', 10, ?::numeric)"_s,
                {sid, cur == u"USD"_s ? u"P1"_s : u"S1"_s, rate});
        return sid;
    };
    const int sub = bill(semi, u"RMB"_s, {{other, u"0.5"_s, u"0"_s}}, u"0.5"_s);
    const int top = bill(product, u"USD"_s, {{semi, u"3"_s, u"0.2"_s}, {part, u"2"_s, u"0.1"_s}}, u"1.5"_s);
    // A bill in the workflow, without a stored hierarchy: not costed.
    db.exec(u"insert into Mf_BomMain(mfSerID, MainVersion, Version, ExeDate, docNum, docStatus) values (?, 'A', 1, '2026-01-01', 'BMX', 1)"_s,
            {product});
    // Only sub and top get a snapshot, so the BMX bill never appears in the cost list.
    for (int sid : {sub, top})
        runCommand(*session, [&] { BuildBomSnapshot(*session, sid, true); });

    openList(200275);
    auto costs = [&] {
        list->refreshKeepPos();
        QStringList out;
        DataSet& d = list->BaseFormDataSet;
        for (d.first(); !d.eof(); d.next())
            out << d.value(u"mfSerCode"_s).toString() + u" "_s + QString::number(d.value(u"MatAmt"_s).toDouble()) + u" "_s
                       + QString::number(d.value(u"ProcAmt"_s).toDouble()) + u" "_s
                       + (d.value(u"TotAmt"_s).isNull() ? u"-"_s : QString::number(d.value(u"TotAmt"_s).toDouble()));
        return out;
    };
    // Finished products by default; all types on request.
    EXPECT_EQ(costs(), QStringList{u"P01 13.8 12.3 26.1"_s});
    // The third radio button shows all types and adds S01.
    list->BaseRadioButtons.at(2)->click();
    EXPECT_EQ(costs(), (QStringList{u"P01 13.8 12.3 26.1"_s, u"S01 2 0.5 2.5"_s}));

    // The detail: the leaves with their costs, the processes of both levels.
    list->BaseFormDataSet.first();
    // The detail opens on the first row, P01.
    QStringList leaves, processes;
    prompter.answerModal([&](QObject* o) {
        auto* v = static_cast<TViewBaseForm*>(o);
        // FormShow is called directly so the two grids are filled before they are read.
        v->FormShow();
        EXPECT_EQ(v->windowTitle(), u"产品成本信息查看"_s);
        EXPECT_EQ(v->gridCount(), 2);
        for (DataSet* d = &v->gridSet(0); !d->eof(); d->next())
            leaves << d->value(u"ItemCode"_s).toString() + u" "_s + QString::number(d->value(u"Qty"_s).toDouble()) + u" "_s
                          + QString::number(d->value(u"Amount"_s).toDouble());
        for (DataSet* d = &v->gridSet(1); !d->eof(); d->next())
            processes << d->value(u"ProcCode"_s).toString() + u" "_s + QString::number(d->value(u"Amount"_s).toDouble());
        return int(QDialog::Accepted);
    });
    list->findChild<QAction*>(u"DetailAction"_s)->trigger();
    // Leaf quantities per P01: C02 is 3 × 1.2 × 0.5 = 1.8, times 4 = 7.2; C01 is 2 × 1.1 = 2.2,
    // times 3 = 6.6.
    EXPECT_EQ(leaves, (QStringList{u"C02 1.8 7.2"_s, u"C01 2.2 6.6"_s}));
    EXPECT_EQ(processes, (QStringList{u"P1 10.5"_s, u"S1 1.8"_s}));

    // A leaf without a unit cost: no material cost and no total, the processes still.
    db.exec(u"delete from Cst_ItemCost where mfSerID = ?"_s, {other});
    EXPECT_EQ(costs(), (QStringList{u"P01 0 12.3 -"_s, u"S01 0 0.5 -"_s}));
    EXPECT_TRUE(list->BaseFormDataSet.locate(u"mfSerCode"_s, u"P01"_s));
    EXPECT_TRUE(list->BaseFormDataSet.value(u"MatAmt"_s).isNull());
    // The window is deleted so that the next openList builds a new one under the changed right.
    delete list;
    list = nullptr;

    // Without the price right the costs are not shown.
    db.exec(u"update sys_Authorize set Prc = false where ModCode = 200275"_s);
    // With Prc false for module 200275, the three amount columns are hidden while the code column
    // stays visible.
    openList(200275);
    for (const char* column : {"MatAmt", "ProcAmt", "TotAmt"})
        EXPECT_FALSE(list->BaseFormGrid->column(QLatin1String(column))->visible) << column;
    EXPECT_TRUE(list->BaseFormGrid->column(u"mfSerCode"_s)->visible);
}
