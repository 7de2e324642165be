// Purchasing documents by what sets them apart from their sales twins: the purchase order's
// supplier terms, job number rules and messages in their order, rows priced per purchase unit
// with the stock quantity from the unit's rate, the automatic price from the newest approved
// purchase price list (newest by date, then by row), the amount cap on the purchase quantity,
// an order for a job holding only the job's materials to be bought, an order beyond its
// requisitions or its job's requirement confirmed on every step; receipts against an order
// (the order's items only, over-receipt refused on submission and on approval even with eight
// clients approving at once, counted into stock once approved) and returns against it (never
// more than received, out of stock only while the location has it); purchases without an order
// (the price list's price questioned, the comparison view) and their returns (the last
// purchase price, the warnings on every step, the last-price view); the order query and the
// receipt progress.
#include "TradeDocFixture.h"
#include "forms/DBGrid.h"
#include "forms/ItemGrid.h"
#include "engine/Stock.h"
#include "forms/ViewBaseForm.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>

#include <functional>
#include <tuple>

using namespace kv;

namespace {

constexpr int kPo = 500120;
constexpr int kRcv = 500130;
constexpr int kRet = 500140;
constexpr int kNRcv = 500135;
constexpr int kNRet = 500145;

// Fixture over TradeDocTest. SetUp seeds one supplier, one customer, three items and two jobs. The
// helpers insert documents straight into the database at a chosen status, so each test can start
// from any point in a document's life. They draw document numbers from the shared `numbers`
// counter, which keeps docNum values distinct within a test.
class PurchasingTest : public kvtest::TradeDocTest {
protected:
    void SetUp() override
    {
        // The base setup runs first. It opens the database and session that every insert below
        // uses.
        TradeDocTest::SetUp();
        // A skipped or fatally failed base setup leaves nothing to seed, so the inserts are not
        // attempted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Only V01 is a supplier (IsVen) and it carries USD and M30. The order test expects the
        // supplier box to exclude C01. It also expects the address to read as Prov, City and CAddr
        // run together.
        db.exec(u"insert into Mf_Unit(UnitCode, CDesc, IsVen, IsCus, Cur, PayTerm, Prov, City, CAddr, Contact, TelNo) values "
                "('V01', '甲供应商', true, false, 'USD', 'M30', '广东', '东莞', '长安镇一路1号', '王经理', '0769-1234'), "
                "('C01', '乙客户', false, true, 'RMB', 'CASH', null, null, null, null, null)"_s);
        // A is bought by the box of 12; B has no purchase unit of its own.
        db.exec(u"insert into Mf_ItemMast(SerCode, CDesc, PrUom, PrUomRate) values ('A01', '物料A', 'BOX', 12), ('B01', '物料B', null, null), "
                "('C01', '物料C', null, null)"_s);
        // The Sids are generated by the database, so they are read back by code for the helpers
        // and the Row literals.
        A = scalar(u"select Sid from Mf_ItemMast where SerCode = 'A01'"_s).toInt();
        B = scalar(u"select Sid from Mf_ItemMast where SerCode = 'B01'"_s).toInt();
        C = scalar(u"select Sid from Mf_ItemMast where SerCode = 'C01'"_s).toInt();
        // JOB1 is at status 7 and JOB2 at status 1. The order test expects only JOB1 in the job
        // box, and the requirement checks read JOB1's MRP rows.
        db.exec(u"insert into Pln_JobMain(docNum, docStatus) values ('JOB1', 7), ('JOB2', 1)"_s);
    }

    // Inserts a V01 order in RMB with term M30, delivery on 30 April, of the given type and job,
    // and returns its Sid. Each Row gives an item, a purchase quantity and a price.
    int order(const QString& num, int status, const std::vector<Row>& rows, int poType = 0, const QString& job = {})
    {
        // An empty `job` is stored as null rather than as empty text.
        const int sid = scalar(u"insert into Pur_PoMain(docNum, docStatus, VenCode, Cur, PayTerm, FDate, PoType, PlnJob) "
                               "values (?, ?, 'V01', 'RMB', 'M30', '2026-04-30', ?, ?) returning Sid"_s,
                               {num, status, poType, job.isEmpty() ? QVariant() : QVariant(job)})
                            .toInt();
        // Sn runs from 1 in the order of `rows`. The "first item by row" case relies on this
        // numbering.
        int sn = 0;
        // Qty is computed in SQL from the item's rate: 2 boxes of A (rate 12) give Qty 24, and 5
        // of B (no rate) give 5. An item Sid missing from Mf_ItemMast inserts no row.
        for (const Row& r : rows)
            db.exec(u"insert into Pur_PoItem(Mid, Sn, mfSerID, PurQty, Qty, Up) "
                    "select ?, ?, Sid, ?::numeric, ? * coalesce(PrUomRate, 1), ?::numeric from Mf_ItemMast where Sid = ?"_s,
                    {sid, ++sn, r.qty, r.qty, r.up, r.item});
        return sid;
    }
    // A requisition at L1 of stock quantities: for `job` (type 1) or not (type 0).
    int requisition(int status, int type, const QString& job, const QString& date, const std::vector<std::pair<int, double>>& rows)
    {
        // The requisition number is "PR" plus the counter. Quantities are written to Qty as given,
        // in stock units, with no rate applied.
        const int sid = scalar(u"insert into Pur_ReqMain(docNum, docStatus, ReqType, locCode, PlnJob, FDate) values (?, ?, ?, 'L1', ?, ?) returning Sid"_s,
                               {QVariant(u"PR"_s + QString::number(++numbers)), status, type, job.isEmpty() ? QVariant() : QVariant(job), date})
                            .toInt();
        // Rows are numbered from 1 in the order given.
        int sn = 0;
        for (const auto& [item, qty] : rows)
            db.exec(u"insert into Pur_ReqItem(Mid, Sn, mfSerID, Qty) values (?, ?, ?, ?)"_s, {sid, ++sn, item, qty});
        return sid;
    }
    // A receipt (or with `table` Pur_Ret a return) of purchase quantities against `order`.
    int receipt(const QString& order, const QString& loc, int status, const std::vector<Row>& rows, const QString& table = u"Pur_Rcv"_s)
    {
        // Every receipt or return is dated 10 April and numbered as the table stem plus the
        // counter. The first one a test creates is therefore "Pur_Rcv1", and the last test expects
        // exactly that name in its refusal.
        const int sid = scalar(u"insert into "_s + table + u"Main(docNum, docStatus, PurPO, LocCode, FDate) values (?, ?, ?, ?, '2026-04-10') returning Sid"_s,
                               {QVariant(table + QString::number(++numbers)), status, order, loc})
                            .toInt();
        int sn = 0;
        // Only each Row's item and quantity are used. Qty again comes from the item's rate, so 3
        // boxes of A become 36.
        for (const Row& r : rows)
            db.exec(u"insert into "_s + table + u"Item(Mid, Sn, mfSerID, PurQty, Qty) "
                    "select ?, ?, Sid, ?::numeric, ? * coalesce(PrUomRate, 1) from Mf_ItemMast where Sid = ?"_s,
                    {sid, ++sn, r.qty, r.qty, r.item});
        return sid;
    }
    int priceList(const QString& date, const QString& cur, int status, int item, double up, int rowSid = 0)
    {
        // Inserts a one-row purchase price list with its own date, currency and status.
        const int sid = scalar(u"insert into Pur_CatMain(docNum, docStatus, FDate, Cur) values (?, ?, ?, ?) returning Sid"_s,
                               {QVariant(u"PP"_s + QString::number(++numbers)), status, date, cur})
                            .toInt();
        // A non-zero `rowSid` fixes the row's Sid. The newest-price test uses this to control
        // which row counts as later within one date.
        if (rowSid)
            db.exec(u"insert into Pur_CatItem(Sid, Mid, Sn, mfSerID, Up) values (?, ?, 1, ?, ?)"_s, {rowSid, sid, item, up});
        else
            db.exec(u"insert into Pur_CatItem(Mid, Sn, mfSerID, Up) values (?, 1, ?, ?)"_s, {sid, item, up});
        return sid;
    }
    // A purchase ("Pur_NRcv") or return ("Pur_NRet") without an order: rows of item, purchase
    // quantity and price; its Sid.
    int freeDoc(const QString& stem, int status, const QString& date, const QString& loc, const std::vector<std::tuple<int, double, double>>& rows,
                const QString& cur = u"RMB"_s, int rowSid = 0)
    {
        // Every purchase or return without an order is from the same walk-in vendor name. Its
        // currency defaults to RMB.
        const int sid = scalar(u"insert into "_s + stem + u"Main(docNum, docStatus, FDate, LocCode, Cur, VenName) values (?, ?, ?, ?, ?, '路边店') returning Sid"_s,
                               {QVariant(stem + QString::number(++numbers)), status, date, loc, cur})
                            .toInt();
        int sn = 0;
        // With `rowSid` given, the Sid column is named and each row takes the next value: rows
        // from 900 get 900, 901 and so on.
        const QString columns = rowSid ? u"Sid, "_s : QString();
        for (const auto& [item, qty, up] : rows) {
            // Parameter order follows the select: Mid, Sn, PurQty, the quantity for Qty, price,
            // then the item Sid in the where clause.
            QVariantList params{sid, ++sn, qty, qty, up, item};
            // The row Sid goes in front so that it lines up with the leading Sid column and the
            // extra placeholder.
            if (rowSid)
                params.prepend(rowSid++);
            db.exec(u"insert into "_s + stem + u"Item("_s + columns + u"Mid, Sn, mfSerID, PurQty, Qty, Up) select "_s + (rowSid ? u"?, "_s : QString())
                        + u"?, ?, Sid, ?::numeric, ? * coalesce(PrUomRate, 1), ?::numeric from Mf_ItemMast where Sid = ?"_s,
                    params);
        }
        return sid;
    }
    void stockIn(const QString& loc, int item, double qty)
    {
        // An approved (status 7) stock adjustment dated 1 April puts `qty` stock units of `item`
        // into `loc`. It gives a location stock to return from.
        const int sid = scalar(u"insert into Inv_AdjMain(FDate, locCode, docStatus, docNum) values ('2026-04-01', ?, 7, ?) returning Sid"_s,
                               {loc, QVariant(u"AJ"_s + QString::number(++numbers))})
                            .toInt();
        db.exec(u"insert into Inv_AdjItem(Mid, Sn, mfSerID, Qty) values (?, 1, ?, ?)"_s, {sid, item, qty});
    }
    // The rows of the view the list's action `name` opens on the current document, as the
    // `fields` of each joined by spaces.
    QStringList viewRows(const QString& name, const QStringList& fields)
    {
        // Collected by the modal handler below, because the view runs inside the modal loop that
        // the trigger starts.
        QStringList out;
        // The answer is registered before the action fires. The view is modal, so nothing after
        // the trigger runs until it closes.
        prompter.answerModal([&](QObject* o) {
            auto* v = static_cast<TViewBaseForm*>(o);
            // FormShow is called first so that the view's data set holds its rows when they are
            // read.
            v->FormShow();
            DataSet& d = v->BaseViewDataSet;
            for (d.first(); !d.eof(); d.next()) {
                QStringList row;
                for (const QString& f : fields)
                    row << d.value(f).toString();
                // Empty fields still take a slot, so a missing value shows as a doubled space, as
                // in "B01 1  ".
                out << row.join(u" "_s);
            }
            // Accepting closes the view and lets the trigger return.
            return int(QDialog::Accepted);
        });
        list->findChild<QAction*>(name)->trigger();
        return out;
    }

    // The orders the order box offers, without its empty entry.
    static QStringList orders(TEditBaseForm& e)
    {
        // The box's list includes an empty entry for "none", which callers do not want to count.
        QStringList codes = offered(e, u"PurPO"_s);
        codes.removeAll(QString());
        return codes;
    }

    // The quantity typed goes into PurQty, so every row a test adds is in purchase units and Qty
    // follows from the rate.
    void addRow(TEditBaseForm& e, int item, const QVariant& qty, const QVariant& up) { TradeDocTest::addRow(e, item, qty, up, u"PurQty"_s); }

    // Item Sids filled in SetUp.
    int A = 0, B = 0, C = 0;
    // Counter behind every helper's document number. A fresh fixture per test makes it start at
    // zero each time.
    int numbers = 0;
};

} // namespace

// ---------------------------------------------------------------- the purchase order

TEST_F(PurchasingTest, ANewOrderIsForAJobTakesTheSuppliersTermsAndIsCheckedInOrder)
{
    // Opens the order list so that openEdit has a list to add a new document from.
    openList(kPo);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        // Unlike a customer order: for a job, and no currency until the supplier gives one.
        EXPECT_EQ(e.EditBaseDataSet.value(u"PoType"_s).toInt(), 1);
        EXPECT_TRUE(e.EditBaseDataSet.value(u"Cur"_s).isNull());
        EXPECT_EQ(autoPrice(e)->text(), u"输入物品编码后从已审批的采购价目表中自动调入最新价格"_s);
        // With no supplier chosen, saving stops at the supplier before any other check.
        EXPECT_EQ(save(e), u"请选择供应商.."_s);
        // Only suppliers are offered; only approved job orders.
        EXPECT_TRUE(offered(e, u"VenCode"_s).contains(u"V01"_s));
        EXPECT_FALSE(offered(e, u"VenCode"_s).contains(u"C01"_s));
        EXPECT_TRUE(offered(e, u"plnJob"_s).contains(u"JOB1"_s));
        EXPECT_FALSE(offered(e, u"plnJob"_s).contains(u"JOB2"_s));
        // Choosing V01 copies its currency and term onto the order. The query fields fill from the
        // supplier, and M30 reads as 30 pay days.
        choose(e, u"VenCode"_s, u"V01"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"USD"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"PayTerm"_s).toString(), u"M30"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryVenAddr"_s).toString(), u"广东东莞长安镇一路1号"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryContact"_s).toString(), u"王经理"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryPayDays"_s).toInt(), 30);
        // Each case breaks one header field and names the message that saving must show.
        struct Case {
            const char* what;
            const char* field;
            QVariant value;
            QString message;
        };
        const Case cases[] = {
            {"no currency", "Cur", QVariant(), u"请选择结算币种.."_s},
            {"no payment term", "PayTerm", u"  "_s, u"请选择计算方式.."_s},
            {"no delivery date", "FDate", QVariant(), u"请输入交货日期.."_s},
            {"for a job without one", "plnJob", QVariant(), u"来源类型为制令计划时必须输入制令单号.."_s},
            {"not for a job with one", "PoType", 0, u"来源类型为非制令计划时不可输入制令单号.."_s},
        };
        // All five fields are reset to valid values before each case. Each message therefore comes
        // from the one field the case breaks, not from a case before it.
        for (const Case& c : cases) {
            e.EditBaseDataSet[u"Cur"_s] = u"USD"_s;
            e.EditBaseDataSet[u"PayTerm"_s] = u"M30"_s;
            e.EditBaseDataSet[u"FDate"_s] = QDate(2026, 4, 30);
            e.EditBaseDataSet[u"PoType"_s] = 1;
            e.EditBaseDataSet[u"plnJob"_s] = u"JOB1"_s;
            e.EditBaseDataSet[QLatin1String(c.field)] = c.value;
            EXPECT_EQ(save(e), c.message) << c.what;
        }
        // Type 0 with no job, so the rows below are saved without the job checks.
        e.EditBaseDataSet[u"PoType"_s] = 0;
        e.EditBaseDataSet[u"plnJob"_s] = QVariant();
        // Rows: a price and a purchase quantity above zero; the amount is purchase quantity ×
        // price; the stock quantity is the purchase quantity × the unit's rate (1 without one).
        addRow(e, A, 3, QVariant());
        // No price yet, so no amount is computed.
        EXPECT_TRUE(e.BaseEditItemDataSet[u"Amt"_s].isNull());
        // With both price and quantity set wrong, the price is reported before the quantity.
        EXPECT_EQ(post(e), u"请输入有效单价或者删除空行.."_s);
        e.BaseEditItemDataSet[u"Up"_s] = 2.5;
        e.BaseEditItemDataSet[u"PurQty"_s] = 0;
        EXPECT_EQ(post(e), u"请输入有效数量或者删除空行.."_s);
        e.BaseEditItemDataSet[u"PurQty"_s] = 3;
        EXPECT_EQ(post(e), QString());
        // 3 boxes at 2.5 give an amount of 7.5, priced per purchase unit.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Amt"_s].asFloat(), 7.5);
        // 3 boxes × 12 = 36 stock units.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Qty"_s].asFloat(), 36.0);
        EXPECT_EQ(e.BaseEditItemDataSet[u"qryPrUom"_s].asString(), u"BOX"_s);
        addRow(e, B, 4, 1.25);
        EXPECT_EQ(post(e), QString());
        // B has no purchase unit, so 4 stays 4.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Qty"_s].asFloat(), 4.0);
        // The footer sums the rows: 7.5 + 3 × 1.25... that is, 7.5 + 4 × 1.25 = 12.5.
        EXPECT_EQ(e.BaseEditItemGrid->footerValue(u"Amt"_s), u"12.5"_s);
        EXPECT_EQ(save(e), QString());
        // Once saved, the automatic-price tick is hidden.
        EXPECT_TRUE(autoPrice(e)->isHidden());
    })) << prompter.texts().join(u" | "_s).toStdString();
    Result doc = db.run(u"select Sid, docNum, VenCode::text, Cur::text, PoType from Pur_PoMain"_s);
    ASSERT_EQ(doc.rows(), 1);
    // The saved number is checked only for its "PO2604" prefix.
    EXPECT_TRUE(doc.text(0, 1).startsWith(u"PO2604"_s)) << doc.text(0, 1).toStdString();
    EXPECT_EQ(doc.text(0, 2), u"V01"_s);
    // Stored as type 0, as set before the rows were added.
    EXPECT_EQ(doc.value(0, 4).toInt(), 0);
    // Each row as Sn:PurQty/Qty×Up. "1:3/36x2.5" is A's 3 boxes, 36 units at 2.5; "2:4/4x1.25" is
    // B's row.
    EXPECT_EQ(scalar(u"select string_agg(Sn || ':' || PurQty::float8 || '/' || Qty::float8 || 'x' || Up::float8, ',' order by Sn) "
                     "from Pur_PoItem where Mid = ?"_s,
                     {doc.value(0, 0)})
                  .toString(),
              u"1:3/36x2.5,2:4/4x1.25"_s);
    // The list: amount on the purchase quantity, its home value (× 7), the rate, the home
    // currency, the supplier's status, the kind of order.
    list->refreshKeepPos();
    // The list is refreshed and moved to the new order before its computed columns are read.
    locate(u"docNum"_s, doc.text(0, 1));
    EXPECT_EQ(list->BaseFormDataSet.value(u"Amt"_s).toDouble(), 12.5);
    // The home value is the amount times the USD rate: 12.5 × 7 = 87.5.
    EXPECT_EQ(list->BaseFormDataSet.value(u"HomeAmt"_s).toDouble(), 87.5);
    EXPECT_EQ(list->BaseFormDataSet.value(u"CurRate"_s).toDouble(), 7);
    EXPECT_EQ(list->BaseFormDataSet.value(u"HomeCur"_s).toString(), u"人民币"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"VenName"_s).toString(), u"甲供应商"_s);
    // The supplier's status text is looked up in sys_Msg by the status code stored on Mf_Unit.
    EXPECT_EQ(list->BaseFormDataSet.value(u"VenStatus"_s).toString(),
              scalar(u"select msgText from sys_Msg where Class = 'unitStatus' and Code = (select Status from Mf_Unit where UnitCode = 'V01')"_s).toString());
    EXPECT_EQ(list->BaseFormDataSet.value(u"PoTypeText"_s).toString(), u"非制令计划"_s);
}

TEST_F(PurchasingTest, TheAutomaticPriceIsTheNewestApprovedPurchaseListPriceNewestByDateThenByRow)
{
    // The list of 31 March has the item's row with a much greater key than the list of
    // 1 April: a date folded together with the key (date × 100 + key) would take the older.
    priceList(u"2026-03-31"_s, u"RMB"_s, 7, A, 70, 500);
    // Prices in RMB: the 1 April list's 63 must win over the 31 March list's 70, even though the
    // 31 March row has Sid 500 and this one Sid 10.
    priceList(u"2026-04-01"_s, u"RMB"_s, 7, A, 63, 10);
    // Two lists of one date: the later row is the newer price.
    priceList(u"2026-04-02"_s, u"RMB"_s, 7, B, 14, 20);
    priceList(u"2026-04-02"_s, u"RMB"_s, 8, B, 21, 21);
    // These later lists carry prices 99 and 98. They must not show, so the 1 April list stays the
    // newest for A.
    priceList(u"2026-04-05"_s, u"RMB"_s, 5, A, 99);  // not approved
    priceList(u"2026-04-09"_s, u"RMB"_s, 9, A, 98);  // void
    // Sales prices are not purchase prices.
    db.exec(u"insert into Sal_CatMain(docNum, docStatus, FDate, Cur) values ('PL1', 7, '2026-04-09', 'RMB')"_s);
    // C gets a price only on a sales list, so it has no purchase price.
    db.exec(u"insert into Sal_CatItem(Mid, Sn, mfSerID, Up) select Sid, 1, ?, 1000 from Sal_CatMain"_s, {C});
    openList(kPo);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        QCheckBox* tick = autoPrice(e);
        ASSERT_TRUE(tick);
        prompter.clear();
        // Ticking with no currency is refused and the tick is undone.
        tick->setChecked(true);
        EXPECT_EQ(prompter.lastText(), u"请先选择结算币种.."_s);
        EXPECT_FALSE(tick->isChecked());
        e.EditBaseDataSet[u"Cur"_s] = u"USD"_s;
        tick->setChecked(true);
        ASSERT_TRUE(tick->isChecked());
        addRow(e, A, 1, QVariant());
        // 63 RMB at a USD rate of 7 gives 9.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 9.0);  // 63 RMB is 9 USD
        // Changing the item on the row reprices it. B's newest price, 21 RMB, gives 3.
        e.BaseEditItemDataSet[u"mfSerID"_s] = B;
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 3.0);  // 21 RMB is 3 USD
        e.BaseEditItemDataSet[u"Up"_s] = 5;
        // C has no purchase price, so the 5 typed into the row stays.
        e.BaseEditItemDataSet[u"mfSerID"_s] = C;
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 5.0);
        // Drops the row so that the currency change below acts on the header alone.
        e.BaseEditItemDataSet.cancel();
        // Changing the currency unticks automatic pricing.
        e.EditBaseDataSet[u"Cur"_s] = u"RMB"_s;
        EXPECT_FALSE(tick->isChecked());
    }));
}

TEST_F(PurchasingTest, SubmittingAnOrderOfTenMillionIsRefusedCountingThePurchaseQuantity)
{
    // 9999999 passes; 10000000 is refused.  The stock quantities (× 12) are not priced.  What
    // is ordered was requisitioned.
    requisition(7, 0, QString(), u"2026-04-30"_s, {{A, 60}});
    // Amount 1 × 9,999,999 is just under the cap, so only the submit confirmation appears.
    const int under = order(u"PO1"_s, 1, {{A, 1, 9999999}});
    // Amount 4 × 2,500,000 = 10,000,000 on the purchase quantity. The 48 stock units are not what
    // is priced.
    const int at = order(u"PO2"_s, 1, {{A, 4, 2500000}});
    auto w = window(*session, kPo, under);
    EXPECT_EQ(action(*w, 12, {Answer::Yes}), QStringList{u"确实要提交复核该文件吗？"_s});
    EXPECT_EQ(status(u"Pur_PoMain"_s, under), 2);
    w = window(*session, kPo, at);
    // Refused with the cap message alone, and the order stays at status 1.
    EXPECT_EQ(action(*w, 12, {Answer::Yes}), QStringList{u"此PO金额超过一千万，请先查正.."_s});
    EXPECT_EQ(status(u"Pur_PoMain"_s, at), 1);
}

TEST_F(PurchasingTest, FromSubmissionToApprovalAnOrderBeyondItsRequisitionsOrItsJobIsConfirmed)
{
    // JOB1 buys 30 of A and 5 of B (stock units); A comes by the box of 12.
    db.exec(u"update Mf_ItemMast set BasUom = case SerCode when 'A01' then 'PCS' else 'KG' end"_s);
    // JOB1's MRP run (Sid 1). Its results below make JOB1 require 30 of A and 5 of B in stock
    // units, both with RequireType 0.
    db.exec(u"insert into Pln_JobMrp(Sid, Sn, PlnJob, mfSerID, Qty, MrpDateTime) values (1, '1', 'JOB1', ?, 1, '2026-04-01')"_s, {C});
    db.exec(u"insert into Pln_JobMrpResult(Mid, Sn, ItemMfSerID, Qty, RequireType) values (1, '1', ?, 30, 0), (1, '2', ?, 5, 0)"_s, {A, B});
    const QString job = u"JOB1"_s;
    const QString missing = u"未能找到该制令单相应的请购单，确实要继续吗？"_s;
    // Builds the expected text for more ordered than the job has requisitioned, with the item, the
    // requisitioned total, the total including this order, and the unit.
    const auto requisitioned = [](const QString& item, const QString& req, const QString& ord, const QString& unit) -> QString {
        return u"按库存单位计算，此采购单相应的制令单至今累计请购物料"_s + item + u"数量为"_s + req + u"，\n而包括此采购单将有"_s + ord + u"("_s + unit
               + u")，确实要继续吗？"_s;
    };
    // Builds the expected text for more bought than the job's MRP requirement.
    const auto required = [](const QString& item, const QString& req, const QString& got) -> QString {
        return u"按库存单位计算，制令单JOB1上"_s + item + u"的需求数量为"_s + req + u"\n而至此采购及客供将有"_s + got + u"(PCS)，确实要继续吗？"_s;
    };
    // Builds the expected text for an order not for a job that exceeds the requisitions within 30
    // days of it.
    const auto around = [](const QString& req, const QString& ord) -> QString {
        return u"按库存单位计算，非制令计划物料物料A(A01)在此PO前后30天内的请购量为"_s + req + u"，\n而包括此采购单将有"_s + ord + u"(PCS)，确实要继续吗？"_s;
    };
    // Adds another order of A in boxes, each box 12 stock units, then moves its delivery date to
    // place it in or out of the 30-day window.
    const auto otherOrder = [&](int status, int type, const QString& forJob, const QString& date, double boxesOfA) {
        const int sid = order(u"PO"_s + QString::number(++numbers), status, {{A, boxesOfA, 1}}, type, forJob);
        db.exec(u"update Pur_PoMain set FDate = ? where Sid = ?"_s, {date, sid});
    };
    // Each case seeds other documents, then submits this order (dated 30 April) and lists the
    // questions expected before the submit confirmation.
    struct Case {
        const char* what;
        std::function<void()> others;
        int type;
        std::vector<Row> rows; // this order's, dated 30 April
        QStringList asked;
    };
    // Worked totals per case, in stock units. 1: 12 + 12 = 24 against 20, with the pending 50 and
    // the void 60 left out. 2: 10 + 14 = 24 covers 24. 3: B, first by Sn, has 0 requisitioned
    // against 3, while A's 12 covers 12. 5: 24 + 12 = 36 against a requirement of 30. 6: 12 + 12 =
    // 24 against 5 + 7 = 12 within 29 days either side; the 30-day, pending and job documents are
    // out.
    const std::vector<Case> cases = {
        {"for a job: this order and another not void against the approved requisitions; pending and void ones do not count",
         [&] {
             requisition(7, 1, job, u"2026-04-20"_s, {{A, 20}});
             requisition(2, 1, job, u"2026-04-20"_s, {{A, 50}});
             otherOrder(1, 1, job, u"2026-04-30"_s, 1);
             otherOrder(9, 1, job, u"2026-04-30"_s, 5);
         },
         1, {{A, 1, 1}}, {requisitioned(u"物料A(A01)"_s, u"20"_s, u"24"_s, u"PCS"_s)}},
        {"for a job: approved and closed requisitions cover the order",
         [&] {
             requisition(7, 1, job, u"2026-04-20"_s, {{A, 10}});
             requisition(8, 1, job, u"2026-04-21"_s, {{A, 14}});
         },
         1, {{A, 2, 1}}, {}},
        {"for a job: the first item by row, one never requisitioned against nothing",
         [&] { requisition(7, 1, job, u"2026-04-20"_s, {{A, 12}}); }, 1, {{B, 3, 1}, {A, 1, 1}},
         {requisitioned(u"物料B(B01)"_s, u"0"_s, u"3"_s, u"KG"_s)}},
        {"for a job without approved requisitions: asked about them, then within the requirement",
         [&] { requisition(2, 1, job, u"2026-04-20"_s, {{A, 100}}); }, 1, {{A, 2, 1}}, {missing}},
        {"for a job without approved requisitions: another job's do not count; the job's orders beyond its requirement",
         [&] {
             requisition(7, 1, u"JOB2"_s, u"2026-04-20"_s, {{A, 100}});
             otherOrder(7, 1, job, u"2026-04-01"_s, 1);
         },
         1, {{A, 2, 1}}, {missing, required(u"物料A(A01)"_s, u"30"_s, u"36"_s)}},
        {"not for a job: approved requisitions and orders not for a job less than 30 days either side",
         [&] {
             requisition(7, 0, QString(), u"2026-04-01"_s, {{A, 5}});
             requisition(8, 0, QString(), u"2026-05-29"_s, {{A, 7}});
             requisition(7, 0, QString(), u"2026-03-31"_s, {{A, 100}});
             requisition(7, 0, QString(), u"2026-05-30"_s, {{A, 100}});
             requisition(2, 0, QString(), u"2026-04-30"_s, {{A, 100}});
             requisition(7, 1, job, u"2026-04-30"_s, {{A, 100}});
             otherOrder(2, 0, QString(), u"2026-05-20"_s, 1);
             otherOrder(1, 0, QString(), u"2026-03-31"_s, 1);
             otherOrder(9, 0, QString(), u"2026-04-30"_s, 1);
             otherOrder(1, 1, job, u"2026-04-30"_s, 1);
         },
         0, {{A, 1, 1}}, {around(u"12"_s, u"24"_s)}},
        {"not for a job: within the requisitions of the 30 days",
         [&] {
             requisition(7, 0, QString(), u"2026-04-01"_s, {{A, 5}});
             requisition(8, 0, QString(), u"2026-05-29"_s, {{A, 7}});
             otherOrder(1, 0, QString(), u"2026-03-31"_s, 1);
         },
         0, {{A, 1, 1}}, {}},
    };
    // Each case starts from empty order and requisition tables. The MRP rows and jobs stay.
    const auto clear = [&] {
        for (const char* t : {"Pur_PoItem", "Pur_PoMain", "Pur_ReqItem", "Pur_ReqMain"})
            db.exec(u"delete from "_s + QLatin1String(t));
    };
    // Runs submission answering Yes to all but the last question, that one with `last`; the
    // texts shown.
    const auto submit = [&](TEditBaseForm& w, int questions, Answer last) {
        // 12 is the action code these tests use for the step from status 1 to 2.
        EXPECT_TRUE(w.DocActionDataSet.locate(u"ActCode"_s, 12));
        w.EditBaseMemo->setPlainText(u"同意"_s);
        prompter.clear();
        // Every question but the last is answered Yes, so a No can only stop at the last.
        for (int i = 1; i < questions; ++i)
            prompter.answer(Answer::Yes);
        if (questions)
            prompter.answer(last);
        // The action's own confirmation is queued only after a Yes. A No never reaches it.
        if (last == Answer::Yes)
            prompter.answer(Answer::Yes); // the action's own confirmation
        // runCommand runs the double-click the way the session runs commands, and the queued
        // answers are consumed.
        runCommand(*session, [&] { w.DocActionGridDblClick(); });
        return prompter.texts();
    };
    for (const Case& c : cases) {
        clear();
        c.others();
        const int sid = order(u"PO-THIS"_s, 1, c.rows, c.type, c.type == 1 ? job : QString());
        auto w = window(*session, kPo, sid);
        const int n = int(c.asked.size());
        // Cases with questions are first answered No, to show that stopping rolls back fully.
        if (n) {
            // A No to the last question stops the action and leaves nothing behind.
            EXPECT_EQ(submit(*w, n, Answer::No), c.asked) << c.what;
            EXPECT_EQ(status(u"Pur_PoMain"_s, sid), 1) << c.what;
            // After a No, neither connection is left inside a transaction.
            EXPECT_FALSE(db.inTransaction()) << c.what;
            EXPECT_FALSE(session->db.inTransaction()) << c.what;
            // No advisory lock may remain held in this database after the refusal.
            EXPECT_EQ(scalar(u"select count(*) from pg_locks where locktype = 'advisory' and database = "
                             "(select oid from pg_database where datname = current_database())"_s)
                          .toInt(),
                      0)
                << c.what;
            // A fresh window is opened before the second run.
            w = window(*session, kPo, sid);
        }
        // Answered Yes all the way, the same questions appear first, then the confirmation, and
        // the order reaches status 2.
        QStringList texts = submit(*w, n, Answer::Yes);
        EXPECT_EQ(texts.mid(0, n), c.asked) << c.what;
        EXPECT_EQ(texts.value(n), u"确实要提交复核该文件吗？"_s) << c.what << " " << texts.join(u" | "_s).toStdString();
        EXPECT_EQ(status(u"Pur_PoMain"_s, sid), 2) << c.what;
    }

    // A No to the question about the missing requisitions stops before the requirement's.
    clear();
    // 5 boxes are 60 stock units against JOB1's requirement of 30, with no requisitions at all.
    const int big = order(u"PO-BIG"_s, 1, {{A, 5, 1}}, 1, job);
    auto w = window(*session, kPo, big);
    // The No stops at the first question, so the requirement question never appears and the order
    // stays at 1.
    EXPECT_EQ(action(*w, 12, {Answer::No}), QStringList{missing});
    EXPECT_EQ(status(u"Pur_PoMain"_s, big), 1);
    EXPECT_FALSE(session->db.inTransaction());
    // Every step from submission to approval asks again.
    for (int act : {12, 24, 45, 57}) {
        const QStringList texts = action(*w, act, {Answer::Yes, Answer::Yes, Answer::Yes});
        EXPECT_EQ(texts.mid(0, 2), (QStringList{missing, required(u"物料A(A01)"_s, u"30"_s, u"60"_s)})) << act;
    }
    // After the four steps the order is approved (status 7).
    EXPECT_EQ(status(u"Pur_PoMain"_s, big), 7);
}

// ---------------------------------------------------------------- the receipt

TEST_F(PurchasingTest, AReceiptAgainstAnOrderCountsIntoStockOnceApproved)
{
    // Only PO1 is approved. PO2, at status 1, must not be offered.
    order(u"PO1"_s, 7, {{A, 2, 1}, {B, 5, 1}});
    order(u"PO2"_s, 1, {{A, 8, 1}});
    openList(kRcv);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        choose(e, u"LocCode"_s, u"L1"_s);
        // A receipt needs an order before it can be saved.
        EXPECT_EQ(save(e), u"请输入采购PO号.."_s);
        EXPECT_TRUE(offered(e, u"PurPO"_s).contains(u"PO1"_s));
        EXPECT_FALSE(offered(e, u"PurPO"_s).contains(u"PO2"_s));
        choose(e, u"PurPO"_s, u"PO1"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryVenName"_s).toString(), u"甲供应商"_s);
        EXPECT_EQ(e.itemGrid()->itemSearchTitle(), u"指定采购单上的物品"_s);
        // Recomputes the item search list for the chosen order. Only PO1's items, A and B, are
        // offered.
        runCommand(*session, [&] { e.BaseCalcMfCodeIndexSQLStr(); });
        QStringList searchable;
        DataSet* search = e.itemGrid()->itemSearchDataSet();
        for (search->first(); !search->eof(); search->next())
            searchable << search->value(u"Code"_s).toString();
        EXPECT_EQ(searchable, (QStringList{u"A01"_s, u"B01"_s}));
        addRow(e, A, 2, QVariant());
        EXPECT_EQ(post(e), QString());
        // 2 boxes of A become 24 stock units.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Qty"_s].asFloat(), 24.0);
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    const int sid = scalar(u"select Sid from Pur_RcvMain"_s).toInt();
    // The receipt's number is checked only for its "RC2604" prefix.
    EXPECT_TRUE(scalar(u"select docNum from Pur_RcvMain"_s).toString().startsWith(u"RC2604"_s));
    auto w = window(*session, kRcv, sid);
    // Runs actions 12, 24, 45 and 57 in turn, each confirmed. The receipt ends at status 7.
    for (int act : {12, 24, 45, 57})
        action(*w, act, {Answer::Yes});
    EXPECT_EQ(status(u"Pur_RcvMain"_s, sid), 7);
    // Received in stock units: 2 boxes of 12.
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L1"_s, StockNormal, {}, 0, QDate()); });
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_CurStock where mfSerID = ?"_s, {A}).toDouble(), 24);
    // Fully received, the order leaves the box unless more may be received; an approved
    // return brings it back.
    auto offeredNow = [&] { return offered(*window(*session, kRcv, 0), u"PurPO"_s); };
    // A's 2 boxes are received but B is not, so PO1 is still offered.
    EXPECT_TRUE(offeredNow().contains(u"PO1"_s));
    // Even a status 1 receipt of B's 5 counts, and it completes the order.
    receipt(u"PO1"_s, u"L1"_s, 1, {{B, 5}});
    EXPECT_FALSE(offeredNow().contains(u"PO1"_s));
    // An approved return of 1 box of A leaves 1 box to receive again.
    receipt(u"PO1"_s, u"L1"_s, 7, {{A, 1}}, u"Pur_Ret"_s);
    EXPECT_TRUE(offeredNow().contains(u"PO1"_s));
    db.exec(u"delete from Pur_RetMain"_s);
    // With purExcess on, a fully received order stays in the box.
    session->settings.purExcess = true;
    EXPECT_TRUE(offeredNow().contains(u"PO1"_s));
}

TEST_F(PurchasingTest, SubmittingRefusesItemsNotOrderedAndReceiptsBeyondTheOrder)
{
    // Counted in purchase units: A's 8 boxes are 96 in stock units.
    order(u"PO1"_s, 7, {{A, 8, 1}, {B, 5, 1}});
    // The message ends in the excess in boxes: receiving 10 against 8 gives "…2".
    const QString over = u"采购超量收货错误！\r\nPO(号码PO1)中物料A包括本收货单将多收货："_s;
    // The fixture runs each case against PO1 with purExcess set as the case says. The lambda
    // creates a receipt or, when `back` is true, a return, at the status given.
    submitAgainstOrder(kRcv, u"Pur_RcvMain"_s, &SysSettings::purExcess,
                       {
                           {"not ordered", {{A, 1}, {C, 1}}, {}, {}, false, u"错误，采购POPO1中不需要物料C(C01)"_s},
                           {"not ordered, excess allowed", {{C, 1}}, {}, {}, true, u"错误，采购POPO1中不需要物料C(C01)"_s},
                           {"10 of 8", {{B, 1}, {A, 10}}, {}, {}, false, over + u"2"_s},
                           {"10 of 8 with 2 returned", {{A, 10}}, {{A, 2}}, {}, false, QString()},
                           {"6 and 3 of 8", {{A, 6}}, {}, {{A, 3}}, false, over + u"1"_s},
                           {"10 of 8 allowed", {{A, 10}}, {}, {}, true, QString()},
                           {"all of it", {{A, 8}, {B, 5}}, {}, {}, false, QString()},
                           {"all of it beside a void receipt", {{A, 8}}, {}, {}, false, QString(), {{A, 8}}},
                       },
                       [&](bool back, int st, const std::vector<Row>& rows) {
                           return receipt(u"PO1"_s, u"L1"_s, st, rows, back ? u"Pur_Ret"_s : u"Pur_Rcv"_s);
                       });
}

// The approval check counts what is received, not only the submission check.
TEST_F(PurchasingTest, ApprovalCountsTheApprovedReceipts)
{
    order(u"PO1"_s, 7, {{A, 8, 1}});
    // Submitted while more was allowed: approving counts what has been received.
    receipt(u"PO1"_s, u"L1"_s, 7, {{A, 5}});
    // Status 5 with 4 boxes: 5 + 4 = 9 against 8 is 1 too many.
    const int second = receipt(u"PO1"_s, u"L1"_s, 5, {{A, 4}});
    auto w = window(*session, kRcv, second);
    // Approval (action 57) is refused with an excess of 1, and the receipt stays at 5.
    EXPECT_EQ(action(*w, 57, {Answer::Yes}).last(), u"采购超量收货错误！\r\nPO(号码PO1)中物料A包括本收货单将多收货：1"_s);
    EXPECT_EQ(status(u"Pur_RcvMain"_s, second), 5);
    // Cut to 3 boxes, so 5 + 3 = 8 fits exactly.
    db.exec(u"update Pur_RcvItem set PurQty = 3 where Mid = ?"_s, {second});
    // Reopened so that the window reads the changed row.
    w = window(*session, kRcv, second);
    action(*w, 57, {Answer::Yes});
    EXPECT_EQ(status(u"Pur_RcvMain"_s, second), 7);
}

TEST_F(PurchasingTest, EightClientsApprovingAtOnceNeverReceiveMoreThanOrdered)
{
    order(u"PO1"_s, 7, {{A, 8, 1}});
    // Eight receipts of 3 boxes each, all at status 5.
    constexpr int kClients = 8;
    std::vector<int> docs;
    // Each into a location of its own: only the order keeps them from passing together.
    for (int i = 0; i < kClients; ++i)
        docs.push_back(receipt(u"PO1"_s, u"L"_s + QString::number(i + 1), 5, {{A, 3}}));
    QStringList messages;
    // Only two can pass: 3 + 3 = 6 ≤ 8, and a third would make 9.
    EXPECT_EQ(approveAtOnce(kRcv, u"Pur_RcvMain"_s, docs, &messages), 2);
    EXPECT_EQ(scalar(u"select sum(B.PurQty)::float8 from Pur_RcvMain A join Pur_RcvItem B on A.Sid = B.Mid where A.docStatus = 7"_s).toDouble(), 6);
    // Each of the six refused sees 6 + 3 − 8 = 1 too many.
    EXPECT_EQ(messages.count(u"采购超量收货错误！\r\nPO(号码PO1)中物料A包括本收货单将多收货：1"_s), kClients - 2);
}

TEST_F(PurchasingTest, AnOrderForAJobOffersAndHoldsOnlyTheJobsMaterialsToBeBought)
{
    // JOB1 needs A bought and B made.
    db.exec(u"insert into Pln_JobMrp(Sid, Sn, PlnJob, mfSerID, Qty, MrpDateTime) values (1, '1', 'JOB1', ?, 1, '2026-04-01')"_s, {C});
    // RequireType 0 marks A as bought (10) and 1 marks B as made (5), per the comment above.
    db.exec(u"insert into Pln_JobMrpResult(Mid, Sn, ItemMfSerID, Qty, RequireType) values (1, '1', ?, 10, 0), (1, '2', ?, 5, 1)"_s, {A, B});
    // Ordering B for the job is allowed into the table, so submission has something to refuse.
    const int sid = order(u"PO1"_s, 1, {{A, 1, 1}, {B, 1, 1}}, 1, u"JOB1"_s);
    auto w = window(*session, kPo, sid);
    // Rebuilds the item search list for the window and returns the item codes in it.
    auto searchable = [&](TEditBaseForm& e) {
        runCommand(*session, [&] { e.BaseCalcMfCodeIndexSQLStr(); });
        QStringList codes;
        DataSet* search = e.itemGrid()->itemSearchDataSet();
        for (search->first(); !search->eof(); search->next())
            codes << search->value(u"Code"_s).toString();
        return codes;
    };
    EXPECT_EQ(w->itemGrid()->itemSearchTitle(), u"指定制令单上的物品"_s);
    // Only A, the job's material to be bought, is offered.
    EXPECT_EQ(searchable(*w), QStringList{u"A01"_s});
    // Submission refuses B because it is not a bought material of JOB1, and the order stays at 1.
    EXPECT_EQ(action(*w, 12, {Answer::Yes}).last(), u"错误，制令单JOB1物料需求表中不需要采购物料B(B01)"_s);
    EXPECT_EQ(status(u"Pur_PoMain"_s, sid), 1);
    db.exec(u"delete from Pur_PoItem where Mid = ? and mfSerID = ?"_s, {sid, B});
    // A requisition of 12 covers the 1 box (12) left, so no question comes before the
    // confirmation.
    requisition(7, 1, u"JOB1"_s, u"2026-04-20"_s, {{A, 12}});
    w = window(*session, kPo, sid);
    action(*w, 12, {Answer::Yes});
    EXPECT_EQ(status(u"Pur_PoMain"_s, sid), 2);
    // Not for a job: every item is offered and may be ordered.
    requisition(7, 0, QString(), u"2026-04-20"_s, {{B, 1}});
    const int other = order(u"PO2"_s, 1, {{B, 1, 1}});
    w = window(*session, kPo, other);
    EXPECT_EQ(searchable(*w), (QStringList{u"A01"_s, u"B01"_s, u"C01"_s}));
    action(*w, 12, {Answer::Yes});
    EXPECT_EQ(status(u"Pur_PoMain"_s, other), 2);
}

// ---------------------------------------------------------------- the return against an order

TEST_F(PurchasingTest, AReturnIsMadeAgainstAnOrderWithApprovedReceiptsLeftToSendBack)
{
    order(u"PO1"_s, 7, {{A, 8, 1}, {B, 5, 1}});
    // PO2's only receipt is pending, so PO2 has nothing approved to send back and is not offered.
    order(u"PO2"_s, 7, {{A, 1, 1}});
    receipt(u"PO1"_s, u"L1"_s, 7, {{A, 3}});
    receipt(u"PO2"_s, u"L1"_s, 2, {{A, 1}}); // not approved: nothing to send back yet
    openList(kRet);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        choose(e, u"LocCode"_s, u"L1"_s);
        EXPECT_EQ(save(e), u"请输入采购PO号.."_s);
        EXPECT_EQ(orders(e), QStringList{u"PO1"_s});
        choose(e, u"PurPO"_s, u"PO1"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryVenName"_s).toString(), u"甲供应商"_s);
        EXPECT_EQ(e.itemGrid()->itemSearchTitle(), u"指定采购单上的物品"_s);
        addRow(e, A, 2, QVariant());
        EXPECT_EQ(post(e), QString());
        // A return of 2 boxes is 24 stock units.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Qty"_s].asFloat(), 24.0);
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    // The return's number is checked only for its "PR2604" prefix.
    EXPECT_TRUE(scalar(u"select docNum from Pur_RetMain"_s).toString().startsWith(u"PR2604"_s));
    // Everything received is on returns (this one's 2 and another's 1): the order leaves the box.
    receipt(u"PO1"_s, u"L1"_s, 1, {{A, 1}}, u"Pur_Ret"_s);
    EXPECT_TRUE(orders(*window(*session, kRet, 0)).isEmpty());
    // The saved return's own window still offers PO1. Its own 2 are left out of the count, which
    // leaves 3 − 1 = 2 to send back.
    EXPECT_EQ(orders(*window(*session, kRet, scalar(u"select min(Sid) from Pur_RetMain"_s).toInt())), QStringList{u"PO1"_s});
}

TEST_F(PurchasingTest, AReturnNeverSendsBackMoreThanTheApprovedReceiptsTookInNorWhatTheLocationLacks)
{
    order(u"PO1"_s, 7, {{A, 8, 1}});
    // 3 boxes received and approved. The status 2 receipt of 5 below is not counted.
    receipt(u"PO1"_s, u"L1"_s, 7, {{A, 3}});
    receipt(u"PO1"_s, u"L1"_s, 2, {{A, 5}}); // not approved: not received yet
    struct Case {
        const char* what;
        double qty;
        // Other returns against PO1, given as a status and a quantity in boxes.
        std::vector<std::pair<int, double>> others; // other returns: status, boxes
        QString refusal;
    };
    // The message gives 3 received and ends in the total returned, including this return.
    const QString over = u"采购超量退货错误！\r\nPO(号码PO1)中物料A累计收货3,而包括本退货单累计退货"_s;
    const Case cases[] = {
        {"all received", 3, {}, QString()},
        {"more than received", 4, {}, over + u"4"_s},
        {"beside a pending return", 2, {{1, 2}}, over + u"4"_s},
        {"beside a void return", 2, {{9, 5}}, QString()},
    };
    // Each case starts with no returns, then adds this return (status 1) and the others.
    for (const Case& c : cases) {
        db.exec(u"delete from Pur_RetMain"_s);
        const int sid = receipt(u"PO1"_s, u"L1"_s, 1, {{A, c.qty}}, u"Pur_Ret"_s);
        for (const auto& [st, qty] : c.others)
            receipt(u"PO1"_s, u"L1"_s, st, {{A, qty}}, u"Pur_Ret"_s);
        auto w = window(*session, kRet, sid);
        const QStringList texts = action(*w, 12, {Answer::Yes});
        // Passing moves the return to 2, and a refusal leaves it at 1.
        EXPECT_EQ(status(u"Pur_RetMain"_s, sid), c.refusal.isEmpty() ? 2 : 1) << c.what;
        if (!c.refusal.isEmpty())
            EXPECT_EQ(texts.value(texts.size() - 1), c.refusal) << c.what;
        // A refusal leaves no transaction open.
        EXPECT_FALSE(db.inTransaction());
    }
    // Approving counts the stock: the 36 received into L1 may go back, nothing out of L2.
    db.exec(u"delete from Pur_RetMain"_s);
    // 2 boxes = 24 stock units out of the 36 that L1 received.
    const int out = receipt(u"PO1"_s, u"L1"_s, 5, {{A, 2}}, u"Pur_Ret"_s);
    auto w = window(*session, kRet, out);
    action(*w, 57, {Answer::Yes});
    EXPECT_EQ(status(u"Pur_RetMain"_s, out), 7);
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L1"_s, StockNormal, {}, 0, QDate()); });
    // 36 − 24 = 12 left in L1.
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_CurStock where mfSerID = ?"_s, {A}).toDouble(), 12);
    // 1 box from L2, where nothing was received.
    const int dry = receipt(u"PO1"_s, u"L2"_s, 5, {{A, 1}}, u"Pur_Ret"_s);
    w = window(*session, kRet, dry);
    // The shortage is given in stock units: 12 needed, 0 available. Approval is refused and the
    // return stays at 5.
    EXPECT_EQ(action(*w, 57, {Answer::Yes}).last(), u"2号仓没有足够的物料A01(物料A)完成此单交易..\r要求数：12，当前可用库存数：0"_s);
    EXPECT_EQ(status(u"Pur_RetMain"_s, dry), 5);
}

// A receipt is not sent back while an approved return needs what it took in; counted in
// purchase units.
TEST_F(PurchasingTest, AnApprovedReceiptStaysWhileApprovedReturnsNeedWhatItTookIn)
{
    // Allows receipts (kRcv) to be reset, so that action 71 can take an approved receipt back. The
    // test expects 7 to go to 1.
    db.exec(u"update sys_docNum set canResetStatus = true where ModCode = ?"_s, {kRcv});
    order(u"PO1"_s, 7, {{A, 8, 1}});
    const int first = receipt(u"PO1"_s, u"L1"_s, 7, {{A, 3}});
    const int second = receipt(u"PO1"_s, u"L1"_s, 7, {{A, 1}});
    // Sent back from another store: sending back either receipt leaves L1 enough stock.
    receipt(u"PO1"_s, u"L2"_s, 7, {{A, 2}}, u"Pur_Ret"_s);
    // Taking back the first receipt would leave 1 approved box against 2 returned, so it is
    // refused and the receipt stays at 7.
    EXPECT_EQ(action(*window(*session, kRcv, first), 71, {Answer::Yes}).last(),
              u"错误，采购POPO1中物品物料A(A01)已审批退货2，\n除本收货单外已审批收货只有1，请先处理退货单.."_s);
    EXPECT_EQ(status(u"Pur_RcvMain"_s, first), 7);
    EXPECT_FALSE(db.inTransaction());
    // The other receipt may go: the first still covers the return.
    action(*window(*session, kRcv, second), 71, {Answer::Yes});
    EXPECT_EQ(status(u"Pur_RcvMain"_s, second), 1);
}

// ---------------------------------------------------------------- the purchase without an order

TEST_F(PurchasingTest, APurchaseWithoutAnOrderIsPricedPerPurchaseUnitAndCountsIntoStock)
{
    openList(kNRcv);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        DataSet& h = e.EditBaseDataSet;
        // A new purchase without an order starts in RMB.
        EXPECT_EQ(h.value(u"Cur"_s).toString(), u"RMB"_s);
        EXPECT_EQ(h.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        EXPECT_EQ(autoPrice(e)->text(), u"输入物品编码后从已审批的采购价目表中自动调入最新价格"_s);
        choose(e, u"LocCode"_s, u"L1"_s);
        h[u"VenName"_s] = u"路边店"_s;
        addRow(e, A, 2, 15);
        EXPECT_EQ(post(e), QString());
        // 2 boxes become 24 stock units.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Qty"_s].asFloat(), 24.0);
        // The amount uses the purchase quantity: 2 × 15 = 30.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Amt"_s].asFloat(), 30.0);
        h[u"Cur"_s] = QVariant();
        // Saving needs a currency.
        EXPECT_EQ(save(e), u"请选择结算币种.."_s);
        h[u"Cur"_s] = u"USD"_s;
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(scalar(u"select docNum from Pur_NRcvMain"_s).toString().startsWith(u"NP2604"_s));
    // The list: the amount on the purchase quantity, the rate and the home value.
    list->refreshKeepPos();
    // The list row is found by the vendor name typed in the form.
    ASSERT_TRUE(list->BaseFormDataSet.locate(u"VenName"_s, u"路边店"_s));
    EXPECT_EQ(list->BaseFormDataSet.value(u"Amt"_s).toDouble(), 30);
    EXPECT_EQ(list->BaseFormDataSet.value(u"CurRate"_s).toDouble(), 7);
    // 30 USD at a rate of 7 is 210 at home.
    EXPECT_EQ(list->BaseFormDataSet.value(u"HomeAmt"_s).toDouble(), 210);
    const int sid = scalar(u"select Sid from Pur_NRcvMain"_s).toInt();
    auto w = window(*session, kNRcv, sid);
    for (int act : {12, 24, 45, 57})
        action(*w, act, {Answer::Yes});
    EXPECT_EQ(status(u"Pur_NRcvMain"_s, sid), 7);
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L1"_s, StockNormal, {}, 0, QDate()); });
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_CurStock where mfSerID = ?"_s, {A}).toDouble(), 24);
    // Ten million on the purchase quantity is refused.
    const int big = freeDoc(u"Pur_NRcv"_s, 1, u"2026-04-10"_s, u"L1"_s, {{A, 4, 2500000}});
    w = window(*session, kNRcv, big);
    EXPECT_EQ(action(*w, 12, {Answer::Yes}), QStringList{u"此收货单金额超过一千万，请先查正.."_s});
    EXPECT_EQ(status(u"Pur_NRcvMain"_s, big), 1);
}

TEST_F(PurchasingTest, APurchaseDearerThanThePriceListIsQuestionedOnEveryStep)
{
    // On the purchase's date the list says 2 USD (14 RMB); a later and a pending list do not count.
    priceList(u"2026-04-01"_s, u"USD"_s, 7, A, 2);
    // This list is dated after the purchase.
    priceList(u"2026-04-20"_s, u"RMB"_s, 7, A, 20);
    // This list is only at status 1.
    priceList(u"2026-04-05"_s, u"RMB"_s, 1, A, 20);
    const QString ask = u"按本币计算,此单中物品物料A(A01)价格为15，高于采购价目表中的价格14\r\n确实要继续吗？"_s;
    // B has no list price, so only A's 15 against 14 is questioned.
    const int sid = freeDoc(u"Pur_NRcv"_s, 1, u"2026-04-10"_s, u"L1"_s, {{B, 1, 1}, {A, 1, 15}});
    auto w = window(*session, kNRcv, sid);
    // A No stops the submission after the question, and the purchase stays at 1.
    EXPECT_EQ(action(*w, 12, {Answer::No}), QStringList{ask});
    EXPECT_EQ(status(u"Pur_NRcvMain"_s, sid), 1);
    for (int act : {12, 24, 45, 57}) {
        // Two Yes answers each step: the price question, then the confirmation.
        const QStringList texts = action(*w, act, {Answer::Yes, Answer::Yes});
        EXPECT_EQ(texts.value(0), ask) << act;
    }
    EXPECT_EQ(status(u"Pur_NRcvMain"_s, sid), 7);
    // At the list's price nothing is asked.
    const int fair = freeDoc(u"Pur_NRcv"_s, 1, u"2026-04-10"_s, u"L1"_s, {{A, 1, 14}});
    w = window(*session, kNRcv, fair);
    EXPECT_EQ(action(*w, 12, {Answer::Yes}), QStringList{u"确实要提交复核该文件吗？"_s});
    // The comparison view: the home price, the list's and the difference; none for B.
    openList(kNRcv);
    locate(u"docNum"_s, scalar(u"select docNum from Pur_NRcvMain where Sid = ?"_s, {sid}).toString());
    // B has no list price, so its list and difference fields are empty. A reads 15, 14 and a
    // difference of 1.
    EXPECT_EQ(viewRows(u"PriceViewAction"_s, {u"SerCode"_s, u"HomeUp"_s, u"ListUp"_s, u"DifUp"_s}),
              (QStringList{u"B01 1  "_s, u"A01 15 14 1"_s}));
}

// ---------------------------------------------------------------- the return without an order

TEST_F(PurchasingTest, AReturnWithoutAnOrderTakesTheLastPurchasePriceAndWarnsOnEveryStep)
{
    // Bought: 3 of A, the last on 5 April at 11 (a later row of an earlier date at 13 is not
    // the last); the first row of two on one date is the automatic price.
    freeDoc(u"Pur_NRcv"_s, 7, u"2026-04-02"_s, u"L1"_s, {{A, 2, 13}}, u"RMB"_s, 900);
    freeDoc(u"Pur_NRcv"_s, 7, u"2026-04-05"_s, u"L1"_s, {{A, 1, 11}}, u"RMB"_s, 100);
    // B has two rows on 5 April: row 700 at 12 and row 600 at 10. The lower row, 600, gives the
    // price of 10, unlike the purchase price list, where the later row wins.
    freeDoc(u"Pur_NRcv"_s, 7, u"2026-04-05"_s, u"L1"_s, {{B, 1, 12}}, u"RMB"_s, 700);
    freeDoc(u"Pur_NRcv"_s, 7, u"2026-04-05"_s, u"L1"_s, {{B, 1, 10}}, u"RMB"_s, 600);
    openList(kNRet);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        QCheckBox* tick = autoPrice(e);
        EXPECT_EQ(tick->text(), u"输入物品编码后自动从最后一次采购记录中调入价格"_s);
        // With the date cleared, ticking asks for both currency and date.
        e.EditBaseDataSet[u"FDate"_s] = QVariant();
        prompter.clear();
        tick->setChecked(true);
        EXPECT_EQ(prompter.lastText(), u"请先选择结算币种并输入日期.."_s);
        e.EditBaseDataSet[u"FDate"_s] = QDate(2026, 4, 10);
        tick->setChecked(true);
        addRow(e, B, 1, QVariant());
        // B is priced from row 600.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 10.0);
        e.BaseEditItemDataSet.cancel();
    }));
    struct Case {
        const char* what;
        std::vector<std::tuple<int, double, double>> rows;
        std::vector<Answer> answers;
        QString warning;
        int status;
    };
    // Every warning ends with this question about going on with submission.
    const QString ask = u"\r\n确实需要继续提交复核该文件吗？"_s;
    // A has 3 bought and a last price of 11. Returning 3 at 11 passes; C never bought, 4 against
    // 3, and 12 against 11 each warn and are stopped with No.
    const Case cases[] = {
        {"fine", {{A, 3, 11}}, {}, QString(), 2},
        {"never bought", {{C, 1, 1}}, {Answer::No}, u"警告!\r\n物品C01(物料C)并没有采购记录"_s + ask, 1},
        {"more than bought", {{A, 4, 11}}, {Answer::No}, u"警告!\r\n在本核算期内,物品A01(物料A)包括本单总共将退货数4,大于已采购数量3"_s + ask, 1},
        {"dearer than the last purchase", {{A, 1, 12}}, {Answer::No}, u"警告!\r\n按本币计算，此单物品A01(物料A)退货价为12，大于上次采购价格11"_s + ask, 1},
    };
    for (const Case& c : cases) {
        // Each case starts with no returns, so "more than bought" counts only this return's 4.
        db.exec(u"delete from Pur_NRetMain"_s);
        const int sid = freeDoc(u"Pur_NRet"_s, 1, u"2026-04-10"_s, u"L1"_s, c.rows);
        auto w = window(*session, kNRet, sid);
        std::vector<Answer> answers = c.answers;
        // A passing case still needs a Yes for the action's own confirmation.
        if (c.status == 2)
            answers.push_back(Answer::Yes);
        prompter.clear();
        EXPECT_TRUE(w->DocActionDataSet.locate(u"ActCode"_s, 12));
        w->EditBaseMemo->setPlainText(u"同意"_s);
        for (Answer a : answers)
            prompter.answer(a);
        runCommand(*session, [&] { w->DocActionGridDblClick(); });
        QStringList texts = prompter.texts();
        // The confirmation is removed so that only the warnings are compared.
        texts.removeAll(u"确实要提交复核该文件吗？"_s);
        EXPECT_EQ(texts.join(u" | "_s), c.warning) << c.what;
        EXPECT_EQ(status(u"Pur_NRetMain"_s, sid), c.status) << c.what;
    }
    // Unlike a sales return, checking it warns again; approved, it leaves the location.
    db.exec(u"delete from Pur_NRetMain"_s);
    // 100 stock units of A go into L2 so that the approved return has stock to leave.
    stockIn(u"L2"_s, A, 100);
    const int sid = freeDoc(u"Pur_NRet"_s, 2, u"2026-04-10"_s, u"L2"_s, {{A, 1, 12}});
    auto w = window(*session, kNRet, sid);
    // Checking (action 24) shows the price warning again, and a No keeps the return at 2.
    EXPECT_TRUE(action(*w, 24, {Answer::No}).value(0).startsWith(u"警告!\r\n按本币计算，此单物品A01(物料A)退货价为12"_s));
    EXPECT_EQ(status(u"Pur_NRetMain"_s, sid), 2);
    // Each remaining step needs two Yes answers: the warning and the confirmation.
    for (int act : {24, 45, 57})
        action(*w, act, {Answer::Yes, Answer::Yes});
    EXPECT_EQ(status(u"Pur_NRetMain"_s, sid), 7);
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L2"_s, StockNormal, {}, 0, QDate()); });
    // 100 − 12 (1 box) = 88 left in L2.
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_CurStock where mfSerID = ?"_s, {A}).toDouble(), 88);
    // The last-price view: the last purchase up to the return date, the difference per unit
    // and over the quantity.
    openList(kNRet);
    locate(u"docNum"_s, scalar(u"select docNum from Pur_NRetMain where Sid = ?"_s, {sid}).toString());
    // The last purchase up to 10 April is 11 on 5 April. The difference is 11 − 12 = −1 per unit,
    // and −1 over the single box.
    EXPECT_EQ(viewRows(u"LastPriceAction"_s, {u"SerCode"_s, u"RetUp"_s, u"LastUp"_s, u"LastDate"_s, u"DifUp"_s, u"DifAmt"_s}),
              QStringList{u"A01 12 11 2026-04-05 -1 -1"_s});
}

TEST_F(PurchasingTest, ThePriceViewsNeedTheOtherRight)
{
    // One document in each list, so that each list has a row to open a view on.
    freeDoc(u"Pur_NRcv"_s, 1, u"2026-04-10"_s, u"L1"_s, {{A, 1, 1}});
    freeDoc(u"Pur_NRet"_s, 1, u"2026-04-10"_s, u"L1"_s, {{A, 1, 1}});
    db.exec(u"insert into sys_UserGrp(GrpCode, CDesc) values ('Buy', '采购组')"_s);
    // Group Buy gets L1 and both modules, with access on but Other off.
    db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('u01', '张三', 'Buy')"_s);
    db.exec(u"insert into sys_AuthorizeLoc(UserCode, LocCode, Acs) values ('u01', 'L1', true)"_s);
    db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs, Other) values ('Buy', ?, true, false), ('Buy', ?, true, false) "
            "on conflict (UserGrp, ModCode) do update set Acs = true, Other = false"_s,
            {kNRcv, kNRet});
    // The session now acts as u01, not as an administrator.
    session->SysLogUserCode = u"u01"_s;
    session->SysLogGrpCode = u"Buy"_s;
    session->IsAdminGroup = false;
    // Rights are rebuilt for the changed session user before the lists open.
    buildRightsFragments(*session);
    const std::tuple<int, QString, QString> views[] = {
        {kNRcv, u"PriceViewAction"_s, u"错误，查看标准价目需要获得其它权限.."_s},
        {kNRet, u"LastPriceAction"_s, u"错误，查看最后采购价需要获得其它权限.."_s},
    };
    for (const auto& [code, action, refusal] : views) {
        // The previous list is deleted and the pointer reset before the next module is opened.
        delete list;
        list = nullptr;
        openList(code);
        ASSERT_GT(list->BaseFormDataSet.recordCount(), 0) << code;
        list->BaseFormDataSet.first();
        prompter.clear();
        list->findChild<QAction*>(action)->trigger();
        // Each price view is refused with its own message about the missing right.
        EXPECT_EQ(prompter.lastText(), refusal) << code;
    }
}

// ---------------------------------------------------------------- the queries

TEST_F(PurchasingTest, TheReceiptProgressCountsApprovedAndPendingReceiptsAndReturnsInPurchaseUnits)
{
    // PO2 is at status 1 and never appears in the query, which lists approved orders.
    order(u"PO1"_s, 7, {{A, 8, 1}, {B, 5, 1}});
    order(u"PO2"_s, 1, {{A, 4, 1}});
    order(u"PO3"_s, 7, {{A, 3, 1}});
    // PO1 A: 5 approved, 2 pending, 100 void and 1 returned. Approved received is 5 − 1 = 4, and
    // what is left is 8 − 4 = 4.
    receipt(u"PO1"_s, u"L1"_s, 7, {{A, 5}});
    receipt(u"PO1"_s, u"L1"_s, 2, {{A, 2}, {B, 1}});
    receipt(u"PO1"_s, u"L1"_s, 9, {{A, 100}});
    receipt(u"PO1"_s, u"L1"_s, 7, {{A, 1}}, u"Pur_Ret"_s);
    receipt(u"PO2"_s, u"L1"_s, 1, {{A, 1}});
    receipt(u"PO3"_s, u"L1"_s, 7, {{A, 3}});
    // 500420 is the receipt progress query module.
    openList(500420);
    auto progress = [&] {
        // Refreshed so that the current checkbox setting and data apply.
        list->refreshKeepPos();
        QStringList out;
        DataSet& d = list->BaseFormDataSet;
        for (d.first(); !d.eof(); d.next())
            out << QStringList{d.value(u"PurPO"_s).toString(), d.value(u"SerCode"_s).toString(), d.value(u"ordQty"_s).toString(),
                               d.value(u"RcvQty"_s).toString(), d.value(u"unAppRcvQty"_s).toString(), d.value(u"difQty"_s).toString()}
                       .join(u" "_s);
        // Sorted because the query's row order is not under test.
        out.sort();
        return out;
    };
    // At first only what is left to receive: PO3 is complete.
    EXPECT_EQ(progress(), (QStringList{u"PO1 A01 8 4 2 4"_s, u"PO1 B01 5 0 1 5"_s}));
    list->BaseCheckBox->setChecked(false);
    EXPECT_EQ(progress(), (QStringList{u"PO1 A01 8 4 2 4"_s, u"PO1 B01 5 0 1 5"_s, u"PO3 A01 3 3 0 0"_s}));
    // The detail view opens on the PO1 A row.
    ASSERT_TRUE(list->BaseFormDataSet.locate(QStringList{u"PurPO"_s, u"SerCode"_s}, {u"PO1"_s, u"A01"_s}));
    QStringList detail = viewRows(u"DetailAction"_s, {u"DocType"_s, u"appQty"_s, u"unAppQty"_s});
    detail.sort();
    // The approved receipt of 5 and the return of −1 are in appQty. The pending receipt of 2 is in
    // unAppQty. The void 100 is left out.
    EXPECT_EQ(detail, (QStringList{u"采购收货单  2"_s, u"采购收货单 5 "_s, u"采购退货单 -1 "_s}));
}

TEST_F(PurchasingTest, TheOrderQueryListsTheLinesOfApprovedOrders)
{
    // PO1 at A 3 and B 1 per unit. The currency is set to USD below, so the home prices become 3 ×
    // 7 and 1 × 7.
    order(u"PO1"_s, 7, {{A, 2, 3}, {B, 5, 1}});
    order(u"PO2"_s, 1, {{A, 4, 1}});
    db.exec(u"update Pur_PoMain set Cur = 'USD' where docNum = 'PO1'"_s);
    // 500410 is the order query module.
    openList(500410);
    QStringList rows;
    DataSet& d = list->BaseFormDataSet;
    for (d.first(); !d.eof(); d.next())
        rows << QStringList{d.value(u"docNum"_s).toString(), d.value(u"VenName"_s).toString(), d.value(u"SerCode"_s).toString(),
                            d.value(u"PrUom"_s).toString(), d.value(u"PurQty"_s).toString(), d.value(u"HomeUp"_s).toString(),
                            d.value(u"PoTypeText"_s).toString()}
                    .join(u" "_s);
    rows.sort();
    // B has no purchase unit, which leaves the empty PrUom and the doubled space.
    EXPECT_EQ(rows, (QStringList{u"PO1 甲供应商 A01 BOX 2 21 非制令计划"_s, u"PO1 甲供应商 B01  5 7 非制令计划"_s}));
}

// Taking back an approved return re-checks what receiving against the order checked: ordered 8,
// received 8, 2 sent back, 2 more received; voiding the return would leave 10 received against
// 8.  An order that approved receipts stand on stays approved.
TEST_F(PurchasingTest, TakingBackAReturnOrAnOrderRechecksWhatStandsOnIt)
{
    // The order is at status 8 with one approved receipt of 8. The first receipt takes the
    // counter's 1 and is named Pur_Rcv1.
    const int ord = order(u"PO1"_s, 8, {{A, 8, 1}});
    receipt(u"PO1"_s, u"L1"_s, 7, {{A, 8}});
    const int ret = receipt(u"PO1"_s, u"L1"_s, 8, {{A, 2}}, u"Pur_Ret"_s);
    receipt(u"PO1"_s, u"L1"_s, 7, {{A, 2}});
    // Taking back the return (action 89) would leave 8 + 2 = 10 received against 8, so it is
    // refused with an excess of 2.
    EXPECT_EQ(action(*window(*session, kRet, ret), 89, {Answer::Yes}).last(),
              u"错误，采购POPO1中物品物料A已审批收货的数量将超出采购PO数量2，请先处理收货单.."_s);
    EXPECT_EQ(status(u"Pur_RetMain"_s, ret), 8);
    // The order cannot be taken back while Pur_Rcv1 stands on it.
    EXPECT_EQ(action(*window(*session, kPo, ord), 89, {Answer::Yes}).last(), u"错误，采购POPO1已有已审批的收货单Pur_Rcv1，请先处理.."_s);
    EXPECT_EQ(status(u"Pur_PoMain"_s, ord), 8);
    // Both refusals leave no transaction open.
    EXPECT_FALSE(db.inTransaction());
}
