// The stock adjustment windows: a new adjustment dated today by the server at a location the
// user may change, its signed rows saved and numbered, listed with the location's name, and
// counted by the stock once approved.
#include "InvDocFixture.h"

using namespace kv;

namespace {

constexpr int kAdj = 700130;

class InvAdjTest : public kvtest::InvDocTest {};

} // namespace

TEST_F(InvAdjTest, ANewAdjustmentIsSavedNumberedListedAndCountedOnceApproved)
{
    const int item = A;
    openList(kAdj);
    EXPECT_TRUE(openEdit({}, QString(), [&](TEditBaseForm& e) {
        EXPECT_EQ(e.EditBaseDataSet.value(u"FDate"_s).toDate(), QDate(2026, 4, 10));
        choose(e, u"locCode"_s, u"L1"_s);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"mfSerID"_s] = item;
        e.BaseEditItemDataSet[u"Qty"_s] = -2.5;
        e.BaseEditItemDataSet.post();
        EXPECT_EQ(save(e), QString());
    }));
    Result doc = db.run(u"select Sid, docNum, locCode::text, FDate from Inv_AdjMain"_s);
    ASSERT_EQ(doc.rows(), 1);
    EXPECT_TRUE(doc.text(0, 1).startsWith(u"AJ2604"_s)) << doc.text(0, 1).toStdString();
    EXPECT_EQ(doc.text(0, 2), u"L1"_s);
    EXPECT_EQ(scalar(u"select Qty::float8 from Inv_AdjItem where Mid = ?"_s, {doc.value(0, 0)}).toDouble(), -2.5);
    list->refreshKeepPos();
    locate(u"docNum"_s, doc.text(0, 1));
    EXPECT_EQ(list->BaseFormDataSet.value(u"LocName"_s).toString(), u"一号仓"_s);
    // Waiting for approval, the stock shows it apart; approved, it counts.
    auto l1 = [&](const char* column) {
        runCommand(*session, [&] { CalcInvCurStock(*session, u"L1"_s, StockNormal, {}, 0, QDate()); });
        return scalar(u"select sum(%1)::float8 from Inv_CurStock where mfSerID = ?"_s.arg(QLatin1String(column)), {item});
    };
    EXPECT_TRUE(l1("Qty").isNull());
    EXPECT_EQ(l1("unAppQty").toDouble(), -2.5);
    db.exec(u"update Inv_AdjMain set docStatus = 7"_s);
    EXPECT_EQ(l1("Qty").toDouble(), -2.5);
}
