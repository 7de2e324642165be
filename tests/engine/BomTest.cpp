// Snapshots of bills of materials and the component quantities computed from them, against
// figures worked out by hand: cumulative quantities and wastage over several levels, a deep
// chain of rates without drift, the level limit, overflow, bills that contain themselves, unit
// rates, whole units, by-products, and the version in force at a date.
#include "core/Errors.h"
#include "core/Services.h"
#include "engine/Bom.h"
#include "support/TestDb.h"

using namespace kv;
using namespace Qt::StringLiterals;

namespace {

// Each test builds items and bills with the helpers below, stores snapshots with BuildBomSnapshot,
// then reads the snapshot or dosage tables back as joined text. Quantities are passed as text and
// cast to numeric so they reach the database exactly.
class BomTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A default deep enough for every chain here; tests that probe the limit set their own.
        session->settings.MaxBomLevel = 6;
        // The source table dose() reads: document id, row number, item sid, quantity and an
        // optional bill number in mfBom.
        db.exec(u"create temp table Src(Mid integer, Sn integer, mfSerID integer, Qty numeric(18,6), mfBom varchar(50))"_s);
    }
    int item(const QString& code, double engRate = 1, bool mustInt = false)
    {
        // The description is 名 plus the code, which is the name the expected messages show, such
        // as 名D. engRate and mustInt set the unit rate and the whole-unit flag that the dosage
        // uses.
        return scalar(u"insert into Mf_ItemMast(SerCode, CDesc, Type, EngUomRate, BasUomMustInt) values (?, ?, 1, ?, ?) returning Sid"_s,
                      {code, QString(u"名"_s + code), engRate, mustInt})
            .toInt();
    }
    // A bill of `product` with rows (item, qty, wastage); approved unless told otherwise.
    int bill(int product, const std::vector<std::tuple<int, QString, QString>>& rows, int status = 7, const QString& version = u"A0"_s,
             const QString& start = u"2026-01-01"_s, const QVariant& expiry = {})
    {
        // The version string is split into a main letter and a number, so A1 gives A and 1. docNum
        // becomes BM, the product sid and the version, such as BM12A1 for product 12; tests
        // rebuild that number to match curBomDocNum.
        const int sid = scalar(u"insert into Mf_BomMain(mfSerID, MainVersion, Version, ExeDate, ExpiryDate, docNum, docStatus, CrDate) "
                               "values (?, ?, ?, ?::timestamp, ?::timestamp, 'BM' || ?::text || ?::text, ?, '2026-01-01') returning Sid"_s,
                               {product, version.left(1), version.mid(1).toInt(), start, expiry, product, version, status})
                            .toInt();
        int sn = 0;
        // Rows are numbered 1, 2 … in the order given.
        for (const auto& [it, qty, wastage] : rows)
            db.exec(u"insert into MF_BomItem(Mid, Sn, mfSerID, Qty, Wastage) values (?, ?, ?, ?::numeric, ?::numeric)"_s, {sid, ++sn, it, qty, wastage});
        return sid;
    }
    // Builds and stores; the messages shown.
    QStringList snapshot(int sid, bool save = true)
    {
        prompter.clear();
        // Prompts are cleared first and collected afterwards, so each call returns only the
        // messages of its own build.
        runCommand(*session, [&] { BuildBomSnapshot(*session, sid, save); });
        return prompter.texts();
    }
    QString snapRows(int sid)
    {
        // One entry per snapshot row in Sn order, with quantities at six decimals so the expected
        // strings are fixed.
        return scalar(u"select string_agg(Sn || ' ' || ItemCode || ' ' || BomLevel || ' ' || ParentSn || ' ' || sumQty::numeric(30,6) || ' ' "
                      "|| sumWastage::numeric(30,6) || ' ' || hasSubBom || ' ' || curBomDocNum, '; ' order by Sn) from MF_BomItemSnap where Mid = ?"_s,
                      {sid})
            .toString();
    }
    QString dosage(const QString& table = u"Bom_Dosage"_s)
    {
        // Casting Qty to float8 drops trailing zeros, so 2 reads 2 and 6.6 reads 6.6.
        return scalar(u"select string_agg(Sn || ' ' || ItemCode || ' ' || BomLevel || ' ' || ParentSn || ' ' || Qty::float8, '; ' order by Sn) from "_s
                      + table)
            .toString();
    }
    bool dose(int calType, const QDate& date, QString* error = nullptr, const QString& column = {}, bool silent = false)
    {
        bool ok = false;
        prompter.clear();
        // Module and document are 0 and Src is the source table; column, when given, names the Src
        // column holding a bill number.
        runCommand(*session, [&] { ok = CreateDosageFromBom(*session, 0, 0, silent, column, u"Src"_s, calType, date, error); });
        return ok;
    }
};

} // namespace

TEST_F(BomTest, ASnapshotHoldsEveryLevelWithCumulativeQuantitiesAndTheBillsItUses)
{
    const int p = item(u"P"_s), s1 = item(u"S1"_s), c1 = item(u"C1"_s), c2 = item(u"C2"_s), c3 = item(u"C3"_s);
    const int sub = bill(s1, {{c1, u"2"_s, u"0.1"_s}, {c2, u"0.5"_s, u"0"_s}}, 1);
    const int top = bill(p, {{s1, u"3"_s, u"0.2"_s}, {c3, u"1"_s, u"0"_s}}, 1);
    // A void version of the sub-assembly is never the one exploded.
    bill(s1, {{c3, u"9"_s, u"0"_s}}, 9, u"B0"_s);
    db.exec(u"insert into Mf_BomProc(Mid, Sn, ProCode, CDesc, PTime, StdRate) values (?, 1, 'P1', '装配', 30, 1.5), (?, 1, 'S1', '焊接', 12, 0.5)"_s,
            {top, sub});
    // An empty list means no prompt; both bills have status 1, yet the snapshot is built from
    // them.
    EXPECT_EQ(snapshot(top), QStringList());
    const QString topNum = u"BM"_s + QString::number(p) + u"A0"_s, subNum = u"BM"_s + QString::number(s1) + u"A0"_s;
    // Quantities multiply down the levels and wastage compounds. C1 gets 3 × 2 = 6 and (1 + 0.2) ×
    // (1 + 0.1) − 1 = 0.32; C2 gets 3 × 0.5 = 1.5 and 1.2 × 1 − 1 = 0.2. curBomDocNum is the bill
    // each row comes from.
    EXPECT_EQ(snapRows(top), u"001 S1 0 0 3.000000 0.200000 true %1; 001-001 C1 1 001 6.000000 0.320000 false %2; "
                             "001-002 C2 1 001 1.500000 0.200000 false %2; 002 C3 0 0 1.000000 0.000000 false %1"_s.arg(topNum, subNum));
    // Each bill used is listed once, with the row under which it first appears; the top bill's row
    // is 0.
    EXPECT_EQ(scalar(u"select string_agg(mfSerCode || ':' || FirstParentSn, ',' order by FirstParentSn) from MF_BomMainSnap where BomSid = ?"_s, {top})
                  .toString(),
              u"P:0,S1:001"_s);
    // The routing steps of both the top bill and the sub-assembly are copied, each tagged with its
    // product.
    EXPECT_EQ(scalar(u"select string_agg(ProcCode || ':' || ProcMfSerID, ',' order by ProcCode) from MF_BomProcSnap where Mid = ?"_s, {top}).toString(),
              u"P1:"_s + QString::number(p) + u",S1:"_s + QString::number(s1));
    // Stored again, it replaces what was stored; read only, it stores nothing.
    db.exec(u"update MF_BomItem set Qty = 4 where Mid = ? and Sn = 1"_s, {top});
    snapshot(top, false);
    // After Qty becomes 4, the build that does not save holds 4 × 2 = 8 in the temporary table,
    // while the stored row keeps 6.
    EXPECT_EQ(scalar(u"select sumQty::float8 from MF_BomItemSnapTmp where Sn = '001-001'"_s).toDouble(), 8);
    EXPECT_EQ(scalar(u"select sumQty::float8 from MF_BomItemSnap where Mid = ? and Sn = '001-001'"_s, {top}).toDouble(), 6);
    snapshot(top);
    // Still four rows and two bills after storing a second time, so the earlier rows were
    // replaced, not added to.
    EXPECT_EQ(scalar(u"select count(*) from MF_BomItemSnap where Mid = ?"_s, {top}).toInt(), 4);
    EXPECT_EQ(scalar(u"select count(*) from MF_BomMainSnap where BomSid = ?"_s, {top}).toInt(), 2);
}

TEST_F(BomTest, ATenLevelChainOfRatesGivesTheFigureComputedByHand)
{
    session->settings.MaxBomLevel = 10;
    std::vector<int> items;
    for (int i = 0; i <= 10; ++i)
        items.push_back(item(u"L"_s + QString::number(i)));
    int top = 0;
    for (int i = 9; i >= 0; --i)
        top = bill(items[i], {{items[i + 1], u"1.5"_s, u"0.123457"_s}});
    EXPECT_EQ(snapshot(top), QStringList());
    // 1.5^10 = 57.6650390625 and 1.123457^10 − 1, exactly; rounding each level would give
    // 57.665042 and 184.704416.
    Result r = db.run(u"select sumQty::numeric(18,6)::text, sumWastage::numeric(18,6)::text, (sumQty * (1 + sumWastage))::numeric(18,6)::text "
                      "from MF_BomItemSnap where Mid = ? and BomLevel = 9"_s,
                      {top});
    ASSERT_EQ(r.rows(), 1);
    EXPECT_EQ(r.text(0, 0), u"57.665039"_s);
    EXPECT_EQ(r.text(0, 1), u"2.203056"_s);
    EXPECT_EQ(r.text(0, 2), u"184.704355"_s);
    // One unit of L0 is the source. The dosage puts the source row at level 0, so the snapshot's
    // level 9 is level 10 here, and its quantity already includes wastage.
    db.exec(u"insert into Src values (1, 1, ?, 1, null)"_s, {items[0]});
    ASSERT_TRUE(dose(1, QDate(2026, 6, 1)));
    EXPECT_EQ(scalar(u"select Qty::text from Bom_Dosage where BomLevel = 10"_s).toString(), u"184.704355"_s);
}

TEST_F(BomTest, TheLevelLimitAndAnOverflowKeepTheLevelsBuiltAndSaySo)
{
    const int a = item(u"A"_s), b = item(u"B"_s), c = item(u"C"_s), d = item(u"D"_s), e = item(u"E"_s);
    bill(d, {{e, u"1"_s, u"0"_s}});
    bill(c, {{d, u"1"_s, u"0"_s}});
    bill(b, {{c, u"1"_s, u"0"_s}});
    const int top = bill(a, {{b, u"1"_s, u"0"_s}});
    session->settings.MaxBomLevel = 3;
    // With a limit of 3, three levels are kept (B, C and D), and the prompt names D, whose own
    // bill would be a fourth level.
    EXPECT_EQ(snapshot(top), QStringList{u"请注意，BOM已经超出最大层数限制..3,当前物料是名D\nBOM将不会再往下展开"_s});
    EXPECT_EQ(scalar(u"select string_agg(Sn, ',' order by Sn) from MF_BomItemSnap where Mid = ?"_s, {top}).toString(), u"001,001-001,001-001-001"_s);

    // Quantities past what a quantity can hold stop the level that reaches them.
    session->settings.MaxBomLevel = 6;
    const int x = item(u"X"_s), y = item(u"Y"_s), z = item(u"Z"_s);
    // Z's quantity under X would be 900 000 × 2 000 000 = 1 800 000 000 000, the figure the prompt
    // shows.
    bill(y, {{z, u"2000000"_s, u"0"_s}, {a, u"1"_s, u"0"_s}});
    const int big = bill(x, {{y, u"900000"_s, u"0"_s}});
    const QStringList shown = snapshot(big);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"请注意，展开BOM到层次1时发生错误，BOM将不会再往下展开\n请检查物料用量是否过大\n当前物品名Y，最大用量的物料名Z(Z)，用量1800000000000\n系统信息\n"_s))
        << shown[0].toStdString();
    // Only the first level, Y, is stored; level 1 with Z and A is dropped as a whole.
    EXPECT_EQ(scalar(u"select string_agg(Sn, ',' order by Sn) from MF_BomItemSnap where Mid = ?"_s, {big}).toString(), u"001"_s);
}

TEST_F(BomTest, ABillThatContainsItselfIsRefusedNamingThePathAndNothingIsStored)
{
    const int a = item(u"A"_s), b = item(u"B"_s), c = item(u"C"_s), d = item(u"D"_s);
    const int top = bill(a, {{b, u"1"_s, u"0"_s}});
    // Stored before any cycle exists, to check below that a refused build leaves it alone.
    snapshot(top);
    ASSERT_EQ(scalar(u"select count(*) from MF_BomItemSnap where Mid = ?"_s, {top}).toInt(), 1);
    const int bc = bill(b, {{d, u"1"_s, u"0"_s}, {c, u"1"_s, u"0"_s}});
    // C's bill uses A, closing the loop A→B→C→A.
    const int ca = bill(c, {{a, u"2"_s, u"0"_s}});
    struct Case {
        const char* name;
        int maxLevel;
        int sid;
        QString path;
    } cases[] = {
        {"three bills round", 6, top, u"A→B→C→A"_s},
        // Deeper than the level limit: still found.
        {"beyond the level limit", 2, top, u"A→B→C→A"_s},
        {"from inside the cycle", 6, bc, u"B→C→A→B"_s},
    };
    for (const Case& k : cases) {
        session->settings.MaxBomLevel = k.maxLevel;
        EXPECT_EQ(snapshot(k.sid), QStringList{u"请注意，BOM中的物料循环引用了自身："_s + k.path + u"，无法展开层次结构.."_s}) << k.name;
        // The refused build also leaves no transaction open.
        EXPECT_FALSE(db.inTransaction()) << k.name;
    }
    // The stored snapshot is the one from before the cycle.
    EXPECT_EQ(scalar(u"select count(*) from MF_BomItemSnap where Mid = ?"_s, {top}).toInt(), 1);
    // The bills met inside the cycle get no snapshot either.
    EXPECT_EQ(scalar(u"select count(*) from MF_BomItemSnap where Mid in (?, ?)"_s, {bc, ca}).toInt(), 0);
    // A bill naming its own product.
    const int self = bill(d, {{d, u"1"_s, u"0"_s}});
    EXPECT_EQ(snapshot(self), QStringList{u"请注意，BOM中的物料循环引用了自身：D→D，无法展开层次结构.."_s});
}

TEST_F(BomTest, DosagesFollowUnitRatesWholeUnitsAndByProducts)
{
    const int p = item(u"P"_s), s = item(u"S"_s, 1, true), c = item(u"C"_s), g = item(u"G"_s, 2), bp = item(u"BP"_s);
    const int sub = bill(s, {{c, u"2"_s, u"0.1"_s}, {g, u"0.5"_s, u"0"_s}});
    const int top = bill(p, {{s, u"1.2"_s, u"0"_s}, {c, u"0.25"_s, u"0.2"_s}});
    db.exec(u"update Mf_BomMain set ByProdMfSerID = ?, ByProdRate = 0.25 where Sid = ?"_s, {bp, top});
    snapshot(sub);
    snapshot(top);
    db.exec(u"insert into Src values (7, 1, ?, 2, null), (7, 2, ?, 1, null)"_s, {p, c});
    // All levels: 2 × 1.2 = 2.4 sub-assemblies, whole ones: 3; its parts from 3 (3 × 2 × 1.1,
    // and 3 × 0.5 at two units each); the source rows head the trees.
    ASSERT_TRUE(dose(1, QDate()));
    // P's own C is 2 × 0.25 × (1 + 0.2) = 0.6, and the source C, having no bill, stands alone as
    // 002.
    EXPECT_EQ(dosage(), u"001 P 0 0 2; 001-001 S 1 001 3; 001-001-001 C 2 001-001 6.6; 001-001-002 G 2 001-001 3; 001-002 C 1 001 0.6; 002 C 0 0 1"_s);
    EXPECT_EQ(scalar(u"select string_agg(Sn || ':' || hasSubBom, ',' order by Sn) from Bom_Dosage where BomLevel = 0"_s).toString(), u"001:true,002:false"_s);
    // The by-product follows the product's quantity: 2 × 0.25 = 0.5.
    EXPECT_EQ(dosage(u"Bom_byProduct"_s), u"001 BP 0 0 0.5"_s);
    // Single level: the direct components only; an item without a bill is refused.
    db.exec(u"delete from Src where Sn = 2"_s);
    ASSERT_TRUE(dose(0, QDate()));
    // Only P's direct rows remain, with S still rounded to 3.
    EXPECT_EQ(dosage(), u"001-001 S 1 001 3; 001-002 C 1 001 0.6"_s);
    db.exec(u"insert into Src values (7, 2, ?, 1, null)"_s, {c});
    QString error;
    EXPECT_FALSE(dose(0, QDate(), &error));
    EXPECT_EQ(error, u"物品C(名C)的有效BOM文件个数为0，无法计算物料用量"_s);
    EXPECT_EQ(prompter.texts(), QStringList{error});
    // A refused call leaves both result tables empty, even for the rows that could have been
    // computed.
    EXPECT_EQ(scalar(u"select count(*) from Bom_Dosage"_s).toInt() + scalar(u"select count(*) from Bom_byProduct"_s).toInt(), 0);
}

TEST_F(BomTest, TheBillInForceAtTheDateOrTheNamedOneIsUsed)
{
    const int p = item(u"P"_s), c = item(u"C"_s);
    const int v0 = bill(p, {{c, u"1"_s, u"0"_s}}, 9, u"A0"_s, u"2026-01-01"_s, u"2026-05-01"_s);
    const int v1 = bill(p, {{c, u"2"_s, u"0"_s}}, 7, u"A1"_s, u"2026-05-01"_s);
    // Not yet approved: never counted.
    const int v2 = bill(p, {{c, u"3"_s, u"0"_s}}, 1, u"A2"_s, u"2026-01-01"_s);
    // All three versions are snapshotted, so only the dates and statuses decide which one is used.
    for (int sid : {v0, v1, v2})
        snapshot(sid);
    db.exec(u"insert into Src values (1, 1, ?, 10, null)"_s, {p});
    struct Case {
        QDate date;
        double qty;
    } cases[] = {{QDate(2026, 4, 30), 10}, {QDate(2026, 5, 1), 20}, {QDate(2027, 1, 1), 20}, {QDate(), 20}};
    for (const Case& k : cases) {
        ASSERT_TRUE(dose(0, k.date)) << k.date.toString().toStdString();
        // For 10 units of P: 10 × 1 from A0 up to its expiry on 2026-05-01, then 10 × 2 from A1,
        // which is also what no date picks.
        EXPECT_EQ(scalar(u"select Qty::float8 from Bom_Dosage"_s).toDouble(), k.qty) << k.date.toString().toStdString();
    }
    // The version shows as the main letter and the number, A/1.
    EXPECT_EQ(scalar(u"select BomVersion from Bom_Dosage"_s).toString(), u"A/1"_s);
    // Named by its number, even a replaced version.
    db.exec(u"update Src set mfBom = (select docNum from Mf_BomMain where Sid = ?)"_s, {v0});
    ASSERT_TRUE(dose(0, QDate(2027, 1, 1), nullptr, u"mfBom"_s));
    // A0's docNum in mfBom picks A0 even in 2027, after its expiry: 10 × 1 = 10.
    EXPECT_EQ(scalar(u"select Qty::float8 from Bom_Dosage"_s).toDouble(), 10);
    // Two bills in force at once: refused with the count, silently when asked.
    db.exec(u"update Mf_BomMain set docStatus = 7, ExpiryDate = null where Sid = ?"_s, {v0});
    QString error;
    // With A0 approved and open-ended, A0 and A1 both cover 2026-06-01; silent sets the error but
    // shows no prompt.
    EXPECT_FALSE(dose(0, QDate(2026, 6, 1), &error, {}, true));
    EXPECT_EQ(error, u"物品P(名P)在2026-06-01时有效BOM文件个数为2，无法计算物料用量"_s);
    EXPECT_EQ(prompter.texts(), QStringList());
    EXPECT_FALSE(dose(1, QDate(), &error));
    // All levels with no date also counts both bills, and the message leaves the date out.
    EXPECT_EQ(error, u"物品P(名P)的有效BOM文件个数为2，无法计算物料用量"_s);
}

TEST_F(BomTest, VersionsAreComparedItemByItem)
{
    const int p = item(u"P"_s), a = item(u"A"_s), b = item(u"B"_s), c = item(u"C"_s);
    const int v0 = bill(p, {{a, u"1"_s, u"0.05"_s}, {b, u"2"_s, u"0"_s}});
    snapshot(v0);
    // Returns the Bom_Compare rows as kind, item, quantity difference and wastage difference, with
    // '-' for a null, ordered by kind and item.
    auto compare = [&](int x, int y) {
        prompter.clear();
        runCommand(*session, [&] { CompareBomSnapshots(*session, x, y, v0); });
        return scalar(u"select string_agg(KindName || ' ' || ItemCode || ' ' || coalesce(QtyDiff::float8::text, '-') || ' ' "
                      "|| coalesce(WastageDiff::float8::text, '-'), '; ' order by Kind, ItemCode) from Bom_Compare"_s)
            .toString();
    };
    // The latest structure differs from the stored one in a wastage rate only.
    db.exec(u"update MF_BomItem set Wastage = 0.08 where Mid = ? and mfSerID = ?"_s, {v0, a});
    // Differences are first minus second: 0.05 − 0.08 = −0.03, with 0 for the unchanged quantity.
    EXPECT_EQ(compare(v0, 0), u"修改用量或损耗 A 0 -0.03"_s);
    // A second version without B, with C, and more of A.
    const int v1 = bill(p, {{a, u"1.5"_s, u"0.05"_s}, {c, u"1"_s, u"0"_s}}, 1, u"A1"_s);
    snapshot(v1);
    // B, only in v0, gives 2 − 0 = 2; C, only in v1, gives 0 − 1 = −1; A gives 1 − 1.5 = −0.5.
    EXPECT_EQ(compare(v0, v1), u"删除的物料 B 2 0; 新增加物料 C -1 0; 修改用量或损耗 A -0.5 0"_s);
    db.exec(u"update Mf_ItemMast set EngUom = 'KG' where Sid = ?"_s, {a});
    snapshot(v1);
    // A's unit changed after v0 was stored, so once v1 is stored again, A also appears as a unit
    // change, without figures.
    EXPECT_EQ(compare(v0, v1), u"删除的物料 B 2 0; 新增加物料 C -1 0; 修改用量单位 A - -; 修改用量或损耗 A -0.5 0"_s);
    compare(v1, v1);
    EXPECT_EQ(prompter.texts(), QStringList{u"所选版本和原版本相同，不能比较.."_s});
}

TEST_F(BomTest, TheRowsOfAModulesItemTableAndWrongCalls)
{
    const int p = item(u"P"_s), s = item(u"S"_s), c = item(u"C"_s);
    const int sub = bill(s, {{c, u"4"_s, u"0"_s}});
    snapshot(sub);
    // Without a source table: the module's item table, here the rows of a bill (document 0:
    // every bill's rows), numbered past three digits without losing one.
    const int top = bill(p, {{s, u"2"_s, u"0"_s}}, 1);
    db.exec(u"update MF_BomItem set Sn = 1000 where Mid = ?"_s, {top});
    bool ok = false;
    // Module 200250 with document top, no source table, and all levels at 2026-06-01.
    runCommand(*session, [&] { ok = CreateDosageFromBom(*session, 200250, top, false, {}, {}, 1, QDate(2026, 6, 1)); });
    ASSERT_TRUE(ok) << prompter.lastText().toStdString();
    // S is 2 from the top bill's row, and C is 2 × 4 = 8 from S's stored snapshot.
    EXPECT_EQ(dosage(), u"1000 S 0 0 2; 1000-001 C 1 1000 8"_s);
    struct Case {
        const char* name;
        int module;
        int calType;
        QString message;
    } cases[] = {
        {"a third mode", 200250, 2, u"无效的CreateDosageFromBom调用，calType:2"_s},
        {"a module without items", 100140, 0, u"无效的CreateDosageFromBom调用，指定代码100140的模块没有正确设置ItemTblName"_s},
    };
    for (const Case& k : cases) {
        prompter.clear();
        runCommand(*session, [&] { CreateDosageFromBom(*session, k.module, 0, true, {}, {}, k.calType, QDate()); });
        // Contains rather than equals, since the prompt holds more than the message.
        EXPECT_TRUE(prompter.lastText().contains(k.message)) << k.name << " " << prompter.lastText().toStdString();
    }
}

TEST_F(BomTest, LowerLevelsAreComputedFromARoundedOrOtherwiseCountedParentAndOtherwiseFromTheirFigures)
{
    // 2 P need 2 × 1.25 S, and each S 0.3 C with 10 % wastage.
    struct Case {
        const char* name;
        double sRate;
        bool sWhole, cWhole;
        QString expected;
    } cases[] = {
        {"plain figures", 1, false, false, u"001-001 S 1 001 2.5; 001-001-001 C 2 001-001 0.825"_s},
        {"a part in whole units below a plain parent", 1, false, true, u"001-001 S 1 001 2.5; 001-001-001 C 2 001-001 1"_s},
        // 2 × 1.25 × 2 = 5 S in its stock unit; C from those 5: 5 × 0.3 × 1.1.
        {"a parent in another unit", 2, false, false, u"001-001 S 1 001 5; 001-001-001 C 2 001-001 1.65"_s},
        // 2.5 S rounded up to 3; C from those 3.
        {"a parent in whole units", 1, true, false, u"001-001 S 1 001 3; 001-001-001 C 2 001-001 0.99"_s},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString k = QString::number(++n);
        // Codes get a suffix per case, so every case builds its own items in the one database.
        const int p = item(u"P"_s + k), s = item(u"S"_s + k, c.sRate, c.sWhole), part = item(u"C"_s + k, 1, c.cWhole);
        snapshot(bill(s, {{part, u"0.3"_s, u"0.1"_s}}));
        snapshot(bill(p, {{s, u"1.25"_s, u"0"_s}}));
        // Src is emptied so that only this case's P is dosed.
        db.exec(u"delete from Src"_s);
        db.exec(u"insert into Src values (7, 1, ?, 2, null)"_s, {p});
        ASSERT_TRUE(dose(1, QDate())) << c.name;
        QString expected = c.expected;
        // The expected text names S and C bare; they are renamed here to this case's codes.
        expected.replace(u"C "_s, u"C"_s + k + u" "_s).replace(u"S "_s, u"S"_s + k + u" "_s);
        EXPECT_EQ(dosage(), u"001 P"_s + k + u" 0 0 2; "_s + expected) << c.name;
    }
}
