// The sales queries and what keeps them true: the order query (rows of the orders by approval,
// customer, item and delivery date, prices hidden without the price right), the non-contract
// sales query and its purchasing twin (documents without an order and their returns together,
// by approval, item, date and the user's locations),
// the order plan (ordered against what approved and pending job orders plan, and the jobs
// behind a row), and a delivery note that cannot be sent back or voided while the order's
// approved returns need what it delivered.
#include "MasterDataFixture.h"
#include "forms/ViewBaseForm.h"
#include "security/Rights.h"

#include "engine/Workflow.h"

#include <QtWidgets/QDateTimeEdit>

#include <atomic>
#include <thread>
#include <tuple>

using namespace kv;

namespace {

constexpr int kOrdQry = 300145;
constexpr int kNDnQry = 300245;
constexpr int kNRcvQry = 500425;
constexpr int kOrdPln = 300420;
constexpr int kDn = 300120;

class SalesQueryTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(u"set korvane.fake_now = '2026-04-10 09:00:00'"_s);
        session->clock.invalidate();
        db.exec(u"update Mf_Cur set CDesc = '人民币', CurRate = 1, IsFixedCur = true where CurCode = 'RMB'"_s);
        db.exec(u"insert into Mf_Cur(CurCode, CDesc, CurRate, IsFixedCur) values ('USD', '美元', 7, false)"_s);
        db.exec(u"insert into Mf_Unit(UnitCode, CDesc, IsCus) values ('C01', '甲公司', true), ('C02', '乙公司', true)"_s);
        db.exec(u"insert into Mf_ItemMast(SerCode, CDesc) values ('A01', '物料A'), ('B01', '物料B')"_s);
        A = scalar(u"select Sid from Mf_ItemMast where SerCode = 'A01'"_s).toInt();
        B = scalar(u"select Sid from Mf_ItemMast where SerCode = 'B01'"_s).toInt();
        db.exec(u"insert into Mf_Loc(LocCode, CDesc) values ('L1', '1号仓'), ('L2', '2号仓')"_s);
        db.exec(u"insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg, Del, Prn, Chk, App) "
                "select 'sys', LocCode, true, true, true, true, true, true, true from Mf_Loc"_s);
        buildRightsFragments(*session);
        db.exec(u"insert into Inv_Session(Yr, Sn, CDesc, OpenDate, InvStatus) values (2026, 1, '2026第1期', '2026-03-01', 1)"_s);
        session->InvOpenDate = QDate(2026, 3, 1);
        session->InvSessionStatus = 1;
    }

    struct Row {
        int item;
        double qty;
        double up = 0;
    };
    // A document of `stem` ("Sal_CusOrd", "Sal_Dn", "Pln_Job" …) numbered `num`, its header
    // columns `header` (column → value) and its rows (with Up when `priced`); its Sid.
    int doc(const QString& stem, const QString& num, int status, const QVariantMap& header, const std::vector<Row>& rows, bool priced = false)
    {
        QString cols = u"docNum, docStatus"_s, marks = u"?, ?"_s;
        QVariantList values{num, status};
        for (auto it = header.begin(); it != header.end(); ++it) {
            cols += u", "_s + it.key();
            marks += u", ?"_s;
            values << it.value();
        }
        const int sid = scalar(u"insert into "_s + stem + u"Main("_s + cols + u") values ("_s + marks + u") returning Sid"_s, values).toInt();
        int sn = 0;
        for (const Row& r : rows)
            db.exec(u"insert into "_s + stem + u"Item(Mid, Sn, mfSerID, Qty"_s + (priced ? u", Up) values (?, ?, ?, ?, ?)"_s : u") values (?, ?, ?, ?)"_s),
                    priced ? QVariantList{sid, ++sn, r.item, r.qty, r.up} : QVariantList{sid, ++sn, r.item, r.qty});
        return sid;
    }
    int order(const QString& num, int status, const QString& cus, const QString& date, const std::vector<Row>& rows, const QString& cur = u"RMB"_s)
    {
        return doc(u"Sal_CusOrd"_s, num, status, {{u"CusCode"_s, cus}, {u"CusPO"_s, QString(u"PO-"_s + num)}, {u"Cur"_s, cur}, {u"FDate"_s, date}}, rows, true);
    }
    // A delivery note ("Sal_Dn") or return ("Sal_Ret") against `ord`.
    int moved(const QString& stem, const QString& num, int status, const QString& ord, const std::vector<Row>& rows)
    {
        return doc(stem, num, status, {{u"CusOrd"_s, ord}, {u"LocCode"_s, u"L1"_s}, {u"FDate"_s, u"2026-04-10"_s}}, rows);
    }
    int job(const QString& num, int status, const QString& ord, const std::vector<Row>& rows)
    {
        return doc(u"Pln_Job"_s, num, status, {{u"CusOrd"_s, ord}, {u"FDate"_s, u"2026-04-08"_s}}, rows);
    }

    // The listed rows, each as the given fields joined by blanks, sorted.
    QStringList rows(std::initializer_list<const char*> fields)
    {
        runCommand(*session, [&] { list->runConditions(true); });
        QStringList out;
        DataSet& d = list->BaseFormDataSet;
        for (d.first(); !d.eof(); d.next()) {
            QStringList line;
            for (const char* f : fields)
                line << d.value(QLatin1String(f)).toString();
            out << line.join(u" "_s);
        }
        out.sort();
        return out;
    }
    void chooseIn(QComboBox* box, const QString& code) { box->setCurrentIndex(code.isEmpty() ? 0 : box->findText(code, Qt::MatchStartsWith)); }
    void dates(const QDate& from, const QDate& to)
    {
        list->BaseDateTimePicker1->setDate(from);
        list->BaseDateTimePicker2->setDate(to);
    }
    // A user of the group "Sales" with the module's access right only (no price right).
    void salesClerk(int code)
    {
        db.exec(u"insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组')"_s);
        db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('u01', '张三', 'Sales')"_s);
        db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs, Prc) values ('Sales', ?, true, false) "
                "on conflict (UserGrp, ModCode) do update set Acs = true, Prc = false"_s,
                {code});
        db.exec(u"insert into sys_AuthorizeLoc(UserCode, LocCode, Acs) values ('u01', 'L1', true)"_s);
        session->SysLogUserCode = u"u01"_s;
        session->SysLogGrpCode = u"Sales"_s;
        session->IsAdminGroup = false;
        buildRightsFragments(*session);
    }
    bool shown(const QString& field)
    {
        for (const auto& c : list->BaseFormGrid->columns())
            if (c.field.compare(field, Qt::CaseInsensitive) == 0)
                return c.visible;
        return false;
    }

    int A = 0, B = 0;
};

} // namespace

// ---------------------------------------------------------------- the order query

TEST_F(SalesQueryTest, TheOrderQueryListsOrderRowsByApprovalCustomerItemAndDeliveryDate)
{
    order(u"SO1"_s, 7, u"C01"_s, u"2026-04-20"_s, {{A, 3, 2.5}, {B, 4, 1.25}}, u"USD"_s);
    order(u"SO2"_s, 8, u"C02"_s, u"2026-05-02"_s, {{A, 10, 1}});
    order(u"SO3"_s, 2, u"C02"_s, u"2026-04-15"_s, {{B, 1, 100}});
    order(u"SO4"_s, 9, u"C01"_s, u"2026-04-15"_s, {{A, 99, 1}}); // void: never listed
    order(u"SO5"_s, 7, u"C01"_s, u"2025-12-01"_s, {{A, 1, 1}});  // delivered long ago
    openList(kOrdQry);
    EXPECT_EQ(list->windowTitle(), u"订单查询"_s);
    const auto lines = [&] { return rows({"docNum", "CusName", "SerCode", "Qty", "Up", "Cur", "Amt", "HomeAmt", "docStatusName"}); };
    // It opens on the approved rows delivered from 30 days back to 90 days ahead; the amount in
    // the order's currency and in the home currency (× 7 for USD).
    EXPECT_EQ(lines(), (QStringList{u"SO1 甲公司 A01 3 2.5 USD 7.5 52.5 已批准"_s, u"SO1 甲公司 B01 4 1.25 USD 5 35 已批准"_s,
                                    u"SO2 乙公司 A01 10 1 RMB 10 10 申请失效"_s}));
    list->BaseRadioButtons[1]->click(); // 未审批
    EXPECT_EQ(lines(), QStringList{u"SO3 乙公司 B01 1 100 RMB 100 100 提交复核"_s});
    list->BaseRadioButtons[2]->click(); // 全部
    EXPECT_EQ(lines().size(), 4);
    chooseIn(list->BaseCodeComboBox, u"C02"_s);
    EXPECT_EQ(lines(), (QStringList{u"SO2 乙公司 A01 10 1 RMB 10 10 申请失效"_s, u"SO3 乙公司 B01 1 100 RMB 100 100 提交复核"_s}));
    chooseIn(list->BaseCodeComboBox, QString());
    chooseIn(list->BaseSidComboBox, u"B01"_s);
    EXPECT_EQ(lines(), (QStringList{u"SO1 甲公司 B01 4 1.25 USD 5 35 已批准"_s, u"SO3 乙公司 B01 1 100 RMB 100 100 提交复核"_s}));
    chooseIn(list->BaseSidComboBox, QString());
    dates(QDate(2025, 11, 1), QDate(2026, 4, 16));
    EXPECT_EQ(lines(), (QStringList{u"SO3 乙公司 B01 1 100 RMB 100 100 提交复核"_s, u"SO5 甲公司 A01 1 1 RMB 1 1 已批准"_s}));
    EXPECT_TRUE(shown(u"Up"_s) && shown(u"Amt"_s) && shown(u"HomeAmt"_s));
}

TEST_F(SalesQueryTest, WithoutThePriceRightTheQueriesHidePricesAndAmounts)
{
    struct Case {
        int code;
        QStringList hidden, kept;
    };
    const Case cases[] = {
        {kOrdQry, {u"Up"_s, u"Amt"_s, u"HomeAmt"_s}, {u"Qty"_s, u"Cur"_s}},
        {kNDnQry, {u"Up"_s, u"HomeUp"_s}, {u"Qty"_s, u"Cur"_s, u"CurRate"_s}},
        {kNRcvQry, {u"Up"_s, u"HomeUp"_s}, {u"PurQty"_s, u"Cur"_s, u"CurRate"_s}},
        // The lists of the priced documents themselves.
        {300110, {u"Amt"_s, u"HomeAmt"_s}, {u"CusPO"_s, u"Cur"_s}},
        {300100, {u"Amt"_s, u"HomeAmt"_s, u"TotalAmt"_s, u"freight"_s}, {u"Cur"_s}},
        {300125, {u"Amt"_s, u"HomeAmt"_s}, {u"CusName"_s, u"Cur"_s}},
        {300135, {u"Amt"_s, u"HomeAmt"_s}, {u"CusName"_s, u"Cur"_s}},
    };
    salesClerk(kOrdQry);
    for (const Case& c : cases)
        db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs, Prc) values ('Sales', ?, true, false) "
                "on conflict (UserGrp, ModCode) do update set Acs = true, Prc = false"_s,
                {c.code});
    for (const Case& c : cases) {
        openList(c.code);
        for (const QString& f : c.hidden)
            EXPECT_FALSE(shown(f)) << c.code << " " << f.toStdString();
        for (const QString& f : c.kept)
            EXPECT_TRUE(shown(f)) << c.code << " " << f.toStdString();
        list->close();
        list = nullptr;
    }
}

// ---------------------------------------------------------------- the queries of documents without an order

namespace {

// The non-contract sales query and its purchasing twin: the documents without an order and
// their returns, what a row of each is called, the free-text partner and the quantity shown
// (for purchases the purchase quantity, beside a stock quantity 12 times as large).
struct FreeSide {
    int code;
    QString stem, name, backStem, backName, partner;
    const char* qty;
};
const FreeSide kFreeSides[] = {
    {kNDnQry, u"Sal_NDn"_s, u"销售单"_s, u"Sal_NRet"_s, u"退货单"_s, u"CusName"_s, "Qty"},
    {kNRcvQry, u"Pur_NRcv"_s, u"收货单"_s, u"Pur_NRet"_s, u"退货单"_s, u"VenName"_s, "PurQty"},
};

} // namespace

TEST_F(SalesQueryTest, TheQueriesWithoutAnOrderListDocumentsAndReturnsTogether)
{
    for (const FreeSide& side : kFreeSides) {
        SCOPED_TRACE(side.code);
        const auto priced = [&](bool back, const QString& num, int status, const QString& date, const QString& loc, const QString& cur,
                                const std::vector<Row>& r) {
            const int sid = doc(back ? side.backStem : side.stem, num, status,
                                {{u"FDate"_s, date}, {u"LocCode"_s, loc}, {u"Cur"_s, cur}, {side.partner, u"散客"_s}}, r, true);
            if (side.code == kNRcvQry)
                db.exec(u"update "_s + (back ? side.backStem : side.stem) + u"Item set PurQty = Qty, Qty = Qty * 12 where Mid = ?"_s, {sid});
        };
        priced(false, u"NS1"_s, 7, u"2026-04-01"_s, u"L1"_s, u"USD"_s, {{A, 2, 3}, {B, 1, 10}});
        priced(false, u"NS2"_s, 1, u"2026-04-05"_s, u"L2"_s, u"RMB"_s, {{A, 5, 20}});
        priced(false, u"NS3"_s, 9, u"2026-04-05"_s, u"L1"_s, u"RMB"_s, {{A, 50, 1}}); // void
        priced(false, u"NS4"_s, 8, u"2026-01-05"_s, u"L1"_s, u"RMB"_s, {{A, 1, 18}});  // before the range
        priced(true, u"NR1"_s, 7, u"2026-04-08"_s, u"L2"_s, u"USD"_s, {{A, 1, 2.5}});
        priced(true, u"NR2"_s, 5, u"2026-04-09"_s, u"L1"_s, u"RMB"_s, {{B, 2, 9}});
        priced(true, u"NR3"_s, 9, u"2026-04-09"_s, u"L1"_s, u"RMB"_s, {{B, 7, 9}}); // void
        openList(side.code);
        const auto lines = [&] { return rows({"DocType", "docNum", "SerCode", side.qty, "Up", "Cur", "CurRate", "HomeUp"}); };
        // The list sorts its lines as rows() does.
        const auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        const QString sale = side.name + u" "_s, back = side.backName + u" "_s;
        // Approved rows of the last 30 days: documents and returns, the price in the home currency.
        EXPECT_EQ(lines(), sorted({back + u"NR1 A01 1 2.5 USD 7 17.5"_s, sale + u"NS1 A01 2 3 USD 7 21"_s, sale + u"NS1 B01 1 10 USD 7 70"_s}));
        list->BaseRadioButtons[1]->click(); // 未审批
        EXPECT_EQ(lines(), sorted({back + u"NR2 B01 2 9 RMB 1 9"_s, sale + u"NS2 A01 5 20 RMB 1 20"_s}));
        list->BaseRadioButtons[2]->click(); // 全部, the void ones never
        chooseIn(list->BaseSidComboBox, u"A01"_s);
        EXPECT_EQ(lines(), sorted({back + u"NR1 A01 1 2.5 USD 7 17.5"_s, sale + u"NS1 A01 2 3 USD 7 21"_s, sale + u"NS2 A01 5 20 RMB 1 20"_s}));
        dates(QDate(2026, 1, 1), QDate(2026, 4, 4));
        EXPECT_EQ(lines(), sorted({sale + u"NS1 A01 2 3 USD 7 21"_s, sale + u"NS4 A01 1 18 RMB 1 18"_s}));
        EXPECT_EQ(rows({"docNum", side.partner.toLatin1().constData()}), (QStringList{u"NS1 散客"_s, u"NS4 散客"_s}));
        // Each row keeps its own key: a document's and a return's rows may share a row Sid.
        chooseIn(list->BaseSidComboBox, QString());
        dates(QDate(2026, 1, 1), QDate(2026, 4, 30));
        EXPECT_EQ(rows({"Sid"}).size(), 6);
        QStringList keys = rows({"Sid"});
        keys.removeDuplicates();
        EXPECT_EQ(keys.size(), 6);
        list->close();
        list = nullptr;
    }
}

TEST_F(SalesQueryTest, TheQueriesWithoutAnOrderShowOnlyTheUsersLocations)
{
    salesClerk(kNDnQry); // the clerk has L1 only
    for (const FreeSide& side : kFreeSides) {
        SCOPED_TRACE(side.code);
        db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs) values ('Sales', ?, true) on conflict (UserGrp, ModCode) do update set Acs = true"_s,
                {side.code});
        doc(side.stem, u"NS1"_s, 7, {{u"FDate"_s, u"2026-04-01"_s}, {u"LocCode"_s, u"L1"_s}, {u"Cur"_s, u"RMB"_s}}, {{A, 1, 1}}, true);
        doc(side.stem, u"NS2"_s, 7, {{u"FDate"_s, u"2026-04-01"_s}, {u"LocCode"_s, u"L2"_s}, {u"Cur"_s, u"RMB"_s}}, {{A, 1, 1}}, true);
        doc(side.backStem, u"NR1"_s, 7, {{u"FDate"_s, u"2026-04-02"_s}, {u"LocCode"_s, u"L2"_s}, {u"Cur"_s, u"RMB"_s}}, {{A, 1, 1}}, true);
        openList(side.code);
        EXPECT_EQ(rows({"docNum", "LocName"}), QStringList{u"NS1 1号仓"_s});
        list->close();
        list = nullptr;
    }
}

// ---------------------------------------------------------------- the order plan

TEST_F(SalesQueryTest, TheOrderPlanSetsApprovedAndPendingJobsAgainstTheOrder)
{
    // SO1 holds A on two rows: 6 + 4 ordered.
    order(u"SO1"_s, 7, u"C01"_s, u"2026-04-20"_s, {{A, 6, 1}, {B, 5, 1}, {A, 4, 1}});
    order(u"SO2"_s, 8, u"C02"_s, u"2026-04-20"_s, {{A, 3, 1}});
    order(u"SO3"_s, 2, u"C01"_s, u"2026-04-20"_s, {{A, 7, 1}}); // not approved: not listed
    order(u"SO4"_s, 9, u"C01"_s, u"2026-04-20"_s, {{B, 7, 1}}); // void
    job(u"JO1"_s, 7, u"SO1"_s, {{A, 3}, {A, 1}});
    job(u"JO2"_s, 2, u"SO1"_s, {{A, 3}, {B, 2}});
    job(u"JO3"_s, 9, u"SO1"_s, {{A, 100}}); // void: counted nowhere
    job(u"JO4"_s, 8, u"SO1"_s, {{B, 5}});
    job(u"JO5"_s, 7, u"SO2"_s, {{A, 5}});   // plans beyond the order
    job(u"JO6"_s, 7, u"SO3"_s, {{A, 1}});
    openList(kOrdPln);
    const auto lines = [&] { return rows({"CusOrd", "CusName", "SerCode", "ordQty", "plnQty", "unAppPlnQty", "diffQty"}); };
    EXPECT_EQ(lines(), (QStringList{u"SO1 甲公司 A01 10 4 3 6"_s, u"SO1 甲公司 B01 5 5 2 0"_s, u"SO2 乙公司 A01 3 5 0 -2"_s}));
    list->BaseCheckBox->setChecked(true); // what is left to plan
    EXPECT_EQ(lines(), QStringList{u"SO1 甲公司 A01 10 4 3 6"_s});
    list->BaseCheckBox->setChecked(false);
    chooseIn(list->BaseCodeComboBox, u"C02"_s);
    EXPECT_EQ(lines(), QStringList{u"SO2 乙公司 A01 3 5 0 -2"_s});
    chooseIn(list->BaseCodeComboBox, QString());
    lines();

    // The jobs behind SO1/A01, the void one not among them, each with what it plans of A01.
    struct Case {
        QString order, item;
        QStringList jobs;
    };
    const Case cases[] = {
        {u"SO1"_s, u"A01"_s, {u"JO1 4 已批准"_s, u"JO2 3 提交复核"_s}},
        {u"SO1"_s, u"B01"_s, {u"JO2 2 提交复核"_s, u"JO4 5 申请失效"_s}},
        {u"SO2"_s, u"A01"_s, {u"JO5 5 已批准"_s}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(list->BaseFormDataSet.locate(QStringList{u"CusOrd"_s, u"SerCode"_s}, {c.order, c.item}));
        QStringList detail;
        QString title;
        prompter.answerModal([&](QObject* o) {
            auto* v = static_cast<TViewBaseForm*>(o);
            title = v->windowTitle();
            v->FormShow();
            DataSet& d = v->BaseViewDataSet;
            for (d.first(); !d.eof(); d.next())
                detail << QStringList{d.value(u"docNum"_s).toString(), d.value(u"Qty"_s).toString(), d.value(u"docStatusName"_s).toString()}.join(u" "_s);
            return int(QDialog::Accepted);
        });
        list->findChild<QAction*>(u"DetailAction"_s)->trigger();
        EXPECT_EQ(title, u"查看工作计划"_s);
        EXPECT_EQ(detail, c.jobs) << c.order.toStdString() << " " << c.item.toStdString();
    }
}

// ---------------------------------------------------------------- a delivery note sent back

TEST_F(SalesQueryTest, ANoteIsNotSentBackWhileApprovedReturnsNeedWhatItDelivered)
{
    db.exec(u"update sys_docNum set canResetStatus = true where ModCode = ?"_s, {kDn});
    order(u"SO1"_s, 7, u"C01"_s, u"2026-04-20"_s, {{A, 10, 1}, {B, 10, 1}});
    const int n1 = moved(u"Sal_Dn"_s, u"DN1"_s, 7, u"SO1"_s, {{B, 2}, {A, 6}});
    const int n2 = moved(u"Sal_Dn"_s, u"DN2"_s, 7, u"SO1"_s, {{A, 3}});
    moved(u"Sal_Ret"_s, u"SR1"_s, 7, u"SO1"_s, {{A, 4}});
    moved(u"Sal_Ret"_s, u"SR2"_s, 2, u"SO1"_s, {{A, 5}});  // not approved: not counted
    moved(u"Sal_Ret"_s, u"SR3"_s, 9, u"SO1"_s, {{A, 50}}); // void
    // Another order's return of A does not count against SO1.
    order(u"SO2"_s, 7, u"C01"_s, u"2026-04-20"_s, {{A, 10, 1}});
    moved(u"Sal_Dn"_s, u"DN3"_s, 7, u"SO2"_s, {{A, 10}});
    moved(u"Sal_Ret"_s, u"SR4"_s, 7, u"SO2"_s, {{A, 10}});
    const auto status = [&](int sid) { return scalar(u"select docStatus from Sal_DnMain where Sid = ?"_s, {sid}).toInt(); };
    // Runs the action on the note as its window does; the last message.
    const auto send = [&](int sid, int code) {
        auto w = window(*session, kDn, sid);
        act(*w, code);
        return prompter.lastText();
    };
    const QString refusal = u"错误，销售合约SO1中物品物料A(A01)已审批退货4，\n除本送货单外已审批送货只有3，请先处理退货单.."_s;
    struct Step {
        int note, act;
        QString message; // empty: done
        int after;
    };
    const Step steps[] = {
        // Without DN1 the order's approved notes delivered 3 of A, and 4 came back.
        {n1, 71, refusal, 7},
        // Without DN2 they delivered 6: enough.
        {n2, 71, QString(), 1},
        // Now DN1 alone holds what came back: voiding it is refused.
        {n1, 89, u"错误，销售合约SO1中物品物料A(A01)已审批退货4，\n除本送货单外已审批送货只有0，请先处理退货单.."_s, 8},
    };
    for (const Step& st : steps) {
        if (st.act == 89) // voiding was asked for
            db.exec(u"update Sal_DnMain set docStatus = 8 where Sid = ?"_s, {st.note});
        const QString last = send(st.note, st.act);
        if (st.message.isEmpty())
            EXPECT_NE(last.left(2), u"错误"_s) << st.act << " " << last.toStdString();
        else
            EXPECT_EQ(last, st.message) << st.act;
        EXPECT_EQ(status(st.note), st.after) << st.act;
        // A refusal leaves no transaction open and no lock on the order behind.
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(scalar(u"select count(*) from pg_locks where locktype = 'advisory' and pid = pg_backend_pid()"_s).toInt(), 0);
    }
    // Once the return is sent back itself, the note may go.
    db.exec(u"update Sal_RetMain set docStatus = 1 where docNum = 'SR1'"_s);
    EXPECT_NE(send(n1, 89).left(2), u"错误"_s);
    EXPECT_EQ(status(n1), 9);
}

TEST_F(SalesQueryTest, ANoteSentBackWhileAReturnIsApprovedNeverLeavesMoreReturnedThanDelivered)
{
    // Per order: two approved notes of 5, a pending return of 6.  Either the reset of the first
    // note or the return's approval may pass alone; together they would leave 6 returned
    // against 5 delivered.  Each pair runs on two clients at the same moment.
    constexpr int kOrders = 4;
    const ModuleRecord dn = *readModule(*session, kDn);
    const ModuleRecord ret = *readModule(*session, 300130);
    std::vector<Client> clients;
    std::vector<std::unique_ptr<TEditBaseForm>> windows;
    std::vector<DocActionContext> actions;
    for (int i = 0; i < kOrders; ++i) {
        const QString ord = u"SO"_s + QString::number(i);
        order(ord, 7, u"C01"_s, u"2026-04-20"_s, {{A, 10, 1}});
        const int note = moved(u"Sal_Dn"_s, u"DN"_s + QString::number(i), 7, ord, {{A, 5}});
        moved(u"Sal_Dn"_s, u"DX"_s + QString::number(i), 7, ord, {{A, 5}});
        const int back = moved(u"Sal_Ret"_s, u"SR"_s + QString::number(i), 5, ord, {{A, 6}});
        for (const auto& [code, sid, act, m] : {std::tuple{kDn, note, 71, &dn}, std::tuple{300130, back, 57, &ret}}) {
            clients.push_back(newClient());
            clients.back().db->waitGraceMs = 600000;
            buildRightsFragments(*clients.back().session);
            Session& s = *clients.back().session;
            windows.emplace_back(WindowRegistry::instance().editFactory(code)(s, code));
            windows.back()->BaseDocSid = sid;
            runCommand(s, [&] { windows.back()->FormShow(); });
            actions.push_back(DocActionContext{s, *windows.back(), *m, act, sid, QString(), QDate(2026, 4, 10)});
        }
    }
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < actions.size(); ++i)
        threads.emplace_back([&, i] {
            const DocActionContext& c = actions[i];
            ++ready;
            while (ready.load() < int(actions.size()))
                std::this_thread::yield();
            try {
                // The action's transaction as the window runs it: the window's check, then the status.
                Transaction tx(c.s.db);
                c.window.DocActionInTransaction(c);
                c.s.db.exec(u"update "_s + c.module.TblName + u" set docStatus = ? where Sid = ?"_s, {c.actCode % 10, c.docSid});
                tx.commit();
            } catch (const Abort&) {
            } catch (const Refusal& e) {
                c.s.prompter.message(e.message(), MsgKind::Warning);
            }
        });
    for (auto& t : threads)
        t.join();
    // Per order exactly one of the two passed, and what came back never exceeds what went out.
    EXPECT_EQ(scalar(u"select count(*) from Sal_DnMain where docNum like 'DN%' and docStatus = 1"_s).toInt()
                  + scalar(u"select count(*) from Sal_RetMain where docStatus = 7"_s).toInt(),
              kOrders);
    EXPECT_EQ(scalar(u"select count(*) from Sal_CusOrdMain O where (select coalesce(sum(B.Qty), 0) from Sal_RetMain A join Sal_RetItem B "
                     "on B.Mid = A.Sid where A.CusOrd = O.docNum and A.docStatus in (7, 8)) > (select coalesce(sum(B.Qty), 0) from Sal_DnMain A "
                     "join Sal_DnItem B on B.Mid = A.Sid where A.CusOrd = O.docNum and A.docStatus in (7, 8))"_s)
                  .toInt(),
              0);
}
