// Purchasing beside the orders, told by what it does otherwise than its sales twins: the
// purchase price list (the minimum order, the refusal of a second price a day with its own
// wording, lists of either side never counting for the other) and its query (the minimum
// order and the units), the supplier goods settings (the supplier's words, certified suppliers
// first, the default supplier kept with the item with and without approval, and read-only
// where the item keeps it itself), requisitions (their checks in order, the job's materials to
// buy, the refusal and the question on submission), the requisition query and the progress of
// requisitions against purchase orders with its detail.
#include "MasterDataFixture.h"
#include "forms/ItemGrid.h"
#include "forms/ViewBaseForm.h"
#include "security/Rights.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QTabWidget>

using namespace kv;

namespace {

constexpr int kCat = 500110;
constexpr int kPrv = 500113;
constexpr int kReq = 500117;

// Fixture for the purchase tests. SetUp seeds units, three suppliers, three items and two
// locations. The helpers write price lists, job requirement runs, requisitions and purchase orders
// straight into the tables, so each test starts from known rows rather than from forms.
class PurchasePricesTest : public kvtest::MasterDataTest {
protected:
    // Everything here depends on the base fixture's database, so the seeding is skipped once the
    // base has skipped or failed.
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tradingDay();
        db.exec(u"insert into Mf_Uom(UomCode, CDesc) values ('PCS', '个'), ('BOX', '箱')"_s);
        // Only V02 is certified and only V01 trades in USD. The supplier box order (V02 first) and
        // the currency taken on choosing V01 depend on these two columns.
        db.exec(u"insert into Mf_Unit(UnitCode, CDesc, IsVen, IsCertVen, Cur) values ('V01', '甲供应', true, false, 'USD'), "
                "('V02', '乙供应', true, true, 'RMB'), ('V03', '丙供应', true, false, 'RMB')"_s);
        // A buys in BOX at 50 PCS per box. This is where the price query's "箱 50 个" columns come
        // from; B and P buy in their base unit.
        db.exec(u"insert into Mf_ItemMast(SerCode, CDesc, BasUom, PrUom, PrUomRate) values ('A01', '物料A', 'PCS', 'BOX', 50), "
                "('B01', '物料B', 'PCS', 'PCS', 1), ('P01', '成品P', 'PCS', 'PCS', 1)"_s);
        // The Sids are generated by the inserts, so they are read back by code. The tests refer to
        // items only through A, B and P.
        A = scalar(u"select Sid from Mf_ItemMast where SerCode = 'A01'"_s).toInt();
        B = scalar(u"select Sid from Mf_ItemMast where SerCode = 'B01'"_s).toInt();
        P = scalar(u"select Sid from Mf_ItemMast where SerCode = 'P01'"_s).toInt();
        db.exec(u"insert into zlDept(Code, Name) values ('D1', '采购部')"_s);
        // Only L1 belongs to department D1. Requisitions from doc() use L1, so the requisition
        // query shows that department's name.
        db.exec(u"insert into Mf_Loc(LocCode, CDesc, DeptCode) values ('L1', '一号仓', 'D1'), ('L2', '二号仓', null)"_s);
        locationsAndPeriod(QDate(2026, 4, 1));
    }

    // Writes a price list header in RMB with one item row and returns its Sid. `stem` chooses the
    // purchase (Pur_Cat) or sales (Sal_Cat) tables.
    int priceList(const QString& stem, const QString& date, int status, int item, double up, const QVariant& moq = {})
    {
        // The shared counter makes every docNum in a test distinct, even across stems.
        const int sid = scalar(u"insert into "_s + stem + u"Main(docNum, docStatus, FDate, Cur) values (?, ?, ?, 'RMB') returning Sid"_s,
                               {QVariant(stem + QString::number(++numbers)), status, date})
                            .toInt();
        // A default QVariant leaves Moq out of the insert altogether, so the column takes its
        // table default instead of a bound null.
        if (moq.isValid())
            db.exec(u"insert into "_s + stem + u"Item(Mid, Sn, mfSerID, Up, Moq) values (?, 1, ?, ?, ?)"_s, {sid, item, up, moq});
        else
            db.exec(u"insert into "_s + stem + u"Item(Mid, Sn, mfSerID, Up) values (?, 1, ?, ?)"_s, {sid, item, up});
        return sid;
    }
    // An approved job whose requirement run asks to buy 20 of A and to make B (under product P).
    void job(const QString& num)
    {
        // Status 7 is what the tests treat as approved.
        db.exec(u"insert into Pln_JobMain(docNum, docStatus, jobType, FDate) values (?, 7, 0, '2026-04-01')"_s, {num});
        // The run id comes from the same counter as the document numbers. It is both the Sid of
        // the Pln_JobMrp row and the Mid of its result rows, which ties them together.
        const int run = ++numbers;
        db.exec(u"insert into Pln_JobMrp(Sid, Sn, PlnJob, mfSerID, Qty, MrpDateTime) values (?, '001', ?, ?, 10, '2026-04-02')"_s, {run, num, P});
        // This is a three-row tree under product P: 20 of A with RequireType 0 and 5 of B with
        // RequireType 1. The requisition tests expect only A to be offered or accepted, with 20 as
        // its limit.
        db.exec(u"insert into Pln_JobMrpResult(Mid, Sn, ItemMfSerID, Qty, RequireType, ParentSn, BomLevel) values "
                "(?, '001', ?, 10, 1, null, 0), (?, '001-001', ?, 20, 0, '001', 1), (?, '001-002', ?, 5, 1, '001', 1)"_s,
                {run, P, run, A, run, B});
    }
    // A requisition (`stem` Pur_Req) or purchase order (Pur_Po) with rows of item and stock quantity.
    int doc(const QString& stem, int status, int type, const QString& job, const QString& date, const std::vector<std::pair<int, double>>& rows)
    {
        // Requisitions and purchase orders differ only in two header columns. A requisition gets
        // ReqType and location L1; an order gets PoType and supplier V01.
        const bool req = stem == u"Pur_Req"_s;
        // An empty `job` is bound as null, so documents of no job have a null PlnJob rather than
        // an empty string.
        const int sid = scalar(u"insert into "_s + stem + u"Main(docNum, docStatus, "_s + (req ? u"ReqType, locCode"_s : u"PoType, VenCode"_s)
                                   + u", PlnJob, FDate) values (?, ?, ?, ?, ?, ?) returning Sid"_s,
                               {QVariant(stem + QString::number(++numbers)), status, type, req ? u"L1"_s : u"V01"_s,
                                job.isEmpty() ? QVariant() : QVariant(job), date})
                            .toInt();
        // Row numbers start at 1 and follow the order of `rows`.
        int sn = 0;
        for (const auto& [item, qty] : rows)
            db.exec(u"insert into "_s + stem + u"Item(Mid, Sn, mfSerID, Qty) values (?, ?, ?, ?)"_s, {sid, ++sn, item, qty});
        return sid;
    }
    QString num(const QString& table, int sid) { return scalar(u"select docNum from "_s + table + u" where Sid = ?"_s, {sid}).toString(); }
    // The listed rows, each its `fields` joined by blanks, sorted.
    QStringList rows(const QStringList& fields)
    {
        QStringList out;
        DataSet& d = list->BaseFormDataSet;
        for (d.first(); !d.eof(); d.next()) {
            QStringList r;
            for (const QString& f : fields)
                r << d.value(f).toString();
            out << r.join(u" "_s);
        }
        // Sorting makes the comparison independent of the order the query returns.
        out.sort();
        return out;
    }

    // Item Sids set in SetUp; zero until then.
    int A = 0, B = 0, P = 0;
    // One counter per test, shared by priceList, job and doc.
    int numbers = 0;
};

} // namespace

// ---------------------------------------------------------------- the purchase price list

TEST_F(PurchasePricesTest, APurchaseListHasAMinimumOrderAndOnePriceADayAmongPurchaseListsOnly)
{
    // The empty key and empty value given to openEdit open a new document. The lambda then checks
    // the defaults the form fills in.
    openList(kCat);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"RMB"_s);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = A;
        e.BaseEditItemDataSet[u"Moq"_s] = 500;
        // A row with a minimum order but no unit price cannot be posted.
        EXPECT_EQ(post(e), u"请输入有效单价或者删除空行.."_s);
        e.BaseEditItemDataSet[u"Up"_s] = 12;
        EXPECT_EQ(post(e), QString());
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    // The form's save has created the only Pur_CatMain row so far, so this select finds it.
    const int mine = scalar(u"select Sid from Pur_CatMain"_s).toInt();
    // Moq is cast to float8 so the value compares as a double whatever numeric type the column
    // has.
    EXPECT_EQ(scalar(u"select Moq::float8 from Pur_CatItem where Mid = ?"_s, {mine}).toDouble(), 500.0);
    // A sales price of the item on the same day is no second purchase price.
    priceList(u"Sal_Cat"_s, u"2026-04-10"_s, 7, A, 30);
    // This is a pending purchase list for A on the same day at 11, so the check has a second price
    // to find.
    const int other = priceList(u"Pur_Cat"_s, u"2026-04-10"_s, 1, A, 11);
    auto w = window(*session, kCat, mine);
    // Action 12 answered Yes returns the prompts shown. The last one names `other`, and `mine`
    // stays at status 1.
    EXPECT_EQ(action(*w, 12, {Answer::Yes}).last(),
              u"物品物料A已经存在于价目表"_s + num(u"Pur_CatMain"_s, other) + u"中,\n同一物品一天内不应该有两个价格，请先查正.."_s);
    EXPECT_EQ(status(u"Pur_CatMain"_s, mine), 1);
    // Once `other` has status 9 it no longer counts, and the same action moves `mine` from 1 to 2.
    db.exec(u"update Pur_CatMain set docStatus = 9 where Sid = ?"_s, {other});
    action(*w, 12, {Answer::Yes});
    EXPECT_EQ(status(u"Pur_CatMain"_s, mine), 2);
    // The list shows approved purchase lists only.
    db.exec(u"update Pur_CatMain set docStatus = 7 where Sid = ?"_s, {other});
    // With `other` approved, only it is listed: `mine` (status 2) and the sales list are not.
    list->refreshKeepPos();
    EXPECT_EQ(listed(u"docNum"_s), QStringList{num(u"Pur_CatMain"_s, other)});
}

TEST_F(PurchasePricesTest, ThePurchasePriceQueryShowsTheMinimumOrderAndTheUnitsOfTheNewestPurchasePrice)
{
    // Purchase lists for A: approved (7) on 31 March at 70, status 8 on 1 April at 63, status 2 on
    // 5 April at 99. There are also sales lists for A and B on 6 April.
    priceList(u"Pur_Cat"_s, u"2026-03-31"_s, 7, A, 70, 100);
    priceList(u"Pur_Cat"_s, u"2026-04-01"_s, 8, A, 63, 200);
    priceList(u"Pur_Cat"_s, u"2026-04-05"_s, 2, A, 99, 1);
    priceList(u"Sal_Cat"_s, u"2026-04-06"_s, 7, A, 80);
    priceList(u"Sal_Cat"_s, u"2026-04-06"_s, 7, B, 80);
    openList(500115);
    auto prices = [&](const QDate& on) {
        // Only the end date is set; each query reports prices as of that day.
        list->BaseDateTimePicker2->setDate(on);
        runCommand(*session, [&] { list->runConditions(true); });
        return rows({u"SerCode"_s, u"Up"_s, u"Moq"_s, u"PrUomName"_s, u"PrUomRate"_s, u"BasUomName"_s, u"HomeUp"_s});
    };
    // On 10 April the newest counted list is the 1 April one (63, Moq 200). The status 2 list on 5
    // April and the sales lists are not used, and B has no row.
    EXPECT_EQ(prices(QDate(2026, 4, 10)), QStringList{u"A01 63 200 箱 50 个 63"_s});
    // On 31 March only the 70 list exists, and the day before there is none.
    EXPECT_EQ(prices(QDate(2026, 3, 31)), QStringList{u"A01 70 100 箱 50 个 70"_s});
    EXPECT_EQ(prices(QDate(2026, 3, 30)), QStringList{});
}

// ---------------------------------------------------------------- supplier goods settings

TEST_F(PurchasePricesTest, ASupplierGoodsSettingIsCheckedInOrderWithTheSuppliersWords)
{
    // VG1 is a pending V03 setting for A, and VG2 is a void (9) V01 setting for B. Only VG1 can
    // block a save below.
    db.exec(u"insert into Pur_PrvMain(docNum, docStatus, VenCode, mfSerID, Cur) values ('VG1', 1, 'V03', ?, 'RMB'), "
            "('VG2', 9, 'V01', ?, 'RMB')"_s,
            {A, B});
    // A customer's setting of the same pair is no supplier's.
    db.exec(u"insert into Mf_Unit(UnitCode, CDesc, IsCus) values ('C01', '甲客户', true)"_s);
    // A sales-side setting of the same V01/B pair, which the final save must ignore.
    db.exec(u"insert into Sal_ClnMain(docNum, docStatus, CusCode, mfSerID, Cur) values ('CG1', 1, 'V01', ?, 'RMB')"_s, {B});
    openList(kPrv);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        // Certified suppliers first, then by name; customers are no suppliers.
        auto* box = qobject_cast<QComboBox*>(e.control(u"VenCode"_s));
        ASSERT_TRUE(box);
        QStringList offered;
        // Blank entries are skipped, and the text before "-)" is taken as the supplier code.
        for (int i = 0; i < box->count(); ++i)
            if (!box->itemText(i).isEmpty())
                offered << box->itemText(i).section(u"-)"_s, 0, 0);
        // The certified V02 leads, and the customer C01 is not offered.
        EXPECT_EQ(offered, (QStringList{u"V02"_s, u"V03"_s, u"V01"_s}));
        // The checks come in order: the item is asked for before the supplier.
        EXPECT_EQ(save(e), u"请输入物料.."_s);
        e.EditBaseDataSet[u"mfSerID"_s] = A;
        EXPECT_EQ(save(e), u"请选择供应商.."_s);
        choose(e, u"VenCode"_s, u"V01"_s);
        // Choosing a supplier replaces the currency with that supplier's own, here USD.
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"USD"_s);
        expectGoodsSettingChecks(e, u"Ven"_s, u"采购提前期不可小于零.."_s);
        e.EditBaseDataSet[u"VenMoq"_s] = 0;
        // V03 with A is the pair pending in VG1, so this save is refused as a duplicate.
        choose(e, u"VenCode"_s, u"V03"_s);
        EXPECT_EQ(save(e), u"错误，此供应商已经有该物料的货物设定，不可重复.."_s);
        choose(e, u"VenCode"_s, u"V01"_s);
        // V01 with B saves even with the void VG2 and the customer's CG1 on that pair.
        e.EditBaseDataSet[u"mfSerID"_s] = B;
        e.EditBaseDataSet[u"VenMfCode"_s] = u"S-77"_s;
        EXPECT_EQ(save(e), QString());
    }));
    // Exactly one non-void setting for B: V01, with the supplier's code, and not the default.
    EXPECT_EQ(scalar(u"select string_agg(VenCode || ':' || VenMfCode || ':' || IsDefaultVen, ',') from Pur_PrvMain where docStatus < 9 and mfSerID = ?"_s,
                     {B})
                  .toString(),
              u"V01:S-77:false"_s);
    // The list: by supplier, and the default suppliers only.
    db.exec(u"update Pur_PrvMain set IsDefaultVen = true where docNum = 'VG1'"_s);
    list->refreshKeepPos();
    // All three settings are listed, the void VG2 among them.
    EXPECT_EQ(listed(u"VenCode"_s).size(), 3);
    // The box limits the list to default suppliers, leaving VG1.
    list->BaseCheckBox->setChecked(true);
    runCommand(*session, [&] { list->runConditions(true); });
    EXPECT_EQ(listed(u"docNum"_s), QStringList{u"VG1"_s});
}

TEST_F(PurchasePricesTest, TwoClientsSavingTheSameSupplierAndItemKeepOneSetting)
{
    // Sid 0 opens a new setting directly in edit mode.
    auto w = window(*session, kPrv, 0);
    ASSERT_TRUE(w->IsEditing);
    w->EditBaseDataSet[u"mfSerID"_s] = A;
    w->EditBaseDataSet[u"VenCode"_s] = u"V01"_s;
    w->EditBaseDataSet[u"Cur"_s] = u"RMB"_s;
    // The other client's row arrives between the window's check and its insert.
    db.exec(u"create function prv_race() returns trigger language plpgsql as $$ begin "
            "insert into Pur_PrvMain(docNum, VenCode, mfSerID, Cur) values ('VG1', new.VenCode, new.mfSerID, 'RMB'); return new; end $$"_s);
    // The `when` clause keeps the trigger from firing on its own VG1 insert.
    db.exec(u"create trigger prv_race before insert on Pur_PrvMain for each row when (new.docNum is distinct from 'VG1') "
            "execute function prv_race()"_s);
    prompter.clear();
    runCommand(*session, [&] { w->EditSaveClick(); });
    // The refused save leaves the window editing and shows the duplicate message.
    EXPECT_TRUE(w->IsEditing);
    EXPECT_EQ(prompter.lastText(), u"错误，此供应商已经有该物料的货物设定，不可重复.."_s);
    db.exec(u"drop trigger prv_race on Pur_PrvMain"_s);
    // No row remains, not even the trigger's VG1, so the failed save rolled its work back.
    EXPECT_EQ(count(u"Pur_PrvMain"_s), 0);
    // No transaction is left open after the failure.
    EXPECT_FALSE(scalar(u"select pg_current_xact_id_if_assigned() is not null"_s).toBool());
}

TEST_F(PurchasePricesTest, WhereTheItemKeepsItsDefaultSupplierTheBoxesAreReadOnlyWithTheHint)
{
    // The flag is set before the window opens, and each window below reflects the value at its
    // opening.
    session->settings.UsePurPrvInfoForMat = false;
    auto w = window(*session, kPrv, 0);
    for (const char* f : {"IsDefaultVen", "VenPlanDay"}) {
        QWidget* c = w->control(QLatin1String(f));
        ASSERT_TRUE(c) << f;
        EXPECT_EQ(c->toolTip(), u"系统未启用供应商货物设置物料扩充信息，此处不可修改，.."_s) << f;
    }
    // The default box is disabled and the lead time is read-only, both with the same hint.
    EXPECT_FALSE(w->control(u"IsDefaultVen"_s)->isEnabled());
    EXPECT_TRUE(readOnly(*w, u"VenPlanDay"_s));
    // Kept here: both can be changed.
    session->settings.UsePurPrvInfoForMat = true;
    auto kept = window(*session, kPrv, 0);
    EXPECT_TRUE(kept->control(u"IsDefaultVen"_s)->isEnabled());
    EXPECT_FALSE(readOnly(*kept, u"VenPlanDay"_s));
    EXPECT_TRUE(kept->control(u"VenPlanDay"_s)->toolTip().isEmpty());
}

TEST_F(PurchasePricesTest, WithoutApprovalTheSavedDefaultSupplierIsTheItemsOwn)
{
    session->settings.UsePurPrvInfoForMat = true;
    // Before the edits, item A's own default is V03 with 9 days, matching VG3.
    db.exec(u"update Mf_ItemMast set PlanDay = 9, DefaultVenCode = 'V03' where Sid = ?"_s, {A});
    // VG1 (V01, 12 days) is not a default. VG3 is A's default, and VGB is B's default.
    db.exec(u"insert into Pur_PrvMain(docNum, docStatus, VenCode, mfSerID, Cur, VenPlanDay, IsDefaultVen) values "
            "('VG1', 1, 'V01', ?, 'RMB', 12, false), ('VG3', 1, 'V03', ?, 'RMB', 9, true), ('VGB', 1, 'V02', ?, 'RMB', 4, true)"_s,
            {A, A, B});
    // Gives "PlanDay:DefaultVenCode" for A, with '-' in place of a null.
    auto item = [&] { return scalar(u"select coalesce(PlanDay::int::text, '-') || ':' || coalesce(DefaultVenCode, '-') from Mf_ItemMast where Sid = ?"_s, {A}).toString(); };
    auto defaults = [&] { return scalar(u"select string_agg(docNum, ',' order by docNum) from Pur_PrvMain where IsDefaultVen"_s).toString(); };
    openList(kPrv);
    // V01 becomes the default: the item takes it, V03's setting loses the flag, B's is left alone.
    EXPECT_TRUE(openEdit(u"docNum"_s, u"VG1"_s, [&](TEditBaseForm& e) {
        // Puts the opened setting into edit mode before it is changed.
        runCommand(*session, [&] { e.EditModifyClick(); });
        tick(e, u"IsDefaultVen"_s, true);
        EXPECT_EQ(save(e), QString());
    }));
    // The item takes V01 and VG1's 12 days. VG3 loses the flag, while VGB, of another item, keeps
    // it.
    EXPECT_EQ(item(), u"12:V01"_s);
    EXPECT_EQ(defaults(), u"VG1,VGB"_s);
    // Another client moves the default while this one edits V01's setting: refused.
    list->refreshKeepPos();
    EXPECT_TRUE(openEdit(u"docNum"_s, u"VG1"_s, [&](TEditBaseForm& e) {
        runCommand(*session, [&] { e.EditModifyClick(); });
        // The flag is cleared in the table while the form still holds it set. Saving any change,
        // here the lead time, is then refused.
        db.exec(u"update Pur_PrvMain set IsDefaultVen = false where docNum = 'VG1'"_s);
        e.EditBaseDataSet[u"VenPlanDay"_s] = 15;
        EXPECT_EQ(save(e), u"错误，其它用户也在修改默认供应商，当前记录已经变更，请重新打开此记录.."_s);
        // Restores the flag so that the form and the table agree again before the next save.
        db.exec(u"update Pur_PrvMain set IsDefaultVen = true where docNum = 'VG1'"_s);
        // Losing the flag clears the item's supplier and lead time.
        tick(e, u"IsDefaultVen"_s, false);
        EXPECT_EQ(save(e), QString());
    }));
    // Unticking the item's current default clears both its supplier and its lead time.
    EXPECT_EQ(item(), u"-:-"_s);
    EXPECT_EQ(defaults(), u"VGB"_s);
    // An item whose default is another supplier's keeps it when this setting loses the flag.
    db.exec(u"update Pur_PrvMain set IsDefaultVen = true where docNum = 'VG1'"_s);
    // The item's default now points at V02, not at VG1's V01.
    db.exec(u"update Mf_ItemMast set PlanDay = 4, DefaultVenCode = 'V02' where Sid = ?"_s, {A});
    list->refreshKeepPos();
    EXPECT_TRUE(openEdit(u"docNum"_s, u"VG1"_s, [&](TEditBaseForm& e) {
        runCommand(*session, [&] { e.EditModifyClick(); });
        tick(e, u"IsDefaultVen"_s, false);
        EXPECT_EQ(save(e), QString());
    }));
    // Unticking VG1 leaves the item's V02 and 4 days alone, because VG1 was not the supplier the
    // item held.
    EXPECT_EQ(item(), u"4:V02"_s);
    // A new setting saved as the default takes it from the item's other settings.
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        e.EditBaseDataSet[u"mfSerID"_s] = B;
        choose(e, u"VenCode"_s, u"V01"_s);
        e.EditBaseDataSet[u"VenPlanDay"_s] = 6;
        tick(e, u"IsDefaultVen"_s, true);
        EXPECT_EQ(save(e), QString());
    }));
    // B takes V01 and 6 days from the new setting.
    EXPECT_EQ(scalar(u"select PlanDay::int || ':' || DefaultVenCode from Mf_ItemMast where Sid = ?"_s, {B}).toString(), u"6:V01"_s);
    // VGB lost the flag to the new setting. Since VG1 was unticked above, the new setting is the
    // only default left.
    EXPECT_EQ(scalar(u"select string_agg(VenCode || ':' || mfSerID, ',') from Pur_PrvMain where IsDefaultVen"_s).toString(),
              u"V01:"_s + QString::number(B));
}

TEST_F(PurchasePricesTest, WithApprovalTheDefaultSupplierIsTheItemsOnceApproved)
{
    session->settings.UsePurPrvInfoForMat = true;
    // Approval is switched on for this module in sys_docNum.
    db.exec(u"update sys_docNum set needApp = true where ModCode = ?"_s, {kPrv});
    // `mine` has status 5 and is flagged as default. VG2 (approved, 7) and VG3 (status 2) are also
    // flagged for A.
    const int mine = scalar(u"insert into Pur_PrvMain(docNum, docStatus, VenCode, mfSerID, Cur, VenPlanDay, IsDefaultVen) values "
                            "('VG1', 5, 'V01', ?, 'RMB', 12, true) returning Sid"_s,
                            {A})
                         .toInt();
    db.exec(u"insert into Pur_PrvMain(docNum, docStatus, VenCode, mfSerID, Cur, IsDefaultVen) values "
            "('VG2', 7, 'V02', ?, 'RMB', true), ('VG3', 2, 'V03', ?, 'RMB', true)"_s,
            {A, A});
    auto w = window(*session, kPrv, mine);
    // Action 57 answered Yes brings `mine` to 7. Only then does the item take V01 and 12 days.
    action(*w, 57, {Answer::Yes});
    EXPECT_EQ(status(u"Pur_PrvMain"_s, mine), 7);
    EXPECT_EQ(scalar(u"select PlanDay::int || ':' || DefaultVenCode from Mf_ItemMast where Sid = ?"_s, {A}).toString(), u"12:V01"_s);
    // Only approved settings lose the flag.
    EXPECT_EQ(scalar(u"select string_agg(docNum, ',' order by docNum) from Pur_PrvMain where IsDefaultVen"_s).toString(), u"VG1,VG3"_s);
}

// ---------------------------------------------------------------- requisitions

TEST_F(PurchasePricesTest, ANewRequisitionIsCheckedInOrderBeforeItIsSaved)
{
    job(u"JO-1"_s);
    openList(kReq);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"ReqType"_s).toInt(), 0);
        // A new requisition starts with type 0 and a date the form fills in.
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), QDate(2026, 4, 13));
        struct Case {
            QVariant loc, date;
            int type;
            QString job, message;
        };
        const QDate ok(2026, 4, 1);
        // Each case fixes the field the previous one failed on. The message expected is therefore
        // that of the first check still failing: location, date, date after the trading period,
        // job for type 1, no job for type 0.
        const Case cases[] = {
            {QVariant(), ok, 0, QString(), u"请输入申请地点.."_s},
            {u"L1"_s, QVariant(), 0, QString(), u"请输入要求货期.."_s},
            {u"L1"_s, QDate(2026, 3, 31), 0, QString(), u"要求货期必须在当前库存交易期之后.."_s},
            {u"L1"_s, ok, 1, QString(), u"来源类型为制令计划时必须输入制令单号.."_s},
            {u"L1"_s, ok, 1, u"  "_s, u"来源类型为制令计划时必须输入制令单号.."_s},
            {u"L1"_s, ok, 0, u"JO-1"_s, u"来源类型为非制令计划时不可输入制令单号.."_s},
        };
        for (const Case& c : cases) {
            e.EditBaseDataSet[u"locCode"_s] = c.loc;
            e.EditBaseDataSet[u"FDate"_s] = c.date;
            e.EditBaseDataSet[u"ReqType"_s] = c.type;
            // An empty job is written as null, as in doc().
            e.EditBaseDataSet[u"PlnJob"_s] = c.job.isEmpty() ? QVariant() : QVariant(c.job);
            EXPECT_EQ(save(e), c.message) << c.message.toStdString();
        }
        e.EditBaseDataSet[u"ReqType"_s] = 1;
        e.EditBaseDataSet[u"PlnJob"_s] = u"JO-1"_s;
        // The item search offers what the job buys, with its requirement.
        EXPECT_EQ(e.itemGrid()->itemSearchTitle(), u"指定制令单上的物品"_s);
        // Recomputes the item search for the job now entered.
        runCommand(*session, [&] { e.BaseCalcMfCodeIndexSQLStr(); });
        DataSet* search = e.itemGrid()->itemSearchDataSet();
        ASSERT_TRUE(search);
        // Only A, the job's RequireType 0 row, is offered, with its requirement of 20. Neither B
        // nor P appears.
        ASSERT_EQ(search->recordCount(), 1);
        EXPECT_EQ(search->value(u"Code"_s).toString(), u"A01"_s);
        EXPECT_EQ(search->value(u"Qty"_s).toDouble(), 20.0);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = A;
        // Null, zero and negative quantities are each refused by the same message.
        for (const QVariant& bad : {QVariant(), QVariant(0), QVariant(-1)}) {
            e.BaseEditItemDataSet[u"Qty"_s] = bad;
            EXPECT_EQ(post(e), u"请输入正确数量或删除空行..."_s);
        }
        e.BaseEditItemDataSet[u"Qty"_s] = 8;
        EXPECT_EQ(post(e), QString());
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    // One requisition is saved, tied to JO-1, with A at 8.
    EXPECT_EQ(scalar(u"select A.PlnJob || ':' || B.Qty::float8 from Pur_ReqMain A join Pur_ReqItem B on B.Mid = A.Sid"_s).toString(), u"JO-1:8"_s);
    // Without a job every item is offered.
    auto w = window(*session, kReq, 0);
    // A new window with no job offers all three items.
    runCommand(*session, [&] { w->BaseCalcMfCodeIndexSQLStr(); });
    EXPECT_EQ(w->itemGrid()->itemSearchDataSet()->recordCount(), 3);
}

TEST_F(PurchasePricesTest, SubmittingARequisitionForAJobRefusesWhatItDoesNotBuyAndAsksBeyondItsRequirement)
{
    job(u"JO-1"_s);
    // Another requisition of the job that is not void, and a void one that does not count.
    doc(u"Pur_Req"_s, 2, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 15}});
    // The void requisition's 100 of A must not count towards the requirement.
    doc(u"Pur_Req"_s, 9, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 100}});
    const int made = doc(u"Pur_Req"_s, 1, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 1}, {B, 1}});
    auto w = window(*session, kReq, made);
    // Submitting (action 12) is refused on B, which the job does not buy. The status stays 1.
    EXPECT_EQ(action(*w, 12, {Answer::Yes}).last(), u"错误，制令单JO-1物料需求表中不需要请购物料B(B01)"_s);
    EXPECT_EQ(status(u"Pur_ReqMain"_s, made), 1);
    // `made` is voided so that its 1 of A does not count in what follows.
    db.exec(u"update Pur_ReqMain set docStatus = 9 where Sid = ?"_s, {made});
    // 15 + 6 of a requirement of 20: asked; No stops, Yes goes on.
    const int mine = doc(u"Pur_Req"_s, 1, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 6}});
    auto m = window(*session, kReq, mine);
    // The question totals 15 from the pending requisition plus this one's 6, giving 21 against 20.
    // The void 100 and `made`'s 1 are not in it.
    const QString question = u"制令单JO-1上物料A(A01)的数量为20，\n而至此请购及客供将有21，确实要继续吗？"_s;
    // Answering No leaves the status at 1. Yes to the question and to the next prompt moves it to
    // 2.
    EXPECT_TRUE(action(*m, 12, {Answer::No}).contains(question)) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(status(u"Pur_ReqMain"_s, mine), 1);
    EXPECT_TRUE(action(*m, 12, {Answer::Yes, Answer::Yes}).contains(question));
    EXPECT_EQ(status(u"Pur_ReqMain"_s, mine), 2);
    // Within the requirement nothing is asked; a requisition for no job is never compared.
    db.exec(u"update Pur_ReqItem set Qty = 5 where Mid = ?"_s, {mine});
    auto again = window(*session, kReq, mine);
    EXPECT_FALSE(action(*again, 24, {Answer::Yes}).contains(question));
    EXPECT_EQ(status(u"Pur_ReqMain"_s, mine), 4);
    const int free = doc(u"Pur_Req"_s, 1, 0, QString(), u"2026-04-12"_s, {{B, 99}});
    auto f = window(*session, kReq, free);
    // A requisition of no job gets only the one prompt, even with 99 of B, and reaches status 2.
    EXPECT_EQ(action(*f, 12, {Answer::Yes}).size(), 1) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(status(u"Pur_ReqMain"_s, free), 2);
}

TEST_F(PurchasePricesTest, TheRequisitionQueryListsTheLinesOfApprovedRequisitions)
{
    job(u"JO-1"_s);
    // An approved job requisition, a status 2 one and a status 8 one dated 11 April.
    doc(u"Pur_Req"_s, 7, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 15}, {B, 2}});
    doc(u"Pur_Req"_s, 2, 0, QString(), u"2026-04-12"_s, {{A, 3}});
    doc(u"Pur_Req"_s, 8, 0, QString(), u"2026-04-11"_s, {{B, 4}});
    openList(500415);
    list->BaseDateTimePicker1->setDate(QDate(2026, 4, 1));
    list->BaseDateTimePicker2->setDate(QDate(2026, 4, 30));
    runCommand(*session, [&] { list->runConditions(true); });
    // The status 2 lines are missing and the status 8 line is listed. Its null job leaves a
    // trailing blank.
    EXPECT_EQ(rows({u"SerCode"_s, u"Qty"_s, u"LocName"_s, u"DeptName"_s, u"ReqTypeName"_s, u"PlnJob"_s}),
              (QStringList{u"A01 15 一号仓 采购部 制令计划 JO-1"_s, u"B01 2 一号仓 采购部 制令计划 JO-1"_s, u"B01 4 一号仓 采购部 非制令计划 "_s}));
}

TEST_F(PurchasePricesTest, TheProgressComparesRequisitionsWithPurchaseOrdersPerItemAndJob)
{
    job(u"JO-1"_s);
    // Requisitions of A: 15 approved for JO-1, 3 pending, 50 void, 4 approved for no job.
    doc(u"Pur_Req"_s, 7, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 15}});
    doc(u"Pur_Req"_s, 2, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 3}});
    doc(u"Pur_Req"_s, 9, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 50}});
    doc(u"Pur_Req"_s, 7, 0, QString(), u"2026-04-12"_s, {{A, 4}});
    // Orders of A for JO-1: 10 approved, 2 pending.
    doc(u"Pur_Po"_s, 7, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 10}});
    doc(u"Pur_Po"_s, 1, 1, u"JO-1"_s, u"2026-04-12"_s, {{A, 2}});
    // Ordered without a requisition.
    doc(u"Pur_Po"_s, 8, 0, QString(), u"2026-04-12"_s, {{B, 6}});
    // Dated before the range, so these 60 of B are not counted.
    doc(u"Pur_Po"_s, 7, 0, QString(), u"2026-02-01"_s, {{B, 60}});
    openList(500417);
    list->BaseDateTimePicker1->setDate(QDate(2026, 4, 1));
    list->BaseDateTimePicker2->setDate(QDate(2026, 4, 30));
    auto progress = [&] {
        runCommand(*session, [&] { list->runConditions(true); });
        return rows({u"PlnJob"_s, u"SerCode"_s, u"ReqQty"_s, u"unAppReqQty"_s, u"PoQty"_s, u"unAppPoQty"_s, u"diffQty"_s});
    };
    // A: approved requisitions 15 + 4 = 19, pending 3, ordered 10, pending order 2, difference 19
    // − 10 = 9. B: 0 requested against 6 ordered gives −6.
    EXPECT_EQ(progress(), (QStringList{u" A01 19 3 10 2 9"_s, u" B01 0 0 6 0 -6"_s}));
    auto* reqType = list->findChild<QComboBox*>(u"ReqTypeBox"_s);
    auto* poType = list->findChild<QComboBox*>(u"PoTypeBox"_s);
    ASSERT_TRUE(reqType && poType);
    // Filtering both types to 0 leaves A's 4 requested against nothing ordered (difference 4). B's
    // 6 is ordered with type 0, so B is unchanged.
    reqType->setCurrentIndex(reqType->findData(0));
    poType->setCurrentIndex(poType->findData(0));
    EXPECT_EQ(progress(), (QStringList{u" A01 4 0 0 0 4"_s, u" B01 0 0 6 0 -6"_s}));
    // -1 brings back every type for the job filter that follows.
    reqType->setCurrentIndex(reqType->findData(-1));
    poType->setCurrentIndex(poType->findData(-1));
    // Per job once one is chosen.
    list->BaseCodeComboBox->setCurrentIndex(list->BaseCodeComboBox->findText(u"JO-1-)"_s, Qt::MatchStartsWith));
    // For JO-1 alone: 15 against 10 gives 5. B has no JO-1 document, so it is not listed.
    EXPECT_EQ(progress(), QStringList{u"JO-1 A01 15 3 10 2 5"_s});
    // The documents behind the row: the void one is not among them.
    list->BaseFormDataSet.first();
    QStringList detail;
    // The detail form opens as a modal. The handler shows it, reads each document row and accepts
    // it.
    prompter.answerModal([&](QObject* o) {
        auto* v = static_cast<TViewBaseForm*>(o);
        EXPECT_EQ(v->windowTitle(), u"查看请购进度明细"_s);
        v->FormShow();
        DataSet& d = v->BaseViewDataSet;
        for (d.first(); !d.eof(); d.next())
            detail << QStringList{d.value(u"DocType"_s).toString(), d.value(u"appQty"_s).toString(), d.value(u"unAppQty"_s).toString()}.join(u" "_s);
        return int(QDialog::Accepted);
    });
    list->findChild<QAction*>(u"DetailAction"_s)->trigger();
    detail.sort();
    // Approved quantities fill appQty and pending ones fill unAppQty, with the other column blank.
    // The void 50 is absent.
    EXPECT_EQ(detail, (QStringList{u"请购单  3"_s, u"请购单 15 "_s, u"采购PO  2"_s, u"采购PO 10 "_s}));
}
