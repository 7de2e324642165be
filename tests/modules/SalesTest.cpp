// Sales documents: the customer order's window (its checks and messages in their order, the
// customer's terms copied, amounts, the automatic price from the newest approved price list,
// the amount cap, the margin check and the cost view), the price list's one price a day and
// the query of prices on a date, delivery notes against an order (the order's items only,
// over-delivery refused on submission and on approval even with eight clients approving at
// once, the stock refused on approval) and the delivery progress of the orders; returns against
// an order (never more than the approved notes delivered), counter sales (amounts, change, the
// quantity box, the stock), non-contract sales (the order's checks, the stock) and their
// returns (the last sale's price, the three warnings); the quotation by what it does otherwise
// (no customer order number, the freight and the total with it), and the customer goods
// settings (their checks in order, one per customer and item even when two clients save at
// once, the price for those with the price right).
#include "TradeDocFixture.h"
#include "forms/DBGrid.h"
#include "forms/ItemGrid.h"
#include "engine/Stock.h"
#include "forms/ViewBaseForm.h"
#include "engine/Workflow.h"
#include "security/Rights.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTableView>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QPlainTextEdit>

#include <atomic>
#include <string_view>
#include <thread>
#include <tuple>

using namespace kv;

namespace {

// The three module codes open the price list (kCat), customer order (kOrd) and delivery note (kDn)
// windows and lists; further module codes are declared beside the sections that use them.
constexpr int kCat = 300010;
constexpr int kOrd = 300110;
constexpr int kDn = 300120;

// Builds on the trade document fixture. The helpers below write documents straight into the tables
// in any status, bypassing the windows' checks, so a test can set up states that the windows would
// refuse and then run a single action against them.
class SalesTest : public kvtest::TradeDocTest {
protected:
    // SetUp adds two customers and three items on top of the base fixture; every test below reads
    // the items through A, B and C.
    void SetUp() override
    {
        TradeDocTest::SetUp();
        // When the base fixture skipped or failed, there may be no usable database, so nothing
        // more is inserted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // C01 carries USD, payment term M30 and a full address, contact and telephone, so choosing
        // it visibly replaces the defaults. C02 carries RMB, CASH and nulls. The tests expect
        // qryCusAddr to be Prov, City and CAddr run together: "广东东莞长安镇一路1号".
        db.exec(u"insert into Mf_Unit(UnitCode, CDesc, IsCus, Cur, PayTerm, Prov, City, CAddr, Contact, TelNo) values "
                "('C01', '甲公司', true, 'USD', 'M30', '广东', '东莞', '长安镇一路1号', '王经理', '0769-1234'), "
                "('C02', '乙公司', true, 'RMB', 'CASH', null, null, null, null, null)"_s);
        // Item C01 shares its code with customer C01; they sit in different tables (Mf_ItemMast
        // and Mf_Unit), so the two never clash.
        db.exec(u"insert into Mf_ItemMast(SerCode, CDesc) values ('A01', '物料A'), ('B01', '物料B'), ('C01', '物料C')"_s);
        // The Sids are read back rather than assumed, so the tests hold whatever values the
        // database's key sequence hands out.
        A = scalar(u"select Sid from Mf_ItemMast where SerCode = 'A01'"_s).toInt();
        B = scalar(u"select Sid from Mf_ItemMast where SerCode = 'B01'"_s).toInt();
        C = scalar(u"select Sid from Mf_ItemMast where SerCode = 'C01'"_s).toInt();
    }

    // Inserts an order for customer C01 with CusPO PO-1, term M30 and delivery date 2026-04-30 in
    // the given status, and returns its Sid. The rows are numbered Sn 1, 2, … in the order given,
    // and no window check (the amount cap, the margin check) runs on them.
    int order(const QString& num, int status, const std::vector<Row>& rows, const QString& cur = u"RMB"_s)
    {
        const int sid = scalar(u"insert into Sal_CusOrdMain(docNum, docStatus, CusCode, CusPO, Cur, PayTerm, FDate) "
                               "values (?, ?, 'C01', 'PO-1', ?, 'M30', '2026-04-30') returning Sid"_s,
                               {num, status, cur})
                            .toInt();
        int sn = 0;
        for (const Row& r : rows)
            db.exec(u"insert into Sal_CusOrdItem(Mid, Sn, mfSerID, Qty, Up) values (?, ?, ?, ?, ?)"_s, {sid, ++sn, r.item, r.qty, r.up});
        return sid;
    }
    // Inserts a delivery note (table "Sal_Dn") or a return ("Sal_Ret") against order number
    // `order`, dated 2026-04-10. Its docNum is the table stem plus the shared counter. For
    // example, after one stockIn the first note is "Sal_Dn2", and a refusal message later relies
    // on that name.
    int note(const QString& order, const QString& loc, int status, const std::vector<Row>& rows, const QString& table = u"Sal_Dn"_s)
    {
        const int sid = scalar(u"insert into "_s + table + u"Main(docNum, docStatus, CusOrd, LocCode, FDate) values (?, ?, ?, ?, '2026-04-10') returning Sid"_s,
                               {QVariant(table + QString::number(++numbers)), status, order, loc})
                            .toInt();
        int sn = 0;
        // Each row records only item and quantity; notes and returns carry no price.
        for (const Row& r : rows)
            db.exec(u"insert into "_s + table + u"Item(Mid, Sn, mfSerID, Qty) values (?, ?, ?, ?)"_s, {sid, ++sn, r.item, r.qty});
        return sid;
    }
    // An approved adjustment (status 7) dated 2026-04-01 puts the rows into `loc`, so stock checks
    // on approval have something to count. Its number "AJ"+counter shares the same counter as
    // every other helper.
    void stockIn(const QString& loc, const std::vector<Row>& rows)
    {
        const int sid = scalar(u"insert into Inv_AdjMain(FDate, locCode, docStatus, docNum) values ('2026-04-01', ?, 7, ?) returning Sid"_s,
                               {loc, QVariant(u"AJ"_s + QString::number(++numbers))})
                            .toInt();
        for (const Row& r : rows)
            db.exec(u"insert into Inv_AdjItem(Mid, Sn, mfSerID, Qty) values (?, 1, ?, ?)"_s, {sid, r.item, r.qty});
    }
    // One price list per call, holding a single row for `item` at `up` in `cur`. A nonzero rowSid
    // forces the row's Sid, so a test can give an older list a larger row key than a newer one.
    int priceList(const QString& date, const QString& cur, int status, int item, double up, int rowSid = 0)
    {
        const int sid = scalar(u"insert into Sal_CatMain(docNum, docStatus, FDate, Cur) values (?, ?, ?, ?) returning Sid"_s,
                               {QVariant(u"PL"_s + QString::number(++numbers)), status, date, cur})
                            .toInt();
        // Zero leaves the row's Sid to the database; any other value is written as given, so two
        // calls must not pass the same value.
        if (rowSid)
            db.exec(u"insert into Sal_CatItem(Sid, Mid, Sn, mfSerID, Up) values (?, ?, 1, ?, ?)"_s, {rowSid, sid, item, up});
        else
            db.exec(u"insert into Sal_CatItem(Mid, Sn, mfSerID, Up) values (?, 1, ?, ?)"_s, {sid, item, up});
        return sid;
    }

    // A non-contract sale ("Sal_NDn") or return ("Sal_NRet") with priced rows; their Sid.
    int pricedDoc(const QString& stem, int status, const QString& date, const QString& loc,
                         const std::vector<std::tuple<int, double, double>>& rows, const QString& cur = u"RMB"_s, int rowSid = 0)
    {
        // Header of a non-contract sale or return, numbered stem+counter (for example "Sal_NDn5"),
        // with date, location and currency. The rows are (item, qty, price) tuples.
        const int sid = scalar(u"insert into "_s + stem + u"Main(docNum, docStatus, FDate, LocCode, Cur) values (?, ?, ?, ?, ?) returning Sid"_s,
                                 {QVariant(stem + QString::number(++numbers)), status, date, loc, cur})
                            .toInt();
        int sn = 0;
        for (const auto& [item, qty, up] : rows) {
            // With rowSid set, the rows get consecutive Sids from it (rowSid++). This lets a test
            // fix which of two documents holds the larger row key.
            if (rowSid)
                db.exec(u"insert into "_s + stem + u"Item(Sid, Mid, Sn, mfSerID, Qty, Up) values (?, ?, ?, ?, ?, ?)"_s, {rowSid++, sid, ++sn, item, qty, up});
            else
                db.exec(u"insert into "_s + stem + u"Item(Mid, Sn, mfSerID, Qty, Up) values (?, ?, ?, ?, ?)"_s, {sid, ++sn, item, qty, up});
        }
        return sid;
    }

    // Sids of items A01, B01 and C01, filled in SetUp.
    int A = 0, B = 0, C = 0;
    // Incremented before each use, so the first number handed out is 1. Tests that build docNums
    // themselves (PS…, QU…) draw from it too, and one test predicts the next number as numbers +
    // 1.
    int numbers = 0;
};

} // namespace

// ---------------------------------------------------------------- the customer order

TEST_F(SalesTest, ANewOrderTakesTheCustomersTermsAndIsCheckedInOrderBeforeItIsSaved)
{
    openList(kOrd);
    // An empty field and value open a new document; the lambda then drives the edit window, and
    // openEdit's result is expected to be true once the lambda has run.
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"RMB"_s);
        // The tick is only required to be visible when the window itself is shown; an unshown
        // window passes the check either way.
        EXPECT_TRUE(autoPrice(e)->isVisible() || !e.isVisible());
        EXPECT_FALSE(autoPrice(e)->isChecked());
        // Before any customer is chosen, the customer is the first thing a save asks for.
        EXPECT_EQ(save(e), u"请选择客户.."_s);
        choose(e, u"CusCode"_s, u"C01"_s);
        // The customer's currency and payment term replace the defaults; its address, contact
        // and telephone are shown.
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"USD"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"PayTerm"_s).toString(), u"M30"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryCusAddr"_s).toString(), u"广东东莞长安镇一路1号"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryContact"_s).toString(), u"王经理"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryTelNo"_s).toString(), u"0769-1234"_s);
        // Term M30 is expected to give 30 payment days.
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryPayDays"_s).toInt(), 30);
        // Each check in its order: what is missing first is told first.
        struct Case {
            const char* clear;
            QVariant blank;
            QString message;
        };
        // Each case blanks exactly one field after the loop has reset all four to valid values, so
        // each message can only come from that field's own check. CusPO blanked to three spaces
        // still counts as missing.
        const Case cases[] = {
            {"Cur", QVariant(), u"请选择结算币种.."_s},
            {"PayTerm", QVariant(), u"请选择结算方式.."_s},
            {"FDate", QVariant(), u"请输入交货日期.."_s},
            {"CusPO", u"   "_s, u"请输入客户订单号.."_s},
        };
        for (const Case& c : cases) {
            // The reset runs before every case; without it, a field blanked in one case would
            // raise its own message again in the next.
            e.EditBaseDataSet[u"Cur"_s] = u"USD"_s;
            e.EditBaseDataSet[u"PayTerm"_s] = u"M30"_s;
            e.EditBaseDataSet[u"FDate"_s] = QDate(2026, 4, 30);
            e.EditBaseDataSet[u"CusPO"_s] = u"PO-77"_s;
            e.EditBaseDataSet[QLatin1String(c.clear)] = c.blank;
            EXPECT_EQ(save(e), c.message) << c.clear;
        }
        // The last case left CusPO blank, so it is restored before the rows are entered.
        e.EditBaseDataSet[u"CusPO"_s] = u"PO-77"_s;
        // Rows: a price and a quantity above zero; the amount is quantity × price, none
        // without a price, summed in the footer.
        addRow(e, A, 3, QVariant());
        EXPECT_TRUE(e.BaseEditItemDataSet[u"Amt"_s].isNull());
        EXPECT_EQ(post(e), u"请输入有效单价或者删除空行.."_s);
        // A zero price is refused with the same message as a missing one.
        e.BaseEditItemDataSet[u"Up"_s] = 0;
        EXPECT_EQ(post(e), u"请输入有效单价或者删除空行.."_s);
        e.BaseEditItemDataSet[u"Up"_s] = 2.5;
        // With a valid price, the quantity is checked next; zero is refused.
        e.BaseEditItemDataSet[u"Qty"_s] = 0;
        EXPECT_EQ(post(e), u"请输入有效数量或者删除空行.."_s);
        e.BaseEditItemDataSet[u"Qty"_s] = 3;
        EXPECT_EQ(post(e), QString());
        // 3 × 2.5 = 7.5.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Amt"_s].asFloat(), 7.5);
        addRow(e, B, 4, 1.25);
        EXPECT_EQ(post(e), QString());
        // The footer sums the rows: 7.5 + 4 × 1.25 = 12.5.
        EXPECT_EQ(e.BaseEditItemGrid->footerValue(u"Amt"_s), u"12.5"_s);
        // The grid's tooltip carries the message about totals over ten million.
        EXPECT_EQ(e.BaseEditItemGrid->toolTip(), u"总金额超过千万无效..."_s);
        EXPECT_EQ(save(e), QString());
        // Once saved, the window is no longer editing and the tick is hidden again.
        EXPECT_TRUE(autoPrice(e)->isHidden());
    }));
    Result doc = db.run(u"select Sid, docNum, CusCode::text, Cur::text, PayTerm::text, CusPO, FDate from Sal_CusOrdMain"_s);
    ASSERT_EQ(doc.rows(), 1);
    // The saved number is generated by the system; only its prefix is checked.
    EXPECT_TRUE(doc.text(0, 1).startsWith(u"SC2604"_s)) << doc.text(0, 1).toStdString();
    EXPECT_EQ(doc.text(0, 2), u"C01"_s);
    EXPECT_EQ(doc.text(0, 3), u"USD"_s);
    EXPECT_EQ(doc.text(0, 5), u"PO-77"_s);
    // The rows come back in Sn order with the quantity and price that were entered, so saving
    // neither reorders nor rounds them.
    EXPECT_EQ(scalar(u"select string_agg(Sn || ':' || Qty::float8 || 'x' || Up::float8, ',' order by Sn) from Sal_CusOrdItem where Mid = ?"_s,
                     {doc.value(0, 0)})
                  .toString(),
              u"1:3x2.5,2:4x1.25"_s);
    // The list shows the amount, its home-currency value (× 7) and the home currency.
    list->refreshKeepPos();
    locate(u"docNum"_s, doc.text(0, 1));
    EXPECT_EQ(list->BaseFormDataSet.value(u"Amt"_s).toDouble(), 12.5);
    // 12.5 USD at rate 7 gives 87.5 in the home currency.
    EXPECT_EQ(list->BaseFormDataSet.value(u"HomeAmt"_s).toDouble(), 87.5);
    EXPECT_EQ(list->BaseFormDataSet.value(u"HomeCur"_s).toString(), u"人民币"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"CusName"_s).toString(), u"甲公司"_s);
}

TEST_F(SalesTest, TheAutomaticPriceIsTheNewestApprovedListPriceInTheOrdersCurrency)
{
    // The list of 31 March has the item's row with a much greater key than the list of
    // 1 April: a date folded together with the key (date × 100 + key) would take the older.
    priceList(u"2026-03-31"_s, u"RMB"_s, 7, A, 70, 500);
    // The newest approved RMB list for A on the working date is this one at 63, even though the 31
    // March row has the larger key (500 against 10).
    priceList(u"2026-04-01"_s, u"RMB"_s, 7, A, 63, 10);
    // A newer list that is not approved (status 5) and one that is void (status 9) must both be
    // passed over.
    priceList(u"2026-04-05"_s, u"RMB"_s, 5, A, 99);  // not approved
    priceList(u"2026-04-09"_s, u"RMB"_s, 9, A, 98);  // void
    // An approved USD list for B; its price is used as it stands for a USD order.
    priceList(u"2026-04-02"_s, u"USD"_s, 7, B, 2);
    openList(kOrd);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        QCheckBox* tick = autoPrice(e);
        ASSERT_TRUE(tick);
        // No currency, no automatic price.
        e.EditBaseDataSet[u"Cur"_s] = QVariant();
        // Clearing the prompter makes lastText the message from this tick alone.
        prompter.clear();
        tick->setChecked(true);
        EXPECT_EQ(prompter.lastText(), u"请先选择结算币种.."_s);
        EXPECT_FALSE(tick->isChecked());
        e.EditBaseDataSet[u"Cur"_s] = u"USD"_s;
        tick->setChecked(true);
        EXPECT_TRUE(tick->isChecked());
        // 63 RMB at 1 is 9 USD at 7; 2 USD stay 2 USD; an item on no list keeps its price.
        addRow(e, A, 1, QVariant());
        // 63 RMB ÷ 7 = 9 USD.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 9.0);
        EXPECT_EQ(post(e), QString());
        // C is on no list, so the typed 5 stays when the item is set to C.
        addRow(e, C, 1, 5);
        e.BaseEditItemDataSet[u"mfSerID"_s] = C;
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 5.0);
        // Changing the item to B looks its price up again: 2 USD from the USD list, with no
        // conversion.
        e.BaseEditItemDataSet[u"mfSerID"_s] = B;
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 2.0);
        EXPECT_EQ(post(e), QString());
        // Another currency clears the tick: prices are no longer taken.
        e.EditBaseDataSet[u"Cur"_s] = u"RMB"_s;
        EXPECT_FALSE(tick->isChecked());
        // With the tick cleared by the currency change, the typed 4 is kept.
        addRow(e, A, 1, 4);
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 4.0);
        // The unposted row is cancelled so the next addRow starts on a fresh row.
        e.BaseEditItemDataSet.cancel();
        // A currency without a rate gives no price (instead of a division by zero).
        e.EditBaseDataSet[u"Cur"_s] = u"XXX"_s;
        tick->setChecked(true);
        addRow(e, A, 1, 4);
        // The price typed (4) survives when the currency has no rate.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 4.0);
        e.BaseEditItemDataSet.cancel();
    }));
}

TEST_F(SalesTest, TheTickShowsWhileEditingOnly)
{
    // Status 1, so the order can be modified.
    const int sid = order(u"SO1"_s, 1, {{A, 1, 10}});
    auto w = window(*session, kOrd, sid);
    EXPECT_TRUE(autoPrice(*w)->isHidden());
    // Modifying puts the window in editing mode, where the tick appears.
    runCommand(*session, [&] { w->EditModifyClick(); });
    ASSERT_TRUE(w->IsEditing);
    EXPECT_FALSE(autoPrice(*w)->isHidden());
    autoPrice(*w)->setChecked(true);
    // Yes answers the question asked on cancel, so the cancel goes through.
    prompter.defaultAnswer = Answer::Yes;
    runCommand(*session, [&] { w->EditCancelClick(); });
    // If the window is still editing, the prompter's texts show why.
    EXPECT_FALSE(w->IsEditing) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(autoPrice(*w)->isHidden());
    // Cancelling also unticks, so a later edit starts without the automatic price.
    EXPECT_FALSE(autoPrice(*w)->isChecked());
}

TEST_F(SalesTest, SubmittingAnOrderOfTenMillionIsRefused)
{
    // 1 × 9,999,999 is just under ten million.
    const int under = order(u"SO1"_s, 1, {{A, 1, 9999999}});
    // 4 × 2,500,000 is exactly ten million, so the cap refuses at ten million, not only above it.
    const int at = order(u"SO2"_s, 1, {{A, 4, 2500000}});
    auto w = window(*session, kOrd, under);
    // Action 12 (submission) asks only its confirmation, answered Yes, and the status moves to 2.
    EXPECT_EQ(action(*w, 12, {Answer::Yes}), QStringList{u"确实要提交复核该文件吗？"_s});
    EXPECT_EQ(status(u"Sal_CusOrdMain"_s, under), 2);
    w = window(*session, kOrd, at);
    // Only the refusal is shown, never the confirmation, so the cap is checked before the user is
    // asked; the status stays 1.
    EXPECT_EQ(action(*w, 12, {Answer::Yes}), QStringList{u"此订单金额超过一千万元，请先查正.."_s});
    EXPECT_EQ(status(u"Sal_CusOrdMain"_s, at), 1);
}

TEST_F(SalesTest, TheMarginCheckAsksWithTheFiguresBelowTheMinimumRate)
{
    // A minimum margin of 10%.
    session->settings.MinProfitMargin = 0.1;
    // A costs 60 + 40 = 100 a unit. C has no material price and a process price of 3, and the
    // home-currency case below raises no cost question for C.
    db.exec(u"insert into Cst_ItemCost(mfSerID, matUp, ProcUp) values (?, 60, 40), (?, null, 3)"_s, {A, C});
    const QString tail = u"小于财务设定的最低利润率(10%)，确实需要继续提交复核该文件吗？"_s;
    const QString confirm = u"确实要提交复核该文件吗？"_s;
    struct Case {
        const char* what;
        std::vector<Row> rows;
        QString cur;
        std::vector<Answer> answers;
        QStringList texts;
        int status;
    };
    // The rate is profit over cost. 110 − 100 = 10 gives exactly 10%, which is not below the
    // minimum, so no question. 109.99 gives 9.99 (9.99%), which is asked: No stops, Yes goes on to
    // the confirmation. In USD, 2 × 20 × 7 + 10 × 1 × 7 = 350 against a cost of 230 passes.
    // Without B's cost, the first question comes first; if continued, cost 0 gives profit 50 and
    // no percentage.
    const Case cases[] = {
        {"exactly 10%", {{A, 1, 110}}, u"RMB"_s, {Answer::Yes}, {confirm}, 2},
        {"9.99%", {{A, 1, 109.99}}, u"RMB"_s, {Answer::No},
         {u"依照当前BOM和材料价，按本币计算，本单金额：109.99，成本金额100，利润为9.99(9.99%)\n"_s + tail}, 1},
        {"9.99% confirmed", {{A, 1, 109.99}}, u"RMB"_s, {Answer::Yes, Answer::Yes},
         {u"依照当前BOM和材料价，按本币计算，本单金额：109.99，成本金额100，利润为9.99(9.99%)\n"_s + tail, confirm}, 2},
        {"in the home currency", {{A, 2, 20}, {C, 10, 1}}, u"USD"_s, {Answer::Yes}, {confirm}, 2},
        {"no cost at all", {{B, 5, 10}}, u"RMB"_s, {Answer::Yes, Answer::No},
         {u"未能计算物品B01(物料B)的成本，确实需要继续提交复核该文件吗？"_s,
          u"依照当前BOM和材料价，按本币计算，本单金额：50，成本金额0，利润为50\n"_s + tail}, 1},
        {"the list closed", {{B, 5, 10}}, u"RMB"_s, {Answer::No}, {u"未能计算物品B01(物料B)的成本，确实需要继续提交复核该文件吗？"_s}, 1},
        {"empty", {}, u"RMB"_s, {Answer::No}, {u"此订单空白，确实需要继续提交复核该文件吗？"_s}, 1},
    };
    for (const Case& c : cases) {
        // Each order is numbered by its case's text.
        const int sid = order(QString::fromLatin1(c.what), 1, c.rows, c.cur);
        auto w = window(*session, kOrd, sid);
        // Runs the action the way a user does: pick ActCode 12 in the action grid, write a memo,
        // queue the answers, then double-click.
        EXPECT_TRUE(w->DocActionDataSet.locate(u"ActCode"_s, 12));
        w->EditBaseMemo->setPlainText(u"同意"_s);
        prompter.clear();
        for (Answer a : c.answers)
            prompter.answer(a);
        runCommand(*session, [&] { w->DocActionGridDblClick(); });
        EXPECT_EQ(prompter.texts(), c.texts) << c.what;
        EXPECT_EQ(status(u"Sal_CusOrdMain"_s, sid), c.status) << c.what;
    }
    // Switched off by a rate of 0.
    session->settings.MinProfitMargin = 0;
    // A minimum of 0 asks nothing about cost, even for B, which has none.
    const int sid = order(u"off"_s, 1, {{B, 5, 10}});
    EXPECT_EQ(action(*window(*session, kOrd, sid), 12, {Answer::Yes}), QStringList{confirm});
}

// ---------------------------------------------------------------- the price list

TEST_F(SalesTest, AnItemHasOnePriceADay)
{
    openList(kCat);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        // A new list defaults to the working date and RMB.
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"RMB"_s);
        // A price list row is refused for its zero price, not for its missing quantity.
        addRow(e, A, QVariant(), 0);
        EXPECT_EQ(post(e), u"请输入有效单价或者删除空行.."_s);
        e.BaseEditItemDataSet[u"Up"_s] = 12;
        EXPECT_EQ(post(e), QString());
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    // The list saved through the window; it is still status 1.
    const int mine = scalar(u"select Sid from Sal_CatMain"_s).toInt();
    ASSERT_GT(mine, 0);
    ASSERT_EQ(status(u"Sal_CatMain"_s, mine), 1);
    // A list of the same day for the same item clashes even though it is in USD and not yet
    // approved.
    const int other = priceList(u"2026-04-10"_s, u"USD"_s, 1, A, 3);
    // An approved list of the previous day does not clash.
    priceList(u"2026-04-09"_s, u"RMB"_s, 7, A, 11);
    const QString otherNum = scalar(u"select docNum from Sal_CatMain where Sid = ?"_s, {other}).toString();
    auto w = window(*session, kCat, mine);
    // The refusal names the clashing list by its number.
    EXPECT_EQ(action(*w, 12, {Answer::Yes}).last(),
              u"  物品物料A已经存在于价目表"_s + otherNum + u"中,\n同一物品一天内不应该有两个价格，请先查正.."_s);
    EXPECT_EQ(status(u"Sal_CatMain"_s, mine), 1);
    // Once the clashing list is void, submission goes through (status 2).
    db.exec(u"update Sal_CatMain set docStatus = 9 where Sid = ?"_s, {other});
    action(*w, 12, {Answer::Yes});
    EXPECT_EQ(status(u"Sal_CatMain"_s, mine), 2);
    // The list shows the approved lists only.
    const QString mineNum = scalar(u"select docNum from Sal_CatMain where Sid = ?"_s, {mine}).toString();
    list->refreshKeepPos();
    // Only approved lists are shown, so the submitted list is hidden and the single approved list
    // of 9 April is the only line.
    EXPECT_FALSE(listed(u"docNum"_s).contains(mineNum));
    EXPECT_EQ(listed(u"docNum"_s).size(), 1);
    // Approving it directly makes it show after a refresh.
    db.exec(u"update Sal_CatMain set docStatus = 7 where Sid = ?"_s, {mine});
    list->refreshKeepPos();
    EXPECT_TRUE(listed(u"docNum"_s).contains(mineNum));
}

TEST_F(SalesTest, ThePriceListQueryShowsTheNewestApprovedPriceOnTheChosenDate)
{
    priceList(u"2026-03-31"_s, u"RMB"_s, 7, A, 70, 500);
    priceList(u"2026-04-01"_s, u"RMB"_s, 7, A, 63, 10);
    priceList(u"2026-04-05"_s, u"RMB"_s, 5, A, 99);
    // A USD list of B in status 8 is listed; at home it is 2 × 7 = 14.
    priceList(u"2026-04-02"_s, u"USD"_s, 8, B, 2);
    openList(300015);
    // Only the end date picker is moved; each call reruns the query's conditions and returns the
    // sorted lines.
    auto prices = [&](const QDate& on) {
        list->BaseDateTimePicker2->setDate(on);
        runCommand(*session, [&] { list->runConditions(true); });
        QStringList out;
        DataSet& d = list->BaseFormDataSet;
        for (d.first(); !d.eof(); d.next())
            out << QStringList{d.value(u"SerCode"_s).toString(), d.value(u"Up"_s).toString(), d.value(u"Cur"_s).toString(),
                               d.value(u"HomeUp"_s).toString()}
                       .join(u" "_s);
        out.sort();
        return out;
    };
    // On 10 April, A is 63 (the 1 April list, not the 31 March row with the larger key), and the
    // unapproved 99 never shows.
    EXPECT_EQ(prices(QDate(2026, 4, 10)), (QStringList{u"A01 63 RMB 63"_s, u"B01 2 USD 14"_s}));
    // On 31 March, only the list of that day is in force; B's list of 2 April is not yet.
    EXPECT_EQ(prices(QDate(2026, 3, 31)), QStringList{u"A01 70 RMB 70"_s});
}

// ---------------------------------------------------------------- the delivery note

TEST_F(SalesTest, ANoteAgainstAnOrderTakesItsAddressAndCountsOutOfStockOnceApproved)
{
    // SO1 is approved and SO2 (status 1) is not, so only SO1 may be offered to a note.
    order(u"SO1"_s, 7, {{A, 8, 1}, {B, 5, 1}});
    order(u"SO2"_s, 1, {{A, 8, 1}});
    stockIn(u"L1"_s, {{A, 100}});
    openList(kDn);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        choose(e, u"LocCode"_s, u"L1"_s);
        // With the location chosen, the missing order number is the refusal.
        EXPECT_EQ(save(e), u"请输入销售合约号.."_s);
        // Only approved orders are offered.
        auto* box = qobject_cast<QComboBox*>(e.control(u"CusOrd"_s));
        ASSERT_TRUE(box);
        QStringList offered;
        for (int i = 0; i < box->count(); ++i)
            offered << box->itemText(i).section(u"-)"_s, 0, 0);
        EXPECT_TRUE(offered.contains(u"SO1"_s));
        EXPECT_FALSE(offered.contains(u"SO2"_s));
        choose(e, u"CusOrd"_s, u"SO1"_s);
        // The item search offers the order's items.
        EXPECT_EQ(e.itemGrid()->itemSearchTitle(), u"指定销售合约的送货物品"_s);
        // Rebuilding the item search's query makes it follow the chosen order.
        runCommand(*session, [&] { e.BaseCalcMfCodeIndexSQLStr(); });
        QStringList searchable;
        DataSet* search = e.itemGrid()->itemSearchDataSet();
        for (search->first(); !search->eof(); search->next())
            searchable << search->value(u"Code"_s).toString();
        // Only the order's items are searchable: C01 is not.
        EXPECT_EQ(searchable, (QStringList{u"A01"_s, u"B01"_s}));
        // The ship address is the customer's address taken through the order.
        EXPECT_EQ(e.EditBaseDataSet.value(u"ShipAddr"_s).toString(), u"广东东莞长安镇一路1号"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryCusName"_s).toString(), u"甲公司"_s);
        addRow(e, A, 6, QVariant());
        EXPECT_EQ(post(e), QString());
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    const int sid = scalar(u"select Sid from Sal_DnMain"_s).toInt();
    EXPECT_TRUE(scalar(u"select docNum from Sal_DnMain"_s).toString().startsWith(u"DN2604"_s));
    auto w = window(*session, kDn, sid);
    // The four actions take the note through to status 7; 57 is the approval, which counts the
    // goods out of stock.
    action(*w, 12, {Answer::Yes});
    action(*w, 24, {Answer::Yes});
    action(*w, 45, {Answer::Yes});
    action(*w, 57, {Answer::Yes});
    EXPECT_EQ(status(u"Sal_DnMain"_s, sid), 7);
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L1"_s, StockNormal, {}, 0, QDate()); });
    // 100 put in, 6 delivered: 94 left.
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_CurStock where mfSerID = ?"_s, {A}).toDouble(), 94);
    // Fully delivered, the order is no longer offered; an approved return brings it back.
    auto offered = [&] {
        auto e = window(*session, kDn, 0);
        auto* box = qobject_cast<QComboBox*>(e->control(u"CusOrd"_s));
        QStringList codes;
        for (int i = 0; box && i < box->count(); ++i)
            codes << box->itemText(i).section(u"-)"_s, 0, 0);
        return codes;
    };
    EXPECT_TRUE(offered().contains(u"SO1"_s));
    // A note still in status 1 brings SO1 to 6 + 2 of A and 5 of B, and the order drops out of the
    // offer even though the note is not approved.
    note(u"SO1"_s, u"L1"_s, 1, {{A, 2}, {B, 5}});
    EXPECT_FALSE(offered().contains(u"SO1"_s));
    // An approved return of 1 A leaves 1 to deliver, so SO1 is offered again.
    note(u"SO1"_s, u"L1"_s, 7, {{A, 1}}, u"Sal_Ret"_s);
    EXPECT_TRUE(offered().contains(u"SO1"_s));
    // With dnExcess on, a fully delivered order is still offered.
    session->settings.dnExcess = true;
    db.exec(u"delete from Sal_RetMain"_s);
    EXPECT_TRUE(offered().contains(u"SO1"_s));
}

TEST_F(SalesTest, SubmittingRefusesItemsNotOrderedAndDeliveriesBeyondTheOrder)
{
    order(u"SO1"_s, 7, {{A, 8, 1}, {B, 5, 1}});
    // Cases of the shared submission helper: what, rows, returned, other notes, excess allowed,
    // refusal (empty means it passes), void note. 10 of 8 is over by 2; with 2 returned, 10 fits 8
    // + 2; 6 beside 3 is over by 1. An item the order lacks is refused even when excess is
    // allowed, and a void note of 8 does not count.
    submitAgainstOrder(kDn, u"Sal_DnMain"_s, &SysSettings::dnExcess,
                       {
                           {"not ordered", {{A, 1}, {C, 1}}, {}, {}, false, u"错误，销售合约SO1中不需要物料C(C01)"_s},
                           {"not ordered, excess allowed", {{C, 1}}, {}, {}, true, u"错误，销售合约SO1中不需要物料C(C01)"_s},
                           {"10 of 8", {{B, 1}, {A, 10}}, {}, {}, false, u"超量送货错误！\n销售合约SO1中物料A包括本送货单将多送货：2"_s},
                           {"10 of 8 with 2 returned", {{A, 10}}, {{A, 2}}, {}, false, QString()},
                           {"6 and 3 of 8", {{A, 6}}, {}, {{A, 3}}, false, u"超量送货错误！\n销售合约SO1中物料A包括本送货单将多送货：1"_s},
                           {"10 of 8 allowed", {{A, 10}}, {}, {}, true, QString()},
                           {"all of it", {{A, 8}, {B, 5}}, {}, {}, false, QString()},
                           {"all of it beside a void note", {{A, 8}}, {}, {}, false, QString(), {{A, 8}}},
                       },
                       [&](bool back, int st, const std::vector<Row>& rows) {
                           // Builds the case's documents against SO1 at L1: a return when `back`,
                           // otherwise a note.
                           return note(u"SO1"_s, u"L1"_s, st, rows, back ? u"Sal_Ret"_s : u"Sal_Dn"_s);
                       });
}

TEST_F(SalesTest, ApprovalCountsTheApprovedNotesAndTheStock)
{
    order(u"SO1"_s, 7, {{A, 8, 1}});
    stockIn(u"L1"_s, {{A, 100}});
    // Submitted while more was allowed: approving counts what has been delivered.
    note(u"SO1"_s, u"L1"_s, 7, {{A, 5}});
    // A submitted note of 4 beside an approved one of 5.
    const int second = note(u"SO1"_s, u"L1"_s, 5, {{A, 4}});
    auto w = window(*session, kDn, second);
    // On approval, 5 + 4 = 9 of 8 is over by 1, and the note stays in status 5.
    EXPECT_EQ(action(*w, 57, {Answer::Yes}).last(), u"超量送货错误！\n销售合约SO1中物料A包括本送货单将多送货：1"_s);
    EXPECT_EQ(status(u"Sal_DnMain"_s, second), 5);
    // With 3, the total is 5 + 3 = 8 and the approval passes.
    db.exec(u"update Sal_DnItem set Qty = 3 where Mid = ?"_s, {second});
    w = window(*session, kDn, second);
    action(*w, 57, {Answer::Yes});
    EXPECT_EQ(status(u"Sal_DnMain"_s, second), 7);
    // A location without the stock refuses the approval.
    const int dry = note(u"SO1"_s, u"L2"_s, 5, {{A, 3}});
    // The second note's quantity goes to 0 so the order leaves room for the 3 from L2 (5 + 0 + 3 =
    // 8), and the only thing left to refuse is L2's empty stock.
    db.exec(u"update Sal_DnItem set Qty = 0 where Mid = ?"_s, {second});
    w = window(*session, kDn, dry);
    // L2 has no stock of A: 3 wanted, 0 available.
    EXPECT_EQ(action(*w, 57, {Answer::Yes}).last(), u"2号仓没有足够的物料A01(物料A)完成此单交易..\r要求数：3，当前可用库存数：0"_s);
    EXPECT_EQ(status(u"Sal_DnMain"_s, dry), 5);
}

TEST_F(SalesTest, EightClientsApprovingAtOnceNeverDeliverMoreThanOrdered)
{
    // 8 ordered; eight notes of 3 each.
    order(u"SO1"_s, 7, {{A, 8, 1}});
    constexpr int kClients = 8;
    std::vector<int> docs;
    // Each from a location of its own: only the order keeps them from passing together.  (The
    // stock check before the window's own is raced in the stock's tests.)
    for (int i = 0; i < kClients; ++i) {
        const QString loc = u"L"_s + QString::number(i + 1);
        stockIn(loc, {{A, 10}});
        // Every note is submitted (status 5) from a location holding 10, so the stock never stops
        // one.
        docs.push_back(note(u"SO1"_s, loc, 5, {{A, 3}}));
    }
    QStringList messages;
    // approveAtOnce reports how many were approved: 2, since 2 × 3 = 6 fits and a third would make
    // 9.
    EXPECT_EQ(approveAtOnce(kDn, u"Sal_DnMain"_s, docs, &messages), 2);
    // Exactly 6 went out on approved notes.
    EXPECT_EQ(scalar(u"select sum(B.Qty)::float8 from Sal_DnMain A join Sal_DnItem B on A.Sid = B.Mid where A.docStatus = 7"_s).toDouble(), 6);
    // Each of the other six is refused as 1 over (6 + 3 = 9).
    EXPECT_EQ(messages.count(u"超量送货错误！\n销售合约SO1中物料A包括本送货单将多送货：1"_s), kClients - 2);
}

TEST_F(SalesTest, TheCostViewNeedsTheOtherRightAndLeavesTheRateOfUncostedRowsEmpty)
{
    // A costs 100 a unit; B has no cost row.
    db.exec(u"insert into Cst_ItemCost(mfSerID, matUp, ProcUp) values (?, 60, 40)"_s, {A});
    order(u"SO1"_s, 7, {{A, 2, 20}, {B, 1, 5}}, u"USD"_s);
    openList(kOrd);
    locate(u"docNum"_s, u"SO1"_s);
    // The action is found by its object name on the list.
    auto* costs = list->findChild<QAction*>(u"CostViewAction"_s);
    ASSERT_TRUE(costs);
    QStringList rows;
    // answerModal runs the lambda on the modal view when it opens, reads its rows and closes it as
    // accepted.
    prompter.answerModal([&](QObject* o) {
        auto* v = static_cast<TViewBaseForm*>(o);
        v->FormShow();
        DataSet& d = v->BaseViewDataSet;
        for (d.first(); !d.eof(); d.next())
            rows << QStringList{d.value(u"SerCode"_s).toString(), d.value(u"HomeAmt"_s).toString(), d.value(u"MatAmt"_s).toString(),
                                d.value(u"ProcAmt"_s).toString(), d.value(u"CstAmt"_s).toString(), d.value(u"DifAmt"_s).toString(),
                                QString::number(d.value(u"ProfitRate"_s).toDouble()), d.value(u"ProfitRate"_s).isNull() ? u"null"_s : u"rate"_s}
                        .join(u" "_s);
        return int(QDialog::Accepted);
    });
    costs->trigger();
    // 2 × 20 USD at 7 is 280 against a cost of 2 × 100; the item without a cost has no rate.
    EXPECT_EQ(rows, (QStringList{u"A01 280 120 80 200 80 0.4 rate"_s, u"B01 35    35 0 null"_s}));
    // The list is deleted so it can be reopened under the clerk's rights.
    delete list;
    list = nullptr;
    // A clerk of the sales group without the "Other" right.
    db.exec(u"insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组')"_s);
    db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('u01', '张三', 'Sales')"_s);
    db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs, Other) values ('Sales', ?, true, false) "
            "on conflict (UserGrp, ModCode) do update set Acs = true, Other = false"_s,
            {kOrd});
    session->SysLogUserCode = u"u01"_s;
    session->SysLogGrpCode = u"Sales"_s;
    session->IsAdminGroup = false;
    // Rights are rebuilt after the user changes; without this, the session keeps the previous
    // user's rights.
    buildRightsFragments(*session);
    openList(kOrd);
    locate(u"docNum"_s, u"SO1"_s);
    prompter.clear();
    list->findChild<QAction*>(u"CostViewAction"_s)->trigger();
    // Without the Other right, the cost view is refused with a message instead of opening.
    EXPECT_EQ(prompter.lastText(), u"错误，查看成本需要获得其它权限.."_s);
}

// ---------------------------------------------------------------- the delivery progress

TEST_F(SalesTest, TheDeliveryProgressCountsApprovedAndPendingNotesAndReturns)
{
    order(u"SO1"_s, 7, {{A, 8, 1}, {B, 5, 1}});
    order(u"SO2"_s, 1, {{A, 4, 1}});
    order(u"SO3"_s, 7, {{A, 3, 1}});
    note(u"SO1"_s, u"L1"_s, 7, {{A, 5}});
    note(u"SO1"_s, u"L1"_s, 2, {{A, 2}, {B, 1}});
    // A void note of 100 counts nowhere.
    note(u"SO1"_s, u"L1"_s, 9, {{A, 100}});
    note(u"SO1"_s, u"L1"_s, 7, {{A, 1}}, u"Sal_Ret"_s);
    note(u"SO1"_s, u"L1"_s, 2, {{B, 1}}, u"Sal_Ret"_s);
    // A return of C, which SO1 does not hold, still makes a row for SO1/C01.
    note(u"SO1"_s, u"L1"_s, 7, {{C, 1}}, u"Sal_Ret"_s);
    // SO2 is not approved, so its note is not listed.
    note(u"SO2"_s, u"L1"_s, 1, {{A, 1}});
    // A note in status 8 counts as delivered: SO3 shows 3 3 0 0.
    note(u"SO3"_s, u"L1"_s, 8, {{A, 3}});
    openList(300410);
    auto progress = [&] {
        list->refreshKeepPos();
        QStringList out;
        DataSet& d = list->BaseFormDataSet;
        for (d.first(); !d.eof(); d.next())
            out << QStringList{d.value(u"CusOrd"_s).toString(), d.value(u"SerCode"_s).toString(), d.value(u"ordQty"_s).toString(),
                               d.value(u"DnQty"_s).toString(), d.value(u"unAppDnQty"_s).toString(), d.value(u"difQty"_s).toString()}
                       .join(u" "_s);
        out.sort();
        return out;
    };
    // SO1/A: 8 ordered, 5 delivered less 1 returned, 2 pending, 8 − 5 + 1 left; the return of C,
    // which the order does not hold, shows beside it.
    const QStringList all{u"SO1 A01 8 4 2 4"_s, u"SO1 B01 5 0 0 5"_s, u"SO1 C01 0 -1 0 1"_s, u"SO3 A01 3 3 0 0"_s};
    EXPECT_EQ(progress(), all);
    // The tick keeps only rows with something left to deliver, which drops SO3.
    list->BaseCheckBox->setChecked(true);
    EXPECT_EQ(progress(), (QStringList{u"SO1 A01 8 4 2 4"_s, u"SO1 B01 5 0 0 5"_s, u"SO1 C01 0 -1 0 1"_s}));
    // The notes and returns behind SO1/A01; the void note is not among them.
    ASSERT_TRUE(list->BaseFormDataSet.locate(QStringList{u"CusOrd"_s, u"SerCode"_s}, {u"SO1"_s, u"A01"_s}));
    QStringList detail;
    prompter.answerModal([&](QObject* o) {
        auto* v = static_cast<TViewBaseForm*>(o);
        v->FormShow();
        DataSet& d = v->BaseViewDataSet;
        for (d.first(); !d.eof(); d.next())
            detail << QStringList{d.value(u"DocType"_s).toString(), d.value(u"appQty"_s).toString(), d.value(u"unAppQty"_s).toString()}.join(u" "_s);
        return int(QDialog::Accepted);
    });
    list->findChild<QAction*>(u"DetailAction"_s)->trigger();
    detail.sort();
    // Type, approved and pending quantity: the approved return −1, the pending note 2, the
    // approved note 5; an empty field is a null.
    EXPECT_EQ(detail, (QStringList{u"退货单 -1 "_s, u"送货单  2"_s, u"送货单 5 "_s}));
}

// ---------------------------------------------------------------- the return against an order

namespace {
// Module code of the return against an order (Sal_RetMain).
constexpr int kRet = 300130;
}

TEST_F(SalesTest, AReturnIsMadeAgainstAnOrderWithApprovedDeliveriesLeftToTakeBack)
{
    order(u"SO1"_s, 7, {{A, 8, 1}, {B, 5, 1}});
    order(u"SO2"_s, 7, {{A, 4, 1}}); // delivered on a note not yet approved only
    order(u"SO3"_s, 7, {{A, 3, 1}}); // delivered and all of it taken back
    order(u"SO4"_s, 7, {{A, 3, 1}}); // nothing delivered
    note(u"SO1"_s, u"L1"_s, 7, {{A, 5}});
    note(u"SO2"_s, u"L1"_s, 2, {{A, 4}});
    note(u"SO3"_s, u"L1"_s, 7, {{A, 3}});
    note(u"SO3"_s, u"L1"_s, 2, {{A, 3}}, u"Sal_Ret"_s);
    note(u"SO3"_s, u"L1"_s, 9, {{A, 3}}, u"Sal_Ret"_s);
    // Opens a return window on `sid` (0 for a new one) and returns the sorted offered order
    // numbers, skipping blank entries.
    auto offered = [&](int sid) {
        auto e = window(*session, kRet, sid);
        auto* box = qobject_cast<QComboBox*>(e->control(u"CusOrd"_s));
        QStringList codes;
        for (int i = 0; box && i < box->count(); ++i)
            if (!box->itemText(i).isEmpty())
                codes << box->itemText(i).section(u"-)"_s, 0, 0);
        codes.sort();
        return codes;
    };
    // Only SO1 is offered. SO2 was delivered on an unapproved note only; SO3's approved 3 is all
    // covered by a pending return; SO4 has nothing delivered; the void return does not count.
    EXPECT_EQ(offered(0), QStringList{u"SO1"_s});
    // A return's own order stays offered, and its own quantity does not count against it.
    const int own = scalar(u"select Sid from Sal_RetMain where docStatus = 2"_s).toInt();
    // Edited itself, the return of SO3 sees its own order again, because its own 3 is left out of
    // the count.
    EXPECT_EQ(offered(own), (QStringList{u"SO1"_s, u"SO3"_s}));
    // The returns are deleted so the new return below starts from SO1 alone.
    db.exec(u"delete from Sal_RetMain"_s);

    openList(kRet);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        choose(e, u"LocCode"_s, u"L1"_s);
        EXPECT_EQ(save(e), u"请输入销售合约号.."_s);
        choose(e, u"CusOrd"_s, u"SO1"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryCusName"_s).toString(), u"甲公司"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryCusPO"_s).toString(), u"PO-1"_s);
        EXPECT_EQ(e.itemGrid()->itemSearchTitle(), u"指定销售合约的退货物品"_s);
        runCommand(*session, [&] { e.BaseCalcMfCodeIndexSQLStr(); });
        QStringList searchable;
        DataSet* search = e.itemGrid()->itemSearchDataSet();
        for (search->first(); !search->eof(); search->next())
            searchable << search->value(u"Code"_s).toString();
        // The search offers the order's items, including B, which was never delivered.
        EXPECT_EQ(searchable, (QStringList{u"A01"_s, u"B01"_s}));
        addRow(e, A, 2, QVariant());
        EXPECT_EQ(post(e), QString());
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(scalar(u"select docNum from Sal_RetMain"_s).toString().startsWith(u"SR2604"_s));
    EXPECT_EQ(scalar(u"select IOType from sys_docNum where ModCode = ?"_s, {kRet}).toInt(), 2);
}

TEST_F(SalesTest, SubmittingRefusesReturningMoreThanTheApprovedNotesDelivered)
{
    // Each case needs its own set of notes and returns, so every loop deletes them all and builds
    // them again.
    order(u"SO1"_s, 7, {{A, 8, 1}, {B, 5, 1}});
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<Row> delivered;   // on approved notes
        std::vector<Row> pending;     // on a note not yet approved
        std::vector<Row> otherReturn; // on another return not yet approved
        std::vector<Row> voidReturn;  // on a void return
        QString refusal;
    };
    // Only approved notes count as delivered. Another pending return counts as returned (3 + 2.5 =
    // 5.5 > 5), and a void one does not. An item never delivered is refused with 0 delivered.
    const Case cases[] = {
        {"all of it", {{A, 5}}, {{A, 5}}, {}, {}, {}, QString()},
        {"one more", {{A, 6}}, {{A, 5}}, {}, {}, {}, u"超量退货错误！\n销售合约SO1总共累计送货5,而包括本退货单总共退货6"_s},
        {"delivered on a pending note", {{A, 2}}, {{A, 1}}, {{A, 5}}, {}, {}, u"超量退货错误！\n销售合约SO1总共累计送货1,而包括本退货单总共退货2"_s},
        {"with another pending return", {{A, 3}}, {{A, 5}}, {}, {{A, 2.5}}, {}, u"超量退货错误！\n销售合约SO1总共累计送货5,而包括本退货单总共退货5.5"_s},
        {"beside a void return", {{A, 5}}, {{A, 5}}, {}, {}, {{A, 5}}, QString()},
        {"the second item is over", {{A, 1}, {B, 2}}, {{A, 5}, {B, 1.5}}, {}, {}, {}, u"超量退货错误！\n销售合约SO1总共累计送货1,而包括本退货单总共退货2"_s},
        {"never delivered", {{C, 1}}, {{A, 5}}, {}, {}, {}, u"超量退货错误！\n销售合约SO1总共累计送货0,而包括本退货单总共退货1"_s},
    };
    for (const Case& c : cases) {
        db.exec(u"delete from Sal_DnMain"_s);
        db.exec(u"delete from Sal_RetMain"_s);
        note(u"SO1"_s, u"L1"_s, 7, c.delivered);
        if (!c.pending.empty())
            note(u"SO1"_s, u"L1"_s, 2, c.pending);
        // The return under test is created before the other pending return, so its Sid is the one
        // that gets submitted.
        const int sid = note(u"SO1"_s, u"L1"_s, 1, c.rows, u"Sal_Ret"_s);
        if (!c.otherReturn.empty())
            note(u"SO1"_s, u"L1"_s, 1, c.otherReturn, u"Sal_Ret"_s);
        if (!c.voidReturn.empty())
            note(u"SO1"_s, u"L1"_s, 9, c.voidReturn, u"Sal_Ret"_s);
        auto w = window(*session, kRet, sid);
        const QStringList texts = action(*w, 12, {Answer::Yes});
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(status(u"Sal_RetMain"_s, sid), 2) << c.what << " " << texts.join(u" | "_s).toStdString();
        } else {
            EXPECT_EQ(texts.value(texts.size() - 1), c.refusal) << c.what;
            EXPECT_EQ(status(u"Sal_RetMain"_s, sid), 1) << c.what;
        }
        // Every case, refused or not, must end with no open transaction and no advisory lock held
        // in this database, so the check cannot leave the order locked.
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(scalar(u"select count(*) from pg_locks where locktype = 'advisory' and database = (select oid from pg_database where datname = current_database())"_s).toInt(), 0);
    }
}

TEST_F(SalesTest, AnApprovedReturnCountsIntoStockAndCannotBeVoidedOnceTheGoodsHaveLeft)
{
    order(u"SO1"_s, 7, {{A, 8, 1}});
    // 5 delivered, all from L1.
    note(u"SO1"_s, u"L1"_s, 7, {{A, 5}});
    // Submitted while the second return was pending: approving counts the approved returns.
    note(u"SO1"_s, u"L2"_s, 7, {{A, 3}}, u"Sal_Ret"_s);
    // A submitted return of 4 beside the approved 3: 7 > 5 on approval.
    const int sid = note(u"SO1"_s, u"L2"_s, 5, {{A, 4}}, u"Sal_Ret"_s);
    auto w = window(*session, kRet, sid);
    EXPECT_EQ(action(*w, 57, {Answer::Yes}).last(), u"超量退货错误！\n销售合约SO1总共累计送货5,而包括本退货单总共退货7"_s);
    EXPECT_EQ(status(u"Sal_RetMain"_s, sid), 5);
    // With 2, the total is 3 + 2 = 5 and the approval passes.
    db.exec(u"update Sal_RetItem set Qty = 2 where Mid = ?"_s, {sid});
    w = window(*session, kRet, sid);
    action(*w, 57, {Answer::Yes});
    EXPECT_EQ(status(u"Sal_RetMain"_s, sid), 7);
    // L2 holds the 3 and the 2 returned.
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L2"_s, StockNormal, {}, 0, QDate()); });
    // L2 holds the 3 and the 2 returned: 5.
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_CurStock where mfSerID = ?"_s, {A}).toDouble(), 5);
    // Four of them delivered again from L2: voiding the return would leave L2 short.
    order(u"SO2"_s, 7, {{A, 4, 1}});
    // 4 of the 5 at L2 go out on another order, leaving 1.
    note(u"SO2"_s, u"L2"_s, 7, {{A, 4}});
    // The return is put in status 8 before the void action runs.
    db.exec(u"update Sal_RetMain set docStatus = 8 where Sid = ?"_s, {sid});
    w = window(*session, kRet, sid);
    // Voiding would take the 2 back out of L2, which has only 1, so the status stays 8.
    EXPECT_EQ(action(*w, 89, {Answer::Yes}).last(), u"2号仓没有足够的物料A01(物料A)完成此单交易..\r要求数：2，当前可用库存数：1"_s);
    EXPECT_EQ(status(u"Sal_RetMain"_s, sid), 8);
    EXPECT_FALSE(db.inTransaction());
}

// ---------------------------------------------------------------- the counter sale

namespace {
// Module code of the counter sale (Sal_PosMain).
constexpr int kPos = 300138;
}

TEST_F(SalesTest, ACounterSaleSumsItsRowsForMembersOrNotAndGivesTheChange)
{
    openList(kPos);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        DataSet& h = e.EditBaseDataSet;
        // The seller defaults to the logged-in user.
        EXPECT_EQ(h.value(u"SalesBy"_s).toString(), u"sys"_s);
        // The server's time of day, not only its date.
        const QDateTime at = h.value(u"FDate"_s).toDateTime();
        EXPECT_EQ(at.date(), QDate(2026, 4, 10));
        // Within five minutes of 09:00, the fake server clock's time of day.
        EXPECT_LT(std::abs(at.time().secsTo(QTime(9, 0))), 300);
        EXPECT_EQ(h.value(u"Cur"_s).toString(), u"RMB"_s);
        EXPECT_FALSE(h.value(u"IsMember"_s).toBool());
        // Reads a grid column's visibility by field name.
        auto visible = [&](const char* f) { return e.BaseEditItemGrid->column(QLatin1String(f))->visible; };
        EXPECT_TRUE(visible("disCount") && visible("amt"));
        EXPECT_FALSE(visible("vipDisCount") || visible("vipAmt"));
        // The discount is shown as a percentage.
        EXPECT_EQ(e.BaseEditItemGrid->column(u"disCount"_s)->displayFormat, u"0%"_s);
        choose(e, u"locCode"_s, u"L1"_s);
        // 2 × 10 at 90% (members 80%), and 1 × 5.5 without a discount.
        addRow(e, A, 2, QVariant());
        e.BaseEditItemDataSet[u"up"_s] = 10;
        e.BaseEditItemDataSet[u"disCount"_s] = 0.9;
        e.BaseEditItemDataSet[u"vipDisCount"_s] = 0.8;
        EXPECT_EQ(post(e), QString());
        addRow(e, B, 1, QVariant());
        e.BaseEditItemDataSet[u"up"_s] = 5.5;
        EXPECT_EQ(post(e), QString());
        // 2 × 10 × 0.9 = 18, plus 5.5: 23.5.
        EXPECT_DOUBLE_EQ(h.value(u"Amt"_s).toDouble(), 23.5);
        type(e, u"sdJE"_s, u"30"_s);
        // 30 given − 23.5 = 6.5 change, and ssJE is the amount.
        EXPECT_DOUBLE_EQ(h.value(u"zhJE"_s).toDouble(), 6.5);
        EXPECT_DOUBLE_EQ(h.value(u"ssJE"_s).toDouble(), 23.5);
        // As a member, the member discount columns replace the ordinary ones: 2 × 10 × 0.8 + 5.5 =
        // 21.5, change 8.5.
        tick(e, u"IsMember"_s, true);
        EXPECT_TRUE(visible("vipDisCount") && visible("vipAmt"));
        EXPECT_FALSE(visible("disCount") || visible("amt"));
        EXPECT_DOUBLE_EQ(h.value(u"Amt"_s).toDouble(), 21.5);
        EXPECT_DOUBLE_EQ(h.value(u"zhJE"_s).toDouble(), 8.5);
        // Not enough handed over: received is what was given, and the sale is not saved.
        type(e, u"sdJE"_s, u"20"_s);
        EXPECT_DOUBLE_EQ(h.value(u"ssJE"_s).toDouble(), 20);
        EXPECT_DOUBLE_EQ(h.value(u"zhJE"_s).toDouble(), -1.5);
        EXPECT_EQ(save(e), u"错误,收到的金额不足.."_s);
        prompter.clear();
        // A negative amount is refused as soon as it is typed, and again on save.
        type(e, u"sdJE"_s, u"-1"_s);
        EXPECT_EQ(prompter.lastText(), u"请输入有效收到金额.."_s);
        EXPECT_EQ(save(e), u"请输入有效收到金额.."_s);
        // A row deleted: the amount follows.
        e.BaseEditItemDataSet.first();
        runCommand(*session, [&] { e.BaseEditItemDataSet.remove(); });
        type(e, u"sdJE"_s, u"6"_s);
        EXPECT_DOUBLE_EQ(h.value(u"Amt"_s).toDouble(), 5.5);
        EXPECT_DOUBLE_EQ(h.value(u"zhJE"_s).toDouble(), 0.5);
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(scalar(u"select docNum from Sal_PosMain"_s).toString().startsWith(u"PS2604"_s));
    // Stored with two decimals.
    EXPECT_EQ(scalar(u"select Amt::text || ' ' || sdJE::text || ' ' || ssJE::text || ' ' || zhJE::text from Sal_PosMain"_s).toString(),
              u"5.50 6.00 5.50 0.50"_s);
}

TEST_F(SalesTest, ACounterSaleShortOfTenCentsAtMostIsSaved)
{
    // The amount is 8 × 12.5 = 100. Short by 0.05 or by exactly 0.1 is saved; short by 0.2 is
    // refused.
    const struct {
        const char* given;
        bool saved;
    } cases[] = {{"99.95", true}, {"99.9", true}, {"99.80", false}, {"100", true}};
    openList(kPos);
    for (const auto& c : cases) {
        EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
            choose(e, u"locCode"_s, u"L1"_s);
            addRow(e, A, 8, QVariant());
            e.BaseEditItemDataSet[u"up"_s] = 12.5;
            EXPECT_EQ(post(e), QString());
            type(e, u"sdJE"_s, QString::fromLatin1(c.given));
            EXPECT_EQ(save(e), c.saved ? QString() : u"错误,收到的金额不足.."_s) << c.given;
            // A refused sale is cancelled so the next openEdit starts on a fresh window.
            if (!c.saved)
                e.EditCancel->click();
        }));
    }
    // Three of the four sales are saved.
    EXPECT_EQ(scalar(u"select count(*) from Sal_PosMain"_s).toInt(), 3);
}

TEST_F(SalesTest, TheQuantityBoxAndTwoEntersOnAnEmptyRow)
{
    openList(kPos);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"locCode"_s, u"L1"_s);
        addRow(e, A, 2, QVariant());
        e.BaseEditItemDataSet[u"up"_s] = 10;
        EXPECT_EQ(post(e), QString());
        auto* box = e.findChild<QLineEdit*>(u"QtyBox"_s);
        ASSERT_TRUE(box);
        // The box shows the current row's quantity.
        EXPECT_EQ(box->text(), u"2"_s);
        // Text, zero and negative entries are all refused, and the quantity stays 2.
        for (const char* bad : {"abc", "0", "-3"}) {
            prompter.clear();
            box->setText(QString::fromLatin1(bad));
            Q_EMIT box->editingFinished();
            EXPECT_EQ(prompter.lastText(), u"请输入有效修改数量.."_s) << bad;
            EXPECT_EQ(e.BaseEditItemDataSet.value(u"Qty"_s).toDouble(), 2);
        }
        box->setText(u"3"_s);
        Q_EMIT box->editingFinished();
        EXPECT_EQ(e.BaseEditItemDataSet.value(u"Qty"_s).toDouble(), 3);
        // The remark records the change from 2 to 3.
        EXPECT_EQ(e.BaseEditItemDataSet.value(u"Remark"_s).toString(), u"数量由2改为3"_s);
        // 3 × 10 = 30.
        EXPECT_DOUBLE_EQ(e.EditBaseDataSet.value(u"Amt"_s).toDouble(), 30);
        // Enter twice on the empty new row: the row goes.  On the bar code it does not.
        auto enter = [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(e.BaseEditItemGrid->view(), &press);
        };
        // A new empty row. On BarCode, two Enters keep it; on Qty, the first Enter keeps it and
        // the second removes it, leaving the one row.
        e.BaseEditItemDataSet.append();
        e.BaseEditItemGrid->setCurrentField(u"BarCode"_s);
        enter();
        enter();
        EXPECT_EQ(e.BaseEditItemDataSet.state(), DsState::Insert);
        e.BaseEditItemGrid->setCurrentField(u"Qty"_s);
        enter();
        EXPECT_EQ(e.BaseEditItemDataSet.state(), DsState::Insert);
        enter();
        EXPECT_NE(e.BaseEditItemDataSet.state(), DsState::Insert);
        EXPECT_EQ(e.BaseEditItemDataSet.recordCount(), 1);
        type(e, u"sdJE"_s, u"30"_s);
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
}

// A caption longer than the label column ("包装规格及送货说明：") breaks into lines beside its
// control instead of losing its first characters.
TEST_F(SalesTest, EveryHeaderCaptionIsShownWhole)
{
    // For the order, quotation, non-contract sale and counter sale windows, any caption wider than
    // its label must wrap and fit its height.
    for (int code : {300110, 300100, 300125, 300138}) {
        auto w = window(*session, code, 0);
        int wrapped = 0;
        for (const QString& f : w->binder()->fieldNames()) {
            QLabel* l = w->binder()->label(f);
            if (!l)
                continue;
            const int width = l->contentsRect().width();
            if (l->fontMetrics().horizontalAdvance(l->text()) <= width)
                continue;
            ++wrapped;
            EXPECT_TRUE(l->wordWrap()) << code << " " << l->text().toStdString();
            EXPECT_LE(l->heightForWidth(l->width()), l->height()) << code << " " << l->text().toStdString();
        }
        // The order window has exactly one caption that must wrap.
        if (code == 300110)
            EXPECT_EQ(wrapped, 1);
    }
}

// A shown choice longer than its box starts at its code, not at the end of its name.
TEST_F(SalesTest, AChoiceLongerThanItsBoxShowsItsBeginning)
{
    // A customer name far longer than the box.
    db.exec(u"update Mf_Unit set CDesc = '东莞市一个名字非常非常长的电子科技有限公司' where UnitCode = 'C01'"_s);
    const int sid = order(u"SO1"_s, 1, {{A, 1, 1}});
    auto w = window(*session, 300110, sid);
    auto* box = qobject_cast<QComboBox*>(w->control(u"CusCode"_s));
    ASSERT_TRUE(box && box->lineEdit());
    // The shown text starts at the code, and the cursor at 0 keeps that beginning in view.
    EXPECT_TRUE(box->currentText().startsWith(u"C01"_s)) << box->currentText().toStdString();
    EXPECT_EQ(box->lineEdit()->cursorPosition(), 0);
}

TEST_F(SalesTest, AScannedBarCodeFillsTheItemOneOfItAndItsPrice)
{
    db.exec(u"update Mf_ItemMast set BarCode = '6901234567892' where Sid = ?"_s, {A});
    // An approved list at 12.5 supplies the scanned item's price.
    priceList(u"2026-04-01"_s, u"RMB"_s, 7, A, 12.5);
    openList(kPos);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        choose(e, u"locCode"_s, u"L1"_s);
        DataSet& it = e.BaseEditItemDataSet;
        it.append();
        // The bar code alone fills the item, a quantity of 1, the price and amount 12.5.
        it[u"BarCode"_s] = u"6901234567892"_s;
        EXPECT_EQ(it.value(u"mfSerID"_s).toInt(), A);
        EXPECT_EQ(it.value(u"Qty"_s).toDouble(), 1);
        EXPECT_EQ(it.value(u"up"_s).toDouble(), 12.5);
        EXPECT_EQ(it.value(u"amt"_s).toDouble(), 12.5);
        EXPECT_EQ(post(e), QString());
        // A code no item carries is refused and not kept.
        it.append();
        prompter.clear();
        // An unknown code gives the message and clears both the bar code and the item.
        it[u"BarCode"_s] = u"000"_s;
        EXPECT_EQ(prompter.lastText(), u"没有条码为000的物品.."_s);
        EXPECT_TRUE(it.value(u"BarCode"_s).isNull());
        EXPECT_TRUE(it.value(u"mfSerID"_s).isNull());
        // The empty row is cancelled before the sale is saved.
        it.cancel();
        type(e, u"sdJE"_s, u"20"_s);
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
}

TEST_F(SalesTest, ACounterSaleIsApprovedOnlyWhenTheLocationHasTheGoods)
{
    stockIn(u"L1"_s, {{A, 5}});
    auto sale = [&](const QString& loc, double qty) {
        // Inserted directly in status 5, with the header amounts set, so that only the approval
        // (action 57) and its stock check run.
        const int sid = scalar(u"insert into Sal_PosMain(docNum, docStatus, FDate, locCode, Cur, Amt, sdJE, ssJE, zhJE) "
                               "values (?, 5, '2026-04-10 10:00', ?, 'RMB', 10, 10, 10, 0) returning Sid"_s,
                               {QVariant(u"PS"_s + QString::number(++numbers)), loc})
                            .toInt();
        db.exec(u"insert into Sal_PosItem(Mid, Sn, mfSerID, Qty, up, amt) values (?, 1, ?, ?, 1, ?)"_s, {sid, A, qty, qty});
        return sid;
    };
    const int short_ = sale(u"L1"_s, 6);
    auto w = window(*session, kPos, short_);
    // 6 wanted against 5 at L1: refused, and the status stays 5.
    EXPECT_EQ(action(*w, 57, {Answer::Yes}).last(), u"1号仓没有足够的物料A01(物料A)完成此单交易..\r要求数：6，当前可用库存数：5"_s);
    EXPECT_EQ(status(u"Sal_PosMain"_s, short_), 5);
    const int enough = sale(u"L1"_s, 4);
    w = window(*session, kPos, enough);
    action(*w, 57, {Answer::Yes});
    EXPECT_EQ(status(u"Sal_PosMain"_s, enough), 7);
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L1"_s, StockNormal, {}, 0, QDate()); });
    // 5 − 4 = 1 left at L1.
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_CurStock where mfSerID = ?"_s, {A}).toDouble(), 1);
}

TEST_F(SalesTest, WithoutThePriceRightACounterSaleHidesPricesAndAmounts)
{
    // A cashier of the sales group without the price right.
    db.exec(u"insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组')"_s);
    db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('u01', '张三', 'Sales')"_s);
    db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Prc) values ('Sales', ?, true, true, true, false) "
            "on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Prc = false"_s,
            {kPos});
    session->SysLogUserCode = u"u01"_s;
    session->SysLogGrpCode = u"Sales"_s;
    session->IsAdminGroup = false;
    buildRightsFragments(*session);
    for (bool member : {false, true}) {
        // A bare header for each case, so only the rights and IsMember decide the columns.
        const int sid = scalar(u"insert into Sal_PosMain(docNum, FDate, locCode, Cur, IsMember) values (?, '2026-04-10 10:00', 'L1', 'RMB', ?) "
                               "returning Sid"_s,
                               {QVariant(u"PS"_s + QString::number(++numbers)), member})
                            .toInt();
        auto w = window(*session, kPos, sid);
        auto visible = [&](const char* f) { return w->BaseEditItemGrid->column(QLatin1String(f))->visible; };
        // Prices and amounts are hidden whether or not the sale is a member's; the discount column
        // follows IsMember.
        EXPECT_FALSE(visible("up") || visible("amt") || visible("vipAmt")) << member;
        EXPECT_TRUE(visible("Qty"));
        EXPECT_EQ(visible("disCount"), !member);
        EXPECT_EQ(visible("vipDisCount"), member);
    }
}

// ---------------------------------------------------------------- the non-contract sale and its return

namespace {
// Module codes of the non-contract sale and its return.
constexpr int kNDn = 300125;
constexpr int kNRet = 300135;
}

TEST_F(SalesTest, ANonContractSaleIsCheckedLikeAnOrderAndTakesStockOnApproval)
{
    priceList(u"2026-04-01"_s, u"RMB"_s, 7, A, 63);
    stockIn(u"L1"_s, {{A, 5}});
    openList(kNDn);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        DataSet& h = e.EditBaseDataSet;
        EXPECT_EQ(h.value(u"Cur"_s).toString(), u"RMB"_s);
        EXPECT_EQ(h.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        choose(e, u"LocCode"_s, u"L1"_s);
        type(e, u"CusName"_s, u"路人甲"_s);
        QCheckBox* tick = autoPrice(e);
        ASSERT_TRUE(tick);
        EXPECT_EQ(tick->text(), u"输入物品编码后从已审批的价目表中自动调入最新价格"_s);
        tick->setChecked(true);
        // With the tick on, a quantity of 0 still takes 63 from the approved RMB list.
        addRow(e, A, 0, QVariant());
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 63.0);
        // A stock document's own row check comes first.
        EXPECT_EQ(post(e), u"库存交易文件中物料库存数量必须大于零.."_s);
        e.BaseEditItemDataSet[u"Qty"_s] = 6;
        e.BaseEditItemDataSet[u"Up"_s] = 0;
        EXPECT_EQ(post(e), u"请输入有效单价或者删除空行.."_s);
        e.BaseEditItemDataSet[u"Up"_s] = 63;
        EXPECT_EQ(post(e), QString());
        // 6 × 63 = 378.
        EXPECT_EQ(e.BaseEditItemDataSet.value(u"Amt"_s).toDouble(), 378);
        h[u"Cur"_s] = QVariant();
        EXPECT_EQ(save(e), u"请选择结算币种.."_s);
        h[u"Cur"_s] = u"RMB"_s;
        h[u"FDate"_s] = QVariant();
        EXPECT_EQ(save(e), u"请输入销售日期.."_s);
        h[u"FDate"_s] = QDate(2026, 4, 10);
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    const int sid = scalar(u"select Sid from Sal_NDnMain"_s).toInt();
    EXPECT_TRUE(scalar(u"select docNum from Sal_NDnMain"_s).toString().startsWith(u"NS2604"_s));
    auto w = window(*session, kNDn, sid);
    action(*w, 12, {Answer::Yes});
    action(*w, 24, {Answer::Yes});
    action(*w, 45, {Answer::Yes});
    // 6 wanted against 5 at L1: the approval is refused, and the status stays 5.
    EXPECT_EQ(action(*w, 57, {Answer::Yes}).last(), u"1号仓没有足够的物料A01(物料A)完成此单交易..\r要求数：6，当前可用库存数：5"_s);
    EXPECT_EQ(status(u"Sal_NDnMain"_s, sid), 5);
    // One more brings L1 to 6, enough for the approval, which leaves 0.
    stockIn(u"L1"_s, {{A, 1}});
    w = window(*session, kNDn, sid);
    action(*w, 57, {Answer::Yes});
    EXPECT_EQ(status(u"Sal_NDnMain"_s, sid), 7);
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L1"_s, StockNormal, {}, 0, QDate()); });
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_CurStock where mfSerID = ?"_s, {A}).toDouble(), 0);
}

TEST_F(SalesTest, ANonContractSaleHasTheAmountCapAndTheMarginCheckOfAnOrder)
{
    // 4 × 2,500,000 = ten million is refused with the document's own wording.
    const int big = pricedDoc(u"Sal_NDn"_s, 1, u"2026-04-10"_s, u"L1"_s, {{A, 4, 2500000}});
    const int under = pricedDoc(u"Sal_NDn"_s, 1, u"2026-04-10"_s, u"L1"_s, {{A, 1, 9999999}});
    auto w = window(*session, kNDn, big);
    EXPECT_EQ(action(*w, 12, {Answer::Yes}), QStringList{u"此单金额超过一千万元，请先查正.."_s});
    EXPECT_EQ(status(u"Sal_NDnMain"_s, big), 1);
    w = window(*session, kNDn, under);
    action(*w, 12, {Answer::Yes});
    EXPECT_EQ(status(u"Sal_NDnMain"_s, under), 2);
    // 2 × 10.9 against a cost of 2 × 10: 9% is below the 10% asked for; No stops.
    db.exec(u"insert into Cst_ItemCost(mfSerID, matUp, ProcUp) values (?, 6, 4)"_s, {B});
    session->settings.MinProfitMargin = 0.1;
    const int thin = pricedDoc(u"Sal_NDn"_s, 1, u"2026-04-10"_s, u"L1"_s, {{B, 2, 10.9}});
    w = window(*session, kNDn, thin);
    const QStringList texts = action(*w, 12, {Answer::No});
    // 2 × 10.9 = 21.8 against 20: a profit of 1.8, which is 9% of the cost.
    EXPECT_EQ(texts.value(0), u"依照当前BOM和材料价，按本币计算，本单金额：21.8，成本金额20，利润为1.8(9%)\n小于财务设定的最低利润率(10%)，确实需要继续提交复核该文件吗？"_s)
        << texts.join(u" | "_s).toStdString();
    EXPECT_EQ(status(u"Sal_NDnMain"_s, thin), 1);
}

TEST_F(SalesTest, ANonContractReturnTakesTheLastSalePriceOnOrBeforeItsDate)
{
    // Two sales of 3 April (the first row wins), a newer one after the return's date, one not
    // approved and one in US dollars for B.
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-03"_s, u"L1"_s, {{A, 1, 12}}, u"RMB"_s, 900);
    // Two sales on 3 April at 12 and 11; the return expects 11.
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-03"_s, u"L1"_s, {{A, 1, 11}}, u"RMB"_s, 800);
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-01"_s, u"L1"_s, {{A, 1, 10}});
    // A sale after the return's date (99) and one not approved (98) must be passed over.
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-12"_s, u"L1"_s, {{A, 1, 99}});
    pricedDoc(u"Sal_NDn"_s, 2, u"2026-04-05"_s, u"L1"_s, {{A, 1, 98}});
    // B's only sale is in USD: 2 × 7 = 14 in RMB.
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-02"_s, u"L1"_s, {{B, 1, 2}}, u"USD"_s);
    openList(kNRet);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        DataSet& h = e.EditBaseDataSet;
        EXPECT_EQ(h.value(u"Cur"_s).toString(), u"RMB"_s);
        choose(e, u"LocCode"_s, u"L1"_s);
        QCheckBox* tick = autoPrice(e);
        ASSERT_TRUE(tick);
        EXPECT_EQ(tick->text(), u"输入物品编码后自动从最后一次销售记录中调入价格"_s);
        // Without a date, ticking is refused and the tick taken back.
        h[u"FDate"_s] = QVariant();
        prompter.clear();
        tick->setChecked(true);
        EXPECT_EQ(prompter.lastText(), u"请先选择结算币种并输入日期.."_s);
        EXPECT_FALSE(tick->isChecked());
        h[u"FDate"_s] = QDate(2026, 4, 10);
        tick->setChecked(true);
        EXPECT_TRUE(tick->isChecked());
        addRow(e, A, 1, QVariant());
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 11.0);
        EXPECT_EQ(post(e), QString());
        addRow(e, B, 1, QVariant());
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 14.0);
        EXPECT_EQ(post(e), QString());
        addRow(e, C, 1, 3);
        // C was never sold and keeps the typed 3.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Up"_s].asFloat(), 3.0);
        EXPECT_EQ(post(e), QString());
        h[u"FDate"_s] = QVariant();
        // Save asks for the return date first, then the currency.
        EXPECT_EQ(save(e), u"请输入退货日期.."_s);
        h[u"FDate"_s] = QDate(2026, 4, 10);
        h[u"Cur"_s] = QVariant();
        EXPECT_EQ(save(e), u"请选择结算币种.."_s);
        h[u"Cur"_s] = u"RMB"_s;
        EXPECT_EQ(save(e), QString());
    })) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(scalar(u"select docNum from Sal_NRetMain"_s).toString().startsWith(u"NR2604"_s));
}

TEST_F(SalesTest, ANonContractReturnWarnsOfItemsNeverSoldOverReturnedOrAboveTheLastPrice)
{
    // Sold in the period: 3 of A, the last at 11 (a later row of an earlier date at 13 is not
    // the last); an older sale before the period.
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-02"_s, u"L1"_s, {{A, 2, 13}}, u"RMB"_s, 900);
    // A sold in the period: 2 + 1 = 3, the last on 5 April at 11, although the 2 April row has the
    // larger key.
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-05"_s, u"L1"_s, {{A, 1, 11}}, u"RMB"_s, 100);
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-02-01"_s, u"L1"_s, {{B, 5, 1}});
    struct Case {
        const char* what;
        std::vector<std::tuple<int, double, double>> rows;
        std::vector<std::tuple<int, double, double>> earlier; // another return of the period, not void
        std::vector<Answer> answers;
        QStringList warnings;
        int status;
    };
    const QString ask = u"\n确实需要继续提交复核该文件吗？"_s;
    // fine: 3 returned at 11 against 3 sold at 11. C never sold stops on No; after Yes to that
    // first warning, A's 9 at 50 raises none. 2 + 2 from another pending return = 4 > 3. B's only
    // sale is before the period, so 1 > 0. 11.5 > 11. 2 USD × 7 = 14 > 11.
    const Case cases[] = {
        {"fine", {{A, 3, 11}}, {}, {}, {}, 2},
        {"never sold, stopped", {{A, 1, 11}, {C, 1, 1}}, {}, {Answer::No}, {u"警告!\n物品C01(物料C)并没有非合约销售记录"_s + ask}, 1},
        {"never sold, the rest not asked", {{C, 1, 1}, {A, 9, 50}}, {}, {Answer::Yes},
         {u"警告!\n物品C01(物料C)并没有非合约销售记录"_s + ask}, 2},
        {"more than sold in the period", {{A, 2, 11}}, {{A, 2, 11}}, {Answer::Yes},
         {u"警告!\n在本核算期内,物品A01(物料A)包括本单总共将退货数4,大于已销售量3"_s + ask}, 2},
        {"sold before the period", {{B, 1, 1}}, {}, {Answer::No},
         {u"警告!\n在本核算期内,物品B01(物料B)包括本单总共将退货数1,大于已销售量0"_s + ask}, 1},
        {"dearer than the last sale", {{A, 1, 11.5}}, {}, {Answer::No},
         {u"警告!\n按本币计算，此单物品A01(物料A)退货价为11.5，大于上次销售价格11"_s + ask}, 1},
        {"dearer in dollars", {{A, 1, 2}}, {}, {Answer::Yes},
         {u"警告!\n按本币计算，此单物品A01(物料A)退货价为14，大于上次销售价格11"_s + ask}, 2},
    };
    for (const Case& c : cases) {
        db.exec(u"delete from Sal_NRetMain"_s);
        // Only this case is in USD.
        const bool dollars = std::string_view(c.what) == "dearer in dollars";
        const int sid = pricedDoc(u"Sal_NRet"_s, 1, u"2026-04-10"_s, u"L2"_s, c.rows, dollars ? u"USD"_s : u"RMB"_s);
        if (!c.earlier.empty())
            pricedDoc(u"Sal_NRet"_s, 1, u"2026-04-08"_s, u"L2"_s, c.earlier);
        // A void return of 50 A each time; if it counted, even the fine case would warn.
        pricedDoc(u"Sal_NRet"_s, 9, u"2026-04-08"_s, u"L2"_s, {{A, 50, 1}});
        auto w = window(*session, kNRet, sid);
        // The warnings' answers, then the action's own confirmation when it goes on.
        std::vector<Answer> answers = c.answers;
        // A return expected to pass also answers the submission's own confirmation.
        if (c.status == 2)
            answers.push_back(Answer::Yes);
        prompter.clear();
        EXPECT_TRUE(w->DocActionDataSet.locate(u"ActCode"_s, 12));
        w->EditBaseMemo->setPlainText(u"同意"_s);
        for (Answer a : answers)
            prompter.answer(a);
        runCommand(*session, [&] { w->DocActionGridDblClick(); });
        QStringList texts = prompter.texts();
        // The confirmation is dropped so that only the warnings are compared.
        texts.removeAll(u"确实要提交复核该文件吗？"_s);
        EXPECT_EQ(texts, c.warnings) << c.what << " " << texts.join(u" | "_s).toStdString();
        EXPECT_EQ(status(u"Sal_NRetMain"_s, sid), c.status) << c.what;
    }
    // Approved, the return counts into its location.
    db.exec(u"delete from Sal_NRetMain"_s);
    const int sid = pricedDoc(u"Sal_NRet"_s, 5, u"2026-04-10"_s, u"L2"_s, {{A, 2, 11}});
    auto w = window(*session, kNRet, sid);
    // Approving the return adds its 2 A to L2.
    action(*w, 57, {Answer::Yes});
    EXPECT_EQ(status(u"Sal_NRetMain"_s, sid), 7);
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L2"_s, StockNormal, {}, 0, QDate()); });
    EXPECT_EQ(scalar(u"select sum(Qty)::float8 from Inv_CurStock where mfSerID = ?"_s, {A}).toDouble(), 2);
}

TEST_F(SalesTest, TheLastSalePriceViewShowsTheLastApprovedSaleUpToTheReturnDate)
{
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-05"_s, u"L1"_s, {{A, 1, 11}});
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-12"_s, u"L1"_s, {{A, 1, 99}}); // after the return
    pricedDoc(u"Sal_NDn"_s, 1, u"2026-04-08"_s, u"L1"_s, {{A, 1, 98}}); // not approved
    const int sid = pricedDoc(u"Sal_NRet"_s, 1, u"2026-04-10"_s, u"L1"_s, {{A, 3, 12}, {B, 1, 5}});
    openList(300135);
    locate(u"docNum"_s, scalar(u"select docNum from Sal_NRetMain where Sid = ?"_s, {sid}).toString());
    QStringList rows;
    prompter.answerModal([&](QObject* o) {
        auto* v = static_cast<TViewBaseForm*>(o);
        v->FormShow();
        EXPECT_EQ(v->windowTitle(), u"无合约销售退货分析"_s);
        DataSet& d = v->BaseViewDataSet;
        for (d.first(); !d.eof(); d.next())
            rows << QStringList{d.value(u"SerCode"_s).toString(), d.value(u"RetUp"_s).toString(), d.value(u"LastUp"_s).toString(),
                                d.value(u"LastDate"_s).toString(), d.value(u"DifUp"_s).toString(), d.value(u"DifAmt"_s).toString()}
                        .join(u" "_s);
        return int(QDialog::Accepted);
    });
    list->findChild<QAction*>(u"LastPriceAction"_s)->trigger();
    // 3 returned at 12 against a last sale at 11; B was never sold.
    EXPECT_EQ(rows, (QStringList{u"A01 12 11 2026-04-05 -1 -3"_s, u"B01 5    "_s}));
}

// ---------------------------------------------------------------- the quotation

namespace {

// Module code of the quotation (Sal_QuoMain).
constexpr int kQuo = 300100;

// Adds a quotation builder and a reader of the TotalAmt box to the sales fixture.
class QuotationTest : public SalesTest {
protected:
    // Inserts a quotation for C01 with term M30 and the given freight (null when omitted); rows
    // are numbered from 1.
    int quotation(const QString& num, int status, const std::vector<Row>& rows, const QVariant& freight = {}, const QString& cur = u"RMB"_s)
    {
        const int sid = scalar(u"insert into Sal_QuoMain(docNum, docStatus, CusCode, Cur, PayTerm, FDate, freight) "
                               "values (?, ?, 'C01', ?, 'M30', '2026-04-30', ?) returning Sid"_s,
                               {num, status, cur, freight})
                            .toInt();
        int sn = 0;
        for (const Row& r : rows)
            db.exec(u"insert into Sal_QuoItem(Mid, Sn, mfSerID, Qty, Up) values (?, ?, ?, ?, ?)"_s, {sid, ++sn, r.item, r.qty, r.up});
        return sid;
    }
    // The text of the window's TotalAmt box, shown with two decimals.
    static QString total(TEditBaseForm& e) { return e.findChild<QLineEdit*>(u"TotalAmt"_s)->text(); }
};

} // namespace

TEST_F(QuotationTest, ANewQuotationNeedsNoCustomerOrderNumberAndShowsTheTotalWithTheFreight)
{
    openList(kQuo);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"RMB"_s);
        // The quotation has neither a CusPO nor a FaClass control.
        EXPECT_FALSE(e.control(u"CusPO"_s));
        EXPECT_FALSE(e.control(u"FaClass"_s));
        EXPECT_FALSE(autoPrice(e)->isChecked());
        EXPECT_EQ(save(e), u"请选择客户.."_s);
        choose(e, u"CusCode"_s, u"C01"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"USD"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"PayTerm"_s).toString(), u"M30"_s);
        EXPECT_EQ(e.EditBaseDataSet.value(u"qryCusAddr"_s).toString(), u"广东东莞长安镇一路1号"_s);
        struct Case {
            const char* clear;
            QVariant blank;
            QString message;
        };
        const Case cases[] = {
            {"Cur", QVariant(), u"请选择结算币种.."_s},
            {"PayTerm", QVariant(), u"请选择结算方式.."_s},
            {"FDate", QVariant(), u"请输入交货日期.."_s},
            {"freight", -0.01, u"错误，运费不可以小于零.."_s},
        };
        for (const Case& c : cases) {
            e.EditBaseDataSet[u"Cur"_s] = u"USD"_s;
            e.EditBaseDataSet[u"PayTerm"_s] = u"M30"_s;
            e.EditBaseDataSet[u"FDate"_s] = QDate(2026, 4, 30);
            e.EditBaseDataSet[u"freight"_s] = 0;
            e.EditBaseDataSet[QLatin1String(c.clear)] = c.blank;
            EXPECT_EQ(save(e), c.message) << c.clear;
        }
        // The total: the rows' amounts and the freight, after every change of either; only
        // the freight once the last row is gone.
        e.EditBaseDataSet[u"freight"_s] = 12.5;
        // With no rows, the total is the freight alone.
        EXPECT_EQ(total(e), u"12.50"_s);
        addRow(e, A, 3, 0);
        EXPECT_EQ(post(e), u"请输入有效单价或者删除空行.."_s);
        e.BaseEditItemDataSet[u"Up"_s] = 2.5;
        EXPECT_EQ(post(e), QString());
        // 3 × 2.5 + 12.5 = 20.
        EXPECT_EQ(total(e), u"20.00"_s);
        addRow(e, B, 4, 1.25);
        EXPECT_EQ(post(e), QString());
        EXPECT_EQ(total(e), u"25.00"_s);
        e.EditBaseDataSet[u"freight"_s] = 10;
        // 7.5 + 5 + 10 = 22.5.
        EXPECT_EQ(total(e), u"22.50"_s);
        // Removes the current row (B): 7.5 + 10.
        e.BaseEditItemDataSet.remove();
        EXPECT_EQ(total(e), u"17.50"_s);
        e.BaseEditItemDataSet.first();
        // The last row gone leaves the freight: 10.
        e.BaseEditItemDataSet.remove();
        EXPECT_EQ(total(e), u"10.00"_s);
        addRow(e, A, 3, 2.5);
        EXPECT_EQ(post(e), QString());
        EXPECT_EQ(save(e), QString());
        EXPECT_TRUE(autoPrice(e)->isHidden());
        EXPECT_EQ(total(e), u"17.50"_s);
    }));
    Result doc = db.run(u"select Sid, docNum, CusCode::text, Cur::text, freight::float8 from Sal_QuoMain"_s);
    ASSERT_EQ(doc.rows(), 1);
    EXPECT_TRUE(doc.text(0, 1).startsWith(u"QU2604"_s)) << doc.text(0, 1).toStdString();
    EXPECT_EQ(doc.text(0, 3), u"USD"_s);
    // The freight is saved as set.
    EXPECT_EQ(doc.value(0, 4).toDouble(), 10.0);
    EXPECT_EQ(scalar(u"select string_agg(Sn || ':' || Qty::float8 || 'x' || Up::float8, ',' order by Sn) from Sal_QuoItem where Mid = ?"_s,
                     {doc.value(0, 0)})
                  .toString(),
              u"1:3x2.5"_s);
    // The list: amount, at home (× 7), the freight and the total with it.
    list->refreshKeepPos();
    locate(u"docNum"_s, doc.text(0, 1));
    EXPECT_EQ(list->BaseFormDataSet.value(u"Amt"_s).toDouble(), 7.5);
    // 7.5 × 7 = 52.5 at home; the total is 7.5 + 10 = 17.5, in the quotation's own currency.
    EXPECT_EQ(list->BaseFormDataSet.value(u"HomeAmt"_s).toDouble(), 52.5);
    EXPECT_EQ(list->BaseFormDataSet.value(u"freight"_s).toDouble(), 10.0);
    EXPECT_EQ(list->BaseFormDataSet.value(u"TotalAmt"_s).toDouble(), 17.5);
    EXPECT_EQ(list->BaseFormDataSet.value(u"HomeCur"_s).toString(), u"人民币"_s);
}

TEST_F(QuotationTest, AStoredQuotationShowsItsTotalAndOneWithoutRowsOnlyTheFreight)
{
    struct Case {
        std::vector<Row> rows;
        QVariant freight;
        QString total;
    };
    // 2 × 3.5 + 0.25 + 5 = 12.25; no rows gives the freight 8; a null freight adds nothing: 4.
    const Case cases[] = {
        {{{A, 2, 3.5}, {B, 1, 0.25}}, 5, u"12.25"_s},
        {{}, 8, u"8.00"_s},
        {{{A, 1, 4}}, QVariant(), u"4.00"_s},
    };
    for (const Case& c : cases) {
        auto w = window(*session, kQuo, quotation(u"QU"_s + QString::number(++numbers), 1, c.rows, c.freight));
        EXPECT_EQ(total(*w), c.total);
    }
}

TEST_F(QuotationTest, SubmittingAQuotationIsCappedAndItsMarginCheckedAsAnOrders)
{
    // 9,999,999 with freight 500 still passes, so the freight is not part of the capped amount.
    const int under = quotation(u"Q1"_s, 1, {{A, 1, 9999999}}, 500);
    const int at = quotation(u"Q2"_s, 1, {{A, 4, 2500000}});
    EXPECT_EQ(action(*window(*session, kQuo, under), 12, {Answer::Yes}), QStringList{u"确实要提交复核该文件吗？"_s});
    EXPECT_EQ(status(u"Sal_QuoMain"_s, under), 2);
    // With no answers queued, the refusal is the only text: the cap is checked before the
    // confirmation.
    EXPECT_EQ(action(*window(*session, kQuo, at), 12, {}), QStringList{u"此订单金额超过一千万元，请先查正.."_s});
    EXPECT_EQ(status(u"Sal_QuoMain"_s, at), 1);
    session->settings.MinProfitMargin = 0.1;
    db.exec(u"insert into Cst_ItemCost(mfSerID, matUp, ProcUp) values (?, 60, 40)"_s, {A});
    // A quotation without rows is asked about as empty even when it has freight.
    const int empty = quotation(u"Q4"_s, 1, {}, 20);
    EXPECT_EQ(action(*window(*session, kQuo, empty), 12, {Answer::No}), QStringList{u"此订单空白，确实需要继续提交复核该文件吗？"_s});
    EXPECT_EQ(status(u"Sal_QuoMain"_s, empty), 1);
}

// The lists of quotations and of non-contract sales open the cost view of their own rows.
TEST_F(QuotationTest, TheCostViewShowsTheDocumentsRows)
{
    db.exec(u"insert into Cst_ItemCost(mfSerID, matUp, ProcUp) values (?, 60, 40)"_s, {A});
    // 2 × 20 USD × 7 = 280 against 200: 80. The freight of 5 is not in the row.
    quotation(u"Q1"_s, 7, {{A, 2, 20}}, 5, u"USD"_s);
    // Predicts the sale's number, since pricedDoc will take numbers + 1.
    const QString sale = u"Sal_NDn"_s + QString::number(numbers + 1);
    // 3 × 50 = 150 against a cost of 300: −150.
    pricedDoc(u"Sal_NDn"_s, 7, u"2026-04-10"_s, u"L1"_s, {{A, 3, 50}});
    struct Case {
        int module;
        QString docNum, title, row;
    };
    const Case cases[] = {
        {kQuo, u"Q1"_s, u"销售报价成本查看"_s, u"A01 280 200 80"_s},
        {kNDn, sale, u"无合约销售成本分析"_s, u"A01 150 300 -150"_s},
    };
    for (const Case& c : cases) {
        openList(c.module);
        locate(u"docNum"_s, c.docNum);
        auto* costs = list->findChild<QAction*>(u"CostViewAction"_s);
        ASSERT_TRUE(costs) << c.module;
        EXPECT_EQ(costs->text(), c.title);
        QString title;
        QStringList rows;
        prompter.answerModal([&](QObject* o) {
            auto* v = static_cast<TViewBaseForm*>(o);
            v->FormShow();
            title = v->windowTitle();
            DataSet& d = v->BaseViewDataSet;
            for (d.first(); !d.eof(); d.next())
                rows << QStringList{d.value(u"SerCode"_s).toString(), d.value(u"HomeAmt"_s).toString(), d.value(u"CstAmt"_s).toString(),
                                    d.value(u"DifAmt"_s).toString()}
                            .join(u" "_s);
            return int(QDialog::Accepted);
        });
        costs->trigger();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(rows, QStringList{c.row}) << c.module;
    }
}

// ---------------------------------------------------------------- the customer goods settings

namespace {

// Module code of the customer goods setting (Sal_ClnMain).
constexpr int kCln = 300013;

} // namespace

TEST_F(SalesTest, ACustomerGoodsSettingIsCheckedInOrderAndOnePerCustomerAndItem)
{
    // C02 already has A (status 1); C01 has only a void setting of B.
    db.exec(u"insert into Sal_ClnMain(docNum, docStatus, CusCode, mfSerID, Cur) values ('CG1', 1, 'C02', ?, 'RMB'), "
            "('CG2', 9, 'C01', ?, 'RMB')"_s,
            {A, B});
    openList(kCln);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        // The item is asked for before the customer.
        EXPECT_EQ(save(e), u"请输入物料.."_s);
        e.EditBaseDataSet[u"mfSerID"_s] = A;
        EXPECT_EQ(save(e), u"请选择客户.."_s);
        // The customer's currency is taken.
        choose(e, u"CusCode"_s, u"C01"_s);
        // The customer's currency is taken when the customer is chosen.
        EXPECT_EQ(e.EditBaseDataSet.value(u"Cur"_s).toString(), u"USD"_s);
        // The shared helper runs the setting's field checks for the "Cus" fields, ending with the
        // lead-time message.
        expectGoodsSettingChecks(e, u"Cus"_s, u"订购提前期不可小于零.."_s);
        e.EditBaseDataSet[u"CusMoq"_s] = 100;
        e.EditBaseDataSet[u"CusPrc"_s] = 3.5;
        e.EditBaseDataSet[u"CusMfCode"_s] = u"X-01"_s;
        // Customer C02 has item A already; customer C01 has only a void setting of item B.
        choose(e, u"CusCode"_s, u"C02"_s);
        // C02 with A duplicates CG1.
        EXPECT_EQ(save(e), u"错误，此客户已经有该物料的货物设定，不可重复.."_s);
        choose(e, u"CusCode"_s, u"C01"_s);
        // C01 with B is allowed: its only setting of B is void.
        e.EditBaseDataSet[u"mfSerID"_s] = B;
        EXPECT_EQ(save(e), QString());
    }));
    EXPECT_EQ(scalar(u"select string_agg(CusCode || ':' || Cur || ':' || CusMoq::float8 || ':' || CusMfCode, ',') from Sal_ClnMain "
                     "where docStatus < 9 and mfSerID = ?"_s,
                     {B})
                  .toString(),
              u"C01:USD:100:X-01"_s);
    // Changing a setting does not find itself a duplicate.
    list->refreshKeepPos();
    const QString num = scalar(u"select docNum from Sal_ClnMain where docStatus < 9 and mfSerID = ?"_s, {B}).toString();
    // Saving a change to the existing setting must not count that setting against itself.
    EXPECT_TRUE(openEdit(u"docNum"_s, num, [&](TEditBaseForm& e) {
        runCommand(*session, [&] { e.EditModifyClick(); });
        e.EditBaseDataSet[u"CusMoq"_s] = 50;
        EXPECT_EQ(save(e), QString());
    }));
    EXPECT_EQ(scalar(u"select CusMoq::float8 from Sal_ClnMain where CusCode = 'C01' and docStatus < 9"_s).toDouble(), 50.0);
}

TEST_F(SalesTest, TwoClientsSavingTheSameCustomerAndItemKeepOneSetting)
{
    // The first client's row is in; the second passed the window's check before it was.
    db.exec(u"insert into Sal_ClnMain(docNum, docStatus, CusCode, mfSerID, Cur) values ('CG1', 1, 'C01', ?, 'RMB')"_s, {A});
    auto w = window(*session, kCln, 0);
    ASSERT_TRUE(w->IsEditing);
    w->EditBaseDataSet[u"mfSerID"_s] = A;
    w->EditBaseDataSet[u"CusCode"_s] = u"C01"_s;
    w->EditBaseDataSet[u"Cur"_s] = u"RMB"_s;
    // Moved to C02 so the window's check finds no duplicate.
    db.exec(u"update Sal_ClnMain set CusCode = 'C02' where docNum = 'CG1'"_s);
    prompter.clear();
    // The other client's row arrives between the check and the insert.
    db.exec(u"create function cln_race() returns trigger language plpgsql as $$ begin "
            "update Sal_ClnMain set CusCode = 'C01' where docNum = 'CG1'; return new; end $$"_s);
    // The condition keeps the trigger off CG1's own update, so it fires only on the new row's
    // insert and moves CG1 back to C01 just before that insert.
    db.exec(u"create trigger cln_race before insert on Sal_ClnMain for each row when (new.docNum is distinct from 'CG1') "
            "execute function cln_race()"_s);
    runCommand(*session, [&] { w->EditSaveClick(); });
    // The save is refused and the window stays editing.
    EXPECT_TRUE(w->IsEditing);
    EXPECT_EQ(prompter.lastText(), u"错误，此客户已经有该物料的货物设定，不可重复.."_s);
    db.exec(u"drop trigger cln_race on Sal_ClnMain"_s);
    db.exec(u"drop function cln_race()"_s);
    // The refused save took back the other client's change with its own insert.
    EXPECT_EQ(scalar(u"select count(*) from Sal_ClnMain"_s).toInt(), 1);
    // No transaction id is left assigned in the session, so no transaction remains open.
    EXPECT_FALSE(scalar(u"select pg_current_xact_id_if_assigned() is not null"_s).toBool());
}

TEST_F(SalesTest, TheAgreedPriceIsShownOnlyWithThePriceRight)
{
    db.exec(u"insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组')"_s);
    db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('u01', '张三', 'Sales')"_s);
    for (bool prc : {true, false}) {
        // The upsert flips Prc through excluded.Prc each pass.
        db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Prc) values ('Sales', ?, true, true, true, ?) "
                "on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Prc = excluded.Prc"_s,
                {kCln, prc});
        session->SysLogUserCode = u"u01"_s;
        session->SysLogGrpCode = u"Sales"_s;
        // Rights are rebuilt after each change of Prc.
        buildRightsFragments(*session);
        auto w = window(*session, kCln, 0);
        auto* tabs = qobject_cast<QTabWidget*>(w->EditBaseDataPanel);
        ASSERT_TRUE(tabs);
        // The price tab shows only when Prc is true.
        EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(w->headerPage(u"价格"_s))), prc) << prc;
    }
}

// Every reversal re-checks what the forward action checked.  Order 8, delivered 8, 2 returned
// (approved), 2 more delivered: voiding the return would leave 10 delivered against 8.  An order
// that approved notes stand on is not sent back or voided either.
TEST_F(SalesTest, TakingBackAReturnOrAnOrderRechecksWhatStandsOnIt)
{
    stockIn(u"L1"_s, {{A, 20}});
    // The order in status 8, with approved notes standing on it.
    const int ord = order(u"SO1"_s, 8, {{A, 8, 1}});
    note(u"SO1"_s, u"L1"_s, 7, {{A, 8}});
    const int ret = note(u"SO1"_s, u"L1"_s, 8, {{A, 2}}, u"Sal_Ret"_s);
    note(u"SO1"_s, u"L1"_s, 7, {{A, 2}});
    auto w = window(*session, kRet, ret);
    // 8 + 2 delivered against 8 ordered, with 2 returned. Voiding the return would leave 10, over
    // by 2.
    EXPECT_EQ(action(*w, 89, {Answer::Yes}).last(), u"错误，销售合约SO1中物品物料A已审批送货的数量将超出销售合约数量2，请先处理送货单.."_s);
    EXPECT_EQ(status(u"Sal_RetMain"_s, ret), 8);
    EXPECT_FALSE(db.inTransaction());

    w = window(*session, kOrd, ord);
    // The message names the approved note by its number, Sal_Dn2, which the counter gave after
    // stockIn's AJ1.
    EXPECT_EQ(action(*w, 89, {Answer::Yes}).last(), u"错误，销售合约SO1已有已审批的送货单Sal_Dn2，请先处理.."_s);
    EXPECT_EQ(status(u"Sal_CusOrdMain"_s, ord), 8);
    // A job made for the order holds it as well, once the notes are gone.
    db.exec(u"update Sal_DnMain set docStatus = 9"_s);
    db.exec(u"insert into Pln_JobMain(docNum, docStatus, CusOrd) values ('JOB9', 7, 'SO1')"_s);
    w = window(*session, kOrd, ord);
    EXPECT_EQ(action(*w, 89, {Answer::Yes}).last(), u"错误，销售合约SO1已有已审批的制令单JOB9，请先处理.."_s);
    db.exec(u"update Pln_JobMain set docStatus = 9"_s);
    w = window(*session, kOrd, ord);
    // Once the job is void too, the order can be voided (status 9).
    action(*w, 89, {Answer::Yes});
    EXPECT_EQ(status(u"Sal_CusOrdMain"_s, ord), 9);
}
