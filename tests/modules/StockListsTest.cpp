// The stock position and stock movement lists against figures worked out by hand: per item over
// the user's locations and per item and location, each option (stock only, below safety stock,
// one item, one location, on a date), the rows behind an item's figure, and the movements split
// into in and out, approved and pending, with their filters.
#include "MasterDataFixture.h"
#include "engine/Stock.h"
#include "forms/StockLists.h"
#include "forms/ViewBaseForm.h"
#include "security/Rights.h"

#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

using namespace kv;

namespace {

constexpr int kCurStock = 700410;
constexpr int kInOut = 700430;
QDate d(int month, int day) { return QDate(2026, month, day); }

class StockListsTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(u"set korvane.fake_now = '2026-04-10 09:00:00'"_s);
        session->clock.invalidate();
        db.exec(u"insert into zlDept(Code, Name) values ('D1', '仓储部')"_s);
        db.exec(u"insert into Mf_Loc(LocCode, CDesc, DeptCode) values ('L1', '一号仓', 'D1'), ('L2', '二号仓', null), ('L3', '三号仓', null)"_s);
        db.exec(u"insert into Mf_Color(ColCode, CDesc) values ('BK', '黑色')"_s);
        db.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values ('01', '01', '', 0, 0, '原材料')"_s);
        db.exec(u"insert into Mf_ItemMast(SerCode, CDesc, mfClass, Color, BasUom, SafeQty, PlanDay, Wt) values "
                "('A01', '物料A', '01', 'BK', 'PCS', 30, 7, 0.5), ('B01', '物料B', '01', null, 'KG', 0, null, null), "
                "('C01', '物料C', '01', null, 'PCS', 1, null, null), ('D01', '物料D', '01', null, 'PCS', 10, null, null)"_s);
        for (const char* code : {"A01", "B01", "C01", "D01"})
            item[QString::fromLatin1(code)] = scalar(u"select Sid from Mf_ItemMast where SerCode = ?"_s, {QString::fromLatin1(code)}).toInt();
        // The user may see L1 and L2, not L3.
        db.exec(u"insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg, Del, Prn, Chk, App) "
                "select 'sys', LocCode, true, true, true, true, true, true, true from Mf_Loc where LocCode <> 'L3'"_s);
        buildRightsFragments(*session);
        db.exec(u"insert into Inv_Session(Yr, Sn, CDesc, OpenDate, InvStatus) values (2026, 1, '2026第1期', '2026-03-01', 1)"_s);
        session->InvOpenDate = d(3, 1);
        session->InvSessionStatus = 1;

        doc(u"Inv_Adj"_s, u"L1"_s, d(3, 2), 7, u"A01"_s, 30);
        doc(u"Inv_Adj"_s, u"L3"_s, d(3, 3), 7, u"A01"_s, 100);  // not the user's location
        doc(u"Inv_Adj"_s, u"L1"_s, d(3, 5), 7, u"A01"_s, -12);
        doc(u"Inv_Adj"_s, u"L2"_s, d(3, 6), 7, u"A01"_s, 5);
        pending = doc(u"Inv_Adj"_s, u"L1"_s, d(3, 8), 1, u"A01"_s, -4);
        doc(u"Inv_Adj"_s, u"L2"_s, d(3, 9), 7, u"B01"_s, 7);
        doc(u"Inv_Stt"_s, u"L2"_s, d(3, 10), 7, u"B01"_s, 6);   // counted: B at L2 is 6 from here
        doc(u"Inv_Adj"_s, u"L2"_s, d(3, 12), 8, u"B01"_s, -1);
        doc(u"Inv_Adj"_s, u"L1"_s, d(3, 15), 5, u"C01"_s, 2);   // waiting for approval only
        doc(u"Inv_Adj"_s, u"L1"_s, d(3, 20), 9, u"A01"_s, -50); // void
    }
    int doc(const QString& table, const QString& loc, const QDate& date, int status, const QString& code, double qty)
    {
        const int sid = scalar(u"insert into "_s + table + u"Main(FDate, locCode, docStatus, docNum) values (?, ?, ?, ?) returning Sid"_s,
                               {date, loc, status, QVariant(table.right(3).toUpper() + QString::number(++numbers))})
                            .toInt();
        db.exec(u"insert into "_s + table + u"Item(Mid, Sn, mfSerID, Qty) values (?, 1, ?, ?)"_s, {sid, item[code], qty});
        return sid;
    }
    TStockQueryForm& stockList() { return *static_cast<TStockQueryForm*>(list); }

    // The listed rows as "code@location qty/pending", in the list's order.
    QStringList rows(const QString& extra = {})
    {
        QStringList out;
        DataSet& r = list->BaseFormDataSet;
        for (r.first(); !r.eof(); r.next()) {
            auto num = [&](const char* f) {
                const QVariant v = r.value(QString::fromLatin1(f));
                return v.isNull() ? u"-"_s : QString::number(v.toDouble());
            };
            QString line = r.value(u"SerCode"_s).toString() + u"@"_s + r.value(u"Locus"_s).toString() + u" "_s + num("Qty") + u"/"_s + num("unAppQty");
            if (!extra.isEmpty())
                line += u" "_s + r.value(extra).toString();
            out << line;
        }
        return out;
    }
    QStringList moves()
    {
        QStringList out;
        DataSet& r = list->BaseFormDataSet;
        for (r.first(); !r.eof(); r.next()) {
            QString line = r.value(u"FDate"_s).toDate().toString(u"MM-dd"_s) + u" "_s + r.value(u"Locus"_s).toString() + u" "_s
                           + r.value(u"SerCode"_s).toString();
            for (const char* f : {"inQty", "outQty", "unAppInQty", "unAppOutQty"}) {
                const QVariant v = r.value(QString::fromLatin1(f));
                line += u" "_s + (v.isNull() ? u"-"_s : QString::number(v.toDouble()));
            }
            out << line;
        }
        return out;
    }
    // A filter: set, the rows it leaves; taken off again, every row.
    struct Case {
        const char* what;
        std::function<void()> set, unset;
        QStringList expected;
    };
    void check(const Case& c, const QStringList& all, const std::function<QStringList()>& listed)
    {
        c.set();
        EXPECT_EQ(listed(), c.expected) << c.what;
        c.unset();
        EXPECT_EQ(listed(), all) << c.what;
    }
    // Types a location code into the location box (empty: every location) and presses Enter.
    void typeLocation(const QString& code)
    {
        list->BaseCodeComboBox->setEditText(code);
        Q_EMIT list->BaseCodeComboBox->lineEdit()->returnPressed();
    }
    void setDates(const QDate& from, const QDate& to)
    {
        list->BaseDateTimePicker2->setDate(to);
        list->BaseDateTimePicker1->setDate(from);
        list->BaseQryButton->click();
    }

    std::map<QString, int> item;
    int pending = 0, numbers = 0;
};

} // namespace

TEST_F(StockListsTest, TheStockPerItemAndPerLocationWithTheItemsFigures)
{
    openList(kCurStock);
    EXPECT_EQ(list->windowTitle(), u"库存查询"_s);
    // A: 30 − 12 at L1, 5 at L2 (L3 is not the user's, the void row never counts), 4 waiting to
    // go out; B: the count of 6 at L2 less 1; C: only waiting; D never moved.
    EXPECT_EQ(rows(), (QStringList{u"A01@全部 23/-4"_s, u"B01@全部 5/-"_s, u"C01@全部 -/2"_s}));
    locate(u"SerCode"_s, u"A01"_s);
    const DataSet& r = list->BaseFormDataSet;
    EXPECT_EQ(r.value(u"ItemName"_s).toString(), u"物料A"_s);
    EXPECT_EQ(r.value(u"ClassName"_s).toString(), u"原材料"_s);
    EXPECT_EQ(r.value(u"ColorName"_s).toString(), u"黑色"_s);
    EXPECT_EQ(r.value(u"BasUom"_s).toString(), u"PCS"_s);
    EXPECT_EQ(r.value(u"SafeQty"_s).toDouble(), 30);
    EXPECT_EQ(r.value(u"PlanDay"_s).toDouble(), 7);
    EXPECT_EQ(r.value(u"Wt"_s).toDouble(), 0.5);
    EXPECT_EQ(r.value(u"TotalWt"_s).toDouble(), 11.5);
    EXPECT_TRUE(columnTitles().contains(u"待审批数量"_s));

    EXPECT_FALSE(columnTitles().contains(u"所属部门"_s));
    list->setRadioIndex(1);
    EXPECT_TRUE(columnTitles().contains(u"所属部门"_s));
    EXPECT_EQ(rows(u"DeptName"_s), (QStringList{u"A01@L1 18/-4 仓储部"_s, u"A01@L2 5/- "_s, u"B01@L2 5/- "_s, u"C01@L1 -/2 仓储部"_s}));
    locate(u"SerCode"_s, u"A01"_s);
    EXPECT_EQ(list->BaseFormDataSet.value(u"LocName"_s).toString(), u"一号仓"_s);

    // Approved meanwhile: a refresh computes again.
    db.exec(u"update Inv_AdjMain set docStatus = 7 where Sid = ?"_s, {pending});
    list->BaseFormPM_Refresh->trigger();
    EXPECT_EQ(rows().first(), u"A01@L1 14/-"_s);
}

TEST_F(StockListsTest, EachOptionOfTheStockList)
{
    openList(kCurStock);
    TStockQueryForm& w = stockList();
    const Case cases[] = {
        {"only items with approved stock", [&] { list->BaseCheckBox->setChecked(true); }, [&] { list->BaseCheckBox->setChecked(false); },
         {u"A01@全部 23/-4"_s, u"B01@全部 5/-"_s}},
        // A is short of its 30; D, never moved, is short of its 10 too; C of its 1.
        {"below safety stock", [&] { list->findChild<QCheckBox*>(u"BelowSafetyCheck"_s)->setChecked(true); },
         [&] { list->findChild<QCheckBox*>(u"BelowSafetyCheck"_s)->setChecked(false); },
         {u"A01@全部 23/-4"_s, u"C01@全部 -/2"_s, u"D01@全部 -/-"_s}},
        {"one item", [&] { w.setItemCode(u"b01"_s); }, [&] { w.setItemCode(QString()); }, {u"B01@全部 5/-"_s}},
        {"one location", [&] { typeLocation(u"L2"_s); }, [&] { typeLocation(QString()); },
         {u"A01@L2 5/-"_s, u"B01@L2 5/-"_s}},
        // Before the pending issue of day 8 and before B arrived.
        {"on day 6", [&] { w.setStockDate(d(3, 6)); }, [&] { w.setStockDate({}); }, {u"A01@全部 23/-"_s}},
        // The count of day 10 is not yet the base on day 9.
        {"on day 9", [&] { w.setStockDate(d(3, 9)); }, [&] { w.setStockDate({}); }, {u"A01@全部 23/-4"_s, u"B01@全部 7/-"_s}},
        {"on day 10", [&] { w.setStockDate(d(3, 10)); }, [&] { w.setStockDate({}); }, {u"A01@全部 23/-4"_s, u"B01@全部 6/-"_s}},
    };
    const QStringList all = rows();
    for (const Case& c : cases)
        check(c, all, [&] { return rows(); });
    // Below safety stock per location: the locations where an item is short.
    list->setRadioIndex(1);
    list->findChild<QCheckBox*>(u"BelowSafetyCheck"_s)->setChecked(true);
    EXPECT_EQ(rows(), (QStringList{u"A01@L1 18/-4"_s, u"A01@L2 5/-"_s, u"C01@L1 -/2"_s}));

    // An item code that names no item.
    prompter.clear();
    w.setItemCode(u"ZZZ"_s);
    EXPECT_EQ(prompter.lastText(), u"请输入有效物料编号或保留空白.."_s);
}

TEST_F(StockListsTest, TheRowsBehindAnItemsFigure)
{
    openList(kCurStock);
    QStringList seen;
    QString caption, label;
    auto detail = [&](const QString& code) {
        seen.clear();
        locate(u"SerCode"_s, code);
        prompter.answerModal([&](QObject* o) {
            auto* v = static_cast<TViewBaseForm*>(o);
            v->show();
            caption = v->windowTitle();
            label = v->findChild<QLabel*>(u"ItemLabel"_s)->text();
            DataSet& r = v->BaseViewDataSet;
            auto num = [&](const QString& f) { return r.value(f).isNull() ? QString() : QString::number(r.value(f).toDouble()); };
            for (r.first(); !r.eof(); r.next())
                seen << r.value(u"FDate"_s).toDate().toString(u"MM-dd"_s) + u" "_s + r.value(u"Holder"_s).toString() + u" "_s
                            + r.value(u"DocType"_s).toString() + u" "_s + num(u"Qty"_s) + u"/"_s + num(u"unAppQty"_s);
            return int(QDialog::Accepted);
        });
        QAction* open = list->findChild<QAction*>(u"BaseFormPM_Detail"_s);
        ASSERT_TRUE(open);
        list->rowActivated();
    };
    // Another computation on the connection (an approval's check of one location) leaves the
    // rows the list shows alone.
    runCommand(*session, [&] { CalcInvCurStock(*session, u"L2"_s, StockNormal, {}, 0, QDate()); });
    detail(u"A01"_s);
    EXPECT_EQ(caption, u"查看交易明细"_s);
    EXPECT_EQ(label, u"物料：A01 物料A    库存地点：全部"_s);
    EXPECT_EQ(seen, (QStringList{u"03-02 L1 库存调整单 30/"_s, u"03-05 L1 库存调整单 -12/"_s, u"03-06 L2 库存调整单 5/"_s,
                                 u"03-08 L1 库存调整单 /-4"_s}));
    detail(u"B01"_s);
    EXPECT_EQ(seen, (QStringList{u"03-10 L2 盘点表 6/"_s, u"03-12 L2 库存调整单 -1/"_s}));
    // Per location: the rows of that location only.
    list->setRadioIndex(1);
    ASSERT_TRUE(list->BaseFormDataSet.locate(u"Locus"_s, u"L1"_s));
    detail(u"A01"_s);
    EXPECT_EQ(label, u"物料：A01 物料A    库存地点：L1"_s);
    EXPECT_EQ(seen, (QStringList{u"03-02 L1 库存调整单 30/"_s, u"03-05 L1 库存调整单 -12/"_s, u"03-08 L1 库存调整单 /-4"_s}));
}

TEST_F(StockListsTest, MovementsSplitIntoInAndOutWithTheirFilters)
{
    openList(kInOut);
    EXPECT_EQ(list->windowTitle(), u"库存收发明细"_s);
    // The last 30 days by default.
    EXPECT_EQ(list->BaseDateTimePicker1->date(), d(3, 11));
    EXPECT_EQ(moves(), (QStringList{u"03-12 L2 B01 - 1 - -"_s, u"03-15 L1 C01 - - 2 -"_s}));
    // Nothing before the period's opening: the picker stops there.
    list->BaseDateTimePicker1->setDate(d(2, 1));
    EXPECT_EQ(list->BaseDateTimePicker1->date(), d(3, 1));
    setDates(d(3, 1), d(4, 10));
    // Movements only: the count of day 10 is no row, B's receipt of day 9 is.
    const QStringList all{u"03-02 L1 A01 30 - - -"_s, u"03-05 L1 A01 - 12 - -"_s, u"03-06 L2 A01 5 - - -"_s, u"03-08 L1 A01 - - - 4"_s,
                          u"03-09 L2 B01 7 - - -"_s, u"03-12 L2 B01 - 1 - -"_s, u"03-15 L1 C01 - - 2 -"_s};
    EXPECT_EQ(moves(), all);
    const Case cases[] = {
        {"approved rows", [&] { list->BaseCheckBox->setChecked(true); }, [&] { list->BaseCheckBox->setChecked(false); },
         {all[0], all[1], all[2], all[4], all[5]}},
        {"one location", [&] { typeLocation(u"L2"_s); }, [&] { typeLocation(QString()); },
         {all[2], all[4], all[5]}},
        {"one item", [&] { stockList().setItemCode(u"A01"_s); }, [&] { stockList().setItemCode(QString()); }, {all[0], all[1], all[2], all[3]}},
        {"a date range", [&] { setDates(d(3, 5), d(3, 9)); }, [&] { setDates(d(3, 1), d(4, 10)); }, {all[1], all[2], all[3], all[4]}},
    };
    for (const Case& c : cases)
        check(c, all, [&] { return moves(); });
}
